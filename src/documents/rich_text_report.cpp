#include "documents/rich_text_report.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

RichTextReport::RichTextReport(const QTextDocument& text, const QString& title)
    : m_text(text.clone()), m_title(title)
{
    m_text->setParent(nullptr);
}

RichTextReport::~RichTextReport() = default;

QPageLayout RichTextReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

int RichTextReport::paint(QPagedPaintDevice& device) const
{
    // A fresh copy each time: laying out for the device changes the document.
    const std::unique_ptr<QTextDocument> text(m_text->clone());
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Point sizes measured at the device's resolution, the page as wide as its printable area.
    text->documentLayout()->setPaintDevice(&device);
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    text->setPageSize(page.size());
    text->setDocumentMargin(0);
    const int pages = std::max(1, text->pageCount());
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device.newPage();
        painter.save();
        painter.translate(0, -i * page.height());
        text->drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
        painter.restore();
    }
    painter.end();
    return pages;
}
