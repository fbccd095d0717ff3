/*
 * Drives a DataGrid's tree view with synthetic mouse and key events and reads back what it shows.
 * gridCell finds a dataset row by making leaves current until the grid reports that row, so it
 * moves the current cell. The typing helpers then click that cell to open an editor, and
 * gridEditor follows focus proxies to the widget that takes keys.
 */
#include "grid_driver.h"

#include "data/dataset.h"
#include "grid/data_grid.h"

#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

void typeText(QWidget* widget, const QString& text)
{
    // ASCII runs are batched into one keyClicks call and flushed before each input-method commit,
    // keeping the text in order.
    QString latin;
    const auto flush = [&] {
        if (!latin.isEmpty())
            QTest::keyClicks(widget, latin);
        latin.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            latin += c;
            continue;
        }
        flush();
        // A character outside the BMP is committed whole, as its surrogate pair.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // A high surrogate with a following unit is committed as two units and i skips the second;
        // a lone one at the end goes alone.
        QInputMethodEvent commit;
        commit.setCommitString(text.mid(i, length));
        QCoreApplication::sendEvent(widget, &commit);
        i += length - 1;
    }
    flush();
}

QWidget* gridEditor(DataGrid* grid)
{
    QTreeView* view = grid->view();
    QWidget* editor = view->indexWidget(view->currentIndex());
    while (editor && editor->focusProxy())
        editor = editor->focusProxy();
    return editor;
}

QModelIndex gridCell(DataGrid* grid, int datasetRow, const char* field)
{
    QTreeView* view = grid->view();
    QAbstractItemModel* model = view->model();
    const int column = grid->dataset()->fieldIndex(QString::fromLatin1(field));
    // Depth first: a row with children is searched through and never made current itself, and each
    // leaf becomes current until the grid reports the wanted dataset row. On a miss the last leaf
    // stays current and an invalid index is returned.
    const std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, column, parent);
            if (model->hasChildren(index.siblingAtColumn(0))) {
                if (const QModelIndex found = find(index.siblingAtColumn(0)); found.isValid())
                    return found;
                continue;
            }
            view->setCurrentIndex(index);
            if (grid->currentDatasetRow() == datasetRow)
                return index;
        }
        return QModelIndex();
    };
    return find(QModelIndex());
}

bool typeIntoGridCell(DataGrid* grid, int datasetRow, const char* field, const QString& text)
{
    const QModelIndex cell = gridCell(grid, datasetRow, field);
    if (!cell.isValid())
        return false;
    QTreeView* view = grid->view();
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QWidget* editor = gridEditor(grid);
    if (!editor)
        return false;
    // Ctrl+A selects the editor's text so that typing replaces it rather than adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeText(editor, text);
    return true;
}

bool typeDownTheColumn(DataGrid* grid, const QStringList& texts)
{
    QTreeView* view = grid->view();
    // The first character goes to the view to open the cell, and the editor gets only the rest;
    // texts must not be empty and that character must be Latin-1.
    QTest::keyClick(view, texts.first().at(0).toLatin1());
    QWidget* editor = gridEditor(grid);
    for (int i = 0; i < texts.size(); ++i) {
        if (!editor)
            return false;
        QTest::keyClicks(editor, i == 0 ? texts[i].mid(1) : texts[i]);
        // Even indices end with Return and odd ones with Down, so both ways of reaching the next
        // row are used.
        QTest::keyClick(editor, i % 2 ? Qt::Key_Down : Qt::Key_Return);
        editor = gridEditor(grid);
    }
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_Escape);
    return true;
}

int columnCaptioned(QTreeView* view, const QString& caption)
{
    const QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    }
    return -1;
}

void clickHeader(DataGrid* grid, const QString& caption)
{
    QTreeView* view = grid->view();
    const int column = columnCaptioned(view, caption);
    QVERIFY2(column >= 0, qPrintable(caption));
    QHeaderView* header = view->header();
    // The middle of the section in header-viewport coordinates, so a scrolled header still hits
    // the right column.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The texts of one column, top to bottom, as the grid shows them.
QStringList shownColumn(DataGrid* grid, const QString& caption)
{
    QTreeView* view = grid->view();
    const int column = columnCaptioned(view, caption);
    QStringList texts;
    // Only top-level rows are read; a caption that is not found gives column -1, invalid indexes
    // and empty texts.
    for (int r = 0; r < view->model()->rowCount(); ++r)
        texts << view->model()->index(r, column).data().toString();
    return texts;
}

namespace {
// Types text as key presses (QTest::keyClicks takes Latin-1 only).
void type(QWidget* widget, const QString& text)
{
    // Key_unknown with the character as its text reaches widgets that read the event text,
    // including characters keyClicks cannot send.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Clicks a cell of the grid's last row, types into the editor that opens and commits with Enter.
void typeIntoLastRow(DataGrid* grid, const QString& caption, const QString& text)
{
    QTreeView* view = grid->view();
    const int column = columnCaptioned(view, caption);
    QVERIFY2(column >= 0, qPrintable(caption));
    const QModelIndex cell = view->model()->index(view->model()->rowCount() - 1, column);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QWidget* editor = view->indexWidget(view->currentIndex());
    while (editor && editor->focusProxy())
        editor = editor->focusProxy();
    QVERIFY2(editor, "no cell editor opened");
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
    type(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits an Enter through its event queue, as it runs between two user actions.
    QCoreApplication::processEvents();
}

QColor shownRowColour(DataGrid* grid, int datasetRow, const char* field)
{
    // The selection and current index are cleared after gridCell made the cell current, so their
    // highlight does not colour the pixels read.
    grid->clearSelection();
    const QModelIndex cell = gridCell(grid, datasetRow, field);
    grid->clearSelection();
    grid->view()->selectionModel()->clearCurrentIndex();
    QTreeView* view = grid->view();
    view->scrollTo(cell);
    const QRect rect = view->visualRect(cell);
    const QImage shot = view->viewport()->grab().toImage();
    // Reads three pixels inside the cell's right edge, at its vertical middle.
    return shot.pixelColor(rect.right() - 3, rect.center().y());
}
