/*
 * Maps source columns to configured settings lazily. setSourceModel, setColumns and the source's
 * structure signals mark the field-to-settings map stale, and the next settingsOf call rebuilds
 * it. Each lookup column gets a key-to-text hash that is dropped when its dataset signals any
 * change; the lookup columns then report new display data. For DisplayRole a lookup comes first,
 * then displayText, then rowFormat, then numberFormat.
 */
#include "column_settings_proxy_model.h"

#include "core/grid_values.h"
#include "data/dataset.h"
#include "data/dataset_model.h"

ColumnSettingsProxyModel::ColumnSettingsProxyModel(QObject* parent) : QIdentityProxyModel(parent) {}

void ColumnSettingsProxyModel::setSourceModel(QAbstractItemModel* source)
{
    // The old source is disconnected, so a replaced model can no longer mark the map stale.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_columnsStale = true;
    QIdentityProxyModel::setSourceModel(source);
    if (!source)
        return;
    // The source's fields may change with a reset; the map is rebuilt on next use.
    auto stale = [this] { m_columnsStale = true; };
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, stale);
    connect(source, &QAbstractItemModel::modelReset, this, stale);
    connect(source, &QAbstractItemModel::columnsInserted, this, stale);
    connect(source, &QAbstractItemModel::columnsRemoved, this, stale);
    connect(source, &QAbstractItemModel::columnsMoved, this, stale);
    connect(source, &QAbstractItemModel::headerDataChanged, this, stale);
}

void ColumnSettingsProxyModel::setColumns(const QList<GridColumn>& columns)
{
    // Connections to earlier lookup datasets are cut first; otherwise their captured indices would
    // point into the rebuilt m_lookups.
    for (const QMetaObject::Connection& c : std::as_const(m_lookupConnections))
        disconnect(c);
    m_lookupConnections.clear();
    m_columns = columns;
    m_settings.clear();
    m_lookups.clear();
    for (const GridColumn& column : columns) {
        Settings s;
        s.caption = column.caption;
        s.readOnly = column.readOnly;
        s.displayText = column.displayText;
        s.numberFormat = column.numberFormat;
        s.rowFormat = column.rowFormat;
        // Only a Lookup editor with a non-null dataset gets a cache. Its index is its position in
        // m_lookups, so the third such column gets 2.
        if (column.editor == GridEditor::Lookup && column.lookup.dataset) {
            s.lookup = int(m_lookups.size());
            Lookup l;
            l.dataset = column.lookup.dataset;
            l.keyField = column.lookup.keyField;
            l.displayField = column.lookup.displayField;
            m_lookups.push_back(std::move(l));
            Dataset* ds = column.lookup.dataset;
            const int index = s.lookup;
            // The lambda captures the index rather than a pointer, because m_lookups may
            // reallocate as entries are added.
            auto changed = [this, index] { lookupChanged(index); };
            m_lookupConnections << connect(ds, &Dataset::reset, this, changed)
                                << connect(ds, &Dataset::rowInserted, this, changed)
                                << connect(ds, &Dataset::rowRemoved, this, changed)
                                << connect(ds, &Dataset::rowChanged, this, changed);
        }
        m_settings.push_back(s);
    }
    m_columnsStale = true;
    // The headers and all cells are announced as changed so views repaint captions and texts. With
    // zero columns or rows the index range would be invalid, so nothing is emitted.
    if (const int n = columnCount(); n > 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, n - 1);
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, n - 1));
    }
}

int ColumnSettingsProxyModel::columnOf(const QString& field) const
{
    if (!sourceModel())
        return -1;
    const int n = sourceModel()->columnCount();
    for (int c = 0; c < n; ++c) {
        // Field names are matched against the source header ignoring case, and the first matching
        // column wins.
        if (sourceModel()
                ->headerData(c, Qt::Horizontal)
                .toString()
                .compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

const ColumnSettingsProxyModel::Settings* ColumnSettingsProxyModel::settingsOf(int column) const
{
    // The map is sized to the source's column count and filled with -1. Each configured field
    // found in the source claims its column, and when two settings name one field the earlier one
    // keeps it. For settings ID and XB over a source header id, xb, xm, the map is {0, 1, -1}.
    if (m_columnsStale) {
        m_columnsStale = false;
        m_byColumn.assign(size_t(sourceModel() ? sourceModel()->columnCount() : 0), -1);
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const int c = columnOf(m_columns[i].field);
            if (c >= 0 && m_byColumn[size_t(c)] < 0)
                m_byColumn[size_t(c)] = int(i);
        }
    }
    // An out-of-range or unconfigured column yields nullptr, and callers then fall back to the
    // source's own data and header.
    if (column < 0 || size_t(column) >= m_byColumn.size() || m_byColumn[size_t(column)] < 0)
        return nullptr;
    return &m_settings[size_t(m_byColumn[size_t(column)])];
}

const QHash<QString, QString>& ColumnSettingsProxyModel::lookupTexts(int lookup) const
{
    // lookup must be a Settings::lookup of 0 or more; there is no range check here.
    Lookup& l = m_lookups[size_t(lookup)];
    if (l.stale) {
        l.stale = false;
        l.texts.clear();
        const Dataset* ds = l.dataset;
        // A destroyed dataset (the QPointer is null) or a missing key or display field leaves the
        // hash empty, so every cell of that lookup column shows empty text.
        const int key = ds ? ds->fieldIndex(l.keyField) : -1;
        const int shown = ds ? ds->fieldIndex(l.displayField) : -1;
        if (key >= 0 && shown >= 0) {
            for (int r = 0; r < ds->rowCount(); ++r) {
                const QString k = GridValues::key(ds->value(r, key));
                if (!l.texts.contains(k)) // the first row with a key wins, as a locate would
                    l.texts.insert(k, GridValues::displayText(ds->value(r, shown)));
            }
        }
    }
    return l.texts;
}

void ColumnSettingsProxyModel::lookupChanged(int lookup)
{
    m_lookups[size_t(lookup)].stale = true;
    const int rows = rowCount();
    // Only columns using this lookup report a change, and only for DisplayRole. The cache itself
    // is rebuilt on the next read.
    for (int c = 0; c < columnCount() && rows > 0; ++c) {
        const Settings* s = settingsOf(c);
        if (s && s->lookup == lookup)
            Q_EMIT dataChanged(index(0, c), index(rows - 1, c), {Qt::DisplayRole});
    }
}

QVariant ColumnSettingsProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // Display text is derived from the source's EditRole, so any display formatting in the
        // source model is not used.
        const QVariant value = QIdentityProxyModel::data(index, Qt::EditRole);
        const Settings* s = settingsOf(index.column());
        if (s && s->lookup >= 0) {
            const QString k = GridValues::key(value);
            // An empty key shows nothing, and a key absent from the lookup dataset also gives an
            // empty text.
            return k.isEmpty() ? QString() : lookupTexts(s->lookup).value(k);
        }
        if (s && s->displayText)
            return s->displayText(value);
        // rowFormat needs a DatasetModel source holding a dataset; without one the column falls
        // through to numberFormat.
        if (s && s->rowFormat) {
            if (const auto* model = qobject_cast<const DatasetModel*>(sourceModel());
                model && model->dataset())
                return s->rowFormat(*model->dataset(), index.row()).text(value);
        }
        return s ? s->numberFormat.text(value) : GridValues::displayText(value);
    }
    case Qt::TextAlignmentRole: {
        const Settings* s = settingsOf(index.column());
        // Lookup columns stay left-aligned even when the stored key is a number.
        if ((!s || s->lookup < 0) &&
            GridValues::isNumber(QIdentityProxyModel::data(index, Qt::EditRole)))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

Qt::ItemFlags ColumnSettingsProxyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    // Read-only clears only the editable flag; selection and the other flags stay as the source
    // gives them.
    if (const Settings* s = index.isValid() ? settingsOf(index.column()) : nullptr;
        s && s->readOnly)
        f &= ~Qt::ItemIsEditable;
    return f;
}

QVariant ColumnSettingsProxyModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // An empty caption falls back to the source's header, which is the field name.
        if (const Settings* s = settingsOf(section); s && !s->caption.isEmpty())
            return s->caption;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
