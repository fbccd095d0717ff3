/*
 * Runs the startup sequence and registers the child windows. StartOrvane first shows the about
 * box, then the login dialog, each modally through the current Interaction. Each dialog is
 * destroyed before the next step. Only an accepted login leads to window registration and a new
 * main window; otherwise it returns null. registerStandardWindows gives TFmain each window name
 * with a factory taking the data module and main window. The two windows registered here are
 * wrapped so that their closeRequested signal closes whatever frame holds them.
 */
#include "startup.h"

#include "app/connection_dialogs.h"
#include "app/login.h"
#include "core/interaction.h"
#include "course/course_windows.h"
#include "data/data_module.h"
#include "documents/document_windows.h"
#include "fitness/score_entry_window.h"
#include "fitness/standard_windows.h"
#include "marks/daily_marks_window.h"
#include "people/college_window.h"
#include "people/region_window.h"
#include "people/student_window.h"
#include "people/teacher_window.h"
#include "people/operator_window.h"
#include "people/password_window.h"
#include "refdata/dictionary_windows.h"
#include "report/report_windows.h"
#include "roster/roster_window.h"
#include "shell/about_window.h"
#include "shell/backup_window.h"
#include "shell/main_window.h"
#include "stats/stats_windows.h"
#include "window_kit/std_grid_window.h"

#include <QMdiSubWindow>

namespace {
// A child window that asks to close takes its frame with it.
template <typename W>
W* closingWithFrame(W* window)
{
    // The window itself is the connection's context, so the connection ends with it. The parent is
    // looked up when the signal fires, so a window later placed in a frame closes that frame, and
    // one without a parent closes itself.
    QObject::connect(window, &W::closeRequested, window, [window] {
        if (QWidget* frame = window->parentWidget())
            frame->close();
        else
            window->close();
    });
    return window;
}
} // namespace

void registerStandardWindows()
{
    TFmain::registerWindow(
        QStringLiteral("TFSetCon"),
        [](TFDM&, TFmain&) -> QWidget* { return closingWithFrame(new TFSetCon); }, true);
    TFmain::registerWindow(
        QStringLiteral("TFBR"),
        [](TFDM& dm, TFmain&) -> QWidget* { return closingWithFrame(new TFBR(dm)); }, true);
    registerDictionaryWindows();
    registerScoreEntryWindow();
    registerStandardTableWindows();
    registerTeacherWindow();
    registerStudentWindow();
    registerCollegeWindow();
    registerRegionWindow();
    registerReportWindows();
    registerCourseWindows();
    registerOperatorWindow();
    registerPasswordWindow();
    registerStatsWindows();
    registerMarksWindows();
    registerRosterWindow();
    registerDocumentWindows();
}

std::unique_ptr<TFmain> StartOrvane(TFDM& dm)
{
    {
        // The about box runs to its end and is destroyed before the login dialog is built.
        TFabout about;
        Interaction::current().runDialog(about);
    }
    bool accepted = false;
    {
        TFWstart login(dm);
        Interaction::current().runDialog(login);
        // The answer is read before the dialog goes out of scope.
        accepted = login.LoginAccepted();
    }
    // A refused login registers nothing and builds no main window.
    if (!accepted)
        return nullptr;
    registerStandardWindows();
    return std::make_unique<TFmain>(dm);
}
