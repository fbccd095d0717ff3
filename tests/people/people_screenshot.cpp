// Opens the people and places windows on a demo installation in the main window and saves
// screenshots and the students' print preview as a PDF, for a person to look at (run under
// Xvfb: people_screenshot DEMO_DIR OUTDIR).

#include "core/config.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "grid/data_grid.h"
#include "grid/tree_grid.h"
#include "people/college_window.h"
#include "people/region_window.h"
#include "people/student_batch_dialog.h"
#include "people/student_window.h"
#include "people/teacher_window.h"
#include "shell/main_window.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // With fewer than two arguments the program exits with 2, a failed database open exits with 1,
    // and a finished run returns 0.
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // The program folder is set before the settings store is configured from ProgramFolder() and
    // before the data module opens.
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    SettingsStore::configureForProgramFolder(ProgramFolder());
    TFDM dm;
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    QSqlQuery q(dm.DBConn());
    // Five students get TYWY set to '是' so the screenshots show that value; the query's result is
    // not checked.
    q.exec("UPDATE XSB SET TYWY = '是' WHERE ID IN ('202600001', '202600005', '202600013', "
           "'202600020', '202600029')");
    registerTeacherWindow();
    registerStudentWindow();
    registerCollegeWindow();
    registerRegionWindow();
    TFmain main(dm);
    main.resize(1380, 860);
    main.show();
    settle();

    auto* students = qobject_cast<TFsetxs*>(main.OpenChildWindow("TFsetxs"));
    students->DBG->setGroupPanelVisible(true);
    // Grouping by BJ is only for the first shot and is cleared before the plain students shot.
    students->DBG->setGroupFields({QStringLiteral("BJ")});
    settle();
    shoot(main, out + "/students_by_class.png");
    students->DBG->setGroupFields({});
    students->RA->click();
    students->SpeedButton5->click();
    settle();
    shoot(main, out + "/students.png");
    {
        // The scope destroys the batch dialog right after its screenshot, before printing starts.
        TFXSWEdit dialog(dm.DBConn(), students->QSYB, &main);
        dialog.show();
        settle();
        shoot(dialog, out + "/batch_dialog.png");
    }
    {
        // The scripted facade is installed only around the print click; its first preview is
        // copied, and QFile::copy leaves an existing PDF in place.
        ScriptedInteraction ui;
        ui.previewFolder = out;
        ScopedInteraction installed(ui);
        students->BPrint->click();
        if (!ui.previews.isEmpty())
            QFile::copy(ui.previews.first(), out + "/students_preview.pdf");
    }
    // Each window is opened and settled before its shot.
    main.OpenChildWindow("TFxyzy");
    settle();
    shoot(main, out + "/colleges.png");
    main.OpenChildWindow("TFSetSY");
    settle();
    shoot(main, out + "/regions.png");
    main.OpenChildWindow("TFjsgl");
    settle();
    shoot(main, out + "/teachers.png");
    return 0;
}
