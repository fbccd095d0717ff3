// Re-scoring a school year: the batch path (standard tables in memory) against the statements
// a keystroke uses, and against reading and writing the same rows with no scoring at all.
// SQLite, and PostgreSQL when ORVANE_TEST_PG_SERVER is set; argument 0 = SQLite, 1 = PostgreSQL.

#include "data/dataset.h"
#include "engine/rescore.h"
#include "engine/scoring_engine.h"
#include "engine/standard_data.h"
#include "support/score_year.h"
#include "support/test_database.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>

#include "bench_repetitions.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// Rows of the year the batch paths and ReadWriteOnly work on.
constexpr int kYearRows = 20000;
constexpr int kYear = 2026;
// The statements are slow enough that a smaller year gives their per-row time.
constexpr int kStatementRows = 2000;
// A separate year, so the statement benchmarks touch only their own 2,000 rows; every reset and
// rescore is restricted by XN.
constexpr int kStatementYear = 2025;

// The 16 columns resetScores sets to NULL and ReadWriteOnly writes.
const char* const kScoreColumns[] = {"SGTZCJ", "SGTZDF", "FHLDF", "WSDF",  "TYDF", "QQDF",
                                     "YTDF",   "YWDF",   "QMDF",  "BBDF",  "TBZF", "JF",
                                     "ZF",     "TBDF",   "DJ",    "SGTZPJ"};
// The 8 columns resetScores sets to '-1' where they hold a value, leaving nulls null;
// ReadWriteOnly writes them too.
const char* const kMarkedGrades[] = {"FHLPJ", "WSPJ", "TYPJ", "QQPJ",
                                     "YTPJ",  "YWPJ", "QMPJ", "BBPJ"};

std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

TestDatabase& database(Dialect::Kind kind)
{
    // Per-dialect instance, seeded once with the shipped standard and both years of score rows.
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QString error;
        const auto tables = ReadStandardTables(ShippedStandardFolder(), &error);
        QSqlDatabase c = db->dm().DBConn();
        // Short-circuit order: the standard must be read before the transaction opens, and any
        // failed step aborts.
        if (!tables || !c.transaction() || !WriteStandardTables(c, *tables, &error) || !c.commit())
            qFatal("cannot load the standard: %s", qPrintable(error));
        if (!InsertScoreYear(c, kYear, kYearRows, 11) ||
            !InsertScoreYear(c, kStatementYear, kStatementRows, 12))
            qFatal("cannot insert the score rows");
    }
    return *db;
}

Dialect::Kind kindOf(const benchmark::State& state)
{
    // Argument 0 selects SQLite; any other value selects PostgreSQL.
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

// Back to the rows as generated: no scores, the markers in place.
void resetScores(TestDatabase& db, int year)
{
    // Builds one statement of 24 assignments, e.g. "UPDATE CJB SET SGTZCJ=NULL,…,FHLPJ=CASE WHEN
    // FHLPJ IS NULL THEN NULL ELSE '-1' END,… WHERE XN=2026".
    QStringList sets;
    for (const char* c : kScoreColumns)
        sets.append(QStringLiteral("%1=NULL").arg(QLatin1String(c)));
    for (const char* c : kMarkedGrades)
        sets.append(QStringLiteral("%1=CASE WHEN %1 IS NULL THEN NULL ELSE '-1' END")
                        .arg(QLatin1String(c)));
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(QStringLiteral("UPDATE CJB SET %1 WHERE XN=%2")
                    .arg(sets.join(u','), QString::number(year))))
        qFatal("cannot reset the scores");
}

// Shared body of both rescore benchmarks: the reset is paused, and loading the tables (only a
// CachedStandardSource has a load step; for a SqlStandardSource the cast gives null) and rescoring
// are timed; the result must cover exactly the expected rows.
void rescore(benchmark::State& state, Scoring::StandardSource& source, int year, int rows)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        resetScores(db, year);
        state.ResumeTiming();
        // Reading the tables is part of the batch.
        if (auto* tables = dynamic_cast<Scoring::CachedStandardSource*>(&source);
            tables && !tables->load())
            state.SkipWithError("cannot read the tables");
        const Scoring::RescoreResult result = Scoring::RescoreYear(db.dm(), year, source);
        if (!result.ok || result.rows != rows)
            state.SkipWithError("rescore failed");
        benchmark::DoNotOptimize(result.changed);
    }
    state.counters["rows"] = rows;
    // With kInvert the rate becomes time per row: one iteration of 20,000 rows taking 2 s reports
    // 0.0001 s.
    state.counters["per_row"] = benchmark::Counter(
        rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RescoreBatch(benchmark::State& state)
{
    Scoring::CachedStandardSource tables;
    rescore(state, tables, kYear, kYearRows);
}

void RescoreStatements(benchmark::State& state)
{
    Scoring::SqlStandardSource statements;
    rescore(state, statements, kStatementYear, kStatementRows);
}

// Scoring alone: every row of an open year scored in memory and dropped again.
void scoreOnly(benchmark::State& state, Scoring::StandardSource& source, int year, int rows)
{
    // Setup runs once, untimed: the year is reset and opened into a Dataset whose row count must
    // match.
    TestDatabase& db = database(kindOf(state));
    resetScores(db, year);
    Dataset data;
    data.setConnection(db.dm().DBConn(), &db.dm().dialect());
    data.setSql(QStringLiteral("select * from CJB where XN=? order by ID"), {year});
    if (!data.open() || data.rowCount() != rows)
        state.SkipWithError("open failed");
    Scoring::RowScorer scorer(data, source);
    // Controls stay disabled for the whole loop and are enabled again after it.
    data.disableControls();
    for (auto _ : state) {
        if (auto* tables = dynamic_cast<Scoring::CachedStandardSource*>(&source);
            tables && !tables->load())
            state.SkipWithError("cannot read the tables");
        for (int r = 0; r < data.rowCount(); ++r) {
            data.setCurrentRow(r);
            scorer.rescoreCurrent();
            // Discarding each row's changes keeps the dataset unmodified for the next iteration.
            data.cancel();
        }
    }
    data.enableControls();
    state.counters["rows"] = rows;
    state.counters["per_row"] = benchmark::Counter(
        rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ScoreOnlyCached(benchmark::State& state)
{
    Scoring::CachedStandardSource tables;
    scoreOnly(state, tables, kYear, kYearRows);
}

void ScoreOnlyStatements(benchmark::State& state)
{
    Scoring::SqlStandardSource statements;
    scoreOnly(state, statements, kStatementYear, kStatementRows);
}

// The same rows read, the same columns written, in one batch, with no scoring.
void ReadWriteOnly(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetScores(db, kYear);
        // round grows each iteration so numeric values differ from the last write: round 1 gives
        // row 9 the value 1 + 9 % 7 = 3.
        ++round;
        state.ResumeTiming();
        // Opening the year's rows is timed as well as writing them.
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        rows.setSql(QStringLiteral("select * from CJB where XN=? order by ID"), {kYear});
        if (!rows.open())
            state.SkipWithError("open failed");
        // 24 field indexes: the score columns, then the marked grades.
        std::vector<int> fields;
        for (const char* c : kScoreColumns)
            fields.push_back(rows.fieldIndex(QString::fromLatin1(c)));
        for (const char* c : kMarkedGrades)
            fields.push_back(rows.fieldIndex(QString::fromLatin1(c)));
        rows.disableControls();
        for (int r = 0; r < rows.rowCount(); ++r) {
            rows.setCurrentRow(r);
            rows.edit();
            for (int f : fields) {
                // The column's type decides the value: text columns get a fixed string, all others
                // a double.
                const bool text = rows.field(f).type.id() == QMetaType::QString;
                rows.setFieldValue(f, text ? QVariant(QStringLiteral("良好"))
                                           : QVariant(double(round + r % 7)));
            }
            // post ends each row's edit before moving to the next row.
            rows.post();
        }
        // All posted rows are written in one updateBatch call.
        if (!rows.updateBatch())
            state.SkipWithError("write failed");
        rows.enableControls();
    }
    state.counters["rows"] = kYearRows;
    state.counters["per_row"] = benchmark::Counter(
        kYearRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void engines(benchmark::internal::Benchmark* b)
{
    b->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
    // One iteration per repetition in wall-clock time, so time spent in the database server
    // counts.
    b->ArgName("pg")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(BenchRepetitions(5))
        ->UseRealTime();
}

} // namespace

BENCHMARK(RescoreBatch)->Apply(engines);
BENCHMARK(RescoreStatements)->Apply(engines);
BENCHMARK(ReadWriteOnly)->Apply(engines);
BENCHMARK(ScoreOnlyCached)->Apply(engines);
BENCHMARK(ScoreOnlyStatements)->Apply(engines);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the databases before the application goes away.
    databases().clear();
    return 0;
}
