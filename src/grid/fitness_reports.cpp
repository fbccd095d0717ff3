/*
 * Lays out printed fitness reports page by page on a QPagedPaintDevice: a count table per rating,
 * four-year and seven-year registration cards for each student, and a school-year submission
 * table. Each report's paint sets its own A4 layout with 10 mm margins and opens a painter. It
 * works in device units, with mm derived from the logical DPI, and returns the number of pages
 * drawn, or 0 if the painter did not start. Cell texts are built first from records through
 * stored, runTime and bonus. They are then drawn through CellPainter, which frames each cell and
 * shrinks the font until the text fits.
 */
#include "fitness_reports.h"

#include "core/grid_values.h"
#include "grid/report_fonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

QPageLayout a4(QPageLayout::Orientation orientation)
{
    // All four reports share these margins; device.width() and height() in paint are measured
    // inside them.
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

// A value as the cards print it: as stored (15 significant digits), NULL and a missing year
// empty.
QString stored(const std::optional<QSqlRecord>& row, const char* field)
{
    if (!row)
        return QString();
    const QVariant v = row->value(QLatin1String(field));
    return GridValues::isNull(v) ? QString() : NumberFormat().text(v);
}

// Run times in minutes.seconds keep both second digits: 3 min 50 s is 3.50.
QString runTime(const std::optional<QSqlRecord>& row, const char* field)
{
    if (!row)
        return QString();
    const QVariant v = row->value(QLatin1String(field));
    // NULL and missing-year handling is the same as in stored; only the number format differs.
    return GridValues::isNull(v) ? QString() : NumberFormat::time().text(v);
}

// 附加分 and the runs' bonus 成绩: empty when 0, otherwise two decimals.
QString bonus(const std::optional<QSqlRecord>& row, const char* field)
{
    if (!row)
        return QString();
    const QVariant v = row->value(QLatin1String(field));
    // Zero counts as empty here, so an unearned bonus leaves its cell blank instead of printing 0.
    if (GridValues::isNull(v) || v.toDouble() == 0)
        return QString();
    return NumberFormat::time().text(v);
}

// Draws framed cells; text that would not fit is set smaller rather than cut off.
class CellPainter
{
public:
    CellPainter(QPainter& painter, double mm) : m_p(painter), m_mm(mm)
    {
        // This 0.2 mm black pen is set once and used for every frame. It also draws the lines the
        // seven-year card paints directly through painter().
        m_p.setPen(QPen(Qt::black, 0.2 * mm));
    }

    double mm() const { return m_mm; }

    void cell(const QRectF& r, const QString& text, const QFont& font,
              Qt::Alignment align = Qt::AlignCenter, bool frame = true)
    {
        if (frame)
            m_p.drawRect(r);
        if (text.isEmpty())
            return;
        // The fitting area is r inset by 1 mm on the sides and 0.3 mm top and bottom.
        const QRectF inner = r.adjusted(m_mm, 0.3 * m_mm, -m_mm, -0.3 * m_mm);
        QFont f = font;
        const QStringList lines = text.split(u'\n');
        // Shrinks a copy of the font by 10% per step until the widest line and the total line
        // height fit. After eight steps the font is 0.9^8, about 43% of the original (12 pt
        // becomes about 5.2 pt), and it is used even if the text still does not fit.
        for (int step = 0; step < 8; ++step) {
            const QFontMetricsF fm(f, m_p.device());
            double widest = 0;
            for (const QString& line : lines)
                widest = std::max(widest, fm.horizontalAdvance(line));
            // The 0.5 unit of slack keeps the original size for text that is only a hair too tall.
            if (widest <= inner.width() && fm.height() * lines.size() <= inner.height() + 0.5)
                break;
            f.setPointSizeF(f.pointSizeF() * 0.9);
        }
        // The painter keeps this font after the call. Each later cell sets its own font, so
        // nothing depends on the leftover value.
        m_p.setFont(f);
        // The newlines in text are kept, so a heading split by '\n' is drawn as two lines.
        m_p.drawText(inner, int(align), text);
    }

    void text(const QRectF& r, const QString& text, const QFont& font,
              Qt::Alignment align = Qt::AlignCenter)
    {
        cell(r, text, font, align, false);
    }

    double lineHeight(const QFont& font) const
    {
        // Measured against the painter's device, so heights are in the same units as the page
        // layout.
        return QFontMetricsF(font, m_p.device()).height();
    }

    QPainter& painter() { return m_p; }

private:
    QPainter& m_p;
    double m_mm;
};

// Widths for columns after their widest text, stretched or squeezed to fill `total`.
QList<double> columnWidths(const QList<QStringList>& rows, const QFont& font, QPaintDevice* device,
                           double pad, double total)
{
    // Rows may have different lengths; widths grows to match the longest row.
    QList<double> widths;
    const QFontMetricsF fm(font, device);
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = std::max(widths[c], fm.horizontalAdvance(row[c]) + pad);
        }
    }
    const double sum = std::accumulate(widths.cbegin(), widths.cend(), 0.0);
    // Example: natural widths of 100 and 300 with a total of 800 become 200 and 600. If every text
    // is empty and pad is zero, the widths stay 0 and nothing is divided by zero.
    if (sum > 0) {
        for (double& w : widths)
            w *= total / sum;
    }
    return widths;
}

QString yyyymmdd(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

} // namespace

// ---- the statistics table

StatisticsTableReport::StatisticsTableReport(QString dateCaption, QString title,
                                             RatingCrossTable table)
    : m_dateCaption(std::move(dateCaption)), m_title(std::move(title)), m_table(std::move(table))
{
}

QPageLayout StatisticsTableReport::pageLayout() const
{
    return a4(QPageLayout::Portrait);
}

QString StatisticsTableReport::documentTitle() const
{
    return m_title + QStringLiteral("体标成绩统计表");
}

QList<QStringList> StatisticsTableReport::cellTexts() const
{
    // Row 0 is the heading: an empty corner, one entry per rating, then the total caption. Each
    // later row holds an item name, its count per rating (empty where a cell has no value) and its
    // total. cells and totals are read with the same index as items, so each needs one entry per
    // item.
    QList<QStringList> rows;
    rows.append(QStringList{QString()} + m_table.ratings +
                QStringList{QStringLiteral("测试人数合计")});
    for (qsizetype i = 0; i < m_table.items.size(); ++i) {
        QStringList row{m_table.items[i]};
        for (const std::optional<qint64>& cell : m_table.cells[i])
            row.append(cell ? QString::number(*cell) : QString());
        row.append(QString::number(m_table.totals[i]));
        rows.append(row);
    }
    return rows;
}

int StatisticsTableReport::paint(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    // Device units per millimetre: at 1200 dpi this is 1200/25.4, about 47.2.
    const double mm = device.logicalDpiX() / 25.4;
    CellPainter cells(painter, mm);
    const double width = device.width();
    const double height = device.height();
    const QFont titleFont = ReportFont(QStringLiteral("楷体_GB2312"), 21, true);
    const QFont headerFont = ReportFont(QStringLiteral("宋体"), 12, true);
    const QFont valueFont = ReportFont(QStringLiteral("Arial"), 12);

    double y = 0;
    const double titleLine = cells.lineHeight(titleFont) * 1.4;
    // Two centred title lines, the date caption and then documentTitle, each 1.4 font lines high.
    for (const QString& line : {m_dateCaption, documentTitle()}) {
        cells.text(QRectF(0, y, width, titleLine), line, titleFont);
        y += titleLine;
    }
    y += 3 * mm;

    const QList<QStringList> rows = cellTexts();
    // The item column as wide as its longest text; the counts share the rest.
    double itemWidth = 0;
    for (const QStringList& row : rows)
        itemWidth =
            std::max(itemWidth, QFontMetricsF(headerFont, &device).horizontalAdvance(row[0]));
    // The item column gets 2 mm of padding on each side but is capped at 30% of the width; a
    // longer name shrinks inside its cell.
    itemWidth = std::min(itemWidth + 4 * mm, width * 0.3);
    // The total column's heading is the longest; it gets half a column more.
    const qsizetype counts = rows[0].size() - 1;
    // counts includes the total column, so four ratings give counts = 5 and the remaining width
    // splits into 5.5 shares: four count columns of one share and a total of 1.5. With 190 mm
    // left, one share is about 34.5 mm.
    const double countWidth = counts > 0 ? (width - itemWidth) / (counts + 0.5) : 0;
    const double rowHeight = 8 * mm;
    // Starts at 1 because an active painter is already drawing on the first page.
    int pages = 1;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // A row that would cross the page bottom starts a new page. The heading row is not
        // repeated there.
        if (y + rowHeight > height) {
            device.newPage();
            ++pages;
            y = 0;
        }
        const bool header = r == 0;
        // The item name cell uses the heading font in every row, not just row 0.
        cells.cell(QRectF(0, y, itemWidth, rowHeight), rows[r][0], headerFont);
        for (qsizetype c = 1; c < rows[r].size(); ++c) {
            const bool total = c == rows[r].size() - 1;
            const QRectF rect(itemWidth + (c - 1) * countWidth, y,
                              total ? 1.5 * countWidth : countWidth, rowHeight);
            if (header)
                cells.cell(rect, rows[r][c], headerFont);
            else
                cells.cell(rect, rows[r][c], valueFont, Qt::AlignRight | Qt::AlignVCenter);
        }
        y += rowHeight;
    }
    return pages;
}

// ---- the four-year card

FourYearCardReport::FourYearCardReport(QString institution, QList<HealthCard> cards,
                                       QDate printedOn)
    : m_institution(std::move(institution)), m_cards(std::move(cards)), m_printedOn(printedOn)
{
}

QPageLayout FourYearCardReport::pageLayout() const
{
    return a4(QPageLayout::Landscape);
}

QString FourYearCardReport::documentTitle() const
{
    return QStringLiteral("《国家学生体质健康标准》登记卡");
}

namespace {

struct ItemRow
{
    const char* label;
    const char* value;
    const char* score;
    const char* rating;
    bool time;
};

// Nine item rows. With the standard-score row, the bonus heading, four bonus rows and four total
// rows they make the nineteen body rows counted in paint.
const ItemRow kFourYearItems[] = {
    {"体重指数（BMI）（千克/米2）", "SGTZCJ", "SGTZDF", "SGTZPJ", false},
    {"肺活量（毫升）", "FHLCJ", "FHLDF", "FHLPJ", false},
    {"50米跑（秒）", "WSCJ", "WSDF", "WSPJ", false},
    {"坐位体前屈(厘米）", "QQCJ", "QQDF", "QQPJ", false},
    {"立定跳远（厘米）", "TYCJ", "TYDF", "TYPJ", false},
    {"引体向上(男)（次）", "YTCJ", "YTDF", "YTPJ", false},
    {"1分钟仰卧起坐(女)（次）", "YWCJ", "YWDF", "YWPJ", false},
    {"1000米跑(男)（分•秒）", "QMCJ", "QMDF", "QMPJ", true},
    {"800米跑(女)（分•秒）", "BBCJ", "BBDF", "BBPJ", true},
};

struct BonusRow
{
    const char* label;
    const char* value;
    const char* points;
    bool valueAsBonus; // the runs' bonus 成绩 (empty when 0); the counts print as stored
};

const BonusRow kBonusRows[] = {
    {"引体向上(男)（次）", "YTJFCJ", "YTJFDF", false},
    {"1分钟仰卧起坐(女)（次）", "YWJFCJ", "YWJFDF", false},
    {"1000米跑(男)（分•秒）", "QMJFCJ", "QMJFDF", true},
    {"800米跑(女)（分•秒）", "BBJFCJ", "BBJFDF", true},
};

struct SpanRow
{
    const char* label;
    const char* field; // nullptr: an empty row to sign
};

const SpanRow kFourYearTotals[] = {
    {"学年总分", "ZF"},
    {"等级评定", "DJ"},
    {"体育教师签字", "JSXM"},
    {"辅导员签字", nullptr},
};

} // namespace

QList<QStringList> FourYearCardReport::tableTexts(const HealthCard& card)
{
    // Row shapes decide the layout in paint. Item rows have 1+12 cells, the standard row 1+4, the
    // bonus heading and bonus rows 1+8, and the total rows 1+4. The bonus heading ends up at index
    // 10. card.years is read at indexes 0 to 3.
    QList<QStringList> rows;
    for (const ItemRow& item : kFourYearItems) {
        QStringList row{QString::fromUtf8(item.label)};
        for (int k = 0; k < 4; ++k) {
            const std::optional<QSqlRecord>& y = card.years[size_t(k)];
            row << (item.time ? runTime(y, item.value) : stored(y, item.value))
                << stored(y, item.score) << stored(y, item.rating);
        }
        rows.append(row);
    }
    QStringList standard{QStringLiteral("标准分")};
    QStringList heading{QStringLiteral("加分指标")};
    for (int k = 0; k < 4; ++k) {
        standard << stored(card.years[size_t(k)], "TBZF");
        heading << QStringLiteral("成绩") << QStringLiteral("附加分");
    }
    rows << standard << heading;
    for (const BonusRow& b : kBonusRows) {
        QStringList row{QString::fromUtf8(b.label)};
        for (int k = 0; k < 4; ++k) {
            const std::optional<QSqlRecord>& y = card.years[size_t(k)];
            row << (b.valueAsBonus ? bonus(y, b.value) : stored(y, b.value)) << bonus(y, b.points);
        }
        rows.append(row);
    }
    for (const SpanRow& s : kFourYearTotals) {
        QStringList row{QString::fromUtf8(s.label)};
        for (int k = 0; k < 4; ++k)
            row << (s.field ? stored(card.years[size_t(k)], s.field) : QString());
        rows.append(row);
    }
    return rows;
}

int FourYearCardReport::paint(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    const double mm = device.logicalDpiX() / 25.4;
    CellPainter cells(painter, mm);
    const double width = device.width();
    const double height = device.height();
    const QFont titleFont = ReportFont(QStringLiteral("楷体_GB2312"), 21, true);
    const QFont institutionFont = ReportFont(QStringLiteral("黑体"), 16, true);
    const QFont labelFont = ReportFont(QStringLiteral("宋体"), 13, true);
    const QFont valueFont = ReportFont(QStringLiteral("宋体"), 13);
    const QFont stampFont = ReportFont(QStringLiteral("宋体"), 15, true);

    // Twenty percent of the width goes to labels, 12% to the two graduation columns, and the rest
    // to twelve equal columns, three per year. On 277 mm of landscape width: labels 55.4 mm, each
    // graduation column about 16.6 mm, col about 15.7 mm.
    const double labelWidth = 0.2 * width;
    const double gradWidth = 0.06 * width;
    const double col = (width - labelWidth - 2 * gradWidth) / 12;
    const double yearX0 = labelWidth;
    const double gradX = labelWidth + 12 * col;
    // Within a year: 成绩 and 等级 (正常体重, 较低体重) wider than 得分.
    const double part[] = {1.1 * col, 0.8 * col, 1.1 * col};
    // Offsets of the three parts within a year. The parts add up to 3 col, so item cells line up
    // under the year headings.
    const double partX[] = {0, part[0], part[0] + part[1]};
    const double tableTop = 33 * mm;
    const double stampHeight = 2 * cells.lineHeight(stampFont) + 4 * mm;
    const int tableRows = 21; // two heading rows, nineteen below them
    // Rows are 7.5 mm high unless 21 of them plus the stamp block would pass the bottom; then they
    // shrink so each card stays on one page.
    const double rowHeight = std::min(7.5 * mm, (height - tableTop - stampHeight) / tableRows);

    int pages = 0;
    for (const HealthCard& card : m_cards) {
        // Counts cards. Every card after the first starts a new page, and an empty card list
        // returns 0.
        if (pages++ > 0)
            device.newPage();
        const CardStudent& s = card.student;
        cells.text(QRectF(0, 0, width, 12 * mm), documentTitle(), titleFont);
        cells.text(QRectF(width * 0.7, 0, width * 0.3, 12 * mm), m_institution, institutionFont,
                   Qt::AlignRight | Qt::AlignVCenter);

        // Student block: label and value cells, three pairs per line.
        const double pair = width / 3;
        // The labels stay as UTF-8 bytes until drawn. Each pair takes a third of the width, split
        // 35/65 between label and value.
        const QList<QList<std::pair<const char*, QString>>> block = {
            {{"姓    名", s.xm}, {"性    别", s.xb}, {"学    号", s.id}},
            {{"院    系", s.xy}, {"民    族", s.mz}, {"出生日期", s.csnr}}};
        for (int line = 0; line < 2; ++line) {
            const double y = 14 * mm + line * 8 * mm;
            for (int p = 0; p < 3; ++p) {
                const double x = p * pair;
                cells.cell(QRectF(x, y, pair * 0.35, 8 * mm),
                           QString::fromUtf8(block[line][p].first), labelFont);
                cells.cell(QRectF(x + pair * 0.35, y, pair * 0.65, 8 * mm), block[line][p].second,
                           valueFont);
            }
        }

        // Headings.
        double y = tableTop;
        cells.cell(QRectF(0, y, labelWidth, 2 * rowHeight), QStringLiteral("单项指标"), labelFont);
        const QStringList years = {QStringLiteral("大一"), QStringLiteral("大二"),
                                   QStringLiteral("大三"), QStringLiteral("大四")};
        const QStringList triple = {QStringLiteral("成绩"), QStringLiteral("得分"),
                                    QStringLiteral("等级")};
        for (int k = 0; k < 4; ++k) {
            cells.cell(QRectF(yearX0 + 3 * k * col, y, 3 * col, rowHeight), years[k], labelFont);
            for (int c = 0; c < 3; ++c)
                cells.cell(
                    QRectF(yearX0 + 3 * k * col + partX[c], y + rowHeight, part[c], rowHeight),
                    triple[c], labelFont);
        }
        cells.cell(QRectF(gradX, y, 2 * gradWidth, rowHeight), QStringLiteral("毕业成绩"),
                   labelFont);
        cells.cell(QRectF(gradX, y + rowHeight, gradWidth, rowHeight), QStringLiteral("得分"),
                   labelFont);
        cells.cell(QRectF(gradX + gradWidth, y + rowHeight, gradWidth, rowHeight),
                   QStringLiteral("等级"), labelFont);
        y += 2 * rowHeight;

        // Body: three cells a year, halves in the bonus rows, one cell in the spanning rows.
        const QList<QStringList> rows = tableTexts(card);
        const double bodyTop = y;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QStringList& row = rows[r];
            cells.cell(QRectF(0, y, labelWidth, rowHeight), row[0], labelFont);
            // perYear is 3 for item rows, 2 for the bonus heading and bonus rows, and 1 for the
            // standard and total rows. Only the rows with 3 use the unequal part widths; the
            // others split the year's 3 col evenly.
            const qsizetype perYear = (row.size() - 1) / 4;
            const double cellWidth = 3 * col / double(perYear);
            // Index 10 is the bonus heading built by tableTexts, printed in the label font like
            // the headings above it.
            const bool headingRow = r == 10;
            for (qsizetype i = 1; i < row.size(); ++i) {
                const qsizetype k = (i - 1) / perYear;
                const qsizetype c = (i - 1) % perYear;
                const QRectF rect =
                    perYear == 3
                        ? QRectF(yearX0 + 3 * k * col + partX[c], y, part[c], rowHeight)
                        : QRectF(yearX0 + 3 * k * col + c * cellWidth, y, cellWidth, rowHeight);
                cells.cell(rect, row[i], headingRow ? labelFont : valueFont);
            }
            y += rowHeight;
        }
        const GraduationScore grad = FourYearGraduationScore(card);
        // The graduation score and rating fill two tall cells that run the full body height beside
        // the year columns.
        cells.cell(QRectF(gradX, bodyTop, gradWidth, y - bodyTop), grad.score, valueFont);
        cells.cell(QRectF(gradX + gradWidth, bodyTop, gradWidth, y - bodyTop), grad.rating,
                   valueFont);

        const double stampLine = cells.lineHeight(stampFont) * 1.2;
        // The stamp caption and the print date go in the right part of the page, 2 mm under the
        // table.
        y += 2 * mm;
        cells.text(QRectF(width * 0.6, y, width * 0.35, stampLine), QStringLiteral("学校盖章"),
                   stampFont, Qt::AlignRight | Qt::AlignVCenter);
        cells.text(QRectF(width * 0.6, y + stampLine, width * 0.35, stampLine),
                   yyyymmdd(m_printedOn), stampFont, Qt::AlignRight | Qt::AlignVCenter);
    }
    return pages;
}

// ---- the seven-year card

SevenYearCardReport::SevenYearCardReport(QString institution, QList<HealthCard> cards)
    : m_institution(std::move(institution)), m_cards(std::move(cards))
{
}

QPageLayout SevenYearCardReport::pageLayout() const
{
    return a4(QPageLayout::Portrait);
}

QString SevenYearCardReport::documentTitle() const
{
    return QStringLiteral("学生体质健康标准登记卡");
}

namespace {

const std::pair<const char*, const char*> kSevenYearRows[] = {
    {"身高", "SG"},
    {"体重", "TZ"},
    {"台阶实验", "TJCJ"},
    {"1000米跑（男）*", "QMCJ"},
    {"800米跑（女）*", "BBCJ"},
    {"肺活量", "FHLCJ"},
    {"50米跑*", "WSCJ"},
    {"立定跳远*", "TYCJ"},
    {"坐位体前屈*", "QQCJ"},
    {"仰卧起坐（女）*", "YWCJ"},
    {"握力*", "WLCJ"},
    {"学年得分", "ZF"},
    {"评价等级", "DJ"},
    {"体育教师签字", "JSXM"},
    {"班主任签字", nullptr},
};

} // namespace

QList<QStringList> SevenYearCardReport::tableTexts(const HealthCard& card)
{
    QList<QStringList> rows;
    for (const auto& [label, field] : kSevenYearRows) {
        QStringList row{QString::fromUtf8(label)};
        // The two run fields are found by name, so only they print as minutes.seconds. paint reads
        // seven year cells from each row, so card.years must have at least seven entries.
        const bool time = field && (qstrcmp(field, "QMCJ") == 0 || qstrcmp(field, "BBCJ") == 0);
        for (const std::optional<QSqlRecord>& y : card.years)
            row << (!field ? QString() : time ? runTime(y, field) : stored(y, field));
        rows.append(row);
    }
    return rows;
}

int SevenYearCardReport::paint(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    const double mm = device.logicalDpiX() / 25.4;
    CellPainter cells(painter, mm);
    const double width = device.width();
    const QFont institutionFont = ReportFont(QStringLiteral("宋体"), 16, true);
    const QFont titleFont = ReportFont(QStringLiteral("楷体_GB2312"), 21, true);
    const QFont labelFont = ReportFont(QStringLiteral("宋体"), 12, true);
    const QFont valueFont = ReportFont(QStringLiteral("宋体"), 12);
    const QFont noteFont = ReportFont(QStringLiteral("宋体"), 12);

    int pages = 0;
    for (const HealthCard& card : m_cards) {
        if (pages++ > 0)
            device.newPage();
        const CardStudent& s = card.student;
        double y = 0;
        cells.text(QRectF(0, y, width, 9 * mm), m_institution, institutionFont);
        y += 9 * mm;
        cells.text(QRectF(0, y, width, 11 * mm), documentTitle(), titleFont);
        y += 14 * mm;

        // Header block: label and value cells.
        const double lineHeight = 11 * mm;
        const QList<QList<std::pair<QString, QString>>> block = {
            {{QStringLiteral("省（自治区、\n直辖市）"), s.sf},
             {QStringLiteral("地（市、\n区、盟）"), s.dq},
             {QStringLiteral("县（旗）"), s.xf}},
            {{QStringLiteral("学    院"), s.xy},
             {QStringLiteral("班    级"), s.bj},
             {QStringLiteral("学    号"), s.id},
             {QStringLiteral("IC卡号"), s.ic}},
            {{QStringLiteral("姓    名"), s.xm},
             {QStringLiteral("性    别"), s.xb},
             {QStringLiteral("民    族"), s.mz},
             {QStringLiteral("出生年月"), s.csnr}}};
        // Shares of the width per line: label, value, label, value, ...
        const QList<QList<double>> shares = {{0.12, 0.213, 0.12, 0.213, 0.12, 0.214},
                                             {0.08, 0.22, 0.08, 0.14, 0.08, 0.14, 0.08, 0.18},
                                             {0.08, 0.17, 0.08, 0.1, 0.08, 0.17, 0.1, 0.22}};
        // Each line's shares add up to 1, so every line spans the page width. A share list needs
        // two entries per pair, one for the label and one for the value.
        for (qsizetype l = 0; l < block.size(); ++l) {
            double x = 0;
            for (qsizetype p = 0; p < block[l].size(); ++p) {
                const double label = shares[l][2 * p] * width;
                const double value = shares[l][2 * p + 1] * width;
                cells.cell(QRectF(x, y, label, lineHeight), block[l][p].first, labelFont);
                cells.cell(QRectF(x + label, y, value, lineHeight), block[l][p].second, valueFont);
                x += label + value;
            }
            y += lineHeight;
        }
        y += 4 * mm;

        // The grid: a corner split diagonally, then a column per study year.
        const double first = 0.23 * width;
        // On 190 mm of portrait width, the item column is about 43.7 mm and each of the seven year
        // columns about 20.9 mm.
        const double col = (width - first) / 7;
        const double cornerHeight = 20 * mm;
        const double rowHeight = 10 * mm;
        // Two diagonals from the top left corner: 年级 above them, 成绩 between, 项目 below.
        const QRectF corner(0, y, first, cornerHeight);
        painter.drawRect(corner);
        // One diagonal runs to the right edge at half height, the other to the bottom at 45%
        // across. These splits give the three captions placed below.
        painter.drawLine(corner.topLeft(),
                         QPointF(corner.right(), corner.top() + 0.5 * cornerHeight));
        painter.drawLine(corner.topLeft(), QPointF(corner.left() + 0.45 * first, corner.bottom()));
        // Turns fractions of the corner's width and height into a rectangle inside the corner.
        const auto area = [&](double x, double y0, double w, double h) {
            return QRectF(corner.left() + x * first, corner.top() + y0 * cornerHeight, w * first,
                          h * cornerHeight);
        };
        cells.text(area(0.5, 0.0, 0.5, 0.3), QStringLiteral("年  级"), labelFont);
        cells.text(area(0.5, 0.5, 0.5, 0.4), QStringLiteral("成 绩"), labelFont);
        cells.text(area(0.0, 0.65, 0.32, 0.35), QStringLiteral("项  目"), labelFont);
        const QStringList years = {QStringLiteral("一年级"), QStringLiteral("二年级"),
                                   QStringLiteral("三年级"), QStringLiteral("四年级"),
                                   QStringLiteral("五年级"), QStringLiteral("六年级"),
                                   QStringLiteral("七年级")};
        for (int k = 0; k < 7; ++k)
            cells.cell(QRectF(first + k * col, y, col, cornerHeight), years[k], labelFont);
        y += cornerHeight;
        // Rows are a fixed 10 mm with no page break, so each card is drawn on one page.
        for (const QStringList& row : tableTexts(card)) {
            cells.cell(QRectF(0, y, first, rowHeight), row[0], labelFont);
            for (int k = 0; k < 7; ++k)
                cells.cell(QRectF(first + k * col, y, col, rowHeight), row[k + 1], valueFont);
            y += rowHeight;
        }

        y += 4 * mm;
        const double noteLine = cells.lineHeight(noteFont) * 1.5;
        cells.text(QRectF(0, y, width, noteLine),
                   QStringLiteral("注：1、带*号为选择项目，根据《标准》的要求进行选择。"), noteFont,
                   Qt::AlignLeft | Qt::AlignVCenter);
        y += noteLine;
        cells.text(QRectF(0, y, width, noteLine),
                   QStringLiteral("2、评价等级栏内按照“优秀”“良好”“及格”“不及格”填写。"), noteFont,
                   Qt::AlignLeft | Qt::AlignVCenter);
        y += noteLine;
        // The seal caption sits right-aligned below the notes, one and a half note lines high.
        cells.text(QRectF(width * 0.6, y, width * 0.35, noteLine * 1.5), QStringLiteral("学校公章"),
                   labelFont, Qt::AlignRight | Qt::AlignVCenter);
    }
    return pages;
}

// ---- the school-year submission table

YearSubmissionReport::YearSubmissionReport(QStringList titleLines, QString JSDMXM, QString XQ,
                                           QString BJ, QList<QSqlRecord> rows)
    : m_titleLines(std::move(titleLines)), m_JSDMXM(std::move(JSDMXM)), m_XQ(std::move(XQ)),
      m_BJ(std::move(BJ)), m_rows(std::move(rows))
{
}

QStringList YearSubmissionReport::titleFor(const QString& institution, int schoolYear)
{
    // schoolYear is the year the school year ends; the second line reads schoolYear-1, then "--",
    // then schoolYear.
    return {institution,
            QStringLiteral("%1--%2学年体标成绩提交表").arg(schoolYear - 1).arg(schoolYear)};
}

QPageLayout YearSubmissionReport::pageLayout() const
{
    return a4(QPageLayout::Portrait);
}

QString YearSubmissionReport::documentTitle() const
{
    // Without title lines, a fixed caption is used instead.
    return m_titleLines.isEmpty() ? QStringLiteral("学年体标成绩提交表") : m_titleLines.last();
}

QList<QStringList> YearSubmissionReport::cellTexts() const
{
    QList<QStringList> rows{{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("身高"),
                             QStringLiteral("体重"), QStringLiteral("肺活量"),
                             QStringLiteral("立定跳远"), QStringLiteral("坐位体前屈"),
                             QStringLiteral("50米跑"), QStringLiteral("引体向上"),
                             QStringLiteral("仰卧起坐"), QStringLiteral("1000米跑"),
                             QStringLiteral("800米跑"), QStringLiteral("体标总分")}};
    // Lines up with the heading row position by position: thirteen columns.
    static const char* const fields[] = {"XH",   "XSXM", "SG",   "TZ",   "FHLCJ", "TYCJ", "QQCJ",
                                         "WSCJ", "YTCJ", "YWCJ", "QMCJ", "BBCJ",  "TBZF"};
    for (const QSqlRecord& record : m_rows) {
        // Wrapped in an optional only so stored and runTime can be reused; it is never empty.
        const std::optional<QSqlRecord> row = record;
        QStringList line;
        for (const char* field : fields) {
            const bool time = qstrcmp(field, "QMCJ") == 0 || qstrcmp(field, "BBCJ") == 0;
            line << (time ? runTime(row, field) : stored(row, field));
        }
        rows.append(line);
    }
    return rows;
}

int YearSubmissionReport::paint(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    const double mm = device.logicalDpiX() / 25.4;
    CellPainter cells(painter, mm);
    const double width = device.width();
    const double height = device.height();
    const QFont titleFont = ReportFont(QStringLiteral("楷体_GB2312"), 19, true);
    const QFont cellFont = ReportFont(QStringLiteral("宋体"), 12);
    const double rowHeight = 7 * mm;

    double y = 0;
    const double titleLine = cells.lineHeight(titleFont) * 1.4;
    for (const QString& line : m_titleLines) {
        cells.text(QRectF(0, y, width, titleLine), line, titleFont);
        y += titleLine;
    }
    y += 2 * mm;
    const QStringList teacher = {QStringLiteral("教师代码姓名"), m_JSDMXM,
                                 QStringLiteral("学期"),         m_XQ,
                                 QStringLiteral("班级"),         m_BJ};
    // The six shares add up to 1, so the teacher line spans the page width.
    const double teacherWidths[] = {0.16, 0.24, 0.1, 0.14, 0.1, 0.26};
    double x = 0;
    for (int i = 0; i < 6; ++i) {
        cells.cell(QRectF(x, y, teacherWidths[i] * width, rowHeight), teacher[i], cellFont);
        x += teacherWidths[i] * width;
    }
    y += rowHeight;

    // Columns as wide as their values; a heading wider than its column takes two lines.
    const QList<QStringList> rows = cellTexts();
    // Split in the middle, or after the distance of a run ("1000米" over "跑").
    const auto split = [](const QString& h) {
        // Headings that start with a digit break right after 米. Others break at the middle,
        // rounding up, so a five-character heading splits into three characters and two.
        const qsizetype at = h.front().isDigit() ? h.indexOf(u'米') + 1 : (h.size() + 1) / 2;
        return std::pair{h.left(at), h.mid(at)};
    };
    // Column widths are sized on the longer half of each heading, so a long heading wraps onto two
    // lines instead of widening its column.
    QList<QStringList> sizing = rows;
    for (QString& heading : sizing[0]) {
        const auto [first, second] = split(heading);
        heading = first.size() >= second.size() ? first : second;
    }
    // Each column gets 3 mm of padding before the widths are scaled to fill the page width.
    const QList<double> widths = columnWidths(sizing, cellFont, &device, 3 * mm, width);
    QStringList headings = rows[0];
    for (qsizetype c = 0; c < headings.size(); ++c) {
        // The 2 mm allows for CellPainter's 1 mm inset on each side. A heading that would not fit
        // is split onto two lines.
        if (QFontMetricsF(cellFont, &device).horizontalAdvance(headings[c]) > widths[c] - 2 * mm) {
            const auto [first, second] = split(headings[c]);
            headings[c] = first + u'\n' + second;
        }
    }
    // Draws one table row at the current y and moves y down by h.
    const auto line = [&](const QStringList& texts, double h) {
        double cx = 0;
        for (qsizetype c = 0; c < texts.size(); ++c) {
            cells.cell(QRectF(cx, y, widths[c], h), texts[c], cellFont);
            cx += widths[c];
        }
        y += h;
    };
    // 1.6 row heights leave room for two-line headings.
    const double headingHeight = 1.6 * rowHeight;
    int pages = 1;
    line(headings, headingHeight);
    // Rows start at 1 because row 0 holds the headings, which are drawn separately.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (y + rowHeight > height) {
            device.newPage();
            ++pages;
            y = 0;
            line(headings, headingHeight); // the headings again on every page
        }
        line(rows[r], rowHeight);
    }
    // Moves the signature footer to a new page if another row would not fit.
    if (y + rowHeight > height) {
        device.newPage();
        ++pages;
        y = 0;
    }
    const QStringList footer = {QStringLiteral("教师签字："), QString(),
                                QStringLiteral("公体部主任签章："), QString()};
    // The four shares add up to 1; the empty cells leave space for the signatures.
    const double footerWidths[] = {0.18, 0.32, 0.2, 0.3};
    x = 0;
    for (int i = 0; i < 4; ++i) {
        cells.cell(QRectF(x, y, footerWidths[i] * width, rowHeight * 1.5), footer[i], cellFont);
        x += footerWidths[i] * width;
    }
    return pages;
}
