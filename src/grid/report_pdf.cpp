#include "report_pdf.h"

#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>

int WriteReportPdf(const ReportDocument& document, const QString& path)
{
    // Opened here so that an unwritable path is a failure, not a silent empty result.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Orvane"));
        writer.setTitle(document.documentTitle());
        writer.setPageLayout(document.pageLayout());
        pages = document.paint(writer);
    }
    file.close();
    if (pages <= 0 || file.error() != QFileDevice::NoError) {
        file.remove();
        return -1;
    }
    return pages;
}
