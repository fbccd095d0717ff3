// Shows the pickers, the batch-modify dialog (a drop-down open) and the test-item chooser over a
// temp SQLite database and saves screenshots, so a person can look at them (run under Xvfb:
// dialog_screenshot OUTDIR).

#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/batch_modify_dialog.h"
#include "window_kit/item_pickers.h"
#include "window_kit/test_item_chooser.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>

namespace {
// Spins a local event loop for ms milliseconds, so windows and popups have been shown and painted
// before they are grabbed.
void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(const QWidget& window, const QString& file, const QRect& extra = {})
{
    // The window frame plus a 10-pixel margin on each side.
    QRect area = window.frameGeometry().adjusted(-10, -10, 10, 10);
    if (extra.isValid())
        area = area.united(extra.adjusted(-10, -10, 10, 10));
    // Grabbing window 0 takes the screen itself, so whatever lies over the area, such as the open
    // popup, is in the picture.
    window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Screenshots go to the folder given as the first argument, or else to the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    TestEnvironment env;
    TestDatabase db(Dialect::Kind::SQLite);
    // Exit code 1 when the schema or any seed row fails, so a caller can tell a missing shot from
    // a broken setup.
    if (!db.createSchema())
        return 1;
    QSqlQuery q(db.dm().DBConn());
    // Seed rows: ZDK holds the scored items the pickers list, XZBB holds the classes of teacher
    // 102001, and BZB holds the course categories. The JJFNR lists in CJB and BXCQCJB are the
    // items preselected in the two pickers.
    const QStringList rows = {
        "INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (204001, '长跑突出', 2, '9001'), (204002, "
        "'中长跑突出', 2, '9001'), (204003, '引体向上优秀', 1, '9001'), (204005, '缺测代测', -5, "
        "'9001'), (204006, '迟到早退', -2, '9002'), (204007, '旷课', -5, '9002'), (204008, "
        "'不服从安排', -3, '9002')",
        "INSERT INTO XZBB (ID, MC, JSID, JSXM, KC, XQ, XN) VALUES (1020010001, '计科261班', "
        "102001, '王建国', '基础篮球;体标测验;', 202609, 2027), (1020010002, '中文261班', 102001, "
        "'王建国', '基础排球;', 202609, 2027), (1020010003, '数学271班', 102001, '王建国', "
        "'健美操;', 202703, 2027)",
        "INSERT INTO BZB (ID, KB, NR, SSNJ, NJBZ, Mark, BZ) VALUES (203001, '体标测验课', "
        "'体标测验', "
        "'一年级上期', '1A', '2', 0.5), (203002, '基础课', '出勤与表现', '一年级上期', '1A', '3', "
        "0.2), "
        "(203005, '基础课', '基础篮球', '一年级上期', '1A', '1', 0.3), (203014, '基础课', "
        "'出勤与表现', "
        "'三、四年级', '34', '3', 1)",
        "INSERT INTO CJB (ID, XH, JJFNR) VALUES ('102001.202609.0001', 'S1', '204005;204001;')",
        "INSERT INTO BXCQCJB (ID, XH, JJFNR) VALUES ('102001.202609.0001', 'S1', '204007;')"};
    for (const QString& sql : rows) {
        if (!q.exec(sql))
            return 1;
    }
    // The operator is the teacher who owns the seeded XZBB classes.
    currentOperator().CurOperId = QStringLiteral("102001");
    Dataset fitness, attendance;
    // Both datasets run on the test database's connection and dialect.
    for (Dataset* d : {&fitness, &attendance})
        d->setConnection(db.dm().DBConn(), &db.dm().dialect());
    fitness.setSql(QStringLiteral("Select * from CJB"));
    attendance.setSql(QStringLiteral("Select * from BXCQCJB"));
    fitness.open();
    attendance.open();
    {
        // The preset string repeats the CJB row's JJFNR, and the row index 0 is that dataset row.
        TFSeljjf picker(db.dm(), QStringLiteral("204005;204001;"), &fitness, 0, {});
        picker.show();
        settle();
        shoot(picker, out + QStringLiteral("/picker_seljjf.png"));
    }
    {
        TFSeljf picker(db.dm(), QStringLiteral("204007;"), &attendance, 0);
        picker.show();
        settle();
        shoot(picker, out + QStringLiteral("/picker_seljf.png"));
    }
    {
        TFWEdit dialog(db.dm());
        dialog.show();
        settle();
        // The drop-down is opened after the dialog has settled, and its popup geometry is passed
        // so the shot covers it.
        dialog.LXZ->showPopup();
        settle();
        shoot(dialog, out + QStringLiteral("/wedit_classes.png"),
              dialog.LXZ->popup()->frameGeometry());
        // The first popup is closed before the second one opens, so each shot shows a single list.
        dialog.LXZ->hidePopup();
        dialog.LLB->showPopup();
        settle();
        shoot(dialog, out + QStringLiteral("/wedit_categories.png"),
              dialog.LLB->popup()->frameGeometry());
    }
    {
        TFSetSelItem dialog;
        dialog.show();
        settle();
        shoot(dialog, out + QStringLiteral("/setselitem.png"));
    }
    return 0;
}
