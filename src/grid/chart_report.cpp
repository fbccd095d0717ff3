/*
 * Prints rating pie charts through a paged report, one chart per page. Each chart gets a temporary
 * first title line for the print and has its own title put back afterwards.
 */
#include "chart_report.h"

#include "core/interaction.h"
#include "grid/rating_pie.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <utility>

QPageLayout ChartReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

int ChartReport::paint(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    QPainter painter(&device);
    // When the painter could not start or there are no charts, the result is 0 pages.
    if (!painter.isActive() || charts.isEmpty())
        return 0;
    const QRectF page(0, 0, device.width(), device.height());
    // Laid out as on a window pane of the page's shape, then scaled to the page, so the texts
    // print larger than they show on the screen.
    const QSizeF screen(840, 840 * 190 / 277.0);
    int pages = 0;
    for (const RatingPie* chart : charts) {
        if (pages++ > 0)
            device.newPage();
        chart->paintChart(painter, page, screen);
    }
    return pages;
}

bool PrintCharts(const QList<ChartPrint>& charts, const QString& jobName)
{
    ChartReport report;
    report.title = jobName;
    QList<std::pair<RatingPie*, QString>> saved;
    for (const ChartPrint& c : charts) {
        const QString title = c.chart->title();
        saved.append({c.chart, title});
        // CRLF is normalised to LF before splitting, so both line endings split alike. A one-line
        // title is replaced whole, and the result is joined with CRLF.
        QStringList lines =
            QString(title).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        lines[0] = c.firstLine;
        c.chart->setTitle(lines.join(QStringLiteral("\r\n")));
        report.charts.append(c.chart);
    }
    // The saved titles are restored whether printing succeeded or not.
    const bool printed = Interaction::current().printDirect(report, jobName);
    for (const auto& [chart, title] : std::as_const(saved))
        chart->setTitle(title);
    return printed;
}
