/*
 * Backs up and restores the program's database in one of two ways, chosen by its kind. For
 * PostgreSQL it runs the newest installed pg_dump or pg_restore as a child process, with the login
 * passed through the environment. For SQLite it copies page by page through SQLite's online backup
 * between two open handles. A backup is written to a .part file and renamed over the old one only
 * once it is complete. A restore first checks the file's leading bytes and its readability as a
 * whole, then replaces the content in one step, and waits on a database that other programs hold
 * are bounded.
 */
#include "backup.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/whole_file.h"
#include "data/data_module.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

namespace {
// The leading bytes of an SQLite database file; a restore compares them with the file's start
// before opening it.
constexpr char kSqliteMagic[] = "SQLite format 3";
// How long a backup waits for other programs' reads of the database to end.
constexpr std::chrono::milliseconds kBackupBusyWait = std::chrono::seconds(30);
// The leading bytes of a pg_dump custom-format archive, the format BackupDatabase writes for the
// server.
constexpr char kDumpMagic[] = "PGDMP";

// Picks the tool from the highest-numbered folder under the system's PostgreSQL library folder
// that has it, falling back to a search of PATH; an empty result makes runTool fail with its "not
// installed" message.
QString postgresTool(const char* name)
{
    // The newest installed client, so it is never older than the server.
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as numbers, not text: folders "9.6", "12" and "16" order as 9.6, 12, 16, whereas as
    // text "9.6" would sort last; the reverse walk then tries 16 first.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString path = lib.filePath(*it + QStringLiteral("/bin/") + QLatin1String(name));
        if (QFileInfo::exists(path))
            return path;
    }
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// libpq reads the password from PGPASSWORD, so it never appears on the command line, and
// PGCONNECT_TIMEOUT gives up a connection attempt after 15 seconds.
QProcessEnvironment passwordEnvironment(const ServerLogin& login)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), login.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    return env;
}

// Runs a PostgreSQL tool to its end; true only when it started, exited normally and returned code
// 0. Standard output is captured only on success.
bool runTool(const QString& program, const QStringList& args, const ServerLogin& login,
             QString* error, QByteArray* output = nullptr,
             const QProcessEnvironment& extra = QProcessEnvironment())
{
    if (program.isEmpty()) {
        *error = QStringLiteral("PostgreSQL client tools are not installed");
        return false;
    }
    QProcess p;
    QProcessEnvironment env = passwordEnvironment(login);
    // Inserted after the password environment, so a variable in extra overrides one of the same
    // name.
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool started = p.waitForStarted();
    // Polls in 100 ms slices instead of one blocking wait so BusyWork::tick runs between them; the
    // loop is skipped entirely when the start failed.
    while (started && p.state() != QProcess::NotRunning && !p.waitForFinished(100))
        BusyWork::tick(); // the windows stay painted while the tool runs
    if (!started || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = p.errorString();
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

QStringList serverArgs(const ServerLogin& login)
{
    // -w forbids a password prompt, which would hang a child that has no terminal; the password
    // comes from PGPASSWORD instead.
    return {QStringLiteral("-h"), login.host(), QStringLiteral("-p"), QString::number(login.port()),
            QStringLiteral("-U"), login.user,   QStringLiteral("-w")};
}

// Copies one SQLite database into another through the online backup. Another program's reads
// or writes may make a step busy; that is waited out for at most busyWait, not forever.
bool copySqlite(sqlite3* from, sqlite3* to, std::chrono::milliseconds busyWait, QString* error)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        *error = QString::fromUtf8(sqlite3_errmsg(to));
        return false;
    }
    // One deadline for the whole copy, not per step: with the 30 s backup wait, busy steps
    // scattered over the copy all count against the same 30 seconds.
    const QDeadlineTimer deadline(busyWait);
    int rc;
    bool gaveUp = false;
    do {
        // 256 pages per step lets the interface tick, and other connections get in, between steps.
        rc = sqlite3_backup_step(backup, 256);
        BusyWork::tick();
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (deadline.hasExpired()) {
                gaveUp = true;
                break;
            }
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup); // rolls back whatever a failed copy began
    if (gaveUp) {
        *error = QStringLiteral("数据库正被其他程序使用,等待 %1 秒后仍无法完成;请关闭使用它的"
                                "程序后重试,数据库未被改动")
                     .arg(double(busyWait.count()) / 1000.0);
        return false;
    }
    // Holds the last step's code; anything but DONE, such as a disk or I/O error, is reported with
    // SQLite's text for that code.
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// The same file under another name (a link, "..", a symbolic link) is still the same file.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    // Compares device and inode numbers; if either path cannot be stat'ed, e.g. a target that does
    // not exist yet, the two count as different.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A backup is only put back when it is whole: a cut or damaged file would replace good data.
bool checkSqliteBackup(sqlite3* backup, QString* error)
{
    sqlite3_stmt* st = nullptr;
    QString result;
    // quick_check yields the single row "ok" for an intact database and otherwise one row per
    // problem; only the first row is kept for the message.
    int rc = sqlite3_prepare_v2(backup, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (result.isEmpty())
                result =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
    }
    sqlite3_finalize(st);
    // The statement must have run to its end and its first row must be "ok"; when prepare or step
    // failed the result stays empty and the handle's last SQLite error is shown instead.
    if (rc == SQLITE_DONE && result == u"ok")
        return true;
    *error = QStringLiteral("备份文件已损坏或不完整,数据库未被改动(%1)")
                 .arg(result.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(backup)) : result);
    return false;
}

// A file that cannot be opened, or is shorter than the magic, yields a shorter or empty head and
// so counts as not matching.
bool startsWith(const QString& file, const char* magic)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(qint64(std::strlen(magic)));
    return head == QByteArray(magic);
}

BackupOutcome failed(const QString& file, const QString& error)
{
    return {false, file, error};
}
} // namespace

QString BackupFileName()
{
    // The extension follows the configured database kind: .dat for a PostgreSQL dump, .db for an
    // SQLite copy.
    const bool server =
        Dialect::kindForDatabaseType(appSettings().DatabaseType) == Dialect::Kind::PostgreSQL;
    return BackupFolder() + appSettings().DatabaseName +
           (server ? QStringLiteral(".dat") : QStringLiteral(".db"));
}

BackupOutcome BackupDatabase(TFDM& dm)
{
    const QString target = BackupFileName();
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written beside the old backup first, which stays until the new one is whole.
    const QString partial = target + QStringLiteral(".part");
    // A leftover .part from an interrupted backup is removed so the new one starts from an empty
    // file.
    QFile::remove(partial);
    QString error;
    // Filled in place by the copy or by pg_dump, both of which keep its permissions.
    if (!CreateOwnerOnlyFile(partial, &error))
        return failed(target, error);

    if (dm.dialect().kind() == Dialect::Kind::PostgreSQL) {
        const ServerLogin login = dm.serverLogin();
        if (!runTool(postgresTool("pg_dump"),
                     serverArgs(login) + QStringList{QStringLiteral("-Fc"), QStringLiteral("-f"),
                                                     partial, dm.DBConn().databaseName()},
                     login, &error)) {
            QFile::remove(partial);
            return failed(target, error);
        }
    } else {
        // The Qt SQLite driver exposes its connection as a QVariant holding sqlite3*; checking the
        // type name keeps any other driver's handle from being cast.
        const QVariant handle = dm.DBConn().driver()->handle();
        sqlite3* source = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3* const*>(handle.data())
                              : nullptr;
        if (!source)
            return failed(target, QStringLiteral("no embedded database is open"));
        sqlite3* copy = nullptr;
        // The partial file already exists but is empty, which SQLite opens as a new database for
        // the copy to fill.
        const bool ok = sqlite3_open(QFile::encodeName(partial).constData(), &copy) == SQLITE_OK &&
                        copySqlite(source, copy, kBackupBusyWait, &error);
        // Closed whether or not the open succeeded, since sqlite3_open can hand back a handle even
        // when it fails.
        if (copy)
            sqlite3_close(copy);
        if (!ok) {
            QFile::remove(partial);
            return failed(target, error);
        }
    }
    // rename() replaces the old backup in one step.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return failed(target, QStringLiteral("cannot replace %1").arg(target));
    }
    return {true, target, QString()};
}

BackupOutcome RestoreDatabase(const ConnectionSpec& target, const QString& file,
                              std::chrono::milliseconds busyWait)
{
    // Messages name the database for the server and the file path for SQLite.
    const QString where = target.kind == Dialect::Kind::PostgreSQL ? target.database : target.file;
    if (!QFileInfo::exists(file))
        return failed(where, QStringLiteral("%1 does not exist").arg(file));
    QString error;
    if (target.kind == Dialect::Kind::PostgreSQL) {
        if (!startsWith(file, kDumpMagic))
            return failed(where,
                          QStringLiteral("%1 is not a backup of a server database").arg(file));
        // The archive is read through before anything is dropped.
        const QString pgRestore = postgresTool("pg_restore");
        QByteArray listing;
        // --list reads only the archive's table of contents and touches no server, so a cut or
        // damaged archive fails here.
        if (!runTool(pgRestore, {QStringLiteral("--list"), file}, target.login, &error, &listing))
            return failed(where,
                          QStringLiteral("备份文件已损坏或不完整,数据库未被改动(%1)").arg(error));
        // The database may be gone entirely; create it first when it is.
        {
            TFDM admin;
            // If connecting to the target database fails, it is taken as missing: a connection
            // without a database name creates it, quoted as an identifier. Any error there ends
            // the restore before anything is dropped.
            if (!admin.OpenConnection(
                    {Dialect::Kind::PostgreSQL, {}, target.login, target.database})) {
                if (!admin.OpenConnection({Dialect::Kind::PostgreSQL, {}, target.login, {}}))
                    return failed(where, admin.lastConnectionError());
                QSqlQuery create(admin.DBConn());
                if (!create.exec(QStringLiteral("CREATE DATABASE ") +
                                 Dialect::quoteIdentifier(target.database)))
                    return failed(where, create.lastError().text());
            }
        }
        // One transaction: the old tables are dropped only together with a complete restore.
        // A program still using a table would hold the drop up forever; the lock wait is bounded.
        QProcessEnvironment lockWait;
        // lock_timeout takes milliseconds, matching busyWait.count(): the 10 s default becomes
        // lock_timeout=10000, after which a blocked drop fails and the single transaction rolls
        // back.
        lockWait.insert(QStringLiteral("PGOPTIONS"),
                        QStringLiteral("-c lock_timeout=%1").arg(busyWait.count()));
        // --clean --if-exists drops existing objects before recreating them without failing on
        // absent ones; --no-owner leaves ownership to the login that restores.
        if (!runTool(pgRestore,
                     serverArgs(target.login) +
                         QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                     QStringLiteral("--single-transaction"),
                                     QStringLiteral("--no-owner"), QStringLiteral("-d"),
                                     target.database, file},
                     target.login, &error, nullptr, lockWait))
            return failed(where, QStringLiteral("恢复未完成,数据库未被改动(%1)").arg(error));
        return {true, where, QString()};
    }
    if (!startsWith(file, kSqliteMagic))
        return failed(where,
                      QStringLiteral("%1 is not a backup of an embedded database").arg(file));
    // Copying a file onto itself while reading it is refused; sameFile catches this even under
    // another name.
    if (sameFile(file, target.file))
        return failed(where, QStringLiteral("%1 就是要恢复的数据库本身,不能恢复到自己").arg(file));
    sqlite3* source = nullptr;
    sqlite3* dest = nullptr;
    // Opened read-only, so neither the check nor the copy can change the backup.
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &source, SQLITE_OPEN_READONLY,
                              nullptr) == SQLITE_OK;
    if (!ok)
        error = QString::fromUtf8(sqlite3_errmsg(source));
    else
        ok = checkSqliteBackup(source, &error);
    if (ok)
        ok = CreateOwnerOnlyFile(target.file, &error);
    if (ok) {
        ok = sqlite3_open(QFile::encodeName(target.file).constData(), &dest) == SQLITE_OK;
        if (!ok)
            error = QString::fromUtf8(sqlite3_errmsg(dest));
    }
    if (ok)
        ok = copySqlite(source, dest, busyWait, &error);
    // Each step runs only if the previous one succeeded, so either handle may still be null here;
    // sqlite3_close on a null handle does nothing.
    sqlite3_close(source);
    sqlite3_close(dest);
    return ok ? BackupOutcome{true, where, QString()} : failed(where, error);
}
