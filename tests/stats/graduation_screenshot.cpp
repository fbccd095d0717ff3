// Opens 毕业班体标平均成绩查询统计 over an installation folder (a demo one with results), queries
// the demo's graduating class as a director and saves screenshots, the printed chart and the
// pass-rate table, so a person can look at them (run under Xvfb:
// graduation_screenshot INSTALLATION OUTDIR).

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/graduation_window.h"
#include "stats/stats_windows.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Two arguments after the program name are needed; a usage error exits 2, a database failure
    // 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: graduation_screenshot INSTALLATION OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    // Settings come from the given installation, so the folder is set first.
    SettingsStore::configureForProgramFolder(ProgramFolder());
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    ui.previewFolder = out;
    TFDM dm;
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    // As a director the window queries every teacher's rows.
    CurrentOperator& op = currentOperator();
    op.CurOperId = QStringLiteral("102003");
    op.CurOperName = QStringLiteral("张志强");
    op.CurOperRole = QStringLiteral("主任");

    // Registration comes before OpenChildWindow creates the window by its class name.
    registerStatsWindows();
    TFmain main(dm);
    main.resize(1380, 860);
    main.show();
    settle(800);

    auto* w = qobject_cast<TFSettbpjcjtj*>(main.OpenChildWindow("TFSettbpjcjtj"));
    settle();
    shoot(main, out + "/30_graduation_opened.png");
    // Grade 2023, level 本科 and graduation year 2027 narrow the query.
    QTest::keyClicks(w->Filter->lineEdit("NJ"), "2023");
    w->Filter->comboBox("CCC")->setCurrentText(QStringLiteral("本科"));
    // selectAll makes the typed year replace the field's current value.
    w->BY->selectAll();
    QTest::keyClicks(w->BY, "2027");
    QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
    settle();
    shoot(main, out + "/31_graduation_all.png");
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    // Groups by major (ZY) for the next screenshot.
    w->DBG->setGroupFields({QStringLiteral("ZY")});
    settle();
    shoot(main, out + "/32_graduation_by_major.png");
    // A second SpeedButton2 click and an empty group list return to the flat grid.
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    w->DBG->setGroupFields({});
    // RC2 is switched on before querying again; the result is the rows shot as failed.
    QTest::mouseClick(w->RC2, Qt::LeftButton);
    QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
    settle();
    shoot(main, out + "/33_graduation_failed.png");
    QTest::mouseClick(w->PChart, Qt::LeftButton);
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    // BPrint prints the grid, recorded along with the chart and the pass rates.
    QTest::mouseClick(w->BPrint, Qt::LeftButton);

    for (const QString& m : ui.messageTexts())
        std::printf("message: %s\n", qPrintable(m.simplified()));
    // Lists the printed documents without page counts.
    for (const PrintedDocument& p : ui.printed)
        std::printf("%s: %s %s\n", qPrintable(p.kind), qPrintable(p.name), qPrintable(p.path));
    main.close();
    return 0;
}
