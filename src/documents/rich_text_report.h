#pragma once

#include "grid/report_pdf.h"

#include <QString>

#include <memory>

class QTextDocument;

// The editor's formatted text as a printed document: A4 upright, 20 mm margins, the text laid
// out for the page's width at the printer's resolution and cut into pages.
class RichTextReport : public PagedReport
{
public:
    // Takes a copy: the editor may change while the print dialog is open.
    RichTextReport(const QTextDocument& text, const QString& title);
    ~RichTextReport() override;

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    QString documentTitle() const override { return m_title; }

private:
    std::unique_ptr<QTextDocument> m_text;
    QString m_title;
};
