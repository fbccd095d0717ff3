#pragma once

#include <QStringView>
#include <QVariant>

// Shared by the .xlsx and .xls readers: what a cell's number format makes of its number.

// How a style shows numbers; only dates and times change the cell's type.
enum class NumberKind { Plain, Date, DateTime, Time };

NumberKind builtinNumberKind(int id);
NumberKind customNumberKind(QStringView code);
// A date, date-time or time of day for an Excel serial number, or the number when it is none.
QVariant serialToDate(double serial, NumberKind kind, bool date1904);
