/*
 * Restores the installation's database from a backup file. A ConnectionSpec is built from the
 * stored settings: a server login and database name for PostgreSQL, or the embedded database file
 * otherwise. It is then passed to RestoreDatabase together with the backup's absolute path.
 */
#include "admin_common.h"

#include "core/app_registry.h"
#include "core/config.h"
#include "data/backup.h"
#include "data/data_module.h"
#include "data/services.h"

#include <QFileInfo>

int runRestoreCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir")});
    const auto dir = args.value(QStringLiteral("--dir"));
    // Exactly one positional word, the backup file, is required.
    if (!args.ok() || !dir || args.positional().size() != 1) {
        printErr(args.ok() ? QStringLiteral("usage: orvane-admin restore --dir DIR FILE")
                           : args.error());
        return kExitUsage;
    }
    // The path is made absolute against the current directory before the installation is selected.
    const QString file = QFileInfo(args.positional().first()).absoluteFilePath();
    if (!useInstallation(*dir) || !ReadConfig())
        return kExitFailed;
    ConnectionSpec target;
    target.kind = Dialect::kindForDatabaseType(appSettings().DatabaseType);
    if (target.kind == Dialect::Kind::None) {
        printErr(QStringLiteral("unknown DBType %1").arg(appSettings().DatabaseType));
        return kExitFailed;
    }
    if (target.kind == Dialect::Kind::PostgreSQL) {
        target.login = {ReadAppRegString(QStringLiteral("Data Source")),
                        ReadAppRegString(QStringLiteral("User ID")),
                        ReadAppRegString(QStringLiteral("Password"))};
        target.database = appSettings().DatabaseName;
        // An empty stored login means none was saved, so nothing is attempted.
        if (target.login.isEmpty()) {
            printErr(QStringLiteral("no server login stored; run orvane-admin login first"));
            return kExitFailed;
        }
    } else {
        target.file = TFDM::embeddedDatabaseFile();
    }
    const BackupOutcome outcome = RestoreDatabase(target, file);
    if (!outcome.ok) {
        printErr(QStringLiteral("恢复失败: %1").arg(outcome.error));
        return kExitFailed;
    }
    printOut(QStringLiteral("restored %1 from %2").arg(outcome.file, file));
    return kExitOk;
}
