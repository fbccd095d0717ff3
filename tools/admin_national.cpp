// The national upload sheet from the command line.

#include "admin_common.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/report_tables.h"
#include "engine/upload_sheet.h"

// Builds the national upload sheet from the installation's database and writes it to the --out
// file. It requires --dir, --year and --out. An unparsable --year or --grade is a usage error, and
// so is an --oper that is neither super nor a number. The column definition comes from --template
// or the shipped template and is read before the request is built. A numbered operator must exist
// in CZYB, and the request is limited to that operator's id only when its ZW is 教师. The summary
// line shows unmatched and missing counts only when --into is given, and one line follows for each
// problem.
int runNationalCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--year"),
                                 QStringLiteral("--out"), QStringLiteral("--grade"),
                                 QStringLiteral("--template"), QStringLiteral("--into"),
                                 QStringLiteral("--oper")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto yearText = args.value(QStringLiteral("--year"));
    const auto year = yearText ? Report::YearFromBox(*yearText) : std::nullopt;
    const auto out = args.value(QStringLiteral("--out"));
    const auto gradeText = args.value(QStringLiteral("--grade"));
    const auto grade = gradeText ? Report::YearFromBox(*gradeText) : std::nullopt;
    const auto oper = args.value(QStringLiteral("--oper"));
    bool operOk = !oper || *oper == QLatin1String("super");
    if (oper && !operOk)
        oper->toLongLong(&operOk);
    if (!args.ok() || !dir || !year || !out || (gradeText && !grade) || !operOk) {
        printErr(args.ok() ? QStringLiteral("usage: orvane-admin report national --dir DIR "
                                            "--year XN --out FILE.xlsx [--grade NJ] [--template "
                                            "FILE.csv] [--into FILE] [--oper JSID|super]")
                           : args.error());
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    QString error;
    const auto definition = Report::ReadUploadDefinition(
        args.value(QStringLiteral("--template")).value_or(Report::ShippedUploadTemplate()), &error);
    if (!definition) {
        printErr(error);
        return kExitFailed;
    }
    Report::NationalRequest request;
    request.schoolYear = *year;
    request.entryYear = grade;
    request.into = args.value(QStringLiteral("--into")).value_or(QString());
    // A teacher exports only his own rows.
    if (oper && *oper != QLatin1String("super")) {
        Dataset& czyb = *dm->CZYB;
        if (!czyb.locate(u"JSID", *oper)) {
            printErr(QStringLiteral("没有操作员 %1").arg(*oper));
            return kExitFailed;
        }
        if (czyb.fieldValue(u"ZW").toString().trimmed() == QStringLiteral("教师"))
            request.teacherId = *oper;
    }
    const Report::NationalResult sheet =
        Report::BuildNationalSheet(dm->DBConn(), *definition, request);
    if (!sheet.ok) {
        printErr(sheet.error);
        return kExitFailed;
    }
    if (!Report::WriteNationalSheet(*out, sheet, &error)) {
        printErr(error);
        return kExitFailed;
    }
    QString line = QStringLiteral("rows=%1 left_out=%2 problems=%3")
                       .arg(sheet.rows.size())
                       .arg(sheet.leftOut)
                       .arg(sheet.problems.size());
    if (!request.into.isEmpty())
        line += QStringLiteral(" unmatched=%1 missing=%2").arg(sheet.unmatched).arg(sheet.missing);
    printOut(line);
    for (const Report::UploadProblem& p : sheet.problems)
        printOut(QStringLiteral("problem row=%1 xh=%2 column=%3 reason=%4")
                     .arg(p.row)
                     .arg(p.xh, p.column, p.reason));
    return kExitOk;
}
