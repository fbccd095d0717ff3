#pragma once

#include <QDialog>

class QTextBrowser;
class QToolButton;

// The program's help: the pages shipped in the help folder beside the program, with their
// links, shown in a window of its own (no web browser needed).
class TFHelp : public QDialog
{
    Q_OBJECT

public:
    // page: a file of the help folder; fragment: an anchor in it, or empty.
    explicit TFHelp(const QString& page = QStringLiteral("index.html"),
                    const QString& fragment = QString(), QWidget* parent = nullptr);

    static QString helpFolder();
    // Shows the one help window of the program (created when needed, owned by the owner
    // window) at the page.
    static TFHelp* showPage(QWidget* owner, const QString& page = QStringLiteral("index.html"),
                            const QString& fragment = QString());

    QTextBrowser* Browser = nullptr;
    QToolButton* BBack = nullptr;
    QToolButton* BForward = nullptr;
    QToolButton* BHome = nullptr;

    void openPage(const QString& page, const QString& fragment = QString());
};
