/*
 * Lays out the pass-rate table on one A4 portrait page. cellTexts turns the counts into the header
 * rows and the data row, and paint draws the title lines and then the table from those same texts,
 * so the page and the texts callers read always agree. paint first gives the device pageLayout's
 * size and margins, so its width is the printable width. It reports one page, or 0 when no painter
 * can start on the device; WriteReportPdf treats 0 as a failure and removes the file.
 */
#include "pass_rate_report.h"

#include "core/percent_text.h"
#include "grid/report_fonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

QPageLayout PassRateReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QString PassRateReport::documentTitle() const
{
    // With no title lines the document still gets a name, the table's own.
    return titleLines.isEmpty() ? QStringLiteral("合格率统计表") : titleLines.last();
}

QList<QStringList> PassRateReport::cellTexts() const
{
    // TestedOnly gives two rows of three texts, as paint's three-column loop expects.
    if (layout == Layout::TestedOnly)
        return {{QStringLiteral("实测合格人数"), QStringLiteral("实测人数"),
                 QStringLiteral("实测合格率")},
                {QString::number(HGRS), QString::number(ZRS), PercentText(HGRS, ZRS)}};
    // The first header row has three texts because its last one spans both header rows; the second
    // header row therefore has six and the data row seven.
    return {{QStringLiteral("应测合格"), QStringLiteral("实测合格"), QStringLiteral("未测人数")},
            {QStringLiteral("实测合格人数"), QStringLiteral("应测人数"),
             QStringLiteral("应测合格率"), QStringLiteral("实测合格人数"),
             QStringLiteral("实测人数"), QStringLiteral("实测合格率")},
            {QString::number(HGRS), QString::number(YCRS), PercentText(HGRS, YCRS),
             QString::number(HGRS), QString::number(SCRS), PercentText(HGRS, SCRS),
             QString::number(WCRS)}};
}

int PassRateReport::paint(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    QPainter painter(&device);
    // Without an active painter nothing is drawn, and the 0 pages make the caller report failure.
    if (!painter.isActive())
        return 0;
    // Device units per millimetre: at 300 dpi that is 300 / 25.4 ≈ 11.81, so the 0.25 mm pen is
    // about 2.95 units wide.
    const double mm = device.logicalDpiX() / 25.4;
    const double width = device.width();
    const QFont titleFont = ReportFont(QStringLiteral("楷体_GB2312"), 21, true);
    const QFont cellFont = ReportFont(QStringLiteral("宋体"), 12);
    const double titleHeight = QFontMetricsF(titleFont, &device).height();
    const double titleLine = titleHeight * 1.5;
    const double row = QFontMetricsF(cellFont, &device).height() * 2.2;
    painter.setPen(QPen(Qt::black, 0.25 * mm));

    double y = 0;
    painter.setFont(titleFont);
    for (const QString& line : titleLines) {
        // A title of many filled boxes wraps: its rows get the room they need, none is cut.
        const QRectF wrapped =
            painter.boundingRect(QRectF(0, 0, width, titleHeight), Qt::TextWordWrap, line);
        const double height = std::max(titleLine, wrapped.height() + titleLine - titleHeight);
        painter.drawText(QRectF(0, y, width, height), Qt::AlignCenter | Qt::TextWordWrap, line);
        y += height;
    }
    // Half a table row of space separates the title from the table.
    y += row * 0.5;

    painter.setFont(cellFont);
    const auto cell = [&](const QRectF& r, const QString& text) {
        painter.drawRect(r);
        painter.drawText(r, Qt::AlignCenter, text);
    };
    const QList<QStringList> texts = cellTexts();
    if (layout == Layout::TestedOnly) {
        const double w = width / 3;
        for (int c = 0; c < 3; ++c) {
            cell(QRectF(c * w, y, w, row), texts[0][c]);
            cell(QRectF(c * w, y + row, w, row), texts[1][c]);
        }
        return 1;
    }
    // Seven equal columns: each group header spans three, and 未测人数 spans one column and both
    // header rows.
    const double w = width / 7;
    cell(QRectF(0, y, 3 * w, row), texts[0][0]);
    cell(QRectF(3 * w, y, 3 * w, row), texts[0][1]);
    // This cell is drawn two rows tall, so the second header row only fills the first six columns.
    cell(QRectF(6 * w, y, w, 2 * row), texts[0][2]);
    for (int c = 0; c < 6; ++c)
        cell(QRectF(c * w, y + row, w, row), texts[1][c]);
    for (int c = 0; c < 7; ++c)
        cell(QRectF(c * w, y + 2 * row, w, row), texts[2][c]);
    return 1;
}
