#pragma once

#include <QList>
#include <QString>

#include <optional>

class ReportDocument;
class QDialog;

// A request for the message dialog: kind and button set as the message facility defines them.
struct MessageRequest
{
    QString text;
    int kind = 0;
    int buttons = 0;
    int helpContext = 0;
    bool modal = true;
};

enum class SystemMessageIcon { Information, Warning, Error };

// A request for the input box: one line of text.
struct InputRequest
{
    QString caption;        // the dialog's window caption
    QString title;          // the text of its title strip
    QString initial;        // the text the entry box starts with
    QString mask;           // "*": a password box; otherwise a Qt input mask ("" accepts any text)
    bool upperCase = false; // letters become capitals as they are typed
};

// A document the facade printed, previewed or wrote, in order (tests and orvane-admin read them).
struct PrintedDocument
{
    QString kind; // "preview", "direct" or "dialog"
    QString name; // the preview's caption or the print job's name
    QString path; // the PDF written for it; empty when none was
    int pages = 0;
};

struct FileRequest
{
    bool save = false;
    QString title;
    QString folder;
    QString fileName;
    QString filter;
    QString defaultExtension;
};

// Every modal interaction of the program goes through one replaceable facade: the program
// installs the real dialogs, tests install a scripted one. Nothing else calls exec().
class Interaction
{
public:
    virtual ~Interaction();

    // The message dialog. Modal: its result (1 for the OK button, 2 for cancel or closing).
    // Not modal: a handle of the notice, which stays open until closeNotice().
    virtual qint64 showMessage(const MessageRequest& request) = 0;
    virtual bool noticeOpen() const = 0;
    virtual void closeNotice() = 0;
    // How far the work behind the open notice has come, with a way to stop it: true once the
    // operator asked to stop. Without a notice that can show it, the work just goes on.
    virtual bool noticeProgress(qint64 done, qint64 total)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
        return false;
    }

    // The platform's own message box (used before the message dialog can be trusted, and as
    // the standard display of unhandled errors).
    virtual void showSystemMessage(const QString& text, const QString& caption,
                                   SystemMessageIcon icon) = 0;

    // A file dialog; nullopt when the operator cancels.
    virtual std::optional<QString> chooseFile(const FileRequest& request) = 0;

    // The input box; nullopt when the operator cancels.
    virtual std::optional<QString> inputText(const InputRequest& request) = 0;

    // Runs a modal dialog and returns its result code.
    virtual int runDialog(QDialog& dialog) = 0;

    // The print preview of a report (modal); the operator prints or saves a PDF from it.
    virtual void showPrintPreview(const ReportDocument& report, const QString& caption) = 0;
    // Prints at once on the default printer, without a dialog; the preview instead when no
    // printer is installed. False when nothing was printed.
    virtual bool printDirect(const ReportDocument& document, const QString& jobName) = 0;
    // The print dialog, then the chosen printer; the preview instead when no printer is
    // installed. False when the operator cancels.
    virtual bool printWithDialog(const ReportDocument& document, const QString& jobName) = 0;

    // The installed facade; a console one (messages on stderr, every question answered No,
    // every choice cancelled) until the program or a test installs its own.
    static Interaction& current();
    // Installs a facade (not owned); nullptr puts the console one back.
    static void install(Interaction* interaction);
};

// Installs a facade for the lifetime of the guard and puts the previous one back.
class ScopedInteraction
{
public:
    explicit ScopedInteraction(Interaction& interaction);
    ~ScopedInteraction();
    ScopedInteraction(const ScopedInteraction&) = delete;
    ScopedInteraction& operator=(const ScopedInteraction&) = delete;

private:
    Interaction* m_previous;
};

// The facade for command-line tools: messages go to stderr, questions are answered No. With a
// print folder, every document printed or previewed is written there as 01.pdf, 02.pdf, ….
class ConsoleInteraction : public Interaction
{
public:
    qint64 showMessage(const MessageRequest& request) override;
    bool noticeOpen() const override { return m_noticeOpen; }
    void closeNotice() override { m_noticeOpen = false; }
    void showSystemMessage(const QString& text, const QString& caption,
                           SystemMessageIcon icon) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    int runDialog(QDialog& dialog) override;
    void showPrintPreview(const ReportDocument& report, const QString& caption) override;
    bool printDirect(const ReportDocument& document, const QString& jobName) override;
    bool printWithDialog(const ReportDocument& document, const QString& jobName) override;

    void setPrintFolder(const QString& folder) { m_printFolder = folder; }
    const QList<PrintedDocument>& printed() const { return m_printed; }

private:
    bool write(const ReportDocument& document, const QString& kind, const QString& name);

    bool m_noticeOpen = false;
    QString m_printFolder;
    QList<PrintedDocument> m_printed;
};
