// The figures of the statistics windows from the command line, through the services the
// windows use: the term results (学期学年成绩查询统计) and the daily and attendance statistics.

#include "admin_common.h"
#include "admin_stats_output.h"

#include "core/config.h"
#include "core/current_operator.h"
#include "core/exact_decimal.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/group_figures.h"
#include "engine/mark_statistics.h"
#include "engine/term_results.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Selects which window's figures are computed. Daily and Attendance share one usage text and the
// MarkStatistics path; Term goes through TermResults.
enum class StatsKind { Term, Daily, Attendance };

// Maps one command-line option to one box name of the window. Several options can name the same
// box: --nj and --grade both set NJ, and --xq and --term both set XQ.
struct BoxOption
{
    QString option; // "--xy"
    QString box;    // "XY"
};

// Every box option of any statistics window, with the spellings shared by other commands.
const QList<BoxOption>& boxOptions()
{
    // The option loop walks this list in order, so when two spellings of one box are both given,
    // both are passed to setValue in this order.
    static const QList<BoxOption> options = {
        {"--xy", "XY"}, {"--zy", "ZY"}, {"--x", "X"},     {"--xh", "XH"},
        {"--xb", "XB"}, {"--mz", "MZ"}, {"--nj", "NJ"},   {"--grade", "NJ"},
        {"--bj", "BJ"}, {"--xn", "XN"}, {"--year", "XN"}, {"--xzb", "XZB"},
        {"--cc", "CC"}, {"--dj", "DJ"}, {"--xq", "XQ"},   {"--term", "XQ"},
    };
    return options;
}

// The Term usage marks --xq as required and offers no 全部 kind. Daily and attendance share one text
// with the subcommand word filled in. The final return is reached only for a value outside the
// enum.
QString usageOf(StatsKind kind)
{
    switch (kind) {
    case StatsKind::Term:
        return QStringLiteral(
            "usage: orvane-admin stats term --dir DIR --oper JSID|super --xq TERM "
            "[--kind 基础课|重修课|选修课|保健课] [--xy T] [--zy T] [--x T] [--xh T] [--xb 男|女] "
            "[--mz T] [--nj N] [--bj T] [--xn N] [--xzb T] [--cc 本科|专科] "
            "[--dj 优秀|良好|及格|不及格] [--group-by F[,F]] [--print chart --out DIR] "
            "[--png FILE]");
    case StatsKind::Daily:
    case StatsKind::Attendance:
        return QStringLiteral(
                   "usage: orvane-admin stats %1 --dir DIR --oper JSID|super [--xq TERM] "
                   "[--kind 全部|基础课|重修课|选修课|保健课] [--xy T] [--zy T] [--x T] [--xh T] "
                   "[--xb 男|女] [--mz T] [--nj N] [--bj T] [--xn N] [--xzb T] "
                   "[--group-by F[,F]] [--print rates --out DIR]")
            .arg(kind == StatsKind::Daily ? QStringLiteral("daily") : QStringLiteral("attendance"));
    }
    return QString();
}

// Prints the reason and then the usage text, and returns kExitUsage so that callers can return its
// result directly.
int usageError(StatsKind kind, const QString& why)
{
    printErr(why);
    printErr(usageOf(kind));
    return kExitUsage;
}

// A term is four digits followed by 03 or 09: 202309 passes, while 202306 and 2023 fail.
bool isTerm(const QString& text)
{
    static const QRegularExpression term(QStringLiteral("^\\d{4}(03|09)$"));
    return term.match(text).hasMatch();
}

} // namespace

// Builds the operator the services scope their queries by. "super" gets only the name SuperOper
// and no id. Any other value must be a JSID present in CZYB; locate moves CZYB to that row, and
// the ID, JSXM and ZW read afterwards belong to it. Callers check that oper is a number before
// calling.
std::optional<CurrentOperator> StatsOperator(TFDM& dm, const QString& oper)
{
    CurrentOperator op;
    if (oper == QLatin1String("super")) {
        op.CurOperName = QStringLiteral("SuperOper");
        return op;
    }
    Dataset& czyb = *dm.CZYB;
    if (!czyb.locate(u"JSID", oper.toLongLong())) {
        printErr(QStringLiteral("没有操作员 %1").arg(oper));
        return std::nullopt;
    }
    op.CurOperId = oper;
    op.CurOperNo = czyb.fieldValue(u"ID").toString();
    op.CurOperName = czyb.fieldValue(u"JSXM").toString().trimmed();
    op.CurOperRole = czyb.fieldValue(u"ZW").toString().trimmed();
    return op;
}

namespace {

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Prints one line per group from GroupFigures, with field=value pairs joined by |, for example
// "group XB=男|NJ=2021 count=30 average=78.50". A group without an average prints 0.00. Values are
// paired with fields by position.
void printGroups(const Dataset& rows, const QStringList& fields, const QString& averageField)
{
    for (const GroupFigure& g : GroupFigures(rows, fields, averageField)) {
        QStringList path;
        for (qsizetype i = 0; i < g.values.size(); ++i)
            path << fields[i] + u'=' + g.values[i];
        printOut(QStringLiteral("group %1 count=%2 average=%3")
                     .arg(path.join(u'|'))
                     .arg(g.count)
                     .arg(twoDecimals(g.average.value_or(0))));
    }
}

} // namespace

int runStatsFitnessCommand(const QStringList& words);

// fitness and graduation are handed to their own commands. For term, daily and attendance, every
// argument is checked before the installation is opened, and then either TermResults or
// MarkStatistics runs. Records and figures go to stdout; notices and errors go to stderr.
int runStatsCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    if (sub == QLatin1String("fitness"))
        return runStatsFitnessCommand(words.mid(1));
    if (sub == QLatin1String("graduation"))
        return runStatsGraduation(words.mid(1));
    StatsKind kind;
    if (sub == QLatin1String("term"))
        kind = StatsKind::Term;
    else if (sub == QLatin1String("daily"))
        kind = StatsKind::Daily;
    else if (sub == QLatin1String("attendance"))
        kind = StatsKind::Attendance;
    else {
        printErr(usageOf(StatsKind::Term) + u'\n' + usageOf(StatsKind::Daily) +
                 QStringLiteral("\nusage: orvane-admin stats attendance (as daily)\n") +
                 StatsGraduationUsage());
        return kExitUsage;
    }

    QStringList valueOptions = {"--dir", "--oper", "--kind", "--group-by", "--print", "--out"};
    // Only the term kind registers --png as an option that takes a value.
    if (kind == StatsKind::Term)
        valueOptions << QStringLiteral("--png");
    for (const BoxOption& b : boxOptions())
        valueOptions << b.option;
    const AdminArgs args(words.mid(1), valueOptions);
    if (!args.ok())
        return usageError(kind, args.error());
    if (!args.positional().isEmpty())
        return usageError(kind,
                          QStringLiteral("unexpected argument %1").arg(args.positional().first()));
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto oper = args.value(QStringLiteral("--oper"));
    if (!dir || !oper)
        return usageError(kind, QStringLiteral("--dir and --oper are required"));
    // The number check runs here, before any database work, so StatsOperator only ever converts
    // digits.
    if (*oper != QLatin1String("super")) {
        bool number = false;
        oper->toLongLong(&number);
        if (!number)
            return usageError(kind, QStringLiteral("--oper takes a teacher number or super"));
    }

    // Term defaults to Basic and refuses All; daily and attendance default to All.
    const CourseKind startKind = kind == StatsKind::Term ? CourseKind::Basic : CourseKind::All;
    CourseKind courseKind = startKind;
    if (const auto k = args.value(QStringLiteral("--kind"))) {
        const auto parsed = CourseKindFromWord(*k);
        if (!parsed || (kind == StatsKind::Term && *parsed == CourseKind::All))
            return usageError(kind, QStringLiteral("--kind %1 is not offered").arg(*k));
        courseKind = *parsed;
    }

    QueryConditions conditions = kind == StatsKind::Term ? QueryConditions::termResults()
                                                         : QueryConditions::markStatistics();
    const QString windowCaption = kind == StatsKind::Term ? QStringLiteral("学期学年成绩查询统计")
                                  : kind == StatsKind::Daily
                                      ? QStringLiteral("日常成绩查询统计")
                                      : QStringLiteral("出勤表现成绩查询统计");
    for (const BoxOption& b : boxOptions()) {
        const auto v = args.value(b.option);
        if (!v)
            continue;
        // Each box that is given must exist in the window's conditions, and setValue must accept
        // the value. An XQ value must also be a term, but one made only of spaces skips the term
        // check and goes straight to setValue.
        if (!conditions.hasBox(b.box))
            return usageError(
                kind, QStringLiteral("%1: %2 has no such box").arg(b.option, windowCaption));
        if (b.box == QLatin1String("XQ") && !v->trimmed().isEmpty() && !isTerm(v->trimmed()))
            return usageError(
                kind, QStringLiteral("%1 %2 is not a term (YYYY03 or YYYY09)").arg(b.option, *v));
        if (!conditions.setValue(b.box, *v))
            return usageError(kind,
                              QStringLiteral("%1 %2: not a value the box takes").arg(b.option, *v));
    }

    QStringList groupBy;
    if (const auto g = args.value(QStringLiteral("--group-by"))) {
        QStringList known;
        const QList<StatsColumn>& columns =
            kind == StatsKind::Term
                ? TermResultColumns()
                : MarkStatistics::columns(kind == StatsKind::Daily
                                              ? MarkStatistics::Table::Daily
                                              : MarkStatistics::Table::Attendance);
        for (const StatsColumn& c : columns)
            known << QString::fromLatin1(c.field);
        // Names are trimmed and upper-cased before the lookup, so "xb, nj" becomes XB then NJ in
        // that grouping order. Empty pieces such as the gap in "xb,,nj" are skipped.
        for (const QString& f : g->split(u',', Qt::SkipEmptyParts)) {
            const QString field = f.trimmed().toUpper();
            if (!known.contains(field))
                return usageError(kind, QStringLiteral("--group-by: no column %1").arg(f));
            groupBy << field;
        }
    }

    const auto print = args.value(QStringLiteral("--print"));
    const auto out = args.value(QStringLiteral("--out"));
    const QString printable =
        kind == StatsKind::Term ? QStringLiteral("chart") : QStringLiteral("rates");
    if (print && *print != printable)
        return usageError(kind, QStringLiteral("--print takes %1").arg(printable));
    // --out is needed only by a print, and a print always needs --out.
    if (print.has_value() != out.has_value())
        return usageError(kind, QStringLiteral("--print and --out go together"));
    const auto png = args.value(QStringLiteral("--png"));

    // The window stops before querying without a term; here it is a missing argument.
    if (kind == StatsKind::Term && conditions.value(QStringLiteral("XQ")).isEmpty())
        return usageError(kind, TermPrompt());

    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const auto op = StatsOperator(*dm, *oper);
    if (!op)
        return kExitFailed;
    // The global current operator is set before any service runs, and the query scope is built
    // from the same operator.
    currentOperator() = *op;
    const OperatorCondition scope(*op);
    // out is empty when --print is absent.
    StatsOutput output(out.value_or(QString()));

    if (kind == StatsKind::Term) {
        TermResults results(conditions, courseKind, scope);
        printErr(LargeQueryNotice());
        const TermResults::Outcome outcome = results.run(dm->DBConn());
        if (outcome == TermResults::Outcome::Failed) {
            printErr(NoRecordsText() + u'\n' + results.error());
            return kExitFailed;
        }
        // An empty result is not a failure. The notice is printed, the count, average and four
        // slices are still printed, and the exit code is ok.
        if (results.rows().empty())
            printErr(NoRecordsText());
        Dataset rows;
        results.fill(rows);
        // Only non-null ZF values are added to the sum, while count includes every row. The
        // average is shown with two decimals, rounded half up.
        ExactSum sum;
        for (const TermResultRow& r : results.rows()) {
            printOut(TermResultLine(r));
            if (!r.ZF.isNull())
                sum.add(double(r.ZF.toLongLong()));
        }
        // As the footer prints it.
        printOut(QStringLiteral("count=%1 average=%2")
                     .arg(results.rows().size())
                     .arg(sum.average().value_or(ExactDecimal()).text(2, HalfRule::Up)));
        // Exactly four slices are printed, so TermGrades and gradeCounts must each have at least
        // four entries.
        for (int i = 0; i < 4; ++i)
            printOut(QStringLiteral("slice TC|%1=%2")
                         .arg(TermGrades()[i])
                         .arg(results.gradeCounts()[size_t(i)]));
        printGroups(rows, groupBy, QStringLiteral("ZF"));
        // The chart is printed only when there are rows, but --png saves a chart even for an empty
        // result.
        if (print && !results.rows().empty()) {
            if (!output.printTermChart(results.gradeCounts(), conditions.description()))
                return kExitFailed;
        }
        if (png && !output.saveTermChart(results.gradeCounts(), *png))
            return kExitFailed;
        return kExitOk;
    }

    const MarkStatistics::Table table =
        kind == StatsKind::Daily ? MarkStatistics::Table::Daily : MarkStatistics::Table::Attendance;
    const MarkStatistics stats(table, conditions, courseKind, scope);
    MarkFigures figures;
    // Without a statement no query runs and figures keeps its default value.
    if (stats.hasStatement()) {
        QString error;
        const auto f = stats.figures(dm->DBConn(), &error);
        if (!f) {
            printErr(NoRecordsText() + u'\n' + error);
            return kExitFailed;
        }
        figures = *f;
    }
    if (figures.rows == 0)
        printErr(NoRecordsText());
    printOut(
        QStringLiteral("count=%1 average=%2").arg(figures.rows).arg(twoDecimals(figures.average)));
    printOut(QStringLiteral("rates HGRS=%1 YCRS=%2 SCRS=%3 WCRS=%4 due=%5 tested=%6")
                 .arg(figures.HGRS)
                 .arg(figures.YCRS)
                 .arg(figures.SCRS)
                 .arg(figures.WCRS)
                 .arg(figures.dueRate(), figures.testedRate()));
    // The per-row query is opened only when grouping is asked for, separately from the query
    // behind the figures.
    if (!groupBy.isEmpty() && stats.hasStatement()) {
        Dataset rows;
        rows.setConnection(dm->DBConn(), &dm->dialect());
        if (!stats.openRows(rows)) {
            printErr(rows.lastError());
            return kExitFailed;
        }
        printGroups(rows, groupBy, QStringLiteral("CJ"));
    }
    // 统计合格率 does nothing without rows.
    if (print && figures.rows > 0) {
        // The title combines the institution name from the settings with the description of the
        // conditions.
        const QString title = MarkStatistics::reportTitle(table, appSettings().InstitutionName,
                                                          conditions.description());
        if (!output.printPassRates(figures, title))
            return kExitFailed;
    }
    return kExitOk;
}
