// Opens the two mark windows, the deduction picker and the daily detail dialog on a copy of a
// demo installation with a typed class, and saves screenshots and both print previews as PDF,
// for a person to look at (run under Xvfb: marks_screenshot DEMO_DIR OUTDIR).

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "marks/attendance_marks_window.h"
#include "marks/daily_marks_window.h"
#include "shell/main_window.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"
#include "window_kit/daily_detail_dialog.h"
#include "window_kit/item_pickers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>

namespace {
// A class of 24 in term 202609 of teacher 102001: daily rows of two courses and one
// attendance row each, some with other grade marks.
void addRows(TFDM& dm)
{
    // Earlier rows of this term and teacher are deleted first, so running again on the same copy
    // starts from the same RCCJB and BXCQCJB rows.
    QSqlQuery q(dm.DBConn());
    q.exec("DELETE FROM RCCJB WHERE XQ = 202609 AND JSID = 102001");
    q.exec("DELETE FROM BXCQCJB WHERE XQ = 202609 AND JSID = 102001");
    // Two ZDK rows with Mark '9002'. The picker further down is opened with "204902;", one of
    // these IDs in the semicolon form used for JJFNR.
    q.exec("INSERT INTO ZDK (ID, ZB, ZY, FS, BZ, Mark) VALUES (204901, '迟到三次', '迟到', -2, "
           "'表现与出勤', '9002'), (204902, '旷课一次', '旷课', -3, '表现与出勤', '9002')");
    // Marks repeat every eight students: s = 4 and s = 12 get "34", and s = 6 gets "X".
    const QStringList marks{"1A", "1A", "1A", "2B", "34", "C", "X", "B"};
    // Counts daily rows over both courses, so student s gets serials 2s+1 and 2s+2; s = 0 gives
    // IDs ending 0001 and 0002.
    int serial = 0;
    for (int s = 0; s < 24; ++s) {
        const QString mark = marks[s % marks.size()];
        // s = 0 gives 202600001, the XH the detail dialog queries at the end.
        const QString xh = QStringLiteral("2026%1").arg(s + 1, 5, 10, QChar(u'0'));
        const QString name = QStringLiteral("学生%1").arg(s + 1);
        for (const auto& [lbid, course] :
             {std::pair{203005, "基础篮球"}, std::pair{203006, "基础排球"}}) {
            q.prepare("INSERT INTO RCCJB (ID, XH, XSXM, XB, JSID, XZBMC, LBID, KCMC, NJBZ, CJ, DF, "
                      "XQ, XN) VALUES (?, ?, ?, ?, 102001, '计科261班', ?, ?, ?, ?, ?, 202609, "
                      "2027)");
            // CJ lies between 70 and 99: for s = 0 and LBID 203005, 203005 % 30 is 25, so CJ is
            // 95.
            const double cj = 70 + (s * 7 + lbid) % 30;
            q.addBindValue(QStringLiteral("102001.202609.%1").arg(++serial, 4, 10, QChar(u'0')));
            q.addBindValue(xh);
            q.addBindValue(name);
            q.addBindValue(s % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            q.addBindValue(lbid);
            q.addBindValue(QString::fromUtf8(course));
            q.addBindValue(mark);
            q.addBindValue(cj);
            // DF is 0.3 of CJ, 28.5 for that 95, except on "34" rows, which get 0.
            q.addBindValue(mark == u"34" ? 0.0 : cj * 0.3);
            q.exec();
        }
        q.prepare("INSERT INTO BXCQCJB (ID, XH, XSXM, XB, JSID, XZBMC, LBID, NJBZ, CJ, BZ, DF, XQ, "
                  "XN) VALUES (?, ?, ?, ?, 102001, '计科261班', 203001, ?, 100, 0.2, 20, 202609, "
                  "2027)");
        // Attendance IDs use s + 1 directly, so they run from 0001 to 0024 in BXCQCJB, while the
        // daily serials run to 0048.
        q.addBindValue(QStringLiteral("102001.202609.%1").arg(s + 1, 4, 10, QChar(u'0')));
        q.addBindValue(xh);
        q.addBindValue(name);
        q.addBindValue(s % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        q.addBindValue(mark);
        q.exec();
    }
}

// The term is set without typing, RC2 is picked, and BTAdd0, the window tests' 查询, runs the query.
void queryBasic(MarksWindow& w)
{
    w.RXQ->setText(QStringLiteral("202609"));
    w.RC2->click();
    w.BTAdd0->click();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // DEMO_DIR and OUTDIR are both required: without them the tool exits with 2, and with 1 when
    // the data module cannot be created.
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // The program folder is set before the settings store and the data module, which both take it
    // from ProgramFolder().
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    SettingsStore::configureForProgramFolder(ProgramFolder());
    TFDM dm;
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    addRows(dm);
    CurrentOperator& op = currentOperator();
    // The operator gets ID 102001, the JSID of every inserted row, so the windows' queries find
    // them.
    op.CurOperId = op.CurOperNo = QStringLiteral("102001");
    op.CurOperName = QStringLiteral("王建国");
    op.CurOperRole = QStringLiteral("教师");
    // Registered before the main window opens the windows by class name below.
    registerMarksWindows();
    TFmain main(dm);
    main.resize(1380, 860);
    main.show();
    settle();

    // Installed for the rest of main. Print previews go into OUTDIR, and their paths are collected
    // in ui.previews.
    ScriptedInteraction ui;
    ui.previewFolder = out;
    ScopedInteraction installed(ui);

    auto* daily = qobject_cast<TFrccjgl*>(main.OpenChildWindow("TFrccjgl"));
    queryBasic(*daily);
    daily->BTMod0->click();
    settle();
    shoot(main, out + "/daily_basic.png");
    daily->BPrint->click();
    // Copied only when a preview was recorded. QFile::copy does not overwrite, so a file left by
    // an earlier run stays as it was.
    if (!ui.previews.isEmpty())
        QFile::copy(ui.previews.last(), out + "/daily_preview.pdf");

    auto* attendance = qobject_cast<TFbxcqgl*>(main.OpenChildWindow("TFbxcqgl"));
    queryBasic(*attendance);
    attendance->BTMod0->click();
    settle();
    shoot(main, out + "/attendance_basic.png");
    attendance->BPrint->click();
    // A size above one means the attendance print added its own preview, so the daily preview is
    // not copied again under this name.
    if (ui.previews.size() > 1)
        QFile::copy(ui.previews.last(), out + "/attendance_preview.pdf");
    {
        // Each block destroys its dialog before the next step.
        TFSeljf picker(dm, QStringLiteral("204902;"), attendance->QP, 0, &main);
        picker.show();
        settle();
        shoot(main, out + "/attendance_picker.png");
        shoot(picker, out + "/picker.png");
    }
    {
        // The detail dialog gets the QADO dataset opened on the first student's two RCCJB rows,
        // one per course.
        Dataset& rows = *dm.QADO;
        OpenQuery(rows, "Select * from RCCJB where XQ=202609 and XH='202600001' order by ID");
        TFSetRCMX detail(rows, &main);
        detail.show();
        settle();
        shoot(detail, out + "/detail.png");
    }
    return 0;
}
