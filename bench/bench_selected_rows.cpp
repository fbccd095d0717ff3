// The selected-row services on a grid of 50,000 XSB rows with 5,000 rows selected (every tenth,
// as Ctrl+clicks leave them), against a raw read of the 50,000 rows; on SQLite and (when
// ORVANE_TEST_PG_SERVER is set) PostgreSQL.

#include "data/dataset.h"
#include "grid/data_grid.h"
#include "support/test_database.h"
#include "window_kit/grid_services.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
constexpr int kRows = 50000;
constexpr int kEvery = 10; // 5,000 selected

std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

TestDatabase& database(Dialect::Kind kind)
{
    // On first use of a dialect, operator[] inserts an empty pointer, so the schema and rows are
    // built only once. Later calls go straight to the return.
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        // All 50,000 inserts run in one transaction, committed after the loop, instead of one
        // commit per row.
        c.transaction();
        QSqlQuery q(c);
        // Seven placeholders, bound in the order ID, XM, XB, XY, X, ZY, BJ. MZ and NJ are literals
        // shared by every row.
        q.prepare("INSERT INTO XSB (ID, XM, XB, MZ, XY, X, ZY, NJ, BJ) VALUES (?, ?, ?, '汉族', ?, "
                  "?, ?, 2026, ?)");
        const QStringList colleges = {"文学院", "理学院", "工学院", "商学院", "艺术学院"};
        for (int i = 0; i < kRows; ++i) {
            // The ID is 2026 followed by the row number padded to six digits. For example, row 42
            // gives 2026000042, so ID order is insertion order. Names and sexes alternate with
            // parity, colleges cycle through five, departments through 12, majors through 30 and
            // classes through 200.
            q.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(i % 2 ? QStringLiteral("张三丰") : QStringLiteral("李秀英"));
            q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            q.addBindValue(colleges[i % colleges.size()]);
            q.addBindValue(QStringLiteral("系%1").arg(i % 12));
            q.addBindValue(QStringLiteral("专业%1").arg(i % 30));
            q.addBindValue(QStringLiteral("班%1").arg(i % 200));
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

// A dataset and a grid bound to it. ds is declared before grid, so it is constructed first and
// destroyed last, outliving the grid that holds its address.
struct Window
{
    Dataset ds;
    DataGrid grid;
    explicit Window(TestDatabase& db)
    {
        ds.setConnection(db.dm().DBConn(), &db.dm().dialect());
        ds.setSql("Select * from XSB order by ID");
        ds.open();
        grid.setDataset(&ds);
        QList<GridColumn> columns;
        for (const char* f : {"ID", "XM", "XB", "MZ", "XY", "X", "ZY", "NJ", "BJ"})
            columns.append(MakeGridColumn(f, f, 80));
        grid.setColumns(columns);
    }
    void selectEveryTenth()
    {
        QAbstractItemModel* model = grid.view()->model();
        QItemSelection selection;
        // Rows 0, 10, …, 49990 of the grid's model, each range spanning every column. That is
        // 5,000 ranges gathered into one selection and applied with a single ClearAndSelect, which
        // replaces any earlier selection.
        for (int r = 0; r < model->rowCount(); r += kEvery)
            selection.select(model->index(r, 0), model->index(r, model->columnCount() - 1));
        grid.view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
};

// Every value of every row, straight from the driver.
void RawRead(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    // Each iteration opens a fresh forward-only query and reads every column of every row. This is
    // the baseline the grid services are compared with. DoNotOptimize keeps the reads from being
    // discarded.
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        q.exec("Select * from XSB order by ID");
        const int n = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
}

void SetFieldForSelected(benchmark::State& state)
{
    Window w(database(kindOf(state)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.selectEveryTenth(); // the change resets the view, which drops the selection
        state.ResumeTiming();
        // The value alternates: 新班1 on the first iteration, 新班0 on the second, and so on. Each
        // call therefore writes something different from the call before.
        SetFieldForSelectedRows(&w.grid, w.ds, "ID", QStringLiteral("新班%1").arg(++round % 2),
                                "BJ");
    }
    // Checked once after the loop. The same 5,000 rows are edited in every iteration, and the
    // check expects each of them pending once: 50,000 / 10 = 5,000.
    if (w.ds.pendingCount() != kRows / kEvery)
        state.SkipWithError("not every selected row changed");
}

void DeleteSelected(benchmark::State& state)
{
    Window w(database(kindOf(state)));
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed reset before reselecting, so each timed DeleteSelectedRows is expected to find
        // the same 5,000 rows and return 5,000.
        w.ds.cancelBatch();
        w.selectEveryTenth();
        state.ResumeTiming();
        if (DeleteSelectedRows(&w.grid, w.ds, "ID") != kRows / kEvery)
            state.SkipWithError("not every selected row deleted");
    }
}

void engines(benchmark::internal::Benchmark* b)
{
    // Two iterations per repetition and five repetitions, reported only as aggregates, in
    // milliseconds. Argument 1 (PostgreSQL) is added only when a server is available, so a run
    // without one covers SQLite alone.
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(2);
    b->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
}
} // namespace

BENCHMARK(RawRead)->Apply(engines);
BENCHMARK(SetFieldForSelected)->Apply(engines);
BENCHMARK(DeleteSelected)->Apply(engines);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    databases().clear(); // while the application still exists
    return 0;
}
