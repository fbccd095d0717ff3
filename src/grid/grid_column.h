#pragma once

#include "core/grid_values.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class Dataset;

// How a grid column edits its cells.
enum class GridEditor { Text, Number, Date, ListOnly, PickList, Lookup, Memo, Button, Password };

// What a password cell stores for the text typed: a value (a hash) or why it is refused.
struct GridEncoded
{
    QVariant value;
    QString refusal;
    // Refused after the operator answered a question about it: nothing more to tell.
    bool told = false;
};

// A column whose cells hold a key of another dataset: the drop-down shows several of that
// dataset's columns and stores the key; the cell shows the display field of the matching row
// (empty when none; the stored value is trimmed before matching).
struct GridLookup
{
    Dataset* dataset = nullptr;
    QString keyField = {};
    QStringList shownFields = {};
    QStringList captions = {};
    QString displayField = {};
};

// One configured column of a DataGrid or TreeGrid (every member has a default, so designated
// initializers may leave any out).
struct GridColumn
{
    QString field = {};
    QString caption = {};
    int width = 80;
    GridEditor editor = GridEditor::Text;
    QStringList items = {}; // ListOnly / PickList items
    GridLookup lookup = {};
    // "" none; a count ("共0条", "共,0个" with thousands separators) or, when the pattern says
    // 平均, the column's average ("平均0.00分"); the 0 stands for the number.
    QString footer = {};
    // An average footer over the values above 0 only (rows not yet tested hold 0).
    bool averagePositiveOnly = false;
    bool visible = true;
    QString band = {}; // caption of the band over consecutive columns with the same band
    bool readOnly = false;
    // False: the filter row has no edit for the column (a free text nobody filters by).
    bool filterable = true;
    // The text a cell shows for a stored value, when the column shows something other than
    // the value itself (a code shown as its meaning); editors still see the stored value.
    std::function<QString(const QVariant&)> displayText = {};
    // How its numbers show in the grid, in print and in Excel; rowFormat, when set, decides per
    // row (a column holding times on some rows and counts on others).
    NumberFormat numberFormat = {};
    std::function<NumberFormat(const Dataset& rows, int row)> rowFormat = {};
    // Printed on every page when the columns are split over several pages: the columns that
    // tell whose row it is (学号, 姓名). With none marked, the first column is repeated.
    bool repeatOnPages = false;
    // Password cells: the editor shows "*" for each character and starts empty (nothing stored
    // is ever shown); leaving it empty changes nothing, anything typed is stored as `encode`
    // makes it (as typed when unset). Text, number and button cells with an `encode` take a
    // changed text only through it: the value it makes, or its refusal (the editor keeps the
    // text, the cell its value).
    std::function<GridEncoded(const QString& typed)> encode = {};

    NumberFormat formatAt(const Dataset& rows, int row) const
    {
        return rowFormat ? rowFormat(rows, row) : numberFormat;
    }
};

// A row format for a column that holds minutes.seconds times on the rows whose `field`
// holds one of `codes` (an item code) and other numbers as stored elsewhere.
std::function<NumberFormat(const Dataset&, int)> TimesWhere(const QString& field,
                                                            const QStringList& codes);

// A column as the windows declare theirs: field name and caption as literals (UTF-8).
inline GridColumn MakeGridColumn(const char* field, const char* caption, int width,
                                 GridEditor editor = GridEditor::Text,
                                 const QStringList& items = {})
{
    GridColumn c;
    c.field = QLatin1String(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.editor = editor;
    c.items = items;
    return c;
}

// A lookup column over `from`: the drop-down shows `shown` under `captions` and stores
// `keyField`; the cell shows `display`.
inline GridColumn MakeLookupColumn(const char* field, const char* caption, int width, Dataset* from,
                                   const char* keyField, const QStringList& shown,
                                   const QStringList& captions, const char* display)
{
    GridColumn c = MakeGridColumn(field, caption, width, GridEditor::Lookup);
    c.lookup = {from, QLatin1String(keyField), shown, captions, QLatin1String(display)};
    return c;
}
