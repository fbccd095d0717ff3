/*
 * Puts a find box and a 查找下一个 action into a print preview's toolbar. Both run one lambda, which
 * shares a State holding the document's drawn texts (read once, on first use) and the rectangle
 * marking the last hit. Each search turns the preview to the next page holding the text, as chosen
 * by FindDrawnText. It then draws a highlighted rectangle as a child of that page's scene item,
 * offset by the document's printable-area origin.
 */
#include "preview_find.h"

#include "core/report_document.h"
#include "shell/report_text_map.h"

#include <QAction>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The preview's page items, first page first (they lie in rows, top to bottom).
QList<QGraphicsItem*> pageItems(QGraphicsView* view)
{
    // Items without a parent are taken as pages. Marks are children of pages, so they never count.
    QList<QGraphicsItem*> pages;
    if (!view || !view->scene())
        return pages;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (!item->parentItem())
            pages.append(item);
    }
    std::sort(pages.begin(), pages.end(), [](const QGraphicsItem* a, const QGraphicsItem* b) {
        return a->pos().y() != b->pos().y() ? a->pos().y() < b->pos().y()
                                            : a->pos().x() < b->pos().x();
    });
    return pages;
}

} // namespace

void AddPreviewFind(QPrintPreviewDialog& preview, const ReportDocument& document, int resolution)
{
    auto* bar = preview.findChild<QToolBar*>();
    auto* widget = preview.findChild<QPrintPreviewWidget*>();
    // Without both widgets the preview is left as it is, with no find box.
    if (!bar || !widget)
        return;
    bar->addSeparator();
    auto* box = new QLineEdit(bar);
    box->setObjectName(QStringLiteral("FindText"));
    box->setPlaceholderText(QStringLiteral("查找"));
    box->setMaximumWidth(160);
    bar->addWidget(box);
    QAction* next = bar->addAction(QStringLiteral("查找下一个"));
    next->setObjectName(QStringLiteral("FindNext"));

    struct State
    {
        std::optional<QList<DrawnText>> texts;
        QGraphicsRectItem* mark = nullptr;
    };
    // The State is shared so that both connected copies of the lambda see the same one after this
    // function returns.
    auto state = std::make_shared<State>();
    // document and preview are captured by reference, so both must live as long as the find box
    // does.
    const auto find = [&preview, &document, resolution, box, widget, state] {
        if (!state->texts)
            state->texts = DrawnTexts(document, resolution);
        const QString needle = box->text().trimmed();
        if (needle.isEmpty())
            return;
        // After the page shown, or after the page of the last mark.
        const int shownPage = widget->currentPage() - 1;
        const int found =
            FindDrawnText(*state->texts, needle, state->mark ? shownPage : shownPage - 1);
        if (found < 0) {
            QMessageBox::information(&preview, QStringLiteral("查找"),
                                     QStringLiteral("没有找到“%1”").arg(needle));
            return;
        }
        const DrawnText& hit = (*state->texts)[found];
        widget->setCurrentPage(hit.page + 1);
        // Only one mark exists at a time. A mark already cleared by a redraw is null here.
        delete state->mark;
        state->mark = nullptr;
        const QList<QGraphicsItem*> pages = pageItems(widget->findChild<QGraphicsView*>());
        // Without a page item the page still turns but no mark is drawn, so the next search again
        // includes the shown page.
        if (hit.page >= pages.size())
            return;
        // Page items are the paper at the printer's resolution; the text lies in the margins'
        // printable area.
        const QPageLayout layout = document.pageLayout();
        const QPointF origin = layout.paintRectPixels(resolution).topLeft();
        // The mark is grown by 8 pixels on each side and parented to the page item, so it moves
        // with the page and goes away when the page is drawn again.
        state->mark = new QGraphicsRectItem(hit.rect.translated(origin).adjusted(-8, -8, 8, 8),
                                            pages[hit.page]);
        state->mark->setPen(QPen(QColor(230, 0, 0), 12));
        state->mark->setBrush(QColor(255, 230, 0, 90));
        QObject::connect(widget, &QPrintPreviewWidget::previewChanged, box, [state] {
            state->mark = nullptr; // the pages were drawn again, and the mark with them went
        });
    };
    // The box is the context of both connections, so they end when the box is destroyed.
    QObject::connect(box, &QLineEdit::returnPressed, box, find);
    QObject::connect(next, &QAction::triggered, box, find);
}
