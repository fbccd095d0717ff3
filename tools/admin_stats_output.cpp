#include "admin_stats_output.h"

#include "admin_common.h"

StatsOutput::StatsOutput(const QString& folder) : m_folder(folder) {}

bool StatsOutput::printTermChart(const std::array<int, 4>&, const QString&)
{
    printErr(QStringLiteral("printing is not built yet"));
    return false;
}

bool StatsOutput::saveTermChart(const std::array<int, 4>&, const QString&)
{
    printErr(QStringLiteral("printing is not built yet"));
    return false;
}

bool StatsOutput::printPassRates(const MarkFigures&, const QString&)
{
    printErr(QStringLiteral("printing is not built yet"));
    return false;
}
