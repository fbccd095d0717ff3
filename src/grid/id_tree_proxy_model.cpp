/*
 * Arranges the source's top-level rows as a tree by an ID and a PID column, rebuilding the whole
 * structure from scratch with rebuild() and serving indexes from flat per-row tables. A proxy
 * index stores its parent's source row plus one as internal ID, so row and internal ID together
 * name a slot in m_children and the source row in it. Shape changes and link edits reset the
 * model; other edits are forwarded cell by cell. A source sort is carried through by saving
 * persistent indexes as source positions and mapping them back after the rebuild.
 */
#include "id_tree_proxy_model.h"

#include "core/grid_values.h"
#include "grid/proxy_reset.h"

#include <QHash>

#include <algorithm>
#include <deque>

IdTreeProxyModel::IdTreeProxyModel(QObject* parent) : QAbstractProxyModel(parent)
{
    // Slot 0 holds the roots, so rowCount() and index() on the root work before any source is set.
    m_children.resize(1);
}

void IdTreeProxyModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // Old connections are dropped first so a previous source can no longer reset or rebuild this
    // proxy.
    for (const QMetaObject::Connection& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        auto& c = m_sourceConnections;
        // A tree is rebuilt whole whenever the source changes shape.
        c << resetOnReshape(
            source, this, [this] { beginResetModel(); },
            [this] {
                rebuild();
                endResetModel();
            },
            true);
        c << connect(source, &QAbstractItemModel::dataChanged, this,
                     &IdTreeProxyModel::onDataChanged);
        c << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                     &IdTreeProxyModel::onLayoutAboutToBeChanged);
        c << connect(source, &QAbstractItemModel::layoutChanged, this,
                     &IdTreeProxyModel::onLayoutChanged);
        c << connect(source, &QAbstractItemModel::headerDataChanged, this,
                     &QAbstractItemModel::headerDataChanged);
    }
    // Rebuilds even for a null source, which empties every table.
    rebuild();
    endResetModel();
}

void IdTreeProxyModel::setLinkColumns(int idColumn, int pidColumn)
{
    beginResetModel();
    m_idColumn = idColumn;
    m_pidColumn = pidColumn;
    rebuild();
    endResetModel();
}

QString IdTreeProxyModel::keyOf(int row, int column) const
{
    // An unset link column (-1) gives empty keys, so every row is a root and the tree is flat.
    if (column < 0 || column >= sourceModel()->columnCount())
        return QString();
    return GridValues::key(sourceModel()->index(row, column).data(Qt::EditRole));
}

void IdTreeProxyModel::rebuild()
{
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    // Every table is sized from the source's row count; m_children has one extra slot because it
    // is indexed by parent row + 1.
    m_parent.assign(size_t(rows), -1);
    m_position.assign(size_t(rows), 0);
    m_children.assign(size_t(rows) + 1, {});
    m_ids.assign(size_t(rows), QString());
    m_pids.assign(size_t(rows), QString());
    QHash<QString, int> rowOfId;
    for (int r = 0; r < rows; ++r) {
        m_ids[size_t(r)] = keyOf(r, m_idColumn);
        m_pids[size_t(r)] = keyOf(r, m_pidColumn);
        // With duplicate IDs the first row wins, so later rows with that ID never become parents.
        if (!m_ids[size_t(r)].isEmpty() && !rowOfId.contains(m_ids[size_t(r)]))
            rowOfId.insert(m_ids[size_t(r)], r);
    }
    for (int r = 0; r < rows; ++r) {
        const QString& pid = m_pids[size_t(r)];
        // A PID naming no row falls back to -1 through the value() default. Example: rows 0 (ID 1,
        // PID 0), 1 (ID 2, PID 1) and 2 (ID 3, PID 2) give children[0]={0}, children[1]={1},
        // children[2]={2}.
        const int parent = pid.isEmpty() || pid == u"0" ? -1 : rowOfId.value(pid, -1);
        m_parent[size_t(r)] = parent == r ? -1 : parent;
        m_children[size_t(m_parent[size_t(r)] + 1)].push_back(r);
    }
    // Rows not reachable from a root sit in a cycle: the first of each becomes a root.
    std::vector<bool> reached(size_t(rows), false);
    std::deque<int> queue;
    auto reach = [&] {
        while (!queue.empty()) {
            const int r = queue.front();
            queue.pop_front();
            // The reached flag ends the walk on a row already visited.
            if (reached[size_t(r)])
                continue;
            reached[size_t(r)] = true;
            for (int child : m_children[size_t(r) + 1])
                queue.push_back(child);
        }
    };
    for (int root : m_children[0])
        queue.push_back(root);
    reach();
    // Rows are scanned in source order, so the lowest row of each cycle becomes its root. Example:
    // row 3 (ID A, PID B) and row 4 (ID B, PID A): row 3 leaves row 4's children and becomes a
    // root, and walking from it marks row 4, which stays under row 3.
    for (int r = 0; r < rows; ++r) {
        if (reached[size_t(r)])
            continue;
        auto& siblings = m_children[size_t(m_parent[size_t(r)] + 1)];
        siblings.erase(std::find(siblings.begin(), siblings.end(), r));
        m_parent[size_t(r)] = -1;
        auto& roots = m_children[0];
        // lower_bound keeps the roots sorted by source row, because the first pass appended them
        // in ascending order.
        roots.insert(std::lower_bound(roots.begin(), roots.end(), r), r);
        queue.push_back(r);
        reach();
    }
    // A row's proxy row is its index among its parent's children.
    for (const auto& children : m_children) {
        for (size_t i = 0; i < children.size(); ++i)
            m_position[size_t(children[i])] = int(i);
    }
}

int IdTreeProxyModel::sourceRowOf(const QModelIndex& index) const
{
    const size_t parentSlot = size_t(index.internalId());
    // Bounds are checked so an index that outlived a rebuild maps to -1 instead of reading past
    // the tables.
    if (parentSlot >= m_children.size() || size_t(index.row()) >= m_children[parentSlot].size())
        return -1;
    return m_children[parentSlot][size_t(index.row())];
}

void IdTreeProxyModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    // Only the source's top-level rows are in the tree; edits below them are ignored.
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        // A changed ID or PID key can move rows anywhere in the tree, so any such change resets
        // the whole model.
        if (size_t(r) < m_ids.size() && (keyOf(r, m_idColumn) != m_ids[size_t(r)] ||
                                         keyOf(r, m_pidColumn) != m_pids[size_t(r)])) {
            beginResetModel();
            rebuild();
            endResetModel();
            return;
        }
    }
    // Rows that are neighbours in the source may sit under different parents here, so each row
    // gets its own dataChanged.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QModelIndex left = mapFromSource(sourceModel()->index(r, topLeft.column()));
        if (left.isValid())
            Q_EMIT dataChanged(left, left.siblingAtColumn(bottomRight.column()), roles);
    }
}

void IdTreeProxyModel::onLayoutAboutToBeChanged()
{
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes are saved as source positions before the source reorders, because the
    // proxy positions become stale once rebuild() runs.
    m_layoutIndexes = persistentIndexList();
    m_layoutSources.clear();
    for (const QModelIndex& i : std::as_const(m_layoutIndexes))
        m_layoutSources.append({QPersistentModelIndex(mapToSource(i)), i.column()});
}

void IdTreeProxyModel::onLayoutChanged()
{
    rebuild();
    QModelIndexList moved;
    for (const auto& [source, column] : std::as_const(m_layoutSources))
        moved.append(source.isValid() ? mapFromSource(sourceModel()->index(source.row(), column))
                                      : QModelIndex());
    changePersistentIndexList(m_layoutIndexes, moved);
    m_layoutIndexes.clear();
    m_layoutSources.clear();
    Q_EMIT layoutChanged();
}

QModelIndex IdTreeProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const int parentRow = parent.isValid() ? sourceRowOf(parent) : -1;
    // Top-level rows get internal ID 0 and children get their parent's source row + 1.
    return createIndex(row, column, quintptr(parentRow + 1));
}

QModelIndex IdTreeProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    const int parentRow = int(child.internalId()) - 1;
    if (size_t(parentRow) >= m_parent.size())
        return QModelIndex();
    // The parent's own index is built from its position under its parent and that parent's slot,
    // always in column 0.
    return createIndex(m_position[size_t(parentRow)], 0, quintptr(m_parent[size_t(parentRow)] + 1));
}

QModelIndex IdTreeProxyModel::sibling(int row, int column, const QModelIndex& index) const
{
    return index.isValid() ? this->index(row, column, parent(index)) : QModelIndex();
}

int IdTreeProxyModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const int slot = parent.isValid() ? sourceRowOf(parent) + 1 : 0;
    return slot >= 0 && size_t(slot) < m_children.size() ? int(m_children[size_t(slot)].size()) : 0;
}

int IdTreeProxyModel::columnCount(const QModelIndex&) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool IdTreeProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

Qt::ItemFlags IdTreeProxyModel::flags(const QModelIndex& index) const
{
    // A table source says its rows never have children; here they may.
    return QAbstractProxyModel::flags(index) & ~Qt::ItemNeverHasChildren;
}

QVariant IdTreeProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return QVariant();
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    // Vertical headers use the default numbering because a source row number does not match a tree
    // row.
    return QAbstractItemModel::headerData(section, orientation, role);
}

QModelIndex IdTreeProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return QModelIndex();
    const int row = sourceRowOf(proxyIndex);
    return row >= 0 ? sourceModel()->index(row, proxyIndex.column()) : QModelIndex();
}

QModelIndex IdTreeProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Rows below the source's top level, and rows newer than the last rebuild, have no proxy
    // index.
    if (!sourceIndex.isValid() || sourceIndex.parent().isValid() ||
        size_t(sourceIndex.row()) >= m_parent.size())
        return QModelIndex();
    const int row = sourceIndex.row();
    return createIndex(m_position[size_t(row)], sourceIndex.column(),
                       quintptr(m_parent[size_t(row)] + 1));
}

QVariant IdTreeProxyModel::data(const QModelIndex& index, int role) const
{
    // The callback receives the proxy index and replaces the source's decoration whenever it is
    // set.
    if (role == Qt::DecorationRole && m_decoration)
        return m_decoration(index);
    return QAbstractProxyModel::data(index, role);
}

void IdTreeProxyModel::setDecoration(std::function<QVariant(const QModelIndex&)> decoration)
{
    m_decoration = std::move(decoration);
    // The change notice covers column 0 of the top-level rows.
    if (const int n = rowCount(); n > 0)
        Q_EMIT dataChanged(index(0, 0), index(n - 1, 0), {Qt::DecorationRole});
}
