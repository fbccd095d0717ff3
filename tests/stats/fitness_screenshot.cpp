// Opens 体标测验成绩查询统计 over an installation folder (a demo with results), queries the
// school year as a director and as a teacher, and saves screenshots of several chart tabs and
// the printed charts and pass rates, so a person can look at them (run under Xvfb:
// fitness_screenshot INSTALLATION OUTDIR YEAR).

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/fitness_stats_window.h"
#include "stats/stats_windows.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {
// Sets the process-wide current operator; the window reads it when it queries, so a change between
// two queries switches whose rows come back.
void login(const char* id, const char* name, const char* role)
{
    CurrentOperator& op = currentOperator();
    op.CurOperId = QString::fromUtf8(id);
    op.CurOperName = QString::fromUtf8(name);
    op.CurOperRole = QString::fromUtf8(role);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Three arguments after the program name are needed; a usage error exits 2, a database or
    // window failure 1.
    if (argc < 4) {
        std::fprintf(stderr, "usage: fitness_screenshot INSTALLATION OUTDIR YEAR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString year = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);
    // The program folder must be set before ProgramFolder() is read for the settings store.
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    SettingsStore::configureForProgramFolder(ProgramFolder());
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    // Scripted answers keep every dialog from blocking, and previews and printed documents are
    // written into the output folder.
    ui.previewFolder = out;
    TFDM dm;
    // If the data module cannot be created with the Refuse option, nothing is shot and the program
    // exits 1.
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    login("102003", "张志强", "主任");

    // Registration comes before OpenChildWindow creates a window by its class name.
    registerStatsWindows();
    TFmain main(dm);
    main.resize(1380, 880);
    main.show();
    settle(800);

    auto* w = qobject_cast<TFQtbcj*>(main.OpenChildWindow("TFQtbcj"));
    if (!w)
        return 1;
    // The year goes into the XN filter, then 查询 runs the query.
    QTest::keyClicks(w->Filter->lineEdit("XN"), year);
    QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
    settle();
    shoot(main, out + "/30_fitness_overall.png");
    w->RPC->setCurrentIndex(kBmiChartTab);
    settle();
    shoot(main, out + "/31_fitness_bmi.png");
    // Tab 2 is the 1000 m run chart and tab 1 the step test, shot while it stays empty.
    w->RPC->setCurrentIndex(2);
    settle();
    shoot(main, out + "/32_fitness_1000m.png");
    w->RPC->setCurrentIndex(1);
    settle();
    shoot(main, out + "/33_fitness_step_test_empty.png");
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    // Rows are grouped by 学院 (XY) before the vital-capacity tab is shot.
    w->DBG->setGroupFields({QStringLiteral("XY")});
    w->RPC->setCurrentIndex(4);
    settle();
    shoot(main, out + "/34_fitness_by_college_vital_capacity.png");
    // PChart prints the current chart and SpeedButton3 the pass rates; both are caught by the
    // scripted interaction.
    QTest::mouseClick(w->PChart, Qt::LeftButton);
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);

    // A teacher: his own rows only.
    login("102001", "王建国", "教师");
    // Grouping is cleared before the teacher's query.
    w->DBG->setGroupFields({});
    QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
    settle();
    shoot(main, out + "/35_fitness_teacher.png");

    // Messages and printed documents go to standard output, so the run can be checked beside the
    // screenshots.
    for (const QString& m : ui.messageTexts())
        std::printf("message: %s\n", qPrintable(m.simplified()));
    for (const PrintedDocument& p : ui.printed)
        std::printf("%s: %s %s pages=%d\n", qPrintable(p.kind), qPrintable(p.name),
                    qPrintable(p.path), p.pages);
    main.close();
    return 0;
}
