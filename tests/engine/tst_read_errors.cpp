// A read that fails part way (a damaged page, a server connection ended mid-read) must fail the
// whole operation with the driver's message, never pass for the end of the data.

#include "data/dataset.h"
#include "engine/scoring_engine.h"
#include "support/admin_process.h"
#include "support/test_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
// Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened; callers
// treat empty as a failure, and comparing the hashes from before and after a run shows whether the
// database bytes changed at all.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// An SQLite connection of its own to a file, removed with the object.
class FileConnection
{
public:
    // Each object adds its own connection under a name from the counter, so connections never
    // clash. A failed open is not reported here: callers check isOpen, or see their queries fail.
    explicit FileConnection(const QString& file)
        : m_name(QStringLiteral("read-errors-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.open();
    }
    // Helpers declare their QSqlQuery after the FileConnection, so the query is destroyed first
    // and the connection is no longer in use when it is removed.
    ~FileConnection() { QSqlDatabase::removeDatabase(m_name); }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;
    // Passing false returns the registered handle without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    // Only ever incremented, so every name made in the process differs, e.g. "read-errors-1",
    // "read-errors-2".
    static inline int s_serial = 0;
    QString m_name;
};

// The number of a data page in the middle of a table (0 when there is none).
int middleLeafPage(const QString& file, const QString& table)
{
    // The dbstat table lists the b-tree pages of each table. If the query fails, the list stays
    // empty and 0 comes back. For leaf pages [5, 9, 12, 20] the size is 4 and index 2 gives 12.
    // Fewer than 3 leaves gives 0, because no page lies strictly inside the table.
    FileConnection c(file);
    QSqlQuery q(c.db());
    q.prepare(QStringLiteral(
        "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno"));
    q.addBindValue(table);
    QList<int> pages;
    if (q.exec()) {
        while (q.next())
            pages.append(q.value(0).toInt());
    }
    return pages.size() < 3 ? 0 : pages[pages.size() / 2];
}

// Overwrites one page of the file with zeros.
bool zeroPage(const QString& file, int page)
{
    QFile f(file);
    // Pages are numbered from 1, so page p starts at (p - 1) * 4096; page 12 starts at 45056. The
    // page > 1 test comes first, so a 0 from middleLeafPage or page 1, which holds the schema, is
    // refused before the file is opened.
    constexpr qint64 pageSize = 4096;
    return page > 1 && f.open(QIODevice::ReadWrite) && f.seek((page - 1) * pageSize) &&
           f.write(QByteArray(pageSize, '\0')) == pageSize;
}

// On failure it returns a marker that equals neither "ok" nor a count, so the comparisons in the
// tests fail.
QString firstText(const QString& file, const QString& sql)
{
    FileConnection c(file);
    QSqlQuery q(c.db());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<failed>");
}

// SQLite's text for a corrupt file. The tests look for it inside the reported errors to show that
// the driver's own message came through.
constexpr auto kDamaged = "database disk image is malformed";
} // namespace

class TestReadErrors : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once in initTestCase. Each test copies it, so every test damages a fresh copy and never
    // the original.
    QString m_demo;

    // A copy of the demo installation with the middle data page of one table zeroed.
    QString damagedCopy(const QString& name, const QString& table)
    {
        const QString copy = m_dir.filePath(name);
        // cp -a copies the directory tree with its attributes. Any nonzero exit gives an empty
        // path, which the callers check.
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_demo, copy}) != 0)
            return {};
        const QString db = QDir(copy).filePath(QStringLiteral("OrvaneDemo.db"));
        // middleLeafPage closes its connection before zeroPage writes, so no open handle holds
        // pages of the file. A 0 page, or a failed write, gives an empty path.
        if (!zeroPage(db, middleLeafPage(db, table)))
            return {};
        return copy;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_demo = m_dir.filePath(QStringLiteral("demo"));
        // Builds a demo installation of 300 students in m_dir/demo. The home directory is a
        // separate path that the later admin runs share.
        const AdminRun demo = runAdmin({QStringLiteral("demo"), QStringLiteral("--dir"), m_demo,
                                        QStringLiteral("--students"), QStringLiteral("300")},
                                       m_dir.filePath(QStringLiteral("home")));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }

    // The fixture is what the tests below rely on: damaged data, a schema that still reads.
    void damagedCopyReadsSchemaButNotData()
    {
        const QString copy = damagedCopy(QStringLiteral("fixture"), QStringLiteral("CJB"));
        QVERIFY(!copy.isEmpty());
        const QString db = QDir(copy).filePath(QStringLiteral("OrvaneDemo.db"));
        // A corrupt page makes quick_check report something other than "ok". If the check itself
        // errors out, the marker is returned instead; either way the check passes.
        QVERIFY(firstText(db, QStringLiteral("PRAGMA quick_check")) != QLatin1String("ok"));
        // The table's entry in sqlite_master still reads, so failures in the later tests come from
        // reading the data, not from a table that cannot be found.
        QCOMPARE(firstText(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                              "'CJB'")),
                 QStringLiteral("1"));
    }

    void datasetOnDamagedPageFails()
    {
        const QString copy = damagedCopy(QStringLiteral("dataset"), QStringLiteral("CJB"));
        QVERIFY(!copy.isEmpty());
        FileConnection c(QDir(copy).filePath(QStringLiteral("OrvaneDemo.db")));
        QVERIFY(c.db().isOpen());
        const Dialect dialect(Dialect::Kind::SQLite);
        Dataset ds;
        ds.setConnection(c.db(), &dialect);
        ds.setSql(QStringLiteral("select * from CJB order by ID"));
        // A full read of CJB must cross the zeroed middle page after the rows in front of it, so
        // open has to return false instead of keeping those rows.
        QVERIFY(!ds.open());
        QVERIFY2(ds.lastError().contains(QLatin1String(kDamaged)), qPrintable(ds.lastError()));
        // A failed open leaves nothing behind: the dataset is not open and has no rows and no
        // fields.
        QVERIFY(!ds.isOpen());
        QCOMPARE(ds.rowCount(), 0);
        QCOMPARE(ds.fieldCount(), 0);
    }

    // Every command that reads a damaged table says so, exits 1 and writes nothing.
    void adminRefusesDamagedTable_data()
    {
        // Each row gives the table to damage, the admin command, and the name of the file it would
        // write (empty for rescore, which writes none).
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("output");
        const auto exportTo = [](const char* table, const char* file) {
            return QStringList{QStringLiteral("export"), QStringLiteral("--table"),
                               QLatin1String(table), QStringLiteral("--out"), QLatin1String(file)};
        };
        QTest::newRow("export XSB xlsx")
            << "XSB" << exportTo("XSB", "xsb.xlsx") << QStringLiteral("xsb.xlsx");
        QTest::newRow("export XSB XA1")
            << "XSB" << exportTo("XSB", "xsb.XA1") << QStringLiteral("xsb.XA1");
        QTest::newRow("export CJB XA1")
            << "CJB" << exportTo("CJB", "cjb.XA1") << QStringLiteral("cjb.XA1");
        // Both rescore rows run the same command; one damages the scores and the other the scoring
        // table, so both reads must be refused.
        const QStringList rescore{QStringLiteral("rescore"), QStringLiteral("--year"),
                                  QStringLiteral("2027")};
        QTest::newRow("rescore, scores damaged") << "CJB" << rescore << QString();
        QTest::newRow("rescore, scoring table damaged") << "TZJKB" << rescore << QString();
    }
    void adminRefusesDamagedTable()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, command);
        QFETCH(QString, output);
        // The data tag names the copy, so each row gets its own directory, e.g. m_dir/export XSB
        // xlsx.
        const QString copy = damagedCopy(QString::fromLatin1(QTest::currentDataTag()), table);
        QVERIFY(!copy.isEmpty());
        const QString db = QDir(copy).filePath(QStringLiteral("OrvaneDemo.db"));
        const QByteArray before = fileHash(db);
        QVERIFY(!before.isEmpty());
        // The output name moves into the copy, and the command's last argument is replaced with
        // that full path.
        const QString out = output.isEmpty() ? QString() : QDir(copy).filePath(output);
        if (!out.isEmpty())
            command.last() = out;

        // --dir comes after the command's own arguments. The home directory is the one the demo
        // run used.
        const AdminRun run = runAdmin(command + QStringList{QStringLiteral("--dir"), copy},
                                      m_dir.filePath(QStringLiteral("home")));
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(QLatin1String(kDamaged)), qPrintable(run.err));
        QVERIFY2(!run.out.contains(QLatin1String("exported")), qPrintable(run.out));
        if (!out.isEmpty())
            QVERIFY(!QFile::exists(out));
        // Identical hashes show the failed command wrote nothing to the database file.
        QCOMPARE(fileHash(db), before);
    }

    // A server connection ended between two rows of a streamed read: the read must fail.
    void serverEndsConnectionMidRead()
    {
        if (!TestDatabase::postgresAvailable())
            QSKIP("no PostgreSQL server");
        TestDatabase database(Dialect::Kind::PostgreSQL);
        QVERIFY(database.isOpen());
        const ServerLogin login = TestDatabase::postgresLogin();
        const QString databaseName = database.databaseName();

        // A second user holds a lock that the read waits for at row 100000, then ends the
        // reading backend while it waits: rows before it have already been sent.
        QSemaphore locked;
        std::atomic<bool> terminated = false;
        // The thread adds, uses and removes its own connection. The inner block ends db and q
        // before removeDatabase runs.
        std::unique_ptr<QThread> killer(QThread::create([&] {
            const QString name = QStringLiteral("read-errors-killer");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(login.host());
                db.setPort(login.port());
                db.setUserName(login.user);
                db.setPassword(login.password);
                db.setDatabaseName(databaseName);
                QSqlQuery q(db);
                const bool ok = db.open() && q.exec(QStringLiteral("SELECT pg_advisory_lock(42)"));
                // Released even when ok is false, so the main thread does not wait 30 s. The loop
                // is then skipped, terminated stays false, and the check after wait fails.
                locked.release();
                // A query that returns no row, or fails, means no backend is waiting yet, so the
                // thread sleeps 50 ms and tries again, up to 600 times. The loop stops as soon as
                // a termination succeeds.
                for (int i = 0; ok && !terminated && i < 600; ++i) {
                    if (q.exec(QStringLiteral(
                            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                            "wait_event_type = 'Lock' AND wait_event = 'advisory' AND "
                            "datname = current_database()")) &&
                        q.next())
                        terminated = q.value(0).toBool();
                    else
                        QThread::msleep(50);
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }));
        killer->start();
        QVERIFY(locked.tryAcquire(1, 30000));

        Dataset ds;
        ds.setConnection(database.dm().DBConn(), &database.dm().dialect());
        // Only g = 100000 evaluates pg_advisory_lock, on the same key the killer holds. Rows 1 to
        // 99999 are produced first, then the reading backend blocks. length(...::text) gives the
        // call's result a column value.
        ds.setSql(QStringLiteral("SELECT g, CASE WHEN g = 100000 THEN "
                                 "length(pg_advisory_lock(42)::text) END AS w "
                                 "FROM generate_series(1, 200000) AS g"));
        const bool opened = ds.open();
        // open returns only after its backend has been ended. wait makes sure the thread has
        // finished before terminated is read.
        killer->wait();
        QVERIFY(terminated);
        // If open wrongly succeeds, the message shows how many rows it kept.
        QVERIFY2(!opened, qPrintable(QStringLiteral("read %1 rows").arg(ds.rowCount())));
        QVERIFY2(ds.lastError().contains(QLatin1String("terminating connection")),
                 qPrintable(ds.lastError()));
        QCOMPARE(ds.rowCount(), 0);
    }

    // A server error part way through the scoring tables (the connection stays usable, so the
    // next statement succeeds): scoring from the rows before it would be wrong without a sign.
    void serverErrorMidReadOfScoringTables()
    {
        if (!TestDatabase::postgresAvailable())
            QSKIP("no PostgreSQL server");
        TestDatabase database(Dialect::Kind::PostgreSQL);
        QVERIFY(database.isOpen());
        QSqlQuery q(database.dm().DBConn());
        // FZ divides by g - 100000, which is zero only at g = 100000, so that row raises division
        // by zero after earlier rows have streamed. The 0 * leaves FZ at 60 on every other row.
        QVERIFY2(q.exec(QStringLiteral(
                     "CREATE VIEW TZJKB AS SELECT 'M'::text AS XB, 'QM'::text AS GL, ''::text AS "
                     "NJBZ, g::float8 AS XXZ, (g + 1)::float8 AS SXZ, "
                     "60 + 0 * (1 / (g - 100000)) AS FZ, 0.1::float8 AS BZ, 'P'::text AS DJ "
                     "FROM generate_series(1, 200000) AS g")),
                 qPrintable(q.lastError().text()));
        // A one-row second table, so the failure can only come from reading TZJKB.
        QVERIFY2(q.exec(QStringLiteral(
                     "CREATE VIEW SGTZB AS SELECT 'M'::text AS XB, 17.9::float8 AS SGXXZ, "
                     "24::float8 AS SGSXZ, 100::float8 AS FZ, 0.15::float8 AS BZ, "
                     "'P'::text AS DJ")),
                 qPrintable(q.lastError().text()));
        Scoring::CachedStandardSource tables;
        // load must fail with the server's message instead of scoring from the rows read before
        // the error.
        QVERIFY(!tables.load());
        QVERIFY2(tables.lastError().contains(QLatin1String("division by zero")),
                 qPrintable(tables.lastError()));
    }
};

QTEST_GUILESS_MAIN(TestReadErrors)
#include "tst_read_errors.moc"
