/*
 * Exercises database backup and restore on each engine that TestDatabase::addEngineRows supplies,
 * and the administrator process's demo, passwd and restore commands on SQLite. Each engine test
 * builds a throwaway environment and schema and installs a scripted interaction for its duration.
 * It points the application settings at the test database, writes rows and backs up with
 * BackupDatabase. It then restores with RestoreDatabase and proves what reached the target by
 * counting rows through the count helper.
 */
#include "core/config.h"
#include "core/passwords.h"
#include "data/backup.h"
#include "support/admin_process.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <sqlite3.h>

namespace {
// Returns the first column of the first row as an int, or -1 when the query fails or yields no
// row, so a broken query never matches an expected count such as 0.
int count(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}
} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupWhileInUseThenRestore_data() { TestDatabase::addEngineRows(); }
    void backupWhileInUseThenRestore()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        AppSettings& s = mutableAppSettings();
        // SQLite runs use the fixed name "Orvane" while PostgreSQL runs use the generated database
        // name; the type string follows the engine in the same way.
        s.DatabaseName = engine == Dialect::Kind::SQLite ? "Orvane" : db.databaseName();
        s.DatabaseType = engine == Dialect::Kind::SQLite ? "SQLite" : "PostgreSQL";
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102001, '甲'), (102002, '乙')"));

        // Pending changes stay out of the backup; the connection stays open throughout.
        QVERIFY(db.dm().JSB->open());
        // Row 102003 is posted to the dataset but not written out until updateBatch below, so it
        // is the pending change the restored copy must not contain.
        db.dm().JSB->append();
        db.dm().JSB->setFieldValue(u"ID", 102003);
        QVERIFY(db.dm().JSB->post());
        BackupOutcome first = BackupDatabase(db.dm());
        QVERIFY2(first.ok, qPrintable(first.error));
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102009, '丙')"));
        BackupOutcome second = BackupDatabase(db.dm());
        QVERIFY2(second.ok, qPrintable(second.error));
        // A second backup of the same database reuses the first file's path, so the Backup folder
        // still holds one file; this second file also carries 102009.
        QCOMPARE(second.file, first.file);
        QCOMPARE(QDir(env.programFolder() + "Backup").entryList(QDir::Files).size(), 1);
        // Backups hold password hashes and identity numbers: readable by their owner only.
        const auto others =
            QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFile::permissions(second.file) & others, QFileDevice::Permissions());
        // The pending row 102003 is written to the live database here, which is why it appears in
        // neither backup yet must not break the connection.
        QVERIFY(db.dm().JSB->updateBatch()); // still usable after the backup

        // The backup restores into a fresh database with the three committed rows.
        ConnectionSpec target = db.spec();
        // SQLite restores into a new file in the environment; PostgreSQL restores into a database
        // named with eight characters of a random UUID, so each run gets a fresh name.
        if (engine == Dialect::Kind::SQLite)
            target.file = env.path("restored.db");
        else
            target.database =
                "orvane_restored_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const BackupOutcome restored = RestoreDatabase(target, second.file);
        QVERIFY2(restored.ok, qPrintable(restored.error));
        if (engine == Dialect::Kind::SQLite)
            QCOMPARE(QFile::permissions(target.file) & others, QFileDevice::Permissions());
        {
            TFDM check;
            QVERIFY(check.OpenConnection(target));
            // Three rows come back: 102001, 102002 and 102009; the pending 102003 is absent.
            QCOMPARE(count(check.DBConn(), "SELECT COUNT(*) FROM JSB"), 3);
            QCOMPARE(count(check.DBConn(), "SELECT COUNT(*) FROM JSB WHERE ID = 102003"), 0);
            if (engine == Dialect::Kind::PostgreSQL) {
                // Reconnects without a database name because PostgreSQL cannot drop the database a
                // session is connected to; WITH (FORCE) ends any other sessions on it.
                check.OpenConnection({engine, {}, target.login, {}});
                QSqlQuery drop(check.DBConn());
                drop.exec("DROP DATABASE " + Dialect::quoteIdentifier(target.database) +
                          " WITH (FORCE)");
            }
        }

        // A file of the other kind is refused before anything is touched.
        QFile other(env.path("other.bin"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // Writes the other engine's file signature: a pg_dump custom-format header for SQLite
        // runs, the SQLite header for PostgreSQL runs.
        other.write(engine == Dialect::Kind::SQLite ? "PGDMP rest" : "SQLite format 3");
        other.close();
        const BackupOutcome wrong = RestoreDatabase(target, other.fileName());
        QVERIFY(!wrong.ok);
        QVERIFY(wrong.error.contains("is not a backup"));
    }

    // A cut backup is refused before anything is dropped, or its restore rolls back: the
    // database keeps every row it had.
    void restoreOfACutBackupKeepsTheDatabase_data() { TestDatabase::addEngineRows(); }
    void restoreOfACutBackupKeepsTheDatabase()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        AppSettings& s = mutableAppSettings();
        s.DatabaseName = engine == Dialect::Kind::SQLite ? "Orvane" : db.databaseName();
        s.DatabaseType = engine == Dialect::Kind::SQLite ? "SQLite" : "PostgreSQL";
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102001, '甲')"));
        QVERIFY(db.dm().DBConn().transaction());
        // The 3000 student rows are inserted inside one transaction, committed together before the
        // backup is taken.
        for (int i = 0; i < 3000; ++i)
            QVERIFY(q.exec(
                QString("INSERT INTO XSB (ID, XM) VALUES ('%1', '学生%1')").arg(20260000 + i)));
        QVERIFY(db.dm().DBConn().commit());
        const BackupOutcome backup = BackupDatabase(db.dm());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        QFile whole(backup.file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();

        QStringList errors;
        // Each fraction keeps that share of the bytes, truncated to a whole count; for a
        // 100000-byte backup, 0.999 keeps 99900 bytes and cuts only the tail.
        for (const double part : {0.5, 0.8, 0.95, 0.999}) {
            const QString cut = env.path(QString("cut-%1.bak").arg(part));
            QFile out(cut);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes.left(qsizetype(bytes.size() * part)));
            out.close();
            const BackupOutcome restored = RestoreDatabase(db.spec(), cut);
            // Counts are checked right after each attempt, before its outcome, so every cut must
            // leave all 3000 XSB rows and the one JSB row in place.
            QCOMPARE(count(db.dm().DBConn(), "SELECT COUNT(*) FROM XSB"), 3000);
            QCOMPARE(count(db.dm().DBConn(), "SELECT COUNT(*) FROM JSB"), 1);
            QVERIFY2(!restored.ok, "a cut backup is not restored");
            errors.append(restored.error);
        }
        // Every refusal message must contain the phrase that the database was left unchanged.
        for (const QString& error : std::as_const(errors))
            QVERIFY2(error.contains("数据库未被改动"), qPrintable(error));
        // The whole backup still restores.
        QVERIFY(q.exec("DELETE FROM XSB"));
        // After all XSB rows are deleted, the uncut backup must bring back all 3000.
        const BackupOutcome restored = RestoreDatabase(db.spec(), backup.file);
        QVERIFY2(restored.ok, qPrintable(restored.error));
        QCOMPARE(count(db.dm().DBConn(), "SELECT COUNT(*) FROM XSB"), 3000);
    }

    // Restoring onto a database another program is reading waits a bounded time and then says
    // why; restoring a database onto itself is refused at once.
    void restoreGivesUpOnABusyDatabase()
    {
        TestEnvironment env;
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        mutableAppSettings().DatabaseName = "Orvane";
        mutableAppSettings().DatabaseType = "SQLite";
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102001, '甲')"));
        const BackupOutcome backup = BackupDatabase(db.dm());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102002, '乙')"));

        // Restoring from the database's own file is refused with a specific message; the symbolic
        // link below reaches the same file by another path and must be refused as well.
        const BackupOutcome self = RestoreDatabase(db.spec(), db.spec().file);
        QVERIFY(!self.ok);
        QVERIFY2(self.error.contains("不能恢复到自己"), qPrintable(self.error));
        const QString link = env.path("link.db");
        QVERIFY(QFile::link(db.spec().file, link));
        QVERIFY(!RestoreDatabase(db.spec(), link).ok);

        // Another program in the middle of a read.
        sqlite3* reader = nullptr;
        // A raw sqlite3 connection, separate from Qt's, keeps its read transaction open until the
        // COMMIT below, holding the file against the restore.
        QCOMPARE(sqlite3_open(QFile::encodeName(db.spec().file).constData(), &reader), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM JSB;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        QElapsedTimer timer;
        timer.start();
        // The 700 ms limit bounds the wait; the test accepts anything from 700 ms up to, but not
        // including, 5000 ms, and the busy attempt must leave both JSB rows.
        const BackupOutcome busy =
            RestoreDatabase(db.spec(), backup.file, std::chrono::milliseconds(700));
        const qint64 waited = timer.elapsed();
        // The reader is released before the assertions because a failing QVERIFY returns at once
        // and would leave the file held.
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        QVERIFY(!busy.ok);
        QVERIFY2(busy.error.contains("其他程序"), qPrintable(busy.error));
        QVERIFY2(waited >= 700 && waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(count(db.dm().DBConn(), "SELECT COUNT(*) FROM JSB"), 2);

        // With the reader gone, the same restore succeeds and returns the backup's single row,
        // dropping 102002.
        const BackupOutcome restored = RestoreDatabase(db.spec(), backup.file);
        QVERIFY2(restored.ok, qPrintable(restored.error));
        QCOMPARE(count(db.dm().DBConn(), "SELECT COUNT(*) FROM JSB"), 1);
    }

    void administratorRestoreAndPassword()
    {
        QTemporaryDir dir;
        // Runs the administrator process with a home folder inside the temporary directory and
        // keeps only its exit code.
        const auto admin = [&](const QStringList& args) {
            return runAdmin(args, dir.filePath("home")).exitCode;
        };
        // demo creates a database with 5 students; passwd for operator 102003 must succeed and for
        // the unknown 999999 must fail.
        QCOMPARE(admin({"demo", "--dir", dir.path(), "--students", "5"}), 0);
        QCOMPARE(admin({"passwd", "--dir", dir.path(), "--oper", "102003", "--password", "新口令"}),
                 0);
        QVERIFY(admin({"passwd", "--dir", dir.path(), "--oper", "999999", "--password", "x"}) != 0);

        // Back up by copying the way the program does, break the database, restore it.
        const QString dbFile = dir.filePath("OrvaneDemo.db");
        const QString copy = dir.filePath("copy.db");
        // This copy, taken before XSB is emptied, serves as the backup to restore.
        QVERIFY(QFile::copy(dbFile, copy));
        {
            // The named connection is closed and leaves scope before removeDatabase, so Qt does
            // not report it as still in use.
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "break");
            c.setDatabaseName(dbFile);
            QVERIFY(c.open());
            QSqlQuery(c).exec("DELETE FROM XSB");
            c.close();
        }
        QSqlDatabase::removeDatabase("break");
        // A missing file must fail; the copy must restore all 5 students along with the changed
        // password.
        QVERIFY(admin({"restore", "--dir", dir.path(), dir.filePath("nope.db")}) != 0);
        QCOMPARE(admin({"restore", "--dir", dir.path(), copy}), 0);
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "look");
        c.setDatabaseName(dbFile);
        QVERIFY(c.open());
        QCOMPARE(count(c, "SELECT COUNT(*) FROM XSB"), 5);
        QSqlQuery kl(c);
        QVERIFY(kl.exec("SELECT KL FROM CZYB WHERE JSID = 102003") && kl.next());
        // The hash stored in CZYB.KL for operator 102003 must accept the new password and reject
        // another one.
        QVERIFY(VerifyPassword("新口令", kl.value(0).toString()));
        QVERIFY(!VerifyPassword("zhang2026", kl.value(0).toString()));
        // finish releases the query's statement before the connection is closed and its handle
        // cleared for removeDatabase.
        kl.finish();
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("look");
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
