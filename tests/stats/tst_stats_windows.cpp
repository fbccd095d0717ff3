/*
 * Drives the term results window and the two mark statistics windows through real clicks and key
 * presses on SQLite and, when a test server is available, PostgreSQL. Each test fills a fresh
 * database through StatsFixture, sets the current operator, and compares what the window shows
 * against the same figures computed directly by the TermResults or MarkStatistics services.
 * Dialogs, messages and printing are captured by ScriptedInteraction, so the test can read printed
 * PDFs and message texts without blocking. The helpers below turn grid group rows into text and
 * replay a native double-click, and both are shared by every test.
 */
#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/group_figures.h"
#include "engine/mark_statistics.h"
#include "engine/term_results.h"
#include "grid/data_grid.h"
#include "grid/pie_colors.h"
#include "grid/rating_pie.h"
#include "stats/filter_panel.h"
#include "stats/mark_statistics_window.h"
#include "stats/term_results_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/stats_fixture.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/daily_detail_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

namespace {

const QString kInstitution = QStringLiteral("北方示范学院");

void click(QAbstractButton* button)
{
    // The button gets a real press and release at its centre, so it must be visible and enabled
    // for the click to reach its slot.
    QTest::mouseClick(button, Qt::LeftButton);
}

// Returns only group rows, each indented by two spaces per nesting level, which matches the text
// built by expectedGroups for a direct comparison.
QStringList groupTexts(const DataGrid& grid)
{
    QStringList texts;
    for (const DataGrid::DisplayRow& row : grid.displayRows()) {
        if (row.isGroup)
            texts << QString(row.level * 2, u' ') + row.groupText;
    }
    return texts;
}

// The group rows the service's figures give, as the grid writes them.
QStringList expectedGroups(const Dataset& rows, const QStringList& fields,
                           const QStringList& captions, const QString& averageField,
                           const QString& averageWord)
{
    QStringList texts;
    // The last grouping value is printed with two decimals, and a group with no average prints
    // 0.00.
    for (const GroupFigure& g : GroupFigures(rows, fields, averageField))
        texts << QStringLiteral("%1%2: %3 (小计%4个 %5%6分)")
                     .arg(QString(g.level * 2, u' '), captions[g.level], g.values.last())
                     .arg(g.count)
                     .arg(averageWord, QString::number(g.average.value_or(0), 'f', 2));
    return texts;
}

// A double-click as the window system delivers it: press, release, double-click, release.
void doubleClickRow(DataGrid& grid, int datasetRow)
{
    QWidget* viewport = grid.view()->viewport();
    // The cell is located by the dataset row, so the click lands on the right student even when
    // the grid is sorted or filtered.
    const QPoint at = grid.view()->visualRect(gridCell(&grid, datasetRow, "XSXM")).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // The double-click event is built by hand and sent straight to the viewport, between the two
    // releases, so the grid sees the same event order a window system produces.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &twice);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

} // namespace

class TestStatsWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // This is set once for the whole run, before any window is made.
        qputenv("ORVANE_REPORT_FONTS", "fallback");
        // The institution name set here is what the printed report titles are checked against
        // later.
        mutableAppSettings().InstitutionName = kInstitution;
    }

    // One data row per engine that TestDatabase offers.
    void termResultsWindow_data() { TestDatabase::addEngineRows(); }
    void termResultsWindow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        // Totals 90, 80, 70, 50 in 文学院, 86, 59 and one without an attendance score in 理学院,
        // and another teacher's student.
        const QList<std::tuple<const char*, const char*, const char*, double>> students = {
            {"A1", "文学院", "中文2601", 90}, {"A2", "文学院", "中文2601", 80},
            {"A3", "文学院", "中文2602", 70}, {"A4", "文学院", "中文2602", 50},
            {"B1", "理学院", "数学2601", -1}, {"B2", "理学院", "数学2601", 86},
            {"B3", "理学院", "数学2601", 59},
        };
        for (const auto& [xh, xy, bj, total] : students) {
            fx.student(xh, QString::fromUtf8(xy), QString::fromUtf8(bj));
            // B1 is flagged with -1: it gets a daily score of 40 and no attendance score, so its
            // row has no total.
            fx.daily(xh, 102001, total < 0 ? 40 : total - 20 + 0.9);
            fx.attendance(xh, 102001, total < 0 ? QVariant() : QVariant(20.3));
        }
        // Only A1 gets a fitness score.
        fx.fitness("A1", 102001, 0.6);
        fx.student("C1", QStringLiteral("文学院"), QStringLiteral("中文2601"));
        fx.daily("C1", 102002, 60);
        fx.attendance("C1", 102002, 17);
        fx.student("H1", QStringLiteral("理学院"), QStringLiteral("数学2602"));
        // H1 is given its own term argument and kind, so it stays out of the default query's eight
        // rows.
        fx.daily("H1", 102001, 50, 202609, "B");
        fx.attendance("H1", 102001, 20, 202609, "B");
        QVERIFY2(fx.ok(), qPrintable(fx.error()));

        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        TFxqcjtj w(db.dm());
        w.resize(1200, 800);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("学期学年成绩查询统计"));
        QVERIFY(w.RC1->isChecked());
        QCOMPARE(w.DBG->view()->toolTip(), QStringLiteral("双击查看选中学号的日常成绩..."));

        // No term: the prompt, and the term box has the focus.
        click(w.BTAdd0);
        // A query without a term shows only the prompt, and nothing is queried.
        QCOMPARE(ui.messageTexts(), QStringList({TermPrompt()}));
        QLineEdit* term = w.Filter->lineEdit("XQ");
        QVERIFY(term->hasFocus());
        QTest::keyClicks(term, "2026a09");
        // The term box drops non-digits as they are typed, and the grade box below does the same.
        QCOMPARE(term->text(), "202609"); // digits only
        QTest::keyClicks(w.Filter->lineEdit("NJ"), "x");
        QCOMPARE(w.Filter->lineEdit("NJ")->text(), QString());

        ui.clear();
        click(w.BTAdd0);
        // With a term, the query shows a large-query notice. The loop checks that every recorded
        // message is non-modal, so nothing waits for an answer.
        QVERIFY(ui.events.contains("notice:" + LargeQueryNotice()));
        for (const RecordedMessage& m : std::as_const(ui.messages))
            QVERIFY2(!m.modal, qPrintable(m.text)); // only the notice

        // The grid shows what the service returns, footers and chart included.
        QueryConditions c = QueryConditions::termResults();
        c.setValue("XQ", "202609");
        // The service runs independently with the same term, the basic course kind and the same
        // operator. It is the reference the grid must match row for row.
        TermResults service(c, CourseKind::Basic, OperatorCondition(currentOperator()));
        QCOMPARE(service.run(db.dm().DBConn()), TermResults::Outcome::Done);
        QCOMPARE(w.QP->rowCount(), int(service.rows().size()));
        QCOMPARE(service.rows().size(), size_t(8));
        double sum = 0;
        int totals = 0;
        for (int r = 0; r < w.QP->rowCount(); ++r) {
            const TermResultRow& s = service.rows()[size_t(r)];
            QCOMPARE(w.DBG->cellText(r, "XH"), s.XH);
            QCOMPARE("row " + w.DBG->cellText(r, "XH") + " rcdf=" + w.DBG->cellText(r, "RCDF") +
                         " tbdf=" + w.DBG->cellText(r, "TBDF") +
                         " cqdf=" + w.DBG->cellText(r, "CQDF") + " zf=" + w.DBG->cellText(r, "ZF") +
                         " grade=" + s.grade() + " jsid=" + w.DBG->cellText(r, "JSID"),
                     TermResultLine(s));
            if (!s.ZF.isNull()) {
                sum += s.ZF.toDouble();
                ++totals;
            }
        }
        // The count covers all eight rows, B1 included. The average is over the seven rows that
        // have a total, as the loop above sums them.
        QCOMPARE(w.DBG->footerText("XH"), "共8个");
        QCOMPARE(w.DBG->footerText("ZF"), "平均" + QString::number(sum / totals, 'f', 2) + "分");
        QList<RatingPie::Row> slices;
        for (const auto& [grade, count] : TermChartRows(service.gradeCounts()))
            slices.append({grade, count});
        QCOMPARE(w.TC->rows(), slices);
        // The seven rows with a total split as 不及格 50 and 59, 及格 70, 良好 80 and 77, 优秀 90 and 86.
        // B1 is in none of them.
        QCOMPARE(slices,
                 QList<RatingPie::Row>({{"不及格", 2}, {"及格", 1}, {"良好", 2}, {"优秀", 2}}));
        const QList<QPieSlice*> pie = w.TC->series()->slices();
        // Each slice takes the colour RatingColor gives its label.
        for (qsizetype i = 0; i < pie.size(); ++i)
            QCOMPARE(pie[i]->color(), *RatingColor(slices[i].label));

        // Row colours: each band, and no total keeps the grid's background.
        const auto rowOf = [&w](const char* xh) {
            for (int r = 0; r < w.QP->rowCount(); ++r) {
                if (w.DBG->cellText(r, "XH") == QLatin1String(xh))
                    return r;
            }
            return -1;
        };
        QCOMPARE(shownRowColour(w.DBG, rowOf("B2"), "XSXM"), QColor(0, 255, 0));   // 86
        QCOMPARE(shownRowColour(w.DBG, rowOf("A2"), "XSXM"), QColor(0, 255, 255)); // 80
        QCOMPARE(shownRowColour(w.DBG, rowOf("A3"), "XSXM"), QColor(255, 255, 0)); // 70
        QCOMPARE(shownRowColour(w.DBG, rowOf("B3"), "XSXM"), QColor(255, 0, 0));   // 59
        // B1 has no total, so it must not get any band colour.
        const QColor background = shownRowColour(w.DBG, rowOf("B1"), "XSXM");
        for (const QColor& band :
             {QColor(0, 255, 0), QColor(0, 255, 255), QColor(255, 255, 0), QColor(255, 0, 0)})
            QVERIFY(background != band);

        // A double-click reads the student's daily rows of the term last queried, even after
        // the term box was changed.
        const auto doubleClick = [&w](int row) { doubleClickRow(*w.DBG, row); };
        QStringList details; // what each detail dialog showed
        // Each dialog is recorded as title, first student number and row count. It returns 0 at
        // once, so the test never blocks.
        ui.onDialog([&details](QDialog& d) {
            auto* detail = qobject_cast<TFSetRCMX*>(&d);
            details << (detail ? d.windowTitle() + ":" + detail->DBG->cellText(0, "XH") + ":" +
                                     QString::number(detail->DBG->dataset()->rowCount())
                               : QString("not the detail"));
            return 0;
        });
        // The box is changed to 202603 without querying. The detail must still read 202609, the
        // term of the last query, as the QADO checks show.
        term->setText("202603");
        doubleClick(rowOf("A1"));
        QCOMPARE(details, QStringList({"日常成绩明细表:A1:1"}));
        QCOMPARE(db.dm().QADO->rowCount(), 1);
        QCOMPARE(db.dm().QADO->fieldValue(u"XQ").toInt(), 202609);
        QCOMPARE(db.dm().QADO->fieldValue(u"XH").toString(), "A1");
        term->setText("202609");

        // Groups by 学院, then by 学院 and 班级, with the service's counts and averages.
        click(w.SpeedButton2);
        QVERIFY(w.DBG->groupPanelVisible());
        w.DBG->setGroupFields({"XY"});
        QCOMPARE(groupTexts(*w.DBG),
                 expectedGroups(*w.QP, {"XY"}, {"学院"}, "ZF", QStringLiteral("平均总分")));
        // 理学院 counts B1, B2 and B3 as 3 rows. Its average is (86 + 59) / 2 = 72.50, because B1's
        // missing total is counted but not averaged.
        QCOMPARE(groupTexts(*w.DBG).first(), "学院: 理学院 (小计3个 平均总分72.50分)");
        w.DBG->setGroupFields({"XY", "BJ"});
        QCOMPARE(groupTexts(*w.DBG), expectedGroups(*w.QP, {"XY", "BJ"}, {"学院", "班级"}, "ZF",
                                                    QStringLiteral("平均总分")));

        // 打印统计图 twice: the notice each time, the same title both times, put back after.
        ui.clear();
        click(w.PChart);
        click(w.PChart);
        // Each print of the chart shows the zoom notice first.
        QCOMPARE(ui.messageTexts(), QStringList(2, "请点击窗口中的分栏箭头放大图表后打印!"));
        QCOMPARE(ui.printed.size(), 2);
        QCOMPARE(ui.printed[0].kind, "direct");
        const QString first = pdfLayoutText(ui.printed[0].path);
        // Both prints give the same layout text, so printing leaves no change to the chart title.
        QCOMPARE(pdfLayoutText(ui.printed[1].path), first);
        QVERIFY2(first.contains(kInstitution) &&
                     first.contains("202609学期-----学期学年成绩统计图"),
                 qPrintable(first));
        // After printing, the title is back to its normal form.
        QCOMPARE(w.TC->title(), TermChartTitle());

        // 打印 and 导出Excel表: the title and file name of each kind.
        click(w.BPrint);
        QVERIFY(pdfLayoutText(ui.printed.last().path).contains("学生学期成绩统计表_202609_张志强"));
        ui.clear();
        // With RC1 checked, the export file name carries the 基础课_ prefix.
        click(w.SpeedButton6);
        const QString basic = ExcelFolder() + "基础课_学生学期成绩统计表_202609_张志强.xlsx";
        QCOMPARE(ui.messageTexts(), QStringList({"导出成功!\r\n" + basic}));
        QVERIFY(QFile::exists(basic));
        // RC5 gives one row, and its export has no prefix.
        click(w.RC5);
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 1);
        ui.clear();
        click(w.SpeedButton6);
        QVERIFY(QFile::exists(ExcelFolder() + "学生学期成绩统计表_202609_张志强.xlsx"));
        // RC4 finds no rows: a modal no-records message, an empty chart, and no file from the
        // export.
        click(w.RC4);
        ui.clear();
        click(w.BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({NoRecordsText()}));
        QVERIFY(w.TC->rows().isEmpty());
        click(w.SpeedButton6); // nothing without rows
        QVERIFY(!QFile::exists(ExcelFolder() + "选修课_学生学期成绩统计表_202609_张志强.xlsx"));

        // The grade filter: only 良好 rows, the chart counting only them.
        click(w.RC1);
        QComboBox* grade = w.Filter->comboBox("DJ");
        // 良好 keeps only A2 (80) and C1 (77), so the chart counts 2 there and 0 elsewhere.
        grade->setCurrentText(QStringLiteral("良好"));
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 2);
        QCOMPARE(w.TC->rows(),
                 QList<RatingPie::Row>({{"不及格", 0}, {"及格", 0}, {"良好", 2}, {"优秀", 0}}));
        // Index 0 clears the grade filter for the queries that follow.
        grade->setCurrentIndex(0);

        // With a sort and a filter on, a teacher queries his own rows, then leaves.
        setCurrentOperator("102002", QStringLiteral("李秀英"), QStringLiteral("教师"));
        clickHeader(w.DBG, QStringLiteral("总分"));
        click(w.SpeedButton4);
        w.DBG->setColumnFilter("XY", "文");
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 1);
        QCOMPARE(w.DBG->cellText(0, "XH"), "C1");
        QCOMPARE(w.DBG->footerText("XH"), "共1个");
        // This A1 row is added after the query, so it does not appear in the grid. The detail of
        // C1 must still hold only C1's row of this teacher.
        fx.daily("A1", 102002, 5); // another teacher's row of A1: hers only
        QVERIFY(fx.ok());
        doubleClickRow(*w.DBG, 0);
        QCOMPARE(db.dm().QADO->rowCount(), 1);
        QCOMPARE(db.dm().QADO->fieldValue(u"XH").toString(), "C1");
        QCOMPARE(db.dm().QADO->fieldValue(u"JSID").toInt(), 102002);
        QCOMPARE(details.last(), "日常成绩明细表:C1:1");

        // C1 placed with a second teacher: the director sees a row per placement, each with its
        // own daily rows, whatever the sort, and each row's detail lists that placement's rows.
        fx.daily("C1", 102001, 21.6);
        fx.daily("C1", 102001, 2.2);
        fx.attendance("C1", 102001, 9);
        QVERIFY(fx.ok());
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        QLineEdit* number = w.Filter->lineEdit("XH");
        // The number box is clicked first so it has focus before typing.
        QTest::mouseClick(number, Qt::LeftButton);
        QTest::keyClicks(number, "C1");
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 2);
        QStringList placements;
        for (int r = 0; r < 2; ++r) {
            placements << w.DBG->cellText(r, "JSID") + ":" + w.DBG->cellText(r, "RCDF") + "+" +
                              w.DBG->cellText(r, "CQDF") + "=" + w.DBG->cellText(r, "ZF");
            doubleClickRow(*w.DBG, r);
            // Each double-click loads the detail for that row's own JSID.
            QCOMPARE(db.dm().QADO->fieldValue(u"JSID").toString(), w.DBG->cellText(r, "JSID"));
            placements.last() += "/" + QString::number(db.dm().QADO->rowCount());
        }
        placements.sort();
        // Each entry is read as JSID:daily+attendance=total/detail rows. 102001 has two daily rows
        // and 102002 has one.
        QCOMPARE(placements, QStringList({"102001:23+9=32/2", "102002:60+17=77/1"}));
        // SpeedButton8 only emits closeRequested, and the spy counts it.
        QSignalSpy closing(&w, &TFxqcjtj::closeRequested);
        click(w.SpeedButton8);
        QCOMPARE(closing.size(), 1);
    }

    void markStatisticsWindows_data()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<int>("table");
        // PostgreSQL rows are added only when a server is reachable, so the test also runs with
        // SQLite alone.
        const QList<Dialect::Kind> engines =
            TestDatabase::postgresAvailable()
                ? QList{Dialect::Kind::SQLite, Dialect::Kind::PostgreSQL}
                : QList{Dialect::Kind::SQLite};
        for (Dialect::Kind e : engines) {
            const char* name = e == Dialect::Kind::SQLite ? "sqlite" : "postgresql";
            // Each engine is run once for the daily table and once for the attendance table, named
            // like "sqlite daily".
            QTest::addRow("%s daily", name) << e << int(MarkStatistics::Table::Daily);
            QTest::addRow("%s attendance", name) << e << int(MarkStatistics::Table::Attendance);
        }
    }
    void markStatisticsWindows()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(int, table);
        const bool daily = table == int(MarkStatistics::Table::Daily);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        fx.student("M1", QStringLiteral("文学院"), QStringLiteral("中文2601"));
        fx.student("M2", QStringLiteral("理学院"), QStringLiteral("数学2601"));
        // The apostrophe in this class name is later typed into the class filter.
        fx.student("M3", QStringLiteral("理学院"), QStringLiteral("O'Neil班"));
        // Five marks of 102001: 90, 60, 59.5, 0 and none; another teacher's and term's rows.
        for (const QVariant& m :
             {QVariant(90.0), QVariant(60.0), QVariant(59.5), QVariant(0.0), QVariant()}) {
            // Each value is stored as both a daily and an attendance mark of M1 under 102001 in
            // the default term. The empty QVariant makes a row with no mark.
            fx.dailyMark("M1", 102001, m);
            fx.attendanceMark("M1", 102001, m, 0);
        }
        // These rows belong to teacher 102002, or to term 202603, so operator 102001's query for
        // 202609 leaves them out.
        fx.dailyMark("M2", 102002, 59.99);
        fx.attendanceMark("M2", 102002, 59.99, 0);
        fx.dailyMark("M2", 102002, 75, 202603);
        fx.attendanceMark("M2", 102002, 75, 0, 202603);
        fx.dailyMark("M3", 102002, 0.0);
        fx.attendanceMark("M3", 102002, 0.0, 0);
        QVERIFY2(fx.ok(), qPrintable(fx.error()));

        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102001", QStringLiteral("王建国"), QStringLiteral("教师"));
        // Both window types share the MarkStatisticsWindow base, so the rest of the test does not
        // care which table it drives.
        std::unique_ptr<MarkStatisticsWindow> w;
        if (daily)
            w = std::make_unique<TFrccjtj>(db.dm());
        else
            w = std::make_unique<TFcqbxcjtj>(db.dm());
        w->resize(1200, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->windowTitle(), daily ? QStringLiteral("日常成绩查询统计")
                                         : QStringLiteral("出勤表现成绩查询统计"));
        QVERIFY(w->RC1->isChecked());
        QVERIFY(w->Filter->comboBox("DJ")->isHidden());
        // The grade box of these windows stays hidden and holds only its empty item.
        QCOMPARE(w->Filter->comboBox("DJ")->count(), 1); // never filled: only the empty item
        QCOMPARE(w->Filter->lineEdit("XQ")->objectName(), "RXQ");

        QTest::keyClicks(w->Filter->lineEdit("XQ"), "202609");
        click(w->BTAdd0);
        // The five rows are M1's marks, the empty one included.
        QCOMPARE(w->QP->rowCount(), 5);
        const MarkStatistics::Table t = MarkStatistics::Table(table);
        QueryConditions c = QueryConditions::markStatistics();
        c.setValue("XQ", "202609");
        const auto service =
            MarkStatistics(t, c, CourseKind::All, OperatorCondition(currentOperator()))
                .figures(db.dm().DBConn());
        QVERIFY(service);
        QCOMPARE(w->DBG->footerText("ID"), "共5个");
        QCOMPARE(w->DBG->footerText("CJ"),
                 "平均" + QString::number(service->average, 'f', 2) + "分");
        // The empty mark is left out of the average: (90 + 60 + 59.5 + 0) / 4 = 52.375, shown as
        // 52.38.
        QCOMPARE(w->DBG->footerText("CJ"), "平均52.38分");
        // The window's own pass and test counts must equal the service's.
        QCOMPARE(w->figures().HGRS, service->HGRS);
        QCOMPARE(w->figures().SCRS, service->SCRS);
        QCOMPARE(w->figures().WCRS, service->WCRS);

        // 统计合格率: the title, the header words and the row.
        click(w->SpeedButton3);
        QCOMPARE(ui.printed.size(), 1);
        QCOMPARE(ui.printed[0].kind, "preview");
        const QString report = pdfLayoutText(ui.printed[0].path);
        const QString title = kInstitution + "202609学期--" +
                              (daily ? "日常成绩合格率统计表" : "表现出勤成绩合格率统计表");
        QVERIFY2(report.contains(title), qPrintable(report));
        for (const char* word : {"应测合格", "实测合格", "未测人数", "实测合格人数", "应测人数",
                                 "应测合格率", "实测人数", "实测合格率"})
            QVERIFY2(report.contains(QString::fromUtf8(word)), word);
        // 90 and 60 pass, but 59.5 does not. This gives 2 of 5 expected (40.00%) and 2 of 3 tested
        // (66.67%), with 0 and the empty mark counted as 2 untested.
        QVERIFY2(report.contains(" 2 5 40.00% 2 3 66.67% 2"), qPrintable(report));

        // Groups by 学院 and 班级 with the averages of the marks.
        w->DBG->setGroupFields({"XY", "BJ"});
        QCOMPARE(groupTexts(*w->DBG), expectedGroups(*w->QP, {"XY", "BJ"}, {"学院", "班级"}, "CJ",
                                                     QStringLiteral("平均成绩")));
        // Grouping is cleared again before printing and exporting.
        w->DBG->setGroupFields({});

        // 打印 and 导出Excel表 per kind (全部 and 保健课 without a prefix).
        const QString stem = daily ? "日常成绩统计表_" : "出勤表现成绩统计表_";
        click(w->BPrint);
        QVERIFY(pdfLayoutText(ui.printed.last().path).contains(stem + "202609_王建国"));
        click(w->SpeedButton6);
        QVERIFY(QFile::exists(ExcelFolder() + stem + "202609_王建国.xlsx"));
        // RC2 queries again, and its export carries the 基础课_ prefix.
        click(w->RC2);
        click(w->BTAdd0);
        click(w->SpeedButton6);
        QVERIFY(QFile::exists(ExcelFolder() + "基础课_" + stem + "202609_王建国.xlsx"));
        // RC5 finds no rows and shows the modal no-records message.
        click(w->RC5);
        ui.clear();
        click(w->BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({NoRecordsText()}));
        ui.clear();
        const qsizetype printed = ui.printed.size();
        click(w->SpeedButton3); // nothing without rows
        click(w->SpeedButton6);
        // With no rows, the statistics report and the export produce neither a print nor a
        // message.
        QVERIFY(ui.printed.size() == printed && ui.messageTexts().isEmpty());

        // The office sees every teacher's rows of every term; a quote in a class name works;
        // nobody tested gives "-".
        setCurrentOperator("102004", QStringLiteral("刘芳"), QStringLiteral("办公室"));
        click(w->RC1);
        w->Filter->lineEdit("XQ")->clear();
        click(w->BTAdd0);
        QCOMPARE(w->QP->rowCount(), 8);
        QTest::keyClicks(w->Filter->lineEdit("BJ"), "O'Neil");
        // Both pieces are joined to give the full class name with its apostrophe, which then
        // matches only M3.
        typeText(w->Filter->lineEdit("BJ"), QStringLiteral("班"));
        QCOMPARE(w->Filter->lineEdit("BJ")->text(), QStringLiteral("O'Neil班"));
        click(w->BTAdd0);
        QCOMPARE(w->QP->rowCount(), 1);
        click(w->SpeedButton3);
        // M3's only mark is 0, so nobody counts as tested. The tested pass rate prints "-" instead
        // of a percentage.
        QVERIFY2(pdfLayoutText(ui.printed.last().path).contains(" 0 1 0.00% 0 0 - 1"),
                 qPrintable(pdfLayoutText(ui.printed.last().path)));

        // The super operator has no rows here.
        setCurrentOperator("-1", QStringLiteral("SuperOper"), QString());
        ui.clear();
        click(w->BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({NoRecordsText()}));
        QCOMPARE(w->QP->rowCount(), 0);
    }

    // 27 totals and marks of 75 and 13 of 74 average 2987 / 40 = 74.675, which a sum of reals
    // leaves just below the half: footers, group rows and the figures print 74.68.
    void averagesRoundTheExactHalf_data() { TestDatabase::addEngineRows(); }
    void averagesRoundTheExactHalf()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        for (int i = 0; i < 40; ++i) {
            // The student numbers are padded to two digits, E00 to E39.
            const QString xh = QStringLiteral("E%1").arg(i, 2, 10, QChar(u'0'));
            const double total = i < 27 ? 75 : 74;
            fx.student(xh);
            // The term results of 202609 (daily and attendance scores), the marks of 202603.
            fx.daily(xh, 102001, total - 20);
            fx.attendance(xh, 102001, 20);
            fx.dailyMark(xh, 102001, total, 202603);
            fx.attendanceMark(xh, 102001, total, 0, 202603);
        }
        QVERIFY2(fx.ok(), qPrintable(fx.error()));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));

        // The term results use 202609, while the mark windows below use 202603, where the marks
        // were stored.
        TFxqcjtj results(db.dm());
        results.show();
        QVERIFY(QTest::qWaitForWindowExposed(&results));
        QTest::keyClicks(results.Filter->lineEdit("XQ"), "202609");
        click(results.BTAdd0);
        QCOMPARE(results.QP->rowCount(), 40);
        QCOMPARE(results.DBG->footerText("ZF"), "平均74.68分");
        results.DBG->setGroupFields({"XY"});
        QCOMPARE(groupTexts(*results.DBG),
                 QStringList({"学院: 文学院 (小计40个 平均总分74.68分)"}));

        // The same check runs on both mark tables, with a fresh window each time.
        for (const auto table : {MarkStatistics::Table::Daily, MarkStatistics::Table::Attendance}) {
            std::unique_ptr<MarkStatisticsWindow> w;
            if (table == MarkStatistics::Table::Daily)
                w = std::make_unique<TFrccjtj>(db.dm());
            else
                w = std::make_unique<TFcqbxcjtj>(db.dm());
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QTest::keyClicks(w->Filter->lineEdit("XQ"), "202603");
            click(w->BTAdd0);
            QCOMPARE(w->QP->rowCount(), 40);
            QCOMPARE(w->DBG->footerText("CJ"), "平均74.68分");
            w->DBG->setGroupFields({"XY"});
            QCOMPARE(groupTexts(*w->DBG), QStringList({"学院: 文学院 (小计40个 平均成绩74.68分)"}));
            QueryConditions c = QueryConditions::markStatistics();
            c.setValue("XQ", "202603");
            const auto figures =
                MarkStatistics(table, c, CourseKind::All, OperatorCondition(currentOperator()))
                    .figures(db.dm().DBConn());
            QVERIFY(figures);
            // Both the service figures and the figures computed from the window's rows must come
            // out at 74.68.
            QCOMPARE(figures->average, 74.68);
            QCOMPARE(MarkFigures::ofRows(*w->QP).average, 74.68);
        }
    }
};

QTEST_MAIN(TestStatsWindows)
#include "tst_stats_windows.moc"
