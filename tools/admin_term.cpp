// orvane-admin term: a term's roster placed from a registrar's sheet, its score rows generated,
// and its figures counted, by the same code as the roster window.

#include "admin_common.h"

#include "data/course_rules.h"
#include "data/data_module.h"
#include "engine/roster_placement.h"
#include "engine/term_generation.h"

#include <QRegularExpression>

namespace {
// Each subcommand keeps the subcommand word as its first bare word, so place expects two bare
// words and the others one.
const QString kUsage = QStringLiteral(
    "usage: orvane-admin term place --dir DIR --term T FILE.csv|.xlsx|.xls\n"
    "       orvane-admin term generate --dir DIR --term T [--teacher JSID] [--class XZBID] "
    "[--no-fitness] [--per-row]\n"
    "       orvane-admin term counts --dir DIR --term T [--teacher JSID]");

bool isNumber(const QString& text)
{
    // Only 1 to 18 ASCII digits pass, so any value that passes fits in a 64-bit integer. An empty
    // string fails, but callers skip the check for empty values.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

// One line per problem: a message of several lines is joined by spaces.
QString oneLine(const QString& text)
{
    // Only CRLF pairs are joined; a lone newline stays in the text.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

int usage(const AdminArgs& args)
{
    // A parse error is shown in place of the usage text, so the user sees what went wrong.
    printErr(args.ok() ? kUsage : args.error());
    return kExitUsage;
}

// The term checked before the database is opened; exit 2 with the term refusal when malformed.
std::optional<QString> termArgument(const AdminArgs& args)
{
    const auto term = args.value(QStringLiteral("--term"));
    if (!term)
        return std::nullopt;
    // Trimmed here, so " 20231 " and "20231" reach SchoolYearOfTerm and the database alike.
    // Callers still refuse a malformed term.
    return term->trimmed();
}

int place(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--term")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto term = termArgument(args);
    // The bare words must be "place" and the sheet path, which is why the path is read at index 1.
    if (!args.ok() || !dir || !term || args.positional().size() != 2)
        return usage(args);
    // The term is refused with exit 2 before the sheet is read or the installation is opened.
    if (!SchoolYearOfTerm(*term)) {
        printErr(oneLine(TermRefusalText()));
        return kExitUsage;
    }
    QList<PlacementRow> rows;
    QString error;
    // The sheet is read before the installation is opened, so a bad file never touches the
    // database.
    if (!ReadPlacementSheet(args.positional().at(1), rows, &error)) {
        printErr(error);
        return kExitFailed;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const PlacementResult result = PlaceOnRoster(dm->DBConn(), dm->dialect(), *term, rows);
    if (!result.ok) {
        // Every problem is printed, with its sheet row when fileRow is positive, then "nothing was
        // written".
        for (const PlacementProblem& p : result.problems)
            printErr(p.fileRow > 0
                         ? QStringLiteral("row %1: %2").arg(p.fileRow).arg(oneLine(p.text))
                         : oneLine(p.text));
        printErr(QStringLiteral("nothing was written"));
        return kExitFailed;
    }
    printOut(QStringLiteral("placed term=%1 added=%2 changed=%3 unchanged=%4")
                 .arg(*term)
                 .arg(result.added)
                 .arg(result.changed)
                 .arg(result.unchanged));
    return kExitOk;
}

int generate(const QStringList& words)
{
    const AdminArgs args(words,
                         {QStringLiteral("--dir"), QStringLiteral("--term"),
                          QStringLiteral("--teacher"), QStringLiteral("--class")},
                         {QStringLiteral("--no-fitness"), QStringLiteral("--per-row")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto term = termArgument(args);
    const QString teacher = args.value(QStringLiteral("--teacher")).value_or(QString());
    const QString peClass = args.value(QStringLiteral("--class")).value_or(QString());
    // --teacher and --class may be left out, but when given they must be all digits. Either is
    // passed on as an empty string when absent.
    if (!args.ok() || !dir || !term || args.positional().size() != 1 ||
        (!teacher.isEmpty() && !isNumber(teacher)) || (!peClass.isEmpty() && !isNumber(peClass)))
        return usage(args);
    if (!SchoolYearOfTerm(*term)) {
        printErr(oneLine(TermRefusalText()));
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    GenerationRequest request;
    request.term = *term;
    request.perRow = args.flag(QStringLiteral("--per-row"));
    // --no-fitness leaves request.items as it was built, so only preset items are ever added here.
    if (!args.flag(QStringLiteral("--no-fitness")))
        request.items = PresetFitnessItems();
    QString error;
    if (!RosterKeysOfTerm(dm->DBConn(), dm->dialect(), *term, teacher, peClass, request.rosterKeys,
                          &error)) {
        printErr(error);
        return kExitFailed;
    }
    // No matching roster rows is a failure that stops before any generation.
    if (request.rosterKeys.isEmpty()) {
        printErr(QStringLiteral("没有相应的学生记录！"));
        return kExitFailed;
    }
    // Progress goes to stderr, so stdout keeps only the summary and kept lines.
    request.progress = [](int done, int total) {
        printErr(QStringLiteral("%1 of %2 roster rows").arg(done).arg(total));
    };
    const GenerationResult result = GenerateScoreRows(dm->DBConn(), dm->dialect(), request);
    if (!result.ok) {
        // A problem with no roster key is printed alone; one with a key is prefixed with "roster
        // KEY:".
        for (const GenerationProblem& p : result.problems)
            printErr(p.rosterKey.isEmpty()
                         ? oneLine(p.text)
                         : QStringLiteral("roster %1: %2").arg(p.rosterKey, oneLine(p.text)));
        printErr(QStringLiteral("nothing was written"));
        return kExitFailed;
    }
    printOut(QStringLiteral("generated term=%1 year=%2 roster=%3 fitness=%4 daily=%5 "
                            "attendance=%6 updated=%7 removed=%8 moved=%9")
                 .arg(*term)
                 .arg(result.year)
                 .arg(result.roster)
                 .arg(result.fitness)
                 .arg(result.daily)
                 .arg(result.attendance)
                 .arg(result.updated)
                 .arg(result.removed)
                 .arg(result.moved));
    // Typed rows of old placements, for the teacher to look at.
    for (const StaleScoreRow& s : result.kept)
        printOut(QStringLiteral("kept ") + s.text());
    return kExitOk;
}

int counts(const QStringList& words)
{
    const AdminArgs args(
        words, {QStringLiteral("--dir"), QStringLiteral("--term"), QStringLiteral("--teacher")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto term = termArgument(args);
    const QString teacher = args.value(QStringLiteral("--teacher")).value_or(QString());
    if (!args.ok() || !dir || !term || args.positional().size() != 1 ||
        (!teacher.isEmpty() && !isNumber(teacher)))
        return usage(args);
    if (!SchoolYearOfTerm(*term)) {
        printErr(oneLine(TermRefusalText()));
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    TermCounts figures;
    QString error;
    if (!CountTerm(dm->DBConn(), dm->dialect(), *term, teacher, figures, &error)) {
        printErr(error);
        return kExitFailed;
    }
    // CountTerm fills the figures, and each line it gives is printed to stdout unchanged.
    for (const QString& line : figures.lines())
        printOut(line);
    return kExitOk;
}
} // namespace

int runTermCommand(const QStringList& words)
{
    // A missing first word reads as an empty string and falls through to the usage text.
    const QString sub = words.value(0);
    if (sub == QLatin1String("place"))
        return place(words);
    if (sub == QLatin1String("generate"))
        return generate(words);
    if (sub == QLatin1String("counts"))
        return counts(words);
    printErr(kUsage);
    return kExitUsage;
}
