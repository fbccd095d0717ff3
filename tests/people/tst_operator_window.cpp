#include "core/config.h"
#include "core/current_operator.h"
#include "core/menu_definition.h"
#include "core/passwords.h"
#include "core/row_stream.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "grid/tree_grid.h"
#include "people/operator_window.h"
#include "shell/main_window.h"
#include "support/grid_driver.h"
#include "support/memory_limit.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {
QString value(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql))
        return q.lastError().text();
    return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

bool run(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql))
        qWarning() << sql << q.lastError().text();
    return q.lastError().type() == QSqlError::NoError;
}

// Four teachers, as the teachers window would have stored them.
bool insertTeachers(TestDatabase& db)
{
    return run(db, "INSERT INTO JSB (ID, XM, XB) VALUES (102001, '王建国', '男'), "
                   "(102002, '李秀英', '女'), (102003, '张志强', '男'), (102004, '刘芳', '女')");
}

// Clicks the check box of a rights node as the mouse does.
void clickTick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QVERIFY(item);
    tree->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.font = tree->font();
    option.fontMetrics = tree->fontMetrics();
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

// Picks an entry of a row's drop-down cell (教师编号, 级别), then leaves the cell with Tab.
void pickInCell(DataGrid* grid, int row, const char* field, int index)
{
    const QModelIndex cell = gridCell(grid, row, field);
    QTreeView* view = grid->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    auto* combo = qobject_cast<QComboBox*>(gridEditor(grid));
    QVERIFY(combo);
    combo->setCurrentIndex(index); // as a pick in the list does
    QTest::keyClick(combo, Qt::Key_Tab);
}

void chooseTeacher(DataGrid* grid, int row, int index)
{
    pickInCell(grid, row, "JSID", index);
}

// The main window with 操作员管理 open in it.
struct Host
{
    explicit Host(TestDatabase& db) : main(db.dm())
    {
        registerOperatorWindow();
        main.resize(1200, 800);
        main.show();
        active = QTest::qWaitForWindowActive(&main);
        window = qobject_cast<TFczy*>(main.OpenChildWindow("TFczy"));
    }
    ~Host()
    {
        if (window)
            window->QP->cancelBatch();
        main.hide();
    }
    TFmain main;
    bool active = false;
    QPointer<TFczy> window;
};

} // namespace

class TestOperatorWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { currentOperator() = CurrentOperator(); }

    void ticksFollowRowsAndOnlyWhileEditing_data() { TestDatabase::addEngineRows(); }
    void ticksFollowRowsAndOnlyWhileEditing()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(insertTeachers(db));
        const QString written = rightsText(
            {"学生信息管理", "民族字典库", "成绩管理", "学期学年成绩查询统计", "口令设置"});
        QVERIFY(run(db, QString("INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM, KL, QX) VALUES "
                                "(501001, -1, '教师', 102001, '王建国', NULL, "
                                "'统计;体标测验成绩查询统计;'), "
                                "(501002, 0, '主任', 102003, '张志强', NULL, '%1')")
                            .arg(written)));
        Host host(db);
        TFczy* w = host.window;
        QVERIFY(w && host.active);
        QTreeWidget* tree = w->DBT;

        // The tree: the menu without the Tag 1 items, expanded.
        QCOMPARE(tree->topLevelItemCount(), 6);
        QVERIFY(!w->rightsNode("设置数据库连接") && !w->rightsNode("帮助") &&
                !w->rightsNode("日志管理"));
        QVERIFY(tree->topLevelItem(3)->isExpanded());

        // 统计 inside 体标测验成绩查询统计 does not tick the other statistics.
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 501001);
        QCOMPARE(w->rightsNode("统计")->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(w->rightsNode("体标测验成绩查询统计")->checkState(0), Qt::Checked);
        QCOMPARE(w->rightsNode("日常成绩查询统计")->checkState(0), Qt::Unchecked);

        // Browsing: a click on a check box changes nothing.
        clickTick(tree, w->rightsNode("日常成绩查询统计"));
        QCOMPARE(w->rightsNode("日常成绩查询统计")->checkState(0), Qt::Unchecked);

        // 修改: the click ticks; the row's rights follow at once, so moving on loses nothing.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        clickTick(tree, w->rightsNode("日常成绩查询统计"));
        QCOMPARE(w->rightsNode("日常成绩查询统计")->checkState(0), Qt::Checked);
        QVERIFY(w->QP->last());
        QCOMPARE(w->rightsNode("成绩管理")->checkState(0), Qt::Checked);
        QCOMPARE(w->rightsNode("初始数据")->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(w->ticksText(), written);
        QVERIFY(w->QP->first());
        QCOMPARE(w->rightsNode("日常成绩查询统计")->checkState(0), Qt::Checked);
        // Unticking a parent unticks its children.
        clickTick(tree, w->rightsNode("统计"));
        clickTick(tree, w->rightsNode("统计"));
        QCOMPARE(w->rightsNode("统计")->checkState(0), Qt::Unchecked);
        clickTick(tree, w->rightsNode("体标测验成绩查询统计"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY(!w->isEditing());
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501001"),
                 QString("统计;体标测验成绩查询统计;"));
        // A string this window wrote is unchanged by 修改 + 确认 without a click.
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501002"), written);
        QVERIFY(w->QP->last());
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501002"), written);
        QVERIFY(ui.messages.isEmpty());

        // 取消 drops tick changes too.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        clickTick(tree, w->rightsNode("数据维护"));
        QTest::mouseClick(w->BCan, Qt::LeftButton);
        QCOMPARE(w->rightsNode("数据维护")->checkState(0), Qt::Unchecked);
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501002"), written);
    }

    // Rights the tree has no node for (the Tag 1 items, a director's 设置数据库连接, 日志管理,
    // 转出上报数据) are neither shown nor lost; a string nobody ticked is never rewritten.
    void rightsOutsideTheTreeStay_data() { TestDatabase::addEngineRows(); }
    void rightsOutsideTheTreeStay()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(insertTeachers(db));
        const QString director = "初始数据;设置数据库连接;学院专业管理;系统维护;操作员管理;"
                                 "口令设置;数据维护;日志管理;转出上报数据;窗口;平铺;";
        const QString byHand = "口令设置;系统维护;日常成绩管理;成绩管理;"; // not in tree order
        QVERIFY(run(db, QString("INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM, QX) VALUES "
                                "(501001, -1, '主任', 102003, '张志强', '%1'), "
                                "(501002, -1, '教师', 102001, '王建国', '%2')")
                            .arg(director, byHand)));
        Host host(db);
        TFczy* w = host.window;
        QVERIFY(w && host.active);
        const auto clickRow = [w](int row) {
            QTreeView* view = w->DBG->view();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(gridCell(w->DBG, row, "JSXM")).center());
        };
        QCOMPARE(w->rightsNode("数据维护")->checkState(0), Qt::Checked);

        // 修改 + 确认 without a click, on each row: both strings stay as stored.
        for (int row : {0, 1}) {
            clickRow(row);
            QCOMPARE(w->QP->currentRow(), row);
            QTest::mouseClick(w->BTMod0, Qt::LeftButton);
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            QVERIFY(!w->isEditing());
        }
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501001"), director);
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501002"), byHand);

        // Ticks changed: the tree's part is rewritten, the rest follows in its stored order.
        clickRow(0);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        clickTick(w->DBT, w->rightsNode("数据维护"));
        clickTick(w->DBT, w->rightsNode("教师管理"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY(!w->isEditing());
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501001"),
                 QString("初始数据;学院专业管理;教师管理;系统维护;操作员管理;口令设置;"
                         "设置数据库连接;日志管理;转出上报数据;窗口;平铺;"));
        QCOMPARE(value(db, "SELECT QX FROM CZYB WHERE ID = 501002"), byHand);
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messageTexts().join('|')));
    }

    void addSiblingAndChild_data() { TestDatabase::addEngineRows(); }
    void addSiblingAndChild()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(insertTeachers(db));
        Host host(db);
        TFczy* w = host.window;
        QVERIFY(w);
        QVERIFY(!w->BOK->isEnabled());
        QCOMPARE(w->DBG->footerText("ID"), QString("共0个"));

        // An empty table: 501001 at the top level.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QVERIFY(w->isEditing() && w->DBC->isEditing() && w->BOK->isEnabled());
        // Editing shows white, in the grid and in the group tree.
        QCOMPARE(w->DBG->view()->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(w->DBC->view()->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 501001);
        QCOMPARE(w->QP->fieldValue(u"PID").toInt(), -1);
        chooseTeacher(w->DBG, 0, 1); // 李秀英
        QCOMPARE(w->QP->fieldValue(u"JSID").toInt(), 102002);
        QCOMPARE(w->QP->fieldValue(u"JSXM").toString(), QString("李秀英"));
        pickInCell(w->DBG, 0, "ZW", 0); // 主任
        // The password cell starts empty and shows only stars.
        QVERIFY(typeIntoGridCell(w->DBG, 0, "KL", "  li-new  "));
        auto* box = qobject_cast<QLineEdit*>(gridEditor(w->DBG));
        QVERIFY(box && box->echoMode() == QLineEdit::Password);
        QCOMPARE(box->displayText(), QString(10, u'*'));
        clickTick(w->DBT, w->rightsNode("体标测验成绩查询统计"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY2(!w->isEditing(), qPrintable(ui.messageTexts().join('|')));
        QCOMPARE(value(db, "SELECT ZW || '|' || JSXM || '|' || QX FROM CZYB WHERE ID = 501001"),
                 QString("主任|李秀英|统计;体标测验成绩查询统计;"));
        const QString hash = value(db, "SELECT KL FROM CZYB WHERE ID = 501001");
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY(VerifyPassword("li-new", hash)); // trimmed
        QCOMPARE(shownColumn(w->DBG, "口令"), QStringList({"******"}));

        // 增加下级 under the node focused in the group tree; the level is carried over.
        QTest::mouseClick(w->AN, Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 501002);
        QCOMPARE(w->QP->fieldValue(u"PID").toInt(), 501001);
        QCOMPARE(w->QP->fieldValue(u"ZW").toString(), QString("主任"));
        QCOMPARE(w->rightsNode("统计")->checkState(0), Qt::Unchecked); // a new row has none
        chooseTeacher(w->DBG, 1, 3);
        // 增加同级 from the child: a sibling of it, the highest key + 1 though sorted by name.
        clickHeader(w->DBG, "教师姓名");
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 501003);
        QCOMPARE(w->QP->fieldValue(u"PID").toInt(), 501001);
        chooseTeacher(w->DBG, w->QP->currentRow(), 2);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY2(!w->isEditing(), qPrintable(ui.messageTexts().join('|')));
        QCOMPARE(value(db, "SELECT COUNT(*) FROM CZYB WHERE PID = 501001 AND KL IS NULL"),
                 QString("2"));
        // The group tree shows the two below the first.
        QCOMPARE(w->DBC->view()->model()->rowCount(), 1);
        QCOMPARE(w->DBC->view()->model()->rowCount(w->DBC->view()->model()->index(0, 0)), 2);
        QCOMPARE(w->DBG->footerText("ID"), QString("共3个"));
        QStringList stars = shownColumn(w->DBG, "口令");
        stars.sort();
        QCOMPARE(stars, QStringList({"", "", "******"}));
    }

    void refusedRowsKeepEverything_data() { TestDatabase::addEngineRows(); }
    void refusedRowsKeepEverything()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(insertTeachers(db));
        QVERIFY(run(db, "INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM, QX) VALUES "
                        "(501001, -1, '教师', 102001, '王建国', '')"));
        Host host(db);
        TFczy* w = host.window;
        QVERIFY(w);

        // The same teacher twice.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        chooseTeacher(w->DBG, 1, 0);
        clickTick(w->DBT, w->rightsNode("口令设置"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList({"该教师已是操作员!"}));
        QVERIFY(w->isEditing() && w->BOK->isEnabled());
        QCOMPARE(value(db, "SELECT COUNT(*) FROM CZYB"), QString("1"));

        // A number that is no teacher's (as an old exchange file might bring).
        QVERIFY(w->QP->edit() && w->QP->setFieldValue(u"JSID", 10200) && w->QP->post());
        ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList({"教师编号必须是教师表中的六位编号!"}));

        // A password longer than 64 characters is refused where it is typed.
        ui.clear();
        QVERIFY(typeIntoGridCell(w->DBG, w->QP->currentRow(), "KL", QString(65, u'p')));
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Tab);
        QTRY_COMPARE(ui.messageTexts(), QStringList({"口令不能超过64个字符!"}));
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Escape);
        QVERIFY(w->QP->fieldValue(u"KL").isNull());

        // Another user takes the key meanwhile: the write fails and everything stays pending.
        chooseTeacher(w->DBG, w->QP->currentRow(), 3);
        QVERIFY(run(db, "INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM) VALUES "
                        "(501002, -1, '教师', 102002, '李秀英')"));
        ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY(ui.messageTexts().value(0).startsWith("更新数据失败"));
        QVERIFY(w->isEditing());
        QCOMPARE(w->QP->pendingCount(), 1);
        QCOMPARE(w->rightsNode("口令设置")->checkState(0), Qt::Checked);
        // Corrected, saved.
        QVERIFY(w->QP->edit() && w->QP->setFieldValue(u"ID", 501003) && w->QP->post());
        ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messageTexts().join('|')));
        QCOMPARE(value(db, "SELECT JSXM || '|' || QX FROM CZYB WHERE ID = 501003"),
                 QString("刘芳|系统维护;口令设置;"));

        // No memory for a hash: the password typed is refused, nothing is written.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        ui.clear();
        QVERIFY(typeIntoGridCell(w->DBG, w->QP->currentRow(), "KL", "newpass"));
        {
            NoMemoryForHashes limit;
            QTest::keyClick(gridEditor(w->DBG), Qt::Key_Tab);
        }
        QTRY_COMPARE(ui.messageTexts(), QStringList({"口令加密失败(内存不足?),口令未修改"}));
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Escape);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(value(db, "SELECT COUNT(*) FROM CZYB WHERE KL IS NOT NULL"), QString("0"));
    }

    void deleteExchangeAndLeave_data() { TestDatabase::addEngineRows(); }
    void deleteExchangeAndLeave()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(insertTeachers(db));
        // One password kept in clear by an older installation.
        QVERIFY(run(db, "INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM, KL, QX) VALUES "
                        "(501001, -1, '教师', 102001, '王建国', 'legacy', ''), "
                        "(501002, -1, '办公室', 102004, '刘芳', NULL, '')"));
        const QString file = QDir(env.root()).filePath("ops_操作员信息表.XA1");
        {
            Host host(db);
            TFczy* w = host.window;
            QVERIFY(w);
            ui.chooseNextFile(file);
            QTest::mouseClick(w->RzToolButton3, Qt::LeftButton);
            QVERIFY(QFile::exists(file));
            // The clear password left as its hash; the table still holds it as it was.
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            const std::optional<RowTable> rows = decodeRowTable(written.readAll());
            QVERIFY(rows && rows->rows.size() == 2);
            const QString exported = rows->rows[0][rows->fieldIndex(u"KL")].toString();
            QVERIFY2(IsPasswordHash(exported) && VerifyPassword("legacy", exported),
                     qPrintable(exported));
            QVERIFY(rows->rows[1][rows->fieldIndex(u"KL")].isNull());
            QCOMPARE(value(db, "SELECT KL FROM CZYB WHERE ID = 501001"), QString("legacy"));
            QCOMPARE(w->QP->pendingCount(), 0);
            // 删除 with the group panel and the filter row on: the selected row goes at once.
            QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
            QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
            QVERIFY(w->DBG->groupPanelVisible() && w->DBG->filterVisible());
            const QModelIndex first = gridCell(w->DBG, 0, "JSXM");
            QTest::mouseClick(w->DBG->view()->viewport(), Qt::LeftButton, {},
                              w->DBG->view()->visualRect(first).center());
            ui.answerYes();
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
            QCOMPARE(value(db, "SELECT COUNT(*) FROM CZYB"), QString("1"));
            // Another user changed the last row meanwhile: the deletion's write says why.
            QVERIFY(run(db, "UPDATE CZYB SET QX = 'x;' WHERE ID = 501002"));
            QTest::mouseClick(w->DBG->view()->viewport(), Qt::LeftButton, {},
                              w->DBG->view()->visualRect(gridCell(w->DBG, 0, "JSXM")).center());
            ui.clear();
            ui.answerYes();
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
            QVERIFY2(ui.messageTexts().value(1).startsWith("更新数据失败\r\n") &&
                         ui.messageTexts().value(1).size() > 8,
                     qPrintable(ui.messageTexts().join('|')));
            QCOMPARE(value(db, "SELECT COUNT(*) FROM CZYB"), QString("1"));
            w->QP->cancelBatch();
            QVERIFY(run(db, "DELETE FROM CZYB"));
        }
        {
            Host host(db);
            TFczy* w = host.window;
            ui.chooseNextFile(file);
            QTest::mouseClick(w->RzToolButton2, Qt::LeftButton);
            QVERIFY(w->isEditing());
            QCOMPARE(w->QP->rowCount(), 2);
            // 退出 with the import pending: saved on request, the clear password as its hash.
            ui.clear();
            ui.answerYes();
            QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
            QTRY_VERIFY(!host.window);
            QCOMPARE(ui.messageTexts().value(0), QString("数据已修改, 是否保存?"));
        }
        const QString hash = value(db, "SELECT KL FROM CZYB WHERE ID = 501001");
        QVERIFY(IsPasswordHash(hash));
        QVERIFY(VerifyPassword("legacy", hash));
        QCOMPARE(value(db, "SELECT COUNT(*) FROM CZYB"), QString("2"));
    }
};

QTEST_MAIN(TestOperatorWindow)
#include "tst_operator_window.moc"
