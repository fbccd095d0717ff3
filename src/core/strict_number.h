#pragma once

#include <QString>

#include <optional>

// Whole-number conversion that refuses anything but a whole number in 32 bits: leading
// blanks, an optional sign, decimal digits (or "$"/"0x" and hex digits). Throws XConvertError.
qint32 StrToInt(const QString& text);

// A typed decimal number as QString::toDouble reads it (blanks around it allowed), but only a
// finite one: "nan", "inf" and an overflowing exponent are no numbers.
std::optional<double> ToFiniteNumber(const QString& text);
