// The regulation documents window over 500 documents of about 300 KB of stored rich text each,
// through the real TFfgwj as a 主任 opens it (every row read, the first row's body shown in the
// editor), against R (a raw forward-only read of every column of the same rows). Also the step
// to the next row, which shows another body. SQLite and, when ORVANE_TEST_PG_SERVER is set,
// PostgreSQL.
//
// The window reads a body only for the row it shows. One release run, medians of 5, wall time
// on a shared and loaded machine (compare within the run; CPU time in brackets):
//                R                Open            Open/R   NextRow
//   SQLite       1077 ms (324)    404 ms (132)    0.38     306 ms (97)
//   PostgreSQL    817 ms (230)    253 ms (84)     0.31     312 ms (96)
// Reading every body up front, the window took 1.36 x R on SQLite and 1.67 x R on PostgreSQL.
// SQLite still walks each body's overflow pages to reach the columns stored after it.

#include "core/current_operator.h"
#include "data/dataset.h"
#include "data/documents.h"
#include "documents/document_windows.h"
#include "documents/rich_text_panel.h"
#include "engine/document_body.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
constexpr int kRows = 500;

// About 300 KB of what the editor stores: headings, bold and coloured runs, centred lines.
QString formattedBody(int seed)
{
    QTextDocument d;
    d.setDefaultFont(DocumentBodyFont());
    QTextCursor c(&d);
    QTextCharFormat plain, bold, red;
    bold.setFontWeight(QFont::Bold);
    red.setForeground(QColor(0xff, 0, 0));
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    for (int p = 0; StoredBody(d).size() < 300 * 1024 && p < 5000; p += 10) {
        for (int i = 0; i < 10; ++i) {
            c.insertBlock(i == 0 ? centre : QTextBlockFormat());
            c.insertText(QStringLiteral("第%1条 ").arg(p + i + seed), bold);
            c.insertText(QStringLiteral("比赛中运动员应遵守裁判员的判罚，"), plain);
            c.insertText(QStringLiteral("犯规两次者取消比赛资格。"), red);
            c.insertText(QStringLiteral("器材、场地和计时按国家标准执行。"), plain);
        }
    }
    return StoredBody(d);
}

std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

TestDatabase& database(Dialect::Kind kind)
{
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        c.transaction();
        QSqlQuery q(c);
        q.prepare("INSERT INTO FLWJB (ID, SJ, WH, BT, NR, WZ, JSID) VALUES (?, ?, ?, ?, ?, ?, ?)");
        QStringList bodies;
        for (int i = 0; i < 5; ++i)
            bodies << formattedBody(i);
        for (int i = 0; i < kRows; ++i) {
            q.addBindValue(1020010001LL + i);
            q.addBindValue(QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
            q.addBindValue(QStringLiteral("体字[2026]%1号").arg(i));
            q.addBindValue(QStringLiteral("田径运动竞赛规则第%1号").arg(i));
            q.addBindValue(bodies[i % bodies.size()]);
            q.addBindValue(QStringLiteral("/docs/规则%1.doc").arg(i));
            q.addBindValue(102001);
            q.exec();
        }
        c.commit();
    }
    return *db;
}

Dialect::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

void R(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    qint64 bytes = 0;
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        q.exec("Select * from FLWJB order by ID");
        const int n = q.record().count();
        int rows = 0;
        bytes = 0;
        while (q.next()) {
            for (int c = 0; c < n; ++c) {
                const QVariant v = q.value(c);
                bytes += v.toString().size();
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.counters["MB"] = double(bytes) * 2 / (1024 * 1024);
}

// The raw read keeping every value, as any cache of the rows must.
void RKeep(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        q.exec("Select * from FLWJB order by ID");
        const int n = q.record().count();
        std::vector<std::vector<QVariant>> rows;
        while (q.next()) {
            std::vector<QVariant> row;
            row.reserve(size_t(n));
            for (int c = 0; c < n; ++c)
                row.push_back(q.value(c));
            rows.push_back(std::move(row));
        }
        if (rows.size() != size_t(kRows))
            state.SkipWithError("wrong row count");
        state.PauseTiming();
        rows.clear(); // freeing is not part of reading
        state.ResumeTiming();
    }
}

// The window's cache alone: the rows read into a Dataset.
void Rows(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        rows.setSql(QStringLiteral("Select * from FLWJB order by ID"));
        if (!rows.open() || rows.rowCount() != kRows)
            state.SkipWithError("not read");
    }
}

// The window's cache as the window opens it: every column but the body.
void RowsWithoutBodies(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        PrepareDocumentRows(rows, DocumentKind::Law, currentOperator());
        if (!rows.open() || rows.rowCount() != kRows)
            state.SkipWithError("not read");
    }
}

// That cache with every body read afterwards, one row at a time, as 导出 reads them.
void RowsThenAllBodies(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        PrepareDocumentRows(rows, DocumentKind::Law, currentOperator());
        if (!rows.open() || !rows.fetchAllDeferred() || rows.value(kRows - 1, 4).isNull())
            state.SkipWithError("not read");
    }
}

void Open(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        auto w = std::make_unique<TFfgwj>(db.dm());
        w->resize(1200, 700);
        w->show();
        QCoreApplication::processEvents();
        if (w->QP->rowCount() != kRows || w->Panel->Fmemo->document()->isEmpty())
            state.SkipWithError("not opened");
        state.PauseTiming();
        w.reset(); // closing is not part of opening
        state.ResumeTiming();
    }
}

void NextRow(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    TFfgwj w(db.dm());
    w.resize(1200, 700);
    w.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!w.QP->setCurrentRow((w.QP->currentRow() + 1) % kRows))
            state.SkipWithError("row not changed");
        QCoreApplication::processEvents();
    }
}

void engines(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(2);
    b->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
}
} // namespace

BENCHMARK(R)->Apply(engines);
BENCHMARK(RKeep)->Apply(engines);
BENCHMARK(Rows)->Apply(engines);
BENCHMARK(RowsWithoutBodies)->Apply(engines);
BENCHMARK(RowsThenAllBodies)->Apply(engines);
BENCHMARK(Open)->Apply(engines);
BENCHMARK(NextRow)->Apply(engines);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestEnvironment env;
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    CurrentOperator& op = currentOperator();
    op.CurOperId = QStringLiteral("102003");
    op.CurOperRole = QStringLiteral("主任");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    databases().clear(); // while the application still exists
    return 0;
}
