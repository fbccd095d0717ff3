// Upward reporting from the command line: the class and test-item tables, the export into the
// reporting program's database and the national upload sheet, by the windows' own code.

#include "admin_common.h"

#include "data/data_module.h"
#include "engine/report_export.h"
#include "engine/report_tables.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// Goes in front of generation errors that are not marked as refused.
const QString kUpdateFailed = QStringLiteral("更新数据失败");

// An absent option gives nullopt. So does text that YearFromBox rejects, and callers treat either
// case as a usage error.
std::optional<int> yearArgument(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return Report::YearFromBox(*text);
}

int usage(const AdminArgs& args, const QString& text)
{
    printErr(args.ok() ? text : args.error());
    return kExitUsage;
}

int classesCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--year")},
                         {QStringLiteral("--yes")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto year = yearArgument(args.value(QStringLiteral("--year")));
    if (!args.ok() || !dir || !year)
        return usage(args, QStringLiteral("usage: orvane-admin report classes --dir DIR --year "
                                          "YYYY --yes"));
    // Without --yes the confirmation question is printed and the command exits with kExitFailed
    // before the installation is opened.
    if (!args.flag(QStringLiteral("--yes"))) {
        printErr(QStringLiteral("确定生成班级信息表吗? (--yes)"));
        return kExitFailed;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const Report::ClassTableResult result = Report::GenerateClassTable(dm->DBConn(), *year);
    if (!result.ok) {
        // A refused result prints its reason alone. Any other failure gets kUpdateFailed and a
        // line break in front.
        printErr(result.refused ? result.error : kUpdateFailed + u'\n' + result.error);
        return kExitFailed;
    }
    // Prints one tab-separated line per generated class: code, grade, name.
    for (const Report::ReportClass& c : result.classes)
        printOut(QStringLiteral("%1\t%2\t%3").arg(c.code).arg(c.grade).arg(c.name));
    printOut(QStringLiteral("classes=%1 students=%2 no_class_name=%3")
                 .arg(result.classes.size())
                 .arg(result.students)
                 .arg(result.noClassName));
    return kExitOk;
}

int itemsCommand(const QStringList& words)
{
    const AdminArgs args(words,
                         {QStringLiteral("--dir"), QStringLiteral("--year"),
                          QStringLiteral("--items"), QStringLiteral("--date"),
                          QStringLiteral("--place"), QStringLiteral("--equipment"),
                          QStringLiteral("--method")},
                         {QStringLiteral("--yes")});
    const QString usageText =
        QStringLiteral("usage: orvane-admin report items --dir DIR --year YYYY --yes "
                       "[--items 身高,体重,...] [--date yyyy-mm-dd] [--place T] [--equipment T] "
                       "[--method 1|2]");
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto year = yearArgument(args.value(QStringLiteral("--year")));
    if (!args.ok() || !dir || !year)
        return usage(args, usageText);
    // Starts from the default ticks. With --items, only the named items stay ticked, so "--items
    // 身高" unticks every other item.
    QList<Report::TestItemChoice> choices = Report::DefaultTestItemChoices();
    if (const auto items = args.value(QStringLiteral("--items"))) {
        QStringList names;
        // Empty parts are skipped and names are trimmed before the check, but the error shows the
        // untrimmed part.
        for (const QString& part : items->split(u',', Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (!Report::TestItemNames().contains(name)) {
                printErr(QStringLiteral("unknown test item %1").arg(part));
                return kExitUsage;
            }
            names.append(name);
        }
        for (auto& c : choices)
            c.ticked = names.contains(c.name);
    }
    const auto date = args.value(QStringLiteral("--date"));
    // Only ISO dates that really exist pass; a day past the end of its month is refused.
    if (date && !QDate::fromString(*date, Qt::ISODate).isValid()) {
        printErr(QStringLiteral("the date is yyyy-mm-dd: %1").arg(*date));
        return kExitUsage;
    }
    const auto method = args.value(QStringLiteral("--method"));
    if (method && *method != QLatin1String("1") && *method != QLatin1String("2")) {
        printErr(QStringLiteral("the method is 1 or 2"));
        return kExitUsage;
    }
    // The same date, place, equipment and method go to every choice, ticked or not. Options left
    // out are empty strings.
    for (auto& c : choices) {
        c.date = date.value_or(QString());
        c.place = args.value(QStringLiteral("--place")).value_or(QString());
        c.equipment = args.value(QStringLiteral("--equipment")).value_or(QString());
        c.method = method.value_or(QString());
    }
    // --yes is checked only after every option has been validated, so a bad option is reported
    // first.
    if (!args.flag(QStringLiteral("--yes"))) {
        printErr(QStringLiteral("确定生成测试项目信息表吗? (--yes)"));
        return kExitFailed;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const Report::TestItemResult result = Report::GenerateTestItems(dm->DBConn(), *year, choices);
    if (!result.ok) {
        printErr(result.refused ? result.error : kUpdateFailed + u'\n' + result.error);
        return kExitFailed;
    }
    printOut(QStringLiteral("rows=%1 classes=%2").arg(result.rows).arg(result.classes));
    return kExitOk;
}

int applyCommand(const QStringList& words)
{
    const AdminArgs args(words,
                         {QStringLiteral("--dir"), QStringLiteral("--year"),
                          QStringLiteral("--grade"), QStringLiteral("--level"),
                          QStringLiteral("--dest")},
                         {QStringLiteral("--again")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto year = yearArgument(args.value(QStringLiteral("--year")));
    const auto grade = yearArgument(args.value(QStringLiteral("--grade")));
    // --grade is required here, unlike in national.
    if (!args.ok() || !dir || !year || !grade)
        return usage(args, QStringLiteral("usage: orvane-admin report apply --dir DIR --year XN "
                                          "--grade NJ [--level L] [--dest FILE] [--again]"));
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    Report::ApplyRequest request;
    request.schoolYear = *year;
    request.entryYear = *grade;
    // --level is trimmed, and an absent one is an empty string.
    request.level = args.value(QStringLiteral("--level")).value_or(QString()).trimmed();
    const bool again = args.flag(QStringLiteral("--again"));
    // Without --again this prints the window's question about repeating the transfer and answers
    // false. With it, it answers true silently.
    request.confirmAgain = [again] {
        if (!again)
            printErr(QStringLiteral("目的数据库中已有本学年转出的学生,再次转出将重复上报.\r\n"
                                    "确定继续转出吗? (--again)"));
        return again;
    };
    // 测试, as the window does it: a destination that passes is kept.
    QString destination;
    if (const auto dest = args.value(QStringLiteral("--dest"))) {
        QString why;
        // A --dest that fails the test stops the command. Its reason follows the window's message.
        if (!Report::TestDestination(*dest, &why)) {
            printErr(QStringLiteral("测试未通过,请检查目的数据库名是否正确!\n") + why);
            return kExitFailed;
        }
        destination = dest->trimmed();
        // A destination that passes is saved, so later runs without --dest can reuse it.
        Report::StoreDestination(destination);
    } else {
        // The saved destination is tested again. One that no longer passes is cleared, and an
        // empty destination goes to ApplyReportData.
        destination = Report::StoredDestination();
        if (!destination.isEmpty() && !Report::TestDestination(destination))
            destination.clear();
    }
    request.destination = destination;
    const Report::ApplyResult result = Report::ApplyReportData(dm->DBConn(), request);
    // Any status other than Done exits with kExitFailed. The message and its detail are printed
    // only when present.
    if (result.status != Report::ApplyResult::Status::Done) {
        if (!result.message.isEmpty())
            printErr(result.message +
                     (result.detail.isEmpty() ? QString() : u'\n' + result.detail));
        return kExitFailed;
    }
    // On success, prints the numbers ApplyReportData reports.
    printOut(QStringLiteral("students=%1 item_rows=%2 first_id=%3 left_out=%4")
                 .arg(result.students)
                 .arg(result.itemRows)
                 .arg(result.firstId)
                 .arg(result.leftOut));
    return kExitOk;
}

} // namespace

// Dispatches on the first word and passes the rest on. national is handled by runNationalCommand,
// and any other word prints the four choices.
int runReportCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    if (sub == QLatin1String("classes"))
        return classesCommand(words.mid(1));
    if (sub == QLatin1String("items"))
        return itemsCommand(words.mid(1));
    if (sub == QLatin1String("apply"))
        return applyCommand(words.mid(1));
    if (sub == QLatin1String("national"))
        return runNationalCommand(words.mid(1));
    printErr(QStringLiteral("usage: orvane-admin report classes|items|apply|national ..."));
    return kExitUsage;
}
