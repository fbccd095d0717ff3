#pragma once

#include "grid/report_pdf.h"

#include <QList>
#include <QString>

class RatingPie;

// Charts printed on landscape A4 (margins 10 mm), one chart per page, as they show their
// titles now.
class ChartReport : public PagedReport
{
public:
    QList<const RatingPie*> charts;
    QString title; // what a saved copy is named after

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    QString documentTitle() const override { return title; }
};

// 打印统计图: prints the charts at once on the default printer (the facade's printDirect), each
// with the first line of its title replaced by `firstLine` for the print and put back after
// it, so a second print shows the same title. False when nothing was printed.
struct ChartPrint
{
    RatingPie* chart;
    QString firstLine;
};
bool PrintCharts(const QList<ChartPrint>& charts, const QString& jobName);
