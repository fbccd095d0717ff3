/*
 * Builds the outputs shared by the `orvane-admin stats` commands. The StatsOutput constructor
 * points the console facade at the --out folder. Each print method then counts the documents the
 * facade has recorded, runs the print, and hands that count to reportPrinted. reportPrinted lists
 * the new documents, or fails when there are none. makeStatsApplication must run before any chart
 * or report is drawn, because the drawing needs a QApplication.
 */
#include "admin_stats_output.h"

#include "admin_common.h"

#include "core/config.h"
#include "core/interaction.h"
#include "engine/mark_statistics.h"
#include "engine/term_results.h"
#include "grid/chart_report.h"
#include "grid/pass_rate_report.h"
#include "grid/rating_pie.h"

#include <QApplication>
#include <QDir>

// The platform variable is set before the QApplication is built, so it starts on the offscreen
// platform and needs no display. argc goes by reference because QApplication takes it that way.
std::unique_ptr<QCoreApplication> makeStatsApplication(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

namespace {
ConsoleInteraction* console()
{
    return dynamic_cast<ConsoleInteraction*>(&Interaction::current());
}

// The slices come from TermChartRows, one row per pair it returns, so the chart holds whatever
// slices that function gives for the four counts.
std::unique_ptr<RatingPie> termChart(const std::array<int, 4>& counts)
{
    auto pie = std::make_unique<RatingPie>(TermChartTitle(), TermChartAxisTitle());
    QList<RatingPie::Row> rows;
    for (const auto& [grade, count] : TermChartRows(counts))
        rows.append({grade, count});
    pie->setRows(rows);
    return pie;
}
} // namespace

// An empty folder leaves the facade's print folder as it was and creates no directory. With no
// console facade, nothing is set, and every later reportPrinted call fails.
StatsOutput::StatsOutput(const QString& folder) : m_folder(folder)
{
    if (!m_folder.isEmpty() && console()) {
        QDir().mkpath(m_folder);
        console()->setPrintFolder(m_folder);
    }
}

bool StatsOutput::reportPrinted(qsizetype before) const
{
    ConsoleInteraction* c = console();
    // A missing console counts the same as a print that wrote nothing. For example, if `before`
    // was 3 and printed() still holds 3 entries, the result is false.
    if (!c || c->printed().size() == before) {
        printErr(QStringLiteral("无法写入文件 ") + m_folder);
        return false;
    }
    for (qsizetype i = before; i < c->printed().size(); ++i)
        printOut(
            QStringLiteral("pdf=%1 pages=%2").arg(c->printed()[i].path).arg(c->printed()[i].pages));
    return true;
}

bool StatsOutput::printTermChart(const std::array<int, 4>& counts, const QString& description)
{
    // As 打印统计图: the notice, then the chart with the institution and the conditions.
    printErr(QStringLiteral("请点击窗口中的分栏箭头放大图表后打印!"));
    const auto pie = termChart(counts);
    // The count is taken before the chart is printed, so reportPrinted lists only what this call
    // added.
    const qsizetype before = console() ? console()->printed().size() : 0;
    PrintCharts({{pie.get(), appSettings().InstitutionName + QStringLiteral("\r\n") + description +
                                 QStringLiteral("---") + pie->title()}},
                TermChartTitle());
    return reportPrinted(before);
}

bool StatsOutput::saveTermChart(const std::array<int, 4>& counts, const QString& path)
{
    if (!termChart(counts)->savePng(path, QSize(800, 500))) {
        printErr(QStringLiteral("无法写入文件 ") + path);
        return false;
    }
    printOut(QStringLiteral("png=%1").arg(path));
    return true;
}

bool StatsOutput::printPassRates(const MarkFigures& figures, const QString& title)
{
    // The report gets the four counts from the figures and keeps its default layout, unlike the
    // graduation rates print.
    PassRateReport report;
    report.titleLines = {title};
    report.HGRS = figures.HGRS;
    report.YCRS = figures.YCRS;
    report.SCRS = figures.SCRS;
    report.WCRS = figures.WCRS;
    const qsizetype before = console() ? console()->printed().size() : 0;
    Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
    return reportPrinted(before);
}

bool StatsOutput::printWith(const std::function<void()>& print)
{
    const qsizetype before = console() ? console()->printed().size() : 0;
    print();
    return reportPrinted(before);
}
