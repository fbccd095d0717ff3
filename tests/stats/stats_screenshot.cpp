// Opens the statistics windows over an installation folder (a demo one with marks), queries
// them as a director, groups the rows by 学院 and saves screenshots, the pass-rate report and
// the printed chart, so a person can look at them (run under Xvfb:
// stats_screenshot INSTALLATION OUTDIR TERM).

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/mark_statistics_window.h"
#include "stats/stats_windows.h"
#include "stats/term_results_window.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: stats_screenshot INSTALLATION OUTDIR TERM\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    // The term is typed into the XQ filter of the first two windows; the attendance window is
    // queried without it.
    const QString term = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);
    // The program folder must be set before ProgramFolder() is read for the settings store.
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    SettingsStore::configureForProgramFolder(ProgramFolder());
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    // Scripted answers keep dialogs from blocking, and printed documents land in the output
    // folder.
    ui.previewFolder = out;
    TFDM dm;
    // If the data module cannot be created with the Refuse option, the program exits 1.
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    CurrentOperator& op = currentOperator();
    op.CurOperId = QStringLiteral("102003");
    op.CurOperName = QStringLiteral("张志强");
    op.CurOperRole = QStringLiteral("主任");

    // Registration comes before OpenChildWindow creates windows by class name.
    registerStatsWindows();
    TFmain main(dm);
    main.resize(1380, 860);
    main.show();
    settle(800);

    // Three windows are opened in turn in the same main window: term results, daily statistics and
    // attendance.
    auto* results = qobject_cast<TFxqcjtj*>(main.OpenChildWindow("TFxqcjtj"));
    QTest::keyClicks(results->Filter->lineEdit("XQ"), term);
    QTest::mouseClick(results->BTAdd0, Qt::LeftButton);
    settle();
    shoot(main, out + "/20_term_results.png");
    QTest::mouseClick(results->SpeedButton2, Qt::LeftButton);
    // Rows are grouped by 学院 (XY) after SpeedButton2, before the screenshot.
    results->DBG->setGroupFields({QStringLiteral("XY")});
    settle();
    shoot(main, out + "/21_term_results_by_college.png");
    // PChart prints the grouped term results chart.
    QTest::mouseClick(results->PChart, Qt::LeftButton);

    // The daily window is queried and grouped before it settles, so its only screenshot shows it
    // grouped.
    auto* daily = qobject_cast<TFrccjtj*>(main.OpenChildWindow("TFrccjtj"));
    QTest::keyClicks(daily->Filter->lineEdit("XQ"), term);
    QTest::mouseClick(daily->BTAdd0, Qt::LeftButton);
    QTest::mouseClick(daily->SpeedButton2, Qt::LeftButton);
    daily->DBG->setGroupFields({QStringLiteral("XY")});
    settle();
    shoot(main, out + "/22_daily_statistics.png");
    // SpeedButton3 prints the daily pass-rate report.
    QTest::mouseClick(daily->SpeedButton3, Qt::LeftButton);

    auto* attendance = qobject_cast<TFcqbxcjtj*>(main.OpenChildWindow("TFcqbxcjtj"));
    QTest::mouseClick(attendance->BTAdd0, Qt::LeftButton);
    settle();
    shoot(main, out + "/23_attendance_statistics.png");
    QTest::mouseClick(attendance->SpeedButton3, Qt::LeftButton);

    // Messages and printed documents go to standard output for checking beside the screenshots.
    for (const QString& m : ui.messageTexts())
        std::printf("message: %s\n", qPrintable(m.simplified()));
    for (const PrintedDocument& p : ui.printed)
        std::printf("%s: %s %s\n", qPrintable(p.kind), qPrintable(p.name), qPrintable(p.path));
    main.close();
    return 0;
}
