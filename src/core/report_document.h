#pragma once

#include <QString>

class QPagedPaintDevice;
class QPageLayout;

// A printable document: the grids' reports, the printed forms and tables, the charts. The
// facade previews it, prints it or keeps it as a PDF; nothing else prints.
class ReportDocument
{
public:
    virtual ~ReportDocument() = default;

    // Page size, orientation and margins the document is laid out for.
    virtual QPageLayout pageLayout() const = 0;
    // Paints every page onto the device (a printer or a PDF writer); the number of pages.
    virtual int paint(QPagedPaintDevice& device) const = 0;
    // Writes the pages as a PDF file: the number of pages, -1 when the file cannot be written.
    virtual int writePdf(const QString& path) const = 0;
    // The title a saved copy is named after.
    virtual QString documentTitle() const = 0;
};
