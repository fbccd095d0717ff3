/*
 * Checks how the admin tool, run as a separate process, behaves when things go wrong: bad
 * arguments, passwords on standard input, file permissions, a full disk, damaged files, a database
 * held by another writer, and failing servers. The anonymous-namespace helpers play the outside
 * world. sqliteText and sqliteExec read and change the embedded database through the SQLite C API,
 * and WriteLockHolder is a second program holding its write lock. runAdminWithInput feeds standard
 * input and can run the tool under prlimit, and SmallDisk mounts a small tmpfs. Each slot makes
 * its own temporary folder.
 */
#include "core/app_registry.h"
#include "core/config.h"
#include "core/passwords.h"
#include "core/settings_store.h"
#include "core/whole_file.h"
#include "support/admin_process.h"
#include "support/test_database.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>
#include <sys/mount.h>

namespace {
QString sqliteText(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    QString text = QStringLiteral("<none>");
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Finalizing a null statement does nothing, so this also runs when prepare failed.
        sqlite3_finalize(st);
    }
    // SQLite can hand back a handle even when open fails, so it is closed on every path; closing a
    // null handle does nothing.
    sqlite3_close(db);
    return text;
}

// Runs one or more statements separated by semicolons; true only if the file opened and every
// statement succeeded.
bool sqliteExec(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Another program writing the embedded database: holds its write lock until released.
class WriteLockHolder
{
public:
    // BEGIN IMMEDIATE takes the write lock at once, and the INSERT makes a write, so a -journal
    // file exists while the lock is held. The row is rolled back on release and never reaches the
    // file.
    explicit WriteLockHolder(const QString& file)
    {
        m_held =
            sqlite3_open(QFile::encodeName(file).constData(), &m_db) == SQLITE_OK &&
            sqlite3_exec(m_db, "BEGIN IMMEDIATE; INSERT INTO JSB (ID, XM) VALUES (999999, 'x');",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Rolls back before closing, so the lock ends and the file is left as it was.
    ~WriteLockHolder()
    {
        release();
        sqlite3_close(m_db);
    }
    // Not copyable, since two copies would close the same handle.
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;
    bool held() const { return m_held; }
    // A second call does nothing because m_held is then false, and the destructor relies on this
    // after an explicit release.
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// The tool with standard input given, optionally under a resource limit (prlimit).
AdminRun runAdminWithInput(const QStringList& args, const QByteArray& input,
                           const QStringList& limit = {})
{
    QProcess p;
    // The tool's path comes from this environment variable, which initTestCase checks.
    const QString admin = qEnvironmentVariable("ORVANE_ADMIN");
    // With a limit, prlimit runs the tool: {"--as=125829120"} gives prlimit --as=125829120, then
    // the tool and its arguments.
    if (limit.isEmpty())
        p.start(admin, args);
    else
        p.start(QStringLiteral("prlimit"), limit + QStringList{admin} + args);
    // On a failed start, a timeout or a crash, the run is returned as constructed, without output.
    AdminRun run;
    if (!p.waitForStarted())
        return run;
    // Closing the write channel ends the input, so an empty input reads as an immediately empty
    // standard input.
    p.write(input);
    p.closeWriteChannel();
    // Waits at most 120 seconds.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// A small disk of its own (tmpfs), unmounted again at the end.
class SmallDisk
{
public:
    explicit SmallDisk(const char* size)
    {
        // Mounting needs privilege; without it m_ok stays false and the slot skips.
        m_ok =
            m_dir.isValid() && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(),
                                       "tmpfs", 0, (QByteArray("size=") + size).constData()) == 0;
    }
    ~SmallDisk()
    {
        // A detached unmount, so open files do not block it. It runs before m_dir is destroyed,
        // because members are destroyed after the destructor body.
        if (m_ok)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    bool resize(const char* size)
    {
        // Remounts with a new size and keeps the files already there.
        return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT,
                       (QByteArray("size=") + size).constData()) == 0;
    }
    // Fills what is left with one file, so that the next write meets a full disk.
    bool fill()
    {
        QFile filler(m_dir.filePath(QStringLiteral("filler")));
        // Unbuffered, so each write reaches the file system and the first short write ends the
        // loop.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        // Stops when a block is not written whole, that is, when the disk is full.
        while (filler.write(block) == block.size()) {
        }
        // True even though the last write failed, since a full disk is the aim.
        return true;
    }
    void unfill() { QFile::remove(m_dir.filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
} // namespace

class TestAdminReliability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFileInfo::exists(qEnvironmentVariable("ORVANE_ADMIN"))); }

    void argumentsAreCheckedFirst_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");
        // Each row runs the tool on an empty temporary folder with empty standard input; only
        // --help exits 0.
        QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
        QTest::newRow("config write without pairs")
            << QStringList{"config", "write", "--dir", "@"} << 2 << "KEY=VALUE";
        // A port that is not a number, port 0 and port 70000 are all refused with a message naming
        // 65535, the top of the range.
        QTest::newRow("port not a number")
            << QStringList{"login",  "--dir", "@",          "--server", "db:pg",
                           "--user", "u",     "--password", "p"}
            << 2 << "65535";
        QTest::newRow("port 0") << QStringList{"login",  "--dir", "@",          "--server", "db:0",
                                               "--user", "u",     "--password", "p"}
                                << 2 << "65535";
        QTest::newRow("port 70000")
            << QStringList{"login",  "--dir", "@",          "--server", "db:70000",
                           "--user", "u",     "--password", "p"}
            << 2 << "65535";
        QTest::newRow("export of an unknown table")
            << QStringList{"export", "--dir", "@", "--table", "NOPE", "--out", "@/x.XA1"} << 2
            << "unknown table";
        QTest::newRow("password - on empty input")
            << QStringList{"passwd", "--dir", "@", "--oper", "102001", "--password", "-"} << 2
            << "standard input";
    }
    void argumentsAreCheckedFirst()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        QTemporaryDir dir;
        // Replaces @ anywhere in an argument, so @/x.XA1 becomes a file inside the folder.
        args.replaceInStrings(QStringLiteral("@"), dir.path());
        const AdminRun r = runAdminWithInput(args, QByteArray());
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0)
            QVERIFY(r.out.contains("usage: orvane-admin"));
        else
            QVERIFY2(r.err.contains(stderrHas), qPrintable(r.err));
        // Nothing was created by a refused command.
        QVERIFY(!QFileInfo::exists(dir.filePath("Korvel.XIX")));
    }

    void passwordsFromStandardInputAndFailedHashes()
    {
        QTemporaryDir dir;
        // A demo with 2 students, whose operator 102001 starts with a hashed password.
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "2"}).exitCode, 0);
        const QString db = dir.filePath("OrvaneDemo.db");
        const char* kl = "SELECT KL FROM CZYB WHERE JSID = 102001";
        const QString before = sqliteText(db, kl);
        QVERIFY(IsPasswordHash(before));

        // "-" reads the password from standard input, kept out of the process list.
        AdminRun r = runAdminWithInput(
            {"passwd", "--dir", dir.path(), "--oper", "102001", "--password", "-"},
            "新口令 2026\n");
        QCOMPARE(r.exitCode, 0);
        const QString changed = sqliteText(db, kl);
        QVERIFY(VerifyPassword("新口令 2026", changed));
        QVERIFY(!VerifyPassword(QString(), changed));

        // Hashing needs 64 MiB; under a tighter address-space limit it fails. That must write
        // nothing and say so, never store an empty password that lets anyone in.
        r = runAdminWithInput(
            {"passwd", "--dir", dir.path(), "--oper", "102001", "--password", "other"},
            QByteArray(), {"--as=" + QString::number(qint64(120) << 20)});
        // The limit given was 120 << 20 = 125829120 bytes of address space for the whole process.
        // The refusal carries 口令未修改, and the earlier hash stays in place.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("口令未修改"), qPrintable(r.err));
        QCOMPARE(sqliteText(db, kl), changed);
    }

    void secretsAreReadableByTheOwnerOnly()
    {
        QTemporaryDir dir;
        // Writing a configuration that holds a super password must create the file with owner
        // rights only.
        QCOMPARE(runAdmin({"config", "write", "--dir", dir.path(), "XDBName=A", "DanWeiDaiMa=1",
                           "DanWeiMingCheng=示范学院", "DBType=SQLite", "SuperOperPassword=secret"})
                     .exitCode,
                 0);
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        const auto others =
            QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
        // Owner rights are present, and no group or other bit is set.
        QVERIFY(QFile::permissions(dir.filePath("Korvel.XIX")) & ownerOnly);
        QCOMPARE(QFile::permissions(dir.filePath("Korvel.XIX")) & others,
                 QFileDevice::Permissions());

        // Points the settings store at folders inside the temporary folder, and the write below
        // lands in lm/registry.ini there.
        SettingsStore::configure(dir.filePath("lm"), dir.filePath("cu"));
        WriteAppRegString(QStringLiteral("Password"), QStringLiteral("server-secret"));
        const QString store = dir.filePath("lm/registry.ini");
        QVERIFY(QFileInfo::exists(store));
        QCOMPARE(QFile::permissions(store) & others, QFileDevice::Permissions());
        // The value reads back unchanged.
        QCOMPARE(ReadAppRegString(QStringLiteral("Password")), QString("server-secret"));
    }

    // The embedded database and its journal hold password hashes, identity numbers and birth
    // dates: created readable by their owner only.
    void databaseFilesAreOwnerOnly()
    {
        QTemporaryDir dir;
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "2"}, dir.filePath("home"))
                     .exitCode,
                 0);
        const QString file = dir.filePath("OrvaneDemo.db");
        const auto others =
            QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
        // The journal exists only while a write is in progress, so a held write lock is needed to
        // see its permissions.
        WriteLockHolder writing(file);
        QVERIFY(writing.held());
        QVERIFY(QFileInfo::exists(file + "-journal"));
        QCOMPARE(QFile::permissions(file + "-journal") & others, QFileDevice::Permissions());
    }

    void aFullDiskKeepsTheOldFiles()
    {
        // 256 KiB, too small for a 300-student demo.
        SmallDisk disk("256k");
        if (!disk.ok())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const QString dir = disk.path() + "/inst";

        // A demo that runs out of room leaves nothing that refuses a second try.
        AdminRun r = runAdmin({"demo", "--dir", dir, "--students", "300"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.isEmpty());
        // The failed demo removed its partial database file, so the second try is not refused.
        QVERIFY(!QFileInfo::exists(dir + "/OrvaneDemo.db"));
        // With 64 MiB the same command succeeds.
        QVERIFY(disk.resize("64m"));
        r = runAdmin({"demo", "--dir", dir, "--students", "300"});
        QCOMPARE(r.exitCode, 0);

        // The export also lives on the small disk, outside the installation folder, so filling the
        // disk affects it too.
        const QString xa1 = disk.path() + "/XSB.XA1";
        QCOMPARE(runAdmin({"export", "--dir", dir, "--table", "XSB", "--out", xa1}).exitCode, 0);
        QFile old(xa1);
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray exported = old.readAll();
        old.close();
        const QString config = dir + "/Korvel.XIX";
        // The configuration as shown before the disk fills, compared in full at the end.
        const QString shown = runAdmin({"config", "show", "--dir", dir}).out;
        QVERIFY(shown.contains("XDBName=OrvaneDemo"));

        // From here on, every write meets a full disk.
        QVERIFY(disk.fill());
        // Both the configuration write and the export over the existing file must fail with exit 1
        // and a reason.
        r = runAdmin({"config", "write", "--dir", dir, "XDBName=Other", "DBType=SQLite"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(!r.err.isEmpty(), "a failed write says why");
        r = runAdmin({"export", "--dir", dir, "--table", "XSB", "--out", xa1});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.isEmpty());
        // Room again, so the reads below cannot fail for lack of space.
        disk.unfill();

        // Both old files are whole.
        QCOMPARE(runAdmin({"config", "show", "--dir", dir}).out, shown);
        // The export file still holds exactly the bytes read before the failed overwrite.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), exported);
    }

    // Every refusal says why on stderr and exits 1; nothing creates a database unasked.
    void failuresSayWhy()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        // Every case here expects exit 1 and a stderr containing the given text.
        const auto check = [](const AdminRun& r, const QString& says) {
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(says), qPrintable(r.err));
        };
        // Empty database name.
        // (written directly: the tool refuses a configuration without a database name)
        QVERIFY(WriteConfigFile(d, {{"XDBName", ""}, {"DanWeiDaiMa", "1"}, {"DBType", "SQLite"}}));
        // With XDBName empty, export names that key in its refusal.
        check(runAdmin({"export", "--dir", d, "--table", "XSB", "--out", d + "/x.XA1"}), "XDBName");
        // A database name without a database: export neither creates one nor says nothing.
        QCOMPARE(runAdmin({"config", "write", "--dir", d, "XDBName=Typo", "DanWeiDaiMa=1",
                           "DanWeiMingCheng=示范学院", "DBType=SQLite"})
                     .exitCode,
                 0);
        // rescore refuses because the configured database does not exist, and it must not create
        // it.
        check(runAdmin({"rescore", "--dir", d, "--year", "2027"}), "主数据库不存在");
        QVERIFY(!QFileInfo::exists(d + "/Typo.db"));
        // A damaged configuration file says it is damaged.
        QFile config(d + "/Korvel.XIX");
        QVERIFY(config.open(QIODevice::ReadWrite));
        // Cut to half its size, the file can no longer be read whole.
        config.resize(config.size() / 2);
        config.close();
        check(runAdmin({"export", "--dir", d, "--table", "XSB", "--out", d + "/x.XA1"}), "已损坏");
        // ... and is not written over: what it held cannot be merged.
        check(runAdmin({"config", "write", "--dir", d, "XDBName=Junk"}), "配置文件无法读取");
        QVERIFY(config.remove());
        // A file that is not a database says so.
        QCOMPARE(runAdmin({"config", "write", "--dir", d, "XDBName=Junk", "DanWeiDaiMa=1",
                           "DanWeiMingCheng=示范学院", "DBType=SQLite"})
                     .exitCode,
                 0);
        // 8192 bytes of 'j' under the configured name: a file that is present but is not a
        // database.
        QFile junk(d + "/Junk.db");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'j'));
        junk.close();
        check(runAdmin({"db", "init", "--dir", d}), "不是数据库文件");
    }

    // While another program writes, every writer waits for it (here 1.5 s) instead of failing
    // at once; past the bounded wait it gives up with the system's message, nothing written.
    void writersWaitForABusyDatabase()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        QCOMPARE(runAdmin({"demo", "--dir", d, "--students", "40"}, d + "/home").exitCode, 0);
        const QString file = d + "/OrvaneDemo.db";
        // Three writers: adding a class, and the two reports confirmed with --yes.
        const QList<QStringList> commands = {
            {"class", "add", "--dir", d, "--teacher", "102001", "--name", "等待班", "--term",
             "202609", "--courses", "203005"},
            {"report", "classes", "--dir", d, "--year", "2027", "--yes"},
            {"report", "items", "--dir", d, "--year", "2027", "--yes"}};
        // The same home folder as the demo run, given through XDG_CONFIG_HOME because this process
        // is started directly.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", d + "/home");
        for (const QStringList& command : commands) {
            // Each command starts while another connection holds the write lock.
            WriteLockHolder other(file);
            QVERIFY(other.held());
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(qEnvironmentVariable("ORVANE_ADMIN"), command);
            QVERIFY(p.waitForStarted());
            // Still running after 1.5 s means the tool waited instead of failing at once. Once the
            // lock is released, it must finish within 30 s with exit 0.
            const bool endedEarly = p.waitForFinished(1500);
            other.release();
            QVERIFY2(!endedEarly, qPrintable(command.mid(0, 2).join(' ') + ": " +
                                             QString::fromUtf8(p.readAllStandardError())));
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, qPrintable(command.mid(0, 2).join(' ') + ": " +
                                                   QString::fromUtf8(p.readAllStandardError())));
        }
        // The class added while waiting was written exactly once.
        QCOMPARE(sqliteText(file, "SELECT COUNT(*) FROM XZBB WHERE MC = '等待班'"), QString("1"));

        // Emptied, so that a generation that got through would show.
        QVERIFY(sqliteExec(file, "DELETE FROM BJB; UPDATE XSB SET BH = NULL;"));
        // This lock is held for the whole run, so the report must give up.
        WriteLockHolder other(file);
        QVERIFY(other.held());
        QElapsedTimer waited;
        waited.start();
        const AdminRun r = runAdmin(commands[1], d + "/home");
        QCOMPARE(r.exitCode, 1);
        // The tool gave up only after at least 9 seconds, with the busy message first on stderr.
        QVERIFY2(waited.elapsed() >= 9000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(r.err.startsWith("数据库正被其他程序使用"), qPrintable(r.err));
        other.release();
        // Nothing from the refused report remains: BJB is still empty, and COUNT(BH) counts no
        // non-null BH.
        QCOMPARE(sqliteText(file, "SELECT COUNT(*) FROM BJB"), QString("0"));
        QCOMPARE(sqliteText(file, "SELECT COUNT(BH) FROM XSB"), QString("0"));
    }

    void dbInitFindsADamagedDatabase()
    {
        QTemporaryDir dir;
        // 300 students, so the file spans more than 20 blocks of 4096 bytes; db init succeeds on
        // it first.
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "300"}).exitCode, 0);
        QCOMPARE(runAdmin({"db", "init", "--dir", dir.path()}).exitCode, 0);
        // Garbage over the pages after the schema: the file still opens, its tables are broken.
        QFile db(dir.filePath("OrvaneDemo.db"));
        QVERIFY(db.open(QIODevice::ReadWrite));
        QVERIFY(db.size() > 20 * 4096);
        // Writes 2000 bytes of 0x5a at offset 100 of every fifth 4096-byte block from block 8, at
        // offsets 32868, 53348, 73828 and so on. Blocks 0 to 7 stay as they were.
        for (qint64 page = 8; page * 4096 < db.size(); page += 5) {
            db.seek(page * 4096 + 100);
            db.write(QByteArray(2000, '\x5a'));
        }
        db.close();
        // db init must find the damage, exit 1 and not report the database ready.
        const AdminRun r = runAdmin({"db", "init", "--dir", dir.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("数据库已损坏"), qPrintable(r.err));
        QVERIFY(!r.out.contains("database ready"));
    }

    void serverFailuresSayWhy()
    {
        if (!TestDatabase::postgresAvailable())
            QSKIP("no PostgreSQL server for this run");
        const ServerLogin good = TestDatabase::postgresLogin();
        QTemporaryDir dir;
        const QString d = dir.path();
        // The process ID makes the name differ between runs on the same server.
        const QString name = "orvane_typo_" + QString::number(QCoreApplication::applicationPid());
        QCOMPARE(runAdmin({"config", "write", "--dir", d, "XDBName=" + name, "DanWeiDaiMa=1",
                           "DanWeiMingCheng=示范学院", "DBType=PostgreSQL"},
                          d + "/home")
                     .exitCode,
                 0);
        // Stored logins written as the tool would, without its connection test.
        const auto store = [&d](const ServerLogin& login) {
            // Writes server, user and password into the stored settings for folder d directly, so
            // a wrong login reaches the commands.
            setProgramFolder(d);
            SettingsStore::configureForProgramFolder(d);
            QVERIFY(ReadConfig());
            WriteAppRegString(QStringLiteral("Data Source"), login.server);
            WriteAppRegString(QStringLiteral("User ID"), login.user);
            WriteAppRegString(QStringLiteral("Password"), login.password);
        };
        struct Case
        {
            ServerLogin login;
            QString says;
        };
        // A wrong password and a closed port both fail to connect. The right login against a
        // database that does not exist gives a different refusal.
        const QList<Case> cases = {
            {{good.server, good.user, "wrong-password"}, "连接数据库服务器失败"},
            {{"127.0.0.1:1", good.user, good.password}, "连接数据库服务器失败"},
            {good, "主数据库不存在"}};
        for (const Case& c : cases) {
            store(c.login);
            // Each of the three commands must exit 1 with that case's message.
            for (const QStringList& command :
                 {QStringList{"export", "--dir", d, "--table", "XSB", "--out", d + "/x.XA1"},
                  QStringList{"rescore", "--dir", d, "--year", "2027"},
                  QStringList{"passwd", "--dir", d, "--oper", "102001", "--password", "x"}}) {
                const AdminRun r = runAdmin(command, d + "/home");
                QCOMPARE(r.exitCode, 1);
                QVERIFY2(r.err.contains(c.says), qPrintable(command.first() + ": " + r.err));
            }
        }
        // The mistyped name was not created by any of them.
        TFDM probe;
        // A connection with the good login, used to read the server's list of databases.
        QVERIFY(probe.OpenConnection({Dialect::Kind::PostgreSQL, {}, good, {}}));
        QSqlQuery q(probe.DBConn());
        // Zero rows in pg_database shows that no command created the database.
        QVERIFY(q.exec("SELECT COUNT(*) FROM pg_database WHERE datname = '" + name + "'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The tool refuses what the score window refuses.
    void scoreRefusesWhatTheWindowRefuses()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        QCOMPARE(runAdmin({"demo", "--dir", d, "--students", "2"}).exitCode, 0);
        struct Case
        {
            QStringList args;
            int exitCode;
        };
        // Height 0 and a negative weight are argument errors (exit 2). Height 175 and an item
        // value of 500 are numbers the score check refuses (exit 1). Height 1.75 with weight 60 is
        // accepted.
        const QList<Case> cases = {
            {{"--sex", "男", "--bmi", "--height", "0", "--weight", "60"}, 2},
            {{"--sex", "男", "--bmi", "--height", "1.75", "--weight", "-3"}, 2},
            {{"--sex", "男", "--bmi", "--height", "175", "--weight", "60"}, 1},
            {{"--sex", "男", "--group", "12", "--item", "05", "--value", "500"}, 1},
            {{"--sex", "男", "--bmi", "--height", "1.75", "--weight", "60"}, 0}};
        for (const Case& c : cases) {
            const AdminRun r = runAdmin(QStringList{"score", "--dir", d} + c.args);
            QVERIFY2(r.exitCode == c.exitCode, qPrintable(c.args.join(' ') + ": " + r.err));
            // Both kinds of refusal begin with the same message.
            if (c.exitCode != 0)
                QVERIFY2(r.err.startsWith("录入的成绩有误!"), qPrintable(r.err));
        }
    }

    void wholeFilesOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        QVERIFY(WriteWholeFile(path, "first"));
        QString error;
        // A folder in the way: the write fails with a reason, the old content stays.
        QVERIFY(!WriteWholeFile(dir.filePath("missing/f"), "x", &error));
        // The error names the path that could not be written.
        QVERIFY(error.contains("missing/f"));
        // The file written first keeps its content.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("first"));
    }
};

QTEST_MAIN(TestAdminReliability)
#include "tst_admin_reliability.moc"
