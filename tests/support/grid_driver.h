#pragma once

#include <QColor>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class DataGrid;
class QTreeView;
class QWidget;

// Drives a DataGrid as a user does: the mouse on its cells, the keyboard into its editors.

// Types the text into the widget: key presses for Latin-1, the input method's commit (as a
// Chinese input method delivers it) for the rest.
void typeText(QWidget* widget, const QString& text);
// The grid's open cell editor (the widget that takes the keys), or nullptr.
QWidget* gridEditor(DataGrid* grid);
// The view index of a dataset row's cell; it becomes the current cell.
QModelIndex gridCell(DataGrid* grid, int datasetRow, const char* field);
// Clicks the cell (a click on the current row opens its editor) and replaces the editor's
// text by typing; false when no editor opened.
bool typeIntoGridCell(DataGrid* grid, int datasetRow, const char* field, const QString& text);

// The colour the grid paints a data row with, read from the pixels of the row's cell in the
// field's column (the selection cleared first).
QColor shownRowColour(DataGrid* grid, int datasetRow, const char* field);

// The column of the view whose header shows the caption, or -1.
int columnCaptioned(QTreeView* view, const QString& caption);
// Clicks the header of the column with the caption (sorting by it).
void clickHeader(DataGrid* grid, const QString& caption);
// The texts of one column, top to bottom, as the grid shows them.
QStringList shownColumn(DataGrid* grid, const QString& caption);
// Types the texts down the grid's current column from the current cell with the keyboard
// alone: the first key opens the cell, Enter or Down (in turn) opens the same cell of the next
// row. The cell opened after the last text is left with Escape; false when an editor is missing
// on the way.
bool typeDownTheColumn(DataGrid* grid, const QStringList& texts);
// Clicks a cell of the grid's last row, types into the editor that opens and commits with Enter.
void typeIntoLastRow(DataGrid* grid, const QString& caption, const QString& text);
