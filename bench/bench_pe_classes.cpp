// Opening the PE-class window on 50,000 students: its class-name list reads XSB. Against the
// raw read of the same class-name query (SQLite).

#include "core/current_operator.h"
#include "course/pe_class_window.h"
#include "data/course_rules.h"
#include "data/data_module.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QDate>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kStudents = 50000;

std::unique_ptr<TestDatabase>& holder()
{
    static std::unique_ptr<TestDatabase> db;
    return db;
}

// Seeds 50,000 students and the teacher's classes once, then sets the current operator; later
// calls reuse the instance.
TestDatabase& database()
{
    std::unique_ptr<TestDatabase>& db = holder();
    if (!db) {
        db = std::make_unique<TestDatabase>(Dialect::Kind::SQLite);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        c.transaction();
        QSqlQuery q(c);
        q.prepare("INSERT INTO XSB (ID, XM, BZK, NJ, BJ) VALUES (?, '张三', ?, ?, ?)");
        const int year = QDate::currentDate().year();
        for (int i = 0; i < kStudents; ++i) {
            q.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
            // BZK: every third row (i % 3 == 0) gets the second value.
            q.addBindValue(i % 3 ? QStringLiteral("本科") : QStringLiteral("专科"));
            // NJ spans the current year and the six before it, so the data stays relative to the
            // year of the run, the same year passed to ClassNameListSql.
            q.addBindValue(year - i % 7);
            // 600 distinct class names, 83 or 84 students each.
            q.addBindValue(QStringLiteral("班级%1").arg(i % 600));
            q.exec();
        }
        // A teacher's classes of several terms.
        q.prepare("INSERT INTO XZBB (ID, MC, JSID, JSXM, XQ, XN) VALUES (?, '班', 102001, '王', "
                  "202609, 2027)");
        // Forty rows with IDs 1020010001 to 1020010040, all with JSID 102001.
        for (int i = 1; i <= 40; ++i) {
            q.addBindValue(1020010000LL + i);
            q.exec();
        }
        c.commit();
        // Set after the commit; the operator id equals the XZBB rows' JSID.
        CurrentOperator& op = currentOperator();
        op.CurOperId = "102001";
        op.CurOperName = "王建国";
        op.CurOperRole = "教师";
    }
    return *db;
}

void RawClassNames(benchmark::State& state)
{
    TestDatabase& db = database();
    const QString sql = ClassNameListSql(false, QDate::currentDate().year());
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        // Forward-only, since each row is read once.
        q.setForwardOnly(true);
        q.exec(sql);
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        benchmark::DoNotOptimize(names);
    }
}

void OpenClassWindow(benchmark::State& state)
{
    TestDatabase& db = database();
    for (auto _ : state) {
        // The window is built and destroyed in each iteration, so both are timed.
        TFxzbgl w(db.dm());
        benchmark::DoNotOptimize(w.classNames());
    }
}

void settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(5);
}
} // namespace

BENCHMARK(RawClassNames)->Apply(settings);
BENCHMARK(OpenClassWindow)->Apply(settings);

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which picks the platform plugin, so the window runs
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // TestEnvironment lives for the whole run, from before the first benchmark to the end of main.
    TestEnvironment env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    holder().reset(); // while the application still exists
    return 0;
}
