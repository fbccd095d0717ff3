#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The 18-character record keys of the roster and the score tables: a six-digit teacher number,
// ".", the term, "." and a four-digit serial. The serial is the larger of the one a window
// would give (one past the serial of the last key of the rows a window holds) and one past the
// highest serial under the same prefix anywhere: the window's key wherever it was free, and
// never one taken by rows the window does not hold.

inline constexpr int kLastSerial = 9999;

// "102001.202609"; nothing when the teacher number is not six digits.
std::optional<QString> RecordKeyPrefix(const QString& teacher, const QString& term);
QString RecordKey(const QString& prefix, int serial);
// Characters 15 to 18 as a number; 0 when they are not digits.
int SerialOfKey(const QString& key);
// The highest key under the prefix in the table ("" when none); false on a read error.
bool HighestKeyUnder(QSqlDatabase db, const QString& table, const QString& prefix, QString& key,
                     QString* error);
// The next serial: one past the last key the window holds and one past the highest key under the
// prefix, whichever is larger.
int NextSerial(const QString& heldLastKey, const QString& highestUnderPrefix);
// The largest of the keys in text order (the last in key order); "" for none.
QString LastKey(const QStringList& keys);

QString SerialsExhaustedText(const QString& prefix);
QString TeacherNumberNotSixDigitsText();
