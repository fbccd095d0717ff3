// `orvane-admin stats fitness`: the figures and print-outs of 体标测验成绩查询统计, through the
// service the window uses.

#include "admin_common.h"
#include "admin_stats_output.h"

#include "core/config.h"
#include "core/current_operator.h"
#include "core/exact_decimal.h"
#include "core/interaction.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/fitness_stats.h"
#include "engine/group_figures.h"
#include "engine/health_cards.h"
#include "grid/card_jobs.h"
#include "grid/chart_report.h"
#include "grid/fitness_reports.h"
#include "grid/pass_rate_report.h"
#include "grid/rating_pie.h"

#include <QDir>
#include <QRegularExpression>

#include <memory>

namespace {

// Lists every option runStatsFitnessCommand registers, including the print choices it checks.
QString usage()
{
    return QStringLiteral(
        "usage: orvane-admin stats fitness --dir DIR --oper JSID|super [--xy T] [--xh T] "
        "[--zy T] [--nj N] [--bj T] [--xn N] [--xq N] [--xb 男|女] [--mz T] "
        "[--dj 优秀|良好|及格|不及格] [--xzb T] [--x T] [--cc 本科|专科] "
        "[--from YYYY-MM-DD --to YYYY-MM-DD] [--group-by F[,F]] "
        "[--print table|rates|charts|cards|year --out DIR] [--png DIR]");
}

int usageError(const QString& why)
{
    printErr(why);
    printErr(usage());
    return kExitUsage;
}

// Plain C strings, converted to QString at each use in the option loop.
struct BoxOption
{
    const char* option;
    const char* box;
};

// The window's boxes, with the spellings other commands share.
const QList<BoxOption>& boxOptions()
{
    static const QList<BoxOption> options = {
        {"--xy", "XY"},    {"--xh", "XH"},   {"--zy", "ZY"}, {"--nj", "NJ"},
        {"--grade", "NJ"}, {"--bj", "BJ"},   {"--xn", "XN"}, {"--year", "XN"},
        {"--xq", "XQ"},    {"--term", "XQ"}, {"--xb", "XB"}, {"--mz", "MZ"},
        {"--dj", "DJ"},    {"--xzb", "XZB"}, {"--x", "X"},   {"--cc", "CC"},
    };
    return options;
}

// Requires both the exact YYYY-MM-DD shape and a real calendar date: 2023-02-30 matches the
// pattern but is not a valid date, so it yields no value.
std::optional<QDate> dateOf(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// The filled charts as the window shows them.
std::vector<std::unique_ptr<RatingPie>> makeCharts(const FitnessFigures& figures)
{
    std::vector<std::unique_ptr<RatingPie>> pies;
    for (int t = 0; t < kFitnessChartCount; ++t) {
        const FitnessChart& c = FitnessCharts()[size_t(t)];
        auto pie = std::make_unique<RatingPie>(QString::fromUtf8(c.title), QStringLiteral("人数"));
        QList<RatingPie::Row> rows;
        for (const RatingCount& r : figures.charts[size_t(t)])
            rows.append({r.rating, int(r.count)});
        pie->setRows(rows);
        pies.push_back(std::move(pie));
    }
    return pies;
}

} // namespace

// Checks the arguments, then rejects a bad date range before the installation is opened. After
// that it opens the installation, reads the rows and figures under the real operator, and prints
// the rows, footer, figures, cross table and groups. A print or PNG export follows when asked for.
int runStatsFitnessCommand(const QStringList& words)
{
    QStringList valueOptions = {"--dir",      "--oper",  "--from", "--to",
                                "--group-by", "--print", "--out",  "--png"};
    for (const BoxOption& b : boxOptions())
        valueOptions << QString::fromLatin1(b.option);
    const AdminArgs args(words, valueOptions);
    if (!args.ok())
        return usageError(args.error());
    if (!args.positional().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(args.positional().first()));
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto oper = args.value(QStringLiteral("--oper"));
    if (!dir || !oper)
        return usageError(QStringLiteral("--dir and --oper are required"));
    if (*oper != QLatin1String("super")) {
        bool number = false;
        oper->toLongLong(&number);
        if (!number)
            return usageError(QStringLiteral("--oper takes a teacher number or super"));
    }
    // Unlike the other statistics windows, boxes here are not checked with hasBox or as terms;
    // setValue alone decides whether a value is accepted.
    QueryConditions conditions = FitnessStats::conditions();
    for (const BoxOption& b : boxOptions()) {
        const auto v = args.value(QString::fromLatin1(b.option));
        if (v && !conditions.setValue(QString::fromLatin1(b.box), *v))
            return usageError(QStringLiteral("%1 %2: not a value the box takes").arg(b.option, *v));
    }
    const auto from = args.value(QStringLiteral("--from"));
    const auto to = args.value(QStringLiteral("--to"));
    // The two dates go together, and both must parse before the range is built.
    if (from.has_value() != to.has_value())
        return usageError(QStringLiteral("--from and --to go together"));
    std::optional<std::pair<QDate, QDate>> dates;
    if (from) {
        const auto start = dateOf(*from);
        const auto end = dateOf(*to);
        if (!start || !end)
            return usageError(QStringLiteral("--from and --to take dates YYYY-MM-DD"));
        dates = std::make_pair(*start, *end);
    }
    QStringList groupBy;
    if (const auto g = args.value(QStringLiteral("--group-by"))) {
        QStringList known;
        for (const StatsColumn& c : FitnessColumns())
            known << QString::fromLatin1(c.field);
        for (const QString& f : g->split(u',', Qt::SkipEmptyParts)) {
            const QString field = f.trimmed().toUpper();
            if (!known.contains(field))
                return usageError(QStringLiteral("--group-by: no column %1").arg(f));
            groupBy << field;
        }
    }
    const auto print = args.value(QStringLiteral("--print"));
    const auto out = args.value(QStringLiteral("--out"));
    static const QStringList printable = {"table", "rates", "charts", "cards", "year"};
    if (print && !printable.contains(*print))
        return usageError(QStringLiteral("--print takes table, rates, charts, cards or year"));
    if (print.has_value() != out.has_value())
        return usageError(QStringLiteral("--print and --out go together"));
    const auto png = args.value(QStringLiteral("--png"));

    // This instance uses an empty operator only so that dateError can reject the range before the
    // installation is opened. The queries run through scoped below.
    const FitnessStats stats(conditions, OperatorCondition(CurrentOperator{}), dates);
    if (const QString error = stats.dateError(); !error.isEmpty()) {
        printErr(error);
        return kExitFailed;
    }

    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const auto op = StatsOperator(*dm, *oper);
    if (!op)
        return kExitFailed;
    currentOperator() = *op;
    const FitnessStats scoped(conditions, OperatorCondition(*op), dates);

    printErr(LargeQueryNotice());
    Dataset rows;
    rows.setConnection(dm->DBConn(), &dm->dialect());
    FitnessFigures figures;
    // Without a statement, rows is never opened, so the isOpen check below makes count 0 and
    // figures keeps its default.
    if (scoped.hasStatement()) {
        if (!scoped.openRows(rows, dm->DBConn())) {
            printErr(QStringLiteral("没有满足条件的记录!") + u'\n' + rows.lastError());
            return kExitFailed;
        }
        QString error;
        const auto f = scoped.figures(dm->DBConn(), &error);
        if (!f) {
            printErr(QStringLiteral("没有满足条件的记录!") + u'\n' + error);
            return kExitFailed;
        }
        figures = *f;
    }
    const int count = rows.isOpen() ? rows.rowCount() : 0;
    if (count == 0)
        printErr(QStringLiteral("没有满足条件的记录!"));

    ExactSum sum;
    // The ZF index is looked up once, before the loop; when count is 0 the loop does not run and
    // the index is never used.
    const int zf = rows.fieldIndex(u"ZF");
    for (int r = 0; r < count; ++r) {
        printOut(FitnessRowLine(rows, r));
        if (!rows.value(r, zf).isNull())
            sum.add(rows.value(r, zf).toDouble());
    }
    // As the footer prints it.
    printOut(QStringLiteral("count=%1 average=%2")
                 .arg(count)
                 .arg(sum.average().value_or(ExactDecimal()).text(2, HalfRule::Up)));
    for (const QString& line : FitnessFiguresLines(figures))
        printOut(line);
    // The cross table and its lines are built from figures even when there are no rows.
    const RatingCrossTable table = RatingCrossTable::of(figures.tableCells());
    for (const QString& line : FitnessTableLines(table))
        printOut(line);
    if (count > 0) {
        // Groups are printed only when rows were read.
        for (const GroupFigure& g : GroupFigures(rows, groupBy, QStringLiteral("ZF"))) {
            QStringList path;
            for (qsizetype i = 0; i < g.values.size(); ++i)
                path << groupBy[i] + u'=' + g.values[i];
            printOut(QStringLiteral("group %1 count=%2 average=%3")
                         .arg(path.join(u'|'))
                         .arg(g.count)
                         .arg(QString::number(g.average.value_or(0), 'f', 2)));
        }
    }

    StatsOutput output(out.value_or(QString()));
    const QString institution = appSettings().InstitutionName;
    // Every print needs rows, as the window's buttons do.
    if (print && count > 0) {
        // printed stays true for branches that only print a notice, such as cards without NJ or
        // year without XN or XZB, so those paths exit ok.
        bool printed = true;
        if (*print == QLatin1String("rates")) {
            // printWith runs the lambda, which captures figures, scoped and institution by
            // reference. The result is read as success or failure.
            printed = output.printWith([&] {
                PassRateReport report;
                if (!scoped.dateCaption().isEmpty())
                    report.titleLines << scoped.dateCaption();
                report.titleLines << institution + scoped.conditionCaption() +
                                         QStringLiteral("体标成绩合格率统计表");
                report.HGRS = figures.HGRS;
                report.YCRS = figures.YCRS;
                report.SCRS = figures.SCRS;
                report.WCRS = figures.WCRS;
                Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
            });
        } else if (*print == QLatin1String("charts")) {
            printErr(QStringLiteral("请点击窗口中的分栏箭头放大图表后打印!"));
            // The pies are built outside the lambda and stay alive through printing, because pages
            // holds raw pointers from pie.get().
            const auto pies = makeCharts(figures);
            printed = output.printWith([&] {
                QList<ChartPrint> pages;
                for (const auto& pie : pies)
                    pages.append({pie.get(), scoped.dateCaption() + QStringLiteral("\r\n") +
                                                 institution + QStringLiteral("\r\n") +
                                                 scoped.conditionCaption() + QStringLiteral("---") +
                                                 pie->title()});
                PrintCharts(pages, QStringLiteral("体标测验成绩统计图"));
            });
        } else if (*print == QLatin1String("table")) {
            printed = output.printWith([&] {
                StatisticsTableReport report(scoped.dateCaption(),
                                             institution + scoped.conditionCaption(), table);
                Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
            });
        } else if (*print == QLatin1String("cards")) {
            // Cards need a grade. forGrade receives that grade as a number together with the full
            // condition text, the bind values and the operator scope.
            if (conditions.value(QStringLiteral("NJ")).isEmpty()) {
                printErr(QStringLiteral("打印体质健康卡时请按年级查询！"));
            } else {
                QString error;
                const auto cards = HealthCards::forGrade(
                    dm->DBConn(), conditions.value(QStringLiteral("NJ")).toInt(),
                    conditions.conditionText(), conditions.bindValues(), OperatorCondition(*op),
                    &error);
                if (!cards) {
                    printErr(error);
                    return kExitFailed;
                }
                // When no cards are returned nothing is printed, and the command still exits ok.
                if (!cards->isEmpty())
                    printed = output.printWith([&] {
                        PrintCardsInJobs(
                            Interaction::current(), *cards, QStringLiteral("体质健康卡"),
                            [&institution](const QList<HealthCard>& job) {
                                return std::make_unique<FourYearCardReport>(institution, job);
                            });
                    });
            }
        } else if (*print == QLatin1String("year")) {
            const QString xn = conditions.value(QStringLiteral("XN"));
            const QString xq = conditions.value(QStringLiteral("XQ"));
            const QString peClass = conditions.value(QStringLiteral("XZB"));
            if (xn.isEmpty()) {
                printErr(QStringLiteral("请录入学年！"));
            } else if (peClass.isEmpty()) {
                printErr(QStringLiteral("请选择体育部班级！"));
            } else if (OperatorCondition(*op).scope() == OperatorScope::Own) {
                QString error;
                const auto yearRows = FitnessStats::yearTableRows(
                    dm->DBConn(), xn.toInt(),
                    xq.isEmpty() ? std::nullopt : std::optional<int>(xq.toInt()), peClass,
                    OperatorCondition(*op), &error);
                if (!yearRows) {
                    printErr(error);
                    return kExitFailed;
                }
                printed = output.printWith([&] {
                    YearSubmissionReport report(
                        YearSubmissionReport::titleFor(institution, xn.toInt()),
                        op->CurOperId + op->CurOperName, xq, peClass, *yearRows);
                    Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
                });
            }
        }
        if (!printed)
            return kExitFailed;
    }
    // PNG export runs whether or not --print was given and even with no rows. Charts without a
    // column are skipped; the others are saved at 800×500 under the column name plus .png, and
    // each written path is printed.
    if (png) {
        QDir().mkpath(*png);
        const auto pies = makeCharts(figures);
        for (int t = 0; t < kFitnessChartCount; ++t) {
            const char* column = FitnessCharts()[size_t(t)].column;
            if (!column)
                continue;
            const QString path = QDir(*png).filePath(QString::fromLatin1(column) + ".png");
            if (!pies[size_t(t)]->savePng(path, QSize(800, 500))) {
                printErr(QStringLiteral("无法写入文件 ") + path);
                return kExitFailed;
            }
            printOut(QStringLiteral("png=%1").arg(path));
        }
    }
    return kExitOk;
}
