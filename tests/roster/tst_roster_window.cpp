/*
 * Drives the roster window TFxsxqmc with scripted clicks and keys against a freshly seeded
 * database, once per engine row, and checks three things: its dataset QP, the messages recorded by
 * ScriptedInteraction, and the rows written to HMCB, CJB, RCCJB and BXCQCJB. Fixture builds the
 * schema and seeds categories (BZB), students (XSB) and classes (XZBB). The helpers type a term,
 * select every grid row, and build answer functions that ScriptedInteraction runs when a dialog
 * opens. Each test installs the interaction and sets the current operator before it constructs a
 * window. Later steps depend on the state that earlier clicks left behind, so the order of steps
 * within a test matters.
 */
#include "core/config.h"
#include "data/course_rules.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/record_keys.h"
#include "engine/roster_placement.h"
#include "grid/data_grid.h"
#include "roster/roster_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/batch_modify_dialog.h"
#include "window_kit/import_xls_window.h"
#include "window_kit/test_item_chooser.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
// Shared tail of the roster-generation message. Tests prepend the wording and the student count,
// e.g. "成功生成花名册,共3" + kClosing for the three students of 计科1班.
const QString kClosing =
    "个.\r\n请按住Shift或Ctrl键选定好学生后，再点'批量修改'选择体育班级和课程类别.\r\n"
    "选择后再点'确认'保存，最后按住Shift或Ctrl键选定好学生后点'批量生成学生成绩数据表'.";

// Owns one TestDatabase for the engine under test. ok is true only when the schema was created and
// every seed insert succeeded; each test checks it before going on.
struct Fixture
{
    // && short-circuits, so seeding runs only once the schema exists.
    explicit Fixture(Dialect::Kind kind) : db(kind) { ok = db.createSchema() && fill(); }

    // Runs a statement on the window's own data-module connection. On failure it logs the SQL with
    // the driver's error text, so a broken seed shows its cause, and returns false.
    bool exec(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        if (q.exec(sql))
            return true;
        qWarning() << sql << q.lastError().text();
        return false;
    }
    // Returns the first column of the first row as text, so QCOMPARE reads plainly. An error
    // yields the driver message, SQL NULL yields "NULL" and no row yields "(none)". A failing
    // query therefore shows up as a mismatching string; e.g. COUNT(*) on an empty HMCB gives "0".
    QString one(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        if (!q.exec(sql))
            return q.lastError().text();
        return q.next() ? (q.value(0).isNull() ? QString("NULL") : q.value(0).toString())
                        : QString("(none)");
    }
    // Seeds three categories, all NJBZ 1A, and four students, three of them in 计科1班. It also seeds
    // three classes: teacher 102001 has one for term 200509 and one for 200503, and teacher 102002
    // has one for 200509. The 200503 class is the one the tests later expect to be refused for
    // term 200509.
    bool fill()
    {
        return exec("INSERT INTO BZB (ID, KB, NR, BZ, SSNJ, Mark, NJBZ) VALUES "
                    "(203001, '体标测验课', '体标测验', 0.3, '一年级上期', '2', '1A'), "
                    "(203002, '基础课', '出勤与表现', 0.2, '一年级上期', '3', '1A'), "
                    "(203005, '基础课', '篮球', 0.3, '一年级上期', '1', '1A')") &&
               exec("INSERT INTO XSB (ID, XM, XB, XY, NJ, BJ) VALUES "
                    "('S1', '甲', '男', '工学院', 2026, '计科1班'), "
                    "('S2', '乙', '女', '工学院', 2026, '计科1班'), "
                    "('S3', '丙', '男', '工学院', 2026, '计科1班'), "
                    "('S4', '丁', '女', '文学院', 2026, '中文1班')") &&
               exec("INSERT INTO XZBB (ID, MC, JSID, JSXM, KCID, KC, XN, XQ) VALUES "
                    "(1020010001, '计科1班', 102001, '王建国', '203005;203001;', '篮球;体标测验;', "
                    "2006, 200509), "
                    "(1020010002, '旧班', 102001, '王建国', '203005;', '篮球;', 2005, 200503), "
                    "(1020020001, '中文1班', 102002, '李秀英', '203005;', '篮球;', 2006, 200509)");
    }

    TestDatabase db;
    bool ok = false;
};

// Select-all plus Backspace empties the box first, so the new term replaces the old text rather
// than being appended to it.
void typeTerm(TFxsxqmc& w, const QString& term)
{
    w.RXQ->setFocus();
    w.RXQ->selectAll();
    QTest::keyClick(w.RXQ, Qt::Key_Backspace);
    QTest::keyClicks(w.RXQ, term);
    QTest::keyClick(w.RXQ, Qt::Key_Return); // the class list follows the term
}

// Ctrl+A selects what the view shows. With a column filter active, only the rows left visible are
// selected, which the filtered generation step relies on.
void selectAll(TFxsxqmc& w)
{
    w.DBG->view()->setFocus();
    QTest::keyClick(w.DBG->view(), Qt::Key_A, Qt::ControlModifier);
}

// Answers the batch-modify dialog with these keys (typed into its boxes) and 确认.
std::function<int(QDialog&)> batchModify(const QString& classKey, const QString& categoryKey)
{
    // The returned number serves as the dialog's result. A dialog that is not the batch-modify one
    // gets 0; otherwise the two key boxes are filled, 确认 is clicked and 1 is returned.
    return [=](QDialog& d) {
        auto* edit = qobject_cast<TFWEdit*>(&d);
        if (!edit)
            return 0;
        edit->LXZ->setText(classKey);
        edit->LLB->setText(categoryKey);
        QTest::mouseClick(edit->BOK, Qt::LeftButton);
        return 1;
    };
}

// Answers the test-item chooser with 确认 (result 1) or 取消 (result 0). Any other dialog gets 0.
std::function<int(QDialog&)> chooser(bool confirm)
{
    return [=](QDialog& d) {
        auto* c = qobject_cast<TFSetSelItem*>(&d);
        if (!c)
            return 0;
        QTest::mouseClick(confirm ? c->BOK : c->BCan, Qt::LeftButton);
        return confirm ? 1 : 0;
    };
}

// Collects one field over all dataset rows as strings. A null value becomes an empty string, which
// is why unset columns are compared with "".
QStringList column(const Dataset& ds, const char* field)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.value(r, ds.fieldIndex(QString::fromLatin1(field))).toString();
    return out;
}
} // namespace

// Each slot's _data function adds the engine rows, so every test runs once per available database
// engine.
class TestRosterWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A teacher's term from an empty roster to generated score rows, as he clicks through it.
    void teacherFlow_data() { TestDatabase::addEngineRows(); }
    void teacherFlow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        QVERIFY(writeConfigFile(env.programFolder(), {{"XDBName", "t"}, {"DBType", "SQLite"}}));
        Fixture f(engine);
        QVERIFY(f.ok);
        ScriptedInteraction ui;
        // Messages and dialogs go to ui, not to real modal boxes, for as long as installed lives.
        ScopedInteraction installed(ui);
        // Print previews are written under the environment root; their paths are collected in
        // ui.previews and read back at the end.
        ui.previewFolder = env.root();
        // Set before the window is built. Generated row keys begin with this operator number.
        setCurrentOperator("102001", "王建国", "教师");
        TFxsxqmc w(f.db.dm());
        w.resize(1300, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The toolbar under its names; nothing but 查询 and the tools before a roster is read.
        const QStringList names = {
            "SpeedButton3", "BTAdd0",       "BTMod0", "BtnDel",    "BOK",       "BCan",
            "SpeedButton2", "SpeedButton4", "BPrint", "BtnIExcel", "BtnEExcel", "BtnPXS",
            "SpeedButton7", "Bpl",          "BtnI",   "BtnE",      "BCJB",      "SpeedButton8"};
        // QVERIFY2 names whichever button is missing.
        for (const QString& n : names)
            QVERIFY2(w.findChild<QPushButton*>(n), qPrintable(n));
        QCOMPARE(w.BCJB->text(), QString("批量生成学生成绩数据表"));
        QVERIFY(w.SpeedButton3->isEnabled());
        QVERIFY(!w.BTAdd0->isEnabled() && !w.BtnPXS->isEnabled() && !w.BCJB->isEnabled());
        QVERIFY(w.RBJ->isChecked());
        QVERIFY(w.RXQ->hasFocus());

        // Querying with an empty term only shows the term instructions. The instructions allow a
        // year plus 03 or 09, so 200507 is refused next.
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(),
                 QString("请输入学期\r\n如学期为上半年,则输入年份+03,如200503\r\n如学期为下半年,"
                         "则输入年份+09,如200509"));
        typeTerm(w, "200507");
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), TermRefusalText());
        typeTerm(w, "200509");
        // Of the three seeded classes, only 1020010001 belongs to both teacher 102001 and term
        // 200509.
        QCOMPARE(w.CBJ->count(), 1); // the teacher's classes of the term
        w.CBJ->setFocus();
        // The list starts with no current item, so Down chooses its first entry.
        QTest::keyClick(w.CBJ, Qt::Key_Down);
        QCOMPARE(w.CBJ->currentText(), QString("计科1班"));
        // No saved rows exist yet, so the query reports none. Adding and generating from the class
        // become available, but 批量修改 stays off.
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("没有相应的学生记录！"));
        QVERIFY(w.BTAdd0->isEnabled() && w.BtnPXS->isEnabled() && !w.Bpl->isEnabled());

        // From the class: every row pending, the first with the term and teacher.
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), "成功生成花名册,共3" + kClosing);
        QCOMPARE(column(*w.QP, "ID"),
                 QStringList({"102001.200509.0001", "102001.200509.0002", "102001.200509.0003"}));
        QCOMPARE(column(*w.QP, "XH"), QStringList({"S1", "S2", "S3"}));
        QCOMPARE(column(*w.QP, "XQ"), QStringList({"200509", "", ""}));
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("0"));
        QVERIFY(w.BOK->isEnabled());

        // Saving is refused because the class and category columns are still empty. The rows stay
        // in the dataset and the table stays empty.
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(),
                 QString("信息没录入完全，相关字段值不能为空!\r\n请录入完全后才进行保存!"));
        QCOMPARE(w.QP->rowCount(), 3);
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("0"));

        // 批量修改: first without a selection, then a class of another term, then the right one.
        w.DBG->view()->clearSelection();
        QTest::mouseClick(w.Bpl, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("请按住Ctrl或Shift选择多条记录..."));
        selectAll(w);
        // Class 1020010002 belongs to term 200503, so it is refused and no XZBID is filled.
        ui.onDialog(batchModify("1020010002", "203002"));
        QTest::mouseClick(w.Bpl, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("所选体育部班级不属于学期200509!"));
        QCOMPARE(column(*w.QP, "XZBID"), QStringList({"", "", ""}));
        // The right class fills the class name and XN from XZBB and the course list on every row
        // (checked on the third). Category 203002 supplies NJBZ 1A.
        ui.onDialog(batchModify("1020010001", "203002"));
        QTest::mouseClick(w.Bpl, Qt::LeftButton);
        QCOMPARE(column(*w.QP, "XZBMC"), QStringList({"计科1班", "计科1班", "计科1班"}));
        QCOMPARE(column(*w.QP, "XN"), QStringList({"2006", "2006", "2006"}));
        QCOMPARE(column(*w.QP, "KCBZID").value(2), QString("203005;203001;"));
        QCOMPARE(column(*w.QP, "NJBZ"), QStringList({"1A", "1A", "1A"}));

        // A name typed into a cell whose editor is still open is saved with the rest.
        QVERIFY(typeIntoGridCell(w.DBG, 2, "XSXM", "Wang Wu"));
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB WHERE XQ=200509 AND JSID=102001"), QString("3"));
        QCOMPARE(f.one("SELECT XSXM FROM HMCB WHERE ID='102001.200509.0003'"), QString("Wang Wu"));
        QVERIFY(!w.BOK->isEnabled());
        // After a save, 确认 turns off, and generation and 批量修改 become available.
        QVERIFY(w.BCJB->isEnabled() && w.Bpl->isEnabled());

        // Generation over the selected rows as the filter leaves them: S1 only.
        w.DBG->setFilterVisible(true);
        w.DBG->setColumnFilter("XH", "S1");
        selectAll(w);
        QCOMPARE(w.DBG->selectedDatasetRows().size(), 1);
        // Items are confirmed, so CJB gets S1's row with its roster key and XN. RCCJB gets one
        // row.
        ui.onDialog(chooser(true));
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学生成绩数据表成功生成!"));
        QCOMPARE(f.one("SELECT ID || ' ' || XH || ' ' || XN FROM CJB"),
                 QString("102001.200509.0001 S1 2006"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB"), QString("1"));

        // Everyone, the chooser cancelled: daily and attendance rows only.
        w.DBG->setColumnFilter("XH", QString());
        selectAll(w);
        ui.onDialog(chooser(false));
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        const QStringList last = ui.messageTexts().mid(ui.messageTexts().size() - 2);
        QCOMPARE(last, QStringList({"没有选择测试项目!\r\n没有生成'体标测验成绩表',仅生成'日常成绩'"
                                    "和'表现与考勤成绩表'!",
                                    "学生成绩数据表成功生成!"}));
        QCOMPARE(f.one("SELECT COUNT(*) FROM CJB"), QString("1"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB"), QString("3"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM BXCQCJB"), QString("3"));

        // Another term in the box, or rows being edited: no generation.
        typeTerm(w, "200603");
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学期已改变，请先查询!"));
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学期已改变，请先查询!"));
        typeTerm(w, "200509");
        // The other term's list left no class chosen: the class is chosen again.
        QCOMPARE(w.CBJ->currentText(), QString());
        w.CBJ->setFocus();
        QTest::keyClick(w.CBJ, Qt::Key_Down);
        // 修改 puts the rows into editing, and generation is refused until they are saved. 取消 then
        // leaves editing.
        QTest::mouseClick(w.BTMod0, Qt::LeftButton);
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("请先点'确认'保存名册后再生成学生成绩数据表!"));
        QTest::mouseClick(w.BCan, Qt::LeftButton);

        // The class a second time: listed again; 确认 asks before saving the repeats.
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), "成功生成名册表,共3" + kClosing);
        QCOMPARE(column(*w.QP, "ID").last(), QString("102001.200509.0006"));
        // 删除 of a saved row waits while the new rows are incomplete.
        w.DBG->selectDatasetRows({0});
        ui.answerYes();
        QTest::mouseClick(w.BtnDel, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(),
                 QString("信息没录入完全，相关字段值不能为空!\r\n请录入完全后才进行保存!"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("3"));
        selectAll(w);
        ui.onDialog(batchModify("1020010001", "203002"));
        QTest::mouseClick(w.Bpl, Qt::LeftButton);
        // No to the duplicate prompt saves nothing. On the next 确认, Yes saves: 3 saved + 3 new − 1
        // deleted = 5.
        ui.answerNo();
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(),
                 QString("学号S2在体育部班级计科1班中重复!\r\n仍要保存重复的记录吗?"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("3"));
        ui.answerYes();
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        // Five rows: the deletion of S1's first row went with them.
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("5"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB WHERE ID='102001.200509.0001'"), QString("0"));
        // Generating for the student listed twice adds no second set of rows.
        selectAll(w);
        ui.onDialog(chooser(true));
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学生成绩数据表成功生成!"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM CJB"), QString("3"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB"), QString("3"));

        // Print and Excel carry the term and the operator in their titles.
        QTest::mouseClick(w.BPrint, Qt::LeftButton);
        QCOMPARE(ui.previews.size(), 1);
        QProcess text;
        text.start("pdftotext", {ui.previews.first(), "-"});
        QVERIFY(text.waitForFinished(20000));
        QVERIFY2(QString::fromUtf8(text.readAllStandardOutput())
                     .contains("学生学期名册表_200509_102001_王建国"),
                 "second title line");
        // The Excel export file is named after the same title and written to ExcelFolder.
        QTest::mouseClick(w.BtnIExcel, Qt::LeftButton);
        QVERIFY(QFile::exists(ExcelFolder() + "学生学期名册表_200509_102001_王建国.xlsx"));
        // SpeedButton8 closes the window.
        QTest::mouseClick(w.SpeedButton8, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // The college and class lists start with nothing chosen: generating from them asks for a
    // choice first; a class chosen with the keyboard is taken.
    void listsStartUnchosen_data() { TestDatabase::addEngineRows(); }
    void listsStartUnchosen()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        Fixture f(engine);
        QVERIFY(f.ok);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102001", "王建国", "教师");
        TFxsxqmc w(f.db.dm());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Both seeded colleges are listed, with none current.
        QCOMPARE(w.CXY->count(), 2);
        QCOMPARE(w.CXY->currentText(), QString());
        typeTerm(w, "200509");
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QCOMPARE(w.CBJ->count(), 1);
        QCOMPARE(w.CBJ->currentText(), QString());

        // Recorded messages are cleared, so the whole list produced by the next click can be
        // compared.
        ui.clear();
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList{"请先选择班级!"});
        // In college mode, a grade without a college gives the general hint followed by the
        // college request, and no rows are added.
        QTest::mouseClick(w.RXY, Qt::LeftButton);
        QTest::keyClicks(w.ENJ, "2026");
        ui.clear();
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(),
                 QStringList(
                     {"在按学院从学生库直接转入时，需同时选择学院并录入年级...", "请先选择学院!"}));
        QCOMPARE(w.QP->rowCount(), 0);

        // Back in class mode, a class chosen with the keyboard is accepted and its three students
        // are listed.
        QTest::mouseClick(w.RBJ, Qt::LeftButton);
        w.CBJ->setFocus();
        QTest::keyClick(w.CBJ, Qt::Key_Down);
        QCOMPARE(w.CBJ->currentText(), QString("计科1班"));
        ui.clear();
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), "成功生成花名册,共3" + kClosing);
        // 取消 drops the pending rows before the window goes.
        QTest::mouseClick(w.BCan, Qt::LeftButton);
    }

    // A chooser dismissed after an earlier 确认 (by Escape, its close box or 取消) means no
    // items: the generation makes no fitness rows for the students selected.
    void dismissedChooser_data()
    {
        // Builds one row per engine and per way of dismissing the chooser; PostgreSQL rows are
        // added only when a server is available. Each row name joins the engine and the method.
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("how");
        QList<std::pair<QString, Dialect::Kind>> engines = {{"sqlite", Dialect::Kind::SQLite}};
        if (TestDatabase::postgresAvailable())
            engines.append({"postgresql", Dialect::Kind::PostgreSQL});
        for (const auto& [name, kind] : engines) {
            for (const char* how : {"Escape", "close box", "取消"})
                QTest::newRow(qPrintable(name + ' ' + QString::fromUtf8(how)))
                    << kind << QString::fromUtf8(how);
        }
    }
    void dismissedChooser()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, how);
        TestEnvironment env;
        Fixture f(engine);
        QVERIFY(f.ok);
        // Two saved roster rows, S1 and S2, let generation run without building a roster first.
        QVERIFY(f.exec("INSERT INTO HMCB (ID, XH, XSXM, XZBID, XZBMC, KCBZID, KCMC, XQ, XN, JSID, "
                       "JSXM, LBID, NJBZ) VALUES "
                       "('102001.200509.0001', 'S1', '甲', 1020010001, '计科1班', '203005;', "
                       "'篮球;', 200509, 2006, 102001, '王建国', 203002, '1A'), "
                       "('102001.200509.0002', 'S2', '乙', 1020010001, '计科1班', '203005;', "
                       "'篮球;', 200509, 2006, 102001, '王建国', 203002, '1A')"));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102001", "王建国", "教师");
        TFxsxqmc w(f.db.dm());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeTerm(w, "200509");
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QCOMPARE(w.QP->rowCount(), 2);

        // S1 with the items confirmed.
        w.DBG->selectDatasetRows({0});
        ui.onDialog(chooser(true));
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(f.one("SELECT XH FROM CJB"), QString("S1"));

        // Everyone, the chooser shown and dismissed.
        selectAll(w);
        // The chooser is shown for real, so Escape and the close box go through the dialog's own
        // handling. The answer is the dialog's result, or -1 if it is still visible.
        ui.onDialog([how](QDialog& d) {
            auto* c = qobject_cast<TFSetSelItem*>(&d);
            if (!c)
                return 0;
            c->show();
            if (!QTest::qWaitForWindowExposed(c))
                return -1;
            if (how == QLatin1String("Escape"))
                QTest::keyClick(c, Qt::Key_Escape);
            else if (how == QLatin1String("close box"))
                c->close();
            else
                QTest::mouseClick(c->BCan, Qt::LeftButton);
            return c->isVisible() ? -1 : c->result();
        });
        // Cleared so that mid(1) skips only the first message of this click.
        ui.clear();
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().mid(1),
                 QStringList({"没有选择测试项目!\r\n没有生成'体标测验成绩表',仅生成'日常成绩'"
                              "和'表现与考勤成绩表'!",
                              "学生成绩数据表成功生成!"}));
        // CJB keeps only S1's row, while S2 still gets its attendance row.
        QCOMPARE(f.one("SELECT COUNT(*) FROM CJB"), QString("1"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM BXCQCJB WHERE XH = 'S2'"), QString("1"));
    }

    // Who sees which rows, 学院+年级+性别, and who may key new rows.
    // A category corrected after generation, by 批量修改 and 确认, then generated again: the
    // old placement's untyped rows go, a typed one stays and is listed for the teacher.
    void correctedCategory_data() { TestDatabase::addEngineRows(); }
    void correctedCategory()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        QVERIFY(writeConfigFile(env.programFolder(), {{"XDBName", "t"}, {"DBType", "SQLite"}}));
        Fixture f(engine);
        QVERIFY(f.ok);
        // Adds second-term categories whose NJBZ is 1B, to move students into.
        QVERIFY(f.exec("INSERT INTO BZB (ID, KB, NR, BZ, SSNJ, Mark, NJBZ) VALUES "
                       "(203003, '体标测验课', '体标测验', 0.2, '一年级下期', '2', '1B'), "
                       "(203004, '基础课', '出勤与表现', 0.25, '一年级下期', '3', '1B')"));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102001", "王建国", "教师");
        TFxsxqmc w(f.db.dm());
        w.resize(1300, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeTerm(w, "200509");
        w.CBJ->setFocus();
        QTest::keyClick(w.CBJ, Qt::Key_Down);
        QCOMPARE(w.CBJ->currentText(), QString("计科1班"));
        // Builds and saves the three-student roster in category 203002, then generates with items
        // confirmed.
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        selectAll(w);
        ui.onDialog(batchModify("1020010001", "203002"));
        QTest::mouseClick(w.Bpl, Qt::LeftButton);
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("3"));
        selectAll(w);
        ui.onDialog(chooser(true));
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), QString("学生成绩数据表成功生成!"));
        // Gives S2's daily row a score, marking it as typed; the expected result keeps it.
        QVERIFY(f.exec("UPDATE RCCJB SET CJ=80, DF=24 WHERE XH='S2'"));

        // S1 and S2 move to the second-term category.
        w.DBG->selectDatasetRows({0, 1});
        ui.onDialog(batchModify("1020010001", "203004"));
        QTest::mouseClick(w.Bpl, Qt::LeftButton);
        QCOMPARE(column(*w.QP, "NJBZ"), QStringList({"1B", "1B", "1A"}));
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        QVERIFY(!w.BOK->isEnabled());
        selectAll(w);
        ui.clear();
        ui.onDialog(chooser(true));
        QTest::mouseClick(w.BCJB, Qt::LeftButton);
        // Success is the second-last message. The last one lists S2's kept row with its course and
        // score 80, and does not name S1.
        const QStringList told = ui.messageTexts();
        QVERIFY2(told.size() >= 2, qPrintable(told.join('|')));
        QCOMPARE(told[told.size() - 2], QString("学生成绩数据表成功生成!"));
        QVERIFY2(told.last().contains("S2 篮球 80") && !told.last().contains("S1"),
                 qPrintable(told.last()));
        // S1 keeps one daily row, the new 1B one. S2 has two: the typed old row and the new one.
        // BXCQCJB holds one row for each of them.
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB WHERE XH='S1'"), QString("1"));
        QCOMPARE(f.one("SELECT NJBZ FROM RCCJB WHERE XH='S1'"), QString("1B"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB WHERE XH='S2'"), QString("2"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM BXCQCJB WHERE XH IN ('S1', 'S2')"), QString("2"));
        QCOMPARE(f.one("SELECT NJBZ || ' ' || LBID FROM CJB WHERE XH='S1'"), QString("1B 203004"));
    }

    void positionsAndCollege_data() { TestDatabase::addEngineRows(); }
    void positionsAndCollege()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        Fixture f(engine);
        QVERIFY(f.ok);
        // Three saved rows. The third has a key containing 200503 but XQ 200509, and no position
        // below lists it.
        QVERIFY(f.exec("INSERT INTO HMCB (ID, XH, XSXM, XZBID, XQ, XN, JSID, LBID) VALUES "
                       "('102001.200509.0003', 'S1', '甲', 1020010001, 200509, 2006, 102001, "
                       "203002), ('102002.200509.0001', 'S4', '丁', 1020020001, 200509, 2006, "
                       "102002, 203002), ('102002.200503.0001', 'S4', '丁', 1020020001, 200509, "
                       "2006, 102002, 203002)"));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // An operator's number, name and role, with the roster keys that operator is expected to
        // see in order.
        struct Position
        {
            const char* id;
            const char* name;
            const char* role;
            QStringList keys;
        };
        const Position positions[] = {
            {"102001", "王建国", "教师", {"102001.200509.0003"}},
            {"102003", "张志强", "主任", {"102001.200509.0003", "102002.200509.0001"}},
            {"-1", "SuperOper", "", {"102001.200509.0003", "102002.200509.0001"}},
            {"102004", "刘芳", "办公室", {}},
        };
        for (const Position& p : positions) {
            setCurrentOperator(p.id, p.name, p.role);
            // A fresh window per position, built after the operator is set.
            TFxsxqmc w(f.db.dm());
            w.show();
            typeTerm(w, "200509");
            QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
            QCOMPARE(column(*w.QP, "ID"), p.keys);
            // The office role sees nothing and gets the no-records message.
            if (p.keys.isEmpty())
                QCOMPARE(ui.messageTexts().last(), QString("没有相应的学生记录！"));
        }
        // The director's new row: the window's key (after the last row he holds), free in the
        // table; the super operator has no number to key rows with.
        setCurrentOperator("102003", "张志强", "主任");
        {
            TFxsxqmc w(f.db.dm());
            w.show();
            typeTerm(w, "200509");
            QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
            QTest::mouseClick(w.BTAdd0, Qt::LeftButton);
            // The new key starts with the director's own number although the listed rows carry
            // other teachers' numbers. No 102003 key exists in HMCB.
            QCOMPARE(column(*w.QP, "ID").last(), QString("102003.200509.0002"));
            QTest::mouseClick(w.BCan, Qt::LeftButton);
        }
        setCurrentOperator("-1", "SuperOper", "");
        {
            TFxsxqmc w(f.db.dm());
            w.show();
            typeTerm(w, "200509");
            QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
            QTest::mouseClick(w.BTAdd0, Qt::LeftButton);
            // Operator -1 is refused a new row, and the two listed rows remain.
            QCOMPARE(ui.messageTexts().last(), TeacherNumberNotSixDigitsText());
            QCOMPARE(w.QP->rowCount(), 2);
        }

        // By college, grade and sex.
        setCurrentOperator("102001", "王建国", "教师");
        TFxsxqmc w(f.db.dm());
        w.show();
        typeTerm(w, "200509");
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        // With a college but no grade, the hint is followed by the grade request.
        QTest::mouseClick(w.RXY, Qt::LeftButton);
        w.CXY->setCurrentText("工学院");
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().mid(ui.messageTexts().size() - 2),
                 QStringList(
                     {"在按学院从学生库直接转入时，需同时选择学院并录入年级...", "请录入年级!"}));
        QTest::keyClicks(w.ENJ, "2026");
        // Of 工学院's 2026 students, only S2 is 女. Her row follows saved S1 and takes key 0004, after
        // 0003.
        w.CXB->setCurrentText("女");
        QTest::mouseClick(w.BtnPXS, Qt::LeftButton);
        QCOMPARE(ui.messageTexts().last(), "成功生成名册表,共1" + kClosing);
        QCOMPARE(column(*w.QP, "XH"), QStringList({"S1", "S2"}));
        QCOMPARE(column(*w.QP, "ID").last(), QString("102001.200509.0004"));
        // Closing with the row pending asks first; No to saving, Yes to dropping.
        ui.answerNo();
        ui.answerYes();
        QVERIFY(w.close());
        QCOMPARE(f.one("SELECT COUNT(*) FROM HMCB"), QString("3"));
    }

    // Rows imported from a sheet with a class key and a category key are filled in as the
    // lookups fill them; a class of another term is not taken.
    void importFillsClassColumns_data() { TestDatabase::addEngineRows(); }
    void importFillsClassColumns()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        QVERIFY(writeConfigFile(env.programFolder(), {{"XDBName", "t"}, {"DBType", "SQLite"}}));
        Fixture f(engine);
        QVERIFY(f.ok);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        setCurrentOperator("102001", "王建国", "教师");
        TFxsxqmc w(f.db.dm());
        w.show();
        typeTerm(w, "200509");
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        // The folder must exist before the sheet is written into it.
        QDir().mkpath(ExcelFolder());
        const QString file = ExcelFolder() + "名册.csv";
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("XH,XZBID,LBID\nS1,1020010001,203002\nS2,1020010002,203002\n");
        csv.close();
        // The next file dialog returns this path.
        ui.chooseNextFile(file);
        ui.onDialog([](QDialog& d) {
            auto* converter = qobject_cast<TFImportXls*>(&d);
            if (!converter)
                return 0;
            // Maps each sheet column to the same-named field by picking the matching entry in both
            // lists and adding the pair, then accepts the converter.
            for (const char* field : {"XH", "XZBID", "LBID"}) {
                const auto pick = [](QListWidget* list, const QString& text) {
                    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
                    if (!found.isEmpty())
                        list->setCurrentItem(found.first());
                };
                pick(converter->DStr, field);
                pick(converter->SStr, field);
                converter->BAddClick();
            }
            converter->BOk->click();
            return converter->result();
        });
        QTest::mouseClick(w.BtnEExcel, Qt::LeftButton);
        // S1's class is of term 200509, so its name and XQ are filled. S2's class 1020010002 is of
        // 200503, so it is refused and left blank. Category 203002 gives both rows NJBZ 1A.
        QCOMPARE(column(*w.QP, "XH"), QStringList({"S1", "S2"}));
        QCOMPARE(column(*w.QP, "XZBMC"), QStringList({"计科1班", ""}));
        QCOMPARE(column(*w.QP, "XQ"), QStringList({"200509", ""}));
        QCOMPARE(column(*w.QP, "NJBZ"), QStringList({"1A", "1A"}));
        QVERIFY(ui.messageTexts().contains("所选体育部班级不属于学期200509!"));
        QVERIFY(w.BOK->isEnabled());
        // The imported rows stay pending until 取消 drops them.
        QTest::mouseClick(w.BCan, Qt::LeftButton);
    }
};

// Creates the application and runs every slot for each data row.
QTEST_MAIN(TestRosterWindow)
#include "tst_roster_window.moc"
