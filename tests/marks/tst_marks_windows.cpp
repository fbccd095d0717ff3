/*
 * Drives the two mark windows, TFrccjgl and TFbxcqgl, through QtTest once per database engine row.
 * Each test builds a TestEnvironment, installs a ScriptedInteraction, then builds a Fixture that
 * creates the schema and fills BZB, ZDK, RCCJB and BXCQCJB. The ScriptedInteraction records
 * messages, answers questions from a queue, chooses files and collects print previews. Tests click
 * the windows' buttons and type into the grid's cell editors. They then check the window's dataset
 * QP through column and valueOf, and check the stored rows through Fixture::one.
 */
#include "core/config.h"
#include "data/course_rules.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "engine/marks_loader.h"
#include "grid/data_grid.h"
#include "marks/attendance_marks_window.h"
#include "marks/daily_marks_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/item_pickers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
const QString kTerm = QStringLiteral("202609");

// Builds the ID of a teacher-102001, term-202609 row: key(1) is "102001.202609.0001", the same
// form Fixture's daily lambda and attendance inserts write.
QString key(int serial)
{
    return QStringLiteral("102001.202609.%1").arg(serial, 4, 10, QChar(u'0'));
}

// Blocks for up to 60 seconds and returns only standard output, so a missing tool gives an empty
// string and the text checks fail.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The print title's second line (the first is the institution's name, empty here).
QString secondTitleLine(const QString& pdf)
{
    // Drops blank lines and any line equal to the configured institution name; value(0) returns an
    // empty string when nothing is left.
    QStringList lines = run("pdftotext", {pdf, "-"}).split('\n');
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    lines.removeAll(appSettings().InstitutionName);
    return lines.value(0);
}

struct Fixture
{
    // The operator is set before the schema is filled; ok is true only if both createSchema and
    // fill succeed, and every test checks it first.
    explicit Fixture(Dialect::Kind kind) : db(kind)
    {
        setCurrentOperator("102001", "王建国", "教师");
        ok = db.createSchema() && fill();
    }

    bool exec(const QString& sql, const QVariantList& binds = {})
    {
        QSqlQuery q(db.dm().DBConn());
        q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        // A failing statement is logged with the driver's error text and reported as false, which
        // fill's chain of && then carries.
        if (!q.exec()) {
            qWarning() << sql << q.lastError().text();
            return false;
        }
        return true;
    }

    QString one(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        // Returns the error text, "NULL" or "(none)" instead of failing, so a QCOMPARE against the
        // expected value shows what went wrong.
        if (!q.exec(sql))
            return q.lastError().text();
        return q.next() ? (q.value(0).isNull() ? QString("NULL") : q.value(0).toString())
                        : QString("(none)");
    }

    bool fill()
    {
        // BZ 0.3 on 203005 is the weight the daily checks expect: DF = CJ × 0.3, so 85 gives 25.5.
        bool ok =
            exec("INSERT INTO BZB (ID, NR, BZ, NJBZ, Mark) VALUES (203005, '篮球', 0.3, '1A', "
                 "'1'), (203006, '武术', 0.7, 'X', '1'), (203001, '出勤与表现', 0.2, '34', '3')") &&
            exec("INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (204001, '迟到', -2, '9002'), "
                 "(204002, '早退', -3, '9002')");
        // A class of 40 (serials 1-40), then one row of each other grade mark.
        const auto daily = [&](int serial, int teacher, int term, const QVariant& mark,
                               const QString& course) {
            // The ID is teacher.term.serial with a four-digit serial, so the rows of teacher
            // 102002 and term 202603 below can reuse serial 1 without a clash.
            return exec(
                "INSERT INTO RCCJB (ID, XH, XSXM, XB, JSID, XZBMC, LBID, KCMC, NJBZ, XQ, "
                "XN) VALUES (?, ?, '学生', '男', ?, '计科1班', 203005, ?, ?, ?, 2027)",
                {QStringLiteral("%1.%2.%3").arg(teacher).arg(term).arg(serial, 4, 10, QChar(u'0')),
                 QStringLiteral("S%1").arg(serial, 2, 10, QChar(u'0')), teacher, course, mark,
                 term});
        };
        // Once one insert fails, ok stays false and the remaining inserts are skipped by
        // short-circuit.
        for (int s = 1; s <= 40; ++s)
            ok = ok && daily(s, 102001, 202609, "1A", "篮球");
        // The typed but null QVariant binds SQL NULL, which column() later shows as "NULL".
        const QVariantList marks{"2B", "34", QVariant(QMetaType::fromType<QString>()),
                                 "C",  "X",  "B"};
        for (int i = 0; i < marks.size(); ++i)
            ok = ok && daily(41 + i, 102001, 202609, marks[i], i == 1 ? "出勤与表现" : "篮球");
        // Two rows outside the query's teacher and term bring the table to 48. A director's query
        // sees 47, because it adds 102002's row but not the 202603 one.
        ok = ok && daily(1, 102002, 202609, "1A", "篮球") && daily(1, 102001, 202603, "1A", "篮球");
        // Attendance rows as generated: CJ 100, weight 0.2, DF 20.
        const QVariantList attendanceMarks{"1A", "C", "X", "B",
                                           QVariant(QMetaType::fromType<QString>())};
        // Five attendance rows, key(1) to key(5). NJBZ gives 1A and NULL for the RC2 kind. Their
        // DF of 20 is CJ 100 × BZ 0.2.
        for (int i = 0; i < attendanceMarks.size(); ++i) {
            ok = ok && exec("INSERT INTO BXCQCJB (ID, XH, XSXM, JSID, XZBMC, LBID, NJBZ, CJ, BZ, "
                            "DF, XQ, XN) VALUES (?, ?, '学生', 102001, '计科1班', 203001, ?, 100, "
                            "0.2, 20, 202609, 2027)",
                            {key(i + 1), QStringLiteral("S%1").arg(i + 1), attendanceMarks[i]});
        }
        return ok;
    }

    TestDatabase db;
    bool ok = false;
};

template <typename W>
std::unique_ptr<W> openWindow(Fixture& f)
{
    // The window is made active before returning because several checks compare
    // QApplication::focusWidget(). Failure only warns, so those later checks report it.
    auto w = std::make_unique<W>(f.db.dm());
    w->resize(1200, 700);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning() << "window not active";
    return w;
}

// Types the term into its box and clicks 查询.
void query(MarksWindow& w, const QString& term = kTerm)
{
    // selectAll makes the typed term replace whatever the box holds, so query can be called
    // repeatedly with different terms.
    w.RXQ->setFocus();
    w.RXQ->selectAll();
    QTest::keyClicks(w.RXQ, term);
    QTest::mouseClick(w.BTAdd0, Qt::LeftButton);
}

QStringList column(const Dataset& rows, const char* field)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Reads in dataset row order; a null field becomes "NULL" so it can be compared with plain
        // string lists.
        const QVariant v = rows.value(r, rows.fieldIndex(QString::fromLatin1(field)));
        out << (v.isNull() ? QString("NULL") : v.toString());
    }
    return out;
}

double valueOf(const Dataset& rows, int row, const char* field)
{
    // A null field reads as 0.0 here, so use isNull on the raw value where null and zero must
    // differ.
    return rows.value(row, rows.fieldIndex(QString::fromLatin1(field))).toDouble();
}

// Opens the editor of the current row's cell by a click, as the teacher starts a column.
QWidget* startTyping(DataGrid* grid, int row, const char* field)
{
    const QModelIndex cell = gridCell(grid, row, field);
    QTreeView* view = grid->view();
    // Scrolled first so visualRect gives an on-screen point. A second click is made when the first
    // one only selected the cell without opening its editor.
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    if (!gridEditor(grid))
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    return gridEditor(grid);
}
} // namespace

class TestMarksWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A class typed with the keyboard alone, confirmed, then cancelled, then refused by
    // another user's change without losing a mark.
    void dailyClassByKeyboard_data() { TestDatabase::addEngineRows(); }
    void dailyClassByKeyboard()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        auto w = openWindow<TFrccjgl>(f);
        QCOMPARE(w->windowTitle(), QString("日常成绩管理"));
        QCOMPARE(QApplication::focusWidget(), w->RXQ);
        QVERIFY(!w->BTMod0->isEnabled());
        query(*w);
        // 40 class rows plus the six other marks for this teacher and term; the rows of 102002 and
        // 202603 stay out.
        QCOMPARE(w->QP->rowCount(), 46);
        QVERIFY(w->BTMod0->isEnabled());
        QCOMPARE(w->DBG->footerText("ID"), QString("共46个"));

        // 修改 puts the cursor on the first row's mark; a key opens its editor (taken back
        // here, so the loop types every mark).
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w->DBG->view());
        // A digit key on the grid opens the editor with that digit in it. Backspace removes it so
        // the loop types every mark from empty.
        QTest::keyClick(w->DBG->view(), Qt::Key_6);
        QWidget* editor = gridEditor(w->DBG);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Backspace);
        for (int i = 0; i < 40; ++i) {
            QVERIFY2(editor, qPrintable(QString::number(i)));
            QTest::keyClicks(editor, QString::number(60 + i));
            // Return and Down alternate. Both must move on to the next row's mark, since after 40
            // marks the current row is 40.
            QTest::keyClick(editor, i % 2 ? Qt::Key_Down : Qt::Key_Return);
            editor = gridEditor(w->DBG);
        }
        QVERIFY(editor); // the 41st row's cell is open, untouched
        QCOMPARE(w->DBG->currentDatasetRow(), 40);
        // Escape closes the 41st row's editor without a value, so only 40 marks are pending when
        // 确认 is clicked.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!w->isEditing());
        for (int i = 0; i < 40; ++i) {
            QSqlQuery q(f.db.dm().DBConn());
            // Each stored DF is CJ weighed by BZ 0.3 of course 203005: row 1 holds 60 and 18.
            QVERIFY(q.exec("SELECT CJ, DF FROM RCCJB WHERE ID = '" + key(i + 1) + "'") && q.next());
            QCOMPARE(q.value(0).toDouble(), double(60 + i));
            QCOMPARE(q.value(1).toDouble(), (60 + i) * 0.3);
        }
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB WHERE CJ IS NOT NULL"), QString("40"));

        // The window's own Excel file loads back as the office would load it: nothing changes.
        QTest::mouseClick(w->SpeedButton6, Qt::LeftButton);
        // The export file is named after the kind-less title, the term, the operator's ID and
        // name.
        const QString sheet = ExcelFolder() + "日常成绩表_202609_102001_王建国.xlsx";
        QCOMPARE(ui.messageTexts(), QStringList{"导出成功!\r\n" + sheet});
        ui.clear();
        const Marks::LoadOutcome loaded = Marks::LoadTermMarksFile(
            f.db.dm().DBConn(), f.db.dm().dialect(), Marks::MarksTable::Daily, 202609, sheet);
        // Loading the window's own export changes none of the 46 rows, so export and load agree on
        // every value.
        QVERIFY2(loaded.written, qPrintable(loaded.refusals.join('\n') + loaded.error));
        QCOMPARE(loaded.changed, 0);
        QCOMPARE(loaded.unchanged, 46);

        // Marks typed over stored ones replace them; 取消 drops them all.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        // Typing with Return moves down one row each time, so rows 0-2 get 90-92 and row 3 keeps
        // the stored 63.
        editor = startTyping(w->DBG, 0, "CJ");
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(editor, QString::number(90 + i));
            QTest::keyClick(editor, Qt::Key_Return);
            editor = gridEditor(w->DBG);
        }
        QCOMPARE(column(*w->QP, "CJ").mid(0, 4), (QStringList{"90", "91", "92", "63"}));
        QCOMPARE(valueOf(*w->QP, 1, "DF"), 91 * 0.3);
        // 取消 restores the stored 60, 61 and 62 and leaves nothing pending; the database still
        // holds 60.
        QTest::mouseClick(w->BCan, Qt::LeftButton);
        QCOMPARE(column(*w->QP, "CJ").mid(0, 3), (QStringList{"60", "61", "62"}));
        QVERIFY(!w->QP->hasPendingChanges());
        QCOMPARE(f.one("SELECT CJ FROM RCCJB WHERE ID = '" + key(1) + "'"), QString("60"));

        // Another user changes a row meanwhile: 确认 fails and every typed mark stays.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        editor = startTyping(w->DBG, 0, "CJ");
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(editor, QString::number(80 + i));
            QTest::keyClick(editor, Qt::Key_Down);
            editor = gridEditor(w->DBG);
        }
        {
            // The second connection changes key(2) behind the window, so its pending row no longer
            // matches what the window read.
            QSqlDatabase other = f.db.secondConnection();
            QSqlQuery q(other);
            QVERIFY(q.exec("UPDATE RCCJB SET CJ = 1, DF = 0.3 WHERE ID = '" + key(2) + "'"));
        }
        // 确认 fails with 更新数据失败 and the window stays editing. Row 0's 80 is also not written,
        // because key(1) still reads 60.
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(ui.messages[0].text.startsWith("更新数据失败\r\n"));
        QVERIFY(w->isEditing());
        QCOMPARE(column(*w->QP, "CJ").mid(0, 3), (QStringList{"80", "81", "82"}));
        QCOMPARE(valueOf(*w->QP, 2, "DF"), 82 * 0.3);
        QCOMPARE(f.one("SELECT CJ FROM RCCJB WHERE ID = '" + key(1) + "'"), QString("60"));
        ui.clear();

        // 查询 with unsaved marks asks: not saved, dropped; the query runs.
        ui.answerNo();
        ui.answerYes();
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), (QStringList{"数据已修改, 是否保存?", "放弃所做的修改吗?"}));
        QCOMPARE(column(*w->QP, "CJ").mid(0, 2), (QStringList{"60", "1"}));
        w->close();
    }

    // What a typed mark must be: a number; one outside 0-100 only when confirmed.
    void dailyTypedChecks_data() { TestDatabase::addEngineRows(); }
    void dailyTypedChecks()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        // Row 0 starts at CJ 70 and DF 21, so a refused or declined mark can be seen to leave both
        // unchanged.
        QVERIFY(f.exec("UPDATE RCCJB SET CJ = 70, DF = 21 WHERE ID = ?", {key(1)}));
        auto w = openWindow<TFrccjgl>(f);
        query(*w);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);

        QWidget* editor = startTyping(w->DBG, 0, "CJ");
        typeText(editor, "8五");
        QTest::keyClick(editor, Qt::Key_Return);
        // QTRY_COMPARE polls, so a message shown after the key event has returned still counts.
        QTRY_COMPARE(ui.messageTexts(), QStringList{"录入的成绩中有非法字符!"});
        QCOMPARE(gridEditor(w->DBG), editor); // kept for correcting
        QCOMPARE(valueOf(*w->QP, 0, "CJ"), 70.0);

        // 850 for 85: asked, No keeps the old mark and tells nothing more.
        ui.clear();
        // Ctrl+A selects the editor's text so "850" replaces the refused "8五".
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "850");
        ui.answerNo();
        // Declining keeps 70 and 21 and keeps the cursor on row 0, so the same editor can be
        // confirmed next.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(ui.messageTexts(), QStringList{"成绩超出0-100,确定吗?"});
        QCOMPARE(valueOf(*w->QP, 0, "CJ"), 70.0);
        QCOMPARE(valueOf(*w->QP, 0, "DF"), 21.0);
        QCOMPARE(w->DBG->currentDatasetRow(), 0);

        // Confirmed, it is taken and weighed.
        ui.clear();
        ui.answerYes();
        // Confirmed, 850 is weighed like any mark: 850 × 0.3 = 255.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(ui.messageTexts(), QStringList{"成绩超出0-100,确定吗?"});
        QCOMPARE(valueOf(*w->QP, 0, "CJ"), 850.0);
        QCOMPARE(valueOf(*w->QP, 0, "DF"), 255.0);

        // A mark on the 出勤与表现 row of a third-year student goes back to 0.
        ui.clear();
        // Row 41 is the "34" row on the 出勤与表现 course; a typed 90 is turned back to CJ 0 and DF 0.
        editor = startTyping(w->DBG, 41, "CJ");
        QTest::keyClicks(editor, "90");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(valueOf(*w->QP, 41, "CJ"), 0.0);
        QCOMPARE(valueOf(*w->QP, 41, "DF"), 0.0);
        // Clearing a mark clears its score.
        editor = startTyping(w->DBG, 1, "CJ");
        QTest::keyClicks(editor, "85");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(valueOf(*w->QP, 1, "DF"), 25.5);
        // Row 1 first takes 85 and 25.5. Emptying the cell then sets CJ to null and DF to 0,
        // without any message.
        editor = startTyping(w->DBG, 1, "CJ");
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(w->QP->value(1, w->QP->fieldIndex(u"CJ")).isNull());
        QCOMPARE(valueOf(*w->QP, 1, "DF"), 0.0);
        QCOMPARE(ui.messageTexts(), QStringList());

        // Closing with unsaved marks: saved on Yes.
        ui.answerYes();
        w->close();
        QCOMPARE(ui.messageTexts(), QStringList{"数据已修改, 是否保存?"});
        QCOMPARE(f.one("SELECT DF FROM RCCJB WHERE ID = '" + key(1) + "'"), QString("255"));
    }

    // A teacher's exchange file merged by 导入 (as the same window exported it elsewhere): its
    // marks and scores are pending until 确认.
    void dailyExchangeImport_data() { TestDatabase::addEngineRows(); }
    void dailyExchangeImport()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        // The file as another installation's window wrote it.
        Dataset other;
        // A second dataset on the same connection plays the other installation. It edits row 0 to
        // 85 and 25.5, and all 46 rows are saved to the exchange file by ID.
        other.setConnection(f.db.dm().DBConn(), &f.db.dm().dialect());
        other.setSql("Select * From RCCJB Where JSID=102001 and XQ=202609 Order by ID");
        QVERIFY(other.open());
        QVERIFY(other.edit() && other.setFieldValue(u"CJ", 85.0) &&
                other.setFieldValue(u"DF", 25.5) && other.post());
        const QString file = DefaultExchangeFileName("日常成绩表_202609_102001_王建国") + ".XA1";
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QCOMPARE(SaveToExchangeFile(other, file, "ID", false), 46);
        // Dropping the edit keeps the database at NULL, as checked after the import.
        other.cancelBatch();

        auto w = openWindow<TFrccjgl>(f);
        query(*w);
        // The next file request is answered with this file; RzToolButton1 is 导入.
        ui.chooseNextFile(file);
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QVERIFY(w->isEditing());
        QCOMPARE(valueOf(*w->QP, 0, "CJ"), 85.0);
        QCOMPARE(valueOf(*w->QP, 0, "DF"), 25.5);
        // Only row 0 differs from the stored data, so exactly one change is pending until 确认.
        QCOMPARE(w->QP->pendingCount(), 1);
        QCOMPARE(f.one("SELECT CJ FROM RCCJB WHERE ID = '" + key(1) + "'"), QString("NULL"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // The single message is the import's report; 确认 adds none, and then DF 25.5 is stored.
        QCOMPARE(ui.messageTexts().size(), 1); // the import's report, nothing else
        QCOMPARE(f.one("SELECT DF FROM RCCJB WHERE ID = '" + key(1) + "'"), QString("25.5"));
        w->close();
    }

    // The kind filters, the titles and file names per kind, 删除's notice, 导入's rule.
    void dailyKindsAndTitles_data() { TestDatabase::addEngineRows(); }
    void dailyKindsAndTitles()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        auto w = openWindow<TFrccjgl>(f);
        // RC1 is checked when the window opens and shows every kind, as the last entry of the
        // table below confirms.
        QVERIFY(w->RC1->isChecked());

        // 导入 before 查询 does nothing; an empty or malformed term is refused.
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QVERIFY(ui.fileRequests.isEmpty());
        // The empty term gets the help text. "202605" gets TermRefusalText as an error, focus
        // returns to the term box, and 修改 stays disabled.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        query(*w, "202605");
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"请输入学期\r\n如学期为上半年,则输入年份+03,如200503\r\n"
                              "如学期为下半年,则输入年份+09,如200509",
                              TermRefusalText()}));
        QCOMPARE(ui.messages[1].kind, 1); // as ShowErrorMessage shows it
        QCOMPARE(QApplication::focusWidget(), w->RXQ);
        QVERIFY(!w->BTMod0->isEnabled());
        ui.clear();

        const QString tail = "日常成绩表_202609_102001_王建国";
        // Each radio with the distinct NJBZ values it must show, in ID order, and the prefix its
        // export and exchange file names carry. RC5 and RC1 carry none.
        const QList<std::tuple<QRadioButton*, QStringList, QString>> kinds = {
            {w->RC2, {"1A", "2B", "34", "NULL"}, "基础课_"},
            {w->RC3, {"C"}, "重修课_"},
            {w->RC4, {"X"}, "选修课_"},
            {w->RC5, {"B"}, ""},
            {w->RC1, {"1A", "2B", "34", "NULL", "C", "X", "B"}, ""},
        };
        for (const auto& [radio, marks, prefix] : kinds) {
            // Clicked near the left edge, where the radio's indicator is drawn.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
            QVERIFY(radio->isChecked());
            query(*w);
            QStringList shown = column(*w->QP, "NJBZ");
            // removeDuplicates keeps first occurrences, so the expected order follows the rows' ID
            // order.
            shown.removeDuplicates();
            QCOMPARE(shown, marks);
            QCOMPARE(column(*w->QP, "JSID").filter("102002"), QStringList());
            QCOMPARE(column(*w->QP, "XQ").filter("202603"), QStringList());

            ui.clear();
            QTest::mouseClick(w->SpeedButton6, Qt::LeftButton);
            const QString file = ExcelFolder() + prefix + tail + ".xlsx";
            QCOMPARE(ui.messageTexts(), QStringList{"导出成功!\r\n" + file});
            QVERIFY(QFile::exists(file));
            // The file dialog is cancelled, but the request still records the suggested name,
            // which carries the kind prefix and a trailing "_".
            ui.chooseNextFile(std::nullopt);
            QTest::mouseClick(w->RzToolButton2, Qt::LeftButton);
            QVERIFY(ui.fileRequests.last().fileName.contains(prefix + tail + "_"));
        }

        // The print title's second line: term and operator, no kind.
        QTest::mouseClick(w->BPrint, Qt::LeftButton);
        QCOMPARE(ui.previews.size(), 1);
        // Whatever kind was last queried, the print title's second line has no prefix:
        // "日常成绩表_202609_102001_王建国".
        QCOMPARE(secondTitleLine(ui.previews[0]), tail);

        // 删除: the error-style notice, then the question; No deletes nothing.
        ui.clear();
        ui.answerNo();
        // SpeedButton1 is 删除. The notice comes first as an error-style message, then the question,
        // and No leaves all 48 rows.
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"注意:\r\n三四年级生成的'出勤与表现'的日常成绩表\r\n"
                              "除非是生成有误的情况下才可将其删除!",
                              "删除所选数据吗?"}));
        QCOMPARE(ui.messages[0].kind, 1);
        QCOMPARE(f.one("SELECT COUNT(*) FROM RCCJB"), QString("48"));

        // A director sees every teacher's rows; the office and the super operator none.
        setCurrentOperator("102003", "张志强", "主任");
        query(*w);
        // 46 rows of 102001 plus 102002's row; the row of term 202603 stays out.
        QCOMPARE(w->QP->rowCount(), 47);
        for (const auto& [id, name, role] :
             {std::tuple{"102004", "刘芳", "办公室"}, std::tuple{"-1", "SuperOper", ""}}) {
            setCurrentOperator(id, name, role);
            ui.clear();
            query(*w);
            // Both get "没有相应记录！" and an empty dataset, yet 修改 stays enabled.
            QCOMPARE(ui.messageTexts(), QStringList{"没有相应记录！"});
            QCOMPARE(w->QP->rowCount(), 0);
            QVERIFY(w->BTMod0->isEnabled());
        }
        w->close();
    }

    // The attendance window: its columns and kinds, typed marks and deductions, the picker.
    void attendance_data() { TestDatabase::addEngineRows(); }
    void attendance()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        auto w = openWindow<TFbxcqgl>(f);
        QCOMPARE(w->windowTitle(), QString("表现出勤成绩管理"));
        QStringList radios;
        // Radio captions are read in layout order, so the check covers their order as well as
        // their text.
        for (int i = 0; i < w->RGKind->layout()->count(); ++i)
            radios << static_cast<QRadioButton*>(w->RGKind->layout()->itemAt(i)->widget())->text();
        QCOMPARE(radios, (QStringList{"全部", "选修课", "基础课", "重修课", "保健课"}));
        QStringList captions;
        for (const GridColumn& c : w->DBG->visibleColumns())
            captions << c.caption;
        QCOMPARE(captions, (QStringList{"索引号", "学号", "学生姓名", "性别", "教师索引号",
                                        "体育部班级名称", "课程类别索引", "年级标志", "成绩",
                                        "减分", "比重", "得分", "学期", "学年", "备注"}));

        QTest::mouseClick(w->RC2, Qt::LeftButton, {}, QPoint(6, w->RC2->height() / 2));
        query(*w);
        // key(1) holds 1A and key(5) NULL; the C, X and B rows are other kinds.
        QCOMPARE(column(*w->QP, "NJBZ"), (QStringList{"1A", "NULL"}));
        QTest::mouseClick(w->SpeedButton6, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList{"导出成功!\r\n" + ExcelFolder() +
                                                "基础课_表现出勤成绩表_202609_102001_王建国.xlsx"});
        ui.chooseNextFile(std::nullopt);
        QTest::mouseClick(w->RzToolButton2, Qt::LeftButton);
        // The exchange name has no kind prefix, while the Excel export above has "基础课_".
        const QString exchange = QFileInfo(ui.fileRequests.last().fileName).fileName();
        QVERIFY2(exchange.startsWith("表现出勤成绩表_202609_102001_王建国_"), qPrintable(exchange));
        QTest::mouseClick(w->BPrint, Qt::LeftButton);
        // Unlike the daily window, the attendance title's second line has no term or operator.
        QCOMPARE(secondTitleLine(ui.previews.value(0)), QString("表现出勤成绩表"));

        QTest::mouseClick(w->RC1, Qt::LeftButton, {}, QPoint(6, w->RC1->height() / 2));
        query(*w);
        QCOMPARE(w->QP->rowCount(), 5);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);

        // The picker over the current row: 取消 writes nothing; 确认 writes JF and JJFNR.
        int dialogs = 0;
        bool tickAll = false;
        // Each dialog is counted. Dialogs other than TFSeljf return 0. The first picker is
        // cancelled; once tickAll is set, every deduction is ticked and confirmed. The dialog's
        // own result is returned either way.
        ui.onDialog([&](QDialog& d) {
            ++dialogs;
            auto* picker = qobject_cast<TFSeljf*>(&d);
            if (!picker)
                return 0;
            d.show();
            if (!tickAll) {
                QTest::mouseClick(picker->BCan, Qt::LeftButton);
                return d.result();
            }
            for (QCheckBox* c : picker->deductions())
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
            QTest::mouseClick(picker->BOK, Qt::LeftButton);
            return d.result();
        });
        QWidget* editor = startTyping(w->DBG, 0, "JF");
        QVERIFY(editor);
        // The picker opens from the tool button inside the JF cell editor, not from a key.
        const auto clickButton = [&] {
            const QList<QToolButton*> buttons = editor->findChildren<QToolButton*>();
            QVERIFY(!buttons.isEmpty());
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
        };
        clickButton();
        QCOMPARE(dialogs, 1);
        // A cancelled picker leaves JF null and DF at 100 × 0.2 = 20.
        QVERIFY(w->QP->value(0, w->QP->fieldIndex(u"JF")).isNull());
        QCOMPARE(valueOf(*w->QP, 0, "DF"), 20.0);
        tickAll = true;
        clickButton();
        QCOMPARE(dialogs, 2);
        // The editor is committed first; without it the open cell would write back its old value
        // over the picked one.
        QVERIFY(w->DBG->commitEdit()); // the open cell shows the picked value, not the old one
        // Both ZDK deductions ticked give JF 5, their FS values 2 + 3. JJFNR lists their IDs with
        // a trailing ";" each, and DF is (100 − 5) × 0.2 = 19.
        QCOMPARE(valueOf(*w->QP, 0, "JF"), 5.0);
        QCOMPARE(w->QP->value(0, w->QP->fieldIndex(u"JJFNR")).toString(),
                 QString("204001;204002;"));
        QCOMPARE(valueOf(*w->QP, 0, "DF"), 19.0);

        // A typed mark weighs with the deduction; a negative deduction is refused.
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Escape);
        editor = startTyping(w->DBG, 0, "CJ");
        QTest::keyClicks(editor, "90");
        QTest::keyClick(editor, Qt::Key_Return);
        // The typed mark keeps the deduction: (90 − 5) × 0.2 = 17.
        QCOMPARE(valueOf(*w->QP, 0, "DF"), 17.0);
        editor = startTyping(w->DBG, 1, "JF");
        QTest::keyClicks(editor, "-1");
        QTest::keyClick(editor, Qt::Key_Return);
        // mid(1) skips the earlier export message still in the list; −1 is refused and row 1 keeps
        // DF 20.
        QTRY_COMPARE(ui.messageTexts().mid(1), QStringList{"录入的成绩有误!"});
        QCOMPARE(valueOf(*w->QP, 1, "DF"), 20.0);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "120");
        QTest::keyClick(editor, Qt::Key_Return);
        // JF 120 is taken: (100 − 120) × 0.2 = −4.
        QCOMPARE(valueOf(*w->QP, 1, "DF"), -4.0); // nothing limits a deduction
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Escape);
        // 确认 stores row 0's 17 and its picked JJFNR; the picker's IDs reach the database
        // unchanged.
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.one("SELECT DF FROM BXCQCJB WHERE ID = '" + key(1) + "'"), QString("17"));
        QCOMPARE(f.one("SELECT JJFNR FROM BXCQCJB WHERE ID = '" + key(1) + "'"),
                 QString("204001;204002;"));

        // 删除 asks only the question.
        ui.clear();
        ui.answerNo();
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        // The attendance window's 删除 shows no notice before its question, unlike the daily
        // window's.
        QCOMPARE(ui.messageTexts(), QStringList{"删除所选数据吗?"});
        w->close();
    }
};

QTEST_MAIN(TestMarksWindows)
#include "tst_marks_windows.moc"
