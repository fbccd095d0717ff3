#pragma once

#include <QString>
#include <QVariant>

// How the grids see cell values: the text a cell shows, the key two cells are "the same" by
// (grouping, lookups, tree links) and the order groups come in.
namespace GridValues {
bool isNull(const QVariant& value);
bool isNumber(const QVariant& value);
// Dates as yyyy-MM-dd (with the time when there is one), numbers without trailing zeros.
QString displayText(const QVariant& value);
// NULL and blank text are one key; numbers compare by value; text is trimmed.
QString key(const QVariant& value);
// NULL and blank first, numbers by value, text by its GBK bytes (pinyin order for common
// characters), as the Dataset sorts.
int compare(const QVariant& a, const QVariant& b);
} // namespace GridValues

// How a number column shows its numbers, alike in the grid, in print and in spreadsheets:
// as stored (15 significant digits, so 78.90000000000001 shows 78.9), or rounded to a number of
// decimals, either always all of them (minutes.seconds times: 3.40, not 3.4) or without
// trailing zeros.
struct NumberFormat
{
    int decimals = -1; // -1: as stored
    bool fixed = false;

    static NumberFormat time() { return {2, true}; }
    // The text a cell shows; values that are not numbers as GridValues::displayText.
    QString text(const QVariant& value) const;
    // The number the text stands for (what a spreadsheet cell gets).
    double rounded(double value) const;
    // The spreadsheet number format code: "0.00" for fixed decimals, else "General".
    QString spreadsheetCode() const;
};
