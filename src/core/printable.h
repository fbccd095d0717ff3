#pragma once

#include <QString>

class QPagedPaintDevice;

// A document the print preview shows and the operator prints or keeps as a PDF. The facade
// only needs this much; the grids' reports and the printed forms implement it.
class Printable
{
public:
    virtual ~Printable() = default;

    // Paints every page onto the device (a printer or a PDF writer); the number of pages.
    virtual int paint(QPagedPaintDevice& device) const = 0;
    // Writes the pages as a PDF file; false when the file cannot be written.
    virtual bool writePdf(const QString& path) const = 0;
    // The title a saved copy is named after.
    virtual QString documentTitle() const = 0;
};
