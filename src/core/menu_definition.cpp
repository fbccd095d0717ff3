/*
 * Describes the main menu as static data and derives operator rights from it. menuRights decides
 * by substring which governed items a rights string enables; rightsTree is the tree of non-exempt
 * items, at most three levels deep, shown in the operators window; rightsText,
 * rightsKeepingUnshown and grantedLeaves convert between ticked tree nodes and the ";"-separated
 * rights string. Rights strings hold captions, not names, so changing a caption changes which
 * stored rights match it.
 */
#include "menu_definition.h"

const std::vector<MenuDef>& mainMenuDefinition()
{
    // Built once on first call and never changed, so the MenuDef addresses kept in MenuRight and
    // RightsNode stay valid for the program's life.
    static const std::vector<MenuDef> menu = {
        {"N1",
         "初始数据",
         0,
         nullptr,
         false,
         {
             {"N49", "设置数据库连接", 1, "TFSetCon"},
             {"N50", "-"},
             {"N2", "学院专业管理", 0, "TFxyzy"},
             {"N4", "教师管理", 0, "TFjsgl"},
             {"N5", "学生信息管理", 0, "TFsetxs"},
             {"N3", "课程管理", 0, "TFkcgl"},
             {"N36", "体育部班级管理", 0, "TFxzbgl"},
             {"N6", "-"},
             {"N7", "体重指数字典库", 0, "TFsgtz"},
             {"N8", "体标测验评分标准字典库", 0, "TFtbpc"},
             {"N9", "体育成绩比重库", 0, "TFbzgl"},
             {"N48", "加减分字典库", 0, "TFjjfgl"},
             {"N44", "-"},
             {"N45", "年级类别管理", 0, "TFNJ"},
             {"N52", "指标类别管理", 0, "TFSetZBLB"},
             {"N53", "诊断信息管理", 0, "TFZD"},
             {"N54", "处方信息管理", 0, "TFCF"},
             {"N17", "民族字典库", 0, "TFMz"},
             {"N57", "省份地区表", 0, "TFSetSY"},
         }},
        {"N10",
         "成绩管理",
         0,
         nullptr,
         false,
         {
             {"N40", "学生学期名册管理", 0, "TFxsxqmc"},
             {"N41", "-"},
             {"N11", "日常成绩管理", 0, "TFrccjgl"},
             {"N12", "体标测验成绩管理", 0, "TFtbcjgl"},
             {"N51", "出勤与表现成绩管理", 0, "TFbxcqgl"},
         }},
        {"N58",
         "数据上报",
         0,
         nullptr,
         false,
         {
             {"N59", "班级基本信息表", 0, "TFSetBJB"},
             {"N60", "测试项目信息表", 0, "TFSetCSXMB"},
             {"N61", "学生及体测成绩信息表", 0, "TFQtbcj"},
         }},
        {"N18",
         "统计",
         0,
         nullptr,
         false,
         {
             {"N19", "日常成绩查询统计", 0, "TFrccjtj"},
             {"N20", "体标测验成绩查询统计", 0, "TFQtbcj"},
             {"N16", "出勤与表现成绩查询统计", 0, "TFcqbxcjtj"},
             {"N42", "-"},
             {"N56", "毕业班体标平均成绩查询统计", 0, "TFSettbpjcjtj"},
             {"N55", "-"},
             {"N43", "学期学年成绩查询统计", 0, "TFxqcjtj"},
         }},
        {"N23",
         "法律规则",
         0,
         nullptr,
         false,
         {
             {"N24", "体育法规文件管理", 0, "TFfgwj"},
             {"N25", "裁判规则管理", 0, "TFcpgz"},
         }},
        {"N26",
         "通信",
         1,
         nullptr,
         true,
         {
             {"PDA1", "接收PDA数据", 1},
             {"N27", "发送服务器数据", 1},
             {"N28", "-", 1},
             {"N29", "接收分校数据", 1},
             {"N30", "发送总校数据", 1},
         }},
        {"N21",
         "系统维护",
         0,
         nullptr,
         false,
         {
             {"N34", "操作员管理", 0, "TFczy"},
             {"N47", "口令设置", 0, "TFKlsz"},
             {"N46", "-"},
             {"N33", "数据维护", 0, "TFBR"},
             {"N35", "日志管理", 1, nullptr, true},
             {"N13", "-"},
             {"N14", "转出上报数据", 1, "TFApplyData", true},
         }},
        {"N22",
         "窗口",
         1,
         nullptr,
         false,
         {
             {"N37", "平铺", 0, "tile"},
             {"N38", "层叠", 0, "cascade"},
             {"N39", "排列", 0, "arrange"},
         }},
        {"N15", "帮助", 1, "help"},
        {"N31", "关于", 1, "TFabout"},
        {"N32", "退出系统", 1, "exit"},
    };
    return menu;
}

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace {
QString captionOf(const MenuDef& def)
{
    return QString::fromUtf8(def.caption);
}

bool isSeparator(const MenuDef& def)
{
    // Compares the raw UTF-8 caption with "-".
    return qstrcmp(def.caption, "-") == 0;
}

void collectRights(const std::vector<MenuDef>& items, const QString& rights, QString caption,
                   std::vector<MenuRight>& out)
{
    for (const MenuDef& def : items) {
        // A separator keeps the caption before it, so it is enabled exactly when that item is; a
        // leading separator would take the parent's caption.
        if (!isSeparator(def))
            caption = captionOf(def);
        // contains is a substring test: a rights string holding 体标测验成绩管理 also enables the item
        // captioned 成绩管理.
        out.push_back({&def, rights.contains(caption)});
        collectRights(def.children, rights, caption, out);
    }
}

std::vector<RightsNode> rightsNodes(const std::vector<MenuDef>& items, int level)
{
    std::vector<RightsNode> nodes;
    for (const MenuDef& def : items) {
        // Children with Tag 1, such as 设置数据库连接 and 日志管理, are left out here though menuRights still
        // governs them, which is why rightsKeepingUnshown must keep their stored entries.
        if (def.tag != 0 || isSeparator(def))
            continue;
        // level < 2 stops the descent, so third-level nodes get no children.
        nodes.push_back(
            {&def, level < 2 ? rightsNodes(def.children, level + 1) : std::vector<RightsNode>()});
    }
    return nodes;
}

void visitNodes(const std::vector<RightsNode>& nodes,
                const std::function<void(const RightsNode&)>& visit)
{
    for (const RightsNode& node : nodes) {
        visit(node);
        visitNodes(node.children, visit);
    }
}

// Appends the node and what it grants; true when anything at or below it is ticked.
bool appendRights(const RightsNode& node, const QSet<QString>& ticked, bool parentTicked,
                  QString& out)
{
    const QString caption = captionOf(*node.item);
    // A ticked parent ticks every node below it.
    const bool self = parentTicked || ticked.contains(caption);
    QString below;
    // A leaf counts on its own tick; a node with children counts only through a ticked descendant.
    bool any = node.children.empty() && self;
    for (const RightsNode& child : node.children)
        any = appendRights(child, ticked, self, below) || any;
    if (any)
        out += caption + u';' + below;
    return any;
}
} // namespace

std::vector<MenuRight> menuRights(const QString& rights)
{
    std::vector<MenuRight> out;
    for (const MenuDef& top : mainMenuDefinition()) {
        // A Tag 1 top-level item and everything below it are skipped entirely.
        if (top.tag == 1)
            continue;
        const QString caption = captionOf(top);
        // Top-level items use the same substring test as their children.
        out.push_back({&top, rights.contains(caption)});
        collectRights(top.children, rights, caption, out);
    }
    return out;
}

std::vector<MenuRight> allMenuRights()
{
    // Same items in the same order as any operator's list, then each forced on.
    std::vector<MenuRight> out = menuRights(QString());
    for (MenuRight& right : out)
        right.enabled = true;
    return out;
}

const std::vector<RightsNode>& rightsTree()
{
    // Built once from the static menu, so its item pointers stay valid.
    static const std::vector<RightsNode> tree = rightsNodes(mainMenuDefinition(), 0);
    return tree;
}

bool isRightsCaption(const QString& caption)
{
    bool found = false;
    visitNodes(rightsTree(),
               [&](const RightsNode& node) { found = found || captionOf(*node.item) == caption; });
    return found;
}

QString rightsText(const QStringList& ticked)
{
    const QSet<QString> set(ticked.begin(), ticked.end());
    QString out;
    for (const RightsNode& root : rightsTree())
        appendRights(root, set, false, out);
    return out;
}

QString rightsKeepingUnshown(const QString& fromTree, const QString& stored)
{
    QString out = fromTree;
    // A stored entry naming a tree node is dropped, since fromTree now decides it; any other entry
    // is appended in stored order, duplicates included.
    for (const QString& entry : stored.split(u';', Qt::SkipEmptyParts)) {
        if (!isRightsCaption(entry))
            out += entry + u';';
    }
    return out;
}

QStringList grantedLeaves(const QString& rights)
{
    const QStringList entries = rights.split(u';', Qt::SkipEmptyParts);
    const QSet<QString> set(entries.begin(), entries.end());
    QStringList leaves;
    // Only leaves, and only by exact match: an entry 统计 grants no leaf though it is part of
    // several captions.
    visitNodes(rightsTree(), [&](const RightsNode& node) {
        if (node.children.empty() && set.contains(captionOf(*node.item)))
            leaves.append(captionOf(*node.item));
    });
    return leaves;
}
