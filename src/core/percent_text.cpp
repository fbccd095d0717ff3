#include "percent_text.h"

QString PercentText(qint64 count, qint64 of)
{
    if (of <= 0 || count < 0)
        return QStringLiteral("-");
    // Hundredths of a percent, halves away from zero, all in integers.
    const qint64 hundredths = (count * 20000 + of) / (2 * of);
    return QStringLiteral("%1.%2%").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
}
