/*
 * Qt Test suite for the fitness report classes. It builds synthetic students from QSqlRecord rows,
 * asks each report for its cell texts, then writes real PDFs into temporary directories and reads
 * them back with the external pdfinfo and pdftotext tools to check page counts, page size and
 * printed text. The helpers build the data: record turns a map into a typed record, yearRow gives
 * one rated year, card fills a HealthCard and rowOf looks up table rows by label. cardJobs drives
 * PrintCardsInJobs through a ScriptedInteraction, which records the messages shown and the
 * documents printed.
 */
#include "grid/card_jobs.h"
#include "grid/fitness_reports.h"
#include "support/scripted_interaction.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlField>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the tool, waits up to 60 s and returns its stdout as UTF-8. Exit status, stderr and the
// wait result are not checked, so a tool that cannot start shows up only as empty output in the
// assertions that use it.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text with blanks squeezed to one.
QString pdfText(const QString& pdf)
{
    // "-layout" keeps each table row on one text line, and "-" sends the text to stdout. Pages
    // stay separated by form feeds, which callers split on. Squeezing blanks lets patterns such as
    // "总评价 40 40" match whatever the column widths are.
    return run("pdftotext", {"-layout", pdf, "-"}).replace(QRegularExpression("[ \\t]+"), " ");
}

int pdfPages(const QString& pdf)
{
    // pdfinfo prints a "Pages:" line. If the pattern does not match, the capture is empty and
    // toInt yields 0, so a missing or broken PDF fails the page comparison.
    return QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf})).captured(1).toInt();
}

QSqlRecord record(const QVariantMap& values)
{
    // Each field takes the metatype of its value, so a QVariant built from QMetaType::Double
    // becomes a null double field. QVariantMap iterates in key order, so the fields come out
    // sorted by name; readers look them up by name.
    QSqlRecord r;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        r.append(QSqlField(it.key(), it.value().metaType()));
        r.setValue(it.key(), it.value());
    }
    return r;
}

// A year's rated row as scoring leaves it; `extra` overrides or adds columns.
QSqlRecord yearRow(double zf, const QString& dj, const QVariantMap& extra = {})
{
    // The CJ, DF and PJ columns of each item are what the cards print. For example, QMCJ 3.5, QMDF
    // 16 and QMPJ 良好 give the "3.50", "16", "良好" cells expected in fourYearCardCells. The four
    // trailing CJ columns are null doubles. zf feeds both TBZF and ZF.
    QVariantMap v{{"SGTZCJ", 21.3},
                  {"SGTZDF", 15.0},
                  {"SGTZPJ", QStringLiteral("正常体重")},
                  {"FHLCJ", 4200.0},
                  {"FHLDF", 12.0},
                  {"FHLPJ", QStringLiteral("良好")},
                  {"WSCJ", 7.1},
                  {"WSDF", 16.0},
                  {"WSPJ", QStringLiteral("良好")},
                  {"QQCJ", 15.5},
                  {"QQDF", 8.0},
                  {"QQPJ", QStringLiteral("及格")},
                  {"TYCJ", 240.0},
                  {"TYDF", 9.0},
                  {"TYPJ", QStringLiteral("良好")},
                  {"YTCJ", 12.0},
                  {"YTDF", 8.0},
                  {"YTPJ", QStringLiteral("及格")},
                  {"QMCJ", 3.5},
                  {"QMDF", 16.0},
                  {"QMPJ", QStringLiteral("良好")},
                  {"YTJFCJ", 0.0},
                  {"YTJFDF", 0.0},
                  {"QMJFCJ", 0.2},
                  {"QMJFDF", 0.0},
                  {"BBJFCJ", 0.0},
                  {"BBJFDF", 0.0},
                  {"YWJFCJ", 0.0},
                  {"YWJFDF", 0.0},
                  {"TBZF", zf},
                  {"ZF", zf},
                  {"DJ", dj},
                  {"JSXM", QStringLiteral("王建国")},
                  {"SG", 1.75},
                  {"TZ", 65.2},
                  {"TJCJ", QVariant(QMetaType(QMetaType::Double))},
                  {"WLCJ", QVariant(QMetaType(QMetaType::Double))},
                  {"BBCJ", QVariant(QMetaType(QMetaType::Double))},
                  {"YWCJ", QVariant(QMetaType(QMetaType::Double))}};
    // insert replaces an existing key, so `extra` can override a default, for example {"QMCJ",
    // 3.05}, as well as add a column.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    return record(v);
}

HealthCard card(const QString& id, const QList<std::optional<QSqlRecord>>& years)
{
    HealthCard c;
    // Positional initialization, so the order must match the student struct's members. Several of
    // these strings (id, name, 2004-05, 河北省, IC7788) are searched for in the printed PDFs.
    c.student = {id,
                 QStringLiteral("张小明"),
                 QStringLiteral("男"),
                 QStringLiteral("回族"),
                 QStringLiteral("2004-05"),
                 QStringLiteral("文学院"),
                 QStringLiteral("汉语言"),
                 QStringLiteral("中文系"),
                 QStringLiteral("中文2301"),
                 QStringLiteral("河北省"),
                 QStringLiteral("保定市"),
                 QStringLiteral("清苑县"),
                 QStringLiteral("IC7788"),
                 QStringLiteral("本科"),
                 2023};
    // Slots past the end of `years` keep the HealthCard default. A std::nullopt entry marks a
    // missing year, which the tests expect to print as empty cells.
    for (qsizetype k = 0; k < years.size(); ++k)
        c.years[size_t(k)] = years[k];
    return c;
}

// Returns the cells after the label, or an empty list if there is no match. `occurrence` picks
// among rows that share a label: the post-decrement skips matches until it reaches zero. For
// example, with 1 the first match turns it to 0 and the second match is returned.
QStringList rowOf(const QList<QStringList>& rows, const QString& label, int occurrence = 0)
{
    for (const QStringList& row : rows) {
        if (row.first() == label && occurrence-- == 0)
            return row.mid(1);
    }
    return {};
}

} // namespace

// QtTest runs these private slots as test functions in declaration order. A slot named X_data
// fills the table rows for X.
class TestFitnessReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any report is built, so every test sees the same font setting.
    void initTestCase() { qputenv("ORVANE_REPORT_FONTS", "fallback"); }

    // Cell texts: run times with two decimals, bonus 0 empty and 0.2 as 0.20, the counted
    // bonus as stored (0 prints 0), a missing year empty.
    void fourYearCardCells()
    {
        // Four years: year 3 is missing, year 2 adds a 引体向上 bonus, and year 4 changes the run time
        // to 3.05 and clears the 1000米 bonus.
        const HealthCard c = card(
            "23001", {yearRow(70, "良好"), yearRow(80, "良好", {{"YTJFCJ", 2.0}, {"YTJFDF", 4.0}}),
                      std::nullopt, yearRow(85, "良好", {{"QMCJ", 3.05}, {"QMJFCJ", 0.0}})});
        const QList<QStringList> rows = FourYearCardReport::tableTexts(c);
        // The expected row count covers items, bonus rows and the signature rows.
        QCOMPARE(rows.size(), 19);
        // Twelve cells are 4 years × (score, points, rating). The missing year 3 gives three empty
        // cells.
        QCOMPARE(rowOf(rows, "1000米跑(男)（分•秒）"),
                 QStringList({"3.50", "16", "良好", "3.50", "16", "良好", "", "", "", "3.05", "16",
                              "良好"}));
        QCOMPARE(rowOf(rows, "体重指数（BMI）（千克/米2）").mid(0, 3),
                 QStringList({"21.3", "15", "正常体重"}));
        QCOMPARE(rowOf(rows, "800米跑(女)（分•秒）").mid(0, 3), QStringList({"", "", ""}));
        // One 成绩/附加分 header pair per year.
        QCOMPARE(rowOf(rows, "加分指标"), QStringList({"成绩", "附加分", "成绩", "附加分", "成绩",
                                                       "附加分", "成绩", "附加分"}));
        // Bonus rows come after the items: the second 引体向上 and 1000米 rows.
        QCOMPARE(rowOf(rows, "引体向上(男)（次）", 1),
                 QStringList({"0", "", "2", "4.00", "", "", "0", ""}));
        // Year 4 overrides QMJFCJ to 0, so its pair is empty, while years 1 and 2 print the
        // default 0.2 as 0.20.
        QCOMPARE(rowOf(rows, "1000米跑(男)（分•秒）", 1),
                 QStringList({"0.20", "", "0.20", "", "", "", "", ""}));
        // TBZF and ZF both come from zf, so 标准分 and 学年总分 carry the same numbers. Whole values
        // print without decimals.
        QCOMPARE(rowOf(rows, "标准分"), QStringList({"70", "80", "", "85"}));
        QCOMPARE(rowOf(rows, "学年总分"), QStringList({"70", "80", "", "85"}));
        QCOMPARE(rowOf(rows, "等级评定"), QStringList({"良好", "良好", "", "良好"}));
        // JSXM supplies the teacher signature. yearRow has no counsellor column, so 辅导员签字 is all
        // empty.
        QCOMPARE(rowOf(rows, "体育教师签字"), QStringList({"王建国", "王建国", "", "王建国"}));
        QCOMPARE(rowOf(rows, "辅导员签字"), QStringList({"", "", "", ""}));
    }

    // The printed card: headings, labels, values, the graduation score, the date and the seal.
    void fourYearCardPdf()
    {
        // Three cards. 23002 has fractional totals that test rounding, and 23003 has a year-4
        // total of 0.
        const QList<HealthCard> cards = {
            card("23001", {yearRow(70, "良好"), yearRow(80, "良好"), yearRow(90, "优秀"),
                           yearRow(85, "良好")}),
            card("23002", {yearRow(60.73, "及格"), yearRow(58.66, "不及格"), yearRow(60.58, "及格"),
                           yearRow(60.01, "及格")}),
            card("23003", {yearRow(70, "良好"), yearRow(80, "良好"), yearRow(90, "优秀"),
                           yearRow(0, "不及格")})};
        // The date argument appears on the card as "2007年06月01日".
        const FourYearCardReport report(QStringLiteral("北方示范学院"), cards, QDate(2007, 6, 1));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("cards.pdf");
        // writePdf returns the page count, expected here as one page per card and checked against
        // pdfinfo.
        QCOMPARE(report.writePdf(pdf), 3);
        QCOMPARE(pdfPages(pdf), 3);
        // 842 × 595 pt is A4 in landscape. The seven-year card below expects portrait.
        QVERIFY(run("pdfinfo", {pdf}).contains("842 x 595 pts (A4)"));

        // value(0) returns an empty string if the text is empty, so the loop fails cleanly rather
        // than crashing.
        const QString first = pdfText(pdf).split(u'\f').value(0);
        for (const char* expected : {"《国家学生体质健康标准》登记卡",
                                     "北方示范学院",
                                     "姓 名",
                                     "张小明",
                                     "学 号",
                                     "23001",
                                     "院 系",
                                     "文学院",
                                     "民 族",
                                     "回族",
                                     "出生日期",
                                     "2004-05",
                                     "单项指标",
                                     "大一",
                                     "大四",
                                     "毕业成绩",
                                     "体重指数（BMI）（千克/米2）",
                                     "坐位体前屈(厘米）",
                                     "1分钟仰卧起坐(女)（次）",
                                     "800米跑(女)（分•秒）",
                                     "标准分",
                                     "加分指标",
                                     "附加分",
                                     "学年总分",
                                     "等级评定",
                                     "体育教师签字",
                                     "辅导员签字",
                                     "王建国",
                                     "3.50",
                                     "0.20",
                                     "正常体重",
                                     "82.50",
                                     "学校盖章",
                                     "2007年06月01日"})
            QVERIFY2(first.contains(QString::fromUtf8(expected)), expected);
        // The expected "82.50" on page one matches 85 × 0.5 + mean(70, 80, 90) × 0.5 = 42.5 + 40.
        const QStringList pages = pdfText(pdf).split(u'\f');
        // By the same arithmetic, 60.01 × 0.5 + mean(60.73, 58.66, 60.58) × 0.5 = 30.005 + 29.995
        // = 60.000. The card must show 60.00, never 59.99.
        QVERIFY2(pages[1].contains("23002") && pages[1].contains("60.00"), qPrintable(pages[1]));
        QVERIFY(!pages[1].contains("59.99"));
        // Year-4 total 0: no graduation score on the third card.
        QVERIFY(pages[2].contains("23003"));
        QVERIFY(!pages[2].contains("82.50") && !pages[2].contains("45.00"));
    }

    void sevenYearCard()
    {
        // Seven slots. Years 2, 4, 5 and 6 are missing, and year 7 clears the teacher name.
        const HealthCard c =
            card("23001", {yearRow(70, "良好"), std::nullopt, yearRow(90, "优秀"), std::nullopt,
                           std::nullopt, std::nullopt, yearRow(66, "及格", {{"JSXM", QString()}})});
        const QList<QStringList> rows = SevenYearCardReport::tableTexts(c);
        // The seven-year card uses its own row labels. Each present year shows the run time 3.50
        // and each missing year shows an empty cell.
        QCOMPARE(rowOf(rows, "1000米跑（男）*"),
                 QStringList({"3.50", "", "3.50", "", "", "", "3.50"}));
        QCOMPARE(rowOf(rows, "身高"), QStringList({"1.75", "", "1.75", "", "", "", "1.75"}));
        // Empty for all seven years, including the present ones.
        QCOMPARE(rowOf(rows, "握力*"), QStringList({"", "", "", "", "", "", ""}));
        QCOMPARE(rowOf(rows, "评价等级"), QStringList({"良好", "", "优秀", "", "", "", "及格"}));
        // Year 7's empty JSXM leaves its signature cell blank.
        QCOMPARE(rowOf(rows, "体育教师签字"),
                 QStringList({"王建国", "", "王建国", "", "", "", ""}));

        // One page per student, also for a student without a year-1 row.
        const SevenYearCardReport report(QStringLiteral("北方示范学院"),
                                         {c, card("23002", {std::nullopt, yearRow(75, "及格")})});
        QTemporaryDir dir;
        const QString pdf = dir.filePath("seven.pdf");
        // One page per student, including 23002, whose first slot is empty.
        QCOMPARE(report.writePdf(pdf), 2);
        QVERIFY(run("pdfinfo", {pdf}).contains("595 x 842 pts (A4)"));
        const QStringList pages = pdfText(pdf).split(u'\f');
        for (const char* expected : {"北方示范学院",
                                     "学生体质健康标准登记卡",
                                     "省（自治区、",
                                     "直辖市）",
                                     "河北省",
                                     "地（市、",
                                     "区、盟）",
                                     "保定市",
                                     "县（旗）",
                                     "清苑县",
                                     "IC卡号",
                                     "IC7788",
                                     "出生年月",
                                     "2004-05",
                                     "中文2301",
                                     "年 级",
                                     "项 目",
                                     "一年级",
                                     "七年级",
                                     "台阶实验",
                                     "仰卧起坐（女）*",
                                     "学年得分",
                                     "班主任签字",
                                     "3.50",
                                     "66",
                                     "注：1、带*号为选择项目，根据《标准》的要求进行选择。",
                                     "学校公章"})
            QVERIFY2(pages[0].contains(QString::fromUtf8(expected)), expected);
        // 23002's only year is slot 2, which totals 75.
        QVERIFY(pages[1].contains("23002") && pages[1].contains("75"));
    }

    void statisticsTable()
    {
        // Two items rated 优秀 and 及格 only: two rating columns and 测试人数合计.
        const StatisticsTableReport two(
            QStringLiteral("日期从2027-01-01至2027-06-30"), QStringLiteral("北方示范学院2027学年"),
            RatingCrossTable::of(
                {{"跳远", "及格", 3}, {"肺活量", "优秀", 2}, {"跳远", "优秀", 1}}));
        // Only ratings that occur become columns, and 优秀 comes before 及格 even though 及格 is given
        // first. The total column sums each row, for example 跳远 1 + 3 = 4. An absent pair is an
        // empty cell, not 0.
        QCOMPARE(two.cellTexts(), QList<QStringList>({{"", "优秀", "及格", "测试人数合计"},
                                                      {"跳远", "1", "3", "4"},
                                                      {"肺活量", "2", "", "2"}}));
        // The document title is the second argument followed by 体标成绩统计表.
        QCOMPARE(two.documentTitle(), QString("北方示范学院2027学年体标成绩统计表"));

        // The item " 总评价 " carries surrounding spaces. The ordering check below expects it in the
        // last row.
        const StatisticsTableReport all(QStringLiteral("日期从2027-01-01至2027-06-30"),
                                        QStringLiteral("北方示范学院2027学年"),
                                        RatingCrossTable::of({{" 总评价 ", "良好", 40},
                                                              {"BMI", "正常体重", 30},
                                                              {"1000米", "优秀", 12},
                                                              {"坐位体前屈", "不及格", 2},
                                                              {"肺活量", "优秀", 7}}));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("table.pdf");
        QCOMPARE(all.writePdf(pdf), 1);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("日期从2027-01-01至2027-06-30"), qPrintable(text));
        QVERIFY(text.contains("北方示范学院2027学年体标成绩统计表"));
        QVERIFY(text.contains("测试人数合计"));
        // Rows in descending order of the item text: 总评价 last.
        qsizetype at = -1;
        // indexOf finds the first occurrence of each item in the squeezed text, and each must come
        // after the previous one.
        for (const char* item : {"坐位体前屈", "肺活量", "BMI", "1000米", "总评价"}) {
            const qsizetype next = text.indexOf(QString::fromUtf8(item));
            QVERIFY2(next > at, item);
            at = next;
        }
        // With a single rating, the 总评价 row shows its count and then the same number as its total.
        QVERIFY(text.contains(QRegularExpression("总评价 40 40")));
    }

    void submissionTable()
    {
        // Year 2007 is labelled as the 2006--2007 school year.
        QCOMPARE(YearSubmissionReport::titleFor("北方示范学院", 2007),
                 QStringList({"北方示范学院", "2006--2007学年体标成绩提交表"}));
        QList<QSqlRecord> rows;
        // Seventy rows are enough to force a second page. Ids are zero-padded to three digits,
        // from 230000 to 230069.
        for (int i = 0; i < 70; ++i)
            rows.append(record({{"XH", QStringLiteral("230%1").arg(i, 3, 10, QChar(u'0'))},
                                {"XSXM", QStringLiteral("学生%1").arg(i)},
                                {"SG", 1.72},
                                {"TZ", 60.5},
                                {"FHLCJ", 3900.0},
                                {"TYCJ", 235.0},
                                {"QQCJ", 12.4},
                                {"WSCJ", 7.2},
                                {"YTCJ", 9.0},
                                {"YWCJ", QVariant(QMetaType(QMetaType::Double))},
                                {"QMCJ", i == 0 ? 3.5 : 4.05},
                                {"BBCJ", QVariant(QMetaType(QMetaType::Double))},
                                {"TBZF", 78.6}}));
        const YearSubmissionReport report(YearSubmissionReport::titleFor("北方示范学院", 2007),
                                          "102001王建国", "202609", "篮球1班", rows);
        QCOMPARE(
            report.cellTexts().value(0),
            QStringList({"学号", "姓名", "身高", "体重", "肺活量", "立定跳远", "坐位体前屈",
                         "50米跑", "引体向上", "仰卧起坐", "1000米跑", "800米跑", "体标总分"}));
        // Stored numbers print without trailing zeros (3900, 9) except the run time, which gets
        // two decimals (3.50). Null doubles print empty.
        QCOMPARE(report.cellTexts().value(1),
                 QStringList({"230000", "学生0", "1.72", "60.5", "3900", "235", "12.4", "7.2", "9",
                              "", "3.50", "", "78.6"}));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("year.pdf");
        const int pages = report.writePdf(pdf);
        // The test does not fix the exact page count, only that it agrees with pdfinfo.
        QVERIFY(pages >= 2);
        QCOMPARE(pdfPages(pdf), pages);
        const QStringList texts = pdfText(pdf).split(u'\f');
        for (const char* expected : {"北方示范学院", "2006--2007学年体标成绩提交表", "教师代码姓名",
                                     "102001王建国", "学期", "202609", "班级", "篮球1班", "学号",
                                     "姓名", "身高", "体重", "230000", "3.50", "4.05"})
            QVERIFY2(texts[0].contains(QString::fromUtf8(expected)), expected);
        // Headings again on the next page; the signatures after the last line only.
        QVERIFY(texts[1].contains("学号") && texts[1].contains("230069"));
        // The signature lines must not appear on the first page, only after the last table line.
        QVERIFY(!texts[0].contains("教师签字："));
        const QString last = texts[pages - 1];
        QVERIFY(last.contains("教师签字：") && last.contains("公体部主任签章："));
    }

    // Cards go out in jobs of 50 with the pause after every 50th card.
    void cardJobs_data()
    {
        // Each row gives the number of cards, the pages of each print job, the message count seen
        // as each job is built, and the total pauses.
        QTest::addColumn<int>("cards");
        QTest::addColumn<QList<int>>("jobPages");
        QTest::addColumn<QList<int>>("pausesBeforeJob"); // pauses shown before each job was made
        QTest::addColumn<int>("pauses");
        // 120 cards give jobs of 50, 50 and 20, with pauses after the 50th and the 100th card.
        // Each job therefore sees one more message than the one before.
        QTest::newRow("120") << 120 << QList<int>{50, 50, 20} << QList<int>{0, 1, 2} << 2;
        // With exactly 100 cards, the pause after the 100th card is still shown even though no job
        // follows.
        QTest::newRow("100") << 100 << QList<int>{50, 50} << QList<int>{0, 1} << 2;
        QTest::newRow("49") << 49 << QList<int>{49} << QList<int>{0} << 0;
        // With no cards, the factory is never called and nothing is printed.
        QTest::newRow("none") << 0 << QList<int>{} << QList<int>{} << 0;
    }
    void cardJobs()
    {
        QFETCH(int, cards);
        QFETCH(QList<int>, jobPages);
        QFETCH(QList<int>, pausesBeforeJob);
        QFETCH(int, pauses);
        QList<HealthCard> list;
        for (int i = 0; i < cards; ++i)
            list.append(
                card(QStringLiteral("23%1").arg(i, 3, 10, QChar(u'0')), {yearRow(70, "良好")}));
        // The scripted interaction records shown messages and printed documents instead of using a
        // real printer. Printed files go to the temporary preview folder, so their paths can be
        // read back below.
        ScriptedInteraction ui;
        QTemporaryDir dir;
        ui.previewFolder = dir.path();
        QList<int> seen;
        QStringList firstIds;
        // The factory captures by reference. It records how many messages had been shown when each
        // job was built, which proves that the pause precedes the next job.
        const int jobs = PrintCardsInJobs(
            ui, list, QStringLiteral("体质健康卡"), [&](const QList<HealthCard>& part) {
                seen.append(int(ui.messages.size()));
                firstIds.append(part.first().student.id);
                return std::make_unique<FourYearCardReport>(QStringLiteral("北方示范学院"), part);
            });
        QCOMPARE(jobs, int(jobPages.size()));
        QCOMPARE(seen, pausesBeforeJob);
        QList<int> printedPages;
        for (const PrintedDocument& d : ui.printed) {
            QCOMPARE(d.kind, QString("direct"));
            QCOMPARE(d.name, QString("体质健康卡"));
            printedPages.append(d.pages);
        }
        QCOMPARE(printedPages, jobPages);
        // Builds a list of `pauses` copies of the pause message.
        QCOMPARE(ui.messageTexts(), QStringList(pauses, "暂停打印,请检查打印墨盒或纸张..."));
        if (cards == 120) {
            QCOMPARE(firstIds, QStringList({"23000", "23050", "23100"}));
            // The third job holds cards 23100 to 23119, so its PDF must include the last id.
            QVERIFY(pdfText(ui.printed[2].path).contains("23119"));
        }
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestFitnessReports)
#include "tst_fitness_reports.moc"
