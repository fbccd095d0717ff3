#pragma once

#include <QString>

#include <optional>

// Figures computed from stored reals but rounded on the decimal values they stand for: a mark
// typed as 74.675 is stored as 74.67499999999999, and a half must not be lost to that.

// How an exact half is rounded.
enum class HalfRule {
    ToEven, // RoundValue: 0.125 gives 0.12, 0.375 gives 0.38
    Up,     // the "0.00" and "##0.00" patterns: halves away from zero
};

// A stored real as whole millionths of the decimal it was written as (74.675 is 74675000,
// whatever its binary neighbour); nullopt when it is not finite or beyond a trillion.
std::optional<qint64> DecimalMillionths(double value);

// numerator / denominator (denominator > 0) rounded to a whole number.
qint64 RoundQuotient(qint64 numerator, qint64 denominator, HalfRule rule);

// An exact value: whole millionths over a whole divisor.
class ExactDecimal
{
public:
    ExactDecimal() = default;
    // A divisor of 0 or below counts as 1.
    ExactDecimal(qint64 millionths, qint64 divisor);

    // The value as a whole number of 10^-decimals (0 to 6 decimals).
    qint64 scaled(int decimals, HalfRule rule) const;
    // The rounded value as a real, for a grid cell or a band.
    double rounded(int decimals, HalfRule rule) const;
    // The rounded value as text with exactly `decimals` decimals ("74.68", "-0.50").
    QString text(int decimals, HalfRule rule) const;

private:
    qint64 m_millionths = 0;
    qint64 m_divisor = 1;
};

// Values summed exactly for their average; a value beyond DecimalMillionths' range leaves the
// sum to plain reals.
class ExactSum
{
public:
    void add(double value);
    qint64 count() const { return m_count; }
    // nullopt when nothing was added.
    std::optional<ExactDecimal> average() const;

private:
    qint64 m_millionths = 0;
    double m_real = 0;
    qint64 m_count = 0;
    bool m_exact = true;
};
