// Upward reporting against the plain work it cannot avoid: the export into the reporting
// database against reading the rows and inserting them with raw prepared statements; the class
// table against reading every student once and updating each class number by key; the upload
// sheet against its query plus writing the finished cells. Argument 0 = SQLite, 1 = PostgreSQL.

#include "core/spreadsheet.h"
#include "data/dialect.h"
#include "engine/report_export.h"
#include "engine/report_tables.h"
#include "engine/upload_sheet.h"
#include "support/test_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "bench_repetitions.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int kYear = 2027;
constexpr int kStudents = 40000;
constexpr int kClasses = 1000;
// 40,000 students in classes of 40 give 1,000 classes; classes 0 to 499 entered 2026, so 500 × 40
// = 20,000 rows.
constexpr int kGradeRows = 20000; // the students of 2026: half of all

std::map<Dialect::Kind, std::unique_ptr<TestDatabase>>& databases()
{
    static std::map<Dialect::Kind, std::unique_ptr<TestDatabase>> all;
    return all;
}

// Static scratch folder shared by the destination databases and both national sheets.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// 40,000 students in 1,000 classes of 40; half entered 2026, the rest 2023-2025; every one
// with a score row of 2027.
TestDatabase& database(Dialect::Kind kind)
{
    auto& db = databases()[kind];
    // Per-dialect instance built once; later calls return it immediately.
    if (db)
        return *db;
    db = std::make_unique<TestDatabase>(kind);
    db->createSchema();
    QSqlDatabase c = db->dm().DBConn();
    QSqlQuery q(c);
    c.transaction();
    // tNation lists both MZ values used below.
    q.exec("insert into tNation (DM, MC) values ('01', '汉族'), ('03', '回族')");
    QSqlQuery s(c), r(c);
    s.prepare("insert into XSB (ID, XM, NJ, BJ, CSNR, MZ, SF, DQ, XF) values (?,?,?,?,?,?,?,?,?)");
    r.prepare("insert into CJB (ID, XH, XSXM, XB, XN, JSID, SG, TZ, FHLCJ, WSCJ, TYCJ, QQCJ, "
              "QMCJ, BBCJ, YTCJ, YWCJ) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < kStudents; ++i) {
        // cls = i / 40: students 0 to 39 are class 0, 39,960 to 39,999 class 999.
        const int cls = i / (kStudents / kClasses);
        // Later classes cycle by cls % 3: class 500 gets 2025, 501 gets 2023, 502 gets 2024.
        const int nj = cls < kClasses / 2 ? 2026 : 2023 + cls % 3;
        // Student ID is "S" plus six digits, e.g. i = 7 gives "S000007"; the score row's XH refers
        // to it.
        const QString id = QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0'));
        const bool male = i % 2 == 0;
        s.addBindValue(id);
        s.addBindValue(QStringLiteral("学生%1").arg(i));
        s.addBindValue(nj);
        // BJ is "班" plus the class zero-padded to four digits, e.g. class 12 gives "班0012";
        // ReportClassesRaw takes its last three characters.
        s.addBindValue(QStringLiteral("班%1").arg(cls, 4, 10, QLatin1Char('0')));
        // CSNR is "2005" plus a month 01 to 12.
        s.addBindValue(QStringLiteral("2005%1").arg(1 + i % 12, 2, 10, QLatin1Char('0')));
        // One student in ten (i % 10 == 0) gets the second nation.
        s.addBindValue(i % 10 ? QStringLiteral("汉族") : QStringLiteral("回族"));
        s.addBindValue(QStringLiteral("河北"));
        s.addBindValue(QStringLiteral("石家庄"));
        s.addBindValue(QStringLiteral("长安区"));
        // A failed insert aborts the process, as every benchmark counts on complete data.
        if (!s.exec())
            qFatal("student: %s", qPrintable(s.lastError().text()));
        // Score row of kYear for each student: males have QMCJ and YTCJ with null BBCJ and YWCJ,
        // females the reverse, so each row carries two null score columns.
        const QVariantList values = {QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0')),
                                     id,
                                     QStringLiteral("学生%1").arg(i),
                                     male ? QStringLiteral("男") : QStringLiteral("女"),
                                     kYear,
                                     102001 + i % 3,
                                     1.60 + (i % 30) / 100.0,
                                     50.0 + i % 40,
                                     3000.0 + i % 2000,
                                     6.8 + (i % 20) / 10.0,
                                     180.0 + i % 80,
                                     double(i % 25) - 3,
                                     male ? QVariant(3.40 + (i % 9) / 100.0) : QVariant(),
                                     male ? QVariant() : QVariant(3.30 + (i % 9) / 100.0),
                                     male ? QVariant(double(i % 20)) : QVariant(),
                                     male ? QVariant() : QVariant(double(20 + i % 30))};
        for (const QVariant& v : values)
            r.addBindValue(v);
        if (!r.exec())
            qFatal("score: %s", qPrintable(r.lastError().text()));
    }
    c.commit();
    return *db;
}

// Argument 0 selects SQLite; any other value selects PostgreSQL.
Dialect::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL;
}

QString freshDestination()
{
    // Counter giving each call its own file name, dest1.db, dest2.db and so on, so no run writes
    // into an earlier run's data.
    static int n = 0;
    const QString path = scratch().filePath(QStringLiteral("dest%1.db").arg(++n));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "maker");
        d.setDatabaseName(path);
        d.open();
        QSqlQuery q(d);
        // Untyped columns a to o after STU_ID.
        q.exec("create table STU_Main (STU_ID integer, a,b,c,d,e,f,g,h,i,j,k,l,m,n,o)");
        q.exec("create table STU_ObjectData (STU_ID integer, a, b, c)");
        d.close();
    }
    QSqlDatabase::removeDatabase("maker");
    return path;
}

void ReportApply(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        // Making the destination database is paused; only ApplyReportData is timed.
        state.PauseTiming();
        Report::ApplyRequest request;
        request.schoolYear = kYear;
        request.entryYear = 2026;
        request.destination = freshDestination();
        state.ResumeTiming();
        const Report::ApplyResult r = Report::ApplyReportData(db.dm().DBConn(), request);
        // Fails the run unless the export finishes and reports all 20,000 students of 2026.
        if (r.status != Report::ApplyResult::Status::Done || r.students != kGradeRows)
            state.SkipWithError("export failed");
    }
    // Rows exported per run, reported beside the time.
    state.counters["rows"] = kGradeRows;
}

// The same source rows read, the same number of rows inserted by raw prepared statements in one
// transaction.
void ReportApplyRaw(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    const char* const items[] = {"SG",   "TZ",   "FHLCJ", "QMCJ", "BBCJ", "TJCJ",
                                 "YTCJ", "YWCJ", "SXCJ",  "QQCJ", "WLCJ", "WSCJ",
                                 "TYCJ", "TSCJ", "LQCJ",  "ZQCJ", "PQCJ"};
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshDestination();
        state.ResumeTiming();
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "raw");
            d.setDatabaseName(path);
            d.open();
            QSqlQuery src(db.dm().DBConn());
            src.setForwardOnly(true);
            // NJ 2026 and XN kYear select the 20,000 rows.
            src.prepare("select A.*, B.MZ as B_MZ, B.CSNR as B_CSNR, B.XF as B_XF, B.NJ as B_NJ, "
                        "B.BJ as B_BJ, B.DQ as B_DQ, B.BH as B_BH from CJB A, XSB B where "
                        "A.XH=B.ID and B.NJ=? and A.XN=? order by A.XH, A.ID");
            src.addBindValue(2026);
            src.addBindValue(kYear);
            src.exec();
            const QSqlRecord rec = src.record();
            // Position of each item in the result record, found once before reading rows.
            std::vector<int> columns;
            for (const char* c : items)
                columns.push_back(rec.indexOf(QLatin1String(c)));
            // All rows are buffered before the first insert, so reading and writing do not
            // interleave.
            QList<QVariantList> rows;
            while (src.next()) {
                QVariantList v;
                for (int i = 0; i < rec.count(); ++i)
                    v.append(src.value(i));
                rows.append(v);
            }
            // An exclusive transaction on the destination, committed after the last insert.
            QSqlQuery(d).exec("begin exclusive");
            QSqlQuery m(d), o(d);
            // Thirteen columns, STU_ID, a to j, n and o, bound by position from the first 13
            // result columns; k, l and m stay null.
            m.prepare("insert into STU_Main (STU_ID,a,b,c,d,e,f,g,h,i,j,n,o) values "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,?)");
            o.prepare("insert into STU_ObjectData (STU_ID,a,b,c) values (?,?,?,?)");
            // Counts source rows from 1 and becomes the STU_ID of their STU_ObjectData rows.
            qint64 id = 1;
            for (const QVariantList& v : std::as_const(rows)) {
                for (int i = 0; i < 13; ++i)
                    m.bindValue(i, v[i]);
                m.exec();
                for (size_t k = 0; k < columns.size(); ++k) {
                    // The first three items (SG, TZ, FHLCJ) are written even when null; later ones
                    // are skipped when null, so a male row writes QMCJ and YTCJ but not BBCJ or
                    // YWCJ. Column a holds the item's position k, b its value, c the constant 1.
                    if (v[columns[k]].isNull() && k > 2)
                        continue;
                    o.bindValue(0, id);
                    o.bindValue(1, int(k));
                    o.bindValue(2, v[columns[k]]);
                    o.bindValue(3, 1);
                    o.exec();
                }
                ++id;
            }
            QSqlQuery(d).exec("commit");
            d.close();
        }
        QSqlDatabase::removeDatabase("raw");
    }
    state.counters["rows"] = kGradeRows;
}

void clearClassNumbers(TestDatabase& db)
{
    // Clears BH for every student so each run assigns all class numbers again.
    QSqlQuery(db.dm().DBConn()).exec("update XSB set BH=NULL");
}

void ReportClasses(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        clearClassNumbers(db);
        state.ResumeTiming();
        const Report::ClassTableResult r = Report::GenerateClassTable(db.dm().DBConn(), kYear);
        // Expects 1,000 classes and 40,000 students.
        if (!r.ok || r.classes.size() != kClasses || r.students != kStudents)
            state.SkipWithError("generation failed");
    }
    state.counters["students"] = kStudents;
}

// Every student read once, each class number updated by key, in one transaction.
void ReportClassesRaw(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    QSqlDatabase c = db.dm().DBConn();
    for (auto _ : state) {
        state.PauseTiming();
        clearClassNumbers(db);
        state.ResumeTiming();
        // One transaction around the read and all 40,000 updates.
        c.transaction();
        QSqlQuery read(c);
        read.setForwardOnly(true);
        read.exec("select ID, NJ, BJ, BH from XSB");
        QList<std::pair<QString, QString>> updates;
        // Class code is NJ followed by BJ's last three characters, e.g. NJ 2026 and "班0012" give
        // "2026012"; all codes are collected before the first update.
        while (read.next())
            updates.append({read.value(0).toString(),
                            read.value(1).toString() + read.value(2).toString().right(3)});
        QSqlQuery u(c);
        u.prepare("update XSB set BH=? where ID=?");
        for (const auto& [id, code] : std::as_const(updates)) {
            u.bindValue(0, code);
            u.bindValue(1, id);
            u.exec();
        }
        c.commit();
    }
    state.counters["students"] = kStudents;
}

const Report::UploadDefinition& definition()
{
    // The lambda runs on the first call only; the template path is fixed at build time, and an
    // unreadable template aborts.
    static const Report::UploadDefinition def = [] {
        QString error;
        const auto d = Report::ReadUploadDefinition(QStringLiteral(ORVANE_UPLOAD_TEMPLATE), &error);
        if (!d)
            qFatal("%s", qPrintable(error));
        return *d;
    }();
    return def;
}

void ReportNational(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    const QString out = scratch().filePath("national.xlsx");
    for (auto _ : state) {
        // Building and writing the sheet are both timed; every iteration writes the same file.
        const Report::NationalResult r =
            Report::BuildNationalSheet(db.dm().DBConn(), definition(), {kYear, 2026, {}, {}});
        QString error;
        if (!r.ok || r.rows.size() != kGradeRows || !Report::WriteNationalSheet(out, r, &error))
            state.SkipWithError("sheet failed");
    }
    state.counters["rows"] = kGradeRows;
}

// The sheet's query read whole, and the finished cells written by writeXlsx.
void ReportNationalRaw(benchmark::State& state)
{
    TestDatabase& db = database(kindOf(state));
    // The finished sheet is built once, untimed, and only its cells are written inside the loop.
    const Report::NationalResult finished =
        Report::BuildNationalSheet(db.dm().DBConn(), definition(), {kYear, 2026, {}, {}});
    const QString out = scratch().filePath("national-raw.xlsx");
    for (auto _ : state) {
        QSqlQuery q(db.dm().DBConn());
        q.setForwardOnly(true);
        q.prepare("select A.*, B.NJ as B_NJ, B.BH as B_BH, B.BJ as B_BJ, B.MZ as B_MZ, B.CSNR as "
                  "B_CSNR, B.SF as B_SF, B.DQ as B_DQ, B.XF as B_XF from CJB A left join XSB B on "
                  "A.XH=B.ID where A.XN=? and B.NJ=?");
        q.addBindValue(kYear);
        q.addBindValue(2026);
        q.exec();
        const int columns = q.record().count();
        qint64 cells = 0;
        // Non-null cells are counted so every value is actually read.
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                cells += q.value(i).isNull() ? 0 : 1;
        }
        benchmark::DoNotOptimize(cells);
        QString error;
        if (!writeXlsx(out, "Sheet1", finished.header, finished.rows, &error))
            state.SkipWithError("write failed");
    }
    state.counters["rows"] = kGradeRows;
}

void engines(benchmark::internal::Benchmark* b)
{
    b->Arg(0);
    if (TestDatabase::postgresAvailable())
        b->Arg(1);
    // One iteration per repetition in wall-clock time, so time waiting on the database server
    // counts; with one iteration, setup outside each loop reruns per repetition.
    b->ArgName("pg")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(BenchRepetitions(5))
        ->UseRealTime();
}

} // namespace

BENCHMARK(ReportApply)->Apply(engines);
BENCHMARK(ReportApplyRaw)->Apply(engines);
BENCHMARK(ReportClasses)->Apply(engines);
BENCHMARK(ReportClassesRaw)->Apply(engines);
BENCHMARK(ReportNational)->Apply(engines);
BENCHMARK(ReportNationalRaw)->Apply(engines);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the databases while the application still exists.
    databases().clear();
    return 0;
}
