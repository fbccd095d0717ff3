/*
 * Lays out and paints a GridReport onto paged devices. A Planner measures the texts that decide
 * each column's width once, at the body size. Its plan then picks one of three layouts: portrait,
 * landscape with the text shrunk in half-point steps, or the columns split into slices that each
 * fill a landscape page. paint applies that layout to the device before opening a painter, works
 * out the row breaks once, and draws every slice through all its pages down. pageLayout runs the
 * same planning against a throwaway PDF writer, so the orientation is known without painting
 * anything.
 */
#include "grid_report.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <numeric>

namespace {
// WenQuanYi Zen Hei prints every Chinese character and extracts back to the same text.
QFont reportFont(double points, bool bold)
{
    // Several families are listed so that a later one is used when an earlier one is not
    // installed; the size is in points, so the text scales with the device's resolution.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("SimSun")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QPageLayout a4Layout(QPageLayout::Orientation orientation)
{
    // The margins are equal on all four sides and given in millimetres; the paint rect excludes
    // them, so every coordinate in paint starts at the top-left margin corner.
    const double m = GridReport::kMarginMm;
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

// The texts that decide a column's width: its caption, its footer and its widest cell
// (found once at the body size; widths scale with the font).
struct ColumnTexts
{
    QString caption;
    QString footer;
    QString widest;
};

// Where the columns go: page orientation, text size, the width of every column and the
// columns printed on each page across.
struct Plan
{
    // points stays at kBodyPoints unless a smaller size made every column fit landscape; slices
    // holds one list of all columns unless the columns had to be split.
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double points = GridReport::kBodyPoints;
    QList<double> widths;
    QList<QList<int>> slices;
};

class Planner
{
public:
    // Rows that are groups, or that have fewer cells than there are columns, are skipped. The cell
    // kept is the widest by measured advance, not by character count, and its text is stored so
    // widths() can measure it again at any size.
    Planner(const GridReport& report, const QPaintDevice& device)
        : m_report(report), m_device(device), m_dpi(device.logicalDpiX())
    {
        const QFontMetricsF body(reportFont(GridReport::kBodyPoints, false), &m_device);
        for (qsizetype c = 0; c < report.columns.size(); ++c) {
            ColumnTexts t{report.columns[c].caption, report.footers.value(c), QString()};
            // Starting at -1 means the first cell, even an empty one, is recorded, so a column of
            // empty cells still has a widest text.
            double widest = -1;
            for (const GridReport::Row& row : report.rows) {
                if (row.isGroup || c >= row.cells.size())
                    continue;
                const double w = body.horizontalAdvance(row.cells[c]);
                if (w > widest) {
                    widest = w;
                    t.widest = row.cells[c];
                }
            }
            m_texts.append(t);
        }
    }

    // Tries the layouts in order: every column at body size on portrait, then landscape at 9, 8.5,
    // 8, 7.5 and 7 pt, then a split over landscape pages. The first layout that fits wins, so a
    // report that fits portrait is never shrunk.
    Plan plan() const
    {
        const double portrait = pageWidth(QPageLayout::Portrait);
        const double landscape = pageWidth(QPageLayout::Landscape);
        Plan p;
        p.widths = widths(GridReport::kBodyPoints);
        const QList<int> all = allColumns();
        p.slices = {all};
        if (total(p.widths, all) <= portrait)
            return p;
        p.orientation = QPageLayout::Landscape;
        for (double pt = GridReport::kBodyPoints; pt >= GridReport::kSmallestPoints; pt -= 0.5) {
            // The first step reuses the body-size widths already measured rather than measuring
            // them again.
            const QList<double> w = pt == GridReport::kBodyPoints ? p.widths : widths(pt);
            if (total(w, all) <= landscape) {
                p.points = pt;
                p.widths = w;
                return p;
            }
        }
        // This is reached only when even the smallest size overflows; the split then works on the
        // body-size widths, and p.points keeps the body size.
        p.slices = split(p.widths, landscape);
        return p;
    }

    double pageWidth(QPageLayout::Orientation orientation) const
    {
        // Gives the printable width in device pixels. For example, A4 portrait is 210 mm less two
        // 12.7 mm margins, which is 184.6 mm or about 2180 px at 300 dpi.
        return a4Layout(orientation).paintRectPixels(m_dpi).width();
    }

    // Padding on each side of a cell is 0.4 of the font size: at 9 pt and 300 dpi, 9 × 300 / 72 =
    // 37.5 px, and × 0.4 gives 15 px.
    double padding(double points) const { return points * m_dpi / 72.0 * 0.4; }

private:
    QList<int> allColumns() const
    {
        QList<int> all(m_report.columns.size());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }

    // Sums the widths of the listed columns; every index in columns must be within widths.
    static double total(const QList<double>& widths, const QList<int>& columns)
    {
        double sum = 0;
        for (int c : columns)
            sum += widths[c];
        return sum;
    }

    // A column is at least as wide as its bold caption, which is never capped. Otherwise it takes
    // the wider of its widest cell and its bold footer, capped at kWidestColumnMm scaled with the
    // size: at 300 dpi the cap is 70 / 25.4 × 300 ≈ 827 px at 9 pt and ≈ 643 px at 7 pt.
    QList<double> widths(double points) const
    {
        const QFontMetricsF body(reportFont(points, false), &m_device);
        const QFontMetricsF head(reportFont(points, true), &m_device);
        const double pad = 2 * padding(points);
        const double widest =
            GridReport::kWidestColumnMm / 25.4 * m_dpi * points / GridReport::kBodyPoints;
        QList<double> out;
        for (const ColumnTexts& t : m_texts) {
            const double caption = head.horizontalAdvance(t.caption) + pad;
            const double cells =
                std::max(body.horizontalAdvance(t.widest), head.horizontalAdvance(t.footer)) + pad;
            out.append(std::max(caption, std::min(cells, widest)));
        }
        // A band caption wider than its columns widens them evenly.
        const QList<GridReport::Column>& columns = m_report.columns;
        // A run of adjacent columns with equal band text is treated as one band. For example, a
        // band needing 300 px over columns of 100 and 80 px adds 60 px to each, giving 160 and
        // 140. A run with an empty band is stepped over as a whole and never widened.
        for (qsizetype c = 0; c < columns.size();) {
            qsizetype end = c + 1;
            while (end < columns.size() && columns[end].band == columns[c].band)
                ++end;
            if (!columns[c].band.isEmpty()) {
                double under = 0;
                for (qsizetype i = c; i < end; ++i)
                    under += out[i];
                const double need = head.horizontalAdvance(columns[c].band) + pad;
                for (qsizetype i = c; i < end && need > under; ++i)
                    out[i] += (need - under) / double(end - c);
            }
            c = end;
        }
        return out;
    }

    // The repeated columns, then as many of the others as fit; a page ends before a band
    // rather than inside it when the band can start the next page.
    QList<QList<int>> split(QList<double>& widths, double page) const
    {
        // widths is changed in place: each non-repeated column is capped so it fits beside the
        // repeated ones, and paint later draws with these capped widths through the Plan.
        const QList<GridReport::Column>& columns = m_report.columns;
        QList<int> repeated, rest;
        for (int c = 0; c < int(columns.size()); ++c)
            (columns[c].repeat ? repeated : rest).append(c);
        // When no column is marked repeat, the first column is repeated so that every page still
        // names its rows.
        if (repeated.isEmpty() && !rest.isEmpty())
            repeated.append(rest.takeFirst());
        double fixed = total(widths, repeated);
        // Once the repeated columns would take more than half the page, nothing is repeated and
        // every column goes into the slices exactly once.
        if (fixed > page / 2) { // naming the rows must leave room for what they are named for
            rest = allColumns();
            repeated.clear();
            fixed = 0;
        }
        for (int c : rest)
            widths[c] = std::min(widths[c], page - fixed);
        QList<QList<int>> slices;
        for (qsizetype i = 0; i < rest.size();) {
            const qsizetype start = i;
            double used = fixed;
            // The i == start test puts at least one column on every slice, so the loop always
            // advances; the cap above keeps that one column within the page.
            while (i < rest.size() && (i == start || used + widths[rest[i]] <= page))
                used += widths[rest[i++]];
            // When the first column that did not fit lies inside a band, the break moves back to
            // that band's first column, as long as the slice keeps at least one column. For
            // example, with rest 1, 2, 3, 4 and columns 2 and 3 in one band, a break before 3
            // moves back to before 2, so this slice is the repeated columns plus 1.
            if (i < rest.size()) {
                const QString& band = columns[rest[i]].band;
                qsizetype j = i;
                while (!band.isEmpty() && j > start && columns[rest[j - 1]].band == band)
                    --j;
                if (j > start)
                    i = j;
            }
            slices.append(repeated + rest.mid(start, i - start));
        }
        // When there are no non-repeated columns, for instance when every column repeats, the
        // report still gets one page across.
        if (slices.isEmpty())
            slices.append(repeated);
        return slices;
    }

    const GridReport& m_report;
    const QPaintDevice& m_device;
    const int m_dpi;
    QList<ColumnTexts> m_texts;
};
} // namespace

int GridReport::paint(QPagedPaintDevice& device) const
{
    // Returns 0 without drawing when the painter cannot become active, and otherwise the number of
    // pages. The layout is set before the painter is created so that the first page already has
    // the planned orientation.
    const Planner planner(*this, device);
    const Plan plan = planner.plan();
    device.setPageLayout(a4Layout(plan.orientation));
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;

    const QFont titleFont = reportFont(14, true);
    const QFont bodyFont = reportFont(plan.points, false);
    const QFont headFont = reportFont(plan.points, true);
    const QFontMetricsF bodyMetrics(bodyFont, &device), headMetrics(headFont, &device);
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));
    const double dpi = device.logicalDpiX();
    const double pad = planner.padding(plan.points);
    // Every body row, caption row, band row and footer row is 1.5 body lines tall; the title block
    // is its lines at 1.4 title heights each, plus half a row of space.
    const double rowHeight = bodyMetrics.height() * 1.5;
    const double titleLine = QFontMetricsF(titleFont, &device).height() * 1.4;
    const double titleHeight = titleLine * titleLines.size() + rowHeight * 0.5;
    const double footHeight = rowHeight * 1.5;
    const bool bandRow = std::any_of(columns.cbegin(), columns.cend(),
                                     [](const Column& c) { return !c.band.isEmpty(); });
    const double headHeight = rowHeight * (bandRow ? 2 : 1);

    // Text that is wider than its cell (only a capped column's) ends in "…", never in nothing.
    const auto drawText = [&](const QRectF& cell, const QString& text, const QFontMetricsF& fm,
                              Qt::Alignment align) {
        // The 0.5 px allowance stops a text whose measured width only just exceeds the cell from
        // being elided through rounding.
        const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
        painter.drawText(inner, align | Qt::AlignVCenter,
                         fm.horizontalAdvance(text) <= inner.width() + 0.5
                             ? text
                             : fm.elidedText(text, Qt::ElideRight, inner.width()));
    };
    // Cells are looked up by logical column with value(), so a row with fewer cells prints blanks;
    // header and footer cells get a light fill.
    const auto drawCells = [&](double y, const QList<int>& slice, const QStringList& cells,
                               bool head) {
        painter.setFont(head ? headFont : bodyFont);
        double x = 0;
        for (int c : slice) {
            const QRectF cell(x, y, plan.widths[c], rowHeight);
            if (head)
                painter.fillRect(cell, QColor(235, 240, 240));
            painter.drawRect(cell);
            drawText(cell, cells.value(c), head ? headMetrics : bodyMetrics,
                     columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft);
            x += plan.widths[c];
        }
    };
    // Adjacent columns of the slice that share a band are merged into one cell; a run of columns
    // without a band becomes one empty banded cell.
    const auto drawBands = [&](double y, const QList<int>& slice) {
        painter.setFont(headFont);
        double x = 0;
        for (qsizetype i = 0; i < slice.size();) {
            const QString& band = columns[slice[i]].band;
            double width = 0;
            qsizetype end = i;
            for (; end < slice.size() && columns[slice[end]].band == band; ++end)
                width += plan.widths[slice[end]];
            const QRectF cell(x, y, width, rowHeight);
            painter.fillRect(cell, QColor(225, 232, 232));
            painter.drawRect(cell);
            drawText(cell, band, headMetrics, Qt::AlignHCenter);
            x += width;
            i = end;
        }
    };
    QStringList captions;
    for (const Column& c : columns)
        captions.append(c.caption);

    // Rows per page, the same on every page across so that pages side by side line up; the
    // first page down carries the title.
    const double body = page.height() - footHeight;
    // Each entry is the first row of a page down. The first page's rows start below the title and
    // header, later pages' rows start below the header only, and every page stops above the
    // page-number line (footHeight).
    QList<int> pageStarts{0};
    {
        double y = titleHeight + headHeight;
        for (int r = 0; r < rows.size(); ++r) {
            if (y + rowHeight > body) {
                pageStarts.append(r);
                y = headHeight;
            }
            y += rowHeight;
        }
    }
    // Pages are numbered slice by slice: with 3 pages down and 2 slices there are 6 pages, and the
    // second slice starts on page 4.
    const int down = int(pageStarts.size());
    const int pages = down * int(plan.slices.size());
    int pageNo = 0;
    for (const QList<int>& slice : plan.slices) {
        double tableWidth = 0;
        for (int c : slice)
            tableWidth += plan.widths[c];
        for (int p = 0; p < down; ++p, ++pageNo) {
            // The painter opens the first page itself, so only later pages call newPage.
            if (pageNo > 0)
                device.newPage();
            double y = 0;
            if (p == 0) {
                painter.setFont(titleFont);
                for (const QString& line : titleLines) {
                    painter.drawText(QRectF(0, y, page.width(), titleLine), Qt::AlignCenter, line);
                    y += titleLine;
                }
                y += rowHeight * 0.5;
            }
            // The line is 0.6 px at 96 dpi, scaled to the device: 300 / 96 × 0.6 = 1.875 px at 300
            // dpi.
            painter.setPen(QPen(Qt::black, dpi / 96.0 * 0.6));
            if (bandRow) {
                drawBands(y, slice);
                y += rowHeight;
            }
            drawCells(y, slice, captions, true);
            y += rowHeight;
            const int end = p + 1 < down ? pageStarts[p + 1] : int(rows.size());
            for (int r = pageStarts[p]; r < end; ++r) {
                const Row& row = rows[r];
                // A group row spans the slice's full width; its text is indented by 0.3 rows plus
                // one row per level.
                if (row.isGroup) {
                    const QRectF cell(0, y, tableWidth, rowHeight);
                    painter.fillRect(cell, QColor(245, 245, 235));
                    painter.drawRect(cell);
                    painter.setFont(headFont);
                    drawText(cell.adjusted(rowHeight * (0.3 + row.level), 0, 0, 0), row.groupText,
                             headMetrics, Qt::AlignLeft);
                } else {
                    drawCells(y, slice, row.cells, false);
                }
                y += rowHeight;
            }
            // The footer line prints only on the last page down of each slice.
            if (p + 1 == down && !footers.isEmpty()) {
                drawCells(y, slice, footers, true);
                y += rowHeight;
            }
            painter.setFont(bodyFont);
            // The page number and the total page count are centred in the bottom row height of the
            // page.
            painter.drawText(QRectF(0, page.height() - rowHeight, page.width(), rowHeight),
                             Qt::AlignCenter,
                             QStringLiteral("第 %1 页  共 %2 页").arg(pageNo + 1).arg(pages));
        }
    }
    return pages;
}

QPageLayout GridReport::pageLayout() const
{
    // Planned against a PDF page: the orientation depends only on the texts' widths.
    QBuffer scratch;
    // A QPdfWriter over an in-memory buffer gives the Planner a paint device to measure fonts
    // against, without writing a file; only the chosen orientation is kept.
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter writer(&scratch);
    writer.setResolution(300);
    return a4Layout(Planner(*this, writer).plan().orientation);
}

QString GridReport::documentTitle() const
{
    // With only one title line, that line is used; with none, the result is an empty string.
    return titleLines.size() > 1 ? titleLines.at(1) : titleLines.value(0);
}
