// Four-year cards of one grade: 500 students with a rated row in each of their four school
// years, among 4,000 other students' rows. Loading the cards and rendering them to a PDF
// against rendering the same cards from rows already in memory (the loading must stay a few
// statements, not several per card). Argument 0 = SQLite, 1 = PostgreSQL (when
// ORVANE_TEST_PG_SERVER is set).

#include "engine/health_cards.h"
#include "grid/fitness_reports.h"
#include "support/test_database.h"

#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The grade whose cards are loaded. The other four grades in fill are kGrade-2, kGrade-1, kGrade+1
// and kGrade+2. Because school years stop at 2027, those grades get 4, 4, 3 and 2 rows per
// student.
constexpr int kGrade = 2023;
// load aborts the run unless forGrade returns exactly this many cards. render marks the benchmark
// as failed unless the PDF has exactly this many pages.
constexpr int kCards = 500;
constexpr int kOthers = 1000; // students of each of four other grades

// One database per engine, built on first use and shared by all three benchmarks. Each database is
// built once per process, however many repetitions run. main empties the map before
// benchmark::Shutdown, while the QGuiApplication still exists.
std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

// Both statements are prepared once and reused for every row. addBindValue fills the ? marks in
// order, so the five student binds must follow ID, XM, XB, NJ, BJ. The nine score-row binds must
// follow ID, XH, XSXM, JSID, XN, XQ, TBZF, ZF, DJ.
void fill(QSqlDatabase c)
{
    QSqlQuery student(c);
    student.prepare(
        QStringLiteral("insert into XSB (ID, XM, XB, MZ, NJ, BJ, XY, CSNR, BZK, ZX) "
                       "values (?, ?, ?, '汉族', ?, ?, '文学院', '2005-03', '本科', '是')"));
    QSqlQuery row(c);
    row.prepare(QStringLiteral(
        "insert into CJB (ID, XH, XSXM, XB, JSID, XN, XQ, SG, TZ, SGTZCJ, SGTZDF, SGTZPJ, FHLCJ, "
        "FHLDF, FHLPJ, WSCJ, WSDF, WSPJ, TYCJ, TYDF, TYPJ, QQCJ, QQDF, QQPJ, QMCJ, QMDF, QMPJ, "
        "YTCJ, YTDF, YTPJ, TBZF, ZF, DJ) values (?, ?, ?, '男', ?, ?, ?, 1.75, 65, 21.2, 15, "
        "'正常体重', 4200, 13, '良好', 7.1, 16, '良好', 240, 9, '良好', 15.5, 8, '及格', 3.5, 16, "
        "'良好', 12, 8, '及格', ?, ?, ?)"));
    QSqlQuery teacher(c);
    // Every score row names this teacher, both as JSID and as the prefix of its ID.
    teacher.exec(QStringLiteral("insert into JSB (ID, XM) values (102001, '王建国')"));
    int serial = 0;
    // g from 0 to 4 gives grades kGrade-2 through kGrade+2. Only kGrade gets kCards students.
    for (int g = 0; g < 5; ++g) {
        const int grade = kGrade - 2 + g;
        const int students = grade == kGrade ? kCards : kOthers;
        for (int i = 0; i < students; ++i) {
            // The student ID is the grade followed by the index padded to five digits. For
            // example, grade 2023 and i = 7 give "202300007".
            const QString id = QStringLiteral("%1%2").arg(grade).arg(i, 5, 10, QChar(u'0'));
            student.addBindValue(id);
            student.addBindValue(QStringLiteral("学生%1").arg(i));
            student.addBindValue(QStringLiteral("男"));
            student.addBindValue(grade);
            student.addBindValue(QStringLiteral("%1班").arg(i % 20));
            // A failed insert aborts the whole run, so no benchmark ever times a half-filled
            // database.
            if (!student.exec())
                qFatal("XSB: %s", qPrintable(student.lastError().text()));
            // k counts school years after the grade. For example, grade 2025 only gets k = 1 and
            // 2, the years 2026 and 2027.
            for (int k = 1; k <= 4 && grade + k <= 2027; ++k) {
                // The total lies between 60 and 94. For example, i = 3 and k = 2 give 21 + 6 = 27,
                // so zf = 87, which is rated 良好.
                const double zf = 60 + (i * 7 + k * 3) % 35;
                // serial runs across all grades, so every row ID is unique. The first row is
                // "102001.2022.1".
                row.addBindValue(QStringLiteral("102001.%1.%2").arg(grade + k).arg(++serial));
                row.addBindValue(id);
                row.addBindValue(QStringLiteral("学生%1").arg(i));
                row.addBindValue(102001);
                row.addBindValue(grade + k);
                // The term is the year before, followed by 09. For example, school year 2024 gives
                // 202309.
                row.addBindValue((grade + k - 1) * 100 + 9);
                row.addBindValue(zf);
                row.addBindValue(zf);
                row.addBindValue(zf >= 80 ? QStringLiteral("良好") : QStringLiteral("及格"));
                if (!row.exec())
                    qFatal("CJB: %s", qPrintable(row.lastError().text()));
            }
        }
    }
}

// The whole fill runs in one transaction, so thousands of inserts are committed once. ANALYZE then
// gives the planner statistics before any load is timed. The build happens outside the timing
// loops.
TestDatabase& database(Dialect::Kind kind)
{
    auto& db = databases()[kind];
    if (!db) {
        db = std::make_unique<TestDatabase>(kind);
        db->createSchema();
        QSqlDatabase c = db->dm().DBConn();
        c.transaction();
        fill(c);
        c.commit();
        QSqlQuery(c).exec(QStringLiteral("ANALYZE"));
    }
    return *db;
}

// Argument 0 selects SQLite; any other value selects PostgreSQL.
Dialect::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

// Uses an empty filter and the All operator scope, so every card of kGrade is asked for. On a null
// result or a wrong count, the error text filled in by forGrade is printed and the run aborts.
// Otherwise it returns the cards by value.
QList<HealthCard> load(TestDatabase& db)
{
    QString error;
    const auto cards =
        HealthCards::forGrade(db.dm().DBConn(), kGrade, QString(), {},
                              OperatorCondition(OperatorScope::All, QString()), &error);
    if (!cards || cards->size() != kCards)
        qFatal("cards: %s", qPrintable(error));
    return *cards;
}

// The PDF is written into a fresh temporary directory, which is removed when dir goes out of
// scope. writePdf returns the number of pages written. A mismatch marks the benchmark as failed,
// but timing continues.
void render(const QList<HealthCard>& cards, benchmark::State& state)
{
    QTemporaryDir dir;
    const int pages = FourYearCardReport(QStringLiteral("北方示范学院"), cards)
                          .writePdf(dir.filePath(QStringLiteral("cards.pdf")));
    if (pages != kCards)
        state.SkipWithError("the PDF does not hold one page per card");
}

void CardsLoadedAndRendered(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state)
        render(load(db), state);
}

// The cards are loaded once before the loop, so only the rendering is timed.
void CardsRenderedFromMemory(benchmark::State& state)
{
    const QList<HealthCard> cards = load(database(kindOf(state)));
    for (auto _ : state)
        render(cards, state);
}

// DoNotOptimize keeps the returned list from being optimised away. No Iterations is set here, so
// the library chooses how many loads to time.
void CardsLoadedOnly(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(load(db));
}

} // namespace

// One iteration per repetition, five repetitions, and only the aggregates are reported. Arg 1 is
// registered whether or not PostgreSQL is available; main only records that in the context.
BENCHMARK(CardsLoadedAndRendered)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(CardsRenderedFromMemory)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(CardsLoadedOnly)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Both variables are set before the QGuiApplication is constructed. The offscreen platform
    // lets rendering run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVANE_REPORT_FONTS", "fallback");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Adds a note to the benchmark context header so that results for Arg 1 can be read correctly.
    if (!TestDatabase::postgresAvailable())
        benchmark::AddCustomContext("postgresql", "not available: only Arg 0 is meaningful");
    benchmark::RunSpecifiedBenchmarks();
    // The databases are destroyed before Shutdown, while the QGuiApplication still exists.
    databases().clear();
    benchmark::Shutdown();
    return 0;
}
