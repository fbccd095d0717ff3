/*
 * Turns stored reals into exact whole millionths and rounds quotients of them under a chosen half
 * rule. DecimalMillionths fixes the decimal a real stands for. ExactDecimal keeps millionths over
 * a divisor, and scaled, rounded and text all round once through RoundQuotient. ExactSum keeps an
 * exact millionths sum next to a plain real sum, and drops to the real one once a value cannot be
 * made exact or the exact sum overflows.
 */
#include "exact_decimal.h"

#include <QtNumeric>

#include <cmath>

namespace {

constexpr qint64 kMillion = 1000000;

// 10^n by repeated multiplication; callers bound n to 0..6, so the result is at most a million.
qint64 powerOfTen(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

std::optional<qint64> DecimalMillionths(double value)
{
    // Below a trillion a real is within a few billionths of a millionth of the decimal it was
    // written as (up to six decimals), so the nearest millionth is that decimal exactly.
    if (!std::isfinite(value) || std::abs(value) >= 1e12)
        return std::nullopt;
    return qint64(std::llround(value * double(kMillion)));
}

// Example: 7/2 gives whole 3, rest 1, twice 2 equal to the denominator, so an exact half; ToEven
// and Up both give 4 since 3 is odd. -5/2 gives whole -2, rest -1: ToEven keeps -2, Up gives -3.
qint64 RoundQuotient(qint64 numerator, qint64 denominator, HalfRule rule)
{
    // A non-positive denominator counts as 1, so the result is the numerator itself and nothing
    // divides by zero.
    if (denominator <= 0)
        denominator = 1;
    const qint64 whole = numerator / denominator; // toward zero
    const qint64 rest = numerator % denominator;  // the sign of the numerator
    // Twice the remainder's size against the denominator tells below half, above half or exactly
    // half without any real arithmetic.
    const qint64 twice = 2 * (rest < 0 ? -rest : rest);
    const qint64 away = numerator < 0 ? -1 : 1;
    if (twice > denominator)
        return whole + away;
    if (twice < denominator || rest == 0)
        return whole;
    if (rule == HalfRule::ToEven)
        return whole % 2 == 0 ? whole : whole + away;
    return whole + away;
}

ExactDecimal::ExactDecimal(qint64 millionths, qint64 divisor)
    : m_millionths(millionths), m_divisor(divisor > 0 ? divisor : 1)
{
}

qint64 ExactDecimal::scaled(int decimals, HalfRule rule) const
{
    decimals = qBound(0, decimals, 6);
    // Rounds once, straight from millionths: 74675000 over divisor 1 at two decimals is
    // 74675000/10000 = 7467.5, which rounds to 7468 under either rule.
    return RoundQuotient(m_millionths, m_divisor * powerOfTen(6 - decimals), rule);
}

double ExactDecimal::rounded(int decimals, HalfRule rule) const
{
    decimals = qBound(0, decimals, 6);
    return double(scaled(decimals, rule)) / double(powerOfTen(decimals));
}

QString ExactDecimal::text(int decimals, HalfRule rule) const
{
    decimals = qBound(0, decimals, 6);
    const qint64 n = scaled(decimals, rule);
    const qint64 p = powerOfTen(decimals);
    // The digits are built from the magnitude and the sign is put back at the end: scaled -50 at
    // two decimals gives "0" and "50", then "-0.50".
    const qint64 magnitude = n < 0 ? -n : n;
    QString s = QString::number(magnitude / p);
    if (decimals > 0)
        s += u'.' + QStringLiteral("%1").arg(magnitude % p, decimals, 10, QChar(u'0'));
    return n < 0 ? u'-' + s : s;
}

void ExactSum::add(double value)
{
    ++m_count;
    m_real += value;
    // Once one value failed, later values only feed the count and the real sum.
    if (!m_exact)
        return;
    const std::optional<qint64> units = DecimalMillionths(value);
    // An overflowing sum also ends exact mode; m_millionths is not read after that.
    if (!units || qAddOverflow(m_millionths, *units, &m_millionths))
        m_exact = false;
}

std::optional<ExactDecimal> ExactSum::average() const
{
    if (m_count == 0)
        return std::nullopt;
    // The exact mean is the millionths sum over the count, left unrounded until a caller picks
    // decimals.
    if (m_exact)
        return ExactDecimal(m_millionths, m_count);
    // Otherwise the real mean is fixed to millionths, and a mean out of range gives nullopt just
    // as an empty sum does.
    const std::optional<qint64> units = DecimalMillionths(m_real / double(m_count));
    return units ? std::optional<ExactDecimal>(ExactDecimal(*units, 1)) : std::nullopt;
}
