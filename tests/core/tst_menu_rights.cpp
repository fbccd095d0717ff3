/*
 * Tests the menu rights model: rightsTree gives the captions rights can be granted for, rightsText
 * turns ticked captions into a semicolon-terminated text, grantedLeaves reads such a text back,
 * and menuRights decides which menu items a rights text enables. Two local helpers flatten those
 * results into text that can be compared. The last test covers password hashing with
 * HashNewPassword, IsPasswordHash and VerifyPassword.
 */
#include "core/menu_definition.h"
#include "core/passwords.h"

#include <QStringList>
#include <QtTest>

namespace {
// The captions the rule enables, in menu order, separators left out.
QString enabledCaptions(const std::vector<MenuRight>& rights)
{
    // Each caption is followed by ';', the same format rightsText produces, so the two compare
    // directly.
    QString out;
    for (const MenuRight& r : rights) {
        // Separators carry the caption "-" and are dropped even when enabled.
        if (r.enabled && qstrcmp(r.item->caption, "-") != 0)
            out += QString::fromUtf8(r.item->caption) + u';';
    }
    return out;
}

// Walks depth-first and adds one space per level, so roots have no prefix and their direct
// children one space.
QStringList treeCaptions(const std::vector<RightsNode>& nodes, const QString& indent = QString())
{
    QStringList out;
    for (const RightsNode& n : nodes) {
        out << indent + QString::fromUtf8(n.item->caption);
        out << treeCaptions(n.children, indent + u' ');
    }
    return out;
}
} // namespace

class TestMenuRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeLeavesOutTagOneAndSeparators()
    {
        const QStringList tree = treeCaptions(rightsTree());
        // Roots: the top-level items without Tag 1.
        QStringList roots;
        for (const QString& c : tree)
            if (!c.startsWith(u' '))
                roots << c;
        QCOMPARE(roots,
                 QStringList({"初始数据", "成绩管理", "数据上报", "统计", "法律规则", "系统维护"}));
        // Each excluded caption must be absent both as a root and as a direct child; deeper levels
        // are not checked.
        for (const char* gone :
             {"设置数据库连接", "日志管理", "转出上报数据", "通信", "窗口", "帮助", "-"})
            QVERIFY2(!tree.contains(" " + QString::fromUtf8(gone)) &&
                         !tree.contains(QString::fromUtf8(gone)),
                     gone);
        // Counts entries at all depths of the flattened tree: 38 in total.
        QCOMPARE(tree.count(), 6 + 15 + 4 + 3 + 5 + 2 + 3);
        QVERIFY(tree.contains(" 数据维护"));
        QVERIFY(isRightsCaption("体标测验成绩查询统计"));
        QVERIFY(!isRightsCaption("帮助"));
    }

    void rightsTextFromTicks_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("rights");
        QTest::newRow("one leaf") << QStringList{"体标测验成绩查询统计"}
                                  << "统计;体标测验成绩查询统计;";
        // Output follows tree order and puts each ticked leaf's parent before it, so 口令设置, ticked
        // first, still comes last, after 系统维护.
        QTest::newRow("tree order, not tick order")
            << QStringList{"口令设置", "学院专业管理", "日常成绩管理"}
            << "初始数据;学院专业管理;成绩管理;日常成绩管理;系统维护;口令设置;";
        // Ticking a parent yields the parent followed by all its children.
        QTest::newRow("a parent ticks its children")
            << QStringList{"法律规则"} << "法律规则;体育法规文件管理;裁判规则管理;";
        // Captions outside the tree add nothing.
        QTest::newRow("unknown ignored") << QStringList{"帮助", "设置数据库连接"} << "";
        QTest::newRow("nothing") << QStringList{} << "";
    }
    void rightsTextFromTicks()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, rights);
        QCOMPARE(rightsText(ticked), rights);
    }

    void leavesFromRightsAreExact()
    {
        // 统计 is inside every 查询统计 caption: it must not grant them.
        QCOMPARE(grantedLeaves("统计;体标测验成绩查询统计;"),
                 QStringList({"体标测验成绩查询统计"}));
        // A parent alone grants no leaves.
        QCOMPARE(grantedLeaves("统计;"), QStringList());
        // What the window writes comes back unchanged.
        const QString written =
            rightsText({"学生信息管理", "民族字典库", "体标测验成绩查询统计", "操作员管理"});
        QCOMPARE(rightsText(grantedLeaves(written)), written);
    }

    void ruleEnablesBySubstring_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("one statistics command") << "统计;体标测验成绩查询统计;"
                                                << "统计;体标测验成绩查询统计;";
        // A caption inside the rights enables its parent too.
        QTest::newRow("substring") << "日常成绩管理;"
                                   << "成绩管理;日常成绩管理;";
        // Tag 1 below a governed item follows the rights; a separator keeps the caption above.
        QTest::newRow("tag one below") << "设置数据库连接;"
                                       << "设置数据库连接;";
        QTest::newRow("none") << ""
                              << "";
    }
    void ruleEnablesBySubstring()
    {
        QFETCH(QString, rights);
        QFETCH(QString, enabled);
        QCOMPARE(enabledCaptions(menuRights(rights)), enabled);
        // Across every row, the only Tag 1 items menuRights returns are those named N49, N35 and
        // N14.
        for (const MenuRight& r : menuRights(rights))
            QVERIFY(r.item->tag != 1 || qstrcmp(r.item->name, "N49") == 0 ||
                    qstrcmp(r.item->name, "N35") == 0 || qstrcmp(r.item->name, "N14") == 0);
    }

    void separatorKeepsTheCaptionAbove()
    {
        // N42 sits after 出勤与表现成绩查询统计 under 统计.
        for (const MenuRight& r : menuRights("出勤与表现成绩查询统计;")) {
            // N42 follows the enabled caption above it, while N55 stays disabled.
            if (qstrcmp(r.item->name, "N42") == 0)
                QVERIFY(r.enabled);
            if (qstrcmp(r.item->name, "N55") == 0)
                QVERIFY(!r.enabled);
        }
    }

    void newPasswords()
    {
        // Blanks around the text are trimmed before hashing: the trimmed password verifies and the
        // untrimmed one does not.
        const NewPassword made = HashNewPassword("  secret 1  ");
        QVERIFY(made.hash && made.refusal.isEmpty());
        QVERIFY(IsPasswordHash(*made.hash));
        QVERIFY(VerifyPassword("secret 1", *made.hash));
        QVERIFY(!VerifyPassword("  secret 1  ", *made.hash));
        QVERIFY(HashNewPassword(QString()).hash); // an empty password stays allowed
        // Sixty-four characters still hash; sixty-five are refused with no hash and a fixed
        // message.
        QVERIFY(HashNewPassword(QString(64, u'x')).hash);
        const NewPassword tooLong = HashNewPassword(QString(65, u'x'));
        QVERIFY(!tooLong.hash);
        QCOMPARE(tooLong.refusal, QString("口令不能超过64个字符!"));
    }
};

QTEST_GUILESS_MAIN(TestMenuRights)
#include "tst_menu_rights.moc"
