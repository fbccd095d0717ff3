#pragma once

#include <QFont>
#include <QString>

// A font a printed document names (宋体, 楷体_GB2312, 黑体, Arial) at a size given in screen
// pixels (96 per inch). The named family when the machine has it; otherwise WenQuanYi Zen Hei,
// whose text a PDF reader gives back exactly. The size is kept in points, so the printed text
// is as large as on the old screen forms whatever the device's resolution.
QFont ReportFont(const QString& family, int pixels, bool bold = false);

// The family that stands in for fonts the machine lacks.
QString ReportFallbackFamily();
