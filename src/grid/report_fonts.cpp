/*
 * Builds report fonts that fall back to one family when the named family is missing or the
 * environment asks for the fallback.
 */
#include "report_fonts.h"

#include <QFontDatabase>

QString ReportFallbackFamily()
{
    return QStringLiteral("WenQuanYi Zen Hei");
}

QFont ReportFont(const QString& family, int pixels, bool bold)
{
    // Tests set ORVANE_REPORT_FONTS=fallback so that every machine prints alike.
    const bool fallbackOnly =
        qEnvironmentVariable("ORVANE_REPORT_FONTS") == QLatin1String("fallback");
    QFont font(!fallbackOnly && QFontDatabase::hasFamily(family) ? family : ReportFallbackFamily());
    // Pixels at 96 per inch become points: 21 pixels give 21 × 72 / 96 = 15.75 points.
    font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setBold(bold);
    return font;
}
