#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

struct CurrentOperator;
class TFDM;

// The operator of --oper: his teacher number and position, or the super operator; nothing
// after saying why.
std::optional<CurrentOperator> StatsOperator(TFDM& dm, const QString& oper);

// stats graduation (the words after "graduation") and its usage line.
int runStatsGraduation(const QStringList& words);
QString StatsGraduationUsage();

struct MarkFigures;

// What `orvane-admin stats` prints and draws: the documents go through the console facade into
// the --out folder (01.pdf, 02.pdf, ...), one "pdf=PATH pages=N" line each.
class StatsOutput
{
public:
    explicit StatsOutput(const QString& folder);

    // 打印统计图 of the term results: the notice, then the chart on landscape A4.
    bool printTermChart(const std::array<int, 4>& counts, const QString& description);
    // The term results' chart as a PNG.
    bool saveTermChart(const std::array<int, 4>& counts, const QString& path);
    // 统计合格率: the pass-rate report.
    bool printPassRates(const MarkFigures& figures, const QString& title);

    // Runs a print (anything that prints through the facade) and lists what it wrote; false
    // when nothing was written.
    bool printWith(const std::function<void()>& print);

private:
    // Prints a line per document written since `before`; false when none was.
    bool reportPrinted(qsizetype before) const;

    QString m_folder;
};
