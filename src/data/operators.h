#pragma once

#include <QString>
#include <QStringList>

class Dataset;

// The operator table CZYB: what the operators window and orvane-admin check before writing.

inline constexpr qint64 kFirstOperatorId = 501001;
// The levels an operator can have.
QStringList OperatorLevels();

// The refusal for the rows of `czyb` being added or changed, or empty text when they may be
// written: each must name, by its six-digit number, a teacher of `teachers` (JSB rows) who is
// not an operator already, and must have a level of OperatorLevels(). `row` receives the
// refused row (the dataset's visible row).
QString CheckOperatorRows(const Dataset& czyb, const Dataset& teachers, int* row = nullptr);

// Replaces any password kept in clear in a row being added or changed (an old exchange file,
// say) by its hash, so that CZYB holds only hashes. False with the reason when a hash cannot
// be made; the rows are then as they were.
bool HashClearPasswords(Dataset& czyb, QString* refusal);
