/*
 * Runs the fitness statistics against a small school inserted through FitnessFixture, on SQLite
 * and also on PostgreSQL when a server is reachable. The run helper turns box values into query
 * conditions and builds FitnessStats from them, the operator's scope and an optional date range.
 * It then reads the listed rows, the summary figures and the cross table, each as text lines, so
 * every expectation compares as a string list. The cases cover operator scopes, box filters, a
 * quote inside a bound value, whole-day date ranges, the ordering of rating words and the class
 * year table.
 */
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/fitness_fixture.h"
#include "engine/fitness_stats.h"
#include "support/test_database.h"

#include <QtTest>

namespace {

const CurrentOperator kDirector{
    "102003", "102003", QStringLiteral("张志强"), QStringLiteral("主任"), {}};
const CurrentOperator kWang{
    "102001", "102001", QStringLiteral("王建国"), QStringLiteral("教师"), {}};
const CurrentOperator kLi{"102002", "102002", QStringLiteral("李秀英"), QStringLiteral("教师"), {}};
// The super operator has id "-1" and no second field. Every query below expects it to get no
// statement at all.
const CurrentOperator kSuper{"-1", {}, QStringLiteral("SuperOper"), {}, {}};

QVariant noNumber()
{
    // This is a null variant of type double, since no value is copied in. The fixture uses it to
    // store NULL in a numeric column rather than zero, which is why r3 shows "zf=" empty.
    return QVariant(QMetaType(QMetaType::Double));
}
QVariant noText()
{
    // This is the text counterpart, used where a string column such as MS or MZ must hold NULL
    // rather than an empty string.
    return QVariant(QMetaType(QMetaType::QString));
}

// Each member is the line-per-item text form of one part of a run, so a test compares whole runs
// with QCOMPARE on string lists.
struct Run
{
    QStringList rows;
    QStringList figures;
    QStringList table; // the statistics table's cells
};

Run run(TestDatabase& db, const CurrentOperator& op, const QVariantMap& boxes = {},
        std::optional<std::pair<QDate, QDate>> dates = std::nullopt)
{
    QueryConditions c = FitnessStats::conditions();
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        // A refused box only logs a warning. The case goes on and fails later as a mismatch in
        // rows or figures, so the cause has to be read from the log.
        if (!c.setValue(it.key(), it.value().toString()))
            qWarning() << "box refused" << it.key();
    }
    const FitnessStats stats(c, OperatorCondition(op), dates);
    Run r;
    Dataset rows;
    // The dataset needs the test connection and its dialect before openRows can fill it.
    rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
    if (stats.openRows(rows, db.dm().DBConn())) {
        for (int i = 0; i < rows.rowCount(); ++i)
            r.rows << FitnessRowLine(rows, i);
    } else {
        // On failure the rows hold a single "failed: " line followed by the dataset's error. For
        // the super operator that error is empty, which gives exactly "failed: ".
        r.rows << QStringLiteral("failed: ") + rows.lastError();
    }
    QString error;
    const auto f = stats.figures(db.dm().DBConn(), &error);
    if (!f)
        r.figures << QStringLiteral("failed: ") + error;
    else {
        r.figures = FitnessFiguresLines(*f);
        // The cross table is built only from figures that succeeded, so a failed run leaves the
        // table empty.
        r.table = FitnessTableLines(RatingCrossTable::of(f->tableCells()));
    }
    return r;
}

} // namespace

class TestFitnessStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratingOrder()
    {
        QStringList words = {
            QStringLiteral("肥    胖"), QStringLiteral("中等"),     QStringLiteral("不及格"),
            QStringLiteral("优秀"),     QStringLiteral("正常体重"), QStringLiteral("较低体重"),
            QStringLiteral("超    重"), QStringLiteral("营养不良"), QStringLiteral("及格"),
            QStringLiteral("A级"),      QStringLiteral("良好")};
        // The expected order puts the four grade words first, then the four body-weight words,
        // then 营养不良, then everything else. The padded spellings must match with their inner spaces
        // kept.
        std::sort(words.begin(), words.end(), RatingBefore);
        // Other words in GBK order: "A级" (ASCII) before 中等.
        QCOMPARE(words, QStringList({"优秀", "良好", "及格", "不及格", "正常体重", "较低体重",
                                     "超    重", "肥    胖", "营养不良", "A级", "中等"}));
    }

    // One school, the operators and conditions as a table of cases on both engines.
    void rowsAndFigures_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QVariantMap>("boxes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("figures");

        const QString r1 =
            "row 102001.2007.01 xh=S1 njbh=41 bh=200601 xbdm=1 dm=01 zf=82.5 dj=良好";
        const QString r2 = "row 102001.2007.02 xh=S2 njbh=41 bh=0602 xbdm=2 dm= zf=55 dj=不及格";
        const QString r3 = "row 102001.2008.03 xh=S3 njbh=42 bh=200601 xbdm=1 dm=01 zf= dj=不及格";
        const QString r5 = "row 102002.2007.05 xh=S5 njbh=41 bh=200601 xbdm=1 dm=01 zf=91 dj=优秀";
        const QString r7 = "row 102001.2007.07 xh=S7 njbh=41 bh=200601 xbdm=1 dm= zf=0 dj=不及格";
        // Cases are added once per engine, and the PostgreSQL cases are left out when no server is
        // available.
        for (const QVariant& e :
             QList<QVariant>{int(Dialect::Kind::SQLite), int(Dialect::Kind::PostgreSQL)}) {
            const int engine = e.toInt();
            if (engine == int(Dialect::Kind::PostgreSQL) && !TestDatabase::postgresAvailable())
                continue;
            const char* name = engine == int(Dialect::Kind::SQLite) ? "sqlite" : "postgresql";
            // The helper names each row "<engine> <case>" and pushes the engine value first,
            // matching the column order declared above.
            const auto row = [&](const char* c) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, c))) << engine;
            };
            // Worked example: rows r1, r2, r3, r5 and r7 give YCRS 5. SCRS is 3, because r3 (NULL
            // total) and r7 (total 0) are not counted. HGRS is 2 (r1 and r5), and WCRS is 5−3=2.
            // So due is 2/5=40.00% and tested is 2/3=66.67%. S4 and S6 appear nowhere.
            row("director without conditions")
                << QString("director") << QVariantMap{} << QStringList{r1, r2, r3, r5, r7}
                << QStringList{"rates HGRS=2 YCRS=5 SCRS=3 WCRS=2 due=40.00% tested=66.67%",
                               "slice SGTZPJ|正常体重=2",
                               "slice SGTZPJ|-1=1",
                               "slice QMPJ|及格=1",
                               "slice FHLPJ|良好=1",
                               "slice FHLPJ|-1=1",
                               "slice WSPJ|优秀=1",
                               "slice DJ|优秀=1",
                               "slice DJ|良好=1",
                               "slice DJ|不及格=3"};
            // Only his rows, in the grid and in every figure.
            row("teacher") << QString("wang") << QVariantMap{} << QStringList{r1, r2, r3, r7}
                           << QStringList{
                                  "rates HGRS=1 YCRS=4 SCRS=2 WCRS=2 due=25.00% tested=50.00%",
                                  "slice SGTZPJ|正常体重=1",
                                  "slice SGTZPJ|-1=1",
                                  "slice QMPJ|及格=1",
                                  "slice FHLPJ|良好=1",
                                  "slice FHLPJ|-1=1",
                                  "slice DJ|良好=1",
                                  "slice DJ|不及格=3"};
            // With only r5 in scope every count is 1 or 0, so both rates are 1/1=100.00%.
            row("other teacher") << QString("li") << QVariantMap{} << QStringList{r5}
                                 << QStringList{"rates HGRS=1 YCRS=1 SCRS=1 WCRS=0 due=100.00% "
                                                "tested=100.00%",
                                                "slice SGTZPJ|正常体重=1", "slice WSPJ|优秀=1",
                                                "slice DJ|优秀=1"};
            // For the super operator the expected lists are never compared. The test body checks
            // the "failed: " lines itself and returns early.
            row("super operator") << QString("super") << QVariantMap{} << QStringList{}
                                  << QStringList{"failed: "};
            // Year 2007 and grade 2006 drop r3, which belongs to school year 2008. That leaves 4
            // rows, 3 tested and 2 passing: 2/4=50.00%, 2/3=66.67% and WCRS 1.
            row("year 2007, grade") << "director" << QVariantMap{{"XN", "2007"}, {"NJ", "2006"}}
                                    << QStringList{r1, r2, r5, r7}
                                    << QStringList{"rates HGRS=2 YCRS=4 SCRS=3 WCRS=1 "
                                                   "due=50.00% tested=66.67%",
                                                   "slice SGTZPJ|正常体重=2",
                                                   "slice QMPJ|及格=1",
                                                   "slice FHLPJ|-1=1",
                                                   "slice WSPJ|优秀=1",
                                                   "slice DJ|优秀=1",
                                                   "slice DJ|良好=1",
                                                   "slice DJ|不及格=2"};
            // Both boxes must match, which leaves only r2. With no pass among 1 row and 1 tested,
            // both rates are 0.00%.
            row("grade word and sex")
                << "director" << QVariantMap{{"DJ", "不及格"}, {"XB", "女"}} << QStringList{r2}
                << QStringList{"rates HGRS=0 YCRS=1 SCRS=1 WCRS=0 "
                               "due=0.00% tested=0.00%",
                               "slice FHLPJ|-1=1", "slice DJ|不及格=1"};
            // The quote stays part of the bound XY value, so no row matches. With zero in both
            // denominators the rates print "-" rather than a percentage.
            row("quote in a box is a value")
                << "director" << QVariantMap{{"XY", "文学院' or '1'='1"}} << QStringList{}
                << QStringList{"rates HGRS=0 YCRS=0 SCRS=0 WCRS=0 "
                               "due=- tested=-"};
        }
    }
    void rowsAndFigures()
    {
        QFETCH(int, engine);
        QFETCH(QString, who);
        QFETCH(QVariantMap, boxes);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, figures);
        // Each case builds a fresh database and schema, so cases never see each other's rows.
        TestDatabase db{Dialect::Kind(engine)};
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        fx.insert("tNation", {{"DM", "01"}, {"MC", QStringLiteral("汉族")}});
        // S1: no class number, grade 2006, school year 2007: NJBH 41, BH 200601.
        fx.student("S1");
        // S1's YTPJ of "-1" and S2's BBPJ of "-1" and empty YWPJ produce no slices. S1's NULL MS
        // still leaves the row listed and counted.
        fx.row("102001.2007.01", "S1", 102001, 82.5, QStringLiteral("良好"), 2007,
               {{"SGTZPJ", QStringLiteral("正常体重")},
                {"QMPJ", QStringLiteral("及格")},
                {"YTPJ", QStringLiteral("-1")},
                {"MS", noText()}});
        // S2: an unlisted nation, her own class number: listed with an empty code.
        fx.student("S2", 2006, {{"MZ", QStringLiteral("未知族")}, {"BH", "0602"}});
        fx.row("102001.2007.02", "S2", 102001, 55, QStringLiteral("不及格"), 2007,
               {{"XB", QStringLiteral("女")},
                {"FHLPJ", QStringLiteral("-1")},
                {"BBPJ", QStringLiteral("-1")},
                {"YWPJ", QStringLiteral("")}});
        // S3: a row of school year 2008 not tested: its own NJBH 42; BMI and 肺活量 keep "-1".
        fx.student("S3");
        // S3 has a NULL total, so it is listed and counted in YCRS but not among the tested.
        fx.row("102001.2008.03", "S3", 102001, noNumber(), QStringLiteral("不及格"), 2008,
               {{"SGTZPJ", QStringLiteral("-1")}, {"FHLPJ", QStringLiteral("良好")}});
        // S4: exempt; S6 left school: neither is listed nor counted.
        fx.student("S4");
        // S4 has MS "是" and S6 has ZX "否". Neither appears in any expected row or count.
        fx.row("102001.2007.04", "S4", 102001, 70, QStringLiteral("及格"), 2007,
               {{"MS", QStringLiteral("是")}});
        fx.student("S6", 2006, {{"ZX", QStringLiteral("否")}});
        fx.row("102001.2007.06", "S6", 102001, 70, QStringLiteral("及格"));
        // S5: another teacher's row.
        fx.student("S5");
        fx.row("102002.2007.05", "S5", 102002, 91, QStringLiteral("优秀"), 2007,
               {{"SGTZPJ", QStringLiteral("正常体重")}, {"WSPJ", QStringLiteral("优秀")}});
        // S7: a total of 0 (not tested), no nation at all.
        fx.student("S7", 2006, {{"MZ", noText()}});
        fx.row("102001.2007.07", "S7", 102001, 0, QStringLiteral("不及格"));
        // The fixture reports insert failures through error(), so it is checked once after all the
        // inserts.
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));

        // Any name other than these three falls back to the super operator.
        const CurrentOperator op = who == "director" ? kDirector
                                   : who == "wang"   ? kWang
                                   : who == "li"     ? kLi
                                                     : kSuper;
        const Run r = run(db, op, boxes);
        if (who == "super") {
            // No statement at all: nothing listed, nothing counted.
            QCOMPARE(r.rows, QStringList({"failed: "}));
            QCOMPARE(r.figures, QStringList({"failed: "}));
            return;
        }
        QCOMPARE(r.rows, rows);
        QCOMPARE(r.figures, figures);
        // The table is checked only for the director without boxes. Each 测试人数合计 cell is the sum of
        // its item's other cells, e.g. BMI 2+1=3 and 总评价 1+1+3=5.
        if (who == "director" && boxes.isEmpty()) {
            // The statistics table: items in descending GBK order (总评价 last), "-1" only in
            // the lines of BMI and 肺活量, which keep it.
            QCOMPARE(r.table,
                     QStringList(
                         {"cell 肺活量|良好=1", "cell 肺活量|-1=1", "cell 肺活量|测试人数合计=2",
                          "cell BMI|正常体重=2", "cell BMI|-1=1", "cell BMI|测试人数合计=3",
                          "cell 50米|优秀=1", "cell 50米|测试人数合计=1", "cell 1000米|及格=1",
                          "cell 1000米|测试人数合计=1", "cell 总评价|优秀=1", "cell 总评价|良好=1",
                          "cell 总评价|不及格=3", "cell 总评价|测试人数合计=5"}));
        }
    }

    // 50 rows, 40 passed and 45 tested; then the date range on whole days.
    void ratesAndDates_data() { TestDatabase::addEngineRows(); }
    void ratesAndDates()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        for (int i = 0; i < 50; ++i) {
            // Names run from T00 to T49, zero-padded so their text order follows i.
            const QString xh = QStringLiteral("T%1").arg(i, 2, 10, QChar(u'0'));
            // Entered from 2007-03-01 on, a day each, at 23:30.
            fx.student(xh, 2006, {{"SJ", QDateTime(QDate(2007, 3, 1).addDays(i), QTime(23, 30))}});
            // Totals are 60, 61 or 62 for i<40, then 30.5 for i 40–44, then 0 for i 45–49. That
            // gives YCRS 50, SCRS 45 (the five zeros are not tested) and HGRS 40, so due is
            // 40/50=80.00% and tested is 40/45=88.89%.
            const QVariant zf =
                i < 40 ? QVariant(60.0 + i % 3) : (i < 45 ? QVariant(30.5) : QVariant(0.0));
            fx.row(QStringLiteral("102001.2007.%1").arg(i), xh, 102001, zf,
                   i < 40 ? QStringLiteral("及格") : QStringLiteral("不及格"));
        }
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));
        const Run all = run(db, kDirector);
        QCOMPARE(all.rows.size(), 50);
        QCOMPARE(all.figures.first(),
                 "rates HGRS=40 YCRS=50 SCRS=45 WCRS=5 due=80.00% tested=88.89%");

        // 03-02 to 03-04: three whole days, the last one to its end.
        const Run range =
            run(db, kDirector, {}, std::make_pair(QDate(2007, 3, 2), QDate(2007, 3, 4)));
        // Days 03-02 to 03-04 are i=1..3, so T01 to T03. T03, entered at 23:30 on 03-04, must
        // still fall inside the range.
        QCOMPARE(range.rows.size(), 3);
        QVERIFY(range.rows.first().contains("xh=T01 "));
        QVERIFY(range.rows.last().contains("xh=T03 "));
        QCOMPARE(range.figures.first(),
                 "rates HGRS=3 YCRS=3 SCRS=3 WCRS=0 due=100.00% tested=100.00%");

        // A reversed range is reported through dateError without any query. The caption keeps the
        // two dates in the order they were given.
        const FitnessStats reversed(FitnessStats::conditions(), OperatorCondition(kDirector),
                                    std::make_pair(QDate(2007, 3, 4), QDate(2007, 3, 2)));
        QCOMPARE(reversed.dateError(), QStringLiteral("结束日期不能小于开始日期！"));
        QCOMPARE(reversed.dateCaption(), QStringLiteral("日期从2007-03-04至2007-03-02"));
    }

    // 打印学年体标成绩: the teacher's rows of the class and year (and term), nothing else.
    void yearTable_data() { TestDatabase::addEngineRows(); }
    void yearTable()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        FitnessFixture fx(db.dm().DBConn());
        const QString basketball = QStringLiteral("篮球1班");
        // Every student is created with the fixture's defaults. Each row then varies one thing:
        // term, class, teacher, year or exemption.
        for (const char* xh : {"S1", "S2", "S3", "S4", "S5", "S6"})
            fx.student(xh);
        fx.row("1", "S1", 102001, 70, QStringLiteral("及格"), 2007, {{"XQ", 200609}});
        fx.row("2", "S2", 102001, 70, QStringLiteral("及格"), 2007, {{"XQ", 200703}});
        fx.row("3", "S3", 102001, 70, QStringLiteral("及格"), 2007,
               {{"XZBMC", QStringLiteral("足球1班")}});
        fx.row("4", "S4", 102002, 70, QStringLiteral("及格"), 2007);
        fx.row("5", "S5", 102001, 70, QStringLiteral("及格"), 2008);
        fx.row("6", "S6", 102001, 70, QStringLiteral("及格"), 2007,
               {{"XQ", 200609}, {"MS", QStringLiteral("是")}});
        QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));
        // A failed query is mapped to an empty list, so in the first three checks it shows as a
        // mismatch. The super operator is checked separately for the missing result itself.
        const auto students = [](const std::optional<QList<QSqlRecord>>& rows) {
            QStringList xh;
            for (const QSqlRecord& r : rows.value_or(QList<QSqlRecord>()))
                xh << r.value("XH").toString() + "/" + r.value("XQ").toString();
            return xh;
        };
        const OperatorCondition wang(kWang);
        // For this teacher, S3 (other class), S4 (other teacher) and S5 (year 2008) are dropped.
        // S6 is still listed even though its MS is "是".
        QCOMPARE(students(FitnessStats::yearTableRows(db.dm().DBConn(), 2007, std::nullopt,
                                                      basketball, wang)),
                 QStringList({"S1/200609", "S2/200703", "S6/200609"}));
        // Passing term 200609 keeps S1 and S6 and drops S2, whose term is 200703.
        QCOMPARE(
            students(FitnessStats::yearTableRows(db.dm().DBConn(), 2007, 200609, basketball, wang)),
            QStringList({"S1/200609", "S6/200609"}));
        // S4 was given no term, yet it lists as 200609.
        QCOMPARE(students(FitnessStats::yearTableRows(db.dm().DBConn(), 2007, std::nullopt,
                                                      basketball, OperatorCondition(kLi))),
                 QStringList({"S4/200609"}));
        // The super operator gets no result at all, rather than an empty list.
        QVERIFY(!FitnessStats::yearTableRows(db.dm().DBConn(), 2007, std::nullopt, basketball,
                                             OperatorCondition(kSuper)));
    }
};

QTEST_GUILESS_MAIN(TestFitnessStats)
#include "tst_fitness_stats.moc"
