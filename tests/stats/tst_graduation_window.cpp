/*
 * Drives the graduation-class averages window, TFSettbpjcjtj, through a scripted user session on
 * each database engine. It checks the grid, group captions, chart slices, row colours, printed
 * PDFs and the Excel export against a GraduationAverages service run on the same fixture. A
 * ScriptedInteraction is installed for each test, so messages, modal texts and print jobs can be
 * read back through messageTexts, modalTexts and printed. The second test prints health cards in
 * batches and checks that a teacher's card carries only that teacher's rows. Each query follows a
 * setCurrentOperator call, because the rows returned change with the operator.
 */
#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/graduation_averages.h"
#include "engine/group_figures.h"
#include "grid/data_grid.h"
#include "grid/pie_colors.h"
#include "grid/rating_pie.h"
#include "stats/filter_panel.h"
#include "stats/graduation_window.h"
#include "support/graduation_fixture.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

namespace {

// Written into the app settings in initTestCase; the printed rates table, chart and cards are
// checked for it.
const QString kInstitution = QStringLiteral("北方示范学院");
// The caption fragment expected in printed titles: graduation year 2008, grade 2004 and level 本科,
// the same values the session types into the filter.
const QString kCaption = QStringLiteral("2008毕业班2004级'本科'");

// QTest clicks the widget's centre, so the button emits clicked as it would for a user instead of
// a slot being called directly.
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// The year typed over the spin box's text, as a user does.
void typeYear(QSpinBox* box, const QString& year)
{
    // Focus and select-all make the typed digits replace the current value instead of being
    // inserted into it.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, year);
    // Leaving the box with Tab makes the spin box interpret the typed text, so value() reflects it
    // afterwards.
    QTest::keyClick(box, Qt::Key_Tab);
}

// Looks the level combo up by field name CCC; cards uses it where no local variable holds the
// combo.
QComboBox* level(TFSettbpjcjtj& w)
{
    return w.Filter->comboBox("CCC");
}

// Builds the reference query with the same grade, level and graduation year the session enters.
// The operator condition takes currentOperator() at the time of the call, so call this only after
// the operator that the window queried with has been set.
GraduationAverages service(GraduationList list)
{
    QueryConditions c = GraduationAverages::conditions();
    c.setValue("NJ", "2004");
    c.setValue("CCC", QStringLiteral("本科"));
    c.setValue("BY", "2008");
    return GraduationAverages(c, list, OperatorCondition(currentOperator()));
}

} // namespace

class TestGraduationWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any window is built, so the report code that reads this variable sees it in
        // every test.
        qputenv("ORVANE_REPORT_FONTS", "fallback");
        mutableAppSettings().InstitutionName = kInstitution;
    }

    // One row per database engine; graduationWindow runs once for each.
    void graduationWindow_data() { TestDatabase::addEngineRows(); }
    void graduationWindow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // The fixture returns an empty string on success and error text otherwise, which QVERIFY2
        // prints.
        const QString fixture = InsertGraduatingClass(db.dm().DBConn());
        QVERIFY2(fixture.isEmpty(), qPrintable(fixture));

        ScriptedInteraction ui;
        // Keeps ui installed for the rest of the scope, so every message and print job in this
        // test reaches it.
        ScopedInteraction installed(ui);
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        TFSettbpjcjtj w(db.dm());
        w.resize(1200, 800);
        w.show();
        // The window must be active, or the hasFocus checks after each stopped query would fail.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("毕业班体标平均成绩查询统计"));
        QStringList toolbar;
        for (QPushButton* b :
             {w.BTAdd0, w.SpeedButton2, w.SpeedButton4, w.BPrint, w.PCard, w.PChart, w.SpeedButton3,
              w.SpeedButton6, w.SpeedButton7, w.SpeedButton8})
            toolbar << b->text() + "|" + b->toolTip();
        // Each entry is text|tooltip, so this pins both the button order and their labels.
        QCOMPARE(toolbar.join(u' '),
                 QStringLiteral("查询|查询... 分组|分组... 过滤|过滤... 打印|打印... "
                                "打印体质健康卡|打印体质健康卡... 打印统计图|打印统计图... "
                                "统计合格率|统计合格率... 导出Excel表|导出Excel表... "
                                "显示字段|显示字段... 退出|退出..."));
        QVERIFY(w.RC1->isChecked());
        QCOMPARE(w.BY->value(), 2004);
        QCOMPARE(w.BY->minimum(), 2003);
        QCOMPARE(w.BY->maximum(), 9999);
        QCOMPARE(w.TC->title(), QStringLiteral("毕业班体标平均成绩统计图"));

        // The stops before the query: grade, level, study length, each with its message.
        click(w.BTAdd0);
        // An empty grade stops the query with its message and moves focus to the grade edit.
        QCOMPARE(ui.messageTexts(), QStringList({"请输入年级"}));
        QLineEdit* grade = w.Filter->lineEdit("NJ");
        QVERIFY(grade->hasFocus());
        QTest::keyClicks(grade, "20x04");
        // The non-digit is dropped: "20x04" arrives as "2004".
        QCOMPARE(grade->text(), "2004"); // digits only
        ui.clear();
        click(w.BTAdd0);
        QCOMPARE(ui.messageTexts(), QStringList({"请选择层次!"}));
        QComboBox* level = w.Filter->comboBox("CCC");
        QVERIFY(level->hasFocus());
        QTest::keyClick(level, Qt::Key_Down); // 本科
        QCOMPARE(level->currentText(), QStringLiteral("本科"));
        ui.clear();
        click(w.BTAdd0);
        // Graduation year is still 2004, equal to the grade, so the study-length check fails with
        // an error-kind message and nothing is loaded into QP.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, 1); // ShowErrorMessage, not the information
        QCOMPARE(ui.messages[0].text, GraduationAverages::studyLengthError());
        QVERIFY(w.QP->isEmpty());

        // 2008 minus grade 2004 gives four years, which this level accepts.
        typeYear(w.BY, "2008");
        QCOMPARE(w.BY->value(), 2008);
        ui.clear();
        click(w.BTAdd0);
        // A successful query shows the large-query notice as a non-modal event and raises no modal
        // box.
        QVERIFY(ui.events.contains("notice:" + LargeQueryNotice()));
        QCOMPARE(ui.modalTexts(), QStringList());

        // Grid, footer, colours and chart are the service's.
        GraduationAverages all = service(GraduationList::All);
        QCOMPARE(all.run(db.dm().DBConn()), GraduationAverages::Outcome::Done);
        QCOMPARE(w.QP->rowCount(), 8);
        for (int r = 0; r < w.QP->rowCount(); ++r) {
            const GraduationRow& s = all.rows()[size_t(r)];
            // Row number, shown PJCJ and the band derived from the stored value are joined into
            // one string, so a mismatch prints the whole row.
            QCOMPARE(
                "row " + w.DBG->cellText(r, "XH") + " pjcj=" + w.DBG->cellText(r, "PJCJ") +
                    " band=" + GraduationBand(w.QP->value(r, w.QP->fieldIndex(u"PJCJ")).toDouble()),
                GraduationLine(s));
            QCOMPARE(w.DBG->cellText(r, "XM"), s.XM);
        }
        // Exactly 60.00 falls in 及格, not 不及格.
        QCOMPARE(w.DBG->cellText(4, "PJCJ"), "60.00"); // the noise case, 及格
        QCOMPARE(w.DBG->footerText("XH"), "共8个");
        QList<RatingPie::Row> slices;
        // The first four bands in their fixed order, paired with the service's counts.
        for (int i = 0; i < 4; ++i)
            slices.append({GraduationBands()[i], all.bandCounts()[size_t(i)]});
        QCOMPARE(w.TC->rows(), slices);
        QCOMPARE(slices,
                 QList<RatingPie::Row>({{"不及格", 2}, {"及格", 1}, {"良好", 4}, {"优秀", 1}}));
        const QList<QPieSlice*> pie = w.TC->series()->slices();
        // Each pie slice takes RatingColor of its label, so order and colour agree with the rows
        // list.
        for (qsizetype i = 0; i < pie.size(); ++i)
            QCOMPARE(pie[i]->color(), *RatingColor(slices[i].label));
        // Row colours follow the PJCJ band: green for 93.00, cyan for 82.50 and 75.00, yellow for
        // 60.00, red for 40.00.
        QCOMPARE(shownRowColour(w.DBG, 6, "XM"), QColor(0, 255, 0));   // 93.00
        QCOMPARE(shownRowColour(w.DBG, 0, "XM"), QColor(0, 255, 255)); // 82.50
        QCOMPARE(shownRowColour(w.DBG, 5, "XM"), QColor(0, 255, 255)); // 75.00
        QCOMPARE(shownRowColour(w.DBG, 4, "XM"), QColor(255, 255, 0)); // 60.00
        QCOMPARE(shownRowColour(w.DBG, 1, "XM"), QColor(255, 0, 0));   // 40.00

        // Groups by 性别: the count and the average of PJCJ.
        click(w.SpeedButton2);
        // Grouping is set directly on the grid after the group button, so the captions depend only
        // on the XB field.
        w.DBG->setGroupFields({"XB"});
        QStringList groups;
        for (const DataGrid::DisplayRow& row : w.DBG->displayRows()) {
            if (row.isGroup)
                groups << row.groupText;
        }
        // Seven rows average 73.29 and one 45.00; 7 + 1 matches the 8 rows.
        QCOMPARE(groups, QStringList({"性别: 男 (小计7个 平均成绩73.29分)",
                                      "性别: 女 (小计1个 平均成绩45.00分)"}));
        // Grouping is cleared so later cellText row indexes address data rows, not group headers.
        w.DBG->setGroupFields({});

        // 统计合格率: over every student whatever the list; the list changes rows and chart.
        const auto rates = [&] {
            ui.printed.clear();
            click(w.SpeedButton3);
            return ui.printed.size() == 1 ? pdfLayoutText(ui.printed[0].path)
                                          : QString("no preview");
        };
        const QString allRates = rates();
        // Six of the eight rows fall outside 不及格: 6 / 8 = 75.00%.
        QVERIFY2(allRates.contains(kInstitution + kCaption + "体标平均成绩合格率统计表") &&
                     allRates.contains("实测合格人数 实测人数 实测合格率") &&
                     allRates.contains("6 8 75.00%"),
                 qPrintable(allRates));
        // RC3 leaves the six passing rows (0 不及格), while the rates table still counts all eight.
        click(w.RC3);
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 6);
        QCOMPARE(w.TC->rows(),
                 QList<RatingPie::Row>({{"不及格", 0}, {"及格", 1}, {"良好", 4}, {"优秀", 1}}));
        QVERIFY(rates().contains("6 8 75.00%"));
        // RC2 leaves only the two failing rows, 200402 and 200411, and the rates are unchanged.
        click(w.RC2);
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 2);
        QCOMPARE(w.DBG->cellText(0, "XH"), "200402");
        QCOMPARE(w.DBG->cellText(1, "XH"), "200411");
        QVERIFY(rates().contains("6 8 75.00%"));
        click(w.RC1);
        // Back to the full list, so the printing steps below work on all eight rows.
        click(w.BTAdd0);

        // 打印统计图 twice: the notice each time, the same title both times, put back after.
        ui.clear();
        ui.printed.clear();
        click(w.PChart);
        click(w.PChart);
        // The zoom hint is shown on each press, and each press still prints one direct job.
        QCOMPARE(ui.messageTexts(), QStringList(2, "请点击窗口中的分栏箭头放大图表后打印!"));
        QCOMPARE(ui.printed.size(), 2);
        QCOMPARE(ui.printed[0].kind, "direct");
        const QString chart = pdfLayoutText(ui.printed[0].path);
        QCOMPARE(pdfLayoutText(ui.printed[1].path), chart);
        QVERIFY2(chart.contains(kInstitution) &&
                     chart.contains(kCaption + "---毕业班体标平均成绩统计图"),
                 qPrintable(chart));
        // After printing, the chart title is back to the plain one.
        QCOMPARE(w.TC->title(), GraduationChartTitle());

        // 打印 and 导出Excel表.
        ui.printed.clear();
        click(w.BPrint);
        QCOMPARE(ui.printed.size(), 1);
        QVERIFY(pdfLayoutText(ui.printed[0].path).contains("体标测验平均成绩统计表_张志强"));
        ui.clear();
        click(w.SpeedButton6);
        // The export name ends with the current operator's name, matching the printed title above.
        const QString file = ExcelFolder() + "体标测验平均成绩统计表_张志强.xlsx";
        QCOMPARE(ui.messageTexts(), QStringList({"导出成功!\r\n" + file}));
        QVERIFY(QFile::exists(file));

        // 专科 with four years: "没有相应记录！" once; the buttons that need rows do nothing.
        level->setCurrentText(QStringLiteral("专科"));
        ui.clear();
        click(w.BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({NoRecordsText()}));
        QVERIFY(w.QP->isEmpty());
        QVERIFY(w.TC->rows().isEmpty());
        ui.clear();
        ui.printed.clear();
        // With QP empty, each of these buttons does nothing: no message and no print job.
        for (QPushButton* b : {w.PChart, w.SpeedButton3, w.BPrint, w.PCard, w.SpeedButton6})
            click(b);
        QCOMPARE(ui.messageTexts(), QStringList());
        QCOMPARE(ui.printed.size(), 0);
        level->setCurrentText(QStringLiteral("本科"));

        // A teacher with a sort and a filter on: only his rows.
        setCurrentOperator("102002", QStringLiteral("李秀英"), QStringLiteral("教师"));
        clickHeader(w.DBG, QStringLiteral("平均成绩"));
        click(w.SpeedButton4);
        w.DBG->setColumnFilter("XB", QStringLiteral("男"));
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 1);
        QCOMPARE(w.DBG->cellText(0, "XH"), "200408");
        QCOMPARE(w.DBG->cellText(0, "PJCJ"), "45.00");

        // The super operator finds nothing.
        setCurrentOperator("-1", QStringLiteral("SuperOper"), QString());
        ui.clear();
        click(w.BTAdd0);
        QCOMPARE(ui.modalTexts(), QStringList({NoRecordsText()}));
        QVERIFY(w.QP->isEmpty());

        // SpeedButton8 asks to close by emitting closeRequested exactly once.
        QSignalSpy closing(&w, &TFSettbpjcjtj::closeRequested);
        click(w.SpeedButton8);
        QCOMPARE(closing.size(), 1);
    }

    // 打印体质健康卡: a seven-year card per listed student printed directly in jobs of 50, the
    // pause after cards 50 and 100; a teacher's cards carry only his rows.
    void cards_data() { TestDatabase::addEngineRows(); }
    void cards()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // If the 120-student 2010 class inserts cleanly, the graduating class is added too;
        // fixture keeps the first error met.
        QString fixture = InsertPassingClass(db.dm().DBConn(), 2010, 120, 90);
        if (fixture.isEmpty())
            fixture = InsertGraduatingClass(db.dm().DBConn());
        QVERIFY2(fixture.isEmpty(), qPrintable(fixture));

        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102003", QStringLiteral("张志强"), QStringLiteral("主任"));
        TFSettbpjcjtj w(db.dm());
        w.resize(1200, 800);
        w.show();
        QTest::keyClicks(w.Filter->lineEdit("NJ"), "2010");
        w.Filter->comboBox("CCC")->setCurrentText(QStringLiteral("本科"));
        // 2014 is the grade 2010 plus four years, so the query passes the study-length check.
        typeYear(w.BY, "2014");
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 120);
        ui.clear();
        ui.printed.clear();
        click(w.PCard);
        const QString pause = QStringLiteral("暂停打印,请检查打印墨盒或纸张...");
        // 120 cards print as jobs of 50, 50 and 20, with a pause box after card 50 and after card
        // 100.
        QCOMPARE(ui.modalTexts(), QStringList({pause, pause}));
        QCOMPARE(ui.printed.size(), 3);
        QStringList jobs;
        for (const PrintedDocument& d : std::as_const(ui.printed))
            jobs << d.kind + ":" + QString::number(d.pages);
        QCOMPARE(jobs, QStringList({"direct:50", "direct:50", "direct:20"}));
        // Pages are split on form feeds, so index 49 is the 50th card and index 19 of the third
        // job is card 120.
        const QStringList pages = pdfLayoutText(ui.printed[0].path).split(u'\f');
        QVERIFY2(pages[0].contains(kInstitution) && pages[0].contains("学生体质健康标准登记卡") &&
                     pages[0].contains("2010001") && pages[0].contains(QStringLiteral("学生01")),
                 qPrintable(pages[0]));
        QVERIFY(pages[49].contains("2010050"));
        QVERIFY(pdfLayoutText(ui.printed[2].path).split(u'\f')[19].contains("2010120"));

        // Another teacher's year rows never reach a teacher's card: 200408's graduation row is
        // 102001's, his 2005 row 102002's.
        level(w)->setCurrentText(QStringLiteral("本科"));
        w.Filter->lineEdit("NJ")->clear();
        QTest::keyClicks(w.Filter->lineEdit("NJ"), "2004");
        typeYear(w.BY, "2008");
        setCurrentOperator("102002", QStringLiteral("李秀英"), QStringLiteral("教师"));
        click(w.BTAdd0);
        QCOMPARE(w.QP->rowCount(), 1);
        ui.printed.clear();
        click(w.PCard);
        QCOMPARE(ui.printed.size(), 1);
        const QString card = pdfLayoutText(ui.printed[0].path);
        QVERIFY2(card.contains("200408") && card.contains(QStringLiteral("一年级")),
                 qPrintable(card));
        // Word boundaries and an optional .00 match 90 or 90.00 but not a longer number containing
        // it; 96 must be absent.
        QVERIFY2(card.contains(QRegularExpression("\\b90(\\.00)?\\b")) &&
                     !card.contains(QRegularExpression("\\b96(\\.00)?\\b")),
                 qPrintable(card));
    }
};

// Creates the QApplication the widgets need and runs each slot with its data rows; the moc include
// is needed because the class is declared in this file.
QTEST_MAIN(TestGraduationWindow)
#include "tst_graduation_window.moc"
