/*
 * Starts the program: application object, translations, program folder, working folders, settings
 * store, then the dialog interaction that every later step uses. Creating the data module and
 * running the startup sequence share one try block, so any exception there is shown and the run
 * ends with 1. A refused login yields no main window and exit code 0.
 */
#include "app/connection_dialogs.h"
#include "app/startup.h"
#include "core/config.h"
#include "core/error_display.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "shell/dialog_interaction.h"
#include "shell/main_window.h"
#include "shell/orvane_application.h"
#include "shell/qt_translations.h"

#include <QScreen>

int main(int argc, char** argv)
{
    OrvaneApplication app(argc, argv);
    InstallQtTranslations(app);
    setProgramFolder(QCoreApplication::applicationDirPath());
    prepareWorkingFolders();
    SettingsStore::configureForProgramFolder(ProgramFolder());

    DialogInteraction dialogs;
    ScopedInteraction installed(dialogs);
    // The first-run dialog is handed over before the data module is constructed and created.
    TFDM::setFirstRunDialog(&TFSDataCon::ask);

    TFDM dm;
    std::unique_ptr<TFmain> mainWindow;
    try {
        if (!dm.create())
            return 1;
        mainWindow = StartOrvane(dm);
    } catch (...) {
        ErrorDisplay::showUnhandled(std::current_exception());
        return 1;
    }
    if (!mainWindow)
        return 0;
    // Without a window manager "maximised" means nothing; start with the screen's size.
    if (const QScreen* screen = mainWindow->screen())
        mainWindow->setGeometry(screen->availableGeometry());
    mainWindow->showMaximized();
    const int code = app.exec();
    // The main window is destroyed explicitly before the exit code is returned.
    mainWindow.reset();
    return code;
}
