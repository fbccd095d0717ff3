// A term from the roster to the results, on a demo of 300 students, on each engine: teacher
// 102001 places his unplaced class and generates its score rows, types three students' daily
// and attendance marks in the mark windows and their fitness values in the score window, all
// with the keyboard and mouse; the director's 学期学年成绩查询统计 and orvane-admin stats term then
// agree with each other and with the results worked out here from what was typed.

#include "core/config.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "fitness/score_entry_window.h"
#include "grid/data_grid.h"
#include "grid/rating_pie.h"
#include "marks/attendance_marks_window.h"
#include "marks/daily_marks_window.h"
#include "roster/roster_window.h"
#include "stats/filter_panel.h"
#include "stats/term_results_window.h"
#include "support/admin_process.h"
#include "support/app_driver.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/batch_modify_dialog.h"
#include "window_kit/item_pickers.h"
#include "window_kit/test_item_chooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeView>
#include <QUuid>
#include <QtTest>

namespace {
const QString kTerm = QStringLiteral("202609");
const QString kClass = QStringLiteral("中文261班"); // 102001's class left unplaced by the demo

// The demo's course weights of that class: 基础篮球, 出勤与表现, 体标测验.
constexpr int kDailyWeightPercent = 30;
constexpr int kAttendanceWeightPercent = 20;
constexpr int kFitnessWeightPercent = 50;

// What the teacher types for one student, and the fitness total worked out by hand from the
// standard's tables (men, 大一大二): item points times item weight, plus bonus points.
struct Typed
{
    QString xh;
    QString daily;      // 基础篮球 mark
    QString attendance; // 出勤与表现 mark
    bool late;          // 迟到早退 ticked: 2 points off
    // ESG ETZ EFHL EQQ EYT ETY EWS EQM
    QStringList fitness;
    double fitnessTotal;
};

const QList<Typed> kTyped = {
    // Every item at its 100-point value, none beyond: 100.
    {"202600001",
     "95",
     "95",
     false,
     {"1.75", "70", "5040", "24.9", "19", "273", "6.7", "3.17"},
     100 * 0.15 + 100 * 0.15 + 100 * 0.10 + 100 * 0.10 + 100 * 0.10 + 100 * 0.20 + 100 * 0.20},
    // BMI 75 / 1.70² = 25.95 超重 (80); every item at its 76-point value.
    {"202600007",
     "85.5",
     "88",
     true,
     {"1.70", "75", "4060", "14.9", "14", "240", "7.5", "3.52"},
     80 * 0.15 + 76 * 0.15 + 76 * 0.10 + 76 * 0.10 + 76 * 0.10 + 76 * 0.20 + 76 * 0.20},
    // BMI 55 / 1.80² = 16.98 低体重 (80); 3150 ml lies between the 60 and 62 values (60);
    // 22 pull-ups are 3 beyond 19 (100 and 3 bonus); 3'09" is 8 s inside 3'17" (100 and 2).
    {"202600013",
     "55",
     "60",
     false,
     {"1.80", "55", "3150", "3.7", "22", "208", "9.1", "3.09"},
     80 * 0.15 + 60 * 0.15 + 60 * 0.10 + (100 * 0.10 + 3) + 60 * 0.10 + 60 * 0.20 +
         (100 * 0.20 + 2)},
};

// The result line of a typed student, from its definition: each part cut to a whole number,
// worked in whole hundredths so that no binary fraction is cut.
QString expectedLine(const Typed& t)
{
    const int rcdf = qRound(t.daily.toDouble() * 10) * kDailyWeightPercent / 1000;
    const int net = t.attendance.toInt() - (t.late ? 2 : 0);
    const int cqdf = net * kAttendanceWeightPercent / 100;
    const int tbdfHundredths = qRound(t.fitnessTotal * kFitnessWeightPercent);
    const int zf = rcdf + tbdfHundredths / 100 + cqdf;
    const QString grade = zf >= 86 ? "优秀" : zf >= 76 ? "良好" : zf >= 60 ? "及格" : "不及格";
    return QStringLiteral("row %1 rcdf=%2 tbdf=%3 cqdf=%4 zf=%5 grade=%6")
        .arg(t.xh)
        .arg(rcdf)
        .arg(QString::number(tbdfHundredths / 100.0, 'g', 15))
        .arg(cqdf)
        .arg(zf)
        .arg(grade);
}

// The dataset row of the student in the class, or -1.
int rowOf(const Dataset& rows, const QString& xh)
{
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.value(r, rows.fieldIndex(u"XH")).toString() == xh &&
            rows.value(r, rows.fieldIndex(u"XZBMC")).toString() == kClass)
            return r;
    }
    return -1;
}

// Types the mark into the row's mark cell and leaves it with Enter; the next row's cell that
// Enter opens is left untouched.
bool typeMark(DataGrid* grid, int row, const QString& mark)
{
    if (!typeIntoGridCell(grid, row, "CJ", mark))
        return false;
    QTest::keyClick(gridEditor(grid), Qt::Key_Return);
    if (QWidget* next = gridEditor(grid))
        QTest::keyClick(next, Qt::Key_Escape);
    return true;
}

// A demo installation on the engine: on PostgreSQL the folder is set up for a new server
// database first.
bool makeDemo(const TestEnvironment& env, Dialect::Kind engine, const QString& database,
              QString* error)
{
    const QString dir = env.programFolder();
    if (engine == Dialect::Kind::PostgreSQL) {
        const ServerLogin login = TestDatabase::postgresLogin();
        for (const QStringList& args :
             {QStringList{"config", "write", "--dir", dir, "XDBName=" + database,
                          "DanWeiDaiMa=10001", "DanWeiMingCheng=示范学院", "DBType=PostgreSQL"},
              QStringList{"login", "--dir", dir, "--server", login.server, "--user", login.user,
                          "--password", login.password}}) {
            const AdminRun r = runAdmin(args);
            if (r.exitCode != 0)
                return (*error = r.err, false);
        }
    }
    const AdminRun demo = runAdmin({"demo", "--dir", dir, "--students", "300"});
    *error = demo.err;
    return demo.exitCode == 0;
}
} // namespace

class TestResultsFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedTermGivesTheResults_data() { TestDatabase::addEngineRows(); }

    void typedTermGivesTheResults()
    {
        QFETCH(Dialect::Kind, engine);
        const bool pg = engine == Dialect::Kind::PostgreSQL;
        TestEnvironment env;
        const QString database =
            "orvane_flow_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
        QString error;
        QVERIFY2(makeDemo(env, engine, database, &error), qPrintable(error));
        const auto dropDatabase = qScopeGuard([&] {
            if (!pg)
                return;
            TFDM admin;
            if (admin.OpenConnection(
                    {Dialect::Kind::PostgreSQL, {}, TestDatabase::postgresLogin(), {}}))
                QSqlQuery(admin.DBConn())
                    .exec("DROP DATABASE " + Dialect::quoteIdentifier(database) + " WITH (FORCE)");
        });
        setProgramFolder(env.programFolder());
        // The login the tool stored beside the program.
        SettingsStore::configure(QDir(env.programFolder()).filePath("settings"),
                                 env.path("store/current-user"));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        QCOMPARE(dm.dialect().kind(), engine);
        if (pg) {
            // A demo never writes over a server database it finds filled, nor over the
            // configuration of its folder.
            QCOMPARE(
                runAdmin({"config", "write", "--dir", env.programFolder(), "XDBName=" + database,
                          "DanWeiDaiMa=10001", "DanWeiMingCheng=示范学院", "DBType=PostgreSQL",
                          "SuperOperPassword=kept"})
                    .exitCode,
                0);
            const AdminRun again =
                runAdmin({"demo", "--dir", env.programFolder(), "--students", "300"});
            QCOMPARE(again.exitCode, 1);
            QVERIFY2(again.err.contains("already holds data"), qPrintable(again.err));
            const AdminRun config = runAdmin({"config", "show", "--dir", env.programFolder()});
            QVERIFY2(config.out.contains("SuperOperPassword=kept"), qPrintable(config.out));
            QVERIFY(
                runAdmin({"config", "write", "--dir", env.programFolder(), "XDBName=" + database,
                          "DanWeiDaiMa=10001", "DanWeiMingCheng=北方示范学院", "DBType=PostgreSQL",
                          "SuperOperPassword=orvane-super"})
                    .exitCode == 0);
        }

        // 学生学期名册管理: the class placed, its category set, its score rows generated.
        std::unique_ptr<TFmain> main = startAs(ui, dm, "102001|王建国", "wang2026");
        QVERIFY(main);
        auto* roster = openFromMenu<TFxsxqmc>(*main, "N40");
        QVERIFY(roster);
        QTest::keyClicks(roster->RXQ, kTerm);
        QTest::keyClick(roster->RXQ, Qt::Key_Return);
        QTest::mouseClick(roster->SpeedButton3, Qt::LeftButton);
        const int placed = roster->QP->rowCount();
        QSqlQuery q(dm.DBConn());
        QVERIFY(q.exec("SELECT ID FROM XZBB WHERE JSID=102001 AND MC='" + kClass + "'") &&
                q.next());
        const QString classKey = q.value(0).toString();
        roster->CBJ->setCurrentText(kClass);
        QTest::mouseClick(roster->BtnPXS, Qt::LeftButton);
        QVERIFY2(ui.messageTexts().last().startsWith("成功生成名册表,共30个."),
                 qPrintable(ui.messageTexts().join('|')));
        QTreeView* view = roster->DBG->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End);
        for (int i = 1; i < 30; ++i)
            QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(roster->DBG->selectedDatasetRows().size(), 30);
        ui.onDialog([&](QDialog& d) {
            auto* edit = qobject_cast<TFWEdit*>(&d);
            if (!edit)
                return 0;
            edit->LXZ->setText(classKey);
            edit->LLB->setText("203002");
            QTest::mouseClick(edit->BOK, Qt::LeftButton);
            return 1;
        });
        QTest::mouseClick(roster->Bpl, Qt::LeftButton);
        QTest::mouseClick(roster->BOK, Qt::LeftButton);
        QVERIFY(!roster->BOK->isEnabled());
        QCOMPARE(roster->QP->rowCount(), placed + 30);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        ui.onDialog([](QDialog& d) {
            auto* c = qobject_cast<TFSetSelItem*>(&d);
            if (!c)
                return 0;
            QTest::mouseClick(c->BOK, Qt::LeftButton);
            return 1;
        });
        QTest::mouseClick(roster->BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学生成绩数据表成功生成!"));
        QTest::mouseClick(roster->SpeedButton8, Qt::LeftButton);

        // 日常成绩管理: the three students' 基础篮球 marks.
        ui.clear();
        auto* daily = openFromMenu<TFrccjgl>(*main, "N11");
        QVERIFY(daily);
        QTest::keyClicks(daily->RXQ, kTerm);
        QTest::mouseClick(daily->BTAdd0, Qt::LeftButton);
        QTest::mouseClick(daily->BTMod0, Qt::LeftButton);
        for (const Typed& t : kTyped) {
            const int row = rowOf(*daily->QP, t.xh);
            QVERIFY2(row >= 0, qPrintable(t.xh));
            QVERIFY(typeMark(daily->DBG, row, t.daily));
        }
        QTest::mouseClick(daily->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!daily->isEditing());
        QTest::mouseClick(daily->SpeedButton8, Qt::LeftButton);

        // 表现出勤成绩管理: their marks, and 迟到早退 ticked in the picker for one of them.
        auto* attendance = openFromMenu<TFbxcqgl>(*main, "N51");
        QVERIFY(attendance);
        QTest::keyClicks(attendance->RXQ, kTerm);
        QTest::keyClick(attendance->RXQ, Qt::Key_Return);
        QTest::mouseClick(attendance->BTMod0, Qt::LeftButton);
        Dataset& cq = *attendance->QP;
        ui.onDialog([](QDialog& d) {
            auto* picker = qobject_cast<TFSeljf*>(&d);
            if (!picker)
                return 0;
            d.show();
            for (QCheckBox* c : picker->deductions()) {
                if (c->text().contains("迟到早退"))
                    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
            }
            QTest::mouseClick(picker->BOK, Qt::LeftButton);
            return d.result();
        });
        for (const Typed& t : kTyped) {
            const int row = rowOf(cq, t.xh);
            QVERIFY2(row >= 0, qPrintable(t.xh));
            QVERIFY(typeMark(attendance->DBG, row, t.attendance));
            if (!t.late)
                continue;
            QTreeView* marks = attendance->DBG->view();
            const QModelIndex jf = gridCell(attendance->DBG, row, "JF");
            marks->scrollTo(jf);
            QTest::mouseClick(marks->viewport(), Qt::LeftButton, {},
                              marks->visualRect(jf).center());
            if (!gridEditor(attendance->DBG))
                QTest::mouseClick(marks->viewport(), Qt::LeftButton, {},
                                  marks->visualRect(jf).center());
            QWidget* jfEditor = gridEditor(attendance->DBG);
            QVERIFY(jfEditor);
            const QList<QToolButton*> buttons = jfEditor->findChildren<QToolButton*>();
            QVERIFY(!buttons.isEmpty());
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
            QTest::keyClick(gridEditor(attendance->DBG), Qt::Key_Return);
            if (QWidget* next = gridEditor(attendance->DBG))
                QTest::keyClick(next, Qt::Key_Escape);
            QCOMPARE(cq.value(row, cq.fieldIndex(u"JF")).toDouble(), 2.0);
        }
        QTest::mouseClick(attendance->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!attendance->isEditing());
        QTest::mouseClick(attendance->SpeedButton8, Qt::LeftButton);

        // 体标测验成绩管理: the school year typed, the class picked from its list with the
        // keyboard, each student found by number and his values typed box after box.
        auto* scores = openFromMenu<TFtbcjgl>(*main, "N12");
        QVERIFY(scores);
        scores->RXQ->setFocus();
        QTest::keyClicks(scores->RXQ, "2027");
        QTest::keyClick(scores->RXQ, Qt::Key_Tab);
        scores->CBJ->setFocus();
        for (int i = 0; i < scores->CBJ->count() && scores->CBJ->currentText() != kClass; ++i)
            QTest::keyClick(scores->CBJ, Qt::Key_Down);
        QCOMPARE(scores->CBJ->currentText(), kClass);
        QTest::mouseClick(scores->BQuery, Qt::LeftButton);
        QCOMPARE(scores->QXZB->rowCount(), 30);
        QTest::mouseClick(scores->BTMod0, Qt::LeftButton);
        for (const Typed& t : kTyped) {
            QTest::mouseClick(scores->LXH, Qt::LeftButton);
            scores->LXH->selectAll();
            QTest::keyClicks(scores->LXH, t.xh);
            QTest::keyClick(scores->LXH, Qt::Key_Return);
            QCOMPARE(scores->EXH->text(), t.xh);
            for (const QString& value : t.fitness) {
                QWidget* box = QApplication::focusWidget();
                QVERIFY(box);
                QTest::keyClicks(box, value);
                QTest::keyClick(box, Qt::Key_Return);
            }
        }
        QTest::mouseClick(scores->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!scores->isEditing());
        QTest::mouseClick(scores->SpeedButton8, Qt::LeftButton);
        closeMain(ui, main);

        // The director's 学期学年成绩查询统计 over the class: the term and the class typed.
        ui.clear();
        main = startAs(ui, dm, "102003|张志强", "zhang2026");
        QVERIFY(main);
        auto* results = openFromMenu<TFxqcjtj>(*main, "N43");
        QVERIFY(results);
        QTest::keyClicks(results->Filter->lineEdit("XQ"), kTerm);
        QLineEdit* classBox = results->Filter->lineEdit("XZB");
        QVERIFY(classBox);
        QTest::mouseClick(classBox, Qt::LeftButton);
        typeText(classBox, kClass);
        QTest::mouseClick(results->BTAdd0, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList({"查询数据量较大,请等待..."}));
        QCOMPARE(results->QP->rowCount(), 30);
        QStringList shown;
        for (int r = 0; r < results->QP->rowCount(); ++r) {
            shown << "row " + results->DBG->cellText(r, "XH") +
                         " rcdf=" + results->DBG->cellText(r, "RCDF") +
                         " tbdf=" + results->DBG->cellText(r, "TBDF") +
                         " cqdf=" + results->DBG->cellText(r, "CQDF") +
                         " zf=" + results->DBG->cellText(r, "ZF");
        }

        // orvane-admin stats term with the same boxes.
        q.finish();
        const AdminRun stats = runAdmin({"stats", "term", "--dir", env.programFolder(), "--oper",
                                         "102003", "--xq", kTerm, "--xzb", kClass});
        QVERIFY2(stats.exitCode == 0, qPrintable(stats.err));
        const QStringList lines = stats.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 30 + 1 + 4);
        QStringList printed;
        for (const QString& line : lines.mid(0, 30))
            printed << line.section(" grade=", 0, 0);
        QCOMPARE(shown, printed);
        QStringList withoutTeacher;
        for (const QString& line : lines)
            withoutTeacher << line.section(" jsid=", 0, 0);
        for (const Typed& t : kTyped) {
            const QString expected = expectedLine(t);
            QVERIFY2(withoutTeacher.contains(expected), qPrintable(expected + "\n" + stats.out));
        }
        const QString average = lines[30].section("average=", 1);
        QCOMPARE(lines[30], "count=30 average=" + average);
        QCOMPARE(results->DBG->footerText("XH"), QString("共30个"));
        QCOMPARE(results->DBG->footerText("ZF"), "平均" + average + "分");
        QStringList slices;
        for (const RatingPie::Row& row : results->TC->rows())
            slices << QStringLiteral("slice TC|%1=%2").arg(row.label).arg(row.count);
        QCOMPARE(slices, lines.mid(31));
        closeMain(ui, main);
    }
};

QTEST_MAIN(TestResultsFlow)
#include "tst_results_flow.moc"
