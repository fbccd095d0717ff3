// orvane-admin term marks against the plainest way to store the same marks: 40,000 daily rows
// of a term loaded from a teacher's sheet (.xlsx, read in both), against reading the sheet and
// a prepared UPDATE of CJ and DF per row in one transaction. Every run changes every row (two
// sheets with different marks take turns). SQLite and (with ORVANE_TEST_PG_SERVER) PostgreSQL.

#include "core/spreadsheet.h"
#include "data/dataset.h"
#include "engine/marks_loader.h"
#include "support/test_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "bench_repetitions.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
constexpr int kRows = 40000;
constexpr int kTerm = 202609;

// Unique key per row whose prefix is the row's JSID: i = 0 gives "102001.202609.0001", i = 9999
// gives "102002.202609.0001", i = 39999 gives "102005.202609.0004".
QString keyOf(int i)
{
    return QStringLiteral("%1.202609.%2")
        .arg(102001 + i / 9999)
        .arg(i % 9999 + 1, 4, 10, QLatin1Char('0'));
}

// Static, so both sheets are written once and shared by every benchmark and repetition.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Two sheets of ID, CJ for every row, with different marks.
QString sheetFile(int which)
{
    const QString path = folder().filePath(QStringLiteral("marks%1.xlsx").arg(which));
    if (!QFile::exists(path)) {
        QList<QVariantList> rows;
        rows.reserve(kRows);
        // Mark is 60 + (i + 7 * which) % 40, in 60..99; the two sheets differ by 7 modulo 40 on
        // every row, e.g. row 0 has 60 in sheet 0 and 67 in sheet 1.
        for (int i = 0; i < kRows; ++i)
            rows.append({keyOf(i), double(60 + (i + which * 7) % 40)});
        QString error;
        writeXlsx(path, QStringLiteral("日常成绩表"),
                  {QStringLiteral("索引号"), QStringLiteral("成绩")}, rows, &error);
    }
    return path;
}

std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

TestDatabase& database(Dialect::Kind kind)
{
    // One seeded database per dialect, created on the first request for that kind.
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        // The single BZB row has ID 203005, the LBID given to every RCCJB row below.
        QSqlQuery(c).exec(
            "INSERT INTO BZB (ID, NR, BZ, NJBZ) VALUES (203005, '基础篮球', 0.3, '1A')");
        c.transaction();
        QSqlQuery q(c);
        q.prepare("INSERT INTO RCCJB (ID, XH, XSXM, XB, JSID, XZBMC, LBID, KCMC, NJBZ, XQ, XN) "
                  "VALUES (?, ?, '李秀英', '女', ?, '篮球1班', 203005, '基础篮球', '1A', ?, 2027)");
        for (int i = 0; i < kRows; ++i) {
            q.addBindValue(keyOf(i));
            q.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            // JSID matches the prefix keyOf gives the same row.
            q.addBindValue(102001 + i / 9999);
            q.addBindValue(kTerm);
            q.exec();
        }
        c.commit();
    }
    return *db;
}

Dialect::Kind kindOf(const benchmark::State& state)
{
    // Argument 0 selects SQLite; any other value selects PostgreSQL.
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

void TermMarks(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    // Alternating sheets makes each run write marks different from the previous run; with two
    // iterations per repetition, each repetition starts on sheet 0 after the last one ended on
    // sheet 1.
    int which = 0;
    for (auto _ : state) {
        const Marks::LoadOutcome out = Marks::LoadTermMarksFile(
            db.dm().DBConn(), db.dm().dialect(), Marks::MarksTable::Daily, kTerm, sheetFile(which));
        which = 1 - which;
        // Fails the run unless the load wrote and reported all 40,000 rows as changed.
        if (!out.written || out.changed != kRows)
            state.SkipWithError("term marks did not change every row");
    }
}

void PreparedUpdate(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    QSqlDatabase c = db.dm().DBConn();
    int which = 0;
    for (auto _ : state) {
        QString error;
        // Reading the sheet is inside the timing, as it is for the loader.
        const std::optional<Sheet> sheet = readWorkbook(sheetFile(which), QString(), &error);
        which = 1 - which;
        if (!sheet) {
            state.SkipWithError("sheet not read");
            break;
        }
        c.transaction();
        QSqlQuery q(c);
        q.prepare("UPDATE RCCJB SET CJ = ?, DF = ? WHERE ID = ?");
        for (const QVariantList& row : sheet->rows) {
            // CJ is column 1 and DF is 0.3 times it, e.g. 67 gives 20.1, keyed by column 0's text.
            const double mark = row.value(1).toDouble();
            q.addBindValue(mark);
            q.addBindValue(mark * 0.3);
            q.addBindValue(row.value(0).toString());
            q.exec();
        }
        c.commit();
    }
}

void engines(benchmark::internal::Benchmark* b)
{
    // Argument 0 (SQLite) always; 1 (PostgreSQL) only when a server is available.
    b->ArgName("pg")->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(BenchRepetitions(5))
        ->ReportAggregatesOnly(true)
        ->Iterations(2);
}
} // namespace

BENCHMARK(TermMarks)->Apply(engines);
BENCHMARK(PreparedUpdate)->Apply(engines);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    databases().clear(); // while the application still exists
    return 0;
}
