#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Dataset;
struct Sheet;

// Merges a sheet's rows into the target through the field mapping ("target<-->source" pairs):
// rows are matched by the key field; a row without a key gets a new one (above every key of the
// table and of the sheet, from the first key value when there is none; or NextOperRecordId with
// the middle part when textKey is on). A pair on the key field never overwrites a key. A row
// goes in whole or not at all. Result: the rows processed plus 1, or minus the number of rows
// that failed (the others are merged; `firstFailure` gets the first one's sheet row and
// reason); 0 when the target is not open. `newKey`, when given, numbers the rows without a key
// instead (a key range of its own); 0 from it fails the row.
int MergeRows(Dataset& target, const Sheet& source, const QString& keyField,
              const QStringList& mapping, const QString& middle, bool textKey, qint64 firstKey,
              QString* firstFailure = nullptr, const std::function<qint64()>& newKey = {});
// The line a failure message adds: how many rows failed and the first reason.
QString MergeFailureText(int failed, const QString& firstFailure);

// The key text of a sheet cell: whole numbers without ".0", "-1" for an empty cell.
QString SheetKeyText(const QVariant& cell);
// A sheet cell as the value for a field of that type (numbers become text for text fields).
QVariant SheetCellForField(const QVariant& cell, const QMetaType& fieldType);
