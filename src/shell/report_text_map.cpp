/*
 * Lists the texts a report draws by painting it through a QPrinter whose print and paint engines
 * are replaced. NotePrintEngine answers the printer's size queries from the stored page layout and
 * resolution, and counts page breaks. TextNoteEngine drops all drawing except text, which it
 * records with the current page and its rectangle in device pixels. DrawnTexts then joins the runs
 * of one line into a single entry, and FindDrawnText picks the entry to jump to.
 */
#include "report_text_map.h"

#include "core/report_document.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QTextItem>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Paints nothing; takes note of each text item with its place on the page.
class TextNoteEngine : public QPaintEngine
{
public:
    TextNoteEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override
    {
        // This flag drives NotePrintEngine::printerState, so page breaks outside begin and end are
        // not counted.
        active = true;
        return true;
    }
    bool end() override
    {
        active = false;
        return true;
    }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The rectangle runs up from the baseline point by the ascent, is as wide as the run's
        // advance and a full line high. It is then mapped through the painter's whole transform,
        // so a document that scales or moves its painter still yields places in page pixels.
        const QFontMetricsF metrics(item.font(), painter()->device());
        const QRectF box(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                         metrics.height());
        texts.append({page, painter()->combinedTransform().mapRect(box), item.text()});
    }
    // Everything but text is dropped.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}

    int page = 0;
    bool active = false;
    QList<DrawnText> texts;
};

// A printer that prints nowhere: pages are counted for the text notes.
class NotePrintEngine : public QPrintEngine
{
public:
    NotePrintEngine(TextNoteEngine& notes, int resolution) : m_notes(notes)
    {
        // The resolution is fixed here. Every other property is whatever the printer sets, the
        // page layout included.
        m_properties.insert(PPK_Resolution, resolution);
    }

    bool newPage() override
    {
        ++m_notes.page;
        return true;
    }
    bool abort() override { return true; }
    // A page break counts only while painting, as on a real printer.
    QPrinter::PrinterState printerState() const override
    {
        return m_notes.active ? QPrinter::Active : QPrinter::Idle;
    }
    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override
    {
        m_properties.insert(key, value);
    }
    QVariant property(PrintEnginePropertyKey key) const override { return m_properties.value(key); }
    int metric(QPaintDevice::PaintDeviceMetric metric) const override
    {
        // Sizes are those of the printable area, not the paper. An A4 page with 10 mm margins at
        // 300 dpi reports 190 mm, about 2244 pixels, of width.
        const int dpi = m_properties.value(PPK_Resolution).toInt();
        const QPageLayout layout = m_properties.value(PPK_QPageLayout).value<QPageLayout>();
        const QRect pixels = layout.paintRectPixels(dpi);
        const QRectF mm = layout.paintRect(QPageLayout::Millimeter);
        switch (metric) {
        case QPaintDevice::PdmWidth:
            return pixels.width();
        case QPaintDevice::PdmHeight:
            return pixels.height();
        case QPaintDevice::PdmWidthMM:
            return qRound(mm.width());
        case QPaintDevice::PdmHeightMM:
            return qRound(mm.height());
        case QPaintDevice::PdmNumColors:
            return INT_MAX;
        case QPaintDevice::PdmDepth:
            return 32;
        case QPaintDevice::PdmDpiX:
        case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX:
        case QPaintDevice::PdmPhysicalDpiY:
            return dpi;
        case QPaintDevice::PdmDevicePixelRatio:
            return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        // Metrics not listed report 0.
        return 0;
    }

private:
    TextNoteEngine& m_notes;
    QHash<int, QVariant> m_properties;
};

class NotePrinter : public QPrinter
{
public:
    // setEngines is protected in QPrinter, hence the subclass. The printer does not own the
    // engines; DrawnTexts declares them before it so they outlive it.
    NotePrinter(TextNoteEngine& notes, NotePrintEngine& print)
        : QPrinter(QPrinter::ScreenResolution)
    {
        setEngines(&print, &notes);
    }
};

} // namespace

QList<DrawnText> DrawnTexts(const ReportDocument& document, int resolution)
{
    TextNoteEngine notes;
    NotePrintEngine print(notes, resolution);
    NotePrinter printer(notes, print);
    // The layout reaches NotePrintEngine as a property, where metric reads it, so it must be set
    // before painting.
    printer.setPageLayout(document.pageLayout());
    document.paint(printer);
    // One drawn line comes as several items (a run per script: "第一页", " ", "甲"): items
    // following each other on one line are one text again.
    QList<DrawnText> lines;
    // Runs are joined in the order they were drawn, each only to the entry just before it. With
    // runs 20 pixels high, one ending at x 60 and the next starting at 62 leave a gap of 2, under
    // 10, so they join. A run whose centre lies 24 pixels lower starts a new entry.
    for (const DrawnText& t : std::as_const(notes.texts)) {
        if (!lines.isEmpty()) {
            DrawnText& last = lines.last();
            const double height = std::max(last.rect.height(), t.rect.height());
            if (last.page == t.page &&
                std::abs(last.rect.center().y() - t.rect.center().y()) < height / 2 &&
                t.rect.left() >= last.rect.left() &&
                t.rect.left() - last.rect.right() < height / 2) {
                last.text += t.text;
                last.rect = last.rect.united(t.rect);
                continue;
            }
        }
        lines.append(t);
    }
    return lines;
}

int FindDrawnText(const QList<DrawnText>& texts, const QString& needle, int afterPage)
{
    if (needle.isEmpty())
        return -1;
    // best is the earliest match on the lowest page after afterPage, and wrapped is the earliest
    // match on the lowest page overall. The strict comparisons keep the first of several matches
    // on one page.
    int best = -1;
    int wrapped = -1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!texts[i].text.contains(needle, Qt::CaseInsensitive))
            continue;
        if (texts[i].page > afterPage && (best < 0 || texts[i].page < texts[best].page))
            best = int(i);
        if (wrapped < 0 || texts[i].page < texts[wrapped].page)
            wrapped = int(i);
    }
    // With matches on pages 0 and 4 and afterPage 4, the page 0 match comes back; afterPage -1
    // lets a page 0 match be best.
    return best >= 0 ? best : wrapped;
}
