#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

class Dataset;

// The weighted scores of the daily marks (RCCJB) and of the attendance-and-performance marks
// (BXCQCJB), shared by the two mark windows and orvane-admin term marks. Scores are stored
// unrounded: the term results add them up.
namespace Marks {

// A mark as a number: NULL, an empty text or anything that is no number counts 0.
double markValue(const QVariant& value);

// The daily rows that carry no mark: the fitness test and attendance, which have rows of
// their own tables.
bool isPlaceholderCourse(const QString& courseName);

// CJ × the weight of the row's course category (nothing: no such category), 0 for grade mark
// 34 and for no category.
double dailyScore(const QVariant& mark, std::optional<double> weight, const QString& gradeMark);
// The BZ of the BZB row whose ID is the key; nothing when there is none or it cannot be read.
std::optional<double> categoryWeight(QSqlDatabase db, const QVariant& categoryKey);

// (CJ − JF) × the row's own BZ, empty values as 0; negative when the deduction is larger.
double attendanceScore(const QVariant& mark, const QVariant& deduction, const QVariant& weight);

// QPCJValidate of the daily window: a new CJ scores the row at once (a placeholder row's mark
// goes back to 0). The weight is read from BZB on the connection at each change.
void InstallDailyHooks(Dataset& rows, QSqlDatabase db);
// QPCJValidate and QPJFValidate of the attendance window.
void InstallAttendanceHooks(Dataset& rows);

// How a typed mark is taken: a number, else refused; a mark outside 0-100 is asked about.
enum class TypedCheck { Taken, NotANumber, OutOfRange, Negative };
// A typed CJ (0 to 100 by convention; outside it is OutOfRange, which the operator may still
// take). `value` gets the number, or stays null for an empty text (the mark is cleared).
TypedCheck checkTypedMark(const QString& text, QVariant* value);
// A typed JF: a number of 0 or more.
TypedCheck checkTypedDeduction(const QString& text, QVariant* value);

QString notANumberText();     // "录入的成绩中有非法字符!"
QString wrongMarkText();      // "录入的成绩有误!"
QString outOfRangeQuestion(); // "成绩超出0-100,确定吗?"

} // namespace Marks
