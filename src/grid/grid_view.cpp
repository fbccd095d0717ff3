/*
 * Shows a Dataset in a QTreeView through a chain of proxy models over a DatasetModel, and keeps
 * the view's current row and the dataset's current row in step both ways. showDatasetCurrent moves
 * the view to the dataset's row, and currentChanged moves the dataset to the view's row. The
 * m_syncing flag stops each of these from echoing the other, and m_modelChanging holds both off
 * while the model reshapes. An open editor is committed through a row guard on the dataset before
 * the dataset moves. The view also keeps the tree decorations and their extra width on the first
 * visible column, walks Tab across shown cells, and paints group rows across the full width.
 */
#include "grid_view.h"

#include "data/dataset.h"
#include "data/dataset_model.h"
#include "grid/data_grid_delegate.h"
#include "grid/grid_header.h"
#include "grid/grouping_proxy_model.h"

#include <QAbstractProxyModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {
// A row counts as empty when every field is invalid or null; a dataset with no fields makes every
// row empty.
bool rowIsEmpty(const Dataset& ds, int row)
{
    for (int f = 0; f < ds.fieldCount(); ++f) {
        const QVariant v = ds.value(row, f);
        if (v.isValid() && !v.isNull())
            return false;
    }
    return true;
}
} // namespace

GridView::GridView(const QObject* grid, QWidget* parent)
    : QTreeView(parent), m_delegate(new GridDelegate(this)), m_header(new GridHeader(grid, this))
{
    setHeader(m_header);
    m_header->setStretchLastSection(false);
    m_header->setSectionsClickable(true); // setHeader turned it off
    setItemDelegate(m_delegate);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setTabKeyNavigation(true);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setIndentation(16);
    setEditing(false);
    // The delegate asks the view for each row's colour, so painting and the colour cache in
    // rowColor share one source.
    m_delegate->setRowColor([this](const QModelIndex& index) { return rowColor(index); });
    connect(m_delegate, &GridDelegate::rowMoveRequested, this, &GridView::moveRow);
    connect(m_delegate, &GridDelegate::rowEntryRequested, this, &GridView::enterRow);
    // A quiet refusal still marks the commit as failed, so commitEditor returns false, but no
    // message is emitted.
    connect(m_delegate, &GridDelegate::refusedQuietly, this, [this] { m_editRefused = true; });
    connect(m_delegate, &GridDelegate::editFailed, this, [this](const QModelIndex&, QString why) {
        m_editRefused = true;
        // Reported after the edit has unwound: the message may open a modal dialog. One
        // refusal met again before it is told (leaving the cell, then 确认) is told once.
        if (m_refusalQueued)
            return;
        m_refusalQueued = true;
        // The message is the delegate's reason if it gave one, else the dataset's last error, else
        // an empty string.
        const QString message = !why.isEmpty() ? why
                                : m_dataset    ? m_dataset->lastError()
                                               : QString();
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                m_refusalQueued = false;
                Q_EMIT editFailed(message);
            },
            Qt::QueuedConnection);
    });
    // The header's band row and filter edits are laid over the sections, so they are moved
    // whenever the view scrolls sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header,
            &GridHeader::adjustOverlays);
    connect(m_header, &QHeaderView::sectionMoved, this, &GridView::updateTreeColumn);
    connect(m_header, &QHeaderView::sectionResized, this, &GridView::onSectionResized);
}

GridView::~GridView()
{
    // Before the members go: a focused editor would otherwise commit into a half-destroyed
    // view while Qt tears it down.
    discardEditor();
    // The guard's lambda captures this view, so it is removed before the view goes.
    if (m_dataset)
        m_dataset->removeRowGuards(this);
}

// Returns true only when it cancelled an insert whose current row has no value. Callers use it
// before leaving the row or sorting, so a blank new row is not posted.
bool GridView::dropEmptyNewRow()
{
    if (!m_dataset || m_dataset->state() != Dataset::State::Insert ||
        !rowIsEmpty(*m_dataset, m_dataset->currentRow()))
        return false;
    m_dataset->cancel();
    return true;
}

QWidget* GridView::openEditor() const
{
    // Relies on m_editorIndex, which the edit override records; this returns null whenever the
    // view is not in EditingState.
    if (state() != EditingState || !m_editorIndex.isValid())
        return nullptr;
    return indexWidget(m_editorIndex);
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // The index is recorded only when an editor really opened, so openEditor never finds a stale
    // index for a refused edit.
    if (!QTreeView::edit(index, trigger, event))
        return false;
    m_editorIndex = index;
    return true;
}

bool GridView::commitEditor()
{
    QWidget* editor = openEditor();
    // Returns true when there is nothing to commit, or while the model is reshaping, when the
    // commit is skipped. m_editRefused is cleared first and set by the delegate's signals during
    // commitData, so the result tells whether this commit was refused; the row guard returns this
    // result.
    if (!editor || m_modelChanging > 0)
        return true;
    m_editRefused = false;
    commitData(editor);
    return !m_editRefused;
}

void GridView::discardEditor()
{
    if (QWidget* editor = openEditor())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridView::watchDataset(Dataset* dataset)
{
    // The previous dataset's connections and row guard are dropped first, so at most one dataset
    // calls back into this view.
    for (const QMetaObject::Connection& c : std::as_const(m_datasetConnections))
        disconnect(c);
    m_datasetConnections.clear();
    if (m_dataset)
        m_dataset->removeRowGuards(this);
    m_dataset = dataset;
    if (dataset) {
        m_datasetConnections << connect(dataset, &Dataset::currentChanged, this,
                                        &GridView::followDataset);
        // Whatever moves the dataset on or writes it, code included, takes the typed value
        // along first instead of dropping it with the editor.
        dataset->addRowGuard(this, [this] { return commitEditor(); });
    }
}

Dataset* GridView::dataset() const
{
    return m_dataset;
}

void GridView::setDatasetModel(DatasetModel* base)
{
    // The colour cache is keyed by dataset row numbers, so it must not survive a change of model.
    m_base = base;
    m_rowColors.clear();
    if (base)
        base->setEditable(m_editing);
    showDatasetCurrent();
}

void GridView::setTopModel(QAbstractItemModel* top)
{
    Q_ASSERT(!model()); // the order of the connections below only holds for the first model
    // Resets the nesting count of model changes that the enter and leave handlers keep.
    m_modelChanging = 0;
    m_rowColors.clear();
    if (top) {
        // While the model reshapes, the selection model moves the current index around;
        // those moves must not reach the dataset, which is in the middle of its own change.
        // These run before the selection model's handlers, which setModel connects.
        auto enter = [this] { ++m_modelChanging; };
        connect(top, &QAbstractItemModel::rowsAboutToBeInserted, this, enter);
        connect(top, &QAbstractItemModel::rowsAboutToBeRemoved, this, enter);
        connect(top, &QAbstractItemModel::rowsAboutToBeMoved, this, enter);
        connect(top, &QAbstractItemModel::layoutAboutToBeChanged, this, enter);
        connect(top, &QAbstractItemModel::modelAboutToBeReset, this, enter);
    }
    setModel(top);
    if (top) {
        // Model changes can nest. The count never goes below zero, and only when the outermost
        // change ends is the view moved back to the dataset's current row.
        auto leave = [this] {
            m_modelChanging = std::max(0, m_modelChanging - 1);
            m_rowColors.clear();
            if (m_modelChanging == 0)
                showDatasetCurrent();
        };
        connect(top, &QAbstractItemModel::rowsInserted, this, leave);
        connect(top, &QAbstractItemModel::rowsRemoved, this, leave);
        connect(top, &QAbstractItemModel::rowsMoved, this, leave);
        connect(top, &QAbstractItemModel::layoutChanged, this, leave);
        connect(top, &QAbstractItemModel::modelReset, this, leave);
        // A data change keeps the rows where they are, but the colour hook may read the changed
        // values.
        connect(top, &QAbstractItemModel::dataChanged, this, [this] { m_rowColors.clear(); });
    }
    updateTreeColumn();
}

void GridView::applyColumns(const QList<GridColumn>& columns,
                            const std::function<int(const QString&)>& columnOf)
{
    // The configured widths replace every width, the room included; it is added back below.
    const int room = m_indentRoom;
    m_indentRoom = 0;
    m_roomColumn = -1;
    QHash<int, GridColumn> byColumn;
    QHash<int, QString> bands;
    int visual = 0;
    for (const GridColumn& c : columns) {
        const int logical = columnOf(c.field);
        if (logical < 0 || logical >= m_header->count() || byColumn.contains(logical))
            continue;
        byColumn.insert(logical, c);
        bands.insert(logical, c.band);
        m_header->moveSection(m_header->visualIndex(logical), visual++);
        m_header->resizeSection(logical, c.width);
        m_header->setSectionHidden(logical, !c.visible);
    }
    for (int logical = 0; logical < m_header->count(); ++logical) {
        if (!byColumn.contains(logical))
            m_header->setSectionHidden(logical, true);
    }
    m_delegate->setColumns(byColumn);
    m_header->setBands(bands);
    updateTreeColumn();
    setTreeIndentRoom(room);
    m_header->adjustOverlays();
}

// Walks mapToSource through each proxy down to m_base. The result is -1 for group rows, for an
// index outside the chain, or when a model in the chain is not a QAbstractProxyModel.
int GridView::datasetRowOf(const QModelIndex& index) const
{
    if (!index.isValid() || !m_base || isGroupRow(index))
        return -1;
    QModelIndex i = index;
    while (i.isValid() && i.model() != m_base) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(i.model());
        if (!proxy)
            return -1;
        i = proxy->mapToSource(i);
    }
    return i.isValid() ? i.row() : -1;
}

// Does the reverse of datasetRowOf: it collects the proxies from the top down to m_base, then maps
// the base index up through them from the innermost outwards. A column of -1 means the first
// visible column, or 0 when none is shown. The index is invalid when the chain breaks or a proxy
// maps the row to nothing; followViewIfHidden reads that as the row not being shown.
QModelIndex GridView::indexOfDatasetRow(int row, int column) const
{
    if (!m_base || !model() || row < 0 || row >= m_base->rowCount())
        return QModelIndex();
    if (column < 0)
        column = visibleColumns().value(0, 0);
    QList<const QAbstractProxyModel*> chain;
    for (const QAbstractItemModel* m = model(); m && m != m_base;) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m);
        if (!proxy)
            return QModelIndex();
        chain.prepend(proxy);
        m = proxy->sourceModel();
    }
    QModelIndex i = m_base->index(row, column);
    for (const QAbstractProxyModel* proxy : std::as_const(chain))
        i = proxy->mapFromSource(i);
    return i;
}

bool GridView::isGroupRow(const QModelIndex& index) const
{
    return index.data(GroupingProxyModel::IsGroupRole).toBool();
}

// Returns logical columns in their on-screen order, leaving out hidden ones.
QList<int> GridView::visibleColumns() const
{
    QList<int> columns;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

int GridView::currentDatasetRow() const
{
    return datasetRowOf(currentIndex());
}

QList<int> GridView::selectedDatasetRows() const
{
    QList<int> rows;
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || !model())
        return rows;
    // From the selection's ranges, not by asking every cell: thousands of rows picked one by
    // one make as many ranges, and each cell's question walks them all.
    struct Picked
    {
        // Paths compare lexicographically, so [0, 2] sorts before [1, 0], just as the rows appear
        // on screen.
        std::vector<int> path; // row numbers from the top level down: the display order
        QModelIndex index;
    };
    std::vector<Picked> picked;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QModelIndex index = model()->index(r, 0, range.parent());
            if (!index.isValid() || isGroupRow(index))
                continue;
            std::vector<int> path;
            for (QModelIndex i = index; i.isValid(); i = i.parent())
                path.push_back(i.row());
            std::reverse(path.begin(), path.end());
            picked.push_back({std::move(path), index});
        }
    }
    std::sort(picked.begin(), picked.end(),
              [](const Picked& a, const Picked& b) { return a.path < b.path; });
    // A row whose cells lie in several ranges counts once.
    const auto end = std::unique(picked.begin(), picked.end(),
                                 [](const Picked& a, const Picked& b) { return a.path == b.path; });
    rows.reserve(qsizetype(end - picked.begin()));
    for (auto it = picked.begin(); it != end; ++it)
        rows << datasetRowOf(it->index);
    return rows;
}

// Leaving editing commits the open editor, then closes it whether or not the commit was refused.
void GridView::setEditing(bool on)
{
    if (!on) {
        if (QWidget* editor = openEditor()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    m_editing = on;
    if (m_base)
        m_base->setEditable(on);
    // Browsing shows the information colour, editing plain white.
    QPalette p = palette();
    p.setColor(QPalette::Base,
               on ? QColor(Qt::white) : QToolTip::palette().color(QPalette::ToolTipBase));
    setPalette(p);
    viewport()->update();
}

void GridView::setRowColorHook(std::function<QColor(int)> hook)
{
    m_rowColorHook = std::move(hook);
    // Colours already computed came from the old hook, so they are cleared and the rows repainted.
    m_rowColors.clear();
    viewport()->update();
}

// Asks the hook once per dataset row and caches the answer until the model reshapes, its data
// changes, the hook changes or the model is replaced. Group rows and rows outside the dataset get
// an invalid colour, which means no fill.
QColor GridView::rowColor(const QModelIndex& index) const
{
    if (!m_rowColorHook)
        return QColor();
    const int row = datasetRowOf(index);
    if (row < 0)
        return QColor();
    auto it = m_rowColors.constFind(row);
    if (it == m_rowColors.cend())
        it = m_rowColors.insert(row, m_rowColorHook(row));
    return *it;
}

// When the dataset's current row has no index in the view, for example because a proxy left it
// out, the dataset is moved to the row the view shows. m_syncing stops the resulting
// currentChanged from being pushed back into the view.
void GridView::followViewIfHidden()
{
    if (!m_dataset || m_syncing)
        return;
    if (indexOfDatasetRow(m_dataset->currentRow()).isValid())
        return;
    const int row = currentDatasetRow();
    const QScopedValueRollback guard(m_syncing, true);
    if (row >= 0 && !m_dataset->setCurrentRow(row))
        Q_EMIT editFailed(m_dataset->lastError());
}

void GridView::followDataset(int)
{
    // Dataset moves during a reshape are ignored here; the leave handler in setTopModel catches up
    // once the reshape ends.
    if (m_modelChanging == 0)
        showDatasetCurrent();
}

void GridView::showDatasetCurrent()
{
    if (m_syncing || !m_dataset || !selectionModel())
        return;
    const QModelIndex current = currentIndex();
    // Moves to the dataset's row while keeping the current column, so switching rows does not jump
    // to another column.
    const QModelIndex target =
        indexOfDatasetRow(m_dataset->currentRow(), current.isValid() ? current.column() : -1);
    if (target.isValid() && target != current) {
        // This guard stops the currentChanged caused by setCurrentIndex from writing the row back
        // to the dataset.
        const QScopedValueRollback guard(m_syncing, true);
        // An editor open here belongs to the row being left; the dataset is mid-change, so
        // committing it now could write into the wrong row.
        discardEditor();
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        scrollTo(target);
    }
    announceCurrent();
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // This runs only for moves made in the view itself, not for moves made by showDatasetCurrent
    // or during a model reshape.
    if (!m_syncing && m_modelChanging == 0 && m_dataset) {
        const QScopedValueRollback guard(m_syncing, true);
        Dataset& ds = *m_dataset;
        const int left = datasetRowOf(previous);
        // The empty new row is dropped only when leaving the dataset's current row for a different
        // dataset row; moving to another column of the same row keeps it.
        if (left >= 0 && left == ds.currentRow() && datasetRowOf(current) != left)
            dropEmptyNewRow(); // a new row left without a value
        const int row = datasetRowOf(currentIndex());
        if (row >= 0 && row != ds.currentRow() && !ds.setCurrentRow(row)) {
            // The row being left cannot be posted: stay on it.
            const QString message = ds.lastError();
            const auto selectCurrent = [this, column = current.column()] {
                if (!m_dataset || !selectionModel())
                    return;
                const QModelIndex back = indexOfDatasetRow(m_dataset->currentRow(), column);
                if (back.isValid())
                    selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
            };
            selectCurrent();
            // A mouse press selects the clicked row after this returns: select again after it.
            QMetaObject::invokeMethod(this, selectCurrent, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                this, [this, message] { Q_EMIT editFailed(message); }, Qt::QueuedConnection);
        }
    }
    announceCurrent();
}

// Emits only when the dataset row under the current index has changed; the row is -1 for a group
// row or no current row.
void GridView::announceCurrent()
{
    const int row = currentDatasetRow();
    if (row == m_announced)
        return;
    m_announced = row;
    Q_EMIT currentDatasetRowChanged(row);
}

// Puts the tree decorations on the first visible column and moves the extra width for indentation
// along with them. For example, with 32 px of room, the old first column shrinks from 132 to 100
// px and the new one grows from 80 to 112 px. m_movingRoom stops the resulting sectionResized and
// sectionMoved signals from re-entering.
void GridView::updateTreeColumn()
{
    if (m_movingRoom)
        return;
    const int first = visibleColumns().value(0, 0);
    if (treePosition() != first)
        setTreePosition(first);
    if (m_roomColumn == first)
        return;
    const QScopedValueRollback guard(m_movingRoom, true);
    const int old = m_roomColumn;
    m_roomColumn = -1;
    if (m_indentRoom > 0 && old >= 0 && old < m_header->count())
        m_header->resizeSection(old, std::max(1, m_header->sectionSize(old) - m_indentRoom));
    m_roomColumn = first;
    if (m_indentRoom > 0 && first < m_header->count())
        m_header->resizeSection(first, m_header->sectionSize(first) + m_indentRoom);
}

void GridView::onSectionResized(int logical, int oldSize, int newSize)
{
    if (m_movingRoom)
        return;
    // A new size of 0 means the section was hidden. Its stored size loses the room so it comes
    // back at its own width, and updateTreeColumn below gives the room to the new first column.
    if (newSize == 0 && logical == m_roomColumn && m_indentRoom > 0) {
        // Hidden: it comes back without the room, which goes to the new first column.
        const QScopedValueRollback guard(m_movingRoom, true);
        m_roomColumn = -1;
        m_header->resizeSection(logical, std::max(1, oldSize - m_indentRoom));
    }
    updateTreeColumn();
    if (wordWrap())
        scheduleDelayedItemsLayout(); // the row heights follow the new width
}

void GridView::setWrappedRows(bool on)
{
    setWordWrap(on);
    // Wrapped rows differ in height, so uniform row heights must be off for each row to be
    // measured.
    setUniformRowHeights(!on);
    scheduleDelayedItemsLayout();
}

// Only the difference is applied: going from 16 to 32 px adds 16 px to the room column.
// updateTreeColumn runs first so the room goes on the column that is first now.
void GridView::setTreeIndentRoom(int pixels)
{
    updateTreeColumn();
    const int old = m_indentRoom;
    m_indentRoom = pixels;
    if (pixels == old || m_roomColumn < 0 || m_roomColumn >= m_header->count())
        return;
    const QScopedValueRollback guard(m_movingRoom, true);
    m_header->resizeSection(m_roomColumn,
                            std::max(1, m_header->sectionSize(m_roomColumn) + pixels - old));
}

void GridView::moveRow(int delta)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Uses the view's own up and down moves, so collapsed and group rows are stepped as the view
    // shows them; the whole row is selected.
    const QModelIndex next = moveCursor(delta < 0 ? MoveUp : MoveDown, Qt::NoModifier);
    if (next.isValid() && next != current) {
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        scrollTo(next);
    }
}

void GridView::enterRow(int delta)
{
    const QModelIndex before = currentIndex();
    moveRow(delta);
    const QModelIndex now = currentIndex();
    // An editor opens only if the cursor really moved, the view is editing and the new cell is
    // editable.
    if (now.isValid() && now != before && m_editing && (now.flags() & Qt::ItemIsEditable))
        edit(now);
}

QModelIndex GridView::dataRowAfter(const QModelIndex& index, bool forward) const
{
    QModelIndex i = index;
    // Steps over group rows; returns an invalid index past the first or last row.
    do
        i = forward ? indexBelow(i) : indexAbove(i);
    while (i.isValid() && isGroupRow(i));
    return i;
}

// Tab walks the visible columns in on-screen order, then moves on to the next data row. For
// example, with visible columns 3, 0, 5, Tab from column 0 goes to 5, and from 5 to column 3 of
// the next data row. Back-Tab from the first column goes to the last column of the previous data
// row. From a group row, Tab goes straight to the adjacent data row.
QModelIndex GridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveNext && cursorAction != MovePrevious)
        return QTreeView::moveCursor(cursorAction, modifiers);
    // Tab walks the row's shown cells, then on into the next data row.
    const QModelIndex current = currentIndex();
    const QList<int> columns = visibleColumns();
    if (!current.isValid() || columns.isEmpty())
        return QTreeView::moveCursor(cursorAction, modifiers);
    const bool forward = cursorAction == MoveNext;
    if (!isGroupRow(current)) {
        const int at = int(columns.indexOf(current.column()));
        const int next = at + (forward ? 1 : -1);
        if (at >= 0 && next >= 0 && next < columns.size())
            return current.sibling(current.row(), columns[next]);
    }
    const QModelIndex row = dataRowAfter(current, forward);
    return row.isValid() ? row.sibling(row.row(), forward ? columns.first() : columns.last())
                         : QModelIndex();
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QModelIndex current = currentIndex();
    // When no editor is open, Enter opens or closes a group, or opens an editor on an editable
    // cell; every other key, and Enter during an edit, goes to the default handling.
    if (enter && state() != EditingState && current.isValid()) {
        if (isGroupRow(current)) {
            const QModelIndex group = current.siblingAtColumn(0);
            setExpanded(group, !isExpanded(group));
            event->accept();
            return;
        }
        if (m_editing && (current.flags() & Qt::ItemIsEditable)) {
            edit(current);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    // Whether the click hit the current row is worked out before the base handler moves the
    // current index.
    const QModelIndex at = indexAt(event->position().toPoint());
    const QModelIndex current = currentIndex();
    const bool onCurrentRow = at.isValid() && current.isValid() && at.row() == current.row() &&
                              at.parent() == current.parent();
    QTreeView::mousePressEvent(event);
    // In the current row a click edits at once, as the old grid did.
    if (m_editing && onCurrentRow && event->button() == Qt::LeftButton &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) &&
        state() != EditingState && !isGroupRow(at) && (at.flags() & Qt::ItemIsEditable) &&
        currentIndex() == at)
        edit(at);
}

void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const
{
    if (!isGroupRow(index)) {
        // The row's colour reaches into the indentation too.
        const QColor color = rowColor(index);
        if (color.isValid()) {
            // Counts one level for a decorated root plus one per ancestor. For example, a row
            // under two groups with no root decoration gets 2 × 16 = 32 px, filled from the tree
            // column's left edge.
            int depth = rootIsDecorated() ? 1 : 0;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                ++depth;
            painter->fillRect(QRect(columnViewportPosition(std::max(0, treePosition())),
                                    option.rect.y(), indentation() * depth, option.rect.height()),
                              color);
        }
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A group row spans the whole width: its text would not fit any one column.
    const int level = index.data(GroupingProxyModel::LevelRole).toInt();
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    painter->fillRect(row, selected ? palette().brush(QPalette::Highlight)
                                    : palette().brush(QPalette::Button));
    // The branch area covers one indentation per level plus one, and the group text from column 0
    // starts 4 px to its right.
    const int left = columnViewportPosition(treePosition() >= 0 ? treePosition() : 0);
    const QRect branches(left, row.y(), indentation() * (level + 1), row.height());
    drawBranches(painter, branches, index);
    painter->save();
    painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    const QRect text(branches.right() + 4, row.y(), std::max(0, row.right() - branches.right() - 4),
                     row.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      index.siblingAtColumn(0).data(Qt::DisplayRole).toString());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    painter->restore();
}

bool GridView::sortByColumn(int column, const QString& field, QString* error)
{
    Dataset* ds = dataset();
    // With no dataset or no field, nothing is sorted and this still counts as success.
    if (!ds || field.isEmpty())
        return true;
    // Clicking the sorted field again (in any letter case) flips the direction; any other field
    // starts ascending. On failure *error is set, so error must not be null whenever setSort can
    // fail, and the sort state and indicator stay as they were.
    const bool descending =
        field.compare(m_sortField, Qt::CaseInsensitive) == 0 ? !m_sortDescending : false;
    dropEmptyNewRow(); // sorting would post it
    if (!ds->setSort(descending ? field + QStringLiteral(" DESC") : field)) {
        *error = ds->lastError();
        return false;
    }
    m_sortField = field;
    m_sortDescending = descending;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}

void GridView::clearSort()
{
    m_sortField.clear();
    m_sortDescending = false;
    header()->setSortIndicatorShown(false);
}

void GridView::showDataset(Dataset* dataset, QObject* owner,
                           const std::function<void(DatasetModel*)>& attach)
{
    // The new model belongs to owner. attach sees it before the view adopts it, and the old model
    // is deleted only after the view has moved to the new one; the sort state is cleared because
    // it belonged to the old dataset.
    watchDataset(dataset);
    DatasetModel* old = m_base;
    DatasetModel* model = dataset ? new DatasetModel(dataset, owner) : nullptr;
    attach(model);
    setDatasetModel(model);
    delete old;
    clearSort();
}
