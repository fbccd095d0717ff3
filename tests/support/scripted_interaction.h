#pragma once

#include "core/interaction.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

struct RecordedMessage
{
    int kind = 0;
    int buttons = 0;
    QString text;
    bool modal = true;
    int helpContext = 0;
};

struct RecordedSystemMessage
{
    QString text;
    QString caption;
    SystemMessageIcon icon = SystemMessageIcon::Information;
};

// The tests' facade: records every message (kind, buttons, exact text) and answers from a
// script. A modal message with only an OK-side button is answered 1 when nothing is scripted;
// a question nobody scripted is answered 2 and counted in unansweredQuestions.
class ScriptedInteraction : public Interaction
{
public:
    // Work is never slow enough for a wait notice while a script runs (the messages a test
    // expects do not depend on the machine's speed); a test of the notices sets a delay.
    ScriptedInteraction();
    ~ScriptedInteraction() override;

    void answerNext(int result) { m_answers.enqueue(result); }
    void answerYes() { answerNext(1); }
    void answerNo() { answerNext(2); }
    void chooseNextFile(const std::optional<QString>& path) { m_files.enqueue(path); }
    void inputNext(const std::optional<QString>& text) { m_inputs.enqueue(text); }
    // Called for each dialog run; without a handler the dialog is answered 0 (rejected).
    void onDialog(std::function<int(QDialog&)> handler) { m_dialogHandler = std::move(handler); }

    qint64 showMessage(const MessageRequest& request) override;
    bool noticeOpen() const override { return m_noticeOpen; }
    void closeNotice() override;
    // Records "<done>/<total>" in progress; asks to stop at the call numbered stopAtProgress.
    bool noticeProgress(qint64 done, qint64 total) override;
    void showSystemMessage(const QString& text, const QString& caption,
                           SystemMessageIcon icon) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
    // Answers the input box from inputNext (Cancel when nothing is queued) and records it.
    std::optional<QString> inputText(const InputRequest& request) override;
    int runDialog(QDialog& dialog) override;
    // Renders the report to a PDF in previewFolder (the temp folder by default) and records it.
    void showPrintPreview(const ReportDocument& report, const QString& caption) override;
    // Both write the document to a PDF as the preview does and record it; the dialog is
    // answered from printDialogAccepts.
    bool printDirect(const ReportDocument& document, const QString& jobName) override;
    bool printWithDialog(const ReportDocument& document, const QString& jobName) override;

    QStringList messageTexts() const;
    // The messages the operator had to answer (the wait notices left out).
    QStringList modalTexts() const;
    void clear();

    QList<RecordedMessage> messages;
    QList<RecordedSystemMessage> systemMessages;
    QList<FileRequest> fileRequests;
    QList<InputRequest> inputRequests;
    QStringList events; // "message:<kind>:<text>", "notice:<text>", "close-notice"
    QString noticeText;
    QString previewFolder;
    QStringList previews; // PDF files written, one per preview
    QStringList previewCaptions;
    QList<PrintedDocument> printed; // previews and print jobs, in order
    bool printDialogAccepts = true;
    // Runs while a preview is "open" (to try things a modal preview would allow or block).
    std::function<void()> duringPreview;
    int unansweredQuestions = 0;
    int stopAtProgress = 0; // 1 = the first progress report asks to stop; 0 = never
    int progressReports = 0;
    QStringList progress; // "<done>/<total>", apart from events: most work never reports it

private:
    PrintedDocument write(const ReportDocument& document, const QString& kind, const QString& name);

    QQueue<int> m_answers;
    QQueue<std::optional<QString>> m_files;
    QQueue<std::optional<QString>> m_inputs;
    std::function<int(QDialog&)> m_dialogHandler;
    bool m_noticeOpen = false;
};
