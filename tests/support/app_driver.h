#pragma once

#include "shell/main_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>

#include <memory>

class ScriptedInteraction;
class TFDM;

// Drives the whole program as a user does: the start-up picture, the real login window and
// the main window's menu commands.

// Answers the start-up picture and logs in through the login window as the entry of its list
// ("102001|王建国") with the password.
void scriptLogin(ScriptedInteraction& ui, const QString& entry, const QString& password);
// Starts the program with that login; the main window shown and active, or nullptr when the
// login was refused.
std::unique_ptr<TFmain> startAs(ScriptedInteraction& ui, TFDM& dm, const QString& entry,
                                const QString& password, QSize size = QSize(1400, 800));
// Closes the main window, answering yes to its question.
void closeMain(ScriptedInteraction& ui, std::unique_ptr<TFmain>& main);

// Triggers the menu command and gives the window it opened, or nullptr when the command is
// not there, disabled, or opened something else.
template <typename W>
W* openFromMenu(TFmain& main, const char* action)
{
    QAction* a = main.menuAction(QString::fromLatin1(action));
    if (!a || !a->isEnabled())
        return nullptr;
    a->trigger();
    QMdiSubWindow* sub = main.mdiArea()->activeSubWindow();
    return sub ? qobject_cast<W*>(sub->widget()) : nullptr;
}
