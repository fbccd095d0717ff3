// orvane-admin term marks: a teacher's marks sheet loaded into the daily or attendance rows of
// a term, checked and scored as the mark windows do.

#include "admin_common.h"

#include "data/course_rules.h"
#include "data/data_module.h"
#include "engine/marks_loader.h"

#include <QFileInfo>

namespace {
const QString kUsage = QStringLiteral(
    "usage: orvane-admin term marks --dir DIR --term T (--daily FILE | --attendance FILE)");
}

int runTermMarksCommand(const QStringList& words)
{
    // All four options take values, and no bare words are allowed.
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--term"),
                                 QStringLiteral("--daily"), QStringLiteral("--attendance")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto term = args.value(QStringLiteral("--term"));
    const auto daily = args.value(QStringLiteral("--daily"));
    const auto attendance = args.value(QStringLiteral("--attendance"));
    // Comparing the two as bools refuses both when both sheets are given and when neither is.
    if (!args.ok() || !dir || !term || bool(daily) == bool(attendance) ||
        !args.positional().isEmpty()) {
        printErr(args.ok() ? kUsage : args.error());
        return kExitUsage;
    }
    // Unlike the term subcommands, the term is neither trimmed nor joined onto one line here.
    if (!SchoolYearOfTerm(*term)) {
        printErr(TermRefusalText());
        return kExitUsage;
    }
    // The absolute path is used both for loading and in messages. The suffix check ignores case,
    // so "marks.XLSX" passes.
    const QString file = QFileInfo(daily ? *daily : *attendance).absoluteFilePath();
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != u"csv" && suffix != u"xlsx" && suffix != u"xls") {
        printErr(QStringLiteral("the sheet must be a .csv, .xlsx or .xls file: %1").arg(file));
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const Marks::MarksTable table =
        daily ? Marks::MarksTable::Daily : Marks::MarksTable::Attendance;
    // The term goes to the loader as a number, read only after SchoolYearOfTerm has accepted it.
    const Marks::LoadOutcome outcome =
        Marks::LoadTermMarksFile(dm->DBConn(), dm->dialect(), table, term->toInt(), file);
    // Warnings go with a load that happened; a refused sheet is told by its refusals alone.
    if (!outcome.written) {
        for (const QString& line : outcome.refusals)
            printErr(line);
        if (!outcome.error.isEmpty())
            printErr(outcome.error);
        printErr(QStringLiteral("nothing was written"));
        return kExitFailed;
    }
    for (const QString& line : outcome.warnings)
        printErr(line);
    // The summary line is the only thing written to stdout, and only after a load that was
    // written.
    printOut(Marks::LoadSummaryLine(table, term->toInt(), outcome));
    return kExitOk;
}
