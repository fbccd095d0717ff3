#pragma once

#include "core/interaction.h"

#include <memory>

class ReportDocument;
class TFXDias;
class QProgressDialog;

// The file name 保存PDF... proposes for a report: its window's title text + ".pdf".
QString DefaultPdfName(const ReportDocument& report);

// The program's facade: the real message dialog, message boxes and file dialogs.
class DialogInteraction : public Interaction
{
public:
    DialogInteraction();
    ~DialogInteraction() override;

    qint64 showMessage(const MessageRequest& request) override;
    bool noticeOpen() const override;
    void closeNotice() override;
    bool noticeProgress(qint64 done, qint64 total) override;
    void showSystemMessage(const QString& text, const QString& caption,
                           SystemMessageIcon icon) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    int runDialog(QDialog& dialog) override;
    void showPrintPreview(const ReportDocument& report, const QString& caption) override;
    bool printDirect(const ReportDocument& document, const QString& jobName) override;
    bool printWithDialog(const ReportDocument& document, const QString& jobName) override;

private:
    std::unique_ptr<TFXDias> m_notice;
    std::unique_ptr<QProgressDialog> m_progress;
    QString m_noticeText;
};
