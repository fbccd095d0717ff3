// orvane-admin oper: operators, their rights and the login, by the rules the windows use.

#include "admin_common.h"

#include "core/current_operator.h"
#include "core/menu_definition.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "data/login_controller.h"
#include "data/operators.h"
#include "data/services.h"

#include <QRegularExpression>

namespace {
// The usage text for all four oper forms. It is printed as a whole for any wrong subcommand or
// argument list.
const QString kUsage =
    QStringLiteral("usage: orvane-admin oper add --dir DIR --teacher JSID --level 教师|主任|办公室 "
                   "--password P|- [--rights C1,C2,...] [--parent ID]\n"
                   "       orvane-admin oper rights --dir DIR --oper JSID --rights C1,C2,...\n"
                   "       orvane-admin oper list --dir DIR\n"
                   "       orvane-admin oper login --dir DIR [--oper JSID|super] --password P|-");

// Prints kUsage when the words parsed, otherwise the parser's error, and returns kExitUsage.
int usage(const AdminArgs& args)
{
    printErr(args.ok() ? kUsage : args.error());
    return kExitUsage;
}

bool isNumber(const QString& text)
{
    // Accepts an optional minus sign and 1 to 18 digits, so toLongLong on a match cannot overflow
    // a qint64. For example, "-5" passes and "1e3" does not.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,18}$"));
    return number.match(text).hasMatch();
}

// The captions of --rights; nullopt after naming an unknown one.
std::optional<QStringList> rightsArgument(const QString& value)
{
    QStringList captions;
    // Empty and blank parts are skipped, so "A,,B," yields A and B. An empty --rights value yields
    // an empty list, not nullopt.
    for (const QString& part : value.split(u',')) {
        const QString caption = part.trimmed();
        if (caption.isEmpty())
            continue;
        // Any caption outside the rights tree refuses the whole list, and that caption is named on
        // stderr.
        if (!isRightsCaption(caption)) {
            printErr(QStringLiteral("--rights: %1 is not an item of the rights tree").arg(caption));
            return std::nullopt;
        }
        captions.append(caption);
    }
    return captions;
}

// The password of --password; nullopt after saying why.
std::optional<QString> readPassword(const QString& given)
{
    // Any failure here is reported as missing standard input, whatever passwordArgument's reason
    // was.
    std::optional<QString> password = passwordArgument(given);
    if (!password)
        printErr(QStringLiteral("--password -: no password on standard input"));
    return password;
}

// The hash of the new password of --password, trimmed and limited as the windows take it;
// made before the database is touched, so that a refused or failed hash writes nothing.
// Without it, *exit says how the command ends.
std::optional<QString> newPasswordHash(const QString& given, int* exit)
{
    const std::optional<QString> password = readPassword(given);
    if (!password) {
        *exit = kExitUsage;
        return std::nullopt;
    }
    // A hash refusal is printed and ends the command with kExitFailed. On success *exit is left
    // untouched.
    const NewPassword hashed = HashNewPassword(*password);
    if (!hashed.hash) {
        printErr(hashed.refusal);
        *exit = kExitFailed;
    }
    return hashed.hash;
}

QString text(const Dataset& rows, int row, const char* field)
{
    // Reads the named column at the given row and returns it as text.
    return rows.value(row, rows.fieldIndex(QString::fromLatin1(field))).toString();
}

QString operatorLine(const Dataset& rows, int row)
{
    // These are the same columns as list, except that KL is left out, so the stored hash is never
    // printed.
    return QStringLiteral("operator ID=%1 PID=%2 JSID=%3 JSXM=%4 ZW=%5 QX=%6")
        .arg(text(rows, row, "ID"), text(rows, row, "PID"), text(rows, row, "JSID"),
             text(rows, row, "JSXM"), text(rows, row, "ZW"), text(rows, row, "QX"));
}

// The operator table as the operators window reads it.
std::unique_ptr<Dataset> operatorRows(TFDM& dm)
{
    auto rows = std::make_unique<Dataset>();
    rows->setConnection(dm.DBConn(), &dm.dialect());
    // The whole CZYB table is read in ID order, so locate and NextKeyValue see every operator.
    rows->setSql(QStringLiteral("Select * from CZYB order by ID"));
    if (!rows->open()) {
        printErr(QStringLiteral("读操作员表失败: %1").arg(rows->lastError()));
        return nullptr;
    }
    return rows;
}

// The checks and the write of 确认; false after saying why (nothing written then).
bool writeOperators(TFDM& dm, Dataset& rows)
{
    // CheckOperatorRows needs the teacher table, so JSB is opened here if it is not open yet.
    if (!dm.JSB->isOpen() && !dm.JSB->open()) {
        printErr(QStringLiteral("读教师表失败: %1").arg(dm.JSB->lastError()));
        return false;
    }
    // A non-empty refusal stops the command before updateBatch, so the posted row stays pending
    // and is never written.
    const QString refusal = CheckOperatorRows(rows, *dm.JSB);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return false;
    }
    if (!rows.updateBatch()) {
        printErr(QStringLiteral("更新数据失败: %1").arg(rows.batchError().message));
        return false;
    }
    return true;
}

int operAdd(const QStringList& words)
{
    const AdminArgs args(words,
                         {"--dir", "--teacher", "--level", "--password", "--rights", "--parent"});
    const auto dir = args.value("--dir");
    const auto teacher = args.value("--teacher");
    const auto level = args.value("--level");
    const auto given = args.value("--password");
    // --rights and --parent are optional, and every other option must be present.
    if (!args.ok() || !dir || !teacher || !level || !given || !args.positional().isEmpty())
        return usage(args);
    if (!OperatorLevels().contains(*level)) {
        printErr(QStringLiteral("--level must be one of %1").arg(OperatorLevels().join(u'|')));
        return kExitUsage;
    }
    if (!isNumber(*teacher)) {
        printErr(QStringLiteral("--teacher %1 is not a number").arg(*teacher));
        return kExitUsage;
    }
    const auto parent = args.value("--parent");
    if (parent && !isNumber(*parent)) {
        printErr(QStringLiteral("--parent %1 is not a number").arg(*parent));
        return kExitUsage;
    }
    // Without --rights the caption list is empty, and the new operator gets rightsText of an empty
    // list.
    const std::optional<QStringList> rights =
        rightsArgument(args.value("--rights").value_or(QString()));
    if (!rights)
        return kExitUsage;
    // The hash is made before the installation is opened, so a refused password never touches the
    // database.
    int exit = kExitOk;
    const std::optional<QString> hash = newPasswordHash(*given, &exit);
    if (!hash)
        return exit;

    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const auto rows = operatorRows(*dm);
    if (!rows)
        return kExitFailed;
    // --parent must be the ID of an operator row that already exists.
    if (parent && !rows->locate(u"ID", parent->toLongLong())) {
        printErr(QStringLiteral("父索引必须是已有操作员的索引号!"));
        return kExitFailed;
    }
    // The new operator's ID is derived from the existing IDs, with kFirstOperatorId as its base.
    const qint64 key = NextKeyValue(*rows, QStringLiteral("ID"), kFirstOperatorId);
    // This open's result is not checked here. writeOperators opens JSB again if it is still closed
    // and reports the error.
    if (!dm->JSB->isOpen())
        dm->JSB->open();
    // The teacher's name (XM) is looked up by teacher ID and copied into JSXM.
    const QString name = LookupFieldText(teacher->toLongLong(), *dm->JSB, "XM", "ID");
    if (!rows->append() || !rows->setFieldValue(u"ID", key) ||
        !rows->setFieldValue(u"PID", parent ? parent->toLongLong() : -1) ||
        !rows->setFieldValue(u"JSID", teacher->toLongLong()) ||
        !rows->setFieldValue(u"JSXM", name) || !rows->setFieldValue(u"ZW", *level) ||
        !rows->setFieldValue(u"KL", *hash) || !rows->setFieldValue(u"QX", rightsText(*rights)) ||
        !rows->post()) {
        printErr(QStringLiteral("增加记录失败! %1").arg(rows->lastError()));
        return kExitFailed;
    }
    // The new row's index is taken after post and before the write, so the printed line can be
    // read after updateBatch.
    const int row = rows->currentRow();
    if (!writeOperators(*dm, *rows))
        return kExitFailed;
    printOut(operatorLine(*rows, row));
    return kExitOk;
}

int operRights(const QStringList& words)
{
    const AdminArgs args(words, {"--dir", "--oper", "--rights"});
    const auto dir = args.value("--dir");
    const auto oper = args.value("--oper");
    const auto given = args.value("--rights");
    if (!args.ok() || !dir || !oper || !given || !args.positional().isEmpty())
        return usage(args);
    // "super" gets past the number check only to be refused below, because it has no row.
    if (*oper != QLatin1String("super") && !isNumber(*oper)) {
        printErr(QStringLiteral("--oper %1 is not a number").arg(*oper));
        return kExitUsage;
    }
    const std::optional<QStringList> rights = rightsArgument(*given);
    if (!rights)
        return kExitUsage;
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const auto rows = operatorRows(*dm);
    if (!rows)
        return kExitFailed;
    // The super operator has no row: every command is his anyway.
    if (*oper == QLatin1String("super") || !rows->locate(u"JSID", oper->toLongLong())) {
        printErr(QStringLiteral("没有操作员 %1").arg(*oper));
        return kExitFailed;
    }
    // As the operators window: the rights outside its tree stay.
    const QString stored = rows->fieldValue(u"QX").toString();
    // The QX value stored before the edit is merged with the new captions by rightsKeepingUnshown.
    if (!rows->edit() ||
        !rows->setFieldValue(u"QX", rightsKeepingUnshown(rightsText(*rights), stored)) ||
        !rows->post()) {
        printErr(QStringLiteral("更新数据失败: %1").arg(rows->lastError()));
        return kExitFailed;
    }
    // The edited row's index is kept so it can be printed after the write.
    const int row = rows->currentRow();
    if (!writeOperators(*dm, *rows))
        return kExitFailed;
    printOut(operatorLine(*rows, row));
    return kExitOk;
}

int operList(const QStringList& words)
{
    const AdminArgs args(words, {"--dir"});
    const auto dir = args.value("--dir");
    if (!args.ok() || !dir || !args.positional().isEmpty())
        return usage(args);
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const auto rows = operatorRows(*dm);
    if (!rows)
        return kExitFailed;
    for (int r = 0; r < rows->rowCount(); ++r) {
        printOut(QStringLiteral("ID=%1 PID=%2 JSID=%3 JSXM=%4 ZW=%5 KL=%6 QX=%7")
                     .arg(text(*rows, r, "ID"), text(*rows, r, "PID"), text(*rows, r, "JSID"),
                          text(*rows, r, "JSXM"), text(*rows, r, "ZW"),
                          text(*rows, r, "KL").isEmpty() ? QStringLiteral("none")
                                                         : QStringLiteral("set"),
                          text(*rows, r, "QX")));
    }
    return kExitOk;
}

int operLogin(const QStringList& words)
{
    const AdminArgs args(words, {"--dir", "--oper", "--password"});
    const auto dir = args.value("--dir");
    const auto oper = args.value("--oper");
    const auto given = args.value("--password");
    // --oper may be left out; without it the list text is empty, the same as for super.
    if (!args.ok() || !dir || !given || !args.positional().isEmpty())
        return usage(args);
    const bool super = oper && *oper == QLatin1String("super");
    if (oper && !super && !isNumber(*oper)) {
        printErr(QStringLiteral("--oper %1 is not a number").arg(*oper));
        return kExitUsage;
    }
    // At login the password is only read, not hashed, and it goes to checkPassword as plain text.
    const std::optional<QString> password = readPassword(*given);
    if (!password)
        return kExitUsage;
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    // As the login window: the list's text names the operator (none for the super operator).
    LoginController login(*dm);
    const QString listText = oper && !super ? *oper : QString();
    // The chooseOperator call is made only for a numbered operator, as a selection in the window's
    // list would be.
    if (!listText.isEmpty())
        login.chooseOperator(listText);
    if (login.checkPassword(listText, *password) != LoginController::Outcome::Accepted)
        return kExitFailed; // the login's message is on stderr
    // The current operator is read only after the check has returned Accepted.
    const CurrentOperator& op = currentOperator();
    printOut(QStringLiteral("accepted CurOperId=%1 CurOperName=%2 CurOperRole=%3")
                 .arg(op.CurOperId, op.CurOperName, op.CurOperRole));
    // The main window's rule: the super operator keeps every item; a table that cannot be read
    // leaves the menu as built, all enabled.
    QString rights;
    const bool all = op.CurOperName == QLatin1String("SuperOper") ||
                     !ReadOperatorRights(*dm->QC, op.CurOperNo, &rights);
    QString enabled;
    // Other operators get the menu items their stored rights enable.
    for (const MenuRight& right : all ? allMenuRights() : menuRights(rights)) {
        // Separator items ("-") are skipped. Each enabled caption is followed by ';', as in
        // "enabled=A;B;".
        if (right.enabled && qstrcmp(right.item->caption, "-") != 0)
            enabled += QString::fromUtf8(right.item->caption) + u';';
    }
    printOut(QStringLiteral("enabled=") + enabled);
    return kExitOk;
}
} // namespace

// Sets a numbered operator's password. "super" is refused by the number check, and the new hash is
// made before the database is opened.
int runPasswdCommand(const QStringList& words)
{
    const AdminArgs args(words, {"--dir", "--oper", "--password"});
    const auto dir = args.value("--dir");
    const auto oper = args.value("--oper");
    const auto given = args.value("--password");
    if (!args.ok() || !dir || !oper || !given || !args.positional().isEmpty()) {
        printErr(args.ok() ? QStringLiteral(
                                 "usage: orvane-admin passwd --dir DIR --oper JSID --password P|-")
                           : args.error());
        return kExitUsage;
    }
    if (!isNumber(*oper)) {
        printErr(QStringLiteral("--oper %1 is not a number").arg(*oper));
        return kExitUsage;
    }
    int exit = kExitOk;
    const std::optional<QString> hash = newPasswordHash(*given, &exit);
    if (!hash)
        return exit;
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    // This path uses the data module's own CZYB dataset and writes through it directly, without
    // CheckOperatorRows.
    Dataset& czyb = *dm->CZYB;
    if (!czyb.locate(u"JSID", oper->toLongLong())) {
        printErr(QStringLiteral("没有操作员 %1").arg(*oper));
        return kExitFailed;
    }
    // The chain stops at the first failing step among edit, set KL, post and the batch write.
    if (!czyb.edit() || !czyb.setFieldValue(u"KL", *hash) || !czyb.post() || !czyb.updateBatch()) {
        printErr(QStringLiteral("更新数据失败: %1").arg(czyb.batchError().message));
        return kExitFailed;
    }
    // JSXM comes from the operator row that was located and just updated.
    printOut(QStringLiteral("password of operator %1 (%2) set")
                 .arg(*oper, czyb.fieldValue(u"JSXM").toString()));
    return kExitOk;
}

int runOperCommand(const QStringList& words)
{
    // With no words, sub is empty and falls through to the usage.
    const QString sub = words.value(0);
    const QStringList rest = words.mid(1);
    if (sub == QLatin1String("add"))
        return operAdd(rest);
    if (sub == QLatin1String("rights"))
        return operRights(rest);
    if (sub == QLatin1String("list"))
        return operList(rest);
    if (sub == QLatin1String("login"))
        return operLogin(rest);
    printErr(kUsage);
    return kExitUsage;
}
