/*
 * Shows the help pages from the help folder in one reusable dialog with back, forward and contents
 * buttons. showPage keeps that one window in a guarded pointer. The first call builds the window
 * and marks it for deletion on close; later calls only load a new page into it, so a closed window
 * is built again next time. openPage resolves a page name against helpFolder and either loads it
 * as a local URL with its anchor or shows a message naming the absent file. Button enabling and
 * the window title follow the browser's history and source signals.
 */
#include "help_window.h"

#include "core/config.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Guarded pointer: it becomes null once the window closes and deletes itself, which is how
// showPage knows to build a new one.
QPointer<TFHelp> g_window;
} // namespace

TFHelp::TFHelp(const QString& page, const QString& fragment, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FHelp"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(760, 620);

    auto* bar = new QToolBar(this);
    const auto button = [this, bar](const char* name, const QString& caption) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    BBack = button("BBack", QStringLiteral("后退"));
    BForward = button("BForward", QStringLiteral("前进"));
    BHome = button("BHome", QStringLiteral("目录"));

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // Relative links and images in the pages resolve against the help folder.
    Browser->setSearchPaths({helpFolder()});
    // Links between the help pages stay inside; anything else would need a browser we may lack.
    Browser->setOpenExternalLinks(false);
    Browser->setOpenLinks(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(Browser);

    // Disabled until the browser reports history; the backwardAvailable and forwardAvailable
    // connections below keep them in step after that.
    BBack->setEnabled(false);
    BForward->setEnabled(false);
    connect(BBack, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(BForward, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(BHome, &QToolButton::clicked, this, [this] { openPage(QStringLiteral("index.html")); });
    connect(Browser, &QTextBrowser::backwardAvailable, BBack, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, BForward, &QToolButton::setEnabled);
    // Takes the title from the loaded page's title element, and falls back to the bare caption
    // when the page has none.
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = Browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("帮助")
                                       : QStringLiteral("帮助 - ") + title);
    });

    // Loaded last, after the connections, so the first page already sets the title.
    openPage(page, fragment);
}

QString TFHelp::helpFolder()
{
    // Plain concatenation, so the result is a subfolder of ProgramFolder only when that string
    // ends in a separator.
    return ProgramFolder() + QStringLiteral("help");
}

void TFHelp::openPage(const QString& page, const QString& fragment)
{
    const QString path = QDir(helpFolder()).filePath(page);
    // An absent file shows a message inside the browser instead of failing; the path is
    // HTML-escaped because it is put into markup.
    if (!QFileInfo::exists(path)) {
        Browser->setHtml(QStringLiteral("<p>找不到帮助文件 %1。</p><p>帮助文件应在程序目录的 help "
                                        "文件夹中,请重新安装程序。</p>")
                             .arg(path.toHtmlEscaped()));
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // An empty fragment leaves the URL without one, so the page opens at its top.
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    Browser->setSource(url);
}

TFHelp* TFHelp::showPage(QWidget* owner, const QString& page, const QString& fragment)
{
    if (!g_window) {
        g_window = new TFHelp(page, fragment, owner);
        g_window->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // On reuse the owner argument is ignored, and the window keeps the parent it was created
        // with.
        g_window->openPage(page, fragment);
    }
    // Shown, raised and activated in both cases, so a window already open behind others comes
    // forward at the new page.
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}
