/*
 * Opens installations for the other commands and implements db init and login. useInstallation
 * checks the folder and points the program folder and settings stores at it. openInstallation then
 * creates the data module, which may create a missing database only when asked. db init opens with
 * creation allowed, runs an SQLite integrity check and counts the schema steps that created
 * something. login validates the server text, reads the configuration, tests the login, stores it,
 * and reads it back to confirm the store took it.
 */
#include "admin_common.h"

#include "core/app_registry.h"
#include "core/config.h"
#include "core/settings_store.h"
#include "data/data_module.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

bool useInstallation(const QString& dir)
{
    if (!QDir(dir).exists()) {
        printErr(QStringLiteral("folder %1 does not exist").arg(dir));
        return false;
    }
    // The settings stores are configured from ProgramFolder(), so the folder must be set first.
    setProgramFolder(dir);
    SettingsStore::configureForProgramFolder(ProgramFolder());
    return true;
}

std::unique_ptr<TFDM> openInstallation(const QString& dir, bool createMissing)
{
    if (!useInstallation(dir))
        return nullptr;
    auto dm = std::make_unique<TFDM>();
    if (!dm->create(createMissing ? TFDM::MissingDatabase::Create : TFDM::MissingDatabase::Refuse))
        return nullptr;
    return dm;
}

int runDbCommand(const QStringList& words)
{
    // words.value(0) is empty when there are no words, so a bare "db" also gets the usage text.
    if (words.value(0) != QLatin1String("init")) {
        printErr(QStringLiteral("usage: orvane-admin db init --dir DIR"));
        return kExitUsage;
    }
    const AdminArgs args(words.mid(1), {QStringLiteral("--dir")});
    const auto dir = args.value(QStringLiteral("--dir"));
    if (!args.ok() || !dir) {
        printErr(args.ok() ? QStringLiteral("db init needs --dir DIR") : args.error());
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir, true);
    if (!dm)
        return kExitFailed;
    if (dm->dialect().kind() == Dialect::Kind::SQLite) {
        // A database that opens may still be damaged inside; say so instead of "ready".
        QSqlQuery check(dm->DBConn());
        QStringList problems;
        // quick_check yields the single row "ok" when it finds nothing, otherwise one row per
        // problem; at most ten problems are printed.
        if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
            problems.append(check.lastError().text());
        } else {
            while (check.next()) {
                const QString line = check.value(0).toString();
                if (line != QLatin1String("ok"))
                    problems.append(line);
            }
            if (check.lastError().isValid())
                problems.append(check.lastError().text());
        }
        if (!problems.isEmpty()) {
            printErr(QStringLiteral("数据库已损坏: %1\n%2")
                         .arg(TFDM::embeddedDatabaseFile(), problems.mid(0, 10).join(u'\n')));
            return kExitFailed;
        }
    }
    // Only steps whose outcome is Created are counted, so reopening an existing database can
    // report 0.
    int created = 0;
    for (const SchemaStep& step : dm->schemaSteps())
        created += step.outcome == SchemaStep::Outcome::Created ? 1 : 0;
    printOut(QStringLiteral("database ready: %1 (%2 tables and keys created)")
                 .arg(appSettings().DatabaseName)
                 .arg(created));
    return kExitOk;
}

int runLoginCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--server"),
                                 QStringLiteral("--user"), QStringLiteral("--password")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto server = args.value(QStringLiteral("--server"));
    const auto user = args.value(QStringLiteral("--user"));
    const auto given = args.value(QStringLiteral("--password"));
    if (!args.ok() || !dir || !server || !user || !given) {
        printErr(args.ok()
                     ? QStringLiteral("usage: orvane-admin login --dir DIR --server HOST[:PORT] "
                                      "--user U --password P|-")
                     : args.error());
        return kExitUsage;
    }
    const std::optional<QString> password = passwordArgument(*given);
    if (!password) {
        printErr(QStringLiteral("--password -: no password on standard input"));
        return kExitUsage;
    }
    // Only the text after the last ':' is checked; a server without ':' is taken as is. Example:
    // "db:5432" passes, while "db:0", "db:" and ":5432" are refused.
    if (const qsizetype colon = server->lastIndexOf(u':'); colon >= 0) {
        bool number = false;
        const int port = server->mid(colon + 1).toInt(&number);
        if (!number || port < 1 || port > 65535 || colon == 0) {
            printErr(QStringLiteral("--server %1: the port must be a number from 1 to 65535")
                         .arg(*server));
            return kExitUsage;
        }
    }
    // Either failure exits with kExitFailed and no usage text, since the arguments themselves were
    // well formed.
    if (!useInstallation(*dir) || !ReadConfig())
        return kExitFailed;
    const ServerLogin login{*server, *user, *password};
    QString error;
    if (!TestServerLogin(login, &error)) {
        printErr(QStringLiteral("连接服务器失败: %1").arg(error));
        return kExitFailed;
    }
    WriteAppRegString(QStringLiteral("Data Source"), login.server);
    WriteAppRegString(QStringLiteral("User ID"), login.user);
    WriteAppRegString(QStringLiteral("Password"), login.password);
    // Only the user is read back, as the sign that the settings store actually kept the writes.
    if (ReadAppRegString(QStringLiteral("User ID")) != login.user) {
        printErr(QStringLiteral("cannot store the login in %1")
                     .arg(SettingsStore::folder(SettingsStore::Root::LocalMachine)));
        return kExitFailed;
    }
    printOut(
        QStringLiteral("login tested and stored for database %1").arg(appSettings().DatabaseName));
    return kExitOk;
}
