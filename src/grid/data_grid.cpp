/*
 * Builds a grid widget on a model chain. The dataset's model feeds ColumnSettingsProxyModel for
 * captions and display texts, then ColumnFilterProxyModel for per-column filters, then
 * GroupingProxyModel for group rows, and the tree view shows the result. Configuration lives in
 * m_columns, in m_filters (keyed by lower-case field) and in m_groupFields. applyColumns pushes
 * all of it down the chain again when the columns or the dataset's fields change, while
 * applyGrouping redoes only the grouping. Footers are computed over the filtered rows and cached
 * per source column until the filter model reports a change.
 */
#include "data_grid.h"

#include "core/exact_decimal.h"
#include "data/dataset.h"
#include "data/dataset_model.h"
#include "grid/column_filter_proxy_model.h"
#include "grid/column_settings_proxy_model.h"
#include "grid/data_grid_delegate.h"
#include "grid/data_grid_panels.h"
#include "grid/grid_header.h"
#include "grid/grid_view.h"
#include "grid/grouping_proxy_model.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent), m_settings(new ColumnSettingsProxyModel(this)),
      m_filter(new ColumnFilterProxyModel(this)), m_grouping(new GroupingProxyModel(this)),
      m_view(new GridView(this, this)), m_groupPanel(new GroupPanel(this, this)),
      m_footer(new FooterBar(
          m_view,
          [this](int column) {
              // Footer texts are cached per source column, and footersChanged clears the cache.
              auto it = m_footerCache.constFind(column);
              if (it == m_footerCache.cend())
                  it = m_footerCache.insert(column, computeFooter(column));
              return *it;
          },
          this)),
      m_chooser(new ColumnChooser(this, this))
{
    // The filter sits above the settings proxy, so filters test the displayed texts: lookup texts
    // and formatted numbers. Grouping sits above the filter, so groups hold only the rows that are
    // kept.
    m_filter->setSourceModel(m_settings);
    m_grouping->setSourceModel(m_filter);
    m_view->setTopModel(m_grouping);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_groupPanel->hide();
    m_footer->hide();
    m_chooser->hide();

    GridHeader* header = m_view->gridHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::sortBy);
    connect(header, &GridHeader::filterChanged, this,
            [this](int column, const QString& text) { setColumnFilter(fieldOf(column), text); });
    connect(header, &GridHeader::columnDropped, this, &DataGrid::onColumnDropped);
    connect(header, &QWidget::customContextMenuRequested, this, &DataGrid::onHeaderMenu);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        const int i = configuredIndex(fieldOf(column));
        // The tree column's section also holds the group indentation, which is subtracted so the
        // stored width is the content width, as visibleColumns reports it.
        if (column == m_view->treeColumn())
            size -= m_view->treeIndentRoom();
        if (i >= 0 && size > 0)
            m_columns[i].width = size;
        m_footer->update();
    });
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));

    // When a group field is moved, removing it first shifts the later positions left by one. For
    // [A,B,C] with A dropped at 2, removing A gives position 1 and then [B,A,C]. The clamp keeps
    // the position inside the list.
    connect(m_groupPanel, &GroupPanel::groupDropped, this, [this](int column, int position) {
        const QString field = fieldOf(column);
        QStringList fields = m_groupFields;
        const qsizetype at = fields.indexOf(field);
        if (at >= 0) {
            fields.removeAt(at);
            position -= at < position ? 1 : 0;
        }
        fields.insert(std::clamp<qsizetype>(position, 0, fields.size()), field);
        setGroupFields(fields);
    });
    connect(m_groupPanel, &GroupPanel::groupRemoved, this, [this](int column) {
        QStringList fields = m_groupFields;
        fields.removeAll(fieldOf(column));
        setGroupFields(fields);
    });
    connect(m_chooser, &ColumnChooser::columnShown, this,
            [this](int column) { setColumnVisible(fieldOf(column), true); });
    connect(m_chooser, &ColumnChooser::columnHidden, this,
            [this](int column) { setColumnVisible(fieldOf(column), false); });

    connect(m_view, &GridView::currentDatasetRowChanged, this, &DataGrid::currentRowChanged);
    connect(m_view, &GridView::editFailed, this, &DataGrid::editFailed);
    connect(m_view->gridDelegate(), &GridDelegate::buttonClicked, this,
            [this](const QModelIndex& index) {
                Q_EMIT cellButtonClicked(m_view->datasetRowOf(index), fieldOf(index.column()));
            });

    // On a reset the columns are reapplied only when the dataset's field list differs from the one
    // last applied.
    connect(m_grouping, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList fields = m_dataset ? m_dataset->fieldNames() : QStringList();
        if (fields != m_appliedFields)
            applyColumns(); // the dataset was opened on other fields
        // A flat list has nothing to expand, and expanding lays out every row at once.
        if (!m_grouping->groupColumns().isEmpty())
            m_view->expandAll();
    });
    // Each newly inserted group row is expanded with its subgroups, so new groups open like the
    // rest.
    connect(m_grouping, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                for (int r = first; r <= last; ++r) {
                    const QModelIndex index = m_grouping->index(r, 0, parent);
                    if (m_grouping->isGroup(index))
                        m_view->expandRecursively(index);
                }
            });
    // Footers count or average the filtered rows, so any change of the filter model drops the
    // cached texts.
    auto footersChanged = [this] {
        m_footerCache.clear();
        m_footer->update();
    };
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, footersChanged);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, footersChanged);
    connect(m_filter, &QAbstractItemModel::dataChanged, this, footersChanged);
    connect(m_filter, &QAbstractItemModel::modelReset, this, footersChanged);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, footersChanged);
}

DataGrid::~DataGrid()
{
    m_view->discardEditor(); // while the handlers of its signals can still run
}

void DataGrid::setDataset(Dataset* dataset)
{
    // The previous dataset's destroyed connection is cut so it cannot clear the grid after a swap.
    disconnect(m_datasetGone);
    if (dataset) // a dataset going first leaves the grid empty, not dangling
        m_datasetGone =
            connect(dataset, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    m_dataset = dataset;
    // The model the view builds for the dataset becomes the settings proxy's source, the head of
    // the chain.
    m_view->showDataset(dataset, this,
                        [this](DatasetModel* model) { m_settings->setSourceModel(model); });
    applyColumns();
}

Dataset* DataGrid::dataset() const
{
    return m_dataset;
}

void DataGrid::setColumns(const QList<Column>& columns)
{
    m_columns = columns;
    applyColumns();
}

int DataGrid::columnOf(const QString& field) const
{
    return m_settings->columnOf(field);
}

QString DataGrid::fieldOf(int column) const
{
    // A view column is taken as the dataset field with the same index.
    if (!m_dataset || column < 0 || column >= m_dataset->fieldCount())
        return QString();
    return m_dataset->field(column).name;
}

int DataGrid::configuredIndex(const QString& field) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        // An empty field never matches, so a column without a field has no configuration.
        if (!field.isEmpty() && m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void DataGrid::applyColumns()
{
    // The field list is recorded so the modelReset handler can tell when the dataset was reopened
    // on other fields.
    m_appliedFields = m_dataset ? m_dataset->fieldNames() : QStringList();
    m_settings->setColumns(m_columns);
    m_view->applyColumns(m_columns, [this](const QString& field) { return columnOf(field); });
    // The proxy's filters are cleared and then reapplied from m_filters by field name, because the
    // source column numbers may have changed.
    m_filter->clearFilters();
    QSet<int> unfiltered;
    for (const Column& c : std::as_const(m_columns)) {
        if (!c.filterable && columnOf(c.field) >= 0)
            unfiltered.insert(columnOf(c.field));
    }
    m_view->gridHeader()->setUnfilteredSections(unfiltered);
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        const int column = columnOf(it.key());
        if (column >= 0) {
            m_filter->setColumnFilter(column, it.value());
            m_view->gridHeader()->setFilterText(column, it.value());
        }
    }
    // The footer bar is shown only when some column has a footer pattern.
    bool footers = false;
    for (const Column& c : std::as_const(m_columns))
        footers = footers || !c.footer.isEmpty();
    m_footer->setVisible(footers);
    m_footerCache.clear();
    updateChooser();
    applyGrouping();
}

void DataGrid::applyGrouping()
{
    QList<int> columns;
    QList<bool> descending;
    QList<GroupPanel::Group> groups;
    for (const QString& field : std::as_const(m_groupFields)) {
        const int column = columnOf(field);
        if (column < 0)
            continue;
        const int i = configuredIndex(field);
        columns << column;
        // A group sorts descending only when its field is the current sort field and the sort
        // descends.
        descending << (m_view->sortDescending() &&
                       field.compare(m_view->sortField(), Qt::CaseInsensitive) == 0);
        groups.append(
            {column, i >= 0 && !m_columns[i].caption.isEmpty() ? m_columns[i].caption : field});
    }
    m_grouping->setGroupColumns(columns, descending);
    m_grouping->setGroupAverage(m_averageField.isEmpty() ? -1 : columnOf(m_averageField),
                                m_averagePattern, m_averagePositiveOnly);
    m_view->setRootIsDecorated(!columns.isEmpty());
    // The indent room is one indentation per group column plus one. With 2 group columns and an
    // indentation of 20, it is 60 pixels.
    m_view->setTreeIndentRoom(columns.isEmpty() ? 0
                                                : m_view->indentation() * int(columns.size() + 1));
    m_groupPanel->setGroups(groups);
    m_view->expandAll();
}

void DataGrid::updateChooser()
{
    QList<std::pair<int, QString>> hidden;
    for (const Column& c : std::as_const(m_columns)) {
        const int column = columnOf(c.field);
        if (!c.visible && column >= 0)
            hidden.append({column, c.caption.isEmpty() ? c.field : c.caption});
    }
    m_chooser->setColumns(hidden);
}

void DataGrid::setEditing(bool on)
{
    m_view->setEditing(on);
}

bool DataGrid::isEditing() const
{
    return m_view->isEditing();
}

bool DataGrid::commitEdit()
{
    return m_view->commitEditor();
}

void DataGrid::discardEdit()
{
    m_view->discardEditor();
}

QList<int> DataGrid::selectedDatasetRows() const
{
    return m_view->selectedDatasetRows();
}

int DataGrid::currentDatasetRow() const
{
    return m_view->currentDatasetRow();
}

void DataGrid::clearSelection()
{
    m_view->clearSelection();
}

void DataGrid::selectDatasetRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex first = m_view->indexOfDatasetRow(row, 0);
        // Each selected row spans column 0 to the last column. Rows the view does not show give an
        // invalid index and are skipped, and ClearAndSelect replaces the previous selection.
        if (first.isValid())
            selection.select(
                first, first.siblingAtColumn(m_view->model()->columnCount(first.parent()) - 1));
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::setGroupPanelVisible(bool on)
{
    m_groupPanel->setVisible(on);
}

void DataGrid::setGroupSummary(const QString& pattern)
{
    m_grouping->setSubtotalPattern(pattern);
}

void DataGrid::setColumnEntry(bool on)
{
    m_view->gridDelegate()->setColumnEntry(on);
}

void DataGrid::setGroupAverage(const QString& field, const QString& pattern, bool positiveOnly)
{
    m_averageField = field;
    m_averagePattern = pattern;
    m_averagePositiveOnly = positiveOnly;
    applyGrouping();
}

bool DataGrid::groupPanelVisible() const
{
    return !m_groupPanel->isHidden();
}

void DataGrid::setGroupFields(const QStringList& fields)
{
    m_groupFields.clear();
    for (const QString& f : fields) {
        // Empty names and case-insensitive duplicates are dropped, keeping the first occurrence in
        // the given order.
        if (!f.isEmpty() && !m_groupFields.contains(f, Qt::CaseInsensitive))
            m_groupFields << f;
    }
    applyGrouping();
}

void DataGrid::setFilterVisible(bool on)
{
    m_view->gridHeader()->setFilterVisible(on);
}

bool DataGrid::filterVisible() const
{
    return m_view->gridHeader()->filterVisible();
}

void DataGrid::setColumnFilter(const QString& field, const QString& text)
{
    if (field.isEmpty())
        return;
    // Configured non-filterable columns ignore filters, while fields without configuration can
    // still be filtered.
    if (const int configured = configuredIndex(field);
        configured >= 0 && !m_columns[configured].filterable)
        return;
    // Filters are stored under the lower-case field so any spelling finds the same entry, and
    // applyColumns reapplies them after a rebuild.
    if (text.isEmpty())
        m_filters.remove(field.toLower());
    else
        m_filters.insert(field.toLower(), text);
    const int column = columnOf(field);
    if (column < 0)
        return;
    m_view->gridHeader()->setFilterText(column, text);
    m_filter->setColumnFilter(column, text);
    m_view->followViewIfHidden();
}

namespace {

// The pattern with its number: `digits(decimals)` writes the magnitude with that many decimals.
QString patternWithNumber(const QString& pattern, bool negative,
                          const std::function<QString(int decimals)>& digitsOf)
{
    // The first run of #, 0 and commas, with an optional fraction, is the number's place; a
    // pattern without one is returned unchanged.
    static const QRegularExpression number(QStringLiteral("[#0,]*[#0](\\.[#0]*)?"));
    const QRegularExpressionMatch m = number.match(pattern);
    if (!m.hasMatch())
        return pattern;
    const QString run = m.captured();
    const qsizetype dot = run.indexOf(u'.');
    const QString whole = dot < 0 ? run : run.left(dot);
    const QString fraction = dot < 0 ? QString() : run.mid(dot + 1);
    // A 0 in the fraction is a required decimal and a # an optional one. With #,##0.0# and 1234.5,
    // digitsOf(2) gives 1234.50, the trailing 0 is trimmed to 1234.5, and grouping then gives
    // 1,234.5.
    const qsizetype required = fraction.count(u'0');

    QString digits = digitsOf(int(fraction.size()));
    if (fraction.size() > 0) {
        qsizetype decimals = fraction.size();
        while (decimals > required && digits.endsWith(u'0')) {
            digits.chop(1);
            --decimals;
        }
        // When every decimal is trimmed the dot goes too, so #.## with 3 gives 3.00, then 3., then
        // 3.
        if (decimals == 0)
            digits.chop(1); // the dot
    }
    const qsizetype point = digits.indexOf(u'.');
    QString integer = point < 0 ? digits : digits.left(point);
    const QString rest = point < 0 ? QString() : digits.mid(point);
    // Commas are inserted every three digits from the right, only when the pattern's integer part
    // has one.
    if (whole.contains(u',')) {
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, u',');
    }
    QString text = integer + rest;
    // The minus is written only when the shown digits are not all zero, so -0.001 with 0.00 prints
    // 0.00.
    bool zero = true;
    for (QChar c : std::as_const(text))
        zero = zero && (c == u'0' || c == u'.' || c == u',');
    if (negative && !zero)
        text.prepend(u'-');
    return pattern.left(m.capturedStart()) + text + pattern.mid(m.capturedEnd());
}

} // namespace

QString DataGrid::formatFooter(const QString& pattern, double value)
{
    // The decimal the real stands for is rounded, not its binary neighbour.
    if (const std::optional<qint64> units = DecimalMillionths(value))
        return formatFooter(pattern, ExactDecimal(*units, 1));
    return patternWithNumber(pattern, value < 0, [value](int decimals) {
        return QString::number(std::abs(value), 'f', decimals);
    });
}

QString DataGrid::formatFooter(const QString& pattern, const ExactDecimal& value)
{
    const bool negative = value.scaled(6, HalfRule::Up) < 0;
    // The sign is given separately, so the minus that text() may return is removed before
    // patternWithNumber places it.
    return patternWithNumber(pattern, negative, [&value](int decimals) {
        QString text = value.text(decimals, HalfRule::Up);
        if (text.startsWith(u'-'))
            text.remove(0, 1);
        return text;
    });
}

QString DataGrid::computeFooter(int column) const
{
    const int i = configuredIndex(fieldOf(column));
    if (i < 0 || m_columns[i].footer.isEmpty())
        return QString();
    const QString& pattern = m_columns[i].footer;
    // Rows are counted on the filter model, so filtered-out rows are excluded and group rows are
    // not counted. A pattern without 平均 formats the row count.
    const int rows = m_filter->rowCount();
    if (!pattern.contains(QStringLiteral("平均")))
        return formatFooter(pattern, rows);
    ExactSum sum;
    for (int r = 0; r < rows; ++r) {
        const QVariant v = m_filter->index(r, column).data(Qt::EditRole);
        bool ok = false;
        // A null cell leaves ok false and is skipped, as is text that does not convert; with
        // averagePositiveOnly, zeros and negatives are skipped too. For 80, null and 90 the
        // average is 85. With no counted cell a default ExactDecimal is formatted.
        const double d = v.isNull() ? 0 : v.toDouble(&ok);
        if (ok && (!m_columns[i].averagePositiveOnly || d > 0))
            sum.add(d);
    }
    return formatFooter(pattern, sum.average().value_or(ExactDecimal()));
}

QString DataGrid::footerText(const QString& field) const
{
    const int column = columnOf(field);
    if (column < 0)
        return QString();
    // This shares the cache the footer bar fills, so both return the same text until the filter
    // model changes.
    auto it = m_footerCache.constFind(column);
    if (it == m_footerCache.cend())
        it = m_footerCache.insert(column, computeFooter(column));
    return *it;
}

void DataGrid::showColumnChooser()
{
    // The chooser is placed near the grid's top-right corner only when it is hidden; an open
    // chooser stays where it is.
    if (m_chooser->isHidden()) {
        const QPoint corner = mapToGlobal(QPoint(width(), 0));
        m_chooser->move(corner.x() - m_chooser->width() - 24, corner.y() + 48);
    }
    m_chooser->show();
    m_chooser->raise();
}

QWidget* DataGrid::columnChooser() const
{
    return m_chooser;
}

void DataGrid::setColumnVisible(const QString& field, bool visible)
{
    const int i = configuredIndex(field);
    if (i < 0) // only configured columns are ever shown
        return;
    m_columns[i].visible = visible;
    const int column = columnOf(field);
    if (column >= 0) {
        QHeaderView* header = m_view->header();
        header->setSectionHidden(column, !visible);
        // A column hidden earlier may have a zero size, so it gets back its configured width.
        if (visible && header->sectionSize(column) <= 0)
            header->resizeSection(column, m_columns[i].width);
    }
    updateChooser();
    m_view->gridHeader()->adjustOverlays();
    m_footer->update();
}

void DataGrid::setRowColorHook(std::function<QColor(int)> hook)
{
    m_view->setRowColorHook(std::move(hook));
}

void DataGrid::setWrappedRows(bool on)
{
    m_view->setWrappedRows(on);
}

QList<DataGrid::Column> DataGrid::visibleColumns() const
{
    QList<Column> columns;
    for (int column : m_view->visibleColumns()) {
        const int i = configuredIndex(fieldOf(column));
        if (i < 0)
            continue;
        Column c = m_columns[i];
        // The indent room is subtracted from the tree column, as in the resize handler, so the
        // widths match m_columns.
        c.width = m_view->header()->sectionSize(column) -
                  (column == m_view->treeColumn() ? m_view->treeIndentRoom() : 0);
        columns << c;
    }
    return columns;
}

QList<DataGrid::DisplayRow> DataGrid::displayRows() const
{
    QList<DisplayRow> rows;
    // The walk is depth first. A collapsed group adds only its own row, and group rows carry
    // dataset row -1.
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_grouping->rowCount(parent); ++r) {
            const QModelIndex index = m_grouping->index(r, 0, parent);
            const int level = index.data(GroupingProxyModel::LevelRole).toInt();
            if (m_grouping->isGroup(index)) {
                rows.append({true, level, index.data().toString(), -1});
                if (m_view->isExpanded(index))
                    walk(index);
            } else {
                rows.append({false, level, QString(), m_view->datasetRowOf(index)});
            }
        }
    };
    walk(QModelIndex());
    return rows;
}

QString DataGrid::cellText(int datasetRow, const QString& field) const
{
    const int column = columnOf(field);
    // The dataset row is used directly as a row of the settings proxy, which keeps the source's
    // rows; the text is what the grid would show, ignoring filter and grouping.
    if (column < 0 || datasetRow < 0 || datasetRow >= m_settings->rowCount())
        return QString();
    return m_settings->index(datasetRow, column).data(Qt::DisplayRole).toString();
}

QTreeView* DataGrid::view() const
{
    return m_view;
}

QWidget* DataGrid::groupPanel() const
{
    return m_groupPanel;
}

void DataGrid::sortBy(int column)
{
    const QString field = fieldOf(column);
    QString error;
    // A refused sort is reported through editFailed with the view's message, and the grouping is
    // left alone.
    if (!m_view->sortByColumn(column, field, &error)) {
        Q_EMIT editFailed(error);
        return;
    }
    if (!field.isEmpty() && m_groupFields.contains(field, Qt::CaseInsensitive))
        applyGrouping(); // the groups follow their column's direction
}

void DataGrid::onColumnDropped(const QString& origin, int column, int visualIndex)
{
    QHeaderView* header = m_view->header();
    // A column dragged from the group panel onto the header stops grouping by that field.
    if (origin == u"group") {
        QStringList fields = m_groupFields;
        fields.removeAll(fieldOf(column));
        setGroupFields(fields);
        return;
    }
    if (origin == u"chooser")
        setColumnVisible(fieldOf(column), true);
    const int from = header->visualIndex(column);
    // When dropped right of its own place, the target index still counts the column itself, so 1
    // is subtracted. A column at 1 dropped at 4 moves to 3.
    const int to = visualIndex > from ? visualIndex - 1 : visualIndex;
    if (from >= 0 && to != from)
        header->moveSection(from, std::clamp(to, 0, header->count() - 1));
}

void DataGrid::onHeaderMenu(const QPoint& pos)
{
    QHeaderView* header = m_view->header();
    // The menu deletes itself when closed. 隐藏此列 is offered only for configured columns, because
    // setColumnVisible ignores the others.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int column = header->logicalIndexAt(pos);
    const QString field = fieldOf(column);
    if (configuredIndex(field) >= 0)
        menu->addAction(QStringLiteral("隐藏此列"), this,
                        [this, field] { setColumnVisible(field, false); });
    menu->addAction(QStringLiteral("不可显示字段..."), this, &DataGrid::showColumnChooser);
    QAction* panel = menu->addAction(QStringLiteral("分组面板"));
    panel->setCheckable(true);
    panel->setChecked(groupPanelVisible());
    connect(panel, &QAction::toggled, this, &DataGrid::setGroupPanelVisible);
    QAction* filter = menu->addAction(QStringLiteral("过滤行"));
    filter->setCheckable(true);
    filter->setChecked(filterVisible());
    connect(filter, &QAction::toggled, this, &DataGrid::setFilterVisible);
    menu->popup(header->viewport()->mapToGlobal(pos));
}
