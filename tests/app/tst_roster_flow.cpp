// The demo of 3,000 students end to end: teacher 102001 places his unplaced class through the
// roster window and generates its score rows; orvane-admin term counts finds nothing twice and
// nothing missing.

#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "roster/roster_window.h"
#include "support/admin_process.h"
#include "support/app_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"
#include "window_kit/batch_modify_dialog.h"
#include "window_kit/test_item_chooser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

class TestRosterFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void teacherPlacesAndGenerates()
    {
        TestEnvironment env;
        // The demo is built by the admin tool before the program folder is set, so the data module
        // created below opens the freshly made 3,000-student database.
        const AdminRun demo =
            runAdmin({"demo", "--dir", env.programFolder(), "--students", "3000"});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        setProgramFolder(env.programFolder());
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        std::unique_ptr<TFmain> main = startAs(ui, dm, "102001|王建国", "wang2026");
        QVERIFY(main);
        // The teacher's rights must enable N40 before it is triggered, because triggering a
        // disabled QAction does nothing and no roster window would open.
        QVERIFY(main->menuAction("N40")->isEnabled());
        main->menuAction("N40")->trigger();
        // The roster window is found as the active MDI sub-window, so nothing may open between the
        // trigger and this lookup.
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        QVERIFY(sub);
        auto* w = qobject_cast<TFxsxqmc*>(sub->widget());
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("学生学期名册管理"));

        QTest::keyClicks(w->RXQ, "202609");
        QTest::keyClick(w->RXQ, Qt::Key_Return);
        // The row count read right after SpeedButton3 is the baseline that every later check of
        // placed + 30 is measured from.
        QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
        const int placed = w->QP->rowCount();
        // More than 500 rows show that the term already holds the demo's placed students, so the
        // later comparisons are not made against an empty roster.
        QVERIFY(placed > 500);
        // His first class is the one left for the three moves.
        QSqlQuery q(dm.DBConn());
        // ORDER BY ID makes the choice fixed: teacher 102001's lowest-ID class. If he has no
        // class, next() fails and so does the test.
        QVERIFY(q.exec("SELECT ID, MC FROM XZBB WHERE JSID=102001 ORDER BY ID") && q.next());
        const QString classKey = q.value(0).toString();
        const QString className = q.value(1).toString();
        w->CBJ->setCurrentText(className);
        QTest::mouseClick(w->BtnPXS, Qt::LeftButton);
        // Only the prefix with the count of 30 is fixed; whatever the message says after it is not
        // compared.
        QVERIFY2(ui.messageTexts().last().startsWith("成功生成名册表,共30个."),
                 qPrintable(ui.messageTexts().last()));
        QCOMPARE(w->QP->rowCount(), placed + 30);

        // The new rows, selected with Shift as the message says, get the class and its category.
        QTreeView* view = w->DBG->view();
        view->setFocus();
        // End moves to the last row, and 29 Shift+Up presses extend the selection to 30 rows. This
        // relies on the 30 generated rows sitting at the bottom of the view.
        QTest::keyClick(view, Qt::Key_End);
        for (int i = 1; i < 30; ++i)
            QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(w->DBG->selectedDatasetRows().size(), 30);
        // The handler is registered before Bpl is clicked, so the TFWEdit dialog that click brings
        // up gets the class key and category 203002 and is accepted with BOK.
        ui.onDialog([&](QDialog& d) {
            auto* edit = qobject_cast<TFWEdit*>(&d);
            if (!edit)
                return 0;
            edit->LXZ->setText(classKey);
            edit->LLB->setText("203002");
            QTest::mouseClick(edit->BOK, Qt::LeftButton);
            return 1;
        });
        QTest::mouseClick(w->Bpl, Qt::LeftButton);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // BOK disabled after the click shows that no edits are left pending in the window.
        QVERIFY(!w->BOK->isEnabled());
        // The count is read straight from HMCB rather than from the window, so it proves that all
        // 30 rows were saved with the class's key.
        QVERIFY(q.exec("SELECT COUNT(*) FROM HMCB WHERE XZBID=" + classKey) && q.next());
        QCOMPARE(q.value(0).toInt(), 30);

        // Generation over the whole roster selected: only the new class gets rows.
        view->setFocus();
        // Ctrl+A selects every roster row; the size check confirms the selection spans the
        // baseline plus the 30 new rows.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->DBG->selectedDatasetRows().size(), placed + 30);
        ui.onDialog([](QDialog& d) {
            auto* c = qobject_cast<TFSetSelItem*>(&d);
            if (!c)
                return 0;
            QTest::mouseClick(c->BOK, Qt::LeftButton);
            return 1;
        });
        QTest::mouseClick(w->BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学生成绩数据表成功生成!"));
        main->close();

        const AdminRun counts =
            runAdmin({"term", "counts", "--dir", env.programFolder(), "--term", "202609"});
        QVERIFY2(counts.exitCode == 0, qPrintable(counts.err));
        const QStringList lines = counts.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        // The count is the text after "students=" up to the next space. For example, "roster
        // rows=2900 students=2900 incomplete=0" gives 2900.
        const int students = lines[1].section("students=", 1).section(' ', 0, 0).toInt();
        QVERIFY(students >= 2880);
        // Roster rows equal to students means no student appears twice in the roster.
        QCOMPARE(lines[1], QString("roster rows=%1 students=%1 incomplete=0").arg(students));
        QCOMPARE(lines[2], QString("fitness rows=%1 missing=0 duplicates=0").arg(students));
        QVERIFY2(lines[3].contains("duplicates=0"), qPrintable(lines[3]));
        // Only the start of the attendance line is fixed; anything printed after without_daily=0
        // is not compared.
        QVERIFY2(lines[4].startsWith(
                     QString("attendance rows=%1 duplicates=0 without_daily=0").arg(students)),
                 qPrintable(lines[4]));
    }
};

QTEST_MAIN(TestRosterFlow)
#include "tst_roster_flow.moc"
