#include "grid_driver.h"

#include "data/dataset.h"
#include "platform/data_grid.h"

#include <QTreeView>
#include <QtTest>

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
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    return true;
}
