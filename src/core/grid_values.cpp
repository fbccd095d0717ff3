/*
 * Gives the grids one view of cell values: which count as null or numbers, the text a cell shows,
 * the key equal cells share and their sort order, plus how a NumberFormat shows and rounds
 * numbers. compare is built on key, so null and blank text sort first together, numbers go by
 * value and everything else by the GB18030 bytes of its trimmed text.
 */
#include "grid_values.h"

#include "core/gbk_text.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstring>

namespace GridValues {

bool isNull(const QVariant& value)
{
    // An invalid variant and a typed null are both null.
    return !value.isValid() || value.isNull();
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString displayText(const QVariant& value)
{
    if (isNull(value))
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        // A midnight time shows just the date, so 2020-01-05 00:00:00 reads as 2020-01-05.
        return t.toString(t.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd")
                                                  : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary noise: 78.90000000000001 shows 78.9.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString key(const QVariant& value)
{
    if (isNull(value))
        return QString();
    // Numbers key by value, so an int 5 and a double 5.0 both give "5".
    if (isNumber(value))
        return QString::number(value.toDouble(), 'g', 15);
    // Trimming makes blank text key like a null.
    return displayText(value).trimmed();
}

int compare(const QVariant& a, const QVariant& b)
{
    // A blank text's key is empty too, so it ranks with nulls, before every other value.
    const bool nullA = key(a).isEmpty(), nullB = key(b).isEmpty();
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    // A number against text falls through to the byte order of their keys.
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QByteArray x = toGbk(key(a)), y = toGbk(key(b));
    // The common prefix is compared byte by byte, then the shorter sorts first: "ab" before "abc".
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

} // namespace GridValues

QString NumberFormat::text(const QVariant& value) const
{
    // A NULL number read from a table still has its type: it is empty, not 0.
    if (GridValues::isNull(value) || !GridValues::isNumber(value))
        return GridValues::displayText(value);
    const double v = value.toDouble();
    // Negative decimals, infinity and NaN show as stored.
    if (decimals < 0 || !std::isfinite(v))
        return QString::number(v, 'g', 15);
    QString out = QString::number(v, 'f', decimals);
    // Without fixed, trailing zeros and a bare point are dropped: 3.40 becomes 3.4, 5.00 becomes
    // 5.
    if (!fixed && out.contains(u'.')) {
        while (out.endsWith(u'0'))
            out.chop(1);
        if (out.endsWith(u'.'))
            out.chop(1);
    }
    if (out.startsWith(u'-') && out.toDouble() == 0) // -0.001 at two decimals is 0
        out.remove(0, 1);
    return out;
}

double NumberFormat::rounded(double value) const
{
    if (!std::isfinite(value))
        return value;
    // Goes through the same formatting as text, so the spreadsheet number matches what the cell
    // shows.
    return (decimals < 0 ? QString::number(value, 'g', 15) : QString::number(value, 'f', decimals))
        .toDouble();
}

QString NumberFormat::spreadsheetCode() const
{
    // Dropping trailing zeros has no fixed code, so it shares General with as stored; fixed three
    // decimals gives 0.000.
    if (!fixed || decimals < 0)
        return QStringLiteral("General");
    return decimals == 0 ? QStringLiteral("0")
                         : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}
