/*
 * Tests the item picker dialogs, the batch modify dialog and the test item chooser, running each
 * database test once per engine. Each database test builds a fresh schema and seeds ZDK codes with
 * raw SQL. It then opens attendance and fitness rows through Rows and drives the dialogs with real
 * mouse and key events. Finally it checks what landed in the dataset, the database or the global
 * results read by batchModifyKeys and testItemChoice. ScriptedInteraction, installed for the
 * test's scope, records message texts so refusals can be compared. testItemChooser depends on
 * global choice state carrying from one dialog to the next, so the order of its blocks matters.
 */
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/batch_modify_dialog.h"
#include "window_kit/item_pickers.h"
#include "window_kit/test_item_chooser.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {
// Runs a statement on the module's own connection. A failure logs the statement with the driver's
// error text, so a broken seed shows its cause beside the failed QVERIFY.
bool exec(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql)) {
        qWarning() << sql << q.lastError().text();
        return false;
    }
    return true;
}

// Returns the captions in list order, or only the checked ones when tickedOnly is set. One helper
// can then compare both what is offered and what starts ticked.
QStringList texts(const QList<QCheckBox*>& items, bool tickedOnly = false)
{
    QStringList out;
    for (const QCheckBox* c : items) {
        if (!tickedOnly || c->isChecked())
            out << c->text();
    }
    return out;
}

// A click on the box's text, as a user ticks it.
void tick(QCheckBox* box)
{
    // The point 8 pixels in, at half height, stays inside the box whatever its width. A real mouse
    // event goes through the box's own click handling rather than setting the state directly.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Returns the first box whose caption starts with the key, else nullptr. Captions begin with
// "ID|", so "204013" finds the row "204013|全勤|1.5分"; every caller passes a whole ID.
QCheckBox* item(const QList<QCheckBox*>& items, const QString& key)
{
    for (QCheckBox* c : items) {
        if (c->text().startsWith(key))
            return c;
    }
    return nullptr;
}

// An attendance row (BXCQCJB) and a fitness row (CJB), each opened in a dataset of its own.
struct Rows
{
    // Both datasets get the connection and dialect before any SQL. With "order by ID", attendance
    // row 0 is S1 with JF 0 and JJFNR NULL, and row 1 is S2 with JF 1 and "204002;". Fitness row 0
    // holds " 204010; " with its spaces. Because && short-circuits, the opens are skipped once an
    // insert fails, and ok stays false.
    explicit Rows(TestDatabase& db)
    {
        for (Dataset* d : {&attendance, &fitness})
            d->setConnection(db.dm().DBConn(), &db.dm().dialect());
        ok = exec(db, "INSERT INTO BXCQCJB (ID, XH, JF, JJFNR) VALUES ('102001.202609.0001', "
                      "'S1', 0, NULL), ('102001.202609.0002', 'S2', 1, '204002;')") &&
             exec(db, "INSERT INTO CJB (ID, XH, JJFNR) VALUES ('102001.202609.0001', 'S1', "
                      "' 204010; ')");
        attendance.setSql("Select * from BXCQCJB order by ID");
        fitness.setSql("Select * from CJB order by ID");
        ok = ok && attendance.open() && fitness.open();
    }
    Dataset attendance;
    Dataset fitness;
    // Stays false unless every insert and open in the constructor succeeded.
    bool ok = false;
};

// Gives the first column of the first row as text, with "NULL" for an SQL null. If exec fails or
// no row comes back, it gives the driver's last error text instead, which then shows up in a
// failed QCOMPARE.
QString valueIn(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    return q.exec(sql) && q.next() ? (q.value(0).isNull() ? "NULL" : q.value(0).toString())
                                   : q.lastError().text();
}
} // namespace

class TestItemPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adds one data row per engine, so the test runs once for each.
    void attendancePicker_data() { TestDatabase::addEngineRows(); }
    void attendancePicker()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // Four 9002 rows and one 9001 row. Only 204001 and 204002 are expected in the list, so
        // 204003 (FS 0), 204004 (FS 1) and 204005 (negative but marked 9001) are there to be left
        // out.
        QVERIFY(exec(db, "INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (204001, '迟到', -2, '9002'), "
                         "(204002, '早退', -3, '9002'), (204003, '不计', 0, '9002'), "
                         "(204004, '加', 1, '9002'), (204005, '体测', -1, '9001')"));
        Rows rows(db);
        QVERIFY(rows.ok);

        // Only deductions below 0 are offered; the passed key is ticked.
        {
            // Opened on row 1, whose stored JF of 1 is checked again after 取消 to prove nothing was
            // written.
            TFSeljf picker(db.dm(), "204002;", &rows.attendance, 1);
            QCOMPARE(picker.windowTitle(), QString("选择减分"));
            QCOMPARE(texts(picker.deductions()),
                     (QStringList{"204001|迟到|-2分", "204002|早退|-3分"}));
            QCOMPARE(texts(picker.deductions(), true), QStringList{"204002|早退|-3分"});
            // 取消 writes nothing.
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QTest::mouseClick(picker.BCan, Qt::LeftButton);
            QCOMPARE(picker.result(), int(QDialog::Rejected));
            // JF of row 1 is still its seeded 1 after the rejected dialog.
            QCOMPARE(rows.attendance.value(1, rows.attendance.fieldIndex(u"JF")).toDouble(), 1.0);
        }
        // Both ticked: JF 5, JJFNR 204001;204002; into the row passed, not the current one.
        rows.attendance.setCurrentRow(1);
        // Row index 0 is passed while the dataset's current row is 1. Ticking -2 and -3 must yield
        // JF 5 (2 + 3) in row 0.
        TFSeljf picker(db.dm(), QString(), &rows.attendance, 0);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        for (QCheckBox* c : picker.deductions())
            tick(c);
        QTest::mouseClick(picker.BOK, Qt::LeftButton);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(rows.attendance.value(0, rows.attendance.fieldIndex(u"JF")).toDouble(), 5.0);
        QCOMPARE(rows.attendance.value(0, rows.attendance.fieldIndex(u"JJFNR")).toString(),
                 QString("204001;204002;"));
        // Pushes the edited dataset to the database. The read-back by XH 'S1' confirms the keys
        // went to row 0.
        QVERIFY(rows.attendance.updateBatch());
        QCOMPARE(valueIn(db, "SELECT JJFNR FROM BXCQCJB WHERE XH = 'S1'"),
                 QString("204001;204002;"));
        // A successful pick raises no message at all.
        QCOMPARE(ui.messageTexts(), QStringList());
    }

    void fitnessPicker_data() { TestDatabase::addEngineRows(); }
    void fitnessPicker()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // FS 0 (204011) and -5 (204012) should land among deductions; 2 (204010) and 1.5 (204013)
        // among bonuses. 204014 is marked 9002 and must not appear. Deduction captions carry no
        // points suffix, bonus captions do.
        QVERIFY(exec(db, "INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (204010, '长跑优秀', 2, "
                         "'9001'), (204011, '未完成', 0, '9001'), (204012, '代测', -5, '9001'), "
                         "(204013, '全勤', 1.5, '9001'), (204014, '迟到', -2, '9002')"));
        Rows rows(db);
        QVERIFY(rows.ok);

        // Counts calls of the callback passed to the picker. It is 1 after the accepted pick and
        // still 1 after the refused one.
        int recomputed = 0;
        const auto recompute = [&](Dataset&) { ++recomputed; };
        {
            // FS 0 is a deduction; the trimmed passed text ticks 204010 (a whole key).
            TFSeljjf picker(db.dm(), " 204010; ", &rows.fitness, 0, recompute);
            QCOMPARE(picker.windowTitle(), QString("选择加减分"));
            QCOMPARE(texts(picker.deductions()), (QStringList{"204011|未完成", "204012|代测"}));
            QCOMPARE(texts(picker.bonuses()),
                     (QStringList{"204010|长跑优秀|2分", "204013|全勤|1.5分"}));
            QCOMPARE(texts(picker.bonuses(), true), QStringList{"204010|长跑优秀|2分"});
            // Deduction keys first, then bonus keys, each in list order.
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            tick(item(picker.bonuses(), "204013"));
            tick(item(picker.deductions(), "204012"));
            QTest::mouseClick(picker.BOK, Qt::LeftButton);
            // The bonus 204013 was ticked before the deduction 204012. The result still starts
            // with 204012, so order follows the lists, not the clicks.
            QCOMPARE(rows.fitness.value(0, rows.fitness.fieldIndex(u"JJFNR")).toString(),
                     QString("204012;204010;204013;"));
            QCOMPARE(recomputed, 1);
        }
        {
            // A part of a key ticks nothing.
            TFSeljjf picker(db.dm(), "2040;20401;", &rows.fitness, 0, recompute);
            QCOMPARE(texts(picker.deductions(), true) + texts(picker.bonuses(), true),
                     QStringList());
        }
        {
            // Five keys do not fit JJFNR: refused, the picker stays, nothing written.
            QVERIFY(exec(db, "INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (204015, 'x', 1, '9001')"));
            // Empty passed text leaves every box unticked, so each tick below turns one on.
            TFSeljjf picker(db.dm(), QString(), &rows.fitness, 0, recompute);
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            for (QCheckBox* c : picker.deductions() + picker.bonuses())
                tick(c);
            QTest::mouseClick(picker.BOK, Qt::LeftButton);
            QCOMPARE(ui.messageTexts(), QStringList{"所选项目太多,无法保存!"});
            // After the refusal the dialog is still shown, JJFNR keeps the earlier pick and the
            // callback was not called again.
            QVERIFY(picker.isVisible());
            QCOMPARE(rows.fitness.value(0, rows.fitness.fieldIndex(u"JJFNR")).toString(),
                     QString("204012;204010;204013;"));
            QCOMPARE(recomputed, 1);
        }
    }

    // Keys of other lengths than six digits are written whole, and their points found.
    void keysOfAnyLength_data() { TestDatabase::addEngineRows(); }
    void keysOfAnyLength()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // Keys of 2, 7, 1 and 8 digits, with one deduction and one bonus per kind.
        QVERIFY(exec(db, "INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (12, '迟到', -2, '9002'), "
                         "(2040101, '早退', -3, '9002'), (7, '未完成', 0, '9001'), "
                         "(20401001, '长跑优秀', 2, '9001')"));
        Rows rows(db);
        QVERIFY(rows.ok);

        // "12;" ticks key 12, so matching a passed key works for a two-digit ID.
        TFSeljf attendance(db.dm(), "12;", &rows.attendance, 0);
        QCOMPARE(texts(attendance.deductions(), true), QStringList{"12|迟到|-2分"});
        attendance.show();
        QVERIFY(QTest::qWaitForWindowExposed(&attendance));
        tick(item(attendance.deductions(), "2040101"));
        QTest::mouseClick(attendance.BOK, Qt::LeftButton);
        QCOMPARE(rows.attendance.value(0, rows.attendance.fieldIndex(u"JJFNR")).toString(),
                 QString("12;2040101;"));
        // JF is again 5, from the magnitudes of -2 (key 12) and -3 (key 2040101).
        QCOMPARE(rows.attendance.value(0, rows.attendance.fieldIndex(u"JF")).toDouble(), 5.0);

        // An empty callback is passed. OK must still write the keys, and no message is expected.
        TFSeljjf fitness(db.dm(), QString(), &rows.fitness, 0, {});
        fitness.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fitness));
        for (QCheckBox* c : fitness.deductions() + fitness.bonuses())
            tick(c);
        QTest::mouseClick(fitness.BOK, Qt::LeftButton);
        QCOMPARE(rows.fitness.value(0, rows.fitness.fieldIndex(u"JJFNR")).toString(),
                 QString("7;20401001;"));
        QCOMPARE(ui.messageTexts(), QStringList());
    }

    void batchModifyDialog_data() { TestDatabase::addEngineRows(); }
    void batchModifyDialog()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // Two classes belong to operator 102001 in different terms (XQ), and a third belongs to
        // 102002.
        QVERIFY(exec(db, "INSERT INTO XZBB (ID, MC, JSID, JSXM, KC, XQ, XN) VALUES "
                         "(1020010001, '计科1班', 102001, '王建国', '篮球;', 202609, 2027), "
                         "(1020010002, '计科2班', 102001, '王建国', '排球;', 202703, 2027), "
                         "(1020020001, '别人的', 102002, '李秀英', '', 202609, 2027)"));
        QVERIFY(exec(db, "INSERT INTO BZB (ID, KB, NR, SSNJ, NJBZ, Mark) VALUES "
                         "(203001, '基础课', '基础篮球', '一年级上期', '1A', '1'), "
                         "(203002, '基础课', '出勤与表现', '三、四年级', '34', '3')"));
        // Sets the global current operator that the dialog filters classes by. QXZ therefore
        // expects two rows, not three.
        currentOperator().CurOperId = "102001";

        {
            TFWEdit dialog(db.dm());
            QCOMPARE(dialog.windowTitle(), QString("批量修改"));
            QCOMPARE(dialog.size(), QSize(386, 209));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // The operator's classes only, grouped by term.
            QCOMPARE(dialog.QXZ->rowCount(), 2);
            QCOMPARE(dialog.LXZ->grid()->groupFields(), QStringList{"XQ"});
            QCOMPARE(dialog.LLB->grid()->groupFields(), QStringList{"SSNJ"});
            QStringList shown;
            for (const GridColumn& c : dialog.LLB->grid()->visibleColumns())
                shown << c.caption;
            QCOMPARE(shown,
                     (QStringList{"课程类别索引号", "课别", "课程内容", "年级标志", "标志"}));
            // Only a course category chosen: its key, the class key empty.
            QTest::mouseClick(dialog.LLB->button(), Qt::LeftButton);
            QVERIFY(dialog.LLB->popup()->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(dialog.LLB->popup()));
            // Row 1 of the category grid holds ID 203002. Double-clicking the centre of its cell
            // picks it and closes the popup.
            const QModelIndex cell = gridCell(dialog.LLB->grid(), 1, "ID");
            QVERIFY(cell.isValid());
            QTreeView* view = dialog.LLB->grid()->view();
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                               view->visualRect(cell).center());
            QVERIFY(!dialog.LLB->popup()->isVisible());
            QCOMPARE(dialog.LLB->text(), QString("203002"));
            QTest::mouseClick(dialog.BOK, Qt::LeftButton);
            // OK with only a category chosen leaves classKey empty in the global keys.
            QCOMPARE(batchModifyKeys().classKey, QString());
            QCOMPARE(batchModifyKeys().categoryKey, QString("203002"));
        }
        {
            // A class picked with Enter, then 退出: two empty keys.
            TFWEdit dialog(db.dm());
            dialog.show();
            QTest::mouseClick(dialog.LXZ->button(), Qt::LeftButton);
            // Enter on the grid view is expected to pick row 0's ID, 1020010001.
            gridCell(dialog.LXZ->grid(), 0, "ID");
            QTest::keyClick(dialog.LXZ->grid()->view(), Qt::Key_Return);
            QCOMPARE(dialog.LXZ->text(), QString("1020010001"));
            // 退出 clears both keys even though a class was picked.
            QTest::mouseClick(dialog.SpeedButton8, Qt::LeftButton);
            QCOMPARE(batchModifyKeys().classKey, QString());
            QCOMPARE(batchModifyKeys().categoryKey, QString());
        }
        {
            TFWEdit dialog(db.dm());
            dialog.show();
            QTest::mouseClick(dialog.LXZ->button(), Qt::LeftButton);
            gridCell(dialog.LXZ->grid(), 1, "ID");
            QTest::keyClick(dialog.LXZ->grid()->view(), Qt::Key_Return);
            QTest::mouseClick(dialog.BOK, Qt::LeftButton);
            // OK after picking row 1 stores that class's ID.
            QCOMPARE(batchModifyKeys().classKey, QString("1020010002"));
        }
        {
            // The close box also empties both.
            TFWEdit dialog(db.dm());
            dialog.show();
            // Closing without either button also resets the class key.
            dialog.close();
            QCOMPARE(batchModifyKeys().classKey, QString());
        }
    }

    void testItemChooser()
    {
        TestEnvironment env;
        // The expected value of each control after confirming. Its 24 entries match the 24 radio
        // buttons counted below.
        const QHash<QString, bool> preset = {
            {"RTJ1", false}, {"RTJ2", false}, {"RQM", true},   {"RBB", true},   {"RTY1", true},
            {"RTY2", true},  {"RWS1", true},  {"RWS2", true},  {"RQQ1", true},  {"RQQ2", true},
            {"RWL1", false}, {"RWL2", false}, {"RYW", true},   {"RSX1", false}, {"RSX2", false},
            {"RYT", true},   {"RTS1", false}, {"RTS2", false}, {"RLQ1", false}, {"RLQ2", false},
            {"RZQ1", false}, {"RZQ2", false}, {"RPQ1", false}, {"RPQ2", false}};
        // Before any confirmation every item is no.
        QVERIFY(!testItemChoice().chosen);
        QVERIFY(!testItemChoice().item("RQM"));
        {
            TFSetSelItem dialog;
            QCOMPARE(dialog.windowTitle(), QString("选择测试项目"));
            QCOMPARE(dialog.size(), QSize(478, 285));
            QCOMPARE(dialog.BOK->text(), QString("确认选择并退出"));
            QCOMPARE(dialog.BCan->text(), QString("取消选择并退出"));
            QCOMPARE(
                QSet<QString>(dialog.itemControls().keyBegin(), dialog.itemControls().keyEnd()),
                QSet<QString>(preset.keyBegin(), preset.keyEnd()));
            // All 24 are radio buttons, matching the preset's size.
            QCOMPARE(dialog.radioButtons().size(), 24);
            // Every button except the two exit buttons is disabled, so confirmation always stores
            // the preset values.
            for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
                if (b != dialog.BOK && b != dialog.BCan)
                    QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            }
            dialog.show();
            // A disabled control ignores the click.
            QTest::mouseClick(dialog.itemControls().value("RTJ1"), Qt::LeftButton);
            QTest::mouseClick(dialog.BOK, Qt::LeftButton);
        }
        // After BOK the flag is set and each named item matches the preset.
        QVERIFY(testItemChoice().chosen);
        for (auto it = preset.cbegin(); it != preset.cend(); ++it)
            QVERIFY2(testItemChoice().item(it.key()) == it.value(), qPrintable(it.key()));
        {
            TFSetSelItem dialog;
            dialog.show();
            // 取消 clears the flag but, as checked next, keeps the confirmed items.
            QTest::mouseClick(dialog.BCan, Qt::LeftButton);
        }
        // The flag says no; the items of the last confirmation stay.
        QVERIFY(!testItemChoice().chosen);
        QVERIFY(testItemChoice().item("RQM"));
        {
            TFSetSelItem dialog;
            dialog.show();
            QTest::mouseClick(dialog.BOK, Qt::LeftButton);
        }
        // Confirming again sets the flag back.
        QVERIFY(testItemChoice().chosen);
        {
            TFSetSelItem dialog;
            dialog.show();
            dialog.close();
        }
        // The close box clears the flag just as 取消 does.
        QVERIFY(!testItemChoice().chosen);
    }
};

QTEST_MAIN(TestItemPickers)
#include "tst_item_pickers.moc"
