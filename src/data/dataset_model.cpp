/*
 * Adapts a Dataset to a Qt table model with one column per field. Each dataset signal is forwarded
 * as the matching begin/end model notification. The cached row and column counts change only in
 * the "done" halves, so views keep seeing the old counts until a change is finished. Reads go to
 * the dataset's value and rowStatus. Writes go through setCurrentRow, edit, setFieldValue and
 * post, and are undone when refused. A reorder remaps persistent indexes through the dataset's
 * old-to-new row table.
 */
#include "dataset_model.h"

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset)
{
    m_columns = dataset->fieldCount();
    m_rows = dataset->rowCount();
    // beginResetModel must run before the dataset changes; the counts are read again only in the
    // reset handler below, just before endResetModel.
    connect(dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::reset, this, [this] {
        m_columns = m_dataset->fieldCount();
        m_rows = m_dataset->rowCount();
        endResetModel();
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this](int) {
        ++m_rows;
        endInsertRows();
    });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) {
        --m_rows;
        endRemoveRows();
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // A row outside the announced count is ignored, and so is a dataset with no fields, since
        // index(row, -1) would be invalid.
        if (row >= 0 && row < rowCount() && m_columns > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, m_columns - 1));
    });
    connect(dataset, &Dataset::orderAboutToChange, this,
            [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(dataset, &Dataset::orderChanged, this, &DatasetModel::onOrderChanged);
}

void DatasetModel::onOrderChanged(const std::vector<int>& oldToNew)
{
    // Each persistent index keeps its column and takes its row from oldToNew. For example, with
    // oldToNew {2, 0, 1} an index at row 0, column 3 moves to row 2, column 3. A row past the
    // table, or a negative entry, gives an invalid index.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& idx : persistent) {
        const int row = idx.row() >= 0 && size_t(idx.row()) < oldToNew.size()
                            ? oldToNew[size_t(idx.row())]
                            : -1;
        moved.append(row >= 0 ? index(row, idx.column()) : QModelIndex());
    }
    changePersistentIndexList(persistent, moved);
    Q_EMIT layoutChanged();
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // The QPointer turns null once the dataset is destroyed, and the model then shows no rows.
    return parent.isValid() || !m_dataset ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataset)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_dataset->value(index.row(), index.column());
    case RowStatusRole:
        return int(m_dataset->rowStatus(index.row()));
    default:
        return QVariant();
    }
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_editable || !m_dataset)
        return false;
    Dataset& ds = *m_dataset;
    if (!ds.setCurrentRow(index.row()))
        return false;
    // wasEditing is read before edit(). On refusal, a row already in edit or insert gets only this
    // column restored and keeps its other pending values, while an edit started here is cancelled
    // whole.
    const bool wasEditing =
        ds.state() == Dataset::State::Edit || ds.state() == Dataset::State::Insert;
    const QVariant before = ds.fieldValue(index.column());
    if (!ds.edit())
        return false;
    if (!ds.setFieldValue(index.column(), value) || !ds.post()) {
        // Only this value is refused: what the row held before stays, typed values included.
        // (Setting a value back leaves the refusal in lastError.)
        if (wasEditing)
            ds.setFieldValue(index.column(), before);
        else
            ds.cancel();
        return false;
    }
    return true;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The editable flag goes only to valid indexes; the root index keeps the base flags.
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers within the field range get field names; everything else falls back
    // to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_dataset && section >= 0 &&
        section < m_columns)
        return m_dataset->field(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}
