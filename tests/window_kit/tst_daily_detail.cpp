/*
 * Opens the daily-detail dialog TFSetRCMX, once per database engine, over the shared scratch
 * dataset, and checks what its grid shows and how it behaves. It checks the column captions, the
 * marks, the footer count and average, whole-row selection, refusal to edit, grouping by course
 * and header sorting. Last, it closes the dialog and confirms the dataset has no leftover sort,
 * the same rows and no pending changes. A ScriptedInteraction is installed for the whole test, and
 * the final check is that no message was shown.
 */
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/daily_detail_dialog.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

namespace {
bool exec(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql)) {
        // The failing statement and the driver's error are logged, so a seed failure on one engine
        // can be told apart from a dialog failure.
        qWarning() << sql << q.lastError().text();
        return false;
    }
    return true;
}
} // namespace

class TestDailyDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One data row per database engine; the slot reads it as "engine".
    void oneStudentsRows_data() { TestDatabase::addEngineRows(); }
    void oneStudentsRows()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // Three daily rows of S1 (one unmarked), one of another student.
        QVERIFY(exec(db, "INSERT INTO RCCJB (ID, XH, XSXM, XB, JSID, XZBMC, LBID, KCMC, CJ, DF, "
                         "XQ, XN, NJBZ) VALUES "
                         "('102001.202609.0001', 'S1', '甲', '男', 102001, '计科1班', 203005, "
                         "'篮球', 85, 25.5, 202609, 2027, '1A'), "
                         "('102001.202609.0002', 'S1', '甲', '男', 102001, '计科1班', 203006, "
                         "'武术', 70, 14, 202609, 2027, '1A'), "
                         "('102001.202609.0003', 'S1', '甲', '男', 102001, '计科1班', 203005, "
                         "'篮球', 90, 27, 202609, 2027, '1A'), "
                         "('102001.202609.0004', 'S2', '乙', '女', 102001, '计科1班', 203005, "
                         "'篮球', 60, 18, 202609, 2027, '1A')"));
        // The student's row supplies NJ and BJ to the left join; S2 has none and is filtered out
        // by XH anyway.
        QVERIFY(exec(db, "INSERT INTO XSB (ID, XM, NJ, BJ) VALUES ('S1', '甲', 2026, '计科1班')"));
        // As the results window opens them: the caller's query on the shared scratch dataset,
        // here with the student's grade and class beside the rows.
        Dataset& rows = *db.dm().QADO;
        // The query keeps S1's three rows of term 202609 in ID order, so the grid lists 85, 70,
        // 90.
        QVERIFY(OpenQuery(rows, "Select R.*, S.NJ, S.BJ from RCCJB R left join XSB S on "
                                "S.ID = R.XH where R.XQ=202609 and R.XH='S1' order by R.ID"));

        auto dialog = std::make_unique<TFSetRCMX>(rows);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), QString("日常成绩明细表"));
        DataGrid* grid = dialog->DBG;
        QStringList captions;
        for (const GridColumn& c : grid->visibleColumns())
            captions << c.caption;
        QCOMPARE(captions, (QStringList{"学号", "学生姓名", "性别", "教师索引号", "体育部班级名称",
                                        "课程名称", "成绩", "得分", "学期", "学年", "年级标志"}));
        QCOMPARE(shownColumn(grid, "成绩"), (QStringList{"85", "70", "90"}));
        QCOMPARE(grid->footerText("XH"), QString("共3个"));
        // (85 + 70 + 90) / 3 = 81.67, shown to two decimals.
        QCOMPARE(grid->footerText("CJ"), QString("平均81.67分"));

        // A click selects the whole row; read-only: a typed key opens no editor.
        QTreeView* view = grid->view();
        const QModelIndex cell = gridCell(grid, 1, "CJ");
        // The same cell is clicked twice; the next checks show it is still exactly one full row
        // that is selected.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        // A whole-row selection holds one index per model column.
        QCOMPARE(view->selectionModel()->selectedIndexes().size(), view->model()->columnCount());
        // Dataset row 1 is 0002, the 武术 row marked 70.
        QCOMPARE(grid->selectedDatasetRows(), QList<int>{1});
        QTest::keyClicks(view, "99");
        QCOMPARE(gridEditor(grid), nullptr);

        // Groups by course: count and average mark of each.
        grid->setGroupFields({"KCMC"});
        QStringList groups;
        for (const DataGrid::DisplayRow& r : grid->displayRows()) {
            if (r.isGroup)
                groups << r.groupText;
        }
        // 篮球 has two rows, (85 + 90) / 2 = 87.50; 武术 has one row at 70.00.
        QCOMPARE(groups, (QStringList{"课程名称: 篮球 (小计2个 平均成绩87.50分)",
                                      "课程名称: 武术 (小计1个 平均成绩70.00分)"}));
        // Grouping is cleared before the sort check, so the shown rows are again the three plain
        // rows.
        grid->setGroupFields({});

        // A header click sorts what is shown; the sort does not outlive the dialog.
        clickHeader(grid, "成绩");
        QCOMPARE(shownColumn(grid, "成绩"), (QStringList{"70", "85", "90"}));
        // RzBitBtn1 closes the dialog as rejected.
        QTest::mouseClick(dialog->RzBitBtn1, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        dialog.reset();
        // Once the dialog is destroyed, the shared dataset carries no sort order, still has its
        // three rows and has nothing pending.
        QCOMPARE(rows.sort(), QString());
        QCOMPARE(rows.rowCount(), 3);
        QVERIFY(!rows.hasPendingChanges());
        QCOMPARE(ui.messageTexts(), QStringList());
    }
};

QTEST_MAIN(TestDailyDetail)
#include "tst_daily_detail.moc"
