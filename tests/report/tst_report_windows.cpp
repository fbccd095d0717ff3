/*
 * Tests the report windows by driving them through the main window with the mouse and keyboard,
 * then checking both the rows shown and the values stored. Most tests run once for each engine row
 * that TestDatabase supplies; applyWindow runs only on SQLite. A Fixture sets the institution and
 * operator names, builds and seeds the schema for school year 2008, registers the windows and
 * opens the main window. The scripted interaction records every message and answers questions and
 * dialogs in the order they were queued. The helpers run SQL and warn when it fails, read one cell
 * of a query, retype a year box, and extract the text of a preview PDF.
 */
#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/report_export.h"
#include "grid/data_grid.h"
#include "grid/grid_header.h"
#include "report/apply_data_window.h"
#include "report/class_table_window.h"
#include "report/report_windows.h"
#include "report/test_item_windows.h"
#include "report/upload_problems_dialog.h"
#include "shell/main_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Returns whether the statement succeeded. On failure it logs the statement with the driver's
// error text, so a failing QVERIFY in the test shows the cause.
bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Reads the first column of the first row as text. It returns the marker "(none)" when the query
// fails or yields no row, so a comparison fails with a visible value.
QString cellValue(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("(none)");
    return q.value(0).toString();
}

// School year 2008: three classes in two grades, one student without a class name, two
// teachers in 数学051.
bool seed(TestDatabase& db)
{
    // Each insert runs only if the previous one succeeded, because && stops at the first false.
    // 'O''Brien班' is SQL quote escaping and is stored as O'Brien班. The tests below rely on A04
    // having a NULL class and A03 a height of 3.0.
    QSqlQuery q(db.dm().DBConn());
    return exec(q, "insert into CZYB (ID, ZW, JSID, JSXM) values (501001, '教师', 102001, "
                   "'王建国'), (501002, '教师', 102002, '李秀英')") &&
           exec(q, "insert into tNation (DM, MC) values ('01', '汉族')") &&
           exec(q, "insert into XSB (ID, XM, NJ, BJ, CSNR, MZ, SF) values "
                   "('A01', '甲', 2005, '数学051', '1987-01-01', '汉族', '河北'), "
                   "('A02', '乙', 2005, '中文051', '1987-01-01', '汉族', '河北'), "
                   "('A03', '丙', 2006, 'O''Brien班', '1987-01-01', '汉族', '河北'), "
                   "('A04', '丁', 2005, NULL, '1987-01-01', '汉族', '河北'), "
                   "('A05', '戊', 2005, '数学051', '1987-01-01', '汉族', '河北')") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, JSID, SG) values "
                   "('1', 'A01', '甲', '男', 2008, 102002, 1.7), "
                   "('2', 'A02', '乙', '女', 2008, 102001, 1.6), "
                   "('3', 'A03', '丙', '男', 2008, 102001, 3.0), "
                   "('4', 'A04', '丁', '男', 2008, 102001, 1.7), "
                   "('5', 'A05', '戊', '男', 2008, 102001, 1.7)");
}

// Members are built in declaration order: the environment, the installed scripted interaction and
// the database all exist before the constructor body runs. ok stays false unless the schema, the
// seed and the window activation all succeed, and every test checks it first.
struct Fixture
{
    explicit Fixture(Dialect::Kind engine) : db(engine)
    {
        mutableAppSettings().InstitutionName = QStringLiteral("北方示范学院");
        prepareWorkingFolders();
        currentOperator().CurOperName = QStringLiteral("刘芳");
        currentOperator().CurOperRole = QStringLiteral("办公室");
        // The seed runs only when the schema was created.
        ok = db.createSchema() && seed(db);
        // Registration lets OpenChildWindow create the report windows by their class names.
        registerReportWindows();
        main = std::make_unique<TFmain>(db.dm());
        main->resize(1200, 800);
        main->show();
        // Later clicks need an active window; a timeout here clears ok.
        ok = ok && QTest::qWaitForWindowActive(main.get());
    }
    // The main window is closed before the members are destroyed in reverse order, so main goes
    // before db and the scripted interaction.
    ~Fixture() { main->close(); }

    TestEnvironment env;
    ScriptedInteraction ui;
    ScopedInteraction installed{ui};
    TestDatabase db;
    std::unique_ptr<TFmain> main;
    bool ok = false;
};

// Clears the box, clicks it to give it focus, then types the text as key events, so the window
// sees the same edits a user makes. An empty text leaves the box empty.
void typeYear(QLineEdit* box, const QString& text)
{
    box->clear();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, text);
}

// Runs pdftotext with the layout kept, writing to standard output, and waits at most 30 seconds.
// If the tool fails or is absent the result is empty, so the caller's contains checks fail instead
// of hanging.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each slot builds its own Fixture, so every test starts from a fresh database, fresh seeded rows
// and a fresh main window.
class TestReportWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 班级信息表 driven by the keyboard and mouse: the year box, generation, a sort, 查询,
    // printing, Excel and the upload sheet with its problems.
    void classTableWindow_data() { TestDatabase::addEngineRows(); }
    void classTableWindow()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        QPointer<TFSetBJB> w(qobject_cast<TFSetBJB*>(f.main->OpenChildWindow("TFSetBJB")));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("班级信息表"));
        QCOMPARE(w->QP->rowCount(), 0); // empty until the first 查询

        // Three years are refused with the same message and focus returns to the year box: an
        // empty one, a three-digit 208, and 20o8 with a letter o.
        for (const QString& typed : {QString(), QString("208"), QString("20o8")}) {
            typeYear(w->XN, typed);
            f.ui.clear();
            QTest::mouseClick(w->BTMod0, Qt::LeftButton);
            QCOMPARE(f.ui.messageTexts(), QStringList{"请录入学年!"});
            QVERIFY(w->XN->hasFocus());
        }

        typeYear(w->XN, "2008");
        f.ui.clear();
        f.ui.answerYes();
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 QStringList({"确定生成班级信息表吗?", "有1名学生没有班级名称,未编入班级信息表.",
                              "生成成功!"}));
        // Each expected number is the grade followed by a counter within that grade, for example
        // 数学051 of grade 2005 becomes 2005001. A04 has no class name, so it appears only in the
        // warning.
        QCOMPARE(shownColumn(w->DBG, "班级编号"), QStringList({"2006001", "2005001", "2005002"}));
        QCOMPARE(shownColumn(w->DBG, "班级名称"), QStringList({"O'Brien班", "数学051", "中文051"}));
        // The footer under NJBH counts the generated classes.
        QCOMPARE(w->DBG->footerText("NJBH"), QString("共3个"));
        // Generation writes the class number back to the students. A05 shares 数学051 with A01 and
        // so gets 2005001.
        QCOMPARE(cellValue(f.db, "select BH from XSB where ID='A05'"), QString("2005001"));

        // Sorted by a header, then 查询 again: the rows are still all there.
        clickHeader(w->DBG, "班级名称");
        f.ui.clear();
        // In this window BTAdd0 is the 查询 button. After a header sort, requerying must give no
        // message and keep all three rows.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList());
        QCOMPARE(w->QP->rowCount(), 3);

        f.ui.clear();
        QTest::mouseClick(w->BPrint, Qt::LeftButton);
        // Printing yields exactly one preview PDF. Its text must hold the institution name and a
        // title made of the table name, the year and the operator.
        QCOMPARE(f.ui.previews.size(), 1);
        const QString printed = pdfText(f.ui.previews.first());
        QVERIFY2(printed.contains("北方示范学院") && printed.contains("班级信息表_2008_刘芳"),
                 qPrintable(printed));

        // SpeedButton6 exports into ExcelFolder under a name made of the table, the year and the
        // institution. The first message gives the path after a CRLF.
        QTest::mouseClick(w->SpeedButton6, Qt::LeftButton);
        const QString excel = ExcelFolder() + "班级信息表_2008_北方示范学院.xlsx";
        QVERIFY(QFile::exists(excel));
        QCOMPARE(f.ui.messageTexts().value(0), QString("导出成功!\r\n") + excel);

        // The upload sheet: A03's height of 3.0 m is beyond the range; the list shows it.
        f.ui.clear();
        f.ui.answerNo(); // not filling a downloaded sheet
        QStringList listed;
        // The handler joins the four columns of each row of the problems dialog with spaces and
        // returns 1 as the dialog result. Any other dialog gets 0.
        f.ui.onDialog([&](QDialog& d) {
            auto* problems = qobject_cast<TFUploadProblems*>(&d);
            if (!problems)
                return 0;
            for (int r = 0; r < problems->List->rowCount(); ++r)
                listed.append(problems->List->item(r, 0)->text() + u' ' +
                              problems->List->item(r, 1)->text() + u' ' +
                              problems->List->item(r, 2)->text() + u' ' +
                              problems->List->item(r, 3)->text());
            return 1;
        });
        QTest::mouseClick(w->BUpload, Qt::LeftButton);
        const QString sheet = ExcelFolder() + "体测上报表_2008_北方示范学院.xlsx";
        QVERIFY(QFile::exists(sheet));
        QCOMPARE(f.ui.messageTexts().value(0), QString("是否填入从平台下载的体测成绩表?"));
        QVERIFY(f.ui.messageTexts().value(1).startsWith("导出成功!\r\n" + sheet));
        // Each expected line reads row number, student ID, field and problem.
        QVERIFY2(listed.contains("2 A03 身高 超出范围"), qPrintable(listed.join(u'\n')));
        QVERIFY2(listed.contains("6 A04 班级名称 必填项为空"), qPrintable(listed.join(u'\n')));

        // A refused statement: "更新数据失败", and the table stays as it was.
        QSqlQuery q(f.db.dm().DBConn());
        // Giving A04 a class makes the next generation insert a class named 新班, which the trigger
        // aborts. SQLite aborts with raise inside the trigger, while PostgreSQL needs a plpgsql
        // function for the trigger to call.
        QVERIFY(exec(q, "update XSB set BJ='新班' where ID='A04'"));
        if (engine == Dialect::Kind::SQLite) {
            QVERIFY(exec(q, "create trigger refuse before insert on BJB when new.BJMC='新班' "
                            "begin select raise(abort, 'refused'); end"));
        } else {
            QVERIFY(exec(q, "create function refuse() returns trigger language plpgsql as $$ "
                            "begin if new.bjmc='新班' then raise exception 'refused'; end if; "
                            "return new; end $$"));
            QVERIFY(exec(q, "create trigger refuse before insert on BJB for each row execute "
                            "function refuse()"));
        }
        f.ui.clear();
        f.ui.answerYes();
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        // Only the confirmation and the failure appear. The grid keeps three rows and the four
        // students that had numbers keep them, so a failed insert leaves the earlier table in
        // place.
        QVERIFY(f.ui.messageTexts().value(1).startsWith("更新数据失败\r\n"));
        QCOMPARE(f.ui.messageTexts().size(), 2);
        QCOMPARE(w->QP->rowCount(), 3);
        QCOMPARE(cellValue(f.db, "select count(*) from XSB where BH is not null"), QString("4"));

        // SpeedButton8 closes the window; QTRY_VERIFY waits until the QPointer is cleared by the
        // window's deletion.
        QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
        QTRY_VERIFY(!w);
    }

    // 测试项目信息表: the choice dialog driven by the mouse, generation, then 删除 of the one
    // selected row (by its own key, not the class's first row).
    void testItemWindow_data() { TestDatabase::addEngineRows(); }
    void testItemWindow()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        // The test-item table is built from the class table, so the 2008 class table is generated
        // first; answerYes confirms it.
        f.ui.answerYes();
        QPointer<TFSetBJB> classes(qobject_cast<TFSetBJB*>(f.main->OpenChildWindow("TFSetBJB")));
        typeYear(classes->XN, "2008");
        QTest::mouseClick(classes->BTMod0, Qt::LeftButton);

        QPointer<TFSetCSXMB> w(qobject_cast<TFSetCSXMB*>(f.main->OpenChildWindow("TFSetCSXMB")));
        QVERIFY(w);
        QCOMPARE(w->RzToolButton1->text(), QString("生成测试项目信息表"));
        QVERIFY(w->RzToolButton2->isHidden());
        typeYear(w->XN, "2008");

        // Nothing ticked: the dialog's result is false and nothing is asked.
        f.ui.clear();
        // Clicks every tick 5 pixels from its left edge at half its height to untick it, then
        // presses OK. The dialog result is handed back to the window.
        f.ui.onDialog([](QDialog& d) {
            auto* sel = qobject_cast<TFSetSelCSXM*>(&d);
            d.show();
            for (const auto& line : sel->lines)
                QTest::mouseClick(line.tick, Qt::LeftButton, {},
                                  QPoint(5, line.tick->height() / 2));
            QTest::mouseClick(sel->BOK, Qt::LeftButton);
            return d.result();
        });
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList());

        int lines = 0;
        QString firstName;
        f.ui.onDialog([&](QDialog& d) {
            auto* sel = qobject_cast<TFSetSelCSXM*>(&d);
            d.show();
            lines = int(sel->lines.size());
            firstName = sel->lines[0].tick->text();
            QTest::mouseClick(sel->lines[6].tick, Qt::LeftButton, {},
                              QPoint(5, sel->lines[6].tick->height() / 2)); // 视力 off
            QTest::keyClicks(sel->lines[1].place, "Gym 1");
            sel->lines[1].method->setCurrentIndex(2);
            QTest::mouseClick(sel->BOK, Qt::LeftButton);
            return d.result();
        });
        f.ui.answerYes();
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QCOMPARE(lines, 11);
        QCOMPARE(firstName, QString("身高"));
        QCOMPARE(f.ui.messageTexts(), QStringList({"确定生成测试项目信息表吗?", "生成成功!"}));
        QCOMPARE(w->QP->rowCount(), 30);
        QCOMPARE(cellValue(f.db, "select count(*) from CSXMB where XMMC='视力'"), QString("0"));
        QCOMPARE(cellValue(f.db, "select distinct CSLS from CSXMB where BJMC='数学051'"),
                 QString("王建国"));
        QCOMPARE(cellValue(f.db, "select CSFS from CSXMB where XMMC='体重' and BJMC='数学051'"),
                 QString("2"));
        QCOMPARE(cellValue(f.db, "select CSFS from CSXMB where XMMC='身高' and BJMC='数学051'"),
                 QString("1"));
        QCOMPARE(cellValue(f.db, "select CSDD from CSXMB where XMMC='体重' and BJMC='数学051'"),
                 QString("Gym 1"));

        // The filter row has no edit for the equipment.
        QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
        // The header must be a GridHeader for its filter row to be reached. 测试器材 has a disabled
        // filter edit while 测试地点's stays enabled; SpeedButton4 is then clicked again.
        auto* header = qobject_cast<GridHeader*>(w->DBG->view()->header());
        QVERIFY(header && header->filterVisible());
        QVERIFY(!header->filterEdit(columnCaptioned(w->DBG->view(), "测试器材"))->isEnabled());
        QVERIFY(header->filterEdit(columnCaptioned(w->DBG->view(), "测试地点"))->isEnabled());
        QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);

        // The third row selected by a click, then 删除.
        const QString chosen = w->QP->value(2, w->QP->fieldIndex(u"ID")).toString();
        QTreeView* view = w->DBG->view();
        // Clicks the centre of row 2's XMMC cell in the viewport, which must select exactly
        // dataset row 2.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(gridCell(w->DBG, 2, "XMMC")).center());
        QCOMPARE(w->DBG->selectedDatasetRows(), QList<int>{2});
        f.ui.clear();
        f.ui.answerYes();
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList{"删除所选数据吗?"});
        // Thirty rows become 29, and the chosen ID is gone; both checks fail if the delete used
        // another row's key.
        QCOMPARE(cellValue(f.db, "select count(*) from CSXMB"), QString("29"));
        QCOMPARE(cellValue(f.db, "select count(*) from CSXMB where ID=" + chosen), QString("0"));

        // 增加 without a key: the database numbers it.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        // Only the class name is typed, so the ID stored for the new row must come from the
        // database.
        typeIntoLastRow(w->DBG, "班级名称", "New1");
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(cellValue(f.db, "select count(*) from CSXMB where BJMC='New1' and ID is not null"),
                 QString("1"));
        QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
        QTRY_VERIFY(!w);
    }

    // A year without tested students (a typo) is refused in both windows: the class table,
    // the students' class numbers and the test-item table stay as they were.
    void yearWithoutStudentsRefused_data() { TestDatabase::addEngineRows(); }
    void yearWithoutStudentsRefused()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        QPointer<TFSetBJB> classes(qobject_cast<TFSetBJB*>(f.main->OpenChildWindow("TFSetBJB")));
        QVERIFY(classes);
        typeYear(classes->XN, "2008");
        f.ui.answerYes();
        QTest::mouseClick(classes->BTMod0, Qt::LeftButton);
        QCOMPARE(classes->QP->rowCount(), 3);

        QPointer<TFSetCSXMB> items(
            qobject_cast<TFSetCSXMB*>(f.main->OpenChildWindow("TFSetCSXMB")));
        QVERIFY(items);
        // Accepts the dialog with its default ticks.
        const auto acceptChoice = [](QDialog& d) {
            auto* sel = qobject_cast<TFSetSelCSXM*>(&d);
            d.show();
            QTest::mouseClick(sel->BOK, Qt::LeftButton);
            return d.result();
        };
        typeYear(items->XN, "2008");
        f.ui.onDialog(acceptChoice);
        f.ui.answerYes();
        QTest::mouseClick(items->RzToolButton1, Qt::LeftButton);
        // All 11 items across three classes give 33 rows.
        QCOMPARE(items->QP->rowCount(), 33);

        typeYear(classes->XN, "2072");
        f.ui.clear();
        f.ui.answerYes();
        // A year with no tested students stops after the confirmation. BJB keeps its three classes
        // and A05 keeps its class number.
        QTest::mouseClick(classes->BTMod0, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 QStringList({"确定生成班级信息表吗?",
                              "2072学年没有可编入班级信息表的学生,班级信息表未生成!"}));
        QCOMPARE(classes->QP->rowCount(), 3);
        QCOMPARE(cellValue(f.db, "select count(*) from BJB"), QString("3"));
        QCOMPARE(cellValue(f.db, "select BH from XSB where ID='A05'"), QString("2005001"));

        typeYear(items->XN, "2072");
        f.ui.clear();
        f.ui.onDialog(acceptChoice);
        f.ui.answerYes();
        // The test-item window then finds no 2072 classes in the class table and keeps its 33
        // rows.
        QTest::mouseClick(items->RzToolButton1, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 QStringList({"确定生成测试项目信息表吗?",
                              "2072学年班级信息表中没有参加体测的班级,测试项目信息表未生成!"}));
        QCOMPARE(items->QP->rowCount(), 33);
        QCOMPARE(cellValue(f.db, "select count(*) from CSXMB"), QString("33"));
    }

    // 转出 with students left out by the age rule or an unreadable birth date: the message
    // says how many, why, and who.
    void applyWindowNamesLeftOut_data() { TestDatabase::addEngineRows(); }
    void applyWindowNamesLeftOut()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        {
            QSqlQuery q(f.db.dm().DBConn());
            // A06 was born in 1989 and enrolled in grade 2005, which the expected message counts
            // under 17. A07's birth date cannot be read and A08's is NULL, and both count as
            // unreadable.
            QVERIFY(exec(q, "insert into XSB (ID, XM, NJ, BJ, CSNR, MZ) values "
                            "('A06', '己', 2005, '数学051', '1989-09-01', '汉族'), "
                            "('A07', '庚', 2005, '数学051', '不详', '汉族'), "
                            "('A08', '辛', 2005, '数学051', NULL, '汉族')"));
            // With grade 2005, the seeded A01, A02, A04 and A05 qualify along with these three;
            // A03 is in grade 2006. The three new students are left out, so 4 records are written.
            QVERIFY(exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, SG) values "
                            "('6', 'A06', '己', '男', 2008, 1.7), "
                            "('7', 'A07', '庚', '男', 2008, 1.7), "
                            "('8', 'A08', '辛', '男', 2008, 1.7)"));
        }
        QTemporaryDir dir;
        const QString dest = dir.filePath("report.db");
        {
            // Creates the destination file with STU_Main and STU_ObjectData on a separate
            // connection. The block ends the QSqlDatabase handle before removeDatabase, so the
            // connection is not still in use when it is removed.
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "maker");
            d.setDatabaseName(dest);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(
                exec(q, "create table STU_Main (STU_ID integer, a,b,c,d,e,f,g,h,i,j,k,l,m,n,o)"));
            QVERIFY(exec(q, "create table STU_ObjectData (STU_ID integer, a, b, c)"));
            d.close();
        }
        QSqlDatabase::removeDatabase("maker");
        // An empty tested destination makes the window start untested, so 测试 must pass before 转出.
        Report::SetTestedDestination(QString());
        QPointer<TFApplyData> w(qobject_cast<TFApplyData*>(f.main->OpenChildWindow("TFApplyData")));
        QVERIFY(w);
        QTest::keyClicks(w->FData, dest);
        QTest::mouseClick(w->BTest, Qt::LeftButton);
        // Each spin box gets focus and has its text selected, so the typed digits replace the
        // default value.
        for (QSpinBox* box : {w->XN, w->NJ}) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, box == w->XN ? "2008" : "2005");
        }
        f.ui.clear();
        QTest::mouseClick(w->BApply, Qt::LeftButton);
        // Message 0 is the progress notice. Message 1 gives the count written, then each reason
        // with its count and the IDs left out.
        QCOMPARE(f.ui.messageTexts().value(1),
                 QString("转出上报数据成功!\r\n共4条记录...\r\n另有3人未转出:\r\n"
                         "入学年龄不足17岁1人: A06\r\n出生日期无法识别2人: A07,A08"));
        QTest::mouseClick(w->BExit, Qt::LeftButton);
        QTRY_VERIFY(!w);
    }

    // 转出上报数据: defaults, 测试 on a missing path (no file appears) and on a real one (kept
    // in the settings store), then 转出; a later window finds the tested destination.
    void applyWindow()
    {
        // Runs on SQLite only, with no engine data rows.
        Fixture f(Dialect::Kind::SQLite);
        QVERIFY(f.ok);
        Report::SetTestedDestination(QString());
        QPointer<TFApplyData> w(qobject_cast<TFApplyData*>(f.main->OpenChildWindow("TFApplyData")));
        QVERIFY(w);
        // The defaults are the current year, a grade four years earlier and an empty CCC choice.
        const int year = QDate::currentDate().year();
        QCOMPARE(w->XN->value(), year);
        QCOMPARE(w->NJ->value(), year - 4);
        QCOMPARE(w->CCC->currentText(), QString());
        QVERIFY(w->BTest->isEnabled() && w->FData->isEnabled());

        QTemporaryDir dir;
        const QString missing = dir.filePath("missing.db");
        QTest::keyClicks(w->FData, missing);
        f.ui.clear();
        // 转出 before a passing 测试 is refused with a request to test first.
        QTest::mouseClick(w->BApply, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 QStringList{"请先测试教育部上报数据库是否连接成功!\r\n如数据上报管理系统正在运行,"
                             "则请先将其退出..."});
        f.ui.clear();
        // A failed test must not create the missing file, as opening a SQLite database by name
        // would.
        QTest::mouseClick(w->BTest, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList{"测试未通过,请检查目的数据库名是否正确!"});
        QVERIFY(!QFile::exists(missing));

        const QString dest = dir.filePath("report.db");
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "maker");
            d.setDatabaseName(dest);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(
                exec(q, "create table STU_Main (STU_ID integer, a,b,c,d,e,f,g,h,i,j,k,l,m,n,o)"));
            QVERIFY(exec(q, "create table STU_ObjectData (STU_ID integer, a, b, c)"));
            d.close();
        }
        QSqlDatabase::removeDatabase("maker");
        // The next file request is answered with dest. FDataButton asks with a filter for .db and
        // .sqlite and puts the answer into FData.
        f.ui.chooseNextFile(dest);
        QTest::mouseClick(w->FDataButton, Qt::LeftButton);
        QCOMPARE(w->FData->text(), dest);
        QCOMPARE(f.ui.fileRequests.last().filter, QString("上报数据库 (*.db *.sqlite)"));
        f.ui.clear();
        QTest::mouseClick(w->BTest, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList{"测试成功!"});
        // A passing test stores the path in the settings store.
        QCOMPARE(Report::StoredDestination(), dest);

        w->XN->setValue(2008);
        w->NJ->setValue(2008);
        f.ui.clear();
        QTest::mouseClick(w->BApply, Qt::LeftButton);
        // A grade equal to the year is refused; the message says the same for a larger grade.
        QCOMPARE(f.ui.messageTexts(), QStringList{"年级不能大于或等于学年!\r\n请重新录入..."});
        // Selecting the text first lets the typed 2005 replace 2008.
        w->NJ->selectAll();
        QTest::keyClicks(w->NJ, "2005");
        QCOMPARE(w->NJ->value(), 2005);
        f.ui.clear();
        QTest::mouseClick(w->BApply, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 QStringList({"正在生成体测数据上报表...\r\n可能时间较长,请等待...",
                              "转出上报数据成功!\r\n共4条记录..."}));
        // The progress bar ends at the number of records written, 4.
        QCOMPARE(w->PB->value(), 4);
        // Again: the duplicate question, answered by default (No): nothing more is written.
        f.ui.clear();
        QTest::mouseClick(w->BApply, Qt::LeftButton);
        QCOMPARE(
            f.ui.messageTexts().value(1),
            QString("目的数据库中已有本学年转出的学生,再次转出将重复上报.\r\n确定继续转出吗?"));
        // With the default No, only the progress notice and the duplicate question appear.
        QCOMPARE(f.ui.messageTexts().size(), 2);

        QTest::mouseClick(w->BExit, Qt::LeftButton);
        QTRY_VERIFY(!w);
        // A new window of a later run finds the stored path working.
        QPointer<TFApplyData> again(
            qobject_cast<TFApplyData*>(f.main->OpenChildWindow("TFApplyData")));
        // The new window starts with 测试 and the path box disabled, and TestedDestination returns
        // the stored path.
        QVERIFY(!again->BTest->isEnabled() && !again->FData->isEnabled());
        QCOMPARE(Report::TestedDestination(), dest);
    }
};

QTEST_MAIN(TestReportWindows)
#include "tst_report_windows.moc"
