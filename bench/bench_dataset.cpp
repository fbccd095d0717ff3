// The Dataset against the same SQL run directly: batch writes of 10,000 CJB rows and reading
// 100,000 rows, on SQLite and (when ORVANE_TEST_PG_SERVER is set) PostgreSQL.

#include "data/dataset.h"
#include "support/test_database.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include "bench_repetitions.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>

namespace {
// The number of rows written or deleted by each iteration of the insert and delete benchmarks.
constexpr int kBatchRows = 10000;
// Fewer rows may be asked for when profiling under valgrind.
const int kOpenRows = qEnvironmentVariableIntValue("ORVANE_BENCH_OPEN_ROWS") > 0
                          ? qEnvironmentVariableIntValue("ORVANE_BENCH_OPEN_ROWS")
                          : 100000;

// One database per engine for the whole run: CJB holds kOpenRows rows.
std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

// Fills CJB with kOpenRows rows in one transaction. The rows' ID keys all begin with '5', so the
// 'Y' and 'Z' rows added by later benchmarks sort after them.
TestDatabase& database(Dialect::Kind kind)
{
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        c.transaction();
        QSqlQuery q(c);
        q.prepare("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XZBMC, SG, TZ, FHLCJ, WSCJ, MS, XN, "
                  "XQ, NJBZ) "
                  "VALUES (?, ?, ?, ?, 501001, ?, ?, ?, ?, ?, '否', 2026, 202609, '1A')");
        // The ID is "5", then i / 10000 padded to five digits, then ".200609.", then i % 10000
        // padded to four digits. For example, i = 12345 gives "500001.200609.2345".
        for (int i = 0; i < kOpenRows; ++i) {
            q.addBindValue(QStringLiteral("5%1.200609.%2")
                               .arg(i / 10000, 5, 10, QLatin1Char('0'))
                               .arg(i % 10000, 4, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(i % 2 ? QStringLiteral("张三丰") : QStringLiteral("李秀英"));
            q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            q.addBindValue(QStringLiteral("篮球1班"));
            // Height, weight and the two scores cycle with i, so the rows do not all carry the
            // same values.
            q.addBindValue(1.6 + (i % 40) * 0.01);
            q.addBindValue(50.0 + (i % 30));
            q.addBindValue(3000 + i % 2000);
            q.addBindValue(7.5 + (i % 20) * 0.1);
            q.exec();
        }
        c.commit();
    }
    return *db;
}

// Argument 0 selects SQLite; any other value selects PostgreSQL.
Dialect::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

// Only keys with block 00000 sort below '500001'. Those are i from 0 to 9999, which is 10,000 rows
// when kOpenRows is at least that. For example, "500001.200609.0000" is longer than '500001' with
// the same prefix, so it is excluded.
QString batchSql()
{
    return QStringLiteral("SELECT * FROM CJB WHERE ID < '500001' ORDER BY ID");
}

// The dataset is opened once. Each iteration sets every row's TZ to a new value while timing is
// paused, so that only updateBatch is measured. value grows by one per iteration, so every batch
// really changes each row.
void UpdateBatchModified(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    Dataset ds;
    ds.setConnection(db.dm().DBConn(), &db.dm().dialect());
    ds.setSql(batchSql());
    ds.open();
    const int tz = ds.fieldIndex(u"TZ");
    double value = 100;
    for (auto _ : state) {
        state.PauseTiming();
        value += 1;
        ds.disableControls();
        for (int r = 0; r < ds.rowCount(); ++r) {
            ds.setCurrentRow(r);
            ds.edit();
            ds.setFieldValue(tz, value);
            ds.post();
        }
        ds.enableControls();
        state.ResumeTiming();
        if (!ds.updateBatch())
            state.SkipWithError(qPrintable(ds.batchError().message));
    }
    state.counters["rows"] = ds.rowCount();
}

// The row-at-a-time baseline for UpdateBatchModified. Keys and TZ values are read when this
// benchmark starts, so they match whatever TZ the table holds by then.
void PreparedUpdates(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    QSqlDatabase c = db.dm().DBConn();
    Dataset ds; // only to read the keys and current values
    ds.setConnection(c, &db.dm().dialect());
    ds.setSql(batchSql());
    ds.open();
    const int id = ds.fieldIndex(u"ID"), tz = ds.fieldIndex(u"TZ");
    std::vector<QVariant> keys, values;
    for (int r = 0; r < ds.rowCount(); ++r) {
        keys.push_back(ds.value(r, id));
        values.push_back(ds.value(r, tz));
    }
    // There are three marks: the new TZ, the key, and the TZ as last written. nullSafeEquals lets
    // the last one also match a NULL TZ.
    const QString sql =
        "UPDATE CJB SET TZ = ? WHERE ID = ? AND " + db.dm().dialect().nullSafeEquals("TZ");
    double value = 5000;
    for (auto _ : state) {
        value += 1;
        c.transaction();
        QSqlQuery q(c);
        q.prepare(sql);
        for (size_t i = 0; i < keys.size(); ++i) {
            q.bindValue(0, value);
            q.bindValue(1, keys[i]);
            q.bindValue(2, values[i]);
            q.exec();
            // Remembers what was just written, so that the next iteration's optimistic condition
            // still matches the row.
            values[i] = value;
        }
        c.commit();
    }
}

// 'Z' keys sort after every '5' key, so this dataset sees only the rows it inserts itself. Each
// iteration deletes them and reopens the empty dataset. It then appends kBatchRows rows with only
// ID, XH and TZ set, all while paused, so only updateBatch is timed.
void UpdateBatchInserted(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    Dataset ds;
    ds.setConnection(db.dm().DBConn(), &db.dm().dialect());
    ds.setSql("SELECT * FROM CJB WHERE ID >= 'Z' ORDER BY ID");
    ds.open();
    const int id = ds.fieldIndex(u"ID"), xh = ds.fieldIndex(u"XH"), tz = ds.fieldIndex(u"TZ");
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(db.dm().DBConn()).exec("DELETE FROM CJB WHERE ID >= 'Z'");
        ds.open();
        ds.disableControls();
        for (int i = 0; i < kBatchRows; ++i) {
            ds.append();
            ds.setFieldValue(id,
                             QStringLiteral("Z01001.200609.%1").arg(i, 4, 10, QLatin1Char('0')));
            ds.setFieldValue(xh, QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            ds.setFieldValue(tz, 60.5);
            ds.post();
        }
        ds.enableControls();
        state.ResumeTiming();
        if (!ds.updateBatch())
            state.SkipWithError(qPrintable(ds.batchError().message));
    }
}

// Writes the same rows as UpdateBatchInserted. Only the delete is paused; the transaction, the
// prepare, every insert and the commit are timed.
void PreparedInserts(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    QSqlDatabase c = db.dm().DBConn();
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(c).exec("DELETE FROM CJB WHERE ID >= 'Z'");
        state.ResumeTiming();
        c.transaction();
        QSqlQuery q(c);
        q.prepare("INSERT INTO CJB (ID, XH, TZ) VALUES (?, ?, ?)");
        for (int i = 0; i < kBatchRows; ++i) {
            q.bindValue(0, QStringLiteral("Z01001.200609.%1").arg(i, 4, 10, QLatin1Char('0')));
            q.bindValue(1, QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            q.bindValue(2, 60.5);
            q.exec();
        }
        c.commit();
    }
}

// Rows of their own for the deletes: 'Y' keys sort after the shared rows and before the
// inserted ones, so neither benchmark sees the other's rows.
void insertRowsToDelete(QSqlDatabase c)
{
    // Removes any 'Y' rows left from the previous iteration, so each run starts from exactly
    // kBatchRows rows.
    QSqlQuery(c).exec("DELETE FROM CJB WHERE ID >= 'Y' AND ID < 'Z'");
    c.transaction();
    QSqlQuery q(c);
    q.prepare("INSERT INTO CJB (ID, XH, TZ, FHLCJ) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < kBatchRows; ++i) {
        q.bindValue(0, QStringLiteral("Y01001.200609.%1").arg(i, 4, 10, QLatin1Char('0')));
        q.bindValue(1, QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(2, 60.5);
        q.bindValue(3, 3000 + i % 2000);
        q.exec();
    }
    c.commit();
}

// Each iteration refills the 'Y' rows and deletes every row of the dataset, always at row 0, until
// it is empty. Only updateBatch is timed.
void UpdateBatchDeleted(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    Dataset ds;
    ds.setConnection(db.dm().DBConn(), &db.dm().dialect());
    ds.setSql("SELECT * FROM CJB WHERE ID >= 'Y' AND ID < 'Z' ORDER BY ID");
    for (auto _ : state) {
        state.PauseTiming();
        insertRowsToDelete(db.dm().DBConn());
        ds.open();
        ds.disableControls();
        while (!ds.isEmpty()) {
            ds.setCurrentRow(0);
            ds.deleteRow();
        }
        ds.enableControls();
        state.ResumeTiming();
        if (!ds.updateBatch())
            state.SkipWithError(qPrintable(ds.batchError().message));
    }
}

// The optimistic delete a row at a time: by key, with the row's values as read.
void PreparedDeletes(benchmark::State& state)
{
    // The bind order is ID, TZ, FHLCJ. TZ and FHLCJ are rebuilt from the same formulas
    // insertRowsToDelete uses, so each condition matches exactly the row inserted with that key.
    // For example, i = 2500 binds FHLCJ 3500.
    TestDatabase& db = database(kindOf(state));
    QSqlDatabase c = db.dm().DBConn();
    const Dialect& dialect = db.dm().dialect();
    const QString sql = "DELETE FROM CJB WHERE ID = ? AND " + dialect.nullSafeEquals("TZ") +
                        " AND " + dialect.nullSafeEquals("FHLCJ");
    for (auto _ : state) {
        state.PauseTiming();
        insertRowsToDelete(c);
        state.ResumeTiming();
        c.transaction();
        QSqlQuery q(c);
        q.prepare(sql);
        for (int i = 0; i < kBatchRows; ++i) {
            q.bindValue(0, QStringLiteral("Y01001.200609.%1").arg(i, 4, 10, QLatin1Char('0')));
            q.bindValue(1, 60.5);
            q.bindValue(2, 3000 + i % 2000);
            q.exec();
        }
        c.commit();
    }
}

// First deletes every 'Y' and 'Z' row left by the other benchmarks, so CJB holds kOpenRows rows
// whatever ran before.
void OpenDataset(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    QSqlQuery(db.dm().DBConn()).exec("DELETE FROM CJB WHERE ID >= 'Y'");
    size_t bytes = 0;
    int rows = 0;
    for (auto _ : state) {
        Dataset ds;
        ds.setConnection(db.dm().DBConn(), &db.dm().dialect());
        ds.setSql("SELECT * FROM CJB");
        // With glibc, uordblks is the number of bytes in allocated heap chunks. The difference
        // therefore covers what open keeps allocated. The bytes of the last iteration are
        // reported.
        const size_t before = mallinfo2().uordblks;
        ds.open();
        bytes = mallinfo2().uordblks - before;
        rows = ds.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    // An empty table reports 0 instead of dividing by zero.
    state.counters["bytes_per_row"] = rows ? double(bytes) / rows : 0;
}

// The raw baseline for OpenDataset. A forward-only query needs no rows kept for going back. Every
// value of every row is fetched and handed to DoNotOptimize, so none of them is skipped.
void ForwardIterate(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        q.exec("SELECT * FROM CJB");
        const int n = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        state.counters["rows"] = rows;
    }
}

// Unlike the cards benchmarks, Arg 1 is registered only when PostgreSQL is available. With ArgName
// "pg" the runs show as pg:0 and pg:1. Each repetition has three fixed iterations, and the
// repetition count comes from BenchRepetitions with 5 passed.
void engines(benchmark::internal::Benchmark* b)
{
    b->ArgName("pg")->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(BenchRepetitions(5))
        ->ReportAggregatesOnly(true)
        ->Iterations(3);
}
} // namespace

BENCHMARK(UpdateBatchModified)->Apply(engines);
BENCHMARK(PreparedUpdates)->Apply(engines);
BENCHMARK(UpdateBatchInserted)->Apply(engines);
BENCHMARK(PreparedInserts)->Apply(engines);
BENCHMARK(UpdateBatchDeleted)->Apply(engines);
BENCHMARK(PreparedDeletes)->Apply(engines);
BENCHMARK(OpenDataset)->Apply(engines);
BENCHMARK(ForwardIterate)->Apply(engines);

// The QCoreApplication is created before any benchmark opens a database.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    databases().clear(); // while the application still exists
    return 0;
}
