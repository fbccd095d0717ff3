// orvane-admin doc: regulation documents and refereeing rules, added and read by the rules the
// two windows use (the key, the operator's number, the stored body, the column checks).

#include "admin_common.h"

#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/documents.h"
#include "engine/document_body.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Adds regulation documents and refereeing rules from the command line, or prints one back.
// runDocCommand sends the first word to docAdd or docShow. Both parse options with AdminArgs and
// check every argument before the installation is opened, and both take the table and body column
// from documentTable(kind). docAdd finds the operator, opens the rows the window shows for him,
// takes a key from NextDocumentKey and writes one row with post and then updateBatch. docShow
// reads the body by ID and prints it as stored or as text.
const QString kUsage = QStringLiteral(
    "usage: orvane-admin doc add --dir DIR --kind law|rule --oper JSID|super --body FILE\n"
    "                            [--title T] [--number WH] [--date yyyy-mm-dd] [--item XM]\n"
    "                            [--path WZ]\n"
    "       orvane-admin doc show --dir DIR --kind law|rule --id N [--as text|html]\n"
    "--title and --date are for law, --item for rule; the body is .txt, .html or .md");

// A failed parse prints its own message (for example "unknown option --foo") instead of the usage
// text; either way the exit code is kExitUsage.
int usage(const AdminArgs& args)
{
    printErr(args.ok() ? kUsage : args.error());
    return kExitUsage;
}

bool isNumber(const QString& text)
{
    // An optional minus sign and 1 to 18 digits, so a later toLongLong cannot overflow a qint64:
    // "-1" and "42" pass, while "", "12a" and a 19-digit number fail.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,18}$"));
    return number.match(text).hasMatch();
}

// Prints its own message on failure, so callers only return kExitUsage.
std::optional<DocumentKind> kindArgument(const QString& value)
{
    if (value == QLatin1String("law"))
        return DocumentKind::Law;
    if (value == QLatin1String("rule"))
        return DocumentKind::Rule;
    printErr(QStringLiteral("--kind must be law or rule"));
    return std::nullopt;
}

// The operator as the login sets him: number and position from CZYB; the super operator has
// the number -1 and no position. nullopt after saying why.
std::optional<CurrentOperator> documentOperator(TFDM& dm, const QString& oper)
{
    CurrentOperator op;
    // The super operator is not looked up: CurOperNo and CurOperRole keep their defaults.
    if (oper == QLatin1String("super")) {
        op.CurOperId = QStringLiteral("-1");
        op.CurOperName = QStringLiteral("SuperOper");
        return op;
    }
    Dataset rows;
    rows.setConnection(dm.DBConn(), &dm.dialect());
    // Sorting by ID means that when several rows share a JSID, row 0 (the lowest ID) is used. The
    // caller has already checked that oper is a number, so toLongLong does not fail silently here.
    rows.setSql(QStringLiteral("Select * from CZYB where JSID=? order by ID"), {oper.toLongLong()});
    if (!rows.open()) {
        printErr(QStringLiteral("读操作员表失败: %1").arg(rows.lastError()));
        return std::nullopt;
    }
    if (rows.isEmpty()) {
        printErr(QStringLiteral("没有操作员 %1").arg(oper));
        return std::nullopt;
    }
    op.CurOperId = rows.value(0, rows.fieldIndex(u"JSID")).toString();
    op.CurOperNo = op.CurOperId;
    op.CurOperName = rows.value(0, rows.fieldIndex(u"JSXM")).toString();
    // Only the position is trimmed; the number and the name are taken as stored.
    op.CurOperRole = rows.value(0, rows.fieldIndex(u"ZW")).toString().trimmed();
    return op;
}

int docAdd(const QStringList& words)
{
    // Every argument is checked before the body file is read or the installation is opened, so a
    // wrong argument leaves the database untouched.
    const AdminArgs args(words, {"--dir", "--kind", "--oper", "--body", "--title", "--number",
                                 "--date", "--item", "--path"});
    const auto dir = args.value("--dir");
    const auto kindText = args.value("--kind");
    const auto oper = args.value("--oper");
    const auto bodyFile = args.value("--body");
    // --dir, --kind, --oper and --body are required, and any stray positional word is rejected.
    if (!args.ok() || !dir || !kindText || !oper || !bodyFile || !args.positional().isEmpty())
        return usage(args);
    const std::optional<DocumentKind> kind = kindArgument(*kindText);
    if (!kind)
        return kExitUsage;
    // "super" passes without the number check; every other value must be an integer, because it is
    // bound as one in the CZYB query.
    if (*oper != QLatin1String("super") && !isNumber(*oper)) {
        printErr(QStringLiteral("--oper %1 is not a number").arg(*oper));
        return kExitUsage;
    }
    const auto title = args.value("--title");
    const auto date = args.value("--date");
    const auto item = args.value("--item");
    // --number and --path are accepted for both kinds; only --item, and below --title and --date,
    // are tied to one kind.
    if (*kind == DocumentKind::Law && item) {
        printErr(QStringLiteral("--item is for rules; a document has --title"));
        return kExitUsage;
    }
    if (*kind == DocumentKind::Rule && (title || date)) {
        printErr(QStringLiteral("--title and --date are for documents; a rule has --item"));
        return kExitUsage;
    }
    QDate day;
    if (date) {
        // A day that does not exist in its month, or any format other than yyyy-mm-dd, gives an
        // invalid QDate and is rejected as bad usage.
        day = QDate::fromString(*date, Qt::ISODate);
        if (!day.isValid()) {
            printErr(QStringLiteral("the date is yyyy-mm-dd: %1").arg(*date));
            return kExitUsage;
        }
    }
    // The suffix is compared in lower case, so ".TXT" passes; ".htm" is accepted as well.
    const QString suffix = QFileInfo(*bodyFile).suffix().toLower();
    if (!QStringList{"txt", "html", "htm", "md"}.contains(suffix)) {
        printErr(QStringLiteral("--body must be a .txt, .html or .md file"));
        return kExitUsage;
    }
    QString error;
    // A body that cannot be read is a failure (kExitFailed), not a usage error.
    const std::optional<QString> body = BodyFromFile(*bodyFile, &error);
    if (!body) {
        printErr(error);
        return kExitFailed;
    }

    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const std::optional<CurrentOperator> op = documentOperator(*dm, *oper);
    if (!op)
        return kExitFailed;
    // The window's rows for this operator, then what 增加, typing and 确认 do.
    const DocumentTable& table = documentTable(*kind);
    Dataset rows;
    rows.setConnection(dm->DBConn(), &dm->dialect());
    // The key below is computed from these rows, so they must be the same rows the window opens
    // for this operator.
    PrepareDocumentRows(rows, *kind, *op);
    if (!rows.open()) {
        printErr(QStringLiteral("读%1失败: %2").arg(table.title, rows.lastError()));
        return kExitFailed;
    }
    const qint64 key = NextDocumentKey(dm->DBConn(), *kind, rows, op->CurOperId);
    // A key of 0 means no key could be given.
    if (key == 0) {
        printErr(QStringLiteral("增加记录失败!"));
        return kExitFailed;
    }
    // ID and the body column are always set; the other fields depend on the kind and on which
    // options were given.
    QList<std::pair<QString, QVariant>> values = {{QStringLiteral("ID"), key},
                                                  {table.textField, *body}};
    if (*kind == DocumentKind::Law) {
        values.append({QStringLiteral("JSID"), DocumentOwner(op->CurOperId)});
        if (title)
            values.append({QStringLiteral("BT"), *title});
        if (date)
            values.append({QStringLiteral("SJ"), day.startOfDay()});
    } else if (item) {
        values.append({QStringLiteral("XM"), *item});
    }
    if (const auto number = args.value("--number"))
        values.append({QStringLiteral("WH"), *number});
    if (const auto path = args.value("--path"))
        values.append({QStringLiteral("WZ"), *path});
    // Because && short-circuits, the first field that fails stops the rest from being set, and
    // lastError then reports that field.
    bool ok = rows.append();
    for (const auto& [field, value] : std::as_const(values))
        ok = ok && rows.setFieldValue(field, value);
    if (!ok || !rows.post()) {
        // Too long for its column, say: nothing is written.
        printErr(rows.lastError());
        return kExitFailed;
    }
    // A failure in this second step is read from batchError, not lastError.
    if (!rows.updateBatch()) {
        printErr(QStringLiteral("更新数据失败: %1").arg(rows.batchError().message));
        return kExitFailed;
    }
    // The new key is printed as "id=N" so it can be passed to doc show --id.
    printOut(QStringLiteral("id=%1").arg(key));
    return kExitOk;
}

int docShow(const QStringList& words)
{
    const AdminArgs args(words, {"--dir", "--kind", "--id", "--as"});
    const auto dir = args.value("--dir");
    const auto kindText = args.value("--kind");
    const auto id = args.value("--id");
    if (!args.ok() || !dir || !kindText || !id || !args.positional().isEmpty())
        return usage(args);
    const std::optional<DocumentKind> kind = kindArgument(*kindText);
    if (!kind)
        return kExitUsage;
    if (!isNumber(*id)) {
        printErr(QStringLiteral("--id %1 is not a number").arg(*id));
        return kExitUsage;
    }
    const QString as = args.value("--as").value_or(QStringLiteral("text"));
    if (as != QLatin1String("text") && as != QLatin1String("html")) {
        printErr(QStringLiteral("--as must be text or html"));
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const DocumentTable& table = documentTable(*kind);
    Dataset rows;
    rows.setConnection(dm->DBConn(), &dm->dialect());
    // Table and column names come from documentTable; only the ID is bound as a parameter.
    rows.setSql(QStringLiteral("Select %1 from %2 where ID=?").arg(table.textField, table.table),
                {id->toLongLong()});
    if (!rows.open()) {
        printErr(QStringLiteral("读%1失败: %2").arg(table.title, rows.lastError()));
        return kExitFailed;
    }
    if (rows.isEmpty()) {
        printErr(QStringLiteral("没有查到相应记录!"));
        return kExitFailed;
    }
    // Column 0 of row 0 is the single selected body column. --as html prints it unchanged, while
    // text passes it through StoredBodyText.
    const QVariant stored = rows.value(0, 0);
    printOut(as == QLatin1String("html") ? stored.toString() : StoredBodyText(stored));
    return kExitOk;
}
} // namespace

int runDocCommand(const QStringList& words)
{
    // value(0) gives an empty string when no subcommand is given, which falls through to the usage
    // message.
    const QString sub = words.value(0);
    const QStringList rest = words.mid(1);
    if (sub == QLatin1String("add"))
        return docAdd(rest);
    if (sub == QLatin1String("show"))
        return docShow(rest);
    printErr(kUsage);
    return kExitUsage;
}
