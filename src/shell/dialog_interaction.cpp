/*
 * Implements the Interaction facade with Qt dialogs. A modal message gets its own dialog per call,
 * while non-modal notices reuse one TFXDias kept in m_notice. Once noticeProgress is called, a
 * modal progress dialog replaces that notice on screen and takes later notice texts as its label.
 * closeNotice destroys both. File choice, text input, preview and printing build their dialogs per
 * call, and printing falls back to the preview when no printer is found.
 */
#include "dialog_interaction.h"

#include "core/report_document.h"

#include "core/config.h"
#include "shell/input_box_dialog.h"
#include "shell/message_dialog.h"
#include "shell/preview_find.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QToolBar>
#include <QWindow>

namespace {
// The caller of a notice blocks right after showing it: the notice must be on the screen
// before that. The window system maps a new window when it gets round to it, so wait (a
// little) until it is exposed, then paint and hand the pixels over. Clicks and keys wait.
void paintNow(QWidget& widget)
{
    // The wait is capped at 1000 ms, handled in 20 ms slices; a widget with no native window skips
    // the loop.
    QElapsedTimer waited;
    waited.start();
    const QWindow* window = widget.windowHandle();
    while (window && !window->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    // repaint paints at once, and the following processEvents passes the result to the window
    // system.
    widget.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

DialogInteraction::DialogInteraction() = default;
DialogInteraction::~DialogInteraction() = default;

qint64 DialogInteraction::showMessage(const MessageRequest& request)
{
    // The result is the dialog's exec code; a notice instead returns its window id.
    if (request.modal) {
        TFXDias dialog;
        dialog.setMessage(request);
        return dialog.exec();
    }
    // The notice is created on first use and then reused.
    if (!m_notice)
        m_notice = std::make_unique<TFXDias>();
    m_notice->setMessage(request);
    // Kept so that a progress dialog created later starts with the current notice text.
    m_noticeText = request.text;
    // While a progress dialog is up, new notices only change its label and the notice stays
    // hidden.
    if (m_progress)
        m_progress->setLabelText(request.text);
    else if (m_notice->isHidden())
        m_notice->show();
    paintNow(*m_notice);
    return qint64(m_notice->winId());
}

bool DialogInteraction::noticeOpen() const
{
    // The progress dialog hides itself when stopped; the notice stays open until closed.
    return (m_notice && m_notice->isVisible()) || m_progress;
}

void DialogInteraction::closeNotice()
{
    // Destroying both closes whichever is showing; the next notice builds a fresh dialog.
    m_progress.reset();
    m_notice.reset();
}

bool DialogInteraction::noticeProgress(qint64 done, qint64 total)
{
    if (!m_progress) {
        // Takes the notice's place. Modal, so that while it listens for its button every
        // other window's clicks and keys still wait.
        m_progress = std::make_unique<QProgressDialog>();
        m_progress->setWindowModality(Qt::ApplicationModal);
        // It is shown at once. Because it neither closes nor resets at the maximum, it stays up
        // until closeNotice.
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setCancelButtonText(QStringLiteral("取消"));
        m_progress->setLabelText(m_noticeText);
        m_progress->setWindowTitle(m_notice ? m_notice->windowTitle() : QString());
        if (m_notice)
            m_notice->hide();
        m_progress->show();
    }
    // Progress is mapped onto 0..1000 in 64-bit arithmetic. For example, done 3 of total 8 gives
    // 3*1000/8 = 375. A total of zero or less sets both the maximum and the value to 0, which Qt
    // draws as a busy bar.
    const int scale = total > 0 ? 1000 : 0;
    m_progress->setMaximum(scale);
    m_progress->setValue(total > 0 ? int(done * scale / total) : 0);
    paintNow(*m_progress);
    // This pass lets a click on 取消 arrive. Without a reset, wasCanceled stays true for the rest of
    // the dialog's life.
    QCoreApplication::processEvents();
    return m_progress->wasCanceled();
}

void DialogInteraction::showSystemMessage(const QString& text, const QString& caption,
                                          SystemMessageIcon icon)
{
    // Any icon other than Error or Warning is shown as Information.
    const QMessageBox::Icon boxIcon = icon == SystemMessageIcon::Error ? QMessageBox::Critical
                                      : icon == SystemMessageIcon::Warning
                                          ? QMessageBox::Warning
                                          : QMessageBox::Information;
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

namespace {
// "description|pattern|description|pattern" as the system writes filters, in Qt's form.
QString qtFilter(const QString& filter)
{
    // A filter without a bar is taken to be in Qt's form already.
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Entries are read in pairs, and a trailing unpaired part is dropped. For example,
    // "Excel|*.xls|All|*.*" becomes "Excel (*.xls);;All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append(parts[i] + QStringLiteral(" (") + parts[i + 1] + u')');
    return entries.join(QStringLiteral(";;"));
}
} // namespace

QString DefaultPdfName(const ReportDocument& document)
{
    QString stem = document.documentTitle().trimmed();
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|\r\n\t");
    // Characters that file systems reject are replaced, so "1/2班" gives "1_2班.pdf". A blank title
    // gives "打印.pdf".
    for (QChar& c : stem) {
        if (forbidden.contains(c))
            c = u'_';
    }
    if (stem.isEmpty())
        stem = QStringLiteral("打印");
    return stem + QStringLiteral(".pdf");
}

std::optional<QString> DialogInteraction::chooseFile(const FileRequest& request)
{
    QFileDialog dialog(nullptr, request.title, request.folder, qtFilter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts any name, while opening requires an existing file.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // A cancel, or an accept with no file, yields nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DialogInteraction::inputText(const InputRequest& request)
{
    TFXInput box(request);
    try {
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // an error while the box is up is a cancel, silently
    }
    return box.Edit1->text();
}

int DialogInteraction::runDialog(QDialog& dialog)
{
    return dialog.exec();
}

void DialogInteraction::showPrintPreview(const ReportDocument& report, const QString& caption)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.pageLayout());
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(caption);
    // The preview calls report.paint every time it redraws.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&report](QPrinter* p) { report.paint(*p); });
    // Every preview can also be kept as a PDF.
    if (auto* bar = preview.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(QStringLiteral("保存PDF..."));
        QObject::connect(save, &QAction::triggered, &preview, [this, &report, &preview] {
            FileRequest request;
            request.save = true;
            request.title = QStringLiteral("保存PDF");
            request.filter = QStringLiteral("PDF文件 (*.pdf)");
            request.defaultExtension = QStringLiteral("pdf");
            request.folder = ExcelFolder();
            request.fileName = DefaultPdfName(report);
            if (const std::optional<QString> path = chooseFile(request)) {
                // A negative result from writePdf is reported over the preview; cancelling the
                // file dialog does nothing.
                if (report.writePdf(*path) < 0)
                    QMessageBox::warning(&preview, preview.windowTitle(),
                                         QStringLiteral("无法写入文件 %1").arg(*path));
            }
        });
    }
    // The find tool is given the same resolution the preview paints at.
    AddPreviewFind(preview, report, printer.resolution());
    preview.resize(900, 700);
    preview.exec();
}

bool DialogInteraction::printDirect(const ReportDocument& document, const QString& jobName)
{
    // When there is no default printer the operator gets the preview, and false is returned
    // because nothing was printed.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        showPrintPreview(document, jobName);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setPageLayout(document.pageLayout());
    // The print counts as done only when paint returns a positive number.
    return document.paint(printer) > 0;
}

bool DialogInteraction::printWithDialog(const ReportDocument& document, const QString& jobName)
{
    // This checks the list of printers rather than the default one, since the dialog lets the
    // operator pick.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        showPrintPreview(document, jobName);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setPageLayout(document.pageLayout());
    QPrintDialog dialog(&printer);
    // Closing the print dialog without accepting prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return document.paint(printer) > 0;
}
