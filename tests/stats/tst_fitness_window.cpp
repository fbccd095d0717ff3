/*
 * Drives the window titled 体标测验成绩查询统计, TFQtbcj, against each database engine, using fixture rows
 * and a scripted interaction that records messages and printed documents. The main test queries a
 * school of 33 rows as a director. It compares the grid, footers, chart rows and figures with a
 * FitnessStats service run on the same conditions, then checks grouping, every print path and the
 * messages that guard them. It ends with a teacher whose rows are three. Further tests cover a
 * typed 层次 word, cards printed in jobs of 50 with pauses, and a teacher's card that leaves out
 * years another teacher recorded.
 */
#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/fitness_fixture.h"
#include "engine/fitness_stats.h"
#include "engine/group_figures.h"
#include "grid/data_grid.h"
#include "grid/pie_colors.h"
#include "grid/rating_pie.h"
#include "stats/filter_panel.h"
#include "stats/fitness_stats_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest>

namespace {

// Set as the institution name in initTestCase; the printed chart, rate and table titles are
// checked to start with it.
const QString kInstitution = QStringLiteral("北方示范学院");

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks a menu entry of the chart area's popup as the operator does: right click, then the entry.
void popupChoose(TFQtbcj& w, QAction* action)
{
    QWidget* area = w.RPC;
    QTimer::singleShot(0, &w, [&w, action] {
        QTRY_VERIFY(w.PM->isVisible());
        w.PM->setActiveAction(action);
        QTest::keyClick(w.PM, Qt::Key_Return);
    });
    // (40, 40) is a point inside the chart tabs, sent as a mouse context-menu event.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 40),
                           area->mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(area, &menu);
    QTRY_VERIFY(!w.PM->isVisible());
}

// The school: 30 rows of teacher 102001 in two colleges (24 passed, 27 tested, a "-1" run
// grade on some), and 3 rows of teacher 102002.
void fillSchool(FitnessFixture& fx)
{
    fx.insert("tNation", {{"DM", "01"}, {"MC", QStringLiteral("汉族")}});
    fx.insert("XZBB", {{"ID", 1},
                       {"MC", QStringLiteral("篮球1班")},
                       {"JSID", 102001},
                       {"XN", 2007},
                       {"XQ", 200609}});
    fx.insert("XZBB", {{"ID", 2},
                       {"MC", QStringLiteral("足球2班")},
                       {"JSID", 102001},
                       {"XN", 2007},
                       {"XQ", 200703}});
    fx.insert("XZBB", {{"ID", 3},
                       {"MC", QStringLiteral("排球3班")},
                       {"JSID", 102002},
                       {"XN", 2007},
                       {"XQ", 200609}});
    const QStringList grades = {QStringLiteral("优秀"), QStringLiteral("良好"),
                                QStringLiteral("及格"), QStringLiteral("不及格")};
    // Index i decides each row. Teacher 102001 owns 0 to 29 and 102002 owns 30 to 32. Totals are
    // 60 + i below 24, 40.5 for 24 to 26, and 0 from 27. DJ cycles 优秀, 良好, 及格 below 24, else 不及格.
    // Even i are 文学院, odd 理学院. Every i divisible by 4 is 超重 and every i divisible by 5 has run
    // grade "-1".
    for (int i = 0; i < 33; ++i) {
        const QString xh = QStringLiteral("S%1").arg(i, 2, 10, QChar(u'0'));
        const int jsid = i < 30 ? 102001 : 102002;
        fx.student(xh, 2006,
                   {{"XY", i % 2 ? QStringLiteral("理学院") : QStringLiteral("文学院")},
                    {"XB", i % 3 ? QStringLiteral("男") : QStringLiteral("女")}});
        const double zf = i < 24 ? 60 + i : (i < 27 ? 40.5 : 0);
        const QString dj = i < 24 ? grades[i % 3] : grades[3];
        // Row IDs join teacher, year and a four-digit index, so row 5 is "102001.2007.0005".
        fx.row(QStringLiteral("%1.2007.%2").arg(jsid).arg(i, 4, 10, QChar(u'0')), xh, jsid, zf, dj,
               2007,
               {{"XB", i % 3 ? QStringLiteral("男") : QStringLiteral("女")},
                {"SGTZPJ", i % 4 ? QStringLiteral("正常体重") : QStringLiteral("超    重")},
                {"QMPJ", i % 5 ? grades[i % 4] : QStringLiteral("-1")},
                {"FHLPJ", grades[(i + 1) % 4]},
                {"XZBMC", i % 2 ? QStringLiteral("篮球1班") : QStringLiteral("足球2班")},
                {"QMCJ", 3.5}});
    }
}

} // namespace

class TestFitnessWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_REPORT_FONTS", "fallback");
        mutableAppSettings().InstitutionName = kInstitution;
    }

    // Each test with a _data function runs once per database engine row.
    void window_data() { TestDatabase::addEngineRows(); }
    void window()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        fillSchool(fx);
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));

        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        TFQtbcj w(db.dm());
        w.resize(1300, 850);
        w.show();
        // The window is made active because later checks read the keyboard focus.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("体标测验成绩查询统计"));

        // The toolbar in order with its hints; the tabs; the popup; the dates.
        QStringList captions;
        for (QPushButton* b : w.findChild<QWidget*>("RzToolbar1")->findChildren<QPushButton*>()) {
            captions << b->text();
            // Each toolbar button's hint is its caption followed by "...".
            QCOMPARE(b->toolTip(), b->text() + "...");
        }
        QCOMPARE(captions, QStringList({"查询", "分组", "过滤", "打印", "导出Excel表", "显示字段",
                                        "打印体质健康卡", "打印统计图", "打印统计表", "统计合格率",
                                        "打印学年体标成绩", "退出"}));
        // 18 chart tabs, one per entry of charts; index 17 is the overall evaluation.
        QCOMPARE(w.RPC->count(), 18);
        QCOMPARE(w.RPC->tabText(2), QStringLiteral("1000米跑(男)"));
        QCOMPARE(w.charts[17]->title(), QStringLiteral("总评价分析图"));
        QCOMPARE(w.charts[17]->axisTitle(), QStringLiteral("人数"));
        QCOMPARE(w.RPC->toolTip(), QStringLiteral("请点鼠标右键选择打印..."));
        QCOMPARE(w.N1->text(), QStringLiteral("打印当页"));
        QCOMPARE(w.N2->text(), QStringLiteral("打印全部"));
        QCOMPARE(w.DS->date(), QDate::currentDate());
        QCOMPARE(w.DE->date(), QDate::currentDate());
        // The date range starts off: both dates are today and DS is disabled. printsAll starts
        // true, so the chart button prints every tab until 打印当页 is chosen.
        QVERIFY(!w.DS->isEnabled());
        QVERIFY(w.printsAll());
        QVERIFY(!w.found());

        // Reversed dates: the message, nothing queried.
        click(w.DCK);
        QVERIFY(w.DS->isEnabled() && w.DE->isEnabled());
        w.DS->setDate(QDate(2007, 3, 2));
        w.DE->setDate(QDate(2007, 3, 1));
        click(w.BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({"结束日期不能小于开始日期！"}));
        QVERIFY(!w.QP->isOpen() || w.QP->isEmpty());
        click(w.DCK);

        // 学年 left: the teacher's classes of the year; 主任 sees every class of the year.
        QLineEdit* year = w.Filter->lineEdit("XN");
        year->setFocus();
        QTest::keyClicks(year, "2007");
        // Moving the focus out of 学年 fills the class combo and the term.
        w.Filter->lineEdit("XH")->setFocus();
        QComboBox* classes = w.Filter->comboBox("XZB");
        // Four items: the three classes of year 2007 plus entry 0, which the class checks below
        // treat as no class picked.
        QCOMPARE(classes->count(), 4);
        QCOMPARE(classes->itemText(3), QStringLiteral("足球2班"));
        QCOMPARE(w.Filter->text("XQ"), "200703"); // the last class's term
        // Cleared so the query filters on the year alone.
        w.Filter->lineEdit("XQ")->clear();

        ui.clear();
        ui.printed.clear();
        click(w.BTAdd0);
        // The large-query notice shows while the query runs, with no modal message.
        QVERIFY(ui.events.contains("notice:" + LargeQueryNotice()));
        QVERIFY(ui.modalTexts().isEmpty());
        QVERIFY(w.found());
        QCOMPARE(w.RPC->currentIndex(), kOverallChartTab);

        // Grid, footers, charts and rates equal the service's.
        QueryConditions c = FitnessStats::conditions();
        c.setValue("XN", "2007");
        const FitnessStats service(c, OperatorCondition(currentOperator()));
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        QVERIFY(service.openRows(rows, db.dm().DBConn()));
        QCOMPARE(w.QP->rowCount(), 33);
        QCOMPARE(rows.rowCount(), 33);
        double sum = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            // Comparing row by row checks the order as well as the content.
            QCOMPARE(FitnessRowLine(*w.QP, r), FitnessRowLine(rows, r));
            QCOMPARE(w.DBG->cellText(r, "XH"), rows.value(r, rows.fieldIndex(u"XH")).toString());
            sum += rows.value(r, rows.fieldIndex(u"ZF")).toDouble();
        }
        QCOMPARE(w.DBG->footerText("ID"), "共33个");
        // Totals 60 to 83 sum to 1716, plus 3 × 40.5 makes 1837.5; divided by 33 the footer reads
        // 平均55.68分.
        QCOMPARE(w.DBG->footerText("ZF"), "平均" + QString::number(sum / 33, 'f', 2) + "分");
        const auto figures = service.figures(db.dm().DBConn());
        QVERIFY(figures);
        QCOMPARE(FitnessFiguresLines(w.figures()), FitnessFiguresLines(*figures));
        QCOMPARE(figures->HGRS, 24); // S30..S32 of 102002 have a total of 0
        for (int t = 0; t < kFitnessChartCount; ++t) {
            QList<RatingPie::Row> expected;
            for (const RatingCount& rc : figures->charts[size_t(t)])
                expected.append({rc.rating, int(rc.count)});
            QCOMPARE(w.charts[t]->rows(), expected);
            const QList<QPieSlice*> pie = w.charts[t]->series()->slices();
            // Slice colours are compared only for ratings RatingColor has a colour for.
            for (qsizetype i = 0; i < pie.size(); ++i) {
                if (const auto colour = RatingColor(expected[i].label))
                    QCOMPARE(pie[i]->color(), *colour);
            }
        }
        QVERIFY(w.charts[1]->rows().isEmpty()); // 台阶试验 is never filled
        // "-1" is left out of the run's chart.
        int runCount = 0;
        for (const RatingPie::Row& r : w.charts[2]->rows()) {
            QVERIFY(r.label != "-1");
            runCount += r.count;
        }
        QCOMPARE(runCount, 33 - 7); // i % 5 == 0: 7 of 33
        QCOMPARE(w.conditionCaption(), "2007学年");
        // The from clause joins on ZX = '是', and the year condition is bound by a placeholder.
        QVERIFY(w.fromClause().contains(" and B.ZX = '是'"));
        QVERIFY(w.conditionFragment().contains("A.XN = ?"));

        // Colours by grade word, the information colour otherwise.
        const auto rowOf = [&w](const QString& xh) {
            for (int r = 0; r < w.QP->rowCount(); ++r) {
                if (w.DBG->cellText(r, "XH") == xh)
                    return r;
            }
            return -1;
        };
        // Row colours follow DJ: S00, S01 and S02 cycle the three passing grades, and S25, past
        // index 23, is 不及格.
        QCOMPARE(shownRowColour(w.DBG, rowOf("S00"), "XSXM"), QColor(0, 255, 0));   // 优秀
        QCOMPARE(shownRowColour(w.DBG, rowOf("S01"), "XSXM"), QColor(0, 255, 255)); // 良好
        QCOMPARE(shownRowColour(w.DBG, rowOf("S02"), "XSXM"), QColor(255, 255, 0)); // 及格
        QCOMPARE(shownRowColour(w.DBG, rowOf("S25"), "XSXM"), QColor(255, 0, 0));   // 不及格
        // Any other grade word falls back to the tooltip base colour.
        QCOMPARE(TFQtbcj::gradeColour("中等"), QToolTip::palette().color(QPalette::ToolTipBase));
        // QMCJ holds 3.5, shown with two decimals.
        QCOMPARE(w.DBG->cellText(0, "QMCJ"), "3.50"); // 3 min 50 s

        // 显示字段 offers the hidden columns that can be shown, each once.
        click(w.SpeedButton7);
        auto* hidden = w.DBG->columnChooser()->findChild<QListWidget*>();
        QVERIFY(hidden && w.DBG->columnChooser()->isVisible());
        QStringList offered;
        for (int i = 0; i < hidden->count(); ++i)
            offered << hidden->item(i)->text();
        QCOMPARE(offered, QStringList({"篮球运球", "足球运球", "排球垫球"}));
        // Hidden so the chooser does not stay over the window.
        w.DBG->columnChooser()->hide();

        // Groups by 学院: count and average total.
        click(w.SpeedButton2);
        w.DBG->setGroupFields({"XY"});
        QStringList groups;
        for (const DataGrid::DisplayRow& row : w.DBG->displayRows()) {
            if (row.isGroup)
                groups << row.groupText;
        }
        QStringList expectedGroups;
        // Expected headers come from GroupFigures over the service rows, with each ZF average to
        // two decimals or 0 when there is none: 17 rows for 文学院 (even i from 0 to 32) and 16 for
        // 理学院.
        for (const GroupFigure& g : GroupFigures(rows, {"XY"}, "ZF"))
            expectedGroups << QStringLiteral("学院: %1 (小计%2个 平均总分%3分)")
                                  .arg(g.values.last())
                                  .arg(g.count)
                                  .arg(QString::number(g.average.value_or(0), 'f', 2));
        QCOMPARE(groups, expectedGroups);
        w.DBG->setGroupFields({});

        // A second 查询 switches to BMI, a third back to 总评价.
        click(w.BTAdd0);
        QCOMPARE(w.RPC->currentIndex(), kBmiChartTab);
        click(w.BTAdd0);
        QCOMPARE(w.RPC->currentIndex(), kOverallChartTab);

        // 打印全部 prints every tab; 打印当页 the shown one; the button repeats the last choice.
        ui.clear();
        ui.printed.clear();
        // 打印全部 prints all 18 tabs in one direct job.
        popupChoose(w, w.N2);
        QCOMPARE(ui.printed.size(), 1);
        QCOMPARE(ui.printed[0].kind, "direct");
        QCOMPARE(ui.printed[0].pages, 18);
        // Choosing 打印当页 prints the current tab and switches printsAll off, so the PChart click
        // prints one page again.
        popupChoose(w, w.N1);
        QVERIFY(!w.printsAll());
        click(w.PChart);
        QCOMPARE(ui.printed.size(), 3);
        QCOMPARE(ui.printed[1].pages, 1);
        QCOMPARE(ui.printed[2].pages, 1);
        const QString overall = pdfLayoutText(ui.printed[1].path);
        // Both single-page jobs show the same overall chart.
        QCOMPARE(pdfLayoutText(ui.printed[2].path), overall);
        QVERIFY2(overall.contains(kInstitution) && overall.contains("2007学年---总评价分析图"),
                 qPrintable(overall));
        // The rating words' axis under the pie.
        QVERIFY2(overall.contains("评价等级"), qPrintable(overall));
        QCOMPARE(w.charts[17]->title(), QStringLiteral("总评价分析图"));
        // The enlarge-before-printing hint came once for each of the three prints.
        QCOMPARE(ui.modalTexts(), QStringList(3, "请点击窗口中的分栏箭头放大图表后打印!"));
        // On a tab never filled, 打印当页 prints nothing.
        w.RPC->setCurrentIndex(1);
        click(w.PChart);
        QCOMPARE(ui.printed.size(), 3);

        // 统计合格率: the rates of the counts.
        ui.clear();
        ui.printed.clear();
        click(w.SpeedButton3);
        QCOMPARE(ui.printed.size(), 1);
        const QString rates = pdfLayoutText(ui.printed[0].path);
        // The rate strings come from the service's figures, so window and service must agree on
        // them.
        QVERIFY2(rates.contains(kInstitution + "2007学年体标成绩合格率统计表") &&
                     rates.contains(figures->dueRate()) && rates.contains(figures->testedRate()),
                 qPrintable(rates));

        // 打印统计表: the conditions in the title, the items in descending GBK order.
        ui.clear();
        ui.printed.clear();
        click(w.SpeedButton1);
        QCOMPARE(ui.printed.size(), 1);
        const QString table = pdfLayoutText(ui.printed[0].path);
        QVERIFY2(table.contains(kInstitution + "2007学年体标成绩统计表"), qPrintable(table));
        const QList<qsizetype> at = {table.indexOf("肺活量"), table.indexOf("BMI"),
                                     table.indexOf("1000米"), table.indexOf("总评价")};
        // Every item must be present, in this order.
        QVERIFY2(at[0] >= 0 && at[0] < at[1] && at[1] < at[2] && at[2] < at[3], qPrintable(table));

        // 打印体质健康卡 for the grade: the cards of the grade's rated rows, printed directly.
        QApplication::setActiveWindow(&w);
        // Every student enrolled in 2006, so grade 2006 selects all 33 rows: 33 pages in a single
        // job, since 33 is below 50.
        w.Filter->lineEdit("NJ")->setText("2006");
        ui.clear();
        ui.printed.clear();
        click(w.PCard);
        QCOMPARE(ui.printed.size(), 1);
        QCOMPARE(ui.printed[0].kind, "direct");
        QCOMPARE(ui.printed[0].pages, 33);
        QVERIFY(ui.modalTexts().isEmpty()); // no pause before the 50th card
        const QString cards = pdfLayoutText(ui.printed[0].path);
        QVERIFY2(cards.contains("《国家学生体质健康标准》登记卡") && cards.contains("S32"),
                 qPrintable(cards.left(2000)));
        // Cleared so the grade check below fails.
        w.Filter->lineEdit("NJ")->clear();

        // 打印 and 导出Excel表 under the window title text.
        click(w.BPrint);
        QVERIFY(pdfLayoutText(ui.printed.last().path).contains("学生体标测验成绩统计表"));
        ui.clear();
        ui.printed.clear();
        click(w.SpeedButton6);
        // The export file is named after the report title in the Excel folder, and the message
        // gives its path after a CR LF.
        const QString file = ExcelFolder() + "学生体标测验成绩统计表.xlsx";
        QCOMPARE(ui.messageTexts(), QStringList({"导出成功!\r\n" + file}));

        // Cards need a grade; the year table 学年 and a class, and a teacher.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ui.clear();
        ui.printed.clear();
        // With no grade the card button only shows the message and moves the focus to the 年级 box.
        click(w.PCard);
        QCOMPARE(ui.modalTexts(), QStringList({"打印体质健康卡时请按年级查询！"}));
        QVERIFY(w.Filter->box("NJ")->hasFocus());
        ui.clear();
        ui.printed.clear();
        classes->setCurrentIndex(0);
        // With entry 0 picked, 打印学年体标成绩 asks for a class and focuses the combo.
        click(w.BtnXNCJ);
        QCOMPARE(ui.modalTexts(), QStringList({"请选择体育部班级！"}));
        QVERIFY(classes->hasFocus());
        year->clear();
        ui.clear();
        ui.printed.clear();
        // The year is checked first: entry 0 is still picked, yet the year message comes.
        click(w.BtnXNCJ);
        QCOMPARE(ui.modalTexts(), QStringList({"请录入学年！"}));
        year->setText("2007");
        classes->setCurrentIndex(1);
        ui.clear();
        ui.printed.clear();
        // With year and class set, a director gets neither a message nor a print.
        click(w.BtnXNCJ); // a 主任: nothing
        QVERIFY(ui.messages.isEmpty() && ui.printed.isEmpty());

        // A teacher with a filter and a sort on: his rows only, in grid and figures.
        setCurrentOperator("102002", QStringLiteral("李秀英"), QStringLiteral("教师"));
        // The sort on 总分 and the 学院 filter stay on through the teacher's query.
        clickHeader(w.DBG, QStringLiteral("总分"));
        click(w.SpeedButton4);
        w.DBG->setColumnFilter("XY", "文");
        classes->setCurrentIndex(0);
        w.Filter->lineEdit("XQ")->clear(); // leaving 学年 above filled it
        click(w.BTAdd0);
        // Teacher 102002 owns only S30 to S32, so three rows come back and his figures count
        // three.
        QCOMPARE(w.QP->rowCount(), 3);
        for (int r = 0; r < w.QP->rowCount(); ++r)
            QCOMPARE(w.DBG->cellText(r, "JSID"), "102002");
        QCOMPARE(w.figures().YCRS, 3);
        QCOMPARE(w.charts[17]->total(), 3);
        // His year table of a class: the title of the school year, his rows only.
        classes->setCurrentIndex(classes->findText(QStringLiteral("篮球1班")));
        ui.clear();
        ui.printed.clear();
        click(w.BtnXNCJ);
        QCOMPARE(ui.printed.size(), 1);
        const QString yearTable = pdfLayoutText(ui.printed[0].path);
        QVERIFY2(yearTable.contains("2006--2007学年体标成绩提交表") && yearTable.contains("S31") &&
                     !yearTable.contains("S01") && yearTable.contains("102002李秀英"),
                 qPrintable(yearTable));
        classes->setCurrentIndex(0);
        w.DBG->setColumnFilter("XY", "");

        // Nothing found: the message, and no chart keeps the earlier figures.
        ui.clear();
        ui.printed.clear();
        // S00 belongs to teacher 102001, so this teacher's query finds nothing.
        w.Filter->lineEdit("XH")->setText("S00");
        click(w.BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({"没有满足条件的记录!"}));
        QVERIFY(!w.found());
        for (const RatingPie* pie : std::as_const(w.charts))
            QVERIFY(pie->rows().isEmpty());
        ui.clear();
        ui.printed.clear();
        // Neither pass rates nor charts are printed without rows.
        click(w.SpeedButton3); // nothing without rows
        click(w.PChart);
        QVERIFY(ui.printed.isEmpty());
    }

    // A word typed into 层次 narrows the grid and the cards to that level, an item as well.
    void typedLevel_data() { TestDatabase::addEngineRows(); }
    void typedLevel()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        // One student per level, each with a single 及格 row of 75.
        const QStringList levels = {QStringLiteral("本科"), QStringLiteral("专科"),
                                    QStringLiteral("高职")};
        for (int i = 0; i < levels.size(); ++i) {
            const QString xh = QStringLiteral("L%1").arg(i);
            fx.student(xh, 2006, {{"BZK", levels[i]}});
            fx.row(QStringLiteral("102001.2007.000%1").arg(i), xh, 102001, 75.0,
                   QStringLiteral("及格"));
        }
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        TFQtbcj w(db.dm());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClicks(w.Filter->lineEdit("NJ"), "2006");
        QComboBox* level = w.Filter->comboBox("CC");
        // 层次 is an editable combo, so a word can be typed into it.
        QVERIFY(level && level->lineEdit());
        for (const QString& word : {QStringLiteral("高职"), QStringLiteral("本科")}) {
            level->lineEdit()->selectAll();
            // selectAll then Backspace empties the box before the next word is typed.
            QTest::keyClick(level->lineEdit(), Qt::Key_Backspace);
            typeText(level->lineEdit(), word);
            click(w.BTAdd0);
            const QString xh = QStringLiteral("L%1").arg(levels.indexOf(word));
            QCOMPARE(w.QP->rowCount(), 1);
            QCOMPARE(w.DBG->cellText(0, "XH"), xh);
            // The caption quotes the typed level after the grade, as in 2006级'高职'.
            QCOMPARE(w.conditionCaption(), "2006级'" + word + "'");
            ui.printed.clear();
            click(w.PCard);
            QCOMPARE(ui.printed.size(), 1);
            // One row gives one card of one page, which holds its XH.
            QCOMPARE(ui.printed[0].pages, 1);
            QVERIFY(pdfLayoutText(ui.printed[0].path).contains(xh));
        }
    }

    // 120 cards: three jobs, the pause after cards 50 and 100.
    void cardsInJobs_data() { TestDatabase::addEngineRows(); }
    void cardsInJobs()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        for (int i = 0; i < 120; ++i) {
            const QString xh = QStringLiteral("C%1").arg(i, 3, 10, QChar(u'0'));
            fx.student(xh);
            fx.row(QStringLiteral("102001.2007.%1").arg(i, 4, 10, QChar(u'0')), xh, 102001, 75.0,
                   QStringLiteral("及格"));
        }
        // Another teacher's student of the grade gets no card from this teacher.
        fx.student("D1");
        fx.row("102002.2007.0001", "D1", 102002, 75.0, QStringLiteral("及格"));
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102001", QStringLiteral("王建国"), QStringLiteral("教师"));
        TFQtbcj w(db.dm());
        w.show();
        QTest::keyClicks(w.Filter->lineEdit("NJ"), "2006");
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 120);
        ui.clear();
        // 120 cards split as 50 + 50 + 20, with the pause message after each full job of 50.
        click(w.PCard);
        QCOMPARE(ui.modalTexts(), QStringList(2, "暂停打印,请检查打印墨盒或纸张..."));
        QCOMPARE(ui.printed.size(), 3);
        QCOMPARE(ui.printed[0].pages, 50);
        QCOMPARE(ui.printed[1].pages, 50);
        QCOMPARE(ui.printed[2].pages, 20);
        // The pauses come between the jobs.
        QStringList order;
        // Events are reduced to job and pause markers so only their order is compared.
        for (const QString& e : std::as_const(ui.events)) {
            if (e.startsWith("print:") || e.contains("暂停打印"))
                order << (e.startsWith("print:") ? "job" : "pause");
        }
        QCOMPARE(order, QStringList({"job", "pause", "job", "pause", "job"}));
        // D1 belongs to teacher 102002, so none of this teacher's jobs includes it, the last one
        // included.
        QVERIFY(!pdfLayoutText(ui.printed[2].path).contains("D1"));
    }

    // A teacher's card of a student whose first years another teacher recorded prints no
    // 毕业成绩 (it would count those years as 0); the director's prints the whole record's.
    void cardOfAWithheldYear_data() { TestDatabase::addEngineRows(); }
    void cardOfAWithheldYear()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        fx.student("W1");
        // W1 was recorded by teacher 102002 for 2007 to 2009 and by 102001 for 2010 only.
        fx.row("102002.2007.0001", "W1", 102002, 46.5, QStringLiteral("不及格"), 2007);
        fx.row("102002.2008.0001", "W1", 102002, 58.8, QStringLiteral("不及格"), 2008);
        fx.row("102002.2009.0001", "W1", 102002, 60.1, QStringLiteral("及格"), 2009);
        fx.row("102001.2010.0001", "W1", 102001, 65.5, QStringLiteral("及格"), 2010);
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFQtbcj w(db.dm());
        w.show();
        QTest::keyClicks(w.Filter->lineEdit("NJ"), "2006");

        setCurrentOperator("102001", QStringLiteral("王建国"), QStringLiteral("教师"));
        click(w.BTAdd0);
        // The teacher sees only his 2010 row.
        QCOMPARE(w.QP->rowCount(), 1);
        click(w.PCard);
        QCOMPARE(ui.printed.size(), 1);
        const QString own = pdfLayoutText(ui.printed[0].path);
        // His card carries his 2010 total 65.5 but not the 2007 total 46.5.
        QVERIFY2(own.contains("65.5") && !own.contains("46.5") && !own.contains("32.75"),
                 qPrintable(own));

        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        click(w.BTAdd0);
        // The director's query returns all four years of W1.
        QCOMPARE(w.QP->rowCount(), 4);
        click(w.PCard);
        QCOMPARE(ui.printed.size(), 2);
        const QString all = pdfLayoutText(ui.printed[1].path);
        // The whole record's card shows the 2007 total as well.
        QVERIFY2(all.contains("46.5") && all.contains("60.32"), qPrintable(all));
    }
};

QTEST_MAIN(TestFitnessWindow)
#include "tst_fitness_window.moc"
