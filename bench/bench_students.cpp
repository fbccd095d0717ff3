// The student window on 50,000 XSB rows with every column filled, through the real TFsetxs:
// opening, 查询 全部, a filter on one class, grouping by college then class, 批量修改 of 在校 on
// 5,000 selected rows and its 确认; against R (a raw forward-only read of every column) and U
// (raw prepared UPDATEs of the same 5,000 rows in one transaction). SQLite and, when
// ORVANE_TEST_PG_SERVER is set, PostgreSQL.

#include "data/dataset.h"
#include "grid/data_grid.h"
#include "people/student_batch_dialog.h"
#include "people/student_window.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
constexpr int kRows = 50000;
constexpr int kEvery = 10; // 5,000 selected

// One filled database per dialect, shared by every benchmark through a function-local static.
std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

TestDatabase& database(Dialect::Kind kind)
{
    // Built only on the first call for a dialect, inside one transaction committed after all
    // 50,000 inserts.
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        c.transaction();
        QSqlQuery q(c);
        // Twelve placeholders, bound in the order ID, IC, XM, XB, SFZH, XY, X, ZY, BJ, BH, TYWY,
        // SJ. Every other column is a literal shared by all rows.
        q.prepare("INSERT INTO XSB (ID, IC, XM, XB, MZ, CSNR, SFZH, BZK, XZ, XYID, XY, X, ZY, NJ, "
                  "BJ, BH, SF, DQ, XF, TYWY, LX, SJ, ZX) VALUES (?, ?, ?, ?, '汉族', '200701', ?, "
                  "'本科', 4, 1, ?, ?, ?, 2026, ?, ?, '河北', '130100', '正定县', ?, "
                  "'13800000000', ?, '是')");
        const QStringList colleges = {"文学院", "理学院", "工学院", "商学院", "艺术学院"};
        for (int i = 0; i < kRows; ++i) {
            // The ID is 2026 plus the row number padded to six digits, e.g. 2026000042. Zero
            // padding makes text order equal numeric order.
            q.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("IC%1").arg(i));
            q.addBindValue(i % 2 ? QStringLiteral("张三丰") : QStringLiteral("李秀英"));
            q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            q.addBindValue(QStringLiteral("130102200701%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(colleges[i % colleges.size()]);
            q.addBindValue(QStringLiteral("系%1").arg(i % 12));
            q.addBindValue(QStringLiteral("专业%1").arg(i % 30));
            // The class is padded to three digits: rows with i % 200 = 17 get 班017, which is
            // 50,000 / 200 = 250 rows. FilterClass expects exactly that count.
            q.addBindValue(QStringLiteral("班%1").arg(i % 200, 3, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("26%1").arg(i % 200));
            // TYWY is 是 on every 40th row, 1,250 rows in all.
            q.addBindValue(i % 40 == 0 ? QStringLiteral("是") : QStringLiteral("否"));
            q.addBindValue(QDateTime(QDate(2030, 7, 1), QTime(0, 0)));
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

void checkOpen(benchmark::State& state, TFsetxs& w)
{
    // The footer of the ID column must show all 50,000 rows with a thousands separator. Any other
    // text fails the run and is reported.
    if (w.DBG->footerText("ID") != QStringLiteral("共50,000个"))
        state.SkipWithError(qPrintable("footer " + w.DBG->footerText("ID")));
}

void selectEveryTenth(TFsetxs& w)
{
    QAbstractItemModel* model = w.DBG->view()->model();
    QItemSelection selection;
    // Rows 0, 10, …, 49990, each spanning every column. These are 5,000 ranges applied with one
    // ClearAndSelect, which replaces the previous selection.
    for (int r = 0; r < model->rowCount(); r += kEvery)
        selection.select(model->index(r, 0), model->index(r, model->columnCount() - 1));
    w.DBG->view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// 批量修改 with 在校 ticked and set to the value.
void answerBatchDialog(ScriptedInteraction& ui, const QString& value)
{
    // Replaces the scripted answer. Dialogs other than the batch-edit dialog get 0; that dialog
    // gets its 在校 box ticked, the value chosen and OK clicked, and its result is returned.
    ui.onDialog([value](QDialog& d) {
        auto* e = qobject_cast<TFXSWEdit*>(&d);
        if (!e)
            return 0;
        e->CZX->setChecked(true);
        e->ComZX->setCurrentText(value);
        e->BOK->click();
        return e->result();
    });
}

// The raw baseline: a forward-only read of every column of every row, failed when fewer or more
// than 50,000 rows arrive.
void R(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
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

void U(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    int round = 0;
    for (auto _ : state) {
        QSqlDatabase c = db.dm().DBConn();
        // Alternates each iteration: 否 on odd rounds, 是 on even ones, so every round changes the
        // stored value.
        const QString value = ++round % 2 ? QStringLiteral("否") : QStringLiteral("是");
        c.transaction();
        QSqlQuery q(c);
        q.prepare("UPDATE XSB SET ZX = ? WHERE ID = ?");
        // i = 0, 10, …, 49990 builds the same 5,000 IDs that selectEveryTenth picks in a grid
        // ordered by ID.
        for (int i = 0; i < kRows; i += kEvery) {
            q.addBindValue(value);
            q.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            q.exec();
        }
        c.commit();
    }
}

void Open(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        auto w = std::make_unique<TFsetxs>(db.dm());
        checkOpen(state, *w);
        state.PauseTiming();
        // The destructor runs untimed, so only construction and the footer check are measured.
        w.reset(); // closing is not part of opening
        state.ResumeTiming();
    }
}

void QueryAll(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    TFsetxs w(db.dm());
    // Ticked once before the loop. Each timed click of SpeedButton5 re-runs the query, and
    // checkOpen expects all 50,000 rows.
    w.RA->setChecked(true);
    for (auto _ : state) {
        w.SpeedButton5->click();
        checkOpen(state, w);
    }
}

void FilterClass(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    TFsetxs w(db.dm());
    w.DBG->setFilterVisible(true);
    for (auto _ : state) {
        w.DBG->setColumnFilter("BJ", QStringLiteral("班017"));
        if (w.DBG->footerText("ID") != QStringLiteral("共250个"))
            state.SkipWithError(qPrintable("filtered " + w.DBG->footerText("ID")));
        state.PauseTiming();
        // The filter is cleared untimed, so every timed call filters the full 50,000 rows.
        w.DBG->setColumnFilter("BJ", QString());
        state.ResumeTiming();
    }
}

void GroupCollegeClass(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    TFsetxs w(db.dm());
    w.DBG->setGroupPanelVisible(true);
    for (auto _ : state) {
        // Grouping by XY and then BJ. The model's row count is read to consume the grouped result;
        // ungrouping happens untimed.
        w.DBG->setGroupFields({QStringLiteral("XY"), QStringLiteral("BJ")});
        benchmark::DoNotOptimize(w.DBG->view()->model()->rowCount());
        state.PauseTiming();
        w.DBG->setGroupFields({});
        state.ResumeTiming();
    }
}

void BatchModify(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    TFsetxs w(db.dm());
    for (auto _ : state) {
        state.PauseTiming();
        // BCan is clicked untimed before reselecting, so each timed Bpl click is expected to leave
        // exactly 5,000 pending rows.
        w.BCan->click();
        selectEveryTenth(w);
        answerBatchDialog(ui, QStringLiteral("否"));
        state.ResumeTiming();
        w.Bpl->click();
        if (w.QP->pendingCount() != kRows / kEvery)
            state.SkipWithError("not every selected row changed");
    }
}

void BatchConfirm(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    TFsetxs w(db.dm());
    int round = 0;
    for (auto _ : state) {
        // Selection, the dialog answer, Bpl and its check are all untimed. Only BOKClick is
        // measured.
        state.PauseTiming();
        selectEveryTenth(w);
        // The value alternates between 否 and 是, so each confirm writes a value different from the
        // stored one. The rows start as 是.
        answerBatchDialog(ui, ++round % 2 ? QStringLiteral("否") : QStringLiteral("是"));
        w.Bpl->click();
        if (w.QP->pendingCount() != kRows / kEvery)
            state.SkipWithError("not every selected row changed");
        state.ResumeTiming();
        if (!w.BOKClick())
            state.SkipWithError("确认 failed");
    }
}

void engines(benchmark::internal::Benchmark* b)
{
    // Two iterations per repetition, five repetitions, aggregates only, in milliseconds. Argument
    // 1 (PostgreSQL) is registered only when a server is available.
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(2);
    b->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
}
} // namespace

BENCHMARK(R)->Apply(engines);
BENCHMARK(U)->Apply(engines);
BENCHMARK(Open)->Apply(engines);
BENCHMARK(QueryAll)->Apply(engines);
BENCHMARK(FilterClass)->Apply(engines);
BENCHMARK(GroupCollegeClass)->Apply(engines);
BENCHMARK(BatchModify)->Apply(engines);
BENCHMARK(BatchConfirm)->Apply(engines);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestEnvironment env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Built once per dialect and shared by every benchmark of the run. Every benchmark below reads
    // the same generated school.
    databases().clear(); // while the application still exists
    return 0;
}
