/*
 * Drives the orvane-admin standard import against fresh installations, on SQLite and, when a
 * server answers, on PostgreSQL, then reads the tables through a second connection. Each test
 * builds an installation in its own temporary folder with config write, an optional login, db init
 * and sometimes a first import. It then runs the tool as a child process through runAdmin and
 * checks its exit code, stdout and stderr. Peek's SQLite connection name is fixed, so each Peek
 * must be gone before the next is made, which is why tests close theirs in inner scopes.
 * damagedCopy and changedCopy write altered copies of the shipped folder for --from.
 */
#include "support/admin_process.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
// The installation's database, opened beside the tool's own connection.
class Peek
{
public:
    // PostgreSQL goes through a TFDM opened with the test server login and the database pgName,
    // and m_db is taken from it. SQLite opens a connection named "peek" on Orvane.db inside dir.
    // m_ok records whether the open worked.
    Peek(const QString& dir, bool postgres, const QString& pgName = QString())
    {
        if (postgres) {
            m_dm = std::make_unique<TFDM>();
            m_ok = m_dm->OpenConnection(
                {Dialect::Kind::PostgreSQL, {}, TestDatabase::postgresLogin(), pgName});
            m_db = m_dm->DBConn();
        } else {
            m_db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            m_db.setDatabaseName(QDir(dir).filePath("Orvane.db"));
            m_ok = m_db.open();
        }
    }
    ~Peek()
    {
        // Only the SQLite path registered a named connection, and the handle is reset before
        // removeDatabase so no QSqlDatabase still uses "peek" when it is removed.
        if (!m_dm) {
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase("peek");
        }
    }
    bool ok() const { return m_ok; }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // yields no row; toInt() on that reads as 0.
    QVariant one(const QString& sql)
    {
        QSqlQuery q(m_db);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        return q.exec(sql);
    }

private:
    // Set only for PostgreSQL; whether it is set tells the destructor which kind of connection
    // m_db holds.
    std::unique_ptr<TFDM> m_dm;
    QSqlDatabase m_db;
    bool m_ok = false;
};

// Copies only the files directly inside from and returns false at the first copy that fails;
// QFile::copy does not overwrite, so to should be a new folder.
bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

// The shipped folder with one line of one file changed.
QString damagedCopy(const QString& root, const QString& file, const QString& from,
                    const QString& to)
{
    const QString folder = QDir(root).filePath("damaged");
    copyFolder(QString::fromUtf8(ORVANE_STANDARD_DIR), folder);
    // The file is read whole as UTF-8, every occurrence of from is replaced and the file is
    // rewritten in place. For example, ",3.13,3.17," becomes ",3.13,3.1x,", a bound that is not a
    // number.
    QFile f(QDir(folder).filePath(file));
    f.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    text.replace(from, to);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return folder;
}
// A new installation on one engine whose standard tables hold the shipped standard.
bool shippedInstallation(const QString& dir, const QString& home, bool pg, const QString& name)
{
    // Each step must exit 0, and the first that fails returns false, so later steps never run on a
    // half-made installation.
    if (runAdmin({"config", "write", "--dir", dir, "XDBName=" + name, "DanWeiDaiMa=1",
                  "DanWeiMingCheng=示范学院", pg ? "DBType=PostgreSQL" : "DBType=SQLite"},
                 home)
            .exitCode != 0)
        return false;
    if (pg) {
        const ServerLogin login = TestDatabase::postgresLogin();
        if (runAdmin({"login", "--dir", dir, "--server", login.server, "--user", login.user,
                      "--password", login.password},
                     home)
                .exitCode != 0)
            return false;
    }
    // The closing import uses --yes, leaving the shipped standard in place: the 574, 8 and 17 rows
    // the refusal test takes as its baseline.
    return runAdmin({"db", "init", "--dir", dir}, home).exitCode == 0 &&
           runAdmin({"standard", "import", "--dir", dir, "--yes"}, home).exitCode == 0;
}

// Connects with no database name, then drops the named database WITH (FORCE) so that open
// connections do not block it; failures are ignored because this is cleanup.
void dropServerDatabase(const QString& name)
{
    TFDM admin;
    if (admin.OpenConnection({Dialect::Kind::PostgreSQL, {}, TestDatabase::postgresLogin(), {}}))
        QSqlQuery(admin.DBConn())
            .exec("DROP DATABASE " + Dialect::quoteIdentifier(name) + " WITH (FORCE)");
}

// A copy of the shipped folder with one file cut to its first bytes (cut > 0), without the lines
// that contain from (cut < 0), or with from replaced by to (cut == 0).
QString changedCopy(const QString& root, const QString& file, int cut, const QString& from,
                    const QString& to)
{
    // Works on bytes and writes to root/changed. With cut 88 the first 88 bytes are kept; with cut
    // -1 and from ",女," every line holding it is dropped and to is ignored; with cut 0 each from
    // becomes to.
    const QString folder = QDir(root).filePath("changed");
    copyFolder(QString::fromUtf8(ORVANE_STANDARD_DIR), folder);
    QFile f(QDir(folder).filePath(file));
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    f.close();
    if (cut > 0) {
        // The cut is by byte count, so it can end mid-line or inside a multi-byte character.
        bytes.truncate(cut);
    } else if (cut < 0) {
        // Splitting on '\n' and joining again keeps the other lines byte for byte, and the
        // trailing empty piece keeps a final newline.
        QStringList lines = QString::fromUtf8(bytes).split('\n');
        lines.removeIf([&](const QString& line) { return line.contains(from); });
        bytes = lines.join('\n').toUtf8();
    } else {
        bytes = QString::fromUtf8(bytes).replace(from, to).toUtf8();
    }
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return folder;
}
} // namespace

class TestAdminStandard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesTheTables_data() { TestDatabase::addEngineRows(); }

    void replacesTheTables()
    {
        QFETCH(Dialect::Kind, engine);
        const bool pg = engine == Dialect::Kind::PostgreSQL;
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        // Each run on the shared server takes a name with eight random hex characters; SQLite
        // keeps the fixed name Orvane inside the private temporary folder.
        const QString name =
            pg ? "orvane_std_" + QUuid::createUuid().toString(QUuid::Id128).left(8) : "Orvane";
        // Repeats shippedInstallation without its import, because the institution's rows below
        // must be in place before any import runs.
        QCOMPARE(
            runAdmin({"config", "write", "--dir", dir.path(), "XDBName=" + name, "DanWeiDaiMa=1",
                      "DanWeiMingCheng=示范学院", pg ? "DBType=PostgreSQL" : "DBType=SQLite"},
                     home)
                .exitCode,
            0);
        if (pg) {
            const ServerLogin login = TestDatabase::postgresLogin();
            QCOMPARE(runAdmin({"login", "--dir", dir.path(), "--server", login.server, "--user",
                               login.user, "--password", login.password},
                              home)
                         .exitCode,
                     0);
        }
        QCOMPARE(runAdmin({"db", "init", "--dir", dir.path()}, home).exitCode, 0);
        {
            // Scoped so this connection is closed before the tool runs and before the next Peek
            // takes the name.
            Peek db(dir.path(), pg, name);
            QVERIFY(db.ok());
            // The institution's own rows: a typed standard row, an indicator the standard also
            // ships (other limits) and one it does not, holding a shipped key.
            QVERIFY(db.exec("INSERT INTO TZJKB (ID, NJBZ, XB, XM, GL, FZ) VALUES (1, '12', '男', "
                            "'旧', '04', 1)"));
            QVERIFY(db.exec("INSERT INTO ZBLBB (ID, ZBBM, ZBMC, XB, XXZ, SXZ) VALUES (5, '05', "
                            "'50米跑', '全部', 1, 2), (207001, '22', '视力', '全部', 3, 5)"));
        }

        // Without --yes nothing happens, and the tool says why.
        const AdminRun refused = runAdmin({"standard", "import", "--dir", dir.path()}, home);
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains("--yes") && refused.err.contains("TZJKB"),
                 qPrintable(refused.err));
        // A damaged file is refused before anything is deleted.
        const QString damaged = damagedCopy(dir.path(), "TZJKB.csv", ",3.13,3.17,", ",3.13,3.1x,");
        // --from points the import at the damaged folder, and the error must name the file and the
        // SXZ column of the bad value.
        const AdminRun bad =
            runAdmin({"standard", "import", "--dir", dir.path(), "--from", damaged, "--yes"}, home);
        QVERIFY(bad.exitCode != 0);
        QVERIFY2(bad.err.contains("TZJKB.csv") && bad.err.contains("SXZ"), qPrintable(bad.err));
        {
            Peek db(dir.path(), pg, name);
            // Still the one TZJKB row and the two ZBLBB rows inserted above, so the check failed
            // before anything was deleted.
            QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), 1);
            QCOMPARE(db.one("SELECT COUNT(*) FROM ZBLBB").toInt(), 2);
        }

        const AdminRun r = runAdmin({"standard", "import", "--dir", dir.path(), "--yes"}, home);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("TZJKB 574 rows"));
        Peek db(dir.path(), pg, name);
        QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), 574);
        // The row marked '旧' is gone: TZJKB is replaced whole, while ZBLBB keeps its code 22.
        QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB WHERE XM = '旧'").toInt(), 0);
        QCOMPARE(db.one("SELECT COUNT(*) FROM SGTZB").toInt(), 8);
        // Seventeen shipped indicators, one per code, and the institution's code 22 kept; the
        // shipped rows moved past its key.
        QCOMPARE(db.one("SELECT COUNT(*) FROM ZBLBB").toInt(), 18);
        QCOMPARE(db.one("SELECT COUNT(DISTINCT ZBBM) FROM ZBLBB").toInt(), 18);
        QCOMPARE(db.one("SELECT ZBMC FROM ZBLBB WHERE ID = 207001").toString(), QString("视力"));
        QCOMPARE(db.one("SELECT MIN(ID) FROM ZBLBB WHERE ZBBM <> '22'").toInt(), 207002);
        // A negative limit must come through as -30.0.
        QCOMPARE(db.one("SELECT XXZ FROM ZBLBB WHERE ZBBM = '07'").toDouble(), -30.0);
        QCOMPARE(db.one("SELECT COUNT(*) FROM ZBLBB WHERE XB <> '全部'").toInt(), 0);
        // Bounds are the numbers a teacher types: 1000 m, 男 12, one bonus point is (3.09, 3.13].
        QCOMPARE(
            db.one("SELECT XXZ FROM TZJKB WHERE GL = '11' AND NJBZ = '12' AND FZ = 105").toDouble(),
            3.09);
        QCOMPARE(
            db.one("SELECT SXZ FROM TZJKB WHERE GL = '11' AND NJBZ = '12' AND FZ = 105").toDouble(),
            3.13);
        // The grade is compared with its inner spaces, so the cell must arrive exactly as shipped.
        QCOMPARE(db.one("SELECT DJ FROM SGTZB WHERE XB = '男' AND SGXXZ = 23.95").toString(),
                 QString("超    重"));

        // Run again: the same rows, nothing doubled.
        QCOMPARE(runAdmin({"standard", "import", "--dir", dir.path(), "--yes"}, home).exitCode, 0);
        // A second import gives the same 574 and 18, so rows are replaced rather than appended and
        // the kept row is not doubled.
        QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), 574);
        QCOMPARE(db.one("SELECT COUNT(*) FROM ZBLBB").toInt(), 18);
        // Only PostgreSQL leaves a server database behind; the SQLite file goes away with the
        // temporary folder.
        if (pg) {
            TFDM admin;
            QVERIFY(admin.OpenConnection(
                {Dialect::Kind::PostgreSQL, {}, TestDatabase::postgresLogin(), {}}));
            QSqlQuery q(admin.DBConn());
            q.exec("DROP DATABASE " + Dialect::quoteIdentifier(name) + " WITH (FORCE)");
        }
    }

    // Files that would leave the installation with less standard than it has are refused and
    // change nothing; --partial lets a smaller but sound standard through, never a damaged one.
    void refusesWhatWouldReplaceLess_data()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("errorHas");
        QTest::addColumn<int>("rowsWithPartial"); // TZJKB rows after --partial; -1: still refused
        // SQLite rows always exist. PostgreSQL rows are added only when a server answers, each
        // name prefixed with its engine so the rows stay distinct.
        QList<Dialect::Kind> engines{Dialect::Kind::SQLite};
        if (TestDatabase::postgresAvailable())
            engines.append(Dialect::Kind::PostgreSQL);
        for (Dialect::Kind engine : engines) {
            const char* e = engine == Dialect::Kind::SQLite ? "sqlite: " : "postgresql: ";
            // newRow returns a reference to the new row, and std::ref keeps the lambda from
            // copying it, so the values streamed after row(...) fill that row.
            const auto row = [&](const char* name) {
                return std::ref(QTest::newRow(qPrintable(QString(e) + name)) << engine);
            };
            // A cut that leaves a broken line is damage, so --partial is refused too (-1).
            row("cut to 100 bytes") << "TZJKB.csv" << 100 << ""
                                    << ""
                                    << "TZJKB.csv" << -1;
            // 88 bytes keeps whole lines only. The plain run names a missing group, and --partial
            // leaves 1 TZJKB row.
            row("cut after a whole line") << "TZJKB.csv" << 88 << ""
                                          << ""
                                          << "11/男/34" << 1;
            // Dropping the women's SGTZB lines leaves TZJKB's 574 rows alone under --partial.
            row("women's BMI rows gone") << "SGTZB.csv" << -1 << ",女,"
                                         << ""
                                         << "SGTZB 女 (XB)" << 574;
            // The 31 lines matching ",34,女,800米跑," go, so --partial leaves 574 - 31 = 543.
            row("an item of the 34 group gone") << "TZJKB.csv" << -1 << ",34,女,800米跑,"
                                                << ""
                                                << "10/女/34" << 574 - 31;
        }
        // These rows check values rather than coverage, run on SQLite only and stay refused with
        // --partial.
        const auto row = [](const char* name) {
            return std::ref(QTest::newRow(name) << Dialect::Kind::SQLite);
        };
        row("empty bound") << "TZJKB.csv" << 0 << ",3.13,3.17,"
                           << ",3.13,,"
                           << "SXZ is empty" << -1;
        row("bound not finite") << "TZJKB.csv" << 0 << ",3.13,3.17,"
                                << ",3.13,inf,"
                                << "not a number: inf" << -1;
        row("bounds swapped") << "TZJKB.csv" << 0 << ",3.13,3.17,"
                              << ",3.17,3.13,"
                              << "XXZ 3.17 is above SXZ 3.13" << -1;
        row("grade word cut") << "TZJKB.csv" << 0 << "0.15,良好\n"
                              << "0.15,良\n"
                              << "DJ is not one of" << -1;
        row("sex not a sex") << "SGTZB.csv" << 0 << "201001,男,"
                             << "201001,M,"
                             << "XB is not one of" << -1;
        row("indicator without limits") << "ZBLBB.csv" << 0 << ",全部,1.00,2.50"
                                        << ",全部,,"
                                        << "XXZ is empty" << -1;
    }
    void refusesWhatWouldReplaceLess()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, file);
        QFETCH(int, cut);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, errorHas);
        QFETCH(int, rowsWithPartial);
        const bool pg = engine == Dialect::Kind::PostgreSQL;
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        const QString name =
            pg ? "orvane_std_" + QUuid::createUuid().toString(QUuid::Id128).left(8) : "Orvane";
        QVERIFY(shippedInstallation(dir.path(), home, pg, name));
        // Drops the server database whenever the function returns, including an early return from
        // a failed check.
        const auto cleanup = qScopeGuard([&] {
            if (pg)
                dropServerDatabase(name);
        });
        const QString folder = changedCopy(dir.path(), file, cut, from, to);

        const AdminRun refused =
            runAdmin({"standard", "import", "--dir", dir.path(), "--from", folder, "--yes"}, home);
        // Exactly 1, with "nothing was changed" plus the row's own reason.
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("nothing was changed") && refused.err.contains(errorHas),
                 qPrintable(refused.err));
        {
            Peek db(dir.path(), pg, name);
            QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), 574);
            QCOMPARE(db.one("SELECT COUNT(*) FROM SGTZB").toInt(), 8);
            QCOMPARE(db.one("SELECT COUNT(*) FROM ZBLBB").toInt(), 17);
        }

        const AdminRun partial = runAdmin(
            {"standard", "import", "--dir", dir.path(), "--from", folder, "--partial", "--yes"},
            home);
        Peek db(dir.path(), pg, name);
        // A negative rowsWithPartial means --partial must still fail with exit 1 and leave all 574
        // rows. Otherwise it succeeds and TZJKB holds exactly that many.
        if (rowsWithPartial < 0) {
            QCOMPARE(partial.exitCode, 1);
            QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), 574);
        } else {
            QVERIFY2(partial.exitCode == 0, qPrintable(partial.err));
            QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), rowsWithPartial);
        }
    }

    // A failure while writing leaves every table as it was.
    void failureWritesNothing()
    {
        // SQLite only, since the failure is forced by a SQLite trigger.
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QCOMPARE(runAdmin({"config", "write", "--dir", dir.path(), "XDBName=Orvane",
                           "DanWeiDaiMa=1", "DanWeiMingCheng=示范学院", "DBType=SQLite"},
                          home)
                     .exitCode,
                 0);
        QCOMPARE(runAdmin({"db", "init", "--dir", dir.path()}, home).exitCode, 0);
        {
            Peek db(dir.path(), false);
            // Marker rows in two tables show whether the import's deletes were undone.
            QVERIFY(db.exec("INSERT INTO TZJKB (ID, NJBZ, GL) VALUES (1, '12', '04')"));
            QVERIFY(db.exec("INSERT INTO ZBLBB (ID, ZBBM) VALUES (1, '05')"));
            // The last table written refuses its rows.
            QVERIFY(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON ZBLBB BEGIN "
                            "SELECT RAISE(ABORT, 'refused by trigger'); END"));
        }
        const AdminRun r = runAdmin({"standard", "import", "--dir", dir.path(), "--yes"}, home);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("nothing was changed") && r.err.contains("refused by trigger"),
                 qPrintable(r.err));
        Peek db(dir.path(), false);
        // TZJKB is back to its marker row, SGTZB is empty as db init left it, and the ZBLBB marker
        // is kept: every table rolled back together.
        QCOMPARE(db.one("SELECT COUNT(*) FROM TZJKB").toInt(), 1);
        QCOMPARE(db.one("SELECT COUNT(*) FROM SGTZB").toInt(), 0);
        QCOMPARE(db.one("SELECT COUNT(*) FROM ZBLBB WHERE ZBBM = '05'").toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAdminStandard)
#include "tst_admin_standard.moc"
