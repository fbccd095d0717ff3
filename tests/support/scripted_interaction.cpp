/*
 * Stands in for the program's Interaction during tests. Each call is recorded in public lists, and
 * answers come from queues that answerNext, chooseNextFile and inputNext fill beforehand, or from
 * the dialog handler. Modal messages, file requests and input requests each take from their own
 * queue in call order, so a test must queue answers in the order the code under test asks for
 * them. events keeps one ordered trail of messages, notices, inputs, system messages, previews and
 * prints, while write renders each report to a PDF and appends it to printed. Construction raises
 * the busy notice delay to the int maximum, and destruction restores the value read at start-up.
 */
#include "scripted_interaction.h"

#include "core/busy_work.h"
#include "core/messages.h"
#include "core/report_document.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {
// Captured once at static initialisation, so the destructor restores the delay in force then
// rather than whatever a test set.
const int kDefaultNoticeDelay = BusyWork::noticeDelay();
}

ScriptedInteraction::ScriptedInteraction()
{
    BusyWork::setNoticeDelay(std::numeric_limits<int>::max());
}

ScriptedInteraction::~ScriptedInteraction()
{
    BusyWork::setNoticeDelay(kDefaultNoticeDelay);
}

qint64 ScriptedInteraction::showMessage(const MessageRequest& request)
{
    // Every request is recorded before it is answered, modal or not. messageTexts therefore
    // includes wait notices, while modalTexts filters them out by the modal flag.
    messages.append(
        {request.kind, request.buttons, request.text, request.modal, request.helpContext});
    // A non-modal request is a wait notice: it sets the state that noticeOpen reports and
    // closeNotice clears, and it takes no scripted answer.
    if (!request.modal) {
        m_noticeOpen = true;
        noticeText = request.text;
        events.append(QStringLiteral("notice:") + request.text);
        // The fixed 4242 is returned without touching m_answers, so a notice never uses up a
        // queued answer.
        return 4242;
    }
    events.append(QStringLiteral("message:%1:").arg(request.kind) + request.text);
    // A scripted answer wins over the defaults: after answerNo() the next modal message returns 2,
    // whatever its buttons.
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    // With nothing queued, a message whose buttons show Cancel counts as an unanswered question
    // and gets 2; any other gets 1.
    if (messageButtons(request.buttons).cancelVisible) {
        ++unansweredQuestions;
        return 2;
    }
    return 1;
}

bool ScriptedInteraction::noticeProgress(qint64 done, qint64 total)
{
    progress.append(QStringLiteral("%1/%2").arg(done).arg(total));
    // The pre-increment makes the count 1-based. With stopAtProgress 3 the calls return false,
    // false, true, then false again; with 0 the count never equals it.
    return ++progressReports == stopAtProgress;
}

void ScriptedInteraction::closeNotice()
{
    // close-notice is logged only when a notice was open, so repeated closes leave a single event.
    if (m_noticeOpen)
        events.append(QStringLiteral("close-notice"));
    m_noticeOpen = false;
    noticeText.clear();
}

void ScriptedInteraction::showSystemMessage(const QString& text, const QString& caption,
                                            SystemMessageIcon icon)
{
    systemMessages.append({text, caption, icon});
    events.append(QStringLiteral("system:") + text);
}

std::optional<QString> ScriptedInteraction::chooseFile(const FileRequest& request)
{
    fileRequests.append(request);
    // An empty queue answers std::nullopt, the same as a queued nullopt.
    return m_files.isEmpty() ? std::nullopt : m_files.dequeue();
}

std::optional<QString> ScriptedInteraction::inputText(const InputRequest& request)
{
    inputRequests.append(request);
    events.append(QStringLiteral("input:") + request.title);
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.dequeue();
}

int ScriptedInteraction::runDialog(QDialog& dialog)
{
    return m_dialogHandler ? m_dialogHandler(dialog) : 0;
}

QStringList ScriptedInteraction::messageTexts() const
{
    QStringList texts;
    for (const RecordedMessage& m : messages)
        texts.append(m.text);
    return texts;
}

QStringList ScriptedInteraction::modalTexts() const
{
    QStringList texts;
    for (const RecordedMessage& m : messages) {
        if (m.modal)
            texts.append(m.text);
    }
    return texts;
}

void ScriptedInteraction::clear()
{
    // Resets the logs and the question count but keeps queued answers, the notice state, progress,
    // previews and printed.
    messages.clear();
    systemMessages.clear();
    fileRequests.clear();
    inputRequests.clear();
    events.clear();
    unansweredQuestions = 0;
}

PrintedDocument ScriptedInteraction::write(const ReportDocument& document, const QString& kind,
                                           const QString& name)
{
    // An empty previewFolder falls back to the system temp folder. The UUID in the name, e.g.
    // preview-<32 hex digits>.pdf, keeps repeated writes from overwriting each other.
    const QString folder = previewFolder.isEmpty() ? QDir::tempPath() : previewFolder;
    const QString path = QDir(folder).filePath(
        kind + u'-' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".pdf"));
    const int pages = document.writePdf(path);
    // A negative writePdf result gives a record with an empty path and zero pages, which
    // printDirect and printWithDialog turn into false.
    PrintedDocument record{kind, name, pages < 0 ? QString() : path, std::max(pages, 0)};
    printed.append(record);
    return record;
}

void ScriptedInteraction::showPrintPreview(const ReportDocument& report, const QString& caption)
{
    const PrintedDocument record = write(report, QStringLiteral("preview"), caption);
    previews.append(record.path);
    previewCaptions.append(caption);
    events.append(QStringLiteral("preview:") + caption);
    // Runs after the preview is recorded, so the callback can already see it in previews, printed
    // and events.
    if (duringPreview)
        duringPreview();
}

bool ScriptedInteraction::printDirect(const ReportDocument& document, const QString& jobName)
{
    // The event is logged before writing, so a failed print still shows in events.
    events.append(QStringLiteral("print:") + jobName);
    return !write(document, QStringLiteral("direct"), jobName).path.isEmpty();
}

bool ScriptedInteraction::printWithDialog(const ReportDocument& document, const QString& jobName)
{
    events.append(QStringLiteral("print-dialog:") + jobName);
    // A refused dialog writes nothing and adds nothing to printed; only the print-dialog event
    // remains.
    if (!printDialogAccepts)
        return false;
    return !write(document, QStringLiteral("dialog"), jobName).path.isEmpty();
}
