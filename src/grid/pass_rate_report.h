#pragma once

#include "grid/report_pdf.h"

#include <QString>
#include <QStringList>

class QPainter;

// The pass-rate table of the statistics windows, on one A4 portrait page (margins 10 mm). It is
// handed the counts and the title lines; the caller computes the counts with the service its
// window uses. Rates are computed from the integer counts ("-" when the divisor is 0).
class PassRateReport : public PagedReport
{
public:
    enum class Layout {
        // 合格率 of the daily and attendance marks and of the fitness test: "应测合格" over
        // 实测合格人数, 应测人数, 应测合格率; "实测合格" over 实测合格人数, 实测人数, 实测合格率;
        // 未测人数 over both header lines; one row of HGRS, YCRS, rate, HGRS, SCRS, rate, WCRS.
        DueAndTested,
        // The graduating classes' averages: 实测合格人数, 实测人数, 实测合格率 over HGRS, ZRS,
        // rate.
        TestedOnly,
    };

    Layout layout = Layout::DueAndTested;
    QStringList titleLines; // bold 楷体_GB2312, 21 pixels, centred
    qint64 HGRS = 0;
    qint64 YCRS = 0;
    qint64 SCRS = 0;
    qint64 WCRS = 0;
    qint64 ZRS = 0; // TestedOnly: the students counted

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    // The last title line (the table's name with the conditions).
    QString documentTitle() const override;

    // The header rows and the data row as the page shows them (tests and the find box).
    QList<QStringList> cellTexts() const;
};
