// The statistics of a term over a generated school (40,000 students, one attendance row, two
// daily rows and one fitness row each, scored by the rescore batch; three earlier scored years
// for the oldest grade of 10,000), for a director with no condition: the term results against
// one hand-written statement giving the same rows, the daily figures against one hand-written
// aggregate, the graduation averages of the oldest grade against one hand-written blend
// statement, and the results window's 查询 (grid filled, chart drawn). Argument 0 = SQLite,
// 1 = PostgreSQL (when ORVANE_TEST_PG_SERVER is set).

#include "core/current_operator.h"
#include "core/interaction.h"
#include "data/dataset.h"
#include "engine/fitness_stats.h"
#include "engine/graduation_averages.h"
#include "engine/mark_statistics.h"
#include "engine/rescore.h"
#include "engine/scoring_engine.h"
#include "engine/standard_data.h"
#include "engine/term_results.h"
#include "grid/data_grid.h"
#include "stats/filter_panel.h"
#include "stats/fitness_stats_window.h"
#include "stats/term_results_window.h"
#include "support/school.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int kStudents = 40000;
constexpr int kYear = 2027;
// The term code is the year times 100 plus 9: 2027 gives 202709. It is used both as the XQ
// condition and in the hand-written statements.
constexpr int kTerm = kYear * 100 + 9;

// One filled database per dialect, kept in a function-local static so every benchmark of the run
// reuses the same generated school. main clears it before shutdown.
std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

TestDatabase& database(Dialect::Kind kind)
{
    // Only the first call for a dialect builds and scores the school; later calls return the
    // stored database.
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QString error;
        const auto tables = ReadStandardTables(ShippedStandardFolder(), &error);
        QSqlDatabase c = db->dm().DBConn();
        // The chain stops at the first failure: reading the shipped standard, opening the
        // transaction, writing the tables or committing. Any failure aborts the run through
        // qFatal, since no benchmark can run without the standard.
        if (!tables || !c.transaction() || !WriteStandardTables(c, *tables, &error) || !c.commit())
            qFatal("cannot load the standard: %s", qPrintable(error));
        // Students are inserted after the standard is committed. The earlier years follow the
        // at-school update, and scoring comes last, once every row it reads is present.
        if (!InsertSchool(c, kYear, kStudents, 7))
            qFatal("cannot insert the school");
        // Every student of the school is still at school (the fitness statistics count only
        // those).
        QSqlQuery atSchool(c);
        if (!atSchool.exec(QStringLiteral("UPDATE XSB SET ZX = '是' WHERE ZX IS NULL")))
            qFatal("cannot mark the students at school");
        if (!InsertEarlierYears(c, kYear, kStudents, 11))
            qFatal("cannot insert the earlier years");
        Scoring::CachedStandardSource source;
        // The cached standard must load before RescoreYear scores the year's fitness rows. A
        // failed load or a result whose ok flag is false is fatal.
        if (!source.load() || !Scoring::RescoreYear(db->dm(), kYear, source).ok)
            qFatal("cannot score the fitness rows");
        QSqlQuery analyze(c);
        // ANALYZE refreshes the planner statistics of the freshly filled tables, so both engines
        // plan the timed queries on current row counts. Its result is not checked.
        analyze.exec(QStringLiteral("ANALYZE"));
    }
    return *db;
}

Dialect::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

OperatorCondition director()
{
    // Scope All with no condition, passed to every service below so they all see the whole school.
    return OperatorCondition(OperatorScope::All, QStringLiteral("102003"));
}

void TermResultsService(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    QueryConditions c = QueryConditions::termResults();
    c.setValue(QStringLiteral("XQ"), QString::number(kTerm));
    size_t rows = 0;
    for (auto _ : state) {
        // A fresh TermResults is built inside the loop, so construction is part of the measured
        // time. Any outcome other than Done marks the run as failed.
        TermResults results(c, CourseKind::Basic, director());
        if (results.run(db.dm().DBConn()) != TermResults::Outcome::Done)
            state.SkipWithError("query failed");
        rows = results.rows().size();
        benchmark::DoNotOptimize(results.gradeCounts());
    }
    // The counter reports the row count of the last iteration.
    state.counters["rows"] = double(rows);
}

// The same rows from one statement written by hand, truncating in SQL, read forward-only and
// counted (the grades counted as they come).
void TermResultsHandSql(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    const bool pg = kindOf(state) == Dialect::Kind::PostgreSQL;
    // Each score is rounded to nine decimals before truncation, so a sum stored as 79.9999999999
    // counts as 80 rather than 79. PostgreSQL truncates a numeric; SQLite casts to INTEGER.
    const QString trunc = pg ? QStringLiteral("trunc(round(CAST(%1 AS numeric), 9))")
                             : QStringLiteral("CAST(round(%1, 9) AS INTEGER)");
    // The multi-argument arg replaces %1 to %4 in one pass: %1 is the truncated daily sum, %2 the
    // truncated attendance score, %3 the truncated fitness score, and %4 the term. The %1 inside
    // the substituted text is not expanded again. The inner join on R keeps only students with at
    // least one counted daily row. F picks each student's lowest CJB ID in the term, so at most
    // one fitness row joins per student.
    const QString sql =
        QStringLiteral(
            "SELECT A.XH, A.XSXM, A.XB, A.JSID, A.XZBMC, %1 AS RCDF, COALESCE(C.TBDF, 0), "
            "%2 AS CQDF, %1 + %3 + %2 AS ZF, A.XQ, A.XN, B.XY, B.X, B.ZY, B.NJ, B.BJ, B.MZ "
            "FROM BXCQCJB A JOIN XSB B ON B.ID = A.XH "
            "JOIN (SELECT XH, SUM(DF) AS S FROM RCCJB WHERE XQ = %4 AND "
            "COALESCE(NJBZ, '') NOT IN ('C', 'X', 'B') GROUP BY XH) R ON R.XH = A.XH "
            "LEFT JOIN (SELECT XH, MIN(ID) AS FID FROM CJB WHERE XQ = %4 GROUP BY XH) F "
            "ON F.XH = A.XH LEFT JOIN CJB C ON C.ID = F.FID "
            "WHERE A.XQ = %4 AND COALESCE(A.NJBZ, '') NOT IN ('C', 'X', 'B') ORDER BY A.XH, A.ID")
            .arg(trunc.arg(QStringLiteral("R.S")), trunc.arg(QStringLiteral("A.DF")),
                 trunc.arg(QStringLiteral("COALESCE(C.TBDF, 0)")), QString::number(kTerm));
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        if (!q.exec(sql))
            state.SkipWithError("query failed");
        rows = 0;
        int counts[4] = {};
        while (q.next()) {
            ++rows;
            const QVariant zf = q.value(8);
            if (!zf.isNull()) {
                const qint64 z = zf.toLongLong();
                // Column 8 is ZF. Totals of 86 and up fall in band 3, 76–85 in band 2, 60–75 in
                // band 1, the rest in band 0. For example, 80 lands in band 2. Null totals are not
                // counted.
                ++counts[z >= 86 ? 3 : z >= 76 ? 2 : z >= 60 ? 1 : 0];
            }
        }
        benchmark::DoNotOptimize(counts);
    }
    state.counters["rows"] = rows;
}

void DailyFiguresService(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    // Built once, outside the loop: only figures() is timed.
    const MarkStatistics stats(MarkStatistics::Table::Daily, QueryConditions::markStatistics(),
                               CourseKind::All, director());
    qint64 rows = 0;
    for (auto _ : state) {
        const auto f = stats.figures(db.dm().DBConn());
        if (!f)
            state.SkipWithError("query failed");
        // When figures() fails, rows falls back to 0 instead of dereferencing an empty result.
        rows = f ? f->rows : 0;
    }
    state.counters["rows"] = double(rows);
}

void DailyFiguresHandSql(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    // One result row: all rows, rows with a mark, the average, marks of 60 or more, marks above 0,
    // and marks missing or 0. There is no filter, matching the director's unconditioned view.
    const QString sql = QStringLiteral(
        "SELECT count(*), count(A.CJ), avg(A.CJ), sum(CASE WHEN A.CJ >= 60 THEN 1 ELSE 0 END), "
        "sum(CASE WHEN A.CJ > 0 THEN 1 ELSE 0 END), "
        "sum(CASE WHEN A.CJ IS NULL OR A.CJ = 0 THEN 1 ELSE 0 END) "
        "FROM RCCJB A JOIN XSB B ON A.XH = B.ID");
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        // The query is not forward-only here; it reads only the single aggregate row.
        if (!q.exec(sql) || !q.next())
            state.SkipWithError("query failed");
        rows = q.value(0).toLongLong();
    }
    state.counters["rows"] = double(rows);
}

// The graduating grade (year - 4, 本科) of the school: the service against one hand-written
// statement giving each student's blend, read forward-only and counted by band.
QueryConditions graduatingClass()
{
    // Starts from the service's default conditions. It sets grade 2023 (kYear − 4), 本科, and
    // graduation year 2027.
    QueryConditions c = GraduationAverages::conditions();
    c.setValue(QStringLiteral("NJ"), QString::number(kYear - 4));
    c.setValue(QStringLiteral("CCC"), QStringLiteral("本科"));
    c.setValue(QStringLiteral("BY"), QString::number(kYear));
    return c;
}

void GraduationAveragesService(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    size_t rows = 0;
    for (auto _ : state) {
        // The conditions are rebuilt each iteration, so building them is timed along with the run.
        GraduationAverages g(graduatingClass(), GraduationList::All, director());
        if (g.run(db.dm().DBConn()) != GraduationAverages::Outcome::Done)
            state.SkipWithError("query failed");
        rows = g.rows().size();
        benchmark::DoNotOptimize(g.bandCounts());
    }
    state.counters["rows"] = double(rows);
}

void GraduationAveragesHandSql(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    // Chained arg calls: the first replaces every %1 with 2027, the second the remaining %2 with
    // 2023. The blend is half the average of earlier-year totals plus half the current-year
    // average, where a missing current year counts as 0 and missing totals inside a year count as
    // 0. HAVING drops students without an earlier year. For example, earlier totals 70, 80, 90 and
    // a current 60 give 40 + 30 = 70.
    const QString sql =
        QStringLiteral("SELECT B.ID, AVG(CASE WHEN A.XN < %1 THEN COALESCE(A.ZF, 0) END) * 0.5 + "
                       "COALESCE(AVG(CASE WHEN A.XN = %1 THEN COALESCE(A.ZF, 0) END), 0) * 0.5 "
                       "FROM CJB A JOIN XSB B ON B.ID = A.XH "
                       "WHERE B.NJ = %2 AND B.BZK = '本科' AND A.XN <= %1 GROUP BY B.ID "
                       "HAVING COUNT(CASE WHEN A.XN < %1 THEN 1 END) > 0")
            .arg(kYear)
            .arg(kYear - 4);
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        if (!q.exec(sql))
            state.SkipWithError("query failed");
        rows = 0;
        int bands[4] = {};
        while (q.next()) {
            ++rows;
            const double v = q.value(1).toDouble();
            // Bands: below 60 is 0, below 75 is 1, below 90 is 2, otherwise 3. The blend of 70
            // above lands in band 1.
            ++bands[v < 60 ? 0 : v < 75 ? 1 : v < 90 ? 2 : 3];
        }
        benchmark::DoNotOptimize(bands);
    }
    state.counters["rows"] = rows;
}

// 查询 in the results window as a director: the rows in the grid, the grid and chart painted.
void TermResultsWindowQuery(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    ScriptedInteraction ui;
    // The scripted interaction is installed for the whole function, so any dialog the window
    // raises is handled by the script.
    ScopedInteraction installed(ui);
    // The current operator is set before the window is constructed.
    CurrentOperator& op = currentOperator();
    op.CurOperId = QStringLiteral("102003");
    op.CurOperName = QStringLiteral("张志强");
    op.CurOperRole = QStringLiteral("主任");
    TFxqcjtj w(db.dm());
    w.resize(1280, 900);
    // Shown at a fixed 1280×900, so every repetition grabs the same area.
    w.show();
    // The term is typed once. Each timed click re-runs the query with it.
    w.Filter->lineEdit(QStringLiteral("XQ"))->setText(QString::number(kTerm));
    for (auto _ : state) {
        QTest::mouseClick(w.BTAdd0, Qt::LeftButton);
        benchmark::DoNotOptimize(w.grab()); // paints the grid and the chart
    }
    state.counters["rows"] = w.QP->rowCount();
}

// Every figure of the fitness statistics (pass-rate counts, the slices of the ten charts, the
// statistics table) for a director without conditions.
void FitnessFiguresService(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    const FitnessStats stats(FitnessStats::conditions(), director());
    qint64 rows = 0;
    for (auto _ : state) {
        const auto f = stats.figures(db.dm().DBConn());
        if (!f)
            state.SkipWithError("query failed");
        // The counter reports the YCRS figure of the last iteration, or 0 when figures() failed.
        rows = f ? f->YCRS : 0;
        benchmark::DoNotOptimize(f);
    }
    state.counters["rows"] = double(rows);
}

// The same figures from one aggregate written by hand: count and sum(case ...) per item and
// rating word known beforehand, in one pass.
void FitnessFiguresHandSql(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    const QStringList grades = {"优秀", "良好", "及格", "不及格"};
    // Rating words are compared exactly, including the inner spaces of 超    重 and 肥    胖.
    const QStringList bmi = {"正常体重", "较低体重", "超    重", "肥    胖", "营养不良"};
    // Column 0 is the row count. Then come the three score counts, five BMI counts and nine items
    // times four grades, which is 1 + 3 + 5 + 36 = 45 columns. sum over a CASE without ELSE yields
    // NULL when nothing matches.
    QStringList parts = {"count(*)", "sum(CASE WHEN A.ZF >= 60 THEN 1 END)",
                         "sum(CASE WHEN A.ZF > 0 THEN 1 END)",
                         "sum(CASE WHEN A.ZF IS NULL OR A.ZF = 0 THEN 1 END)"};
    for (const QString& word : bmi)
        parts << QStringLiteral("sum(CASE WHEN A.SGTZPJ = '%1' THEN 1 END)").arg(word);
    for (const char* column :
         {"QMPJ", "BBPJ", "FHLPJ", "WSPJ", "TYPJ", "QQPJ", "YWPJ", "YTPJ", "DJ"}) {
        for (const QString& word : grades)
            parts << QStringLiteral("sum(CASE WHEN A.%1 = '%2' THEN 1 END)").arg(column, word);
    }
    // Only students marked at school, and rows whose MS is not 是.
    const QString sql = QStringLiteral("SELECT ") + parts.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM CJB A JOIN XSB B ON A.XH = B.ID WHERE B.ZX = '是' "
                                       "AND (A.MS IS NULL OR A.MS <> '是')");
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        if (!q.exec(sql) || !q.next())
            state.SkipWithError("query failed");
        rows = q.value(0).toLongLong();
        qint64 sum = 0;
        // Columns 1 to 44 are added up so every figure is read. A NULL sum converts to 0.
        for (qsizetype i = 1; i < parts.size(); ++i)
            sum += q.value(int(i)).toLongLong();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(rows);
}

// 查询 in 体标测验成绩查询统计 as a director: the grid filled, every chart and the table data
// computed, the grid and the shown chart painted.
void FitnessWindowQuery(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    CurrentOperator& op = currentOperator();
    op.CurOperId = QStringLiteral("102003");
    op.CurOperName = QStringLiteral("张志强");
    op.CurOperRole = QStringLiteral("主任");
    TFQtbcj w(db.dm());
    w.resize(1280, 900);
    w.show();
    for (auto _ : state) {
        // No condition is typed: each click queries the whole school.
        QTest::mouseClick(w.BTAdd0, Qt::LeftButton);
        benchmark::DoNotOptimize(w.grab());
    }
    state.counters["rows"] = w.QP->rowCount();
}

} // namespace

// Arg 1 is registered even without a PostgreSQL server. main then records in the output context
// that only Arg 0 counts.
BENCHMARK(FitnessFiguresService)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(FitnessFiguresHandSql)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// The window benchmarks run one iteration per repetition and three repetitions, unlike the five
// used by the services.
BENCHMARK(FitnessWindowQuery)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Iterations(1)
    ->ReportAggregatesOnly(true);
BENCHMARK(TermResultsService)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TermResultsHandSql)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DailyFiguresService)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DailyFiguresHandSql)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(GraduationAveragesService)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(GraduationAveragesHandSql)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TermResultsWindowQuery)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Iterations(1)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, because the platform plugin is chosen at
    // construction. The offscreen plugin lets windows show and grab without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!TestDatabase::postgresAvailable())
        benchmark::AddCustomContext("postgresql", "not available: only Arg 0 is meaningful");
    benchmark::RunSpecifiedBenchmarks();
    // The databases are released while QApplication still exists.
    databases().clear();
    benchmark::Shutdown();
    return 0;
}
