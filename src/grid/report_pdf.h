#pragma once

#include "core/report_document.h"

// Writes a document as a PDF laid out as the document asks: the page count, -1 when the file
// cannot be written.
int WriteReportPdf(const ReportDocument& document, const QString& path);

// A document that is written as a PDF the common way; reports derive from it.
class PagedReport : public ReportDocument
{
public:
    int writePdf(const QString& path) const override { return WriteReportPdf(*this, path); }
};
