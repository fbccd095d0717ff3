// Opens the report windows over an installation folder (a demo one), generates both tables and
// saves screenshots and the print previews as PDF, so a person can look at them (run under
// Xvfb: report_screenshot INSTALLATION OUTDIR). It changes the installation's data.

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "report/apply_data_window.h"
#include "report/class_table_window.h"
#include "report/report_windows.h"
#include "report/test_item_windows.h"
#include "report/upload_problems_dialog.h"
#include "shell/main_window.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cstdio>

// Drives the report windows end to end over the installation folder named by the first argument,
// and writes screenshots and print previews into the second argument, creating that folder if
// needed. With fewer than two arguments it prints usage and returns 2, and it returns 1 when the
// data module cannot be created because it refuses a missing database. Two updates on school year
// 2027 put values the platform would refuse into the data, so the upload problem list has lines.
// Answers and dialog handlers are queued before the clicks that need them. At the end every
// collected message and preview path is printed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: report_screenshot INSTALLATION OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    SettingsStore::configureForProgramFolder(ProgramFolder());
    ScriptedInteraction ui;
    ScopedInteraction installed(ui);
    ui.previewFolder = out;
    TFDM dm;
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    currentOperator().CurOperName = QStringLiteral("刘芳");
    currentOperator().CurOperRole = QStringLiteral("办公室");
    // A few values the platform would refuse, so that the problem list has lines.
    QSqlQuery q(dm.DBConn());
    q.exec("update CJB set SG=2.91 where ID in (select ID from CJB where XN=2027 order by ID "
           "limit 3)");
    q.exec("update XSB set MZ='未知族' where ID in (select XH from CJB where XN=2027 order by ID "
           "limit 2)");

    registerReportWindows();
    TFmain main(dm);
    main.resize(1380, 860);
    main.show();
    settle(800);

    auto* classes = qobject_cast<TFSetBJB*>(main.OpenChildWindow("TFSetBJB"));
    QTest::keyClicks(classes->XN, "2027");
    ui.answerYes();
    QTest::mouseClick(classes->BTMod0, Qt::LeftButton);
    settle();
    shoot(main, out + "/10_class_table.png");
    QTest::mouseClick(classes->BPrint, Qt::LeftButton);
    ui.answerNo();
    ui.onDialog([&](QDialog& d) {
        d.show();
        settle();
        shoot(d, out + "/14_upload_problems.png");
        return 1;
    });
    QTest::mouseClick(classes->BUpload, Qt::LeftButton);

    auto* items = qobject_cast<TFSetCSXMB*>(main.OpenChildWindow("TFSetCSXMB"));
    QTest::keyClicks(items->XN, "2027");
    ui.onDialog([&](QDialog& d) {
        auto* sel = qobject_cast<TFSetSelCSXM*>(&d);
        d.show();
        settle();
        QTest::keyClicks(sel->lines[0].place, "East hall");
        shoot(d, out + "/12_select_items.png");
        QTest::mouseClick(sel->BOK, Qt::LeftButton);
        return d.result();
    });
    ui.answerYes();
    QTest::mouseClick(items->RzToolButton1, Qt::LeftButton);
    settle();
    shoot(main, out + "/13_test_items.png");
    QTest::mouseClick(items->BPrint, Qt::LeftButton);

    auto* apply = main.OpenChildWindow("TFApplyData");
    settle();
    shoot(main, out + "/15_apply_data.png");
    Q_UNUSED(apply);
    for (const QString& m : ui.messageTexts())
        std::printf("message: %s\n", qPrintable(m.simplified()));
    for (const QString& p : ui.previews)
        std::printf("preview: %s\n", qPrintable(p));
    main.close();
    return 0;
}
