/*
 * Tests the text search in the print preview. ThreePages paints three A4 pages, each with a
 * heading, and puts a centred "find the Target here" on the second and third. DrawnTexts records
 * each drawn text with its page index and rectangle, and FindDrawnText picks the next match. The
 * dialog test types into the preview's FindText box, presses Return three times, and reads the
 * current page and the number of rectangle marks in the preview's scene.
 */
#include "core/report_document.h"
#include "shell/dialog_interaction.h"
#include "shell/report_text_map.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Three pages of text; "target" on the second and the third.
class ThreePages : public ReportDocument
{
public:
    QPageLayout pageLayout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }
    // The heading goes at (100, 100) on every page; on pages after the first, the Target text is
    // centred in a 200-high band starting half way down. Returns the page count.
    int paint(QPagedPaintDevice& device) const override
    {
        device.setPageLayout(pageLayout());
        QPainter p(&device);
        const QStringList pages = {"第一页 甲", "第二页 乙", "第三页 丙"};
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                device.newPage();
            p.drawText(QPointF(100, 100), pages[i]);
            if (i > 0)
                p.drawText(QRectF(0, device.height() / 2.0, device.width(), 200), Qt::AlignCenter,
                           "find the Target here");
        }
        return 3;
    }
    int writePdf(const QString&) const override { return -1; }
    QString documentTitle() const override { return "three"; }
};

// Every rectangle item in the preview's scene is counted as a mark.
QList<QGraphicsRectItem*> marks(QPrintPreviewDialog& preview)
{
    QList<QGraphicsRectItem*> found;
    for (QGraphicsItem* item : preview.findChild<QGraphicsView*>()->scene()->items()) {
        if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item))
            found.append(rect);
    }
    return found;
}

} // namespace

// The print preview's find box: the next page holding the text, marked where it stands.
class TestPreviewFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnTexts()
    {
        const ThreePages doc;
        const QList<DrawnText> texts = DrawnTexts(doc, 300);
        QStringList seen;
        for (const DrawnText& t : texts)
            seen << QString::number(t.page) + ":" + t.text;
        QCOMPARE(seen, QStringList({"0:第一页 甲", "1:第二页 乙", "1:find the Target here",
                                    "2:第三页 丙", "2:find the Target here"}));
        // Uses the same 300 dpi as DrawnTexts, so the rectangles are compared in the same pixels.
        const QRect page = doc.pageLayout().paintRectPixels(300);
        for (const DrawnText& t : texts)
            QVERIFY(QRectF(QPointF(0, 0), page.size()).contains(t.rect));
        // The band starts at half the page height, so the centred text lies no more than 10 pixels
        // above the middle.
        QCOMPARE(texts[2].rect.center().y() > page.height() / 2.0 - 10, true);
        // The third argument is the page after which to search, -1 meaning before the first; the
        // result is an index into texts. Case is ignored, so "TARGET" after page 1 finds index 4
        // on page 2.
        QCOMPARE(FindDrawnText(texts, "target", -1), 2);
        QCOMPARE(FindDrawnText(texts, "TARGET", 1), 4);
        // After the last page the search wraps to the first page holding the text, index 2 on page
        // 1.
        QCOMPARE(FindDrawnText(texts, "target", 2), 2); // round to the first page again
        QCOMPARE(FindDrawnText(texts, "丁", -1), -1);
    }

    void findBoxJumpsAndMarks()
    {
        const ThreePages doc;
        DialogInteraction real;
        QStringList log;
        // showPrintPreview runs the dialog modally, so the script is queued to run inside its
        // event loop.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            QVERIFY(preview);
            auto* box = preview->findChild<QLineEdit*>("FindText");
            auto* widget = preview->findChild<QPrintPreviewWidget*>();
            QVERIFY(box && widget);
            QTest::keyClicks(box, "target");
            for (int i = 0; i < 3; ++i) {
                // The widget counts pages from 1, so the wrap shows as page 3 back to page 2; each
                // Return leaves exactly one mark.
                QTest::keyClick(box, Qt::Key_Return);
                log << QString("page %1 marks %2")
                           .arg(widget->currentPage())
                           .arg(marks(*preview).size());
            }
            const QGraphicsRectItem* mark = marks(*preview).value(0);
            // The mark hangs on a parent item instead of lying loose in the scene.
            QVERIFY(mark && mark->parentItem());
            // Rejecting ends the modal loop, so showPrintPreview returns and the log can be
            // compared.
            preview->reject();
        });
        real.showPrintPreview(doc, "预览");
        QCOMPARE(log, QStringList({"page 2 marks 1", "page 3 marks 1", "page 2 marks 1"}));
    }
};

QTEST_MAIN(TestPreviewFind)
#include "tst_preview_find.moc"
