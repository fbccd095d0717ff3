/*
 * Holds the one installed Interaction facade and the console fallback used when none is installed.
 * current returns the installed pointer or a function-local ConsoleInteraction; install and
 * ScopedInteraction swap that single global pointer, the guard restoring what it found. The
 * console facade prints messages to stderr, cancels every choice and, given a print folder, writes
 * each printed or previewed report as a numbered PDF.
 */
#include "interaction.h"

#include "report_document.h"

#include <QDir>

#include <cstdio>

namespace {
// Not owned; null means the console facade.
Interaction* g_installed = nullptr;

ConsoleInteraction& consoleInteraction()
{
    static ConsoleInteraction console;
    return console;
}

void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}
} // namespace

Interaction::~Interaction() = default;

Interaction& Interaction::current()
{
    return g_installed ? *g_installed : consoleInteraction();
}

void Interaction::install(Interaction* interaction)
{
    g_installed = interaction;
}

// Each guard remembers the pointer it replaced, so nested guards must end in reverse order of
// creation.
ScopedInteraction::ScopedInteraction(Interaction& interaction) : m_previous(g_installed)
{
    g_installed = &interaction;
}

ScopedInteraction::~ScopedInteraction()
{
    g_installed = m_previous;
}

qint64 ConsoleInteraction::showMessage(const MessageRequest& request)
{
    QString text = request.text;
    // CRLF becomes LF so a line break prints once.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    printLine(text);
    // A non-modal notice only marks itself open and returns 1 as its handle; a modal message
    // always answers 2, as cancel.
    if (!request.modal) {
        m_noticeOpen = true;
        return 1;
    }
    return 2;
}

void ConsoleInteraction::showSystemMessage(const QString& text, const QString& caption,
                                           SystemMessageIcon)
{
    printLine(caption + QLatin1String(": ") + text);
}

std::optional<QString> ConsoleInteraction::chooseFile(const FileRequest&)
{
    return std::nullopt;
}

std::optional<QString> ConsoleInteraction::inputText(const InputRequest&)
{
    return std::nullopt;
}

int ConsoleInteraction::runDialog(QDialog&)
{
    return 0;
}

void ConsoleInteraction::showPrintPreview(const ReportDocument& report, const QString& caption)
{
    if (!write(report, QStringLiteral("preview"), caption))
        printLine(caption + QLatin1String(": no preview without a display"));
}

bool ConsoleInteraction::printDirect(const ReportDocument& document, const QString& jobName)
{
    return write(document, QStringLiteral("direct"), jobName);
}

bool ConsoleInteraction::printWithDialog(const ReportDocument& document, const QString& jobName)
{
    return write(document, QStringLiteral("dialog"), jobName);
}

bool ConsoleInteraction::write(const ReportDocument& document, const QString& kind,
                               const QString& name)
{
    if (m_printFolder.isEmpty())
        return false;
    const QString path =
        QDir(m_printFolder)
            .filePath(QStringLiteral("%1.pdf").arg(m_printed.size() + 1, 2, 10, QLatin1Char('0')));
    const int pages = document.writePdf(path);
    if (pages < 0) {
        printLine(QStringLiteral("无法写入文件 ") + path);
        return false;
    }
    m_printed.append({kind, name, path, pages});
    return true;
}
