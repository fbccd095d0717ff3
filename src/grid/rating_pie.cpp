#include "rating_pie.h"

#include "core/percent_text.h"
#include "grid/pie_colors.h"
#include "grid/report_fonts.h"

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>

#include <algorithm>
#include <memory>

namespace {

constexpr qreal kArmLengthFactor = 0.12;

// Sizes the pie so that the widest mark beside it fits the plot area, clear of the axis title
// on the left: a mark that does not fit would be cut short with "…".
void fitPie(QChart& chart, const QRectF& area)
{
    const QList<QAbstractSeries*> series = chart.series();
    auto* pie = series.isEmpty() ? nullptr : qobject_cast<QPieSeries*>(series.first());
    if (!pie || area.width() <= 0 || area.height() <= 0)
        return;
    const qreal markWidth = chart.property("markWidth").toReal();
    const qreal markHeight = chart.property("markHeight").toReal();
    const qreal axisSpace = chart.property("axisSpace").toReal();
    const qreal bottomSpace = chart.property("bottomSpace").toReal();
    // A mark starts at the end of its arm and runs outward; a horizontal arm under it adds
    // about the arm's length again.
    const qreal reach = 1 + 2 * kArmLengthFactor;
    const qreal byWidth = (area.width() / 2 - axisSpace - markWidth) / reach;
    const qreal byHeight = (area.height() / 2 - markHeight - bottomSpace) / reach;
    const qreal size = 2 * std::min(byWidth, byHeight) / std::min(area.width(), area.height());
    pie->setPieSize(std::clamp(size, 0.25, 0.7));
}

// The title as the chart shows it: its lines, each broken where it would not fit the chart's
// width (a long description would otherwise be cut short with "…" and lose the chart's name).
QString titleHtml(const QString& title, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    QStringList rows;
    for (const QString& line :
         QString(title).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n')) {
        QString row;
        for (const QChar c : line) {
            if (width > 0 && !row.isEmpty() && metrics.horizontalAdvance(row + c) > width) {
                rows << row.toHtmlEscaped();
                row.clear();
            }
            row += c;
        }
        rows << row.toHtmlEscaped();
    }
    return QStringLiteral("<div align=\"center\">%1</div>").arg(rows.join(QStringLiteral("<br>")));
}

// Sets the title for the chart's present width; again when the width changes.
void applyTitle(QChart& chart, const QString& title)
{
    chart.setProperty("plainTitle", title);
    // The chart's and its layout's margins, and some room to spare: the title is laid out as
    // rich text, a little wider than the plain measure.
    const QString html = titleHtml(title, chart.titleFont(), (chart.size().width() - 100) * 0.95);
    if (chart.title() != html)
        chart.setTitle(html);
}

// The chart's text item carrying `tag`, made on first use.
QGraphicsSimpleTextItem* taggedText(QChart& chart, const QString& tag)
{
    for (QGraphicsItem* item : chart.childItems()) {
        if (item->data(0).toString() == tag)
            return static_cast<QGraphicsSimpleTextItem*>(item);
    }
    auto* text = new QGraphicsSimpleTextItem(&chart);
    text->setData(0, tag);
    return text;
}

// The axis title stands upright left of the pie, the bottom title centred under it.
void placeTitles(QChart& chart, const QRectF& area)
{
    QGraphicsSimpleTextItem* axis = taggedText(chart, QStringLiteral("axisTitle"));
    axis->setRotation(-90);
    axis->setPos(area.left() + 4, area.center().y() + axis->boundingRect().width() / 2);
    QGraphicsSimpleTextItem* bottom = taggedText(chart, QStringLiteral("bottomTitle"));
    const QRectF box = bottom->boundingRect();
    bottom->setPos(area.center().x() - box.width() / 2, area.bottom() - box.height() - 2);
}

// Fills a chart with the pie's content: title, axis titles, slices, marks and colours.
void buildChart(QChart& chart, QPieSeries& series, const QString& title, const QString& axisTitle,
                const QString& bottomTitle, const QList<RatingPie::Row>& rows,
                const std::function<QString(const RatingPie::Row&)>& mark)
{
    chart.setTitleFont(ReportFont(QStringLiteral("黑体"), 16, true));
    applyTitle(chart, title);
    chart.legend()->setFont(ReportFont(QStringLiteral("宋体"), 12));
    chart.legend()->setAlignment(Qt::AlignRight);
    series.clear();
    for (const RatingPie::Row& row : rows)
        series.append(row.label, row.count);
    ColorPieByRating(&series); // by the rating words, before the labels become marks
    const QList<QPieSlice*> slices = series.slices();
    int total = 0;
    for (const RatingPie::Row& row : rows)
        total += row.count;
    const QFont markFont = ReportFont(QStringLiteral("宋体"), 12);
    const QFontMetricsF metrics(markFont);
    qreal markWidth = 0;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        QPieSlice* slice = slices[i];
        slice->setLabel(mark(rows[i]));
        slice->setLabelFont(markFont);
        slice->setBorderColor(Qt::black);
        // Thin slices' marks would cover each other beside the pie: theirs stand in the legend,
        // which repeats every mark.
        const bool shown = rows[i].count > 0 && rows[i].count * 10 >= total;
        slice->setLabelVisible(shown);
        slice->setLabelArmLengthFactor(kArmLengthFactor);
        if (shown)
            markWidth = std::max(markWidth, metrics.horizontalAdvance(slice->label()));
    }
    chart.setProperty("markWidth", markWidth);
    chart.setProperty("markHeight", metrics.height());
    chart.setProperty("axisSpace", metrics.height() + 8);
    chart.setProperty("bottomSpace", bottomTitle.isEmpty() ? 0.0 : metrics.height() + 4);

    if (!chart.property("followsPlotArea").toBool()) {
        chart.setProperty("followsPlotArea", true);
        QObject::connect(&chart, &QChart::plotAreaChanged, &chart, [&chart](const QRectF& area) {
            placeTitles(chart, area);
            fitPie(chart, area);
            applyTitle(chart, chart.property("plainTitle").toString());
        });
    }
    const QFont axisFont = ReportFont(QStringLiteral("宋体"), 12);
    QGraphicsSimpleTextItem* axis = taggedText(chart, QStringLiteral("axisTitle"));
    axis->setFont(axisFont);
    axis->setText(axisTitle);
    QGraphicsSimpleTextItem* bottom = taggedText(chart, QStringLiteral("bottomTitle"));
    bottom->setFont(axisFont);
    bottom->setText(bottomTitle);
    const QRectF area = chart.plotArea();
    placeTitles(chart, area);
    fitPie(chart, area);
}

} // namespace

RatingPie::RatingPie(const QString& title, const QString& axisTitle, QWidget* parent)
    : QChartView(parent), m_title(title), m_axisTitle(axisTitle), m_series(new QPieSeries(this))
{
    setObjectName(QStringLiteral("TC"));
    setRenderHint(QPainter::Antialiasing);
    chart()->addSeries(m_series);
    buildChart(*chart(), *m_series, m_title, m_axisTitle, m_bottomTitle, m_rows,
               [this](const Row& r) { return markText(r); });
}

int RatingPie::total() const
{
    int sum = 0;
    for (const Row& r : m_rows)
        sum += r.count;
    return sum;
}

QString RatingPie::markText(const Row& row) const
{
    const int all = total();
    return QStringLiteral("%1 %2人 %3 (共%4人)")
        .arg(row.label)
        .arg(row.count)
        .arg(PercentText(row.count, all))
        .arg(all);
}

void RatingPie::setRows(const QList<Row>& rows)
{
    m_rows = rows;
    buildChart(*chart(), *m_series, m_title, m_axisTitle, m_bottomTitle, m_rows,
               [this](const Row& r) { return markText(r); });
}

void RatingPie::setBottomTitle(const QString& title)
{
    m_bottomTitle = title;
    buildChart(*chart(), *m_series, m_title, m_axisTitle, m_bottomTitle, m_rows,
               [this](const Row& r) { return markText(r); });
}

void RatingPie::setTitle(const QString& title)
{
    m_title = title;
    applyTitle(*chart(), title);
}

void RatingPie::paintChart(QPainter& painter, const QRectF& target, const QSizeF& size) const
{
    // A chart of its own at the size asked for, so the window's chart keeps its layout.
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    auto* series = new QPieSeries(chart);
    chart->addSeries(series);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->resize(size);
    buildChart(*chart, *series, m_title, m_axisTitle, m_bottomTitle, m_rows,
               [this](const Row& r) { return markText(r); });
    chart->resize(size);
    if (chart->layout())
        chart->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    scene.render(&painter, target, scene.sceneRect());
}

bool RatingPie::savePng(const QString& path, const QSize& size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), QSizeF(size));
    }
    return image.save(path, "PNG");
}
