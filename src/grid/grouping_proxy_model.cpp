/*
 * Regroups the rows of a flat source model into a tree. Each grouping column adds one level of
 * group rows, keyed by GridValues::key of the column's edit value and ordered by
 * GridValues::compare of the value from the row that opened the group; data rows are leaves below
 * the deepest level. The Node tree is the model's structure: an index's internal pointer is its
 * parent node, and its row is a position in that node's groups or, at the deepest level, its
 * leaves. m_nodeOf maps each source row to the node holding it, so mapFromSource and removals find
 * a row without walking the tree. Source inserts, removals and value changes update the tree in
 * place with matching signals, while layout changes and other reshaping rebuild it and remap
 * persistent indexes.
 */
#include "grouping_proxy_model.h"

#include "grid/data_grid.h"

#include "core/grid_values.h"
#include "grid/proxy_reset.h"

#include <algorithm>
#include <functional>

// One level of the tree. The root (no parent) holds the top groups, or every row when there are no
// grouping levels. Deepest nodes hold source rows in leaves and have no groups.
struct GroupingProxyModel::Node
{
    Node* parent = nullptr;
    int row = 0;    // position among the parent's groups
    int level = -1; // -1 for the root
    QString key;
    QVariant value; // of the row that opened the group, for the order of groups
    std::vector<std::unique_ptr<Node>> groups;
    // Finds a child group by key; groups holds the same children in display order and owns them.
    QHash<QString, Node*> byKey;
    std::vector<int> leaves; // source rows, ascending; only at the deepest level
    int count = 0;           // data rows under the node
};

GroupingProxyModel::GroupingProxyModel(QObject* parent)
    : QAbstractProxyModel(parent), m_root(std::make_unique<Node>())
{
}

GroupingProxyModel::~GroupingProxyModel() = default;

// The whole swap sits inside one reset, so views never see the old tree with the new source. The
// connections are kept so that the next call can drop them.
void GroupingProxyModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    for (const QMetaObject::Connection& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        auto& c = m_sourceConnections;
        c << connect(source, &QAbstractItemModel::rowsInserted, this,
                     &GroupingProxyModel::onRowsInserted);
        c << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                     &GroupingProxyModel::onRowsAboutToBeRemoved);
        c << connect(source, &QAbstractItemModel::rowsRemoved, this,
                     &GroupingProxyModel::onRowsRemoved);
        c << connect(source, &QAbstractItemModel::dataChanged, this,
                     &GroupingProxyModel::onDataChanged);
        c << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                     &GroupingProxyModel::onLayoutAboutToBeChanged);
        c << connect(source, &QAbstractItemModel::layoutChanged, this,
                     &GroupingProxyModel::onLayoutChanged);
        // Vertical header changes are dropped; horizontal ones pass through.
        c << connect(source, &QAbstractItemModel::headerDataChanged, this,
                     [this](Qt::Orientation orientation, int first, int last) {
                         if (orientation != Qt::Horizontal)
                             return;
                         Q_EMIT headerDataChanged(orientation, first, last);
                         emitAllGroupsChanged(m_root.get()); // captions are in their text
                     });
        // Anything else that reshapes the source regroups from scratch.
        c << resetOnReshape(
            source, this, [this] { beginResetModel(); },
            [this] {
                rebuild();
                endResetModel();
            },
            false);
    }
    // Also runs with a null source, which leaves an empty root.
    rebuild();
    endResetModel();
}

// Entries of descending pair with columns by position, and a missing entry means ascending.
// Columns outside the source's range are dropped in rebuild.
void GroupingProxyModel::setGroupColumns(const QList<int>& columns, const QList<bool>& descending)
{
    beginResetModel();
    m_groupColumns = columns;
    m_groupDescending = descending;
    rebuild();
    endResetModel();
}

// With no grouping levels m_columns is empty, so the root (level -1) counts as deepest and rows
// hang straight off it.
bool GroupingProxyModel::isDeepest(const Node* node) const
{
    return node->level == int(m_columns.size()) - 1;
}

// One key per grouping level, in level order: the path the row belongs under.
QStringList GroupingProxyModel::keysOf(int sourceRow) const
{
    QStringList keys;
    keys.reserve(m_columns.size());
    for (int column : m_columns)
        keys << GridValues::key(sourceModel()->index(sourceRow, column).data(Qt::EditRole));
    return keys;
}

// Keys from the top level down to node, empty for the root. onDataChanged compares this with
// keysOf to spot a row whose group changed.
QStringList GroupingProxyModel::pathOf(const Node* node) const
{
    QStringList keys;
    for (; node && node->parent; node = node->parent)
        keys.prepend(node->key);
    return keys;
}

// nullptr when any key along the path no longer exists.
GroupingProxyModel::Node* GroupingProxyModel::findPath(const QStringList& keys) const
{
    Node* node = m_root.get();
    for (const QString& k : keys) {
        node = node->byKey.value(k);
        if (!node)
            return nullptr;
    }
    return node;
}

// Gives the insertion point among parent's groups for a group opened by value. upper_bound places
// it after any group comparing equal, and descending flips the comparison. Example: ascending
// groups with values 1, 3, 3, 5 and a value of 3 give position 3.
int GroupingProxyModel::groupPosition(const Node* parent, const QVariant& value) const
{
    const int level = parent->level + 1;
    const bool descending = m_descending.value(level, false);
    const auto it = std::upper_bound(parent->groups.begin(), parent->groups.end(), value,
                                     [descending](const QVariant& v, const auto& group) {
                                         const int c = GridValues::compare(v, group->value);
                                         return descending ? c > 0 : c < 0;
                                     });
    return int(it - parent->groups.begin());
}

// A new group (with the groups below it) holding one source row.
std::unique_ptr<GroupingProxyModel::Node> GroupingProxyModel::makeGroup(Node* parent,
                                                                        int sourceRow) const
{
    // Recurses once per lower level, so the chain ends at a deepest node holding sourceRow. Each
    // node in the chain counts that one row.
    auto group = std::make_unique<Node>();
    group->parent = parent;
    group->level = parent->level + 1;
    group->value = sourceModel()->index(sourceRow, m_columns[group->level]).data(Qt::EditRole);
    group->key = GridValues::key(group->value);
    group->count = 1;
    if (isDeepest(group.get())) {
        group->leaves.push_back(sourceRow);
    } else {
        auto child = makeGroup(group.get(), sourceRow);
        group->byKey.insert(child->key, child.get());
        group->groups.push_back(std::move(child));
    }
    return group;
}

// Adds a row during a rebuild (no signals; rows arrive in ascending order).
void GroupingProxyModel::addSilently(int sourceRow)
{
    // Counts rise on the way down. Pushing onto leaves keeps them ascending only because rows
    // arrive in order. When a level's key is new, the whole chain from there down is built at
    // once, and m_nodeOf points at its deepest node.
    Node* node = m_root.get();
    const QStringList keys = keysOf(sourceRow);
    for (int level = 0; level < keys.size(); ++level) {
        ++node->count;
        Node* child = node->byKey.value(keys[level]);
        if (!child) {
            auto group = makeGroup(node, sourceRow);
            Node* deepest = group.get();
            while (!deepest->groups.empty())
                deepest = deepest->groups.front().get();
            m_nodeOf[size_t(sourceRow)] = deepest;
            node->byKey.insert(group->key, group.get());
            const int pos = groupPosition(node, group->value);
            // Groups after pos move down one place, so their stored row is renumbered.
            node->groups.insert(node->groups.begin() + pos, std::move(group));
            for (size_t i = size_t(pos); i < node->groups.size(); ++i)
                node->groups[i]->row = int(i);
            return;
        }
        node = child;
    }
    ++node->count;
    node->leaves.push_back(sourceRow);
    m_nodeOf[size_t(sourceRow)] = node;
}

void GroupingProxyModel::rebuild()
{
    // Drops every node and cached average; clearing m_nodeOf leaves no pointer to an old Node.
    m_averages.clear();
    m_root = std::make_unique<Node>();
    m_nodeOf.clear();
    m_columns.clear();
    m_descending.clear();
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return;
    // Levels whose column the source lacks (yet) are left out until it has it.
    const int columns = source->columnCount();
    // Example: group columns 2 and 7 over a five-column source keep only column 2, paired with the
    // first descending flag.
    for (qsizetype i = 0; i < m_groupColumns.size(); ++i) {
        if (m_groupColumns[i] >= 0 && m_groupColumns[i] < columns) {
            m_columns << m_groupColumns[i];
            m_descending << m_groupDescending.value(i, false);
        }
    }
    const int rows = source->rowCount();
    // One slot per source row, filled in by addSilently.
    m_nodeOf.assign(size_t(rows), nullptr);
    for (int r = 0; r < rows; ++r)
        addSilently(r);
}

// A node's index sits in column 0 under its parent, whose pointer the index carries; the root has
// no index.
QModelIndex GroupingProxyModel::indexOf(const Node* node) const
{
    if (!node || !node->parent)
        return QModelIndex();
    return createIndex(node->row, 0, node->parent);
}

// The index's pointer is its parent. Under a deepest node the row is a data row, not a group, so
// the result is nullptr. Indexes of other models are rejected.
GroupingProxyModel::Node* GroupingProxyModel::groupAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    Node* parent = static_cast<Node*>(index.internalPointer());
    if (isDeepest(parent) || size_t(index.row()) >= parent->groups.size())
        return nullptr;
    return parent->groups[size_t(index.row())].get();
}

bool GroupingProxyModel::isGroup(const QModelIndex& index) const
{
    return groupAt(index) != nullptr;
}

// Follows the first group at each level, so the result is the first leaf of the first deepest
// group, or -1 when there is none.
int GroupingProxyModel::firstRowUnder(const Node* node) const
{
    while (node && !node->groups.empty())
        node = node->groups.front().get();
    return node && !node->leaves.empty() ? node->leaves.front() : -1;
}

// Every change in counts drops all cached averages, since the set of rows under some group
// changed.
void GroupingProxyModel::addCount(Node* node, int delta)
{
    m_averages.clear();
    for (; node; node = node->parent)
        node->count += delta;
}

// Subtotals are in the group rows' text: every group from the node up changed.
void GroupingProxyModel::emitGroupsChanged(Node* node)
{
    // Stops below the root, which has no row of its own.
    for (; node && node->parent; node = node->parent) {
        const QModelIndex i = indexOf(node);
        Q_EMIT dataChanged(i, i.siblingAtColumn(columnCount() - 1));
    }
}

void GroupingProxyModel::emitAllGroupsChanged(Node* node)
{
    // Reports every group row under node, level by level; deepest nodes have no groups and end the
    // recursion.
    if (node->groups.empty())
        return;
    const QModelIndex parent = indexOf(node);
    Q_EMIT dataChanged(index(0, 0, parent),
                       index(int(node->groups.size()) - 1, columnCount() - 1, parent));
    for (const auto& g : node->groups)
        emitAllGroupsChanged(g.get());
}

void GroupingProxyModel::insertSourceRow(int sourceRow)
{
    // Unlike addSilently, this inserts the row or group between beginInsertRows and endInsertRows,
    // and counts change through addCount only once the new place is known. A new key inserts one
    // group row with its chain below it. A known path inserts one leaf at its sorted place, which
    // mapFromSource's binary search needs.
    Node* node = m_root.get();
    const QStringList keys = keysOf(sourceRow);
    for (int level = 0; level < keys.size(); ++level) {
        Node* child = node->byKey.value(keys[level]);
        if (!child) {
            auto group = makeGroup(node, sourceRow);
            const int pos = groupPosition(node, group->value);
            // The position is worked out before the tree changes, because beginInsertRows must
            // come first.
            beginInsertRows(indexOf(node), pos, pos);
            Node* deepest = group.get();
            while (!deepest->groups.empty())
                deepest = deepest->groups.front().get();
            m_nodeOf[size_t(sourceRow)] = deepest;
            node->byKey.insert(group->key, group.get());
            node->groups.insert(node->groups.begin() + pos, std::move(group));
            for (size_t i = size_t(pos); i < node->groups.size(); ++i)
                node->groups[i]->row = int(i);
            addCount(node, 1);
            endInsertRows();
            // The ancestors' subtotals changed, so their rows are reported after the insert.
            emitGroupsChanged(node);
            return;
        }
        node = child;
    }
    const auto it = std::lower_bound(node->leaves.begin(), node->leaves.end(), sourceRow);
    const int pos = int(it - node->leaves.begin());
    beginInsertRows(indexOf(node), pos, pos);
    node->leaves.insert(it, sourceRow);
    m_nodeOf[size_t(sourceRow)] = node;
    addCount(node, 1);
    endInsertRows();
    emitGroupsChanged(node);
}

void GroupingProxyModel::removeSourceRow(int sourceRow)
{
    // Finds the row through m_nodeOf rather than its current keys, so it also works after a value
    // change moved those keys. Rows not in the tree are ignored.
    Node* node = m_nodeOf[size_t(sourceRow)];
    if (!node)
        return;
    m_nodeOf[size_t(sourceRow)] = nullptr;
    // Example: with levels A and B, a row that is alone in its B group, which is alone in its A
    // group, removes the A group row, and the B group goes with it.
    if (node->parent && node->count == 1) {
        // The row is a group's last: the highest such group goes with it.
        Node* top = node;
        while (top->parent->parent && top->parent->count == 1)
            top = top->parent;
        Node* parent = top->parent;
        const int pos = top->row;
        beginRemoveRows(indexOf(parent), pos, pos);
        parent->byKey.remove(top->key);
        parent->groups.erase(parent->groups.begin() + pos);
        for (size_t i = size_t(pos); i < parent->groups.size(); ++i)
            parent->groups[i]->row = int(i);
        // Counts from the parent up lose the row; the removed subtree's own counts no longer
        // matter.
        addCount(parent, -1);
        endRemoveRows();
        emitGroupsChanged(parent);
        return;
    }
    const auto it = std::lower_bound(node->leaves.begin(), node->leaves.end(), sourceRow);
    if (it == node->leaves.end() || *it != sourceRow)
        return;
    const int pos = int(it - node->leaves.begin());
    beginRemoveRows(indexOf(node), pos, pos);
    node->leaves.erase(node->leaves.begin() + pos);
    addCount(node, -1);
    endRemoveRows();
    emitGroupsChanged(node);
}

// Adds delta to every source row number at or above from, across the whole tree. A uniform shift
// keeps each leaves list ascending.
void GroupingProxyModel::shiftLeaves(Node* node, int from, int delta)
{
    for (int& r : node->leaves) {
        if (r >= from)
            r += delta;
    }
    for (const auto& g : node->groups)
        shiftLeaves(g.get(), from, delta);
}

void GroupingProxyModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    // Only top-level source rows are grouped. Existing numbers move first so that the new rows'
    // numbers are free. Example: inserting rows 3 to 4 turns leaf 5 into 7 before rows 3 and 4 are
    // placed.
    if (parent.isValid())
        return;
    const int n = last - first + 1;
    shiftLeaves(m_root.get(), first, n);
    m_nodeOf.insert(m_nodeOf.begin() + first, size_t(n), nullptr);
    for (int r = first; r <= last; ++r)
        insertSourceRow(r);
}

void GroupingProxyModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    // Runs while the source still has the rows, so each row leaves the tree with its own removal
    // signals. Row numbers shift only after the source has removed them.
    if (parent.isValid())
        return;
    for (int r = last; r >= first; --r)
        removeSourceRow(r);
}

void GroupingProxyModel::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    // The removed rows are already out of the tree, and the rows after them close up. Example:
    // removing rows 3 to 4 turns leaf 7 into 5.
    if (parent.isValid())
        return;
    m_nodeOf.erase(m_nodeOf.begin() + first, m_nodeOf.begin() + last + 1);
    shiftLeaves(m_root.get(), last + 1, -(last - first + 1));
}

void GroupingProxyModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    // A row can move only when a grouping column's edit value changed, or when no roles are given.
    // Such rows are checked by comparing their current keys with the path of the node holding
    // them.
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    bool groupColumn = false;
    for (int c : std::as_const(m_columns))
        groupColumn = groupColumn || (c >= topLeft.column() && c <= bottomRight.column());
    const bool averaged =
        m_averageColumn >= topLeft.column() && m_averageColumn <= bottomRight.column();
    // A change in the averaged column may alter any group's average.
    if (averaged)
        m_averages.clear();
    const bool values = roles.isEmpty() || roles.contains(Qt::EditRole);
    const bool texts = values || roles.contains(Qt::DisplayRole);
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        Node* node = m_nodeOf[size_t(r)];
        if (groupColumn && values && node && keysOf(r) != pathOf(node)) {
            // Moved to another group.
            removeSourceRow(r);
            insertSourceRow(r);
            continue;
        }
        // Reports the row's own cells in the proxy; a row outside the tree maps to an invalid
        // index and is skipped.
        const QModelIndex left = mapFromSource(sourceModel()->index(r, topLeft.column()));
        if (left.isValid())
            Q_EMIT dataChanged(left, left.siblingAtColumn(bottomRight.column()), roles);
        if ((groupColumn || averaged) && texts)
            emitGroupsChanged(node); // a group shows its first row's text and the average
    }
}

void GroupingProxyModel::onLayoutAboutToBeChanged()
{
    // Records each persistent index before the source reorders. Group rows are saved by key path,
    // and data rows by a persistent source index that the source keeps up to date.
    Q_EMIT layoutAboutToBeChanged();
    m_layoutIndexes = persistentIndexList();
    m_layoutSaved.clear();
    m_layoutSaved.reserve(m_layoutIndexes.size());
    for (const QModelIndex& i : std::as_const(m_layoutIndexes)) {
        if (const Node* g = groupAt(i))
            m_layoutSaved.append({true, pathOf(g), {}, i.column()});
        else
            m_layoutSaved.append({false, {}, QPersistentModelIndex(mapToSource(i)), i.column()});
    }
}

void GroupingProxyModel::onLayoutChanged()
{
    // Regroups from scratch, then maps each saved entry to its new place. Groups that vanished and
    // rows the source dropped become invalid indexes.
    rebuild();
    QModelIndexList moved;
    moved.reserve(m_layoutSaved.size());
    for (const Saved& s : std::as_const(m_layoutSaved)) {
        QModelIndex to;
        if (s.group) {
            if (const Node* g = findPath(s.path))
                to = createIndex(g->row, s.column, g->parent);
        } else if (s.source.isValid()) {
            to = mapFromSource(sourceModel()->index(s.source.row(), s.column));
        }
        moved.append(to);
    }
    changePersistentIndexList(m_layoutIndexes, moved);
    m_layoutIndexes.clear();
    m_layoutSaved.clear();
    Q_EMIT layoutChanged();
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the range through rowCount and columnCount. The new index carries the parent
    // group's node, or the root for top-level rows.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const Node* node = parent.isValid() ? groupAt(parent) : m_root.get();
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    return indexOf(static_cast<const Node*>(child.internalPointer()));
}

QModelIndex GroupingProxyModel::sibling(int row, int column, const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    return this->index(row, column, parent(index));
}

int GroupingProxyModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children. A deepest node's children are its leaves, any other node's are
    // its groups, and a data row has none.
    if (parent.column() > 0)
        return 0;
    const Node* node = parent.isValid() ? groupAt(parent) : m_root.get();
    if (!node)
        return 0;
    return int(isDeepest(node) ? node->leaves.size() : node->groups.size());
}

int GroupingProxyModel::columnCount(const QModelIndex&) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool GroupingProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

void GroupingProxyModel::setSubtotalPattern(const QString& pattern)
{
    // The subtotal is part of each group row's text, so every group row is reported changed.
    m_subtotalPattern = pattern;
    if (m_root)
        emitAllGroupsChanged(m_root.get());
}

void GroupingProxyModel::setGroupAverage(int column, const QString& pattern, bool positiveOnly)
{
    // Settings that did not change leave the cache and the views alone. Otherwise the cached
    // averages go and every group row is redrawn.
    if (column == m_averageColumn && pattern == m_averagePattern &&
        positiveOnly == m_averagePositiveOnly)
        return;
    m_averageColumn = column;
    m_averagePattern = pattern;
    m_averagePositiveOnly = positiveOnly;
    m_averages.clear();
    if (m_root)
        emitAllGroupsChanged(m_root.get());
}

std::optional<ExactDecimal> GroupingProxyModel::groupAverage(const QModelIndex& index) const
{
    // Empty for data rows, or when no average column is set.
    const Node* group = groupAt(index);
    return group && m_averageColumn >= 0 ? averageOf(group) : std::nullopt;
}

std::optional<ExactDecimal> GroupingProxyModel::averageOf(const Node* node) const
{
    // Cached per node, empty results included, until m_averages is cleared. Sums the column over
    // every source row under node, skipping nulls, non-numbers and, with m_averagePositiveOnly,
    // values at or below zero. An average column beyond the source's columns gives nothing and is
    // not cached.
    if (const auto it = m_averages.constFind(node); it != m_averages.cend())
        return *it;
    if (!sourceModel() || m_averageColumn >= sourceModel()->columnCount())
        return std::nullopt;
    ExactSum sum;
    const std::function<void(const Node*)> walk = [&](const Node* n) {
        for (const auto& g : n->groups)
            walk(g.get());
        for (int r : n->leaves) {
            const QVariant v = sourceModel()->index(r, m_averageColumn).data(Qt::EditRole);
            if (v.isNull())
                continue;
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || (m_averagePositiveOnly && d <= 0))
                continue;
            sum.add(d);
        }
    };
    walk(node);
    const std::optional<ExactDecimal> average = sum.average();
    m_averages.insert(node, average);
    return average;
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const
{
    // IsGroupRole and LevelRole answer for every row. A data row's level is one past the deepest
    // group, for example 2 with two grouping levels. Other roles of data rows come from the
    // source.
    if (!index.isValid())
        return QVariant();
    const Node* group = groupAt(index);
    if (role == IsGroupRole)
        return group != nullptr;
    if (role == LevelRole)
        return group ? group->level : int(m_columns.size());
    if (!group)
        return QAbstractProxyModel::data(index, role);
    if (role == SubtotalRole)
        return group->count;
    // Only column 0 of a group row has display text: the column's caption, the first row's
    // displayed value and the subtotal, plus the average when one is set. The other cells stay
    // empty.
    if (role == Qt::DisplayRole && index.column() == 0) {
        const int column = m_columns[group->level];
        const QString caption = sourceModel()->headerData(column, Qt::Horizontal).toString();
        const QString value =
            sourceModel()->index(firstRowUnder(group), column).data(Qt::DisplayRole).toString();
        // The footers' number pattern: "小计,0个" groups thousands.
        QString subtotal = DataGrid::formatFooter(m_subtotalPattern, group->count);
        if (m_averageColumn >= 0)
            subtotal += u' ' + DataGrid::formatFooter(m_averagePattern,
                                                      averageOf(group).value_or(ExactDecimal()));
        return QStringLiteral("%1: %2 (%3)").arg(caption, value, subtotal);
    }
    return QVariant();
}

QMap<int, QVariant> GroupingProxyModel::itemData(const QModelIndex& index) const
{
    // Group rows gather their roles through this model's data(); data rows take the source's.
    if (isGroup(index))
        return QAbstractItemModel::itemData(index);
    return QAbstractProxyModel::itemData(index);
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group rows are not editable. Data rows keep the source's flags and are marked childless.
    if (isGroup(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QAbstractProxyModel::flags(index) | Qt::ItemNeverHasChildren;
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return QVariant();
    // Horizontal headers pass through; vertical ones use the base class's numbering.
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    return QAbstractItemModel::headerData(section, orientation, role);
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    // The index's parent node holds the row in leaves; group rows have no source row.
    if (!proxyIndex.isValid() || !sourceModel() || isGroup(proxyIndex))
        return QModelIndex();
    const Node* node = static_cast<const Node*>(proxyIndex.internalPointer());
    if (size_t(proxyIndex.row()) >= node->leaves.size())
        return QModelIndex();
    return sourceModel()->index(node->leaves[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Looks the row's node up in m_nodeOf and finds its position by binary search in the ascending
    // leaves; that position is the proxy row. Child rows of the source and rows outside the tree
    // map to nothing.
    if (!sourceIndex.isValid() || sourceIndex.parent().isValid() ||
        size_t(sourceIndex.row()) >= m_nodeOf.size())
        return QModelIndex();
    const Node* node = m_nodeOf[size_t(sourceIndex.row())];
    if (!node)
        return QModelIndex();
    const auto it = std::lower_bound(node->leaves.begin(), node->leaves.end(), sourceIndex.row());
    if (it == node->leaves.end() || *it != sourceIndex.row())
        return QModelIndex();
    return createIndex(int(it - node->leaves.begin()), sourceIndex.column(), node);
}
