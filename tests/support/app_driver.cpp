/*
 * Scripts the login dialog and opens or closes the program's main window the way a user would.
 * scriptLogin must register its dialog handler before StartOrvane runs, and startAs keeps that
 * order; it then sizes, shows and activates the window.
 */
#include "app_driver.h"

#include "app/login.h"
#include "app/startup.h"
#include "scripted_interaction.h"
#include "shell/about_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

void scriptLogin(ScriptedInteraction& ui, const QString& entry, const QString& password)
{
    // Returns 1 for a TFabout, 0 for any other dialog that is not a TFWstart, and for the login
    // the dialog's result after Bok is clicked.
    ui.onDialog([entry, password](QDialog& dialog) {
        if (qobject_cast<TFabout*>(&dialog))
            return 1;
        auto* login = qobject_cast<TFWstart*>(&dialog);
        if (!login)
            return 0;
        login->ComboBox1->setEditText(entry);
        login->Edit1->setText(password);
        login->Bok->click();
        return login->result();
    });
}

std::unique_ptr<TFmain> startAs(ScriptedInteraction& ui, TFDM& dm, const QString& entry,
                                const QString& password, QSize size)
{
    scriptLogin(ui, entry, password);
    std::unique_ptr<TFmain> main = StartOrvane(dm);
    if (main) {
        main->resize(size);
        main->show();
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main.get()))
            qWarning("main window not active");
    }
    return main;
}

void closeMain(ScriptedInteraction& ui, std::unique_ptr<TFmain>& main)
{
    ui.answerYes(); // the question whether to quit
    main->close();
    main.reset();
}
