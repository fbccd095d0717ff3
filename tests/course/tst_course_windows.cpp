/*
 * Drives the course-related windows through their widgets, once for each database engine that
 * TestDatabase::addEngineRows lists: the weights window over BZB, the bonus dictionary over ZDK
 * with export and import, the course window over KCB, and TFxzbgl with its course chooser
 * TFsetselkc over XZBB. Each test sets up a TestEnvironment, installs a ScriptedInteraction that
 * answers file prompts and dialogs and records the messages shown, then seeds a Fixture whose ok
 * flag must be checked before use. Helpers type into grid cells, Ctrl+click rows and open cell
 * editors; results are read back from the windows and by SQL on the same connection.
 */
#include "core/config.h"
#include "course/course_chooser.h"
#include "course/course_windows.h"
#include "course/pe_class_window.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "grid/grid_view.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/import_xls_window.h"
#include "window_kit/std_grid_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
// Schema and seed rows on a fresh TestDatabase; the constructor records success in ok instead of
// failing, so each test checks f.ok first.
struct Fixture
{
    explicit Fixture(Dialect::Kind kind) : db(kind) { ok = db.createSchema() && fill(); }

    // Prepares and runs one statement with positional binds on the data module's connection; on
    // failure it logs the driver's message and returns false, which callers wrap in QVERIFY.
    bool exec(const QString& sql, const QVariantList& binds = {})
    {
        QSqlQuery q(db.dm().DBConn());
        if (!q.prepare(sql)) {
            qWarning() << q.lastError().text();
            return false;
        }
        for (const QVariant& v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning() << sql << q.lastError().text();
            return false;
        }
        return true;
    }

    // Returns the first column of the first row as text for QCOMPARE: "NULL" for a null value,
    // "(none)" when there is no row, and the driver's error text if the query fails, so a failed
    // comparison shows the reason.
    QString one(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        if (!q.exec(sql))
            return q.lastError().text();
        return q.next() ? (q.value(0).isNull() ? QString("NULL") : q.value(0).toString())
                        : QString("(none)");
    }

    // Stops at the first failed insert, leaving ok false.
    bool fill()
    {
        // Course categories: 203005 基础篮球, 203010 体标测验, two 出勤与表现 of mark 34 (the first
        // by key is taken), long names to overflow KC.
        const QList<std::tuple<int, const char*, const char*, const char*, const char*>> bzb = {
            {203001, "基础课", "出勤与表现", "3", "1A"},
            {203003, "基础课", "出勤与表现", "3", "34"},
            {203004, "基础课", "出勤与表现", "3", "34"},
            {203005, "基础课", "基础篮球", "1", "1A"},
            {203006, "选修课", "武术", "1", "X"},
            {203007, "重修课", "重修体育", "1", "C"},
            {203008, "保健课", "保健体育", "1", "B"},
            {203009, "学分选项课", "网球", "1", "1B"},
            {203010, "体标测验课", "体标测验", "2", "1A"},
            {203011, "基础课", "健美操", "1", "2A"},
        };
        for (const auto& [id, kb, nr, mark, njbz] : bzb) {
            if (!exec("INSERT INTO BZB (ID, KB, NR, BZ, SSNJ, Mark, NJBZ) VALUES (?, ?, ?, 0.3, "
                      "'一年级上期', ?, ?)",
                      {id, QString::fromUtf8(kb), QString::fromUtf8(nr), QString::fromUtf8(mark),
                       QString::fromUtf8(njbz)}))
                return false;
        }
        // 203012 has no KB, which gives the NULL kind WeightRowColor leaves uncoloured, and it is
        // the eleventh row in the weights window's footer count.
        if (!exec("INSERT INTO BZB (ID, KB, NR, BZ) VALUES (203012, NULL, '无类别', 0.1)"))
            return false;
        // Teachers 102001 to 102003 only; the 102004 operator used later has no JSB row.
        for (const auto& [id, name] : {std::pair{102001, "王建国"}, std::pair{102002, "李秀英"},
                                       std::pair{102003, "张志强"}}) {
            if (!exec("INSERT INTO JSB (ID, XM) VALUES (?, ?)", {id, QString::fromUtf8(name)}))
                return false;
        }
        // Administrative classes of both levels and grades.
        const int year = QDate::currentDate().year();
        const QList<std::tuple<const char*, const char*, const char*, int>> students = {
            {"S1", "计科1班", "本科", year - 1},  {"S2", "计科1班", "本科", year - 2},
            {"S3", "旧本科班", "本科", year - 6}, {"S4", "专科1班", "专科", year - 4},
            {"S5", "旧专科班", "专科", year - 5}, {"S6", "中文1班", "本科", year - 5}};
        for (const auto& [id, bj, level, nj] : students) {
            if (!exec("INSERT INTO XSB (ID, BJ, BZK, NJ) VALUES (?, ?, ?, ?)",
                      {QString::fromUtf8(id), QString::fromUtf8(bj), QString::fromUtf8(level), nj}))
                return false;
        }
        return true;
    }

    TestDatabase db;
    bool ok = false;
};

// Opens the cell's editor and types the text into it; Chinese text arrives as an input method
// commits it.
bool typeText(DataGrid* grid, int row, const char* field, const QString& text)
{
    // If the editor cannot be opened, nothing is sent and false is returned.
    if (!typeIntoGridCell(grid, row, field, QString()))
        return false;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // sendEvent delivers synchronously, so the editor holds the text when this returns.
    QApplication::sendEvent(gridEditor(grid), &commit);
    return true;
}

// Selects the grid's rows with these keys, one after the other, as Ctrl+clicks would.
void selectKeys(DataGrid* grid, const QList<qint64>& keys)
{
    QTreeView* view = grid->view();
    // Cleared first so rows picked by an earlier call do not stay selected; each Ctrl+click below
    // then adds one row, in the order given.
    view->selectionModel()->clearSelection();
    Dataset* ds = grid->dataset();
    for (qint64 key : keys) {
        int row = -1;
        // Linear scan of the dataset; with no match row stays -1, the index is invalid and the
        // check names the missing key.
        for (int r = 0; r < ds->rowCount(); ++r) {
            if (ds->value(r, ds->fieldIndex(u"ID")).toLongLong() == key)
                row = r;
        }
        // Found without moving the current row, which would change the selection.
        const QModelIndex cell = static_cast<GridView*>(view)->indexOfDatasetRow(row);
        QVERIFY2(cell.isValid(), qPrintable(QString::number(key)));
        // Scrolled first so the centre of visualRect lies inside the viewport when clicked.
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view->visualRect(cell).center());
    }
}

// Clicks the "..." button of the KCID cell editor of a dataset row.
void clickCourseButton(TFxzbgl& w, int row)
{
    const QModelIndex cell = gridCell(w.DBG, row, "KCID");
    QVERIFY(cell.isValid());
    QTreeView* view = w.DBG->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QWidget* editor = gridEditor(w.DBG);
    if (!editor) { // the first click made the row current; the second opens the editor
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        editor = gridEditor(w.DBG);
    }
    QVERIFY(editor);
    // The first QToolButton child of the open editor is taken as the cell's button; the check
    // fails if it has none.
    const QList<QToolButton*> buttons = editor->findChildren<QToolButton*>();
    QVERIFY(!buttons.isEmpty());
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
}

std::unique_ptr<TFxzbgl> openClasses(Fixture& f)
{
    // A new window on every call, so it reads the operator set just before; the caller owns it,
    // and destroying it removes the window.
    auto w = std::make_unique<TFxzbgl>(f.db.dm());
    w->resize(1100, 600);
    w->show();
    return w;
}

void pick(QListWidget* list, const QString& text)
{
    // Exact matches only; a missing entry fails with its text, and the first of equal entries is
    // used.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->setCurrentItem(found.first());
}

// Imports the two keyless classes of a CSV sheet through 导入Excel表 and the converter.
void importTwoClasses(ScriptedInteraction& ui, TFxzbgl& w)
{
    // The sheet is written as UTF-8 under ExcelFolder with columns MC and XQ, term 202609 on both
    // rows.
    const QString file = ExcelFolder() + "班级.csv";
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(QByteArray("MC,XQ\n") + QString("导入一班,202609\n导入二班,202609\n").toUtf8());
    csv.close();
    // The file and the converter's answers are queued before the click, because the import asks
    // for them while SpeedButton3's click is still running.
    ui.chooseNextFile(file);
    ui.onDialog([](QDialog& d) {
        auto* converter = qobject_cast<TFImportXls*>(&d);
        // Any other dialog gets 0; the converter has MC paired with MC and XQ with XQ by picking
        // each name in both lists and adding the pair.
        if (!converter)
            return 0;
        for (const char* field : {"MC", "XQ"}) {
            pick(converter->DStr, field);
            pick(converter->SStr, field);
            converter->BAddClick();
        }
        converter->BOk->click();
        return converter->result();
    });
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
}

QList<qint64> keysOf(const Dataset& ds)
{
    // Keys in dataset row order, so comparing against a list checks order as well as content.
    QList<qint64> keys;
    for (int r = 0; r < ds.rowCount(); ++r)
        keys << ds.value(r, ds.fieldIndex(u"ID")).toLongLong();
    return keys;
}
} // namespace

class TestCourseWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One data row per engine, so each test below runs once for each.
    void weightsWindow_data() { TestDatabase::addEngineRows(); }
    void weightsWindow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        // Opened before the window, so the final lookup finds 203013 only if 确认 refreshed this
        // already open shared list.
        f.db.dm().BZB->open();
        std::unique_ptr<TFStdGrid> w(makeWeightsWindow(f.db.dm()));
        w->resize(900, 500);
        w->show();
        QCOMPARE(w->objectName(), QString("TFbzgl"));
        // Eleven: the ten table rows plus 203012 from Fixture::fill.
        QCOMPARE(w->DBG->footerText("ID"), QString("共11个"));

        // Painted by kind; a selected row keeps the selection's colour; NULL kind unpainted.
        QTreeView* view = w->DBG->view();
        const auto pixelOfKey = [&](int key, bool selected) {
            int row = -1;
            // Takes the last row whose ID equals key; its BZ cell is sampled three pixels inside
            // the top-left corner, where the background colour shows.
            for (int r = 0; r < w->QP->rowCount(); ++r) {
                if (w->QP->value(r, w->QP->fieldIndex(u"ID")).toInt() == key)
                    row = r;
            }
            const QModelIndex cell = gridCell(w->DBG, row, "BZ");
            const QRect rect = view->visualRect(cell);
            // The current row elsewhere (row 0), so nothing but the colour is drawn here.
            view->selectionModel()->setCurrentIndex(gridCell(w->DBG, 0, "BZ"),
                                                    QItemSelectionModel::NoUpdate);
            view->selectionModel()->select(cell, (selected ? QItemSelectionModel::ClearAndSelect
                                                           : QItemSelectionModel::Clear) |
                                                     QItemSelectionModel::Rows);
            return view->viewport()->grab().toImage().pixelColor(rect.left() + 3, rect.top() + 3);
        };
        QCOMPARE(pixelOfKey(203007, false), QColor(255, 0, 255)); // 重修课 fuchsia
        QCOMPARE(pixelOfKey(203006, false), QColor(0, 255, 0));   // 选修课 lime
        QCOMPARE(pixelOfKey(203008, false), QColor(255, 255, 0)); // 保健课 yellow
        QCOMPARE(pixelOfKey(203009, false), QColor(0, 255, 255)); // 学分选项课 aqua
        // Selected, the same row shows the selection colour instead of its kind's colour.
        QVERIFY(pixelOfKey(203007, true) != QColor(255, 0, 255));
        QVERIFY(!WeightRowColor(QVariant()).isValid());
        // The 体标测验课 kind has none of the four fixed colours; it follows the palette's tooltip
        // base.
        QCOMPARE(WeightRowColor(QString("体标测验课")),
                 QToolTip::palette().color(QPalette::ToolTipBase));

        // 增加: the next key and the table's defaults at once; 确认 refreshes the shared list.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        // 203013 is one past 203012, the highest key in BZB.
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 203013);
        QCOMPARE(w->QP->fieldValue(u"SSNJ").toString(), QString("大一大二"));
        QCOMPARE(w->QP->fieldValue(u"NJBZ").toString(), QString("12"));
        QVERIFY(typeText(w->DBG, w->QP->currentRow(), "NR", "新课程"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // No message means 确认 accepted the row; the query then checks the typed name and both
        // defaults as stored.
        QCOMPARE(ui.messageTexts(), QStringList());
        QCOMPARE(f.one("SELECT NR || '|' || SSNJ || '|' || NJBZ FROM BZB WHERE ID = 203013"),
                 QString("新课程|大一大二|12"));
        QCOMPARE(LookupFieldText(203013, *f.db.dm().BZB, "NR", "ID"), QString("新课程"));
    }

    void bonusWindow_data() { TestDatabase::addEngineRows(); }
    void bonusWindow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        QVERIFY(f.exec("INSERT INTO ZBLBB (ID, ZBBM, ZBMC) VALUES (207001, '11', '1000米跑')"));
        // Three copies of a long sentence so its ZB cell wraps; the text starts with "C " so its
        // row sorts last.
        const QString longText =
            QString("长跑测试中途退出或者未按规定完成全程的同学扣分").repeated(3);
        QVERIFY(f.exec("INSERT INTO ZDK (ID, ZB, ZY, FS, Mark) VALUES (204009, 'A 乙', 'b', 1, "
                       "'9001'), (204003, ?, 'c', -2, '9001'), (204001, 'B 丙', 'a', 2, '9002')",
                       {"C " + longText}));
        std::unique_ptr<TFStdGrid> w(makeBonusWindow(f.db.dm()));
        w->resize(700, 500);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Sorted by the text, not the key; 增加 continues from the highest key.
        QCOMPARE(keysOf(*w->QP), (QList<qint64>{204009, 204001, 204003}));
        QTreeView* view = w->DBG->view();
        const int shortRow = view->visualRect(gridCell(w->DBG, 0, "ZB")).height();
        const int longRow = view->visualRect(gridCell(w->DBG, 2, "ZB")).height();
        // Row 2 holds the long text; at least twice the height of row 0 shows the cell wraps
        // instead of clipping.
        QVERIFY2(longRow >= 2 * shortRow, qPrintable(QString("%1 %2").arg(shortRow).arg(longRow)));
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        // 204009 is the highest key, so the next one is 204010 although 204009's row is shown
        // first.
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 204010);
        QCOMPARE(w->DBG->columns().last().lookup.displayField, QString("ZBBM"));
        QCOMPARE(w->params().exchangeTitle, QString("加减分字典库"));
        QCOMPARE(w->params().title, QString("加减分字典表"));
        // Ends the edit begun by 增加 without 确认.
        w->BCanClick();
    }

    // 导入 keeps the window's order: the dictionary stays sorted by its text with the merged
    // rows in their places, and a header sort chosen by the operator stays too.
    void bonusOrderAfterImport_data() { TestDatabase::addEngineRows(); }
    void bonusOrderAfterImport()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        mutableAppSettings().InstitutionName = "北方示范学院";
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        QVERIFY(f.exec("INSERT INTO ZDK (ID, ZB, ZY, FS, Mark) VALUES (204009, 'A 乙', 'b', 1, "
                       "'9001'), (204003, 'C 甲', 'c', -2, '9001'), (204001, 'B 丙', 'a', 2, "
                       "'9002')"));
        // chooseNextFile hands this same path to both the export and the import prompts.
        const QString file = TransFolder() + "/加减分字典库_北方示范学院.XA1";
        const auto open = [&] {
            std::unique_ptr<TFStdGrid> w(makeBonusWindow(f.db.dm()));
            w->resize(700, 400);
            w->show();
            return w;
        };
        {
            // This window is destroyed at the end of the block, so the window opened later reads
            // the rows as changed below.
            auto w = open();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            ui.chooseNextFile(file);
            QTest::mouseClick(w->RzToolButton2, Qt::LeftButton);
            QCOMPARE(ui.messageTexts(), QStringList{"成功完成导出..."});
        }
        // Meanwhile one item goes and one is renamed.
        QVERIFY(f.exec("DELETE FROM ZDK WHERE ID = 204001"));
        QVERIFY(f.exec("UPDATE ZDK SET ZB = 'D 乙' WHERE ID = 204009"));
        auto w = open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(shownColumn(w->DBG, "索引号"), (QStringList{"204003", "204009"}));
        ui.clear();
        ui.chooseNextFile(file);
        // The import restores "A 乙" for 204009 and brings back 204001 "B 丙", each placed by its
        // text: A, B, then C.
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QVERIFY2(ui.messageTexts().value(0).startsWith("成功完成导入..."),
                 qPrintable(ui.messageTexts().join(" / ")));
        QCOMPARE(shownColumn(w->DBG, "索引号"), (QStringList{"204009", "204001", "204003"}));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // The restored name reaches the database only through 确认.
        QCOMPARE(f.one("SELECT ZB FROM ZDK WHERE ID = 204009"), QString("A 乙"));

        // FS is -2 for 204003, 1 for 204009 and 2 for 204001, so sorting by 分值 gives that order,
        // and importing the same file again leaves it unchanged.
        clickHeader(w->DBG, "分值");
        QCOMPARE(shownColumn(w->DBG, "索引号"), (QStringList{"204003", "204009", "204001"}));
        ui.chooseNextFile(file);
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QCOMPARE(shownColumn(w->DBG, "索引号"), (QStringList{"204003", "204009", "204001"}));
        QTest::mouseClick(w->BCan, Qt::LeftButton);
    }

    void courseWindow_data() { TestDatabase::addEngineRows(); }
    void courseWindow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        std::unique_ptr<TFStdGrid> w(makeCourseWindow(f.db.dm()));
        w->resize(1000, 500);
        w->show();
        QCOMPARE(w->params().title, QString("课程表"));
        QCOMPARE(w->params().exchangeTitle, QString("课程信息表"));
        QStringList shown;
        for (const GridColumn& c : w->DBG->visibleColumns())
            shown << c.field;
        // KCNR is among the columns but starts hidden, which is why showing it makes seven.
        QCOMPARE(shown, (QStringList{"ID", "KCBM", "LBID", "KCLB", "KCMC", "KCEMC"}));
        w->DBG->setColumnVisible("KCNR", true); // what 显示字段 gives back
        QVERIFY(w->DBG->visibleColumns().size() == 7);

        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        // 101001 is the first key, as the fixture puts no rows into KCB.
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 101001);
        // The category chosen in its drop-down: its kind is copied.
        const QModelIndex cell = gridCell(w->DBG, w->QP->currentRow(), "LBID");
        QTreeView* view = w->DBG->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        // The LBID editor must be a combo box; its model has at least six columns, the first
        // headed by the category key.
        auto* combo = qobject_cast<QComboBox*>(gridEditor(w->DBG));
        QVERIFY(combo);
        QCOMPARE(combo->model()->columnCount() >= 6, true);
        QCOMPARE(combo->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("课程类别索引号"));
        combo->setCurrentIndex(combo->findText("203007"));
        // Tab commits the choice; KCLB then holds 203007's KB as seeded in Fixture::fill.
        QTest::keyClick(combo, Qt::Key_Tab);
        QCOMPARE(w->QP->fieldValue(u"LBID").toInt(), 203007);
        QCOMPARE(w->QP->fieldValue(u"KCLB").toString(), QString("重修课"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.one("SELECT KCLB FROM KCB WHERE ID = 101001"), QString("重修课"));
    }

    void classesByPosition_data() { TestDatabase::addEngineRows(); }
    void classesByPosition()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        // One class for teacher 102001 and one for 102002; which of them a window lists depends on
        // the operator's role.
        QVERIFY(f.exec("INSERT INTO XZBB (ID, MC, JSID, JSXM) VALUES (1020010001, 'a', 102001, "
                       "'王建国'), (1020020001, 'b', 102002, '李秀英')"));

        // 教师 lists only the class whose JSID is its own number, 主任 lists both and 办公室 none.
        setCurrentOperator("102001", "王建国", "教师");
        QCOMPARE(keysOf(*openClasses(f)->QP), QList<qint64>{1020010001});
        setCurrentOperator("102003", "张志强", "主任");
        QCOMPARE(keysOf(*openClasses(f)->QP), (QList<qint64>{1020010001, 1020020001}));
        setCurrentOperator("102004", "刘芳", "办公室");
        QCOMPARE(keysOf(*openClasses(f)->QP), QList<qint64>{});
        // Operator "-1" lists both classes but, below, cannot add one.
        setCurrentOperator("-1", "SuperOper", QString());
        {
            auto w = openClasses(f);
            QCOMPARE(keysOf(*w->QP).size(), 2);
            // Not a six-digit teacher number: no key can be made.
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            QCOMPARE(ui.messageTexts(),
                     QStringList{"当前操作员的教师编号不是六位数字，不能生成记录索引号!"});
            // The refused add leaves the two rows and no edit in progress.
            QCOMPARE(w->QP->rowCount(), 2);
            QVERIFY(!w->isEditing());
        }

        // The class list: 专科 at start, 本科 on its radio button, recent grades only.
        setCurrentOperator("102001", "王建国", "教师");
        auto w = openClasses(f);
        // RZK starts checked, so only 专科 classes are listed; RBK switches to 本科, and 计科1班 appears
        // once although two students hold it.
        QVERIFY(w->RZK->isChecked());
        QCOMPARE(w->classNames(), QStringList{"专科1班"});
        QTest::mouseClick(w->RBK, Qt::LeftButton);
        QCOMPARE(w->classNames(), (QStringList{"中文1班", "计科1班"}));
        // Column 1's drop-down offers the same class list.
        QCOMPARE(w->DBG->columns()[1].items, (QStringList{"中文1班", "计科1班"}));
        QCOMPARE(w->BOK->objectName(), QString("bok"));
        QCOMPARE(w->params().exchangeTitle, QString("体育班级信息表_102001_王建国"));
    }

    void keysOfNewClasses_data() { TestDatabase::addEngineRows(); }
    void keysOfNewClasses()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);

        setCurrentOperator("102001", "王建国", "教师");
        {
            auto w = openClasses(f);
            // Keys are the teacher number times 10000 plus a count: 102001 × 10000 + 1 =
            // 1020010001, then 1020010002 on the second click.
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            QCOMPARE(keysOf(*w->QP), (QList<qint64>{1020010001, 1020010002}));
            QCOMPARE(w->QP->fieldValue(u"JSID").toInt(), 102001);
            QCOMPARE(w->QP->fieldValue(u"JSXM").toString(), QString("王建国"));
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            QCOMPARE(ui.messageTexts(), QStringList());
        }
        // The director adds in his own range, not after the teacher's last key; the teacher's
        // next class still gets its own next key, and both are saved.
        setCurrentOperator("102003", "张志强", "主任");
        {
            auto w = openClasses(f);
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            // 102003 × 10000 + 1, the first key of the director's range.
            QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020030001);
            QTest::mouseClick(w->BOK, Qt::LeftButton);
        }
        setCurrentOperator("102001", "王建国", "教师");
        {
            auto w = openClasses(f);
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            // The teacher's count goes on at 3 after the director's save, so only keys of the
            // teacher's own range are counted.
            QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020010003);
            QTest::mouseClick(w->BOK, Qt::LeftButton);
        }
        QCOMPARE(ui.messageTexts(), QStringList());
        // Two saved by the teacher, one by the director and one more by the teacher.
        QCOMPARE(f.one("SELECT COUNT(*) FROM XZBB"), QString("4"));
        // Teachers numbered 214748 and above get keys beyond 32 bits.
        QVERIFY(f.exec("INSERT INTO JSB (ID, XM) VALUES (999999, '赵')"));
        setCurrentOperator("999999", "赵", "教师");
        {
            auto w = openClasses(f);
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            // 999999 × 10000 + 1 = 9999990001, past 2147483647, so the key is read with toLongLong
            // and compared as text from SQL.
            QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 9999990001LL);
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            QCOMPARE(f.one("SELECT MAX(ID) FROM XZBB"), QString("9999990001"));
        }
    }

    void importedClasses_data() { TestDatabase::addEngineRows(); }
    void importedClasses()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        // The teacher's class already holds 1020010001, so the teacher's imports start at
        // 1020010002.
        QVERIFY(f.exec("INSERT INTO XZBB (ID, MC, JSID, JSXM) VALUES (1020010001, 'a', 102001, "
                       "'王建国')"));
        // The director's window holds the teacher's class; imported rows still get keys of
        // his own range and his name, not 103001 or the teacher's next key.
        setCurrentOperator("102003", "张志强", "主任");
        {
            auto w = openClasses(f);
            importTwoClasses(ui, *w);
            QTest::mouseClick(w->BOK, Qt::LeftButton);
        }
        setCurrentOperator("102001", "王建国", "教师");
        {
            auto w = openClasses(f);
            importTwoClasses(ui, *w);
            QTest::mouseClick(w->BOK, Qt::LeftButton);
        }
        // Only failure messages are ruled out; the import may show others.
        QCOMPARE(ui.messageTexts().filter("失败"), QStringList());
        // The director's two rows carry his number, his name and the school year that follows from
        // term 202609.
        QCOMPARE(f.one("SELECT COUNT(*) FROM XZBB WHERE JSID = 102003 AND JSXM = '张志强' AND "
                       "ID IN (1020030001, 1020030002) AND XN = 2027"),
                 QString("2"));
        QCOMPARE(f.one("SELECT COUNT(*) FROM XZBB WHERE JSID = 102001 AND JSXM = '王建国' AND "
                       "ID IN (1020010002, 1020010003)"),
                 QString("2"));
    }

    void termsAndCourses_data() { TestDatabase::addEngineRows(); }
    void termsAndCourses()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        Fixture f(engine);
        QVERIFY(f.ok);
        setCurrentOperator("102001", "王建国", "教师");
        auto w = openClasses(f);
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        // The row added by 增加, reused for every cell edit below.
        const int row = w->QP->currentRow();

        const QString refusal =
            "学期录入不规范，请重新录入!\r\n如学期为上半年,则输入年份+03,如200503"
            "\r\n如学期为下半年,则输入年份+09,如200509";
        // A term ending in 09 sets XN to the following year and one ending in 03 to its own year,
        // so both accepted terms give the same XN; a month of 07 and a five-digit term are
        // refused.
        const struct
        {
            const char* term;
            const char* year; // "" when refused: the school year stays as it was
        } terms[] = {{"200509", "2006"}, {"200603", "2006"}, {"200507", ""}, {"20059", ""}};
        for (const auto& t : terms) {
            ui.clear();
            QVERIFY(typeIntoGridCell(w->DBG, row, "XQ", t.term));
            // Tab commits the cell; XQ keeps even a refused term while XN keeps the last accepted
            // year.
            QTest::keyClick(gridEditor(w->DBG), Qt::Key_Tab);
            QCOMPARE(w->QP->fieldValue(u"XQ").toString(), QString(t.term));
            if (*t.year) {
                QCOMPARE(ui.messageTexts(), QStringList());
                QCOMPARE(w->QP->fieldValue(u"XN").toString(), QString(t.year));
            } else {
                QCOMPARE(ui.messageTexts(), QStringList{refusal});
                QCOMPARE(w->QP->fieldValue(u"XN").toString(), QString("2006"));
            }
        }
        // 确认 refuses the row holding a refused term: the message again, nothing lost.
        ui.clear();
        // 确认 checks the row again: the refusal repeats, nothing reaches XZBB and the row stays
        // current for correction.
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList{refusal});
        QCOMPARE(f.one("SELECT COUNT(*) FROM XZBB"), QString("0"));
        QVERIFY(w->isEditing());
        QCOMPARE(w->QP->currentRow(), row);

        // A typed course list: an unknown key refused, a known one names its courses.
        ui.clear();
        QVERIFY(typeIntoGridCell(w->DBG, row, "XQ", "202709"));
        // Each key of the semicolon-separated list is checked against the seeded categories;
        // 999999 is not one.
        QVERIFY(typeIntoGridCell(w->DBG, row, "KCID", "203005;999999;"));
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Tab);
        QCOMPARE(ui.messageTexts(), QStringList{"课程比重索引号有误: 999999"});
        ui.clear();
        QVERIFY(typeIntoGridCell(w->DBG, row, "KCID", "203010;203005;"));
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Tab);
        QCOMPARE(ui.messageTexts(), QStringList());
        // KC lists the NR of each key in the typed order, each followed by a semicolon.
        QCOMPARE(w->QP->fieldValue(u"KC").toString(), QString("体标测验;基础篮球;"));

        // The chooser behind the cell's button: 203005 then 203010.
        QStringList seen;
        // Records the chooser's title, whether its group panel shows and its group fields, then
        // presses OK once with nothing selected, which gives the single message checked below,
        // before selecting two rows.
        ui.onDialog([&](QDialog& d) {
            auto* chooser = qobject_cast<TFsetselkc*>(&d);
            if (!chooser)
                return 0;
            seen << chooser->windowTitle() << QString::number(chooser->DBG->groupPanelVisible())
                 << chooser->DBG->groupFields().join(',');
            chooser->show();
            QTest::mouseClick(chooser->BOK, Qt::LeftButton); // nothing selected yet
            selectKeys(chooser->DBG, {203005, 203010});
            QTest::mouseClick(chooser->BOK, Qt::LeftButton);
            return chooser->result();
        });
        ui.clear();
        clickCourseButton(*w, row);
        QCOMPARE(seen, (QStringList{"选择课程", "1", "SSNJ"}));
        QCOMPARE(ui.messageTexts(), QStringList{"请按住Ctrl或Shift选择多条记录..."});
        // KCID and KC follow the order of the Ctrl+clicks, 203005 then 203010.
        QCOMPARE(w->QP->fieldValue(u"KCID").toString(), QString("203005;203010;"));
        QCOMPARE(w->QP->fieldValue(u"KC").toString(), QString("基础篮球;体标测验;"));

        // A grade-34 category first: only the first 出勤与表现 of mark 34.
        ui.onDialog([&](QDialog& d) {
            auto* chooser = qobject_cast<TFsetselkc*>(&d);
            if (!chooser)
                return 0;
            chooser->show();
            // Choosing 203004 alongside 203005 still stores 203003 alone.
            selectKeys(chooser->DBG, {203004, 203005});
            QTest::mouseClick(chooser->BOK, Qt::LeftButton);
            return chooser->result();
        });
        ui.clear();
        clickCourseButton(*w, row);
        QCOMPARE(ui.messageTexts(), QStringList{"三四年级只显示'出勤与表现'..."});
        QCOMPARE(w->QP->fieldValue(u"KCID").toString(), QString("203003;"));
        QCOMPARE(w->QP->fieldValue(u"KC").toString(), QString("出勤与表现;"));

        // A fifth course does not fit: refused, the chooser stays open, nothing is cut.
        bool stayedOpen = false;
        ui.onDialog([&](QDialog& d) {
            auto* chooser = qobject_cast<TFsetselkc*>(&d);
            if (!chooser)
                return 0;
            chooser->show();
            selectKeys(chooser->DBG, {203005, 203006, 203007, 203008, 203009});
            QTest::mouseClick(chooser->BOK, Qt::LeftButton);
            // Read right after the refused OK, before BCan closes the chooser.
            stayedOpen = chooser->isVisible() && chooser->result() == 0;
            QTest::mouseClick(chooser->BCan, Qt::LeftButton);
            return chooser->result();
        });
        ui.clear();
        clickCourseButton(*w, row);
        QCOMPARE(ui.messageTexts(), QStringList{"所选项目太多,无法保存!"});
        QVERIFY(stayedOpen);
        QCOMPARE(w->QP->fieldValue(u"KCID").toString(), QString("203003;"));

        ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        // The saved row joins the chooser's result, the valid term 202709 and the school year that
        // follows from it.
        QCOMPARE(f.one("SELECT KCID || '|' || KC || '|' || XQ || '|' || XN FROM XZBB"),
                 QString("203003;|出勤与表现;|202709|2028"));
    }
};

// Needs a full QApplication, since the tests show windows and sample painted pixels.
QTEST_MAIN(TestCourseWindows)
#include "tst_course_windows.moc"
