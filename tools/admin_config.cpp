/*
 * Implements the config command: write merges KEY=VALUE pairs into an installation's configuration
 * file, and show prints that file's rows. configWrite checks each pair against the known keys and
 * their value rules. It then reads any existing file through TXFile and decodeRowTable, merges the
 * pairs into those rows, refuses when a required key would be blank, and writes the whole set with
 * WriteConfigFile. configShow reads the file through TXIni and prints each IDX=X row.
 * runConfigCommand takes the first word as the subcommand and passes the rest on.
 */
#include "admin_common.h"

#include "core/config.h"
#include "core/row_stream.h"
#include "core/strict_number.h"
#include "core/txfile.h"
#include "core/txini.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
// Every key config write accepts; knownKey matches typed keys against this list ignoring case.
const QStringList& knownKeys()
{
    static const QStringList keys = {QStringLiteral("XDBName"), QStringLiteral("DanWeiDaiMa"),
                                     QStringLiteral("DanWeiMingCheng"), QStringLiteral("DBType"),
                                     QStringLiteral("SuperOperPassword")};
    return keys;
}

// The keys without which the program cannot start or has no database to open.
const QStringList& requiredKeys()
{
    static const QStringList keys = {QStringLiteral("XDBName"), QStringLiteral("DanWeiDaiMa"),
                                     QStringLiteral("DanWeiMingCheng"), QStringLiteral("DBType")};
    return keys;
}

// The key as the program spells it, or empty when the program reads no such key.
QString knownKey(const QString& key)
{
    // Returns the list's spelling, so "xdbname=..." is stored as XDBName and later duplicate
    // checks can compare exact strings.
    for (const QString& k : knownKeys()) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    }
    return QString();
}

// Why the value is not one the key takes; empty when it is.
QString valueProblem(const QString& key, const QString& value)
{
    // Only DBType and DanWeiDaiMa have value rules; the other keys take any text, and blank
    // required values are caught after merging.
    if (key == QLatin1String("DBType") && value != QLatin1String("SQLite") &&
        value != QLatin1String("PostgreSQL"))
        return QStringLiteral("DBType is SQLite or PostgreSQL (case matters): %1").arg(value);
    if (key == QLatin1String("DanWeiDaiMa")) {
        try {
            // Only whether StrToInt throws matters; the parsed number is discarded.
            StrToInt(value);
        } catch (const std::exception&) {
            return QStringLiteral("DanWeiDaiMa is a whole number in 32 bits: %1").arg(value);
        }
    }
    return QString();
}

using ConfigRows = QList<std::pair<QString, QString>>;

// The rows of an existing configuration file and its compression.
bool readConfigRows(const QString& path, ConfigRows* rows, int* compression)
{
    // A throw while loading or decoding, a payload that is no row table, or a table without both
    // IDX and X columns all count as unreadable.
    try {
        TXFile container;
        container.LoadFromFile(path);
        const std::optional<RowTable> table = decodeRowTable(container.payload());
        if (!table)
            return false;
        const qsizetype key = table->fieldIndex(u"IDX");
        const qsizetype value = table->fieldIndex(u"X");
        if (key < 0 || value < 0)
            return false;
        for (const QVariantList& row : table->rows)
            rows->append({row[key].toString(), row[value].toString()});
        *compression = container.header().compression;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A given key replaces the first row of that key (matched ignoring case, as the reader
// matches) and drops any later one the reader would never see; new keys go at the end.
void mergeRows(ConfigRows* rows, const ConfigRows& given)
{
    // Example: rows [xdbname=A, DBType=SQLite, XDBName=B] with given XDBName=C become [XDBName=C,
    // DBType=SQLite]: the first match takes the canonical spelling and the later one is removed.
    for (const auto& [key, value] : given) {
        bool placed = false;
        // i advances only when a row is kept, because removeAt shifts the next row into position
        // i.
        for (qsizetype i = 0; i < rows->size();) {
            if ((*rows)[i].first.compare(key, Qt::CaseInsensitive) != 0) {
                ++i;
            } else if (!placed) {
                (*rows)[i++] = {key, value};
                placed = true;
            } else {
                rows->removeAt(i);
            }
        }
        if (!placed)
            rows->append({key, value});
    }
}

// First match ignoring case wins, as in mergeRows; empty when the key is absent.
QString valueOf(const ConfigRows& rows, const QString& key)
{
    for (const auto& [k, v] : rows) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QString();
}

int configWrite(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--compression")});
    const auto dir = args.value(QStringLiteral("--dir"));
    if (!args.ok() || !dir) {
        printErr(args.ok() ? QStringLiteral("config write needs --dir DIR") : args.error());
        return kExitUsage;
    }
    const auto compressionText = args.value(QStringLiteral("--compression"));
    bool numeric = true;
    // Without --compression a new file gets level 1, and an existing file's own level replaces it
    // below. Example: "5" parses but fails the range, and "x" fails toInt.
    int compression = compressionText ? compressionText->toInt(&numeric) : 1;
    if (!numeric || compression < 0 || compression > 3) {
        printErr(QStringLiteral("--compression must be 0, 1, 2 or 3"));
        return kExitUsage;
    }
    ConfigRows given;
    for (const QString& pair : args.positional()) {
        // The pair splits at the first '=', so a value may itself hold '=' and "XDBName=" gives an
        // empty value.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0) {
            printErr(QStringLiteral("not a KEY=VALUE pair: %1").arg(pair));
            return kExitUsage;
        }
        const QString key = knownKey(pair.left(eq));
        if (key.isEmpty()) {
            printErr(QStringLiteral("unknown key %1 (keys: %2)")
                         .arg(pair.left(eq), knownKeys().join(QStringLiteral(", "))));
            return kExitUsage;
        }
        // Compared after knownKey has canonicalised the spelling, so XDBName and xdbname count as
        // the same key.
        if (std::any_of(given.cbegin(), given.cend(),
                        [&key](const auto& row) { return row.first == key; })) {
            printErr(QStringLiteral("%1 is given twice").arg(key));
            return kExitUsage;
        }
        const QString value = pair.mid(eq + 1);
        if (const QString problem = valueProblem(key, value); !problem.isEmpty()) {
            printErr(problem);
            return kExitUsage;
        }
        given.append({key, value});
    }
    if (given.isEmpty()) {
        printErr(QStringLiteral("config write needs at least one KEY=VALUE pair"));
        return kExitUsage;
    }
    const QString path = QDir(*dir).filePath(QLatin1String(kConfigFileName));
    ConfigRows rows;
    if (QFileInfo::exists(path)) {
        int stored = 1;
        // Never written over: whatever it holds would be lost with it.
        if (!readConfigRows(path, &rows, &stored)) {
            printErr(QStringLiteral("配置文件无法读取: %1").arg(QDir::toNativeSeparators(path)));
            return kExitFailed;
        }
        if (!compressionText)
            compression = stored;
    }
    // Merging comes before the required-key check, so keys already in the file satisfy it; a new
    // file needs all four among the given pairs.
    mergeRows(&rows, given);
    QStringList missing;
    for (const QString& key : requiredKeys()) {
        // A value of only spaces counts as missing.
        if (valueOf(rows, key).trimmed().isEmpty())
            missing.append(key);
    }
    if (!missing.isEmpty()) {
        printErr(QStringLiteral("the configuration would have no %1; nothing written")
                     .arg(missing.join(QStringLiteral(", "))));
        return kExitFailed;
    }
    // The folder is created only after every check has passed, so a refused write leaves nothing
    // on disk.
    if (!QDir().mkpath(*dir)) {
        printErr(QStringLiteral("cannot create folder %1").arg(*dir));
        return kExitFailed;
    }
    QString error;
    if (!WriteConfigFile(*dir, rows, compression, &error)) {
        printErr(QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), error));
        return kExitFailed;
    }
    printOut(
        QStringLiteral("wrote %1 (%2 rows)").arg(QDir::toNativeSeparators(path)).arg(rows.size()));
    return kExitOk;
}

int configShow(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir")});
    const auto dir = args.value(QStringLiteral("--dir"));
    // Unlike write, show takes no positional words.
    if (!args.ok() || !dir || !args.positional().isEmpty()) {
        printErr(args.ok() ? QStringLiteral("config show needs --dir DIR") : args.error());
        return kExitUsage;
    }
    const QString path = QDir(*dir).filePath(QLatin1String(kConfigFileName));
    if (!QFileInfo::exists(path)) {
        printErr(QStringLiteral("缺少配置文件: %1").arg(QDir::toNativeSeparators(path)));
        return kExitFailed;
    }
    TXIni ini;
    if (ini.setFileName(path) < 0) {
        printErr(QStringLiteral("配置文件无法读取: %1").arg(QDir::toNativeSeparators(path)));
        return kExitFailed;
    }
    const qsizetype key = ini.MD().fieldIndex(u"IDX");
    const qsizetype value = ini.MD().fieldIndex(u"X");
    if (key < 0 || value < 0) {
        printErr(QStringLiteral("配置文件无法读取: %1").arg(QDir::toNativeSeparators(path)));
        return kExitFailed;
    }
    // Rows are printed in file order, duplicate keys included.
    for (const QVariantList& row : ini.MD().rows)
        printOut(row[key].toString() + u'=' + row[value].toString());
    return kExitOk;
}
} // namespace

int runConfigCommand(const QStringList& words)
{
    if (words.isEmpty()) {
        printErr(QStringLiteral("usage: orvane-admin config write|show --dir DIR ..."));
        return kExitUsage;
    }
    const QString sub = words.first();
    if (sub == QLatin1String("write"))
        return configWrite(words.mid(1));
    if (sub == QLatin1String("show"))
        return configShow(words.mid(1));
    printErr(QStringLiteral("unknown config command %1").arg(sub));
    return kExitUsage;
}
