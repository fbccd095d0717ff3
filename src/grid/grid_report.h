#pragma once

#include "grid/report_pdf.h"

#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

// A printed grid: title lines, the visible columns under their bands, the rows as displayed
// (group rows included) and the footer line, on A4 pages with 12.7 mm margins.
//
// Columns are as wide as their widest text, so no cell is cut. The page is portrait when the
// columns fit, else landscape, with the text made smaller down to 7 pt; when they still do not
// fit, the columns are split over several pages, as spreadsheet programs do: all rows of the
// first columns, then all rows of the next ones, the repeated columns printed on every page.
class GridReport : public PagedReport
{
public:
    struct Column
    {
        QString caption;
        bool alignRight = false;
        QString band = {};   // consecutive columns with the same band share one band cell
        bool repeat = false; // printed on every page of a split (the columns naming the row)
    };
    struct Row
    {
        bool isGroup = false;
        int level = 0;
        QString groupText;
        QStringList cells;
    };

    QStringList titleLines;
    QList<Column> columns;
    QList<Row> rows;
    QStringList footers; // one per column; empty when no column has a footer

    // Paints every page onto the device (a printer or a PDF writer); the number of pages.
    int paint(QPagedPaintDevice& device) const override;
    // A4 with the margins, portrait or landscape as the columns need.
    QPageLayout pageLayout() const override;
    // The window's title text: the second title line (the first is the institution).
    QString documentTitle() const override;

    static constexpr double kMarginMm = 12.7;
    static constexpr double kBodyPoints = 9;
    static constexpr double kSmallestPoints = 7;
    // A text column wider than this at the body size is cut with "…" (long remarks).
    static constexpr double kWidestColumnMm = 70;
};
