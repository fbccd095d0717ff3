/*
 * This file drives the login dialog and the main window through operator management with keyboard
 * and mouse. The first test types an operator number key by key and checks that the operator is
 * recognised and that the focus moves on to the password. The second test adds a teacher, makes
 * him an operator with a single statistics right, and checks which governed menu items his login
 * enables. It then grants password change, changes his password, and checks that the old one is
 * refused and every stored password is an argon2id hash. Each test builds its own demo folder and
 * data module. CZYB is refreshed after every change saved in one session so the next login reads
 * it.
 */
#include "app/login.h"
#include "app/startup.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/menu_definition.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "grid/data_grid.h"
#include "people/operator_window.h"
#include "people/password_window.h"
#include "people/teacher_window.h"
#include "shell/about_window.h"
#include "shell/main_window.h"
#include "support/admin_process.h"
#include "support/app_driver.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The click target is the check indicator's rectangle, which the style computes from an option
// mirroring the item, so the click toggles the tick rather than just selecting the row. The item
// is scrolled into view first so visualItemRect lies inside the viewport. A failed QVERIFY returns
// only from this helper.
void clickTick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QVERIFY(item);
    tree->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

// Clicking the cell opens its editor, which must be a combo box. Tab then commits the chosen index
// and leaves the cell.
void pickInCell(DataGrid* grid, int row, const char* field, int index)
{
    const QModelIndex cell = gridCell(grid, row, field);
    QTreeView* view = grid->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    auto* combo = qobject_cast<QComboBox*>(gridEditor(grid));
    QVERIFY(combo);
    combo->setCurrentIndex(index);
    QTest::keyClick(combo, Qt::Key_Tab);
}

// Return after the text makes the window act on the box as soon as it is typed.
void type(QLineEdit* box, const QString& text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}
} // namespace

class TestOperatorFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An operator types his number into the list: the text stays what he typed, and once it
    // names an operator the password box takes the focus for the rest.
    void typedOperatorNumber()
    {
        TestEnvironment env;
        QCOMPARE(runAdmin({"demo", "--dir", env.programFolder(), "--students", "5"}).exitCode, 0);
        setProgramFolder(env.programFolder());
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        TFWstart login(dm);
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        login.ComboBox1->setFocus();
        // The six characters are sent one by one to whatever holds the focus. If the focus moved
        // to the password box too early, the rest of the number would land there and the
        // comparisons would fail.
        for (const char c : QByteArray("102004"))
            QTest::keyClick(QApplication::focusWidget(), c);
        // The combo must keep exactly what was typed even after it matches an operator.
        QCOMPARE(login.ComboBox1->currentText(), QString("102004"));
        QCOMPARE(currentOperator().CurOperName, QString("刘芳"));
        // QTRY polls, since the focus may move only after the event loop runs.
        QTRY_VERIFY(login.Edit1->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "liu2026");
        // The seven characters of the password are echoed as seven asterisks.
        QCOMPARE(login.Edit1->displayText(), QString("*******"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(login.LoginAccepted(), qPrintable(ui.messageTexts().join('|')));
    }

    // The office makes a new teacher an operator with one statistics command; he logs in with
    // just that, changes his password and logs in with the new one.
    void officeMakesAnOperator()
    {
        TestEnvironment env;
        QCOMPARE(runAdmin({"demo", "--dir", env.programFolder(), "--students", "20"}).exitCode, 0);
        setProgramFolder(env.programFolder());
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        QSqlQuery q(dm.DBConn());
        // The next teacher key is the largest ID plus one, and this is what the new row is
        // expected to receive.
        QVERIFY(q.exec("SELECT MAX(ID) + 1 FROM JSB") && q.next());
        const QString teacher = q.value(0).toString();

        std::unique_ptr<TFmain> main = startAs(ui, dm, "102004|刘芳", "liu2026", QSize(1200, 800));
        QVERIFY(main);
        // The office adds the teacher in 教师管理 (the next key: the largest + 1).
        main->trigger("N4");
        // A QPointer becomes null when the window is deleted, which the wait after closing relies
        // on.
        QPointer<TFjsgl> jsgl(qobject_cast<TFjsgl*>(main->openWindow("TFjsgl")));
        QVERIFY(jsgl);
        QTest::mouseClick(jsgl->BTAdd0, Qt::LeftButton);
        QCOMPARE(jsgl->QP->fieldValue(u"ID").toString(), teacher);
        QVERIFY(typeIntoGridCell(jsgl->DBG, jsgl->QP->currentRow(), "XM", "赵六"));
        QTest::mouseClick(jsgl->BOK, Qt::LeftButton);
        QVERIFY2(!jsgl->isEditing(), qPrintable(ui.messageTexts().join('|')));
        QVERIFY(q.exec("SELECT XM FROM JSB WHERE ID = " + teacher) && q.next());
        QCOMPARE(q.value(0).toString(), QString("赵六"));
        QTest::mouseClick(jsgl->SpeedButton8, Qt::LeftButton);
        // Deletion can be deferred, so QTRY waits for the pointer to clear.
        QTRY_VERIFY(!jsgl);

        main->trigger("N34"); // 操作员管理
        auto* czy = qobject_cast<TFczy*>(main->openWindow("TFczy"));
        QVERIFY(czy);
        QTest::mouseClick(czy->BTAdd0, Qt::LeftButton);
        const int row = czy->QP->currentRow();
        // The last JSB row is picked, where the new teacher with the largest key is expected.
        pickInCell(czy->DBG, row, "JSID", dm.JSB->rowCount() - 1);
        pickInCell(czy->DBG, row, "ZW", 1); // 教师
        QVERIFY(typeIntoGridCell(czy->DBG, row, "KL", "zhao2026"));
        clickTick(czy->DBT, czy->rightsNode("体标测验成绩查询统计"));
        QTest::mouseClick(czy->BOK, Qt::LeftButton);
        QVERIFY2(!czy->isEditing(), qPrintable(ui.messageTexts().join('|')));
        closeMain(ui, main);

        // His login: only 统计 and that command among the governed items.
        QVERIFY(dm.CZYB->refresh());
        main = startAs(ui, dm, teacher + "|赵六", "zhao2026", QSize(1200, 800));
        QVERIFY(main);
        QCOMPARE(currentOperator().CurOperRole, QString("教师"));
        QStringList enabled;
        for (const MenuRight& r : allMenuRights()) {
            if (main->menuAction(QLatin1String(r.item->name))->isEnabled())
                enabled << QLatin1String(r.item->name);
        }
        // Among the governed menu items, his login enables N18 and N20 and nothing else.
        QCOMPARE(enabled, (QStringList{"N18", "N20"}));

        closeMain(ui, main);

        // The office lets him change his password too: 修改 on his row, one more tick.
        main = startAs(ui, dm, "102004|刘芳", "liu2026", QSize(1200, 800));
        QVERIFY(main);
        main->trigger("N34");
        czy = qobject_cast<TFczy*>(main->openWindow("TFczy"));
        QVERIFY(czy && czy->QP->locate(u"JSID", teacher));
        const QModelIndex his = gridCell(czy->DBG, czy->QP->currentRow(), "JSXM");
        QTest::mouseClick(czy->DBG->view()->viewport(), Qt::LeftButton, {},
                          czy->DBG->view()->visualRect(his).center());
        QTest::mouseClick(czy->BTMod0, Qt::LeftButton);
        clickTick(czy->DBT, czy->rightsNode("口令设置"));
        QTest::mouseClick(czy->BOK, Qt::LeftButton);
        QVERIFY(!czy->isEditing());
        closeMain(ui, main);
        QVERIFY(dm.CZYB->refresh());
        main = startAs(ui, dm, teacher + "|赵六", "zhao2026", QSize(1200, 800));
        QVERIFY(main);
        // The second tick enables N47 and N21 for him, while N34, operator management, stays
        // disabled.
        QVERIFY(main->menuAction("N47")->isEnabled() && main->menuAction("N21")->isEnabled());
        QVERIFY(!main->menuAction("N34")->isEnabled());

        // 口令设置, created once.
        ui.clear();
        main->trigger("N47");
        main->trigger("N47");
        auto* klsz = qobject_cast<TFKlsz*>(main->openWindow("TFKlsz"));
        QVERIFY(klsz);
        type(klsz->Edit1, "zhao2026");
        type(klsz->Edit2, "zhao2027");
        type(klsz->Edit3, "zhao2027");
        // Exactly one message appears: the confirmation. No complaint about the old or repeated
        // password is shown.
        QCOMPARE(ui.messageTexts(), QStringList({"口令已经成功修改!"}));
        closeMain(ui, main);

        // The old password is refused now, the new one accepted.
        ui.clear();
        QVERIFY(dm.CZYB->refresh());
        scriptLogin(ui, teacher + "|赵六", "zhao2026");
        // StartOrvane returns null when the login is refused, and the first message must be the
        // wrong-password text.
        QVERIFY(!StartOrvane(dm));
        QCOMPARE(ui.messageTexts().value(0),
                 QString("口令输入有误,请核对后重新输入!\r\n看大小写锁定是否打开!"));
        main = startAs(ui, dm, teacher + "|赵六", "zhao2027", QSize(1200, 800));
        QVERIFY(main);
        closeMain(ui, main);

        // Only hashes in the table.
        QVERIFY(q.exec("SELECT COUNT(*), SUM(CASE WHEN KL LIKE '$argon2id$%' THEN 1 ELSE 0 END) "
                       "FROM CZYB") &&
                q.next());
        // All five operator rows, the new one included, hold argon2id hashes and none holds a
        // plain password.
        QCOMPARE(q.value(0).toInt(), 5);
        QCOMPARE(q.value(1).toInt(), 5);
    }
};

QTEST_MAIN(TestOperatorFlow)
#include "tst_operator_flow.moc"
