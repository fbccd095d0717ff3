/*
 * Drives the whole application through Qt Test. Each case builds a demo database of 20 students
 * with the admin tool in a temporary program folder, creates the data module, scripts the login
 * dialog and starts the main window. The first case triggers four menu actions and checks that
 * each opens its window with the expected object name and caption. The second grants a teacher the
 * class-management right and adds a class by typing and through the course chooser. It then
 * confirms and checks the stored row both by SQL and through the admin tool's class list.
 */
#include "app/login.h"
#include "app/startup.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "course/course_chooser.h"
#include "course/pe_class_window.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "grid/grid_view.h"
#include "shell/about_window.h"
#include "shell/main_window.h"
#include "support/admin_process.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {
// Answers the start-up picture and logs in with the password.
void scriptLogin(ScriptedInteraction& ui, const QString& entry, const QString& password)
{
    // The about picture is answered with 1. The login dialog is filled in and clicked through, and
    // its own result is returned. Any other dialog gets 0. An empty entry leaves the login combo
    // box as it is.
    ui.onDialog([entry, password](QDialog& dialog) {
        if (qobject_cast<TFabout*>(&dialog))
            return 1;
        auto* login = qobject_cast<TFWstart*>(&dialog);
        if (!login)
            return 0;
        if (!entry.isEmpty())
            login->ComboBox1->setEditText(entry);
        login->Edit1->setText(password);
        login->Bok->click();
        return login->result();
    });
}

QWidget* openByMenu(TFmain& main, const char* action)
{
    // The opened window is taken to be the MDI area's active sub-window after the trigger; the
    // result is null when none is active.
    main.menuAction(QString::fromLatin1(action))->trigger();
    QMdiSubWindow* sub = main.mdiArea()->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

void clickCell(DataGrid* grid, int row, const char* field)
{
    const QModelIndex cell = gridCell(grid, row, field);
    QTreeView* view = grid->view();
    // The click lands at the centre of the cell's visual rectangle, in viewport coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}
} // namespace

class TestCourseFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuCommandsOpenTheirWindows()
    {
        TestEnvironment env;
        QVERIFY(runAdmin({"demo", "--dir", env.programFolder(), "--students", "20"}).exitCode == 0);
        setProgramFolder(env.programFolder());
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        scriptLogin(ui, QString(), "orvane-super");
        std::unique_ptr<TFmain> main = StartOrvane(dm);
        QVERIFY(main);
        main->show();
        const struct
        {
            const char* action;
            const char* window;
            const char* caption;
        } commands[] = {{"N9", "TFbzgl", "体育成绩比重库"},
                        {"N48", "TFjjfgl", "加减分字典库"},
                        {"N3", "TFkcgl", "课程管理"},
                        {"N36", "TFxzbgl", "体育部班级管理"}};
        for (const auto& c : commands) {
            QWidget* w = openByMenu(*main, c.action);
            QVERIFY2(w, c.action);
            QCOMPARE(w->objectName(), QString(c.window));
            QCOMPARE(w->windowTitle(), QString(c.caption));
        }
        // All four windows stay open at once, one sub-window per command.
        QCOMPARE(main->mdiArea()->subWindowList().size(), 4);
        main->close();
    }

    void teacherAddsAClass()
    {
        TestEnvironment env;
        QVERIFY(runAdmin({"demo", "--dir", env.programFolder(), "--students", "20"}).exitCode == 0);
        setProgramFolder(env.programFolder());
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        QSqlQuery q(dm.DBConn());
        // Appends two right names to teacher 102001's QX list. CZYB is then refreshed so that
        // login reads the new rights, which is why N36 is expected to be enabled.
        QVERIFY(
            q.exec("UPDATE CZYB SET QX = QX || '初始数据;体育部班级管理;' WHERE JSID = 102001"));
        dm.CZYB->refresh();
        scriptLogin(ui, "102001|王建国", "wang2026");
        std::unique_ptr<TFmain> main = StartOrvane(dm);
        QVERIFY(main);
        QCOMPARE(currentOperator().CurOperId, QString("102001"));
        main->resize(1300, 800);
        main->show();
        QVERIFY(main->menuAction("N36")->isEnabled());

        auto* w = qobject_cast<TFxzbgl*>(openByMenu(*main, "N36"));
        QVERIFY(w);
        const int before = w->QP->rowCount();
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        const int row = w->QP->currentRow();
        QVERIFY(typeIntoGridCell(w->DBG, row, "MC", QString()));
        // The class name is delivered as an input-method commit string, as Chinese text arrives;
        // Tab then leaves the cell.
        QInputMethodEvent commit; // Chinese arrives from the input method
        commit.setCommitString("计科261班");
        QApplication::sendEvent(gridEditor(w->DBG), &commit);
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Tab);

        // The chooser handler is registered before the click that opens the chooser. Each course
        // row is Ctrl-clicked so that both IDs end up selected together.
        ui.onDialog([](QDialog& d) {
            auto* chooser = qobject_cast<TFsetselkc*>(&d);
            if (!chooser)
                return 0;
            chooser->show();
            QTreeView* view = chooser->DBG->view();
            for (qint64 key : {203005, 203010}) {
                Dataset* ds = chooser->QBZ;
                int row = -1; // found without moving the current row (which selects it)
                for (int r = 0; r < ds->rowCount(); ++r) {
                    if (ds->value(r, ds->fieldIndex(u"ID")).toLongLong() == key)
                        row = r;
                }
                const QModelIndex cell = static_cast<GridView*>(view)->indexOfDatasetRow(row);
                view->scrollTo(cell);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  view->visualRect(cell).center());
            }
            QTest::mouseClick(chooser->BOK, Qt::LeftButton);
            return chooser->result();
        });
        clickCell(w->DBG, row, "KCID");
        QWidget* editor = gridEditor(w->DBG);
        // When the first click opens no editor, a second click on the same cell does.
        if (!editor) {
            clickCell(w->DBG, row, "KCID");
            editor = gridEditor(w->DBG);
        }
        QVERIFY(editor);
        // The editor's first tool button opens the course chooser. KC is then expected to hold
        // both course names, each followed by ";".
        QTest::mouseClick(editor->findChildren<QToolButton*>().first(), Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"KC").toString(), QString("基础篮球;体标测验;"));

        QVERIFY(typeIntoGridCell(w->DBG, row, "XQ", "202703"));
        // 确认 with the term's editor still open.
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // No message box was shown during the add or the confirm.
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!w->isEditing());
        QCOMPARE(w->QP->rowCount(), before + 1);
        // The test expects the new key to be 1020010001 plus the earlier row count: with 3 rows
        // before, the new key is 1020010004.
        const QString key = QString::number(1020010001LL + before);

        QVERIFY(q.exec("SELECT ID, MC, JSID, JSXM, XQ, XN, KCID, KC FROM XZBB WHERE ID = " + key) &&
                q.next());
        const QString stored =
            QString("class ID=%1 MC=%2 JSID=%3 JSXM=%4 XQ=%5 XN=%6 KCID=%7 KC=%8")
                .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                     q.value(6).toString(), q.value(7).toString());
        // JSID and JSXM are expected to come from the logged-in teacher and XN is expected to be
        // 2027 for term 202703. KCID lists the two chosen IDs in the same ";"-ended form as KC.
        QCOMPARE(stored, QString("class ID=%1 MC=计科261班 JSID=102001 JSXM=王建国 XQ=202703 "
                                 "XN=2027 KCID=203005;203010; KC=基础篮球;体标测验;")
                             .arg(key));
        const AdminRun list = runAdmin({"class", "list", "--dir", env.programFolder(), "--teacher",
                                        "102001", "--term", "202703"});
        QCOMPARE(list.exitCode, 0);
        // The admin tool's list is expected to print the same line as the SQL check, followed by
        // the count line.
        QCOMPARE(list.out.trimmed().split('\n'), (QStringList{stored, "共1个"}));
        main->close();
    }
};

QTEST_MAIN(TestCourseFlow)
#include "tst_course_flow.moc"
