#include "strict_number.h"

#include "xerrors.h"

#include <cmath>
#include <limits>

qint32 StrToInt(const QString& text)
{
    const auto fail = [&text]() {
        return XConvertError(QStringLiteral("'%1'不是有效的整数值").arg(text));
    };

    // Only spaces and tabs are skipped, and only in front; a trailing blank reaches the digit loop
    // and fails there.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with nothing after it, such as "-" or "$", fails here rather than reading
    // as zero.
    if (i >= text.size())
        throw fail();

    qint64 value = 0;
    for (; i < text.size(); ++i) {
        // QChar::isDigit also accepts non-ASCII decimal digits, so the < 128 test keeps out, for
        // example, full-width digits; hex letters are compared after toLower, so either case
        // works.
        const int digit = QChar(text[i]).isDigit() && text[i].unicode() < 128
                              ? text[i].unicode() - '0'
                          : (base == 16 && text[i].toLower() >= u'a' && text[i].toLower() <= u'f')
                              ? text[i].toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            throw fail();
        value = value * base + digit;
        // The bound is max + 1, so that "-2147483648" (2^31 before the sign is applied) survives
        // the loop; "2147483648" also passes here but fails the range check after the sign.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            throw fail();
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        throw fail();
    return static_cast<qint32>(value);
}

std::optional<double> ToFiniteNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
