#include "admin_stats_output.h"

#include "admin_common.h"

#include "engine/term_results.h"
#include "grid/rating_pie.h"

#include <QApplication>

std::unique_ptr<QCoreApplication> makeStatsApplication(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

StatsOutput::StatsOutput(const QString& folder) : m_folder(folder) {}

bool StatsOutput::printTermChart(const std::array<int, 4>&, const QString&)
{
    printErr(QStringLiteral("printing is not built yet"));
    return false;
}

bool StatsOutput::saveTermChart(const std::array<int, 4>& counts, const QString& path)
{
    RatingPie pie(TermChartTitle(), TermChartAxisTitle());
    QList<RatingPie::Row> rows;
    for (const auto& [grade, count] : TermChartRows(counts))
        rows.append({grade, count});
    pie.setRows(rows);
    if (!pie.savePng(path, QSize(800, 500))) {
        printErr(QStringLiteral("写入文件失败: %1").arg(path));
        return false;
    }
    printOut(QStringLiteral("png=%1").arg(path));
    return true;
}

bool StatsOutput::printPassRates(const MarkFigures&, const QString&)
{
    printErr(QStringLiteral("printing is not built yet"));
    return false;
}
