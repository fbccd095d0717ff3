#pragma once

#include <QModelIndex>
#include <QString>

class DataGrid;
class QWidget;

// Drives a DataGrid as a user does: the mouse on its cells, the keyboard into its editors.

// The grid's open cell editor (the widget that takes the keys), or nullptr.
QWidget* gridEditor(DataGrid* grid);
// The view index of a dataset row's cell; it becomes the current cell.
QModelIndex gridCell(DataGrid* grid, int datasetRow, const char* field);
// Clicks the cell (a click on the current row opens its editor) and replaces the editor's
// text by typing; false when no editor opened.
bool typeIntoGridCell(DataGrid* grid, int datasetRow, const char* field, const QString& text);
