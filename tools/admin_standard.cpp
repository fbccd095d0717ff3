// The national standard tables shipped beside the program, put into an installation.

#include "admin_common.h"

#include "data/data_module.h"
#include "data/query_rows.h"
#include "data/write_transaction.h"
#include "engine/standard_data.h"

#include <QDir>
#include <QSqlError>

// Reads the tables in folder, writes them through db, and then fills summary with the row count of
// each table and the indicator codes separated by spaces. It returns false as soon as either the
// read or the write fails, and in that case summary is not touched.
bool loadShippedStandard(QSqlDatabase db, const QString& folder, QString* summary, QString* error)
{
    const std::optional<StandardTables> tables = ReadStandardTables(folder, error);
    if (!tables || !WriteStandardTables(db, *tables, error))
        return false;
    *summary = QStringLiteral("TZJKB %1 rows, SGTZB %2 rows, ZBLBB %3 rows (codes %4)")
                   .arg(tables->tzjkb.rows.size())
                   .arg(tables->sgtzb.rows.size())
                   .arg(tables->zblbb.rows.size())
                   .arg(tables->indicatorCodes().join(u' '));
    return true;
}

// Replaces the standard tables only after three gates: the word import, an explicit --yes, and a
// coverage check that only --partial can override. The writes run inside one WriteTransaction, and
// each failure before the commit rolls it back.
int runStandardCommand(const QStringList& words)
{
    const QString usageText = QStringLiteral(
        "usage: orvane-admin standard import --dir DIR [--from FOLDER] [--partial] --yes");
    if (words.value(0) != QLatin1String("import")) {
        printErr(usageText);
        return kExitUsage;
    }
    const AdminArgs args(words.mid(1), {QStringLiteral("--dir"), QStringLiteral("--from")},
                         {QStringLiteral("--yes"), QStringLiteral("--partial")});
    const auto dir = args.value(QStringLiteral("--dir"));
    if (!args.ok() || !dir || !args.positional().isEmpty()) {
        printErr(args.ok() ? usageText : args.error());
        return kExitUsage;
    }
    // --from defaults to ShippedStandardFolder. The path is made absolute so every message names
    // the full folder.
    const QString from =
        QDir(args.value(QStringLiteral("--from")).value_or(ShippedStandardFolder())).absolutePath();
    // Without --yes nothing is read and the installation is not opened. The message lists what the
    // import would delete, and the exit code is kExitUsage.
    if (!args.flag(QStringLiteral("--yes"))) {
        printErr(QStringLiteral(
                     "nothing was changed: the import deletes every row of TZJKB and SGTZB and the "
                     "ZBLBB rows of the shipped indicator codes, including rows the institution "
                     "typed or changed; run again with --yes to replace them with the tables of %1")
                     .arg(from));
        return kExitUsage;
    }
    // Checked before the database is touched: a damaged file changes nothing.
    QString error;
    const std::optional<StandardTables> tables = ReadStandardTables(from, &error);
    if (!tables) {
        printErr(QStringLiteral("nothing was changed: %1").arg(error));
        return kExitFailed;
    }
    // The installation is opened only after the files have parsed, so a bad folder never opens the
    // database.
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    QSqlDatabase db = dm->DBConn();
    QString summary;
    WriteTransaction tx(db);
    if (!tx.isOpen()) {
        printErr(QStringLiteral("nothing was changed: %1").arg(DriverMessage(tx.error())));
        return kExitFailed;
    }
    // A file that covers fewer items, sexes or groups than the installation would leave those
    // scores at 0 points; only an explicit --partial replaces a standard by less.
    const QStringList lost = StandardCoverageLoss(db, *tables, &error);
    if (!error.isEmpty() || (!lost.isEmpty() && !args.flag(QStringLiteral("--partial")))) {
        tx.rollback();
        printErr(error.isEmpty()
                     ? QStringLiteral("nothing was changed: the files of %1 cover less than the "
                                      "installation's standard; no rows would remain for %2; run "
                                      "with --partial to replace it anyway")
                           .arg(from, lost.join(QStringLiteral("; ")))
                     : QStringLiteral("nothing was changed: %1").arg(error));
        return kExitFailed;
    }
    // This call reads the folder again before writing, inside the same transaction as the coverage
    // check.
    if (!loadShippedStandard(db, from, &summary, &error)) {
        tx.rollback();
        printErr(QStringLiteral("nothing was changed: %1").arg(error));
        return kExitFailed;
    }
    // A failed commit is reported with the driver's message and returns kExitFailed.
    if (!tx.commit()) {
        printErr(QStringLiteral("nothing was changed: %1").arg(DriverMessage(tx.error())));
        return kExitFailed;
    }
    printOut(QStringLiteral("standard tables replaced from %1: %2").arg(from, summary));
    return kExitOk;
}
