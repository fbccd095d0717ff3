#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Spreadsheet files in place of Excel automation: one sheet is read as a header row plus rows
// of typed cells, and tables are written as .xlsx.

struct Sheet
{
    QString name;
    // The first row as text. Extra columns that only data rows reach get an empty name, so no
    // cell is ever dropped.
    QStringList header;
    // The rows below, each exactly header.size() cells: QString for text, qint64 for a whole
    // number stored as such, double for other numbers, bool, QDate / QDateTime when the cell's
    // number format says date, QTime for a time of day, and a null QVariant for an empty cell
    // (an empty text counts as empty), UnreadableCell for a cell that could not be read. Trailing
    // empty rows are left out. In .csv every non-empty cell is text. rows[r] is the sheet's row
    // r + 2.
    QList<QVariantList> rows;
};

// A cell whose value could not be taken: an error value (#REF!), a formula without a stored
// result, a damaged cell record. `shown` is what a spreadsheet program shows, or why there is
// nothing to show. It is never an empty cell.
struct UnreadableCell
{
    QString shown;
};

QVariant unreadableCell(const QString& shown);
bool isUnreadableCell(const QVariant& cell);

// An unreadable cell anywhere fails the whole read, unless the caller keeps them to refuse only
// those in the columns it takes (cellRefusal).
enum class UnreadableCells { Refuse, Keep };

// Why an import must not take cell `column` of sheet.rows[row], naming the sheet, the row and
// the column as a spreadsheet shows them; empty when it may. Unreadable cells are refused, and
// so are truth values, which no field holds and which would only be guessed into text or 0/1.
QString cellRefusal(const Sheet& sheet, qsizetype row, qsizetype column);

// A row whose cells are all empty (or blanks only): a gap in the sheet, never a record.
bool isBlankRow(const QVariantList& row);

// Reads the sheet named sheetName (exact match first, then ignoring case), else the first sheet,
// of a .xls, .xlsx or .csv file; the extension decides the format. A .csv is UTF-8 (with or
// without BOM) or else GB18030, decided for the whole file; a file that is neither, or whose last
// row was cut short, is refused with the row and column. nullopt and a message naming the file on
// any failure, including damaged files, a part or all parts together that unpack to more than 256
// MiB (the message says which) and sheets of more than 5,000,000 cells. A .xls is parsed in a
// short-lived child process, so that a damaged file costs a message, never the program. A
// formula cell gives its stored result; an error value or an .xlsx formula stored without its
// result is an UnreadableCell.
std::optional<Sheet> readWorkbook(const QString& path, const QString& sheetName, QString* error,
                                  UnreadableCells unreadable = UnreadableCells::Refuse);
// The same from bytes; format is "xls", "xlsx" or "csv".
std::optional<Sheet> readWorkbookBytes(const QByteArray& bytes, const QString& format,
                                       const QString& sheetName, QString* error,
                                       UnreadableCells unreadable = UnreadableCells::Refuse);

// A table laid out for reading: an optional band row above the column captions (consecutive
// columns with the same non-empty band share one merged cell), the captions, then the rows.
// numberFormat gives the Excel format code of the number in a cell ("0.00"); numbers without
// one use the general format. The caption rows stay in view when scrolling.
struct SheetTable
{
    QStringList bands; // per column, or empty for no band row
    QStringList header;
    QList<QVariantList> rows;
    std::function<QString(qsizetype row, qsizetype column)> numberFormat = {};
};

bool writeXlsxTable(const QString& path, const QString& sheetName, const SheetTable& table,
                    QString* error);

// Writes one sheet: the header row, then the rows. qint64 / int / double are numbers (whole
// numbers of more than 15 digits become text, which Excel would round), bool a boolean,
// QDate / QDateTime / QTime a date or time with a matching format (dates before 1900 become
// ISO text, which Excel cannot hold as dates), null or empty an empty cell, everything else its
// text, so "0012" stays "0012". The file is replaced only when the new one is complete.
bool writeXlsx(const QString& path, const QString& sheetName, const QStringList& header,
               const QList<QVariantList>& rows, QString* error);

Q_DECLARE_METATYPE(UnreadableCell)
