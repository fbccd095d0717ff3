#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One item of the main menu, as data: its component name, caption, the Tag that exempts a
// top-level item from the rights, the window it opens (a key of the window slots), and items
// below it.
struct MenuDef
{
    const char* name;
    const char* caption; // UTF-8; "-" is a separator
    int tag = 0;
    const char* opens = nullptr;
    bool hidden = false;
    std::vector<MenuDef> children = {};
};

const std::vector<MenuDef>& mainMenuDefinition();

// The rights rule: an item is enabled when the operator's rights string contains its caption (a
// separator keeps the caption before it). Top-level items with Tag 1 and everything below them
// are not governed and are not listed. One entry per governed item, in menu order.
struct MenuRight
{
    const MenuDef* item;
    bool enabled;
};
std::vector<MenuRight> menuRights(const QString& rights);
// Every governed item, each enabled: the super operator's menu.
std::vector<MenuRight> allMenuRights();

// The rights tree of the operators window: every top-level item without Tag 1; below it its
// items that are neither separators nor Tag 1; one level further down the same.
struct RightsNode
{
    const MenuDef* item;
    std::vector<RightsNode> children;
};
const std::vector<RightsNode>& rightsTree();
// Whether the caption names a node of the rights tree.
bool isRightsCaption(const QString& caption);
// The rights string of ticked nodes, as 确认 stores it: ticking a node ticks everything below
// it; every node ticked or with a ticked node below it, in tree order, its caption followed by
// ";". Unknown captions are ignored.
QString rightsText(const QStringList& ticked);
// The rights string once the tree's part of it is `fromTree`: that, then every entry of the
// stored string that names no node of the tree (设置数据库连接, 日志管理, ...), in its stored
// order. The tree cannot show those entries, so changing a tick must not drop them.
QString rightsKeepingUnshown(const QString& fromTree, const QString& stored);
// The leaves of the rights tree that a rights string grants: a leaf whose caption is one of the
// string's ";"-separated entries (a caption inside another one, like 统计, grants nothing).
QStringList grantedLeaves(const QString& rights);
