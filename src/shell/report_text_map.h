#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class ReportDocument;

// One text a document drew: its page (from 0), where (in the page's printable area, in device
// pixels at the resolution asked for) and what.
struct DrawnText
{
    int page = 0;
    QRectF rect;
    QString text;
};

// Every text the document draws, page by page, found by painting it onto a device that only
// takes note of the texts (nothing is printed).
QList<DrawnText> DrawnTexts(const ReportDocument& document, int resolution);

// The first text holding `needle` (case ignored) on the first page after `afterPage` that has
// one, wrapping round to the first page; -1 when no page holds it.
int FindDrawnText(const QList<DrawnText>& texts, const QString& needle, int afterPage);
