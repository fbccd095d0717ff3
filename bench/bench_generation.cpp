// Score-row generation of a whole term: 20,000 students in 500 classes of 40 and 25 teachers,
// classes of every kind, the roster saved. The batched path from no score rows against writing
// the very same rows with prepared INSERTs in one transaction; a second run (which must add
// nothing); the per-row reference path on 2,000 students.
// Argument 0 = SQLite, 1 = PostgreSQL (when ORVANE_TEST_PG_SERVER is set).

#include "engine/term_generation.h"
#include "support/test_database.h"

#include "../tests/engine/term_fixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include "bench_repetitions.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// GenerateTerm expects exactly this many attendance rows from each generation. Regenerate expects
// this many BXCQCJB rows before it starts.
constexpr int kStudents = 20000;
// The per-row path runs on its own, smaller term, built separately under this student count.
constexpr int kPerRowStudents = 2000;
// The score tables cleared before each generation. InsertBaseline indexes columns and rows by
// position in this list.
const char* const kTables[] = {"CJB", "RCCJB", "BXCQCJB"};

// The keys are the roster keys of term "202609", read once when the term is built and passed to
// every generation.
struct Term
{
    std::unique_ptr<TestDatabase> db;
    QStringList keys;
    // The rows a generation writes, per table: column names and values.
    QList<QStringList> columns;
    // rows[n] holds the rows of kTables[n], each in the column order of columns[n].
    QList<QList<QVariantList>> rows;
};

// Keyed by engine and student count, so the 20,000-student and 2,000-student terms live in
// separate databases.
std::map<std::pair<Dialect::Kind, int>, Term>& terms()
{
    static std::map<std::pair<Dialect::Kind, int>, Term> all;
    return all;
}

// Builds the schema and a fixture with 40 students per class and 25 teachers. For example, 20,000
// students / 40 gives 500 classes. Any failure in the build or in reading the roster aborts the
// run.
Term& term(Dialect::Kind kind, int students)
{
    Term& t = terms()[{kind, students}];
    if (!t.db) {
        t.db = std::make_unique<TestDatabase>(kind);
        QString error;
        if (!t.db->createSchema() ||
            !TermFixture::Build(t.db->dm().DBConn(), students, 40, 25, &error))
            qFatal("cannot build the term: %s", qPrintable(error));
        if (!RosterKeysOfTerm(t.db->dm().DBConn(), t.db->dm().dialect(), "202609", QString(),
                              QString(), t.keys, &error))
            qFatal("cannot read the roster: %s", qPrintable(error));
    }
    return t;
}

Dialect::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

// One query is reused for the deletes of all three tables. A failed delete aborts the run.
void clearScoreRows(Term& t)
{
    QSqlQuery q(t.db->dm().DBConn());
    for (const char* table : kTables) {
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            qFatal("cannot clear %s", table);
    }
}

// perRow selects the per-row reference path; false selects the batched one. Both use the preset
// fitness items and the stored roster keys.
GenerationResult generate(Term& t, bool perRow)
{
    GenerationRequest request;
    request.term = QStringLiteral("202609");
    request.rosterKeys = t.keys;
    request.items = PresetFitnessItems();
    request.perRow = perRow;
    return GenerateScoreRows(t.db->dm().DBConn(), t.db->dm().dialect(), request);
}

// Remembers the rows a generation wrote, for the baseline to write again.
void keepGeneratedRows(Term& t)
{
    // Only the first generation's rows are kept. Later calls return here, so the baseline always
    // writes the same rows.
    if (!t.rows.isEmpty())
        return;
    for (const char* table : kTables) {
        QSqlQuery q(t.db->dm().DBConn());
        q.setForwardOnly(true);
        // SELECT * together with the record's field names keeps the column names and values in one
        // order. This lets InsertBaseline build a matching INSERT.
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(QLatin1String(table))))
            qFatal("cannot read %s", table);
        QStringList names;
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList values;
            for (int i = 0; i < record.count(); ++i)
                values << q.value(i);
            rows << values;
        }
        t.columns << names;
        t.rows << rows;
    }
}

// The per_student_us value is students / 1e6, multiplied by the iterations, divided by the
// seconds, then inverted. For example, 20,000 students in 2 s give 0.02 / 2 = 0.01 students per
// µs, which inverts to 100 µs per student.
void counters(benchmark::State& state, int students)
{
    state.counters["students"] = students;
    state.counters["per_student_us"] =
        benchmark::Counter(double(students) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Clearing is paused, so only the generation is timed. After the loop, the last generation's rows
// are kept for InsertBaseline.
void GenerateTerm(benchmark::State& state)
{
    Term& t = term(kindOf(state), kStudents);
    for (auto _ : state) {
        state.PauseTiming();
        clearScoreRows(t);
        state.ResumeTiming();
        const GenerationResult r = generate(t, false);
        if (!r.ok || r.attendance != kStudents)
            state.SkipWithError(qPrintable(r.reason()));
    }
    keepGeneratedRows(t);
    counters(state, kStudents);
}

// If GenerateTerm has not kept any rows, one untimed generation supplies them. Each iteration
// clears the tables, then inserts every kept row in one transaction, with one prepared statement
// per table and one ? per column.
void InsertBaseline(benchmark::State& state)
{
    Term& t = term(kindOf(state), kStudents);
    if (t.rows.isEmpty()) {
        clearScoreRows(t);
        generate(t, false);
        keepGeneratedRows(t);
    }
    QSqlDatabase db = t.db->dm().DBConn();
    for (auto _ : state) {
        state.PauseTiming();
        clearScoreRows(t);
        state.ResumeTiming();
        if (!db.transaction())
            state.SkipWithError("no transaction");
        for (qsizetype table = 0; table < t.columns.size(); ++table) {
            QStringList marks;
            for (qsizetype i = 0; i < t.columns[table].size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QLatin1String(kTables[table]), t.columns[table].join(u','),
                               marks.join(u',')));
            for (const QVariantList& values : std::as_const(t.rows[table])) {
                for (int i = 0; i < values.size(); ++i)
                    q.bindValue(i, values[i]);
                if (!q.exec())
                    state.SkipWithError("insert failed");
            }
        }
        if (!db.commit())
            state.SkipWithError("commit failed");
    }
    counters(state, kStudents);
}

// A full score set is made first if BXCQCJB does not hold kStudents rows. Each timed run must then
// report zero fitness, daily and attendance rows added.
void Regenerate(benchmark::State& state)
{
    Term& t = term(kindOf(state), kStudents);
    QSqlQuery q(t.db->dm().DBConn());
    if (!q.exec("SELECT COUNT(*) FROM BXCQCJB") || !q.next() || q.value(0).toInt() != kStudents) {
        clearScoreRows(t);
        generate(t, false);
    }
    for (auto _ : state) {
        const GenerationResult r = generate(t, false);
        if (!r.ok || r.fitness + r.daily + r.attendance != 0)
            state.SkipWithError("the second run added rows");
    }
    counters(state, kStudents);
}

// Uses the 2,000-student term, and expects one attendance row per student, as GenerateTerm does.
void GeneratePerRow(benchmark::State& state)
{
    Term& t = term(kindOf(state), kPerRowStudents);
    for (auto _ : state) {
        state.PauseTiming();
        clearScoreRows(t);
        state.ResumeTiming();
        const GenerationResult r = generate(t, true);
        if (!r.ok || r.attendance != kPerRowStudents)
            state.SkipWithError(qPrintable(r.reason()));
    }
    counters(state, kPerRowStudents);
}

// One iteration per repetition. With UseRealTime, wall-clock time is reported, so time spent
// waiting on the database counts as well.
void engines(benchmark::internal::Benchmark* b)
{
    b->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
    b->ArgName("pg")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(BenchRepetitions(5))
        ->UseRealTime();
}

} // namespace

// GenerateTerm is registered before InsertBaseline, so the baseline normally reuses the rows it
// kept.
BENCHMARK(GenerateTerm)->Apply(engines);
BENCHMARK(InsertBaseline)->Apply(engines);
BENCHMARK(Regenerate)->Apply(engines);
BENCHMARK(GeneratePerRow)->Apply(engines);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The terms and their databases are destroyed after Shutdown, while the QCoreApplication still
    // exists.
    terms().clear();
    return 0;
}
