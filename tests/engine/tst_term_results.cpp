/*
 * Exercises the term-results and mark-statistics engine: pure functions first (rate text, score
 * truncation, query boxes, operator scopes), then database cases that fill a fresh schema through
 * StatsFixture and compare formatted output with expected text. Each database slot takes its
 * engine kind from the rows added by TestDatabase::addEngineRows, so it runs once per engine. It
 * builds its own TestDatabase, creates the schema, inserts rows and checks fx.ok() before any
 * query runs. The anonymous-namespace helpers build QueryConditions from a term and extra boxes
 * and turn rows or figures into strings, so a whole result is checked with one QCOMPARE.
 */
#include "core/current_operator.h"
#include "data/data_module.h"
#include "engine/group_figures.h"
#include "engine/mark_statistics.h"
#include "engine/term_results.h"
#include "support/stats_fixture.h"
#include "support/test_database.h"

#include <QtTest>

namespace {

// Formats every row with TermResultLine in the order rows() returns them, so the expected lists
// also pin down the row order (S1, S10, S11, S2, ...).
QStringList resultLines(const TermResults& results)
{
    QStringList lines;
    for (const TermResultRow& r : results.rows())
        lines << TermResultLine(r);
    return lines;
}

// Starts from the term-results box set and always fills XQ with the term as a decimal string, then
// applies the extra boxes in the order given. A box listed in boxes is set after XQ.
TermResults termResults(int term, CourseKind kind, const CurrentOperator& op,
                        const QList<std::pair<const char*, const char*>>& boxes = {})
{
    QueryConditions c = QueryConditions::termResults();
    c.setValue(QStringLiteral("XQ"), QString::number(term));
    for (const auto& [box, value] : boxes)
        c.setValue(QString::fromUtf8(box), QString::fromUtf8(value));
    return TermResults(c, kind, OperatorCondition(op));
}

// Unlike termResults, no term is filled in by default. Without an XQ box the statistics span every
// term, as the "no term: every term" case expects.
MarkStatistics markStatistics(MarkStatistics::Table table, CourseKind kind,
                              const CurrentOperator& op,
                              const QList<std::pair<const char*, const char*>>& boxes = {})
{
    QueryConditions c = QueryConditions::markStatistics();
    for (const auto& [box, value] : boxes)
        c.setValue(QString::fromUtf8(box), QString::fromUtf8(value));
    return MarkStatistics(table, c, kind, OperatorCondition(op));
}

// The placement of a result row: a student under a teacher with a grade mark.
TermResultRow placement(const char* xh, int jsid, const QVariant& njbz = QStringLiteral("1A"))
{
    // Only XH, JSID and NJBZ are set; every other field keeps its default value.
    TermResultRow r;
    r.XH = QString::fromLatin1(xh);
    r.JSID = jsid;
    r.NJBZ = njbz;
    return r;
}

QString figuresText(const MarkFigures& f)
{
    // The average is fixed to two decimals. The last arg call takes two strings, which fill %7 and
    // %8 with the due and tested rate texts.
    return QStringLiteral("count=%1 average=%2 HGRS=%3 YCRS=%4 SCRS=%5 WCRS=%6 due=%7 tested=%8")
        .arg(f.rows)
        .arg(QString::number(f.average, 'f', 2))
        .arg(f.HGRS)
        .arg(f.YCRS)
        .arg(f.SCRS)
        .arg(f.WCRS)
        .arg(f.dueRate(), f.testedRate());
}

} // namespace

class TestTermResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rates come from the integer counts: halves away from zero, "-" without a divisor.
    void passRates_data()
    {
        // Worked halves: 29/32 is 90.625%, shown as 90.63%, and 1/800 is 0.125%, shown as 0.13%.
        // Thirds round normally: 2/3 gives 66.67% and 1/3 gives 33.33%.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("of");
        QTest::addColumn<QString>("text");
        QTest::newRow("2 of 5") << 2 << 5 << "40.00%";
        QTest::newRow("2 of 3") << 2 << 3 << "66.67%";
        QTest::newRow("29 of 32") << 29 << 32 << "90.63%";
        QTest::newRow("1 of 800") << 1 << 800 << "0.13%";
        QTest::newRow("1 of 3") << 1 << 3 << "33.33%";
        QTest::newRow("all") << 7 << 7 << "100.00%";
        QTest::newRow("none passed") << 0 << 7 << "0.00%";
        QTest::newRow("no divisor") << 0 << 0 << "-";
    }
    void passRates()
    {
        QFETCH(int, count);
        QFETCH(int, of);
        QFETCH(QString, text);
        QCOMPARE(PassRateText(count, of), text);
    }

    void truncation_data()
    {
        // TruncatedScore drops the fraction toward zero, so -4.5 gives -4. A value that falls
        // short of a whole only through double rounding still counts as that whole: 90 * 0.7 is
        // 62.99999999999999 and gives 63, and 0.1 * 3 * 10 gives 3. A real shortfall such as
        // 62.9999 still truncates to 62.
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("truncated");
        QTest::newRow("90 at weight 0.7") << 90 * 0.7 << qint64(63);
        QTest::newRow("25.5 + 20.4") << 25.5 + 20.4 << qint64(45);
        QTest::newRow("25.9") << 25.9 << qint64(25);
        QTest::newRow("just below a whole") << 62.9999 << qint64(62);
        QTest::newRow("negative") << -4.5 << qint64(-4);
        QTest::newRow("0.1 * 3 * 10") << 0.1 * 3 * 10 << qint64(3);
    }
    void truncation()
    {
        QFETCH(double, value);
        QFETCH(qint64, truncated);
        QCOMPARE(TruncatedScore(value), truncated);
    }

    // Boxes: values bound in the window's order, numbers as numbers, the description in its own
    // order; number boxes take digits only and list boxes their words.
    void conditions()
    {
        // The class value keeps its apostrophe: it goes into the bind values, not into the
        // condition text. NJ is stored trimmed of surrounding spaces.
        QueryConditions term = QueryConditions::termResults();
        QVERIFY(term.setValue("XZB", QStringLiteral("篮球'1班")));
        QVERIFY(term.setValue("NJ", " 2026 "));
        QVERIFY(term.setValue("XY", QStringLiteral("文学院")));
        QVERIFY(term.setValue("CC", QStringLiteral("本科")));
        QVERIFY(term.setValue("XQ", "202609"));
        QVERIFY(term.setValue("X", QStringLiteral("中文系")));
        // Every refused setValue returns false and leaves the box as it was: NJ stays "2026" after
        // the bad "2026a".
        QVERIFY(!term.setValue("NJ", "2026a"));
        QVERIFY(!term.setValue("XN", "2027 or 1=1"));
        QVERIFY(!term.setValue("XB", QStringLiteral("男女")));
        QVERIFY(!term.setValue("DJ", QStringLiteral("中等")));
        QVERIFY(!term.setValue("RXQ", "202609"));
        QCOMPARE(term.value("NJ"), "2026");
        // XQ does not appear in the condition text. The clauses follow the box order XY, X, NJ,
        // CC, XZB, not the order the values were set in.
        QCOMPARE(term.conditionText(), " and B.XY = ? and B.X = ? and B.NJ = ? and B.BZK = ? and "
                                       "A.XZBMC = ?");
        // The bind values follow the same order as the placeholders, and NJ is bound as a
        // qlonglong rather than a string.
        QCOMPARE(term.bindValues(),
                 QVariantList({QStringLiteral("文学院"), QStringLiteral("中文系"), qlonglong(2026),
                               QStringLiteral("本科"), QStringLiteral("篮球'1班")}));
        // The description starts with the term and leaves out the class box.
        QCOMPARE(term.description(),
                 QStringLiteral("202609学期--2026级文学院'中文系'系层次为'本科'"));

        // The mark-statistics set has no DJ or CC box, so those names cannot be set there.
        QueryConditions marks = QueryConditions::markStatistics();
        QVERIFY(!marks.hasBox("DJ"));
        QVERIFY(!marks.hasBox("CC"));
        // Every box takes "7" except XB, which takes only one of its listed words.
        for (const char* box : {"XY", "ZY", "X", "NJ", "BJ", "XN", "XQ", "XH", "XB", "MZ", "XZB"})
            QVERIFY2(marks.setValue(box, qstrcmp(box, "XB") == 0 ? QStringLiteral("女") : "7"),
                     box);
        // Here XN and XQ become A-prefixed clauses, unlike the term-results set, where XQ yields
        // no clause.
        QCOMPARE(marks.conditionText(),
                 " and B.XY = ? and B.ZY = ? and B.X = ? and B.NJ = ? and B.BJ = ? and A.XN = ? "
                 "and A.XQ = ? and A.XH = ? and A.XB = ? and B.MZ = ? and A.XZBMC = ?");
        QCOMPARE(marks.description(),
                 QStringLiteral("7学年7学期--7级7'7'系'7'专业'7'7班--民族为'7'性别为'女'"));
    }

    void scopes_data()
    {
        // OperatorScope by position: 教师 sees only their own rows, 主任 and 办公室 see all rows, and an
        // empty or any other position gets None.
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("scope");
        QTest::newRow("teacher") << "教师" << int(OperatorScope::Own);
        QTest::newRow("director") << "主任" << int(OperatorScope::All);
        QTest::newRow("office") << "办公室" << int(OperatorScope::All);
        QTest::newRow("super operator") << "" << int(OperatorScope::None);
        QTest::newRow("other") << "学生" << int(OperatorScope::None);
    }
    void scopes()
    {
        QFETCH(QString, position);
        QFETCH(int, scope);
        QCOMPARE(int(ScopeOfPosition(position)), scope);
    }

    // Term results, one table of cases over one fixture.
    void termResultRows_data() { TestDatabase::addEngineRows(); }
    void termResultRows()
    {
        QFETCH(Dialect::Kind, engine);
        // A fresh database per run keeps rows from one engine's run out of the next.
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        // S1: 25.5 + 20.4 daily, fitness 18.7, attendance 19: 45 + 18 + 19 = 82.
        fx.student("S1");
        // The two daily marks are summed to 45.9 before truncation to 45. The fitness 18.7 adds 18
        // to the total but is listed untruncated as tbdf.
        fx.daily("S1", 102001, 25.5);
        fx.daily("S1", 102001, 20.4);
        fx.fitness("S1", 102001, 18.7);
        fx.attendance("S1", 102001, 19);
        // S2: the same without a fitness row: 64.
        fx.student("S2");
        fx.daily("S2", 102001, 25.5);
        fx.daily("S2", 102001, 20.4);
        fx.attendance("S2", 102001, 19);
        // S3: a daily mark 90 at weight 0.7 (62.99999999999999) gives 63.
        fx.student("S3");
        fx.daily("S3", 102001, 90 * 0.7);
        fx.attendance("S3", 102001, 0);
        // S4: two fitness rows of the term (an import brought the second): the first by key.
        fx.student("S4");
        fx.daily("S4", 102001, 40);
        // The two fitness rows differ only in key. The expected tbdf of 20.9 comes from the
        // "...0900" key, the lower one, giving 40 + 20 + 20 = 80.
        fx.fitness("S4", 102001, 30, 202609, "102001.202609.0901");
        fx.fitness("S4", 102001, 20.9, 202609, "102001.202609.0900");
        fx.attendance("S4", 102001, 20);
        // S5: no grade mark at all counts as 基础课.
        fx.student("S5");
        fx.daily("S5", 102001, 50, 202609, QVariant());
        fx.attendance("S5", 102001, 20, 202609, QVariant());
        // S6: attendance and fitness rows but no daily row: not listed.
        fx.student("S6");
        fx.fitness("S6", 102001, 10);
        fx.attendance("S6", 102001, 20);
        // S7: an attendance score not typed: no total, no grade.
        fx.student("S7");
        fx.daily("S7", 102001, 50);
        fx.attendance("S7", 102001, QVariant());
        // S8: 选修课 and 保健课 rows; a fitness row the elective result ignores.
        fx.student("S8");
        // S8's elective result: daily 44.6 gives rcdf 44 and attendance 20.2 gives cqdf 20,
        // totalling 64. The fitness row of 15 is left out (tbdf 0).
        fx.daily("S8", 102001, 44.6, 202609, "X");
        fx.fitness("S8", 102001, 15);
        fx.attendance("S8", 102001, 20.2, 202609, "X");
        fx.student("S9");
        fx.daily("S9", 102001, 50, 202609, "B");
        fx.attendance("S9", 102001, 20, 202609, "B");
        // S10: another teacher's student, and rows of another term.
        fx.student("S10");
        fx.daily("S10", 102002, 50);
        fx.fitness("S10", 102002, 10);
        fx.attendance("S10", 102002, 30);
        // S1's spring rows (202603) must not reach the autumn total and show up only in the spring
        // run: 30 + 0 + 30 = 60.
        fx.daily("S1", 102001, 30, 202603);
        fx.attendance("S1", 102001, 30, 202603);
        // S11: a basic result whose student also has an elective daily row (not summed).
        fx.student("S11");
        fx.daily("S11", 102001, 50);
        fx.daily("S11", 102001, 7, 202609, "X");
        fx.attendance("S11", 102001, 20);
        QVERIFY2(fx.ok(), qPrintable(fx.error()));

        const CurrentOperator director{
            "102003", "102003", QStringLiteral("张志强"), QStringLiteral("主任"), {}};
        TermResults basic = termResults(202609, CourseKind::Basic, director);
        QCOMPARE(basic.run(db.dm().DBConn()), TermResults::Outcome::Done);
        // The director's scope includes teacher 102002's S10. S6 is absent because it has no daily
        // row, and S8 and S9 are absent because their rows carry other kinds. Totals land in
        // bands: 90 is 优秀, 80–82 良好, 63–70 及格.
        QCOMPARE(resultLines(basic),
                 QStringList({
                     "row S1 rcdf=45 tbdf=18.7 cqdf=19 zf=82 grade=良好 jsid=102001",
                     "row S10 rcdf=50 tbdf=10 cqdf=30 zf=90 grade=优秀 jsid=102002",
                     "row S11 rcdf=50 tbdf=0 cqdf=20 zf=70 grade=及格 jsid=102001",
                     "row S2 rcdf=45 tbdf=0 cqdf=19 zf=64 grade=及格 jsid=102001",
                     "row S3 rcdf=63 tbdf=0 cqdf=0 zf=63 grade=及格 jsid=102001",
                     "row S4 rcdf=40 tbdf=20.9 cqdf=20 zf=80 grade=良好 jsid=102001",
                     "row S5 rcdf=50 tbdf=0 cqdf=20 zf=70 grade=及格 jsid=102001",
                     "row S7 rcdf=50 tbdf=0 cqdf= zf= grade= jsid=102001",
                 }));
        // The counts run from lowest grade to highest: 不及格 0, 及格 4, 良好 2, 优秀 1. S7 has no grade
        // and is not counted, so they sum to 7 of the 8 rows.
        QCOMPARE(basic.gradeCounts(), (std::array<int, 4>{0, 4, 2, 1}));

        TermResults elective = termResults(202609, CourseKind::Elective, director);
        QCOMPARE(elective.run(db.dm().DBConn()), TermResults::Outcome::Done);
        QCOMPARE(resultLines(elective),
                 QStringList({"row S8 rcdf=44 tbdf=0 cqdf=20 zf=64 grade=及格 jsid=102001"}));
        TermResults health = termResults(202609, CourseKind::Health, director);
        QCOMPARE(health.run(db.dm().DBConn()), TermResults::Outcome::Done);
        QCOMPARE(resultLines(health),
                 QStringList({"row S9 rcdf=50 tbdf=0 cqdf=20 zf=70 grade=及格 jsid=102001"}));

        // A teacher: his own attendance, daily and fitness rows only.
        const CurrentOperator teacher{
            "102002", "102002", QStringLiteral("李秀英"), QStringLiteral("教师"), {}};
        // Teacher 102002 gets only S10, the one student with that teacher's rows.
        TermResults own = termResults(202609, CourseKind::Basic, teacher);
        QCOMPARE(own.run(db.dm().DBConn()), TermResults::Outcome::Done);
        QCOMPARE(resultLines(own),
                 QStringList({"row S10 rcdf=50 tbdf=10 cqdf=30 zf=90 grade=优秀 jsid=102002"}));
        const CurrentOperator office{
            "102004", "102004", QStringLiteral("刘芳"), QStringLiteral("办公室"), {}};
        TermResults all = termResults(202609, CourseKind::Basic, office);
        QCOMPARE(all.run(db.dm().DBConn()), TermResults::Outcome::Done);
        // The office position has the same All scope as the director, so it lists the same number
        // of rows.
        QCOMPARE(all.rows().size(), basic.rows().size());
        const CurrentOperator super{"-1", {}, QStringLiteral("SuperOper"), {}, {}};
        TermResults none = termResults(202609, CourseKind::Basic, super);
        // An operator with no position has scope None. run then reports NoStatement instead of
        // returning an empty result.
        QCOMPARE(none.run(db.dm().DBConn()), TermResults::Outcome::NoStatement);
        TermResults noTerm(QueryConditions::termResults(), CourseKind::Basic,
                           OperatorCondition(director));
        // With no XQ value, run refuses with NoTerm and does not query all terms.
        QCOMPARE(noTerm.run(db.dm().DBConn()), TermResults::Outcome::NoTerm);

        // Boxes narrow the rows; the spring term has its own results.
        TermResults spring = termResults(202603, CourseKind::Basic, director);
        QCOMPARE(spring.run(db.dm().DBConn()), TermResults::Outcome::Done);
        QCOMPARE(resultLines(spring),
                 QStringList({"row S1 rcdf=30 tbdf=0 cqdf=30 zf=60 grade=及格 jsid=102001"}));
        TermResults one = termResults(202609, CourseKind::Basic, director, {{"XH", "S4"}});
        QCOMPARE(one.run(db.dm().DBConn()), TermResults::Outcome::Done);
        QCOMPARE(one.rows().size(), size_t(1));

        // The detail: the student's daily rows of the term and kind, a teacher only his own.
        Dataset detail;
        detail.setConnection(db.dm().DBConn(), &db.dm().dialect());
        // S11 has one basic and one elective daily row. Only the basic one belongs to the detail.
        QVERIFY(OpenDailyDetail(detail, 202609, placement("S11", 102001), CourseKind::Basic,
                                OperatorCondition(director)));
        QCOMPARE(detail.rowCount(), 1);
        QVERIFY(OpenDailyDetail(detail, 202609, placement("S10", 102002), CourseKind::Basic,
                                OperatorCondition(teacher)));
        QCOMPARE(detail.rowCount(), 1);
        const CurrentOperator wang{
            "102001", "102001", QStringLiteral("王建国"), QStringLiteral("教师"), {}};
        // Operator 102001 is a teacher. S10's rows belong to 102002, so the detail opens
        // successfully but holds no rows.
        QVERIFY(OpenDailyDetail(detail, 202609, placement("S10", 102002), CourseKind::Basic,
                                OperatorCondition(wang)));
        QCOMPARE(detail.rowCount(), 0);
    }

    // A placement is one attendance row: its daily rows are the ones of the same teacher and
    // grade mark. P1 in two teachers' classes; P2 with a corrected grade mark whose old rows were
    // typed and kept; P3 with no grade mark in either row.
    void placementsOfOneStudent_data() { TestDatabase::addEngineRows(); }
    void placementsOfOneStudent()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        fx.student("P1");
        fx.daily("P1", 102001, 12.5);
        fx.daily("P1", 102001, 8.9);
        fx.attendance("P1", 102001, 19);
        fx.daily("P1", 102002, 15.7);
        fx.attendance("P1", 102002, 18);
        fx.fitness("P1", 102001, 18.7);
        fx.student("P2");
        fx.daily("P2", 102001, 30, 202609, "1A");
        fx.attendance("P2", 102001, 20, 202609, "1A");
        fx.daily("P2", 102001, 25, 202609, "1B");
        fx.attendance("P2", 102001, 10, 202609, "1B");
        fx.student("P3");
        fx.daily("P3", 102001, 40, 202609, QVariant());
        fx.attendance("P3", 102001, 20, 202609, QVariant());
        fx.daily("P3", 102002, 33, 202609, QVariant());
        QVERIFY2(fx.ok(), qPrintable(fx.error()));

        const CurrentOperator director{
            "102003", "102003", QStringLiteral("张志强"), QStringLiteral("主任"), {}};
        TermResults all = termResults(202609, CourseKind::Basic, director);
        QCOMPARE(all.run(db.dm().DBConn()), TermResults::Outcome::Done);
        // P1 gets one row per teacher. The fitness row entered under 102001 adds 18 to both: 21 +
        // 18 + 19 = 58 and 15 + 18 + 18 = 51. P2's two grade marks give two rows. P3's 102002
        // daily row of 33 has no attendance row of its own, so it yields no placement and leaves
        // P3's single row at 40 + 20 = 60.
        QCOMPARE(resultLines(all),
                 QStringList({
                     "row P1 rcdf=21 tbdf=18.7 cqdf=19 zf=58 grade=不及格 jsid=102001",
                     "row P1 rcdf=15 tbdf=18.7 cqdf=18 zf=51 grade=不及格 jsid=102002",
                     "row P2 rcdf=30 tbdf=0 cqdf=20 zf=50 grade=不及格 jsid=102001",
                     "row P2 rcdf=25 tbdf=0 cqdf=10 zf=35 grade=不及格 jsid=102001",
                     "row P3 rcdf=40 tbdf=0 cqdf=20 zf=60 grade=及格 jsid=102001",
                 }));
        // Each row carries its attendance row's key, teacher and grade mark.
        QSet<QString> keys;
        for (const TermResultRow& r : all.rows())
            keys.insert(r.attendanceId);
        // Five rows with five distinct attendance keys show that each row comes from its own
        // attendance row.
        QCOMPARE(keys.size(), 5);
        // Row 3 is P2's corrected 1B placement and row 4 is P3, whose grade mark stays null rather
        // than becoming an empty string.
        QCOMPARE(all.rows()[3].NJBZ, QVariant(QStringLiteral("1B")));
        QVERIFY(all.rows()[4].NJBZ.isNull());

        // A teacher sees his placement only, summed from his rows.
        const CurrentOperator li{
            "102002", "102002", QStringLiteral("李秀英"), QStringLiteral("教师"), {}};
        TermResults own = termResults(202609, CourseKind::Basic, li);
        QCOMPARE(own.run(db.dm().DBConn()), TermResults::Outcome::Done);
        // Under teacher 102002's scope the fitness row of teacher 102001 is left out: tbdf is 0,
        // so P1 totals 15 + 0 + 18 = 33 instead of 51.
        QCOMPARE(resultLines(own),
                 QStringList({"row P1 rcdf=15 tbdf=0 cqdf=18 zf=33 grade=不及格 jsid=102002"}));

        // The detail of a placement lists its own daily rows.
        Dataset detail;
        detail.setConnection(db.dm().DBConn(), &db.dm().dialect());
        // A failed OpenDailyDetail returns -1, so a failure shows up as a count mismatch instead
        // of a stale row count from the previous open.
        const auto detailRows = [&](const TermResultRow& r) {
            if (!OpenDailyDetail(detail, 202609, r, CourseKind::Basic, OperatorCondition(director)))
                return -1;
            return detail.rowCount();
        };
        // P1 under 102001 has its two daily rows. P2's 1B placement lists only the 1B row, and
        // P3's placement leaves out 102002's daily row.
        QCOMPARE(detailRows(all.rows()[0]), 2);
        QCOMPARE(detailRows(all.rows()[1]), 1);
        QCOMPARE(detailRows(all.rows()[3]), 1);
        QCOMPARE(detailRows(all.rows()[4]), 1);
    }

    // Totals on the band edges, and the grade filter keeping 12 of 30 rows with a chart of 12.
    void gradesAndFilter_data() { TestDatabase::addEngineRows(); }
    void gradesAndFilter()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        const QList<int> totals = {86, 85, 60, 59, 76, 75};
        for (int i = 0; i < 30; ++i) {
            const QString xh = QStringLiteral("T%1").arg(i, 2, 10, QChar(u'0'));
            // 12 of the 30 in 良好 (76 to 85): the totals cycle through the edges and more.
            const int total = i < 12 ? 76 + (i % 10) : (i < 24 ? 60 + (i % 16) : 86 + i);
            fx.student(xh);
            // Each T row totals exactly its target: for 76, daily 56.5 truncates to 56 and
            // attendance 20.7 to 20. Rows 12 to 23 land between 60 and 75 (及格) and rows 24 onward
            // from 110 up (优秀).
            fx.daily(xh, 102001, total - 20 + 0.5);
            fx.attendance(xh, 102001, 20.7);
        }
        for (int i = 0; i < totals.size(); ++i) {
            const QString xh = QStringLiteral("E%1").arg(i);
            fx.student(xh);
            // Attendance 0 makes each E total equal its daily mark, so these rows probe the band
            // edges directly.
            fx.daily(xh, 102001, totals[i]);
            fx.attendance(xh, 102001, 0);
        }
        QVERIFY2(fx.ok(), qPrintable(fx.error()));
        const CurrentOperator director{
            "102003", "102003", QStringLiteral("张志强"), QStringLiteral("主任"), {}};
        QStringList grades;
        for (int i = 0; i < totals.size(); ++i) {
            TermResults r = termResults(202609, CourseKind::Basic, director,
                                        {{"XH", qPrintable(QStringLiteral("E%1").arg(i))}});
            QCOMPARE(r.run(db.dm().DBConn()), TermResults::Outcome::Done);
            QCOMPARE(r.rows().size(), size_t(1));
            grades << r.rows().front().grade();
        }
        // The edges the engine must keep: 86 is 优秀, 85 and 76 are 良好, 75 and 60 are 及格, and 59 is
        // 不及格.
        QCOMPARE(grades, QStringList({"优秀", "良好", "及格", "不及格", "良好", "及格"}));

        // DJ is the grade box. It filters the result rows themselves, and gradeCounts below shows
        // all 14 kept rows in the 良好 slot, index 2.
        TermResults good = termResults(202609, CourseKind::Basic, director, {{"DJ", "良好"}});
        QCOMPARE(good.run(db.dm().DBConn()), TermResults::Outcome::Done);
        int fromT = 0;
        for (const TermResultRow& r : good.rows())
            fromT += r.XH.startsWith(u'T');
        QCOMPARE(fromT, 12);
        QCOMPARE(good.rows().size(), size_t(14)); // and E1 (85), E4 (76)
        QCOMPARE(good.gradeCounts(), (std::array<int, 4>{0, 0, 14, 0}));
    }

    // Daily and attendance statistics: the listed marks and their figures, from the rows and from
    // the aggregate alike.
    void markFigures_data() { TestDatabase::addEngineRows(); }
    void markFigures()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        StatsFixture fx(db.dm().DBConn());
        fx.student("M1", QStringLiteral("文学院"), QStringLiteral("中文2601"));
        fx.student("M2", QStringLiteral("理学院"), QStringLiteral("数学2601"));
        fx.student("M3", QStringLiteral("理学院"), QStringLiteral("O'Neil班"));
        // Five marks of 102001's class: 90, 60, 59.5, 0 and none.
        const QList<QVariant> marks = {90.0, 60.0, 59.5, 0.0, QVariant()};
        for (const QVariant& m : marks)
            fx.dailyMark("M1", 102001, m, 202609, "1A", QStringLiteral("篮球1班"));
        // 59.99 fails, 60 passes; another teacher, another term, another kind.
        fx.dailyMark("M2", 102002, 59.99, 202609, "1A", QStringLiteral("篮球2班"));
        fx.dailyMark("M2", 102002, 60.0, 202603, "1A", QStringLiteral("篮球2班"));
        fx.dailyMark("M2", 102002, 70.0, 202609, "C", QStringLiteral("篮球2班"));
        fx.dailyMark("M3", 102002, 0.0, 202609, "1A", QStringLiteral("O'Neil班"));
        // M1's attendance mark of 100 passes and M2's null mark does not. The null is left out of
        // the average, which stays 100.
        fx.attendanceMark("M1", 102001, 100, 5);
        fx.attendanceMark("M2", 102002, QVariant(), 0);
        QVERIFY2(fx.ok(), qPrintable(fx.error()));

        const CurrentOperator wang{
            "102001", "102001", QStringLiteral("王建国"), QStringLiteral("教师"), {}};
        const CurrentOperator li{
            "102002", "102002", QStringLiteral("李秀英"), QStringLiteral("教师"), {}};
        const CurrentOperator office{
            "102004", "102004", QStringLiteral("刘芳"), QStringLiteral("办公室"), {}};
        const CurrentOperator super{"-1", {}, QStringLiteral("SuperOper"), {}, {}};
        using T = MarkStatistics::Table;
        struct Case
        {
            const char* name;
            MarkStatistics stats;
            QString figures;
        };
        // Read from the expected figures: YCRS counts rows, HGRS passed marks, SCRS marks above
        // zero, and WCRS zero or null marks. due is HGRS/YCRS and tested is HGRS/SCRS, so 2/5
        // gives 40.00% and 2/3 gives 66.67%.
        const QList<Case> cases = {
            {"five marks", markStatistics(T::Daily, CourseKind::All, wang, {{"XQ", "202609"}}),
             "count=5 average=52.38 HGRS=2 YCRS=5 SCRS=3 WCRS=2 due=40.00% tested=66.67%"},
            {"60 passes, 59.99 does not",
             markStatistics(T::Daily, CourseKind::Basic, li, {{"XZB", "篮球2班"}}),
             "count=2 average=60.00 HGRS=1 YCRS=2 SCRS=2 WCRS=0 due=50.00% tested=50.00%"},
            {"no term: every term", markStatistics(T::Daily, CourseKind::All, li),
             "count=4 average=47.50 HGRS=2 YCRS=4 SCRS=3 WCRS=1 due=50.00% tested=66.67%"},
            {"office sees all", markStatistics(T::Daily, CourseKind::All, office),
             "count=9 average=49.94 HGRS=4 YCRS=9 SCRS=6 WCRS=3 due=44.44% tested=66.67%"},
            {"nothing tested", markStatistics(T::Daily, CourseKind::All, office, {{"XH", "M3"}}),
             "count=1 average=0.00 HGRS=0 YCRS=1 SCRS=0 WCRS=1 due=0.00% tested=-"},
            {"a quote in a class name",
             markStatistics(T::Daily, CourseKind::All, office, {{"BJ", "O'Neil班"}}),
             "count=1 average=0.00 HGRS=0 YCRS=1 SCRS=0 WCRS=1 due=0.00% tested=-"},
            {"college box",
             markStatistics(T::Daily, CourseKind::Retake, office, {{"XY", "理学院"}}),
             "count=1 average=70.00 HGRS=1 YCRS=1 SCRS=1 WCRS=0 due=100.00% tested=100.00%"},
            {"attendance", markStatistics(T::Attendance, CourseKind::All, office),
             "count=2 average=100.00 HGRS=1 YCRS=2 SCRS=1 WCRS=1 due=50.00% tested=100.00%"},
            {"nothing found", markStatistics(T::Attendance, CourseKind::Health, office),
             "count=0 average=0.00 HGRS=0 YCRS=0 SCRS=0 WCRS=0 due=- tested=-"},
        };
        // Each case must give the same text from the aggregate query and from MarkFigures::ofRows
        // over the listed rows, so both paths count the same way.
        for (const Case& c : cases) {
            const auto aggregate = c.stats.figures(db.dm().DBConn());
            QVERIFY2(aggregate, c.name);
            QCOMPARE(figuresText(*aggregate), c.figures);
            Dataset rows;
            rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
            QVERIFY2(c.stats.openRows(rows), qPrintable(rows.lastError()));
            QCOMPARE(figuresText(MarkFigures::ofRows(rows)), c.figures);
            // The listed rows carry the student's columns.
            for (const char* f : {"XY", "ZY", "X", "NJ", "BJ", "MZ", "MEMO"})
                QVERIFY2(rows.fieldIndex(QString::fromLatin1(f)) >= 0, f);
        }
        // As with TermResults, an operator with no position yields no statement, and figures then
        // returns an empty value instead of zero counts.
        const MarkStatistics none = markStatistics(T::Daily, CourseKind::All, super);
        QVERIFY(!none.hasStatement());
        QVERIFY(!none.figures(db.dm().DBConn()));
    }

    // The grid's groups: value order, nested depth first, averages over the rows with a value.
    void groupFigures()
    {
        Dataset rows;
        std::vector<Dataset::Field> fields = {{"XY", QMetaType(QMetaType::QString)},
                                              {"BJ", QMetaType(QMetaType::QString)},
                                              {"ZF", QMetaType(QMetaType::LongLong)}};
        const auto n = [](qlonglong v) { return QVariant(v); };
        const QVariant none{QMetaType(QMetaType::LongLong)};
        // The rows are opened from memory, not a database. One ZF is a typed null, so it counts as
        // a row but has no value for the average.
        QVERIFY(rows.openOnRows(fields, {{"理学院", "数学2", n(80)},
                                         {"文学院", "中文1", n(70)},
                                         {"理学院", "数学1", n(0)},
                                         {"理学院", "数学2", none},
                                         {"文学院", "中文1", n(91)}}));
        QStringList text;
        // Each group is emitted before its nested groups. The parent's count includes the null
        // row, but its average uses only the values: 理学院 has 3 rows, and (80 + 0) / 2 = 40.00.
        for (const GroupFigure& g : GroupFigures(rows, {"XY", "BJ"}, "ZF"))
            text << QStringLiteral("%1 %2 %3")
                        .arg(g.values.join(u'|'))
                        .arg(g.count)
                        .arg(g.average ? QString::number(*g.average, 'f', 2) : "-");
        // 理 (li) sorts before 文 (wen) in the GBK order the grid uses.
        QCOMPARE(text, QStringList({"理学院 3 40.00", "理学院|数学1 1 0.00", "理学院|数学2 2 80.00",
                                    "文学院 2 80.50", "文学院|中文1 2 80.50"}));
        // With the extra true argument, the first group's average is expected as 80.0, where the
        // same 理学院 group gave 40.00 above.
        QCOMPARE(GroupFigures(rows, {"XY"}, "ZF", true).front().average, 80.0);
    }
};

// Runs the slots without creating a GUI application. Each slot with a _data partner runs once per
// data row.
QTEST_GUILESS_MAIN(TestTermResults)
#include "tst_term_results.moc"
