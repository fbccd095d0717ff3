// `orvane-admin stats graduation`: the figures and prints of 毕业班体标平均成绩查询统计 through
// the service the window uses.

#include "admin_common.h"
#include "admin_stats_output.h"

#include "core/config.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/graduation_averages.h"
#include "engine/group_figures.h"
#include "engine/health_cards.h"
#include "grid/card_jobs.h"
#include "grid/chart_report.h"
#include "grid/fitness_reports.h"
#include "grid/pass_rate_report.h"
#include "grid/rating_pie.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Printed after every argument error and returned by StatsGraduationUsage. --by must be four
// digits from 2003 up, and --print needs --out.
const QString kUsage = QStringLiteral(
    "usage: orvane-admin stats graduation --dir DIR --oper JSID|super --nj GRADE --cc 本科|专科 "
    "--by YEAR [--list all|pass|fail] [--xy T] [--zy T] [--x T] [--bj T] [--xh T] [--xb 男|女] "
    "[--mz T] [--group-by F[,F]] [--print rates|chart|cards --out DIR] [--png FILE]");

// Every argument problem ends here with kExitUsage, before any installation is opened.
int usageError(const QString& why)
{
    printErr(why);
    printErr(kUsage);
    return kExitUsage;
}

// Ties a command-line option to the name of the query-condition box it fills.
struct BoxOption
{
    const char* option;
    const char* box;
};
// Each entry also becomes a value-taking option in runStatsGraduation. --nj and --grade both fill
// NJ and are applied in table order, --nj first.
const BoxOption kBoxes[] = {
    {"--nj", "NJ"}, {"--grade", "NJ"}, {"--cc", "CCC"}, {"--xy", "XY"}, {"--zy", "ZY"},
    {"--x", "X"},   {"--bj", "BJ"},    {"--xh", "XH"},  {"--xb", "XB"}, {"--mz", "MZ"},
};

ConsoleInteraction* console()
{
    // Gives null when the current interaction is not the console one; the print helpers then
    // report that nothing was written.
    return dynamic_cast<ConsoleInteraction*>(&Interaction::current());
}

// Runs a print and writes a "pdf=PATH pages=N" line per document it wrote.
bool printed(const std::function<void()>& print, const QString& folder)
{
    // Counts the documents recorded before the print, so only new ones are listed. For example,
    // with 2 recorded before and 4 after, lines are written for entries 2 and 3. No console, or no
    // new entry, is a failure.
    ConsoleInteraction* c = console();
    const qsizetype before = c ? c->printed().size() : 0;
    print();
    if (!c || c->printed().size() == before) {
        printErr(QStringLiteral("无法写入文件 ") + folder);
        return false;
    }
    for (qsizetype i = before; i < c->printed().size(); ++i)
        printOut(
            QStringLiteral("pdf=%1 pages=%2").arg(c->printed()[i].path).arg(c->printed()[i].pages));
    return true;
}

std::unique_ptr<RatingPie> bandChart(const GraduationAverages& g)
{
    auto pie = std::make_unique<RatingPie>(GraduationChartTitle(), QStringLiteral("人数"));
    QList<RatingPie::Row> rows;
    // With no rows, the pie gets an empty row list rather than four zero slices. Both --print
    // chart and --png draw through this.
    if (!g.rows().empty()) {
        for (int i = 0; i < 4; ++i)
            rows.append({GraduationBands()[i], g.bandCounts()[size_t(i)]});
    }
    pie->setRows(rows);
    return pie;
}

} // namespace

int runStatsGraduation(const QStringList& words)
{
    // The kBoxes options are appended below, so every condition box also takes a value.
    QStringList valueOptions = {"--dir",      "--oper",  "--by",  "--list",
                                "--group-by", "--print", "--out", "--png"};
    for (const BoxOption& b : kBoxes)
        valueOptions << QString::fromLatin1(b.option);
    const AdminArgs args(words, valueOptions);
    if (!args.ok())
        return usageError(args.error());
    // The command takes no bare words; the first one found is named in the error.
    if (!args.positional().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(args.positional().first()));
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto oper = args.value(QStringLiteral("--oper"));
    const auto by = args.value(QStringLiteral("--by"));
    if (!dir || !oper || !by)
        return usageError(QStringLiteral("--dir, --oper and --by are required"));
    if (*oper != QLatin1String("super")) {
        bool number = false;
        // Only the parse result matters: any number that toLongLong accepts passes as a teacher
        // number, and "super" skips the check.
        oper->toLongLong(&number);
        if (!number)
            return usageError(QStringLiteral("--oper takes a teacher number or super"));
    }
    // The window's spin box: 2003 to 9999.
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    // The regex allows exactly four digits, which caps the year at 9999. Only the lower bound
    // needs the toInt test: "2002" fails here and "12345" fails the match.
    if (!year.match(*by).hasMatch() || by->toInt() < 2003)
        return usageError(QStringLiteral("--by %1 is not a year from 2003 to 9999").arg(*by));

    GraduationList list = GraduationList::All;
    // --list is optional and leaves All when absent. Any word other than all, pass or fail is a
    // usage error.
    if (const auto l = args.value(QStringLiteral("--list"))) {
        if (*l == QLatin1String("pass"))
            list = GraduationList::Pass;
        else if (*l == QLatin1String("fail"))
            list = GraduationList::Fail;
        else if (*l != QLatin1String("all"))
            return usageError(QStringLiteral("--list takes all, pass or fail"));
    }

    QueryConditions conditions = GraduationAverages::conditions();
    // BY is always set from --by. Each box option that is present must be accepted by setValue, or
    // the command stops with a usage error.
    conditions.setValue(QStringLiteral("BY"), *by);
    for (const BoxOption& b : kBoxes) {
        const auto v = args.value(QString::fromLatin1(b.option));
        if (v && !conditions.setValue(QString::fromLatin1(b.box), *v))
            return usageError(QStringLiteral("%1 %2: not a value the box takes")
                                  .arg(QString::fromLatin1(b.option), *v));
    }

    QStringList groupBy;
    if (const auto g = args.value(QStringLiteral("--group-by"))) {
        QStringList known;
        for (const StatsColumn& c : GraduationColumns())
            known << QString::fromLatin1(c.field);
        // Fields are split on commas with empty pieces skipped, then trimmed and uppercased. For
        // example, "xy, zy" becomes XY and ZY, and each must name a GraduationColumns field. The
        // error quotes the piece as typed.
        for (const QString& f : g->split(u',', Qt::SkipEmptyParts)) {
            const QString field = f.trimmed().toUpper();
            if (!known.contains(field))
                return usageError(QStringLiteral("--group-by: no column %1").arg(f));
            groupBy << field;
        }
    }
    const auto print = args.value(QStringLiteral("--print"));
    const auto out = args.value(QStringLiteral("--out"));
    if (print && *print != QLatin1String("rates") && *print != QLatin1String("chart") &&
        *print != QLatin1String("cards"))
        return usageError(QStringLiteral("--print takes rates, chart or cards"));
    // One without the other is refused, so a print always has a folder.
    if (print.has_value() != out.has_value())
        return usageError(QStringLiteral("--print and --out go together"));
    const auto png = args.value(QStringLiteral("--png"));

    // The window's stops before the query.
    GraduationAverages averages(conditions, list, OperatorCondition(CurrentOperator()));
    // The check runs on the conditions alone, with whatever operator is current, so a missing
    // grade or level is refused before the installation is opened.
    switch (averages.check()) {
    case GraduationAverages::Outcome::NoGrade:
        printErr(QStringLiteral("请输入年级"));
        return kExitFailed;
    case GraduationAverages::Outcome::NoLevel:
        printErr(QStringLiteral("请选择层次!"));
        return kExitFailed;
    case GraduationAverages::Outcome::BadStudyLength:
        printErr(GraduationAverages::studyLengthError());
        return kExitFailed;
    default:
        break;
    }

    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    // StatsOperator gives nothing after it has said why, so only the exit code is left to return
    // here.
    const auto op = StatsOperator(*dm, *oper);
    if (!op)
        return kExitFailed;
    // The current operator is set before the query, and the averages are rebuilt so the query
    // carries this operator's condition instead of the one used for the check.
    currentOperator() = *op;
    averages = GraduationAverages(conditions, list, OperatorCondition(*op));
    printErr(LargeQueryNotice());
    const GraduationAverages::Outcome outcome = averages.run(dm->DBConn());
    // Only Failed stops the command. An empty result prints the no-records text and then still
    // prints count=0, the rates and the four slices.
    if (outcome == GraduationAverages::Outcome::Failed) {
        printErr(NoRecordsText() + u'\n' + averages.error());
        return kExitFailed;
    }
    if (averages.rows().empty())
        printErr(NoRecordsText());
    for (const GraduationRow& r : averages.rows())
        printOut(GraduationLine(r));
    printOut(QStringLiteral("count=%1").arg(averages.rows().size()));
    printOut(QStringLiteral("rates HGRS=%1 ZRS=%2 rate=%3")
                 .arg(averages.HGRS())
                 .arg(averages.ZRS())
                 .arg(averages.passRate()));
    for (int i = 0; i < 4; ++i)
        printOut(QStringLiteral("slice TC|%1=%2")
                     .arg(GraduationBands()[i])
                     .arg(averages.bandCounts()[size_t(i)]));
    if (!groupBy.isEmpty()) {
        Dataset rows;
        averages.fill(rows);
        // Rows are grouped by the --group-by fields and averaged over PJCJ. Each line names its
        // path, such as XY=a|ZY=b, and a group with no average prints 0.00.
        for (const GroupFigure& g : GroupFigures(rows, groupBy, QStringLiteral("PJCJ"))) {
            QStringList path;
            for (qsizetype i = 0; i < g.values.size(); ++i)
                path << groupBy[i] + u'=' + g.values[i];
            printOut(QStringLiteral("group %1 count=%2 average=%3")
                         .arg(path.join(u'|'))
                         .arg(g.count)
                         .arg(QString::number(g.average.value_or(0), 'f', 2)));
        }
    }

    // caption describes the conditions. cTitle prefixes the institution name and is used only for
    // the rates title, while the chart builds its own heading from caption.
    const QString caption = conditions.description();
    const QString cTitle = appSettings().InstitutionName + caption;
    // Every print needs rows, as the window's buttons do.
    if (print && !averages.rows().empty()) {
        // The folder is created and handed to the facade only when a console exists; otherwise
        // printed() reports a failure.
        if (console()) {
            QDir().mkpath(*out);
            console()->setPrintFolder(*out);
        }
        bool ok = true;
        if (*print == QLatin1String("rates")) {
            PassRateReport report;
            // TestedOnly layout with just the pass and total counts, unlike the four-count report
            // StatsOutput prints for term results.
            report.layout = PassRateReport::Layout::TestedOnly;
            report.titleLines = {GraduationRatesTitle(cTitle)};
            report.HGRS = averages.HGRS();
            report.ZRS = averages.ZRS();
            ok = printed(
                [&] { Interaction::current().showPrintPreview(report, report.documentTitle()); },
                *out);
        } else if (*print == QLatin1String("chart")) {
            printErr(QStringLiteral("请点击窗口中的分栏箭头放大图表后打印!"));
            const auto pie = bandChart(averages);
            ok = printed(
                [&] {
                    PrintCharts(
                        {{pie.get(), appSettings().InstitutionName + QStringLiteral("\r\n") +
                                         caption + QStringLiteral("---") + pie->title()}},
                        GraduationChartTitle());
                },
                *out);
        } else {
            // 打印体质健康卡: the seven-year card of every listed student, in jobs of 50.
            QStringList students;
            for (const GraduationRow& r : averages.rows())
                students << r.XH;
            QString error;
            const auto cards = HealthCards::forStudents(
                dm->DBConn(), conditions.value(QStringLiteral("NJ")).toInt(), students,
                OperatorCondition(*op), &error);
            if (!cards) {
                printErr(error);
                return kExitFailed;
            }
            const QString institution = appSettings().InstitutionName;
            // institution is captured by reference; it outlives the lambda because printed() runs
            // it before returning. Each job from PrintCardsInJobs becomes one SevenYearCardReport.
            ok = printed(
                [&] {
                    PrintCardsInJobs(
                        Interaction::current(), *cards, QStringLiteral("体质健康卡"),
                        [&institution](
                            const QList<HealthCard>& job) -> std::unique_ptr<ReportDocument> {
                            return std::make_unique<SevenYearCardReport>(institution, job);
                        });
                },
                *out);
        }
        // A failed print returns before --png, so no PNG is written in that case.
        if (!ok)
            return kExitFailed;
    }
    if (png) {
        // The PNG's directory is created first, and the chart is rebuilt from the same counts at
        // 800×500.
        QDir().mkpath(QFileInfo(*png).absolutePath());
        if (!bandChart(averages)->savePng(*png, QSize(800, 500))) {
            printErr(QStringLiteral("无法写入文件 ") + *png);
            return kExitFailed;
        }
        printOut(QStringLiteral("png=%1").arg(*png));
    }
    return kExitOk;
}

QString StatsGraduationUsage()
{
    return kUsage;
}
