/*
 * Qt Test cases that drive the dictionary grid windows against a fresh test database. The windows
 * are built directly by makeDiagnosisWindow, makeGradeWindow and makeNationWindow, or opened as
 * "TFMz" inside a shown TFmain. The cases cover new keys, adding, canceling, deleting and
 * confirming, merging exchange files, print preview and Excel export, and committing an open cell
 * editor before toolbar actions. They also cover delete conflicts with a second connection,
 * refused values, the filter row's lifetime and the wait notice. Each case sets up a
 * TestEnvironment and a ScriptedInteraction installed through ScopedInteraction, then creates the
 * schema. Every answer or file choice must be queued on that interaction before the action that
 * asks for it, and the messages and events it records are what the checks read back. The helpers
 * below read the database through the data module's own connection, so they see what a confirm
 * actually wrote.
 */
#include "core/busy_work.h"
#include "core/config.h"
#include "core/spreadsheet.h"
#include "data/data_module.h"
#include "grid/data_grid.h"
#include "grid/grid_header.h"
#include "refdata/dictionary_windows.h"
#include "shell/main_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/std_grid_window.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
// Runs the query and returns the first column of its first row as an int, or -1 when the query
// fails or yields no row, so a broken query never passes as a count of 0.
int count(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// Converts a preview PDF to text with the external pdftotext tool, keeping the layout and writing
// to stdout ("-"), and waits up to 60 s; if the tool is absent or fails, the result is empty and
// the later contains() checks fail.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every row of a table, NULLs shown, in key order.
QStringList tableRows(TestDatabase& db, const QString& table, const QString& key)
{
    QSqlQuery q(db.dm().DBConn());
    QStringList rows;
    // On a failed SELECT the list holds only the error text, so a comparison failure shows the
    // cause instead of an empty list.
    if (!q.exec(QString("SELECT * FROM %1 ORDER BY %2").arg(table, key)))
        return {q.lastError().text()};
    while (q.next()) {
        // Each row becomes its cells joined by '|', with NULL spelled out, so a tNation row reads
        // like "01|Hanzu" and a missing value can't be confused with an empty one.
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << (q.value(c).isNull() ? QString("NULL") : q.value(c).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

// Selects dataset rows in the grid's view as a mouse would.
void selectRows(DataGrid* grid, const QList<int>& datasetRows)
{
    // Recurses through the view's model: a row with children (a group header when the grid is
    // grouped) is only descended into, and only leaf rows can be selected.
    QAbstractItemModel* model = grid->view()->model();
    QItemSelection selection;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            if (model->hasChildren(index)) {
                walk(index);
                continue;
            }
            // The current index is moved to each leaf just to learn its dataset row through
            // currentDatasetRow(), so the last leaf visited is left current afterwards.
            grid->view()->setCurrentIndex(index);
            if (datasetRows.contains(grid->currentDatasetRow()))
                selection.select(index, model->index(r, model->columnCount(parent) - 1, parent));
        }
    };
    walk(QModelIndex());
    // Each matched row is selected from column 0 to its last column, and ClearAndSelect drops any
    // earlier selection, so exactly the listed rows end up selected.
    grid->view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}
QString cellValue(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}
} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows its same-named test
// runs once per row, as Qt Test does.
class TestDictionaryWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // New keys are the largest existing key plus one, and the start value applies when the table
    // is empty. For ZDB, an empty table gives 205001, and rows 205001 and 205010 give 205011
    // rather than a filled gap.
    void firstKeys()
    {
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        {
            // Each window lives in its own scope and is canceled before the next insert, so the
            // next window reads the table afresh.
            std::unique_ptr<TFStdGrid> w(makeDiagnosisWindow(db.dm()));
            w->BTAdd0Click();
            QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 205001);
            w->BCanClick();
        }
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO ZDB (ID) VALUES (205001), (205010)"));
        {
            std::unique_ptr<TFStdGrid> w(makeDiagnosisWindow(db.dm()));
            w->BTAdd0Click();
            QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 205011);
            w->BCanClick();
        }
        // A new nation window per call, so the code is worked out from tNation as it stands; DM is
        // text, yet "56" yields "57".
        const auto nextNation = [&] {
            std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));
            w->BTAdd0Click();
            const QString code = w->QP->fieldValue(u"DM").toString();
            w->BCanClick();
            return code;
        };
        QCOMPARE(nextNation(), QString("1"));
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('56', '基诺族')"));
        QCOMPARE(nextNation(), QString("57"));
        QVERIFY(q.exec("DELETE FROM tNation"));
        for (int i = 1; i <= 10; ++i)
            QVERIFY(q.exec(QString("INSERT INTO tNation (DM, MC) VALUES ('%1', 'x')").arg(i)));
        QCOMPARE(nextNation(), QString("11")); // "9" sorts last as text; the code is by number
    }

    // A grade window on an empty NJB: pending rows, cancel, multi-row delete with its question,
    // and a confirm that fails.
    void addCancelDeleteAndConfirm()
    {
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        std::unique_ptr<TFStdGrid> w(makeGradeWindow(db.dm()));
        QVERIFY(!w->BOK->isEnabled() && !w->BCan->isEnabled());
        QVERIFY(!w->DBG->isEditing());

        // 增加 twice, then 取消: nothing reaches the database.
        w->BTAdd0Click();
        w->BTAdd0Click();
        QCOMPARE(w->QP->rowCount(), 2);
        // The second pending row gets 600102, so rows still only in the dataset count toward the
        // largest key.
        QCOMPARE(w->QP->value(1, w->QP->fieldIndex(u"ID")).toInt(), 600102);
        QVERIFY(w->BOK->isEnabled() && w->DBG->isEditing());
        w->BCanClick();
        QCOMPARE(w->QP->rowCount(), 0);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM NJB"), 0);
        QVERIFY(!w->DBG->isEditing());

        // Five rows confirmed; the footer counts them.
        for (int i = 0; i < 5; ++i) {
            w->BTAdd0Click();
            // edit, setFieldValue and post put D1 to D5 into BM of each new row before the single
            // confirm.
            w->QP->edit();
            w->QP->setFieldValue(u"BM", QString("D%1").arg(i + 1));
            w->QP->post();
        }
        // BOKClick reports whether the write succeeded, which the failing confirm below relies on.
        QVERIFY(w->BOKClick());
        QCOMPARE(count(db, "SELECT COUNT(*) FROM NJB"), 5);
        QCOMPARE(w->DBG->footerText("ID"), QString("共5条"));
        QVERIFY(!w->BOK->isEnabled());

        // Three rows selected and deleted at once, without 确认; 不是 changes nothing.
        selectRows(w->DBG, {0, 2, 4});
        // The delete asks first; the queued No must leave all five rows in the table.
        ui.answerNo();
        w->deleteSelected();
        QCOMPARE(count(db, "SELECT COUNT(*) FROM NJB"), 5);
        selectRows(w->DBG, {0, 2, 4});
        ui.answerYes();
        w->deleteSelected();
        QCOMPARE(ui.messageTexts().last(), QString("删除所选数据吗?"));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM NJB"), 2);
        // Rows 0, 2 and 4 were 600101, 600103 and 600105, so only the even keys remain.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM NJB WHERE ID IN (600102, 600104)"), 2);

        // A 确认 that fails keeps every change and the editing state.
        w->BTAdd0Click(); // 600105 again: the highest left is 600104
        // This insert goes straight to the table, outside the window's dataset, so its confirm
        // later collides on the same key.
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(
            q.exec("INSERT INTO NJB (ID, BM) VALUES (600105, 'XC')")); // another user was faster
        ui.clear();
        QVERIFY(!w->BOKClick());
        QVERIFY(ui.messageTexts().value(0).startsWith("更新数据失败"));
        QVERIFY(w->DBG->isEditing() && w->BOK->isEnabled());
        QCOMPARE(w->QP->pendingCount(), 1);
    }

    // addEngineRows gives one row per database engine, read back through the engine column.
    void importExchangeFileTwice_data() { TestDatabase::addEngineRows(); }
    // Export a diagnosis table, change the table, then import the same file twice. The import
    // overwrites or restores keys found in the file and leaves other rows alone.
    void importExchangeFileTwice()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        mutableAppSettings().InstitutionName = "北方示范学院";
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY2(q.exec("INSERT INTO ZDB (ID, GL, DJ, XB, NR) VALUES "
                        "(205001, '01', '优秀', '男', '保持'), "
                        "(205002, '02', '及格', '女', '多练''耐力'), "
                        "(205003, '03', NULL, '全部', NULL)"),
                 qPrintable(q.lastError().text()));
        // Snapshot taken before the export, so it is exactly what the file holds.
        const QStringList inFile = tableRows(db, "ZDB", "ID");
        // The file name joins the table's caption and the institution name; the import checks that
        // name, as the refused file in printExportAndClose shows.
        const QString file = TransFolder() + "/诊断信息表_北方示范学院.XA1";
        {
            std::unique_ptr<TFStdGrid> w(makeDiagnosisWindow(db.dm()));
            ui.chooseNextFile(file);
            w->exportExchange();
            QCOMPARE(ui.messageTexts(), QStringList{"成功完成导出..."});
        }

        // Meanwhile: one row gets other values, one goes, one is added.
        QVERIFY(q.exec("UPDATE ZDB SET DJ = '不及格', NR = NULL WHERE ID = 205002"));
        QVERIFY(q.exec("DELETE FROM ZDB WHERE ID = 205003"));
        QVERIFY(q.exec("INSERT INTO ZDB (ID, GL, NR) VALUES (205009, '04', '另加')"));
        // 205009 is the largest key, so the last row in key order is the one added after the
        // export.
        const QString extra = tableRows(db, "ZDB", "ID").last();

        std::unique_ptr<TFStdGrid> w(makeDiagnosisWindow(db.dm()));
        ui.clear();
        ui.chooseNextFile(file);
        w->importExchange();
        // Two rows are pending: 205002 is set back to the file's values and 205003 is restored.
        // 205001 matches the file and 205009 is not in it, so neither is touched. The footer
        // therefore counts four rows.
        QCOMPARE(ui.messageTexts(),
                 QStringList{"成功完成导入...\r\n现有 2 条记录待保存, 按 确认 写入数据库"});
        QVERIFY(w->DBG->isEditing() && w->BOK->isEnabled());
        QCOMPARE(w->QP->pendingCount(), 2); // 205002 overwritten, 205003 back
        QCOMPARE(w->DBG->footerText("ID"), QString("共4个"));
        QVERIFY(w->BOKClick());
        const QStringList merged = tableRows(db, "ZDB", "ID");
        // The confirmed table equals the exported rows plus the row added afterwards.
        QCOMPARE(merged, QStringList(inFile) << extra); // rows absent from the file stay

        // The same file again: every key is there with equal values, so nothing is pending.
        ui.clear();
        ui.chooseNextFile(file);
        w->importExchange();
        QCOMPARE(ui.messageTexts(),
                 QStringList{"成功完成导入...\r\n现有 0 条记录待保存, 按 确认 写入数据库"});
        QCOMPARE(w->QP->rowCount(), 4);
        QCOMPARE(w->QP->pendingCount(), 0);
        QVERIFY(!w->QP->hasPendingChanges());
        QVERIFY(w->BOKClick());
        QCOMPARE(tableRows(db, "ZDB", "ID"), merged);
    }

    // Nation window: print preview to PDF, Excel export, closing with unsaved changes, and a
    // refused exchange file.
    void printExportAndClose()
    {
        TestEnvironment env;
        mutableAppSettings().InstitutionName = "北方示范学院";
        prepareWorkingFolders();
        ScriptedInteraction ui;
        // Previews are written as PDF files under the environment's root, and their paths collect
        // in ui.previews.
        ui.previewFolder = env.root();
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', '汉族'), ('02', '蒙古族'), "
                       "('03', '回族')"));
        std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));

        // 打印 while the preview is open does nothing.
        ui.duringPreview = [&] { w->BPrintClick(); };
        // duringPreview fires a second print while the first preview is open; one recorded preview
        // shows the nested call did nothing.
        w->BPrintClick();
        QCOMPARE(ui.previews.size(), 1);
        QCOMPARE(ui.previewCaptions[0], QString("打印预览..."));
        const QString text = pdfText(ui.previews[0]);
        for (const char* s : {"北方示范学院", "民族字典表", "编码", "民族", "蒙古族", "共3条"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);

        // Excel: every row, visible captions as the header, into ExcelFolder.
        w->exportToExcel();
        const QString file = ExcelFolder() + "民族字典表.xlsx";
        QCOMPARE(ui.messageTexts().last(), "导出成功!\r\n" + file);
        QString error;
        // An empty second argument is passed; on failure the result is empty and error holds the
        // reason shown by QVERIFY2.
        const std::optional<Sheet> sheet = readWorkbook(file, QString(), &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->header, (QStringList{"编码", "民族"}));
        QCOMPARE(sheet->rows.size(), 3);
        QCOMPARE(sheet->rows[0][0].toString(), QString("01")); // text keeps its leading zero

        // Closing with unsaved changes: stay, then save.
        w->BTMod0Click();
        w->QP->setFieldValue(u"MC", QString("汉"));
        ui.clear();
        // mayClose asks two questions, save and then discard; No to both keeps the window open
        // with the change still pending.
        ui.answerNo(); // not save
        ui.answerNo(); // not discard: stay
        QVERIFY(!w->mayClose());
        // Asked again with Yes to save, mayClose writes the change and allows the close, which the
        // SELECT confirms.
        ui.answerYes(); // save
        QVERIFY(w->mayClose());
        QVERIFY(q.exec("SELECT MC FROM tNation WHERE DM = '01'") && q.next());
        QCOMPARE(q.value(0).toString(), QString("汉"));

        // A wrong exchange file is refused; 取消 then leaves everything as it was.
        ui.chooseNextFile(env.path("年级类别表_x.XA1"));
        // The file name carries another table's caption, so the import refuses it and names the
        // file it expected.
        w->importExchange();
        QCOMPARE(ui.messageTexts().last(),
                 QString("请选择正确的文件...\r\n应该是“民族字典表”文件"));
        QVERIFY(w->DBG->isEditing());
        w->BCanClick();
        QVERIFY(!w->QP->hasPendingChanges());
    }
    // The toolbar buttons take no focus, so a cell editor is still open when one is clicked:
    // every path that writes or leaves takes the typed value along first.
    void openEditorCommittedFirst_data()
    {
        // Test rows are named "<engine> <action>"; PostgreSQL rows are added only when a server is
        // available.
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("action");
        QList<std::pair<QString, Dialect::Kind>> engines = {{"sqlite", Dialect::Kind::SQLite}};
        if (TestDatabase::postgresAvailable())
            engines.append({"postgresql", Dialect::Kind::PostgreSQL});
        for (const auto& [name, engine] : engines) {
            for (const char* action : {"确认", "删除", "增加", "退出", "code"})
                QTest::addRow("%s %s", qPrintable(name), action) << engine << QString(action);
        }
    }
    // For each action, the value typed into row 01's name cell, with its editor still open, must
    // reach the database with no error message and no question left unanswered.
    void openEditorCommittedFirst()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, action);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', 'Han'), ('02', 'Menggu'), "
                       "('03', 'Hui')"));
        // Inside the main window, as the program shows it: a click on the toolbar moves the
        // focus out of the cell editor into the child window's frame.
        registerDictionaryWindows();
        // A real, shown and active main window, so clicks move focus as they do in the program.
        TFmain main(db.dm());
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QPointer<TFStdGrid> w(qobject_cast<TFStdGrid*>(main.OpenChildWindow("TFMz")));
        QVERIFY(w);
        // BTMod0 puts the window in edit mode, which the later typing needs.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QTreeView* view = w->DBG->view();

        // Ctrl-clicking row 03 selects it, and Ctrl-clicking row 01 twice selects then deselects
        // it. Row 01 is left current but unselected, so the delete removes row 03 while the typed
        // name of row 01 must survive.
        if (action == "删除") {
            // Row 03 selected with Ctrl, row 01 current but not selected, then typed into.
            const QModelIndex other = gridCell(w->DBG, 2, "MC");
            const QModelIndex first = gridCell(w->DBG, 0, "MC");
            view->setCurrentIndex(other);
            view->selectionModel()->clearSelection();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(other).center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(first).center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(first).center());
            QCOMPARE(w->DBG->selectedDatasetRows(), QList<int>{2});
            QCOMPARE(w->DBG->currentDatasetRow(), 0);
            // Return opens the editor on the current cell, and Ctrl+A selects its old text so the
            // typed name replaces it.
            QTest::keyClick(view, Qt::Key_Return);
            QVERIFY(gridEditor(w->DBG));
            QTest::keyClick(gridEditor(w->DBG), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(gridEditor(w->DBG), "Hanzu");
        } else {
            QVERIFY(typeIntoGridCell(w->DBG, 0, "MC", "Hanzu"));
        }
        QVERIFY(gridEditor(w->DBG));

        if (action == "确认") {
            QTest::mouseClick(w->BOK, Qt::LeftButton);
        } else if (action == "删除") {
            ui.answerYes();
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
            // Two rows left means only row 03 was deleted.
            QCOMPARE(cellValue(db, "SELECT COUNT(*) FROM tNation"), QString("2"));
        } else if (action == "增加") {
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            // After 增加 the current cell lies in the new row, so Return opens the editor for its
            // name.
            QTest::keyClick(view, Qt::Key_Return); // the new row's name
            QVERIFY(gridEditor(w->DBG));
            QTest::keyClicks(gridEditor(w->DBG), "Xin");
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            // The new row's key is not known here, so it is found as the one row outside the three
            // seeded codes.
            QCOMPARE(cellValue(db, "SELECT MC FROM tNation WHERE DM NOT IN ('01', '02', '03')"),
                     QString("Xin"));
        } else if (action == "退出") {
            ui.answerYes(); // save
            // SpeedButton8 closes the window; the save question answered Yes must write the typed
            // value before it goes.
            QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
            // QTRY_VERIFY waits until the window object is deleted, which clears the QPointer.
            QTRY_VERIFY(!w);
            QCOMPARE(ui.messageTexts().value(0), QString("数据已修改, 是否保存?"));
        } else { // the row changed by code, then 确认
            // Moving the dataset to its last row by code, while the editor is open, must carry the
            // typed value along before the current row changes.
            QVERIFY(w->QP->last());
            QTest::mouseClick(w->BOK, Qt::LeftButton);
        }
        // Lets queued work finish before the database is read.
        QCoreApplication::processEvents();
        QCOMPARE(cellValue(db, "SELECT MC FROM tNation WHERE DM = '01'"), QString("Hanzu"));
        // After 退出 the window is gone, so only a surviving window is checked for pending changes.
        QVERIFY(!w || !w->QP->hasPendingChanges());
        QCOMPARE(ui.unansweredQuestions, 0);
        for (const RecordedMessage& m : std::as_const(ui.messages))
            QVERIFY2(m.kind != 1, qPrintable(m.text)); // no error
    }

    // 删除 while editing, one of the two rows changed by another user meanwhile: nothing is
    // deleted, both rows are back as the database holds them, the message says why, and the
    // name typed before stays pending until 确认 writes it.
    void deleteChangedMeanwhile_data() { TestDatabase::addEngineRows(); }
    // Rows 02 and 03 are deleted after another session changed row 03. The refusal must restore
    // both rows from the database and keep the typed name of row 01 pending.
    void deleteChangedMeanwhile()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', 'Han'), ('02', 'Menggu'), "
                       "('03', 'Hui')"));
        registerDictionaryWindows();
        TFmain main(db.dm());
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QPointer<TFStdGrid> w(qobject_cast<TFStdGrid*>(main.OpenChildWindow("TFMz")));
        QVERIFY(w);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QTreeView* view = w->DBG->view();
        // The cells to delete are taken before typing opens an editor on row 01.
        const QList<QModelIndex> doomed = {gridCell(w->DBG, 1, "MC"), gridCell(w->DBG, 2, "MC")};
        QVERIFY(typeIntoGridCell(w->DBG, 0, "MC", "Hanzu"));
        // A second connection, so the change to row 03 comes from another session than the
        // window's.
        QSqlQuery other(db.secondConnection());
        QVERIFY(other.exec("UPDATE tNation SET MC = 'Huizu' WHERE DM = '03'"));

        view->selectionModel()->clearSelection();
        for (const QModelIndex& cell : doomed)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(cell).center());
        QCOMPARE(w->DBG->selectedDatasetRows(), (QList<int>{1, 2}));
        ui.clear();
        ui.answerYes();
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(
            ui.messageTexts(),
            (QStringList{"删除所选数据吗?", "更新数据失败\r\n记录 03 已被其他用户修改或删除"}));
        // The visible name column shows 03 with the other session's value and row 01 with the
        // typed one.
        QCOMPARE(shownColumn(w->DBG, "民族"), (QStringList{"Hanzu", "Menggu", "Huizu"}));
        // The one pending change is row 01's typed name; the failed delete left nothing of its own
        // pending.
        QCOMPARE(w->QP->pendingCount(), 1);
        QVERIFY(w->isEditing() && w->BOK->isEnabled() && w->BCan->isEnabled());
        QCOMPARE(count(db, "SELECT COUNT(*) FROM tNation"), 3);

        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(tableRows(db, "tNation", "DM"),
                 (QStringList{"01|Hanzu", "02|Menggu", "03|Huizu"}));
        QVERIFY(!w->isEditing() && !w->QP->hasPendingChanges());
    }

    // A value the cache refuses keeps its editor open with the text typed, and 确认 stops there:
    // nothing is reported written that was not.
    void refusedEditorValueStopsConfirm_data() { TestDatabase::addEngineRows(); }
    // A 31-character name is refused when the editor commits. The editor must stay open with its
    // text, and row 01 must stay unchanged in the database until the corrected value is confirmed.
    void refusedEditorValueStopsConfirm()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', 'Han'), ('02', 'Menggu')"));
        registerDictionaryWindows();
        TFmain main(db.dm());
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QPointer<TFStdGrid> w(qobject_cast<TFStdGrid*>(main.OpenChildWindow("TFMz")));
        QVERIFY(w);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        // Row 02 gets a value that fits and is committed with Return, so a valid change is already
        // pending before the refused one.
        QVERIFY(typeIntoGridCell(w->DBG, 1, "MC", "Menggu"));
        QTest::keyClick(gridEditor(w->DBG), Qt::Key_Return); // a first value goes in
        QTRY_VERIFY(!gridEditor(w->DBG));
        const QString tooLong(31, u'x'); // MC holds 30 bytes
        QVERIFY(typeIntoGridCell(w->DBG, 0, "MC", tooLong));

        ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCoreApplication::processEvents(); // the refusal is told once the click has unwound
        // Exactly one message, the length refusal, so no success or save message followed it.
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY2(ui.messages[0].text.contains("太长"), qPrintable(ui.messages[0].text));
        auto* editor = qobject_cast<QLineEdit*>(gridEditor(w->DBG));
        QVERIFY(editor);
        QCOMPARE(editor->text(), tooLong);
        QVERIFY(w->isEditing() && w->BOK->isEnabled());
        // Row 01 is unchanged in the database, so nothing was written past the refusal.
        QCOMPARE(cellValue(db, "SELECT MC FROM tNation WHERE DM = '01'"), QString("Han"));

        // Corrected in the same editor, then confirmed.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "Hanzu");
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(cellValue(db, "SELECT MC FROM tNation WHERE DM = '01'"), QString("Hanzu"));
        QVERIFY(!w->isEditing() && !w->QP->hasPendingChanges());
    }
    // The filter row on (or on and off again), text typed into it, then the window closes,
    // alone or with the main window: the filter edits go with the columns, nothing dangles.
    void filterRowThenClose_data()
    {
        QTest::addColumn<bool>("offAgain");
        QTest::addColumn<bool>("closeMain");
        QTest::newRow("on, 退出") << false << false;
        QTest::newRow("on and off, 退出") << true << false;
        QTest::newRow("on, main window closed") << false << true;
        QTest::newRow("on and off, main window closed") << true << true;
    }
    // The window is destroyed in each way a row lists, and must be freed without anything dangling
    // from the filter edits.
    void filterRowThenClose()
    {
        QFETCH(bool, offAgain);
        QFETCH(bool, closeMain);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', 'Han'), ('02', 'Menggu'), "
                       "('03', 'Hui')"));
        registerDictionaryWindows();
        auto main = std::make_unique<TFmain>(db.dm());
        main->resize(1000, 700);
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        auto* w = qobject_cast<TFStdGrid*>(main->OpenChildWindow("TFMz"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // SpeedButton4 toggles the filter row; the second click in the offAgain rows turns it off
        // again.
        QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
        auto* header = static_cast<GridHeader*>(w->DBG->view()->header());
        // The header holds one filter edit per column, looked up by the dataset's field index of
        // MC.
        QLineEdit* filter = header->filterEdit(w->QP->fieldIndex(u"MC"));
        QVERIFY(filter && filter->isVisible());
        QTest::mouseClick(filter, Qt::LeftButton);
        QTest::keyClicks(filter, "Men");
        // Only Menggu matches "Men", so the footer counts the single filtered row.
        QCOMPARE(w->DBG->footerText("DM"), QString("共1条"));
        if (offAgain)
            QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);

        // A guarded pointer, cleared when the window is deleted, whichever way it closes.
        QPointer<TFStdGrid> window(w);
        if (closeMain) {
            // Closing the main window asks whether to quit, and the queued Yes lets close()
            // succeed.
            ui.answerYes(); // 确定退出
            QVERIFY(main->close());
        } else {
            QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
            // The child's MDI subwindow must be gone from the area right after 退出.
            QCOMPARE(main->mdiArea()->subWindowList().size(), 0);
        }
        QTRY_VERIFY(!window); // freed on close
        // The main window is destroyed only after its child has been freed.
        main.reset();
    }
    // Work that may take long shows the wait notice while it runs (the delay set to nothing
    // here) and closes it before any message of its own.
    void longWorkShowsTheWaitNotice()
    {
        TestEnvironment env;
        mutableAppSettings().InstitutionName = "北方示范学院";
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // A delay of 0 makes the notice show at once, so even this quick work records it.
        BusyWork::setNoticeDelay(0);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', 'Han'), ('02', 'Menggu')"));
        std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QVERIFY(w->QP->setFieldValue(u"MC", QString("Hanzu")));
        ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // The notice opens and closes around the save, and the save itself reports nothing.
        QCOMPARE(ui.events, (QStringList{"notice:正在保存数据,请等待...", "close-notice"}));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM tNation WHERE MC = 'Hanzu'"), 1);

        ui.clear();
        ui.chooseNextFile(TransFolder() + "/民族字典表_北方示范学院.XA1");
        // RzToolButton2 runs the export. Its success message comes after close-notice, so the
        // notice is gone before any message shows.
        QTest::mouseClick(w->RzToolButton2, Qt::LeftButton);
        QCOMPARE(ui.events, (QStringList{"notice:正在导出数据,请等待...", "close-notice",
                                         "message:2:成功完成导出..."}));

        // A row deleted, then merged back from the file: the grid, grouped by name, is
        // repainted while the merge runs with the dataset's signals held back.
        w->DBG->setGroupFields({"MC"});
        // Dataset row 1 (Menggu) is deleted and confirmed by Yes, leaving one row before the
        // import.
        selectRows(w->DBG, {1});
        ui.answerYes();
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(w->QP->rowCount(), 1);
        ui.clear();
        ui.chooseNextFile(TransFolder() + "/民族字典表_北方示范学院.XA1");
        // RzToolButton1 runs the import, which restores the deleted row as the one pending record.
        QTest::mouseClick(w->RzToolButton1, Qt::LeftButton);
        QCOMPARE(
            ui.events,
            (QStringList{"notice:正在导入数据,请等待...", "close-notice",
                         "message:2:成功完成导入...\r\n现有 1 条记录待保存, 按 确认 写入数据库"}));
        QCOMPARE(w->QP->rowCount(), 2);
        // Grouped by name, each of the two rows sits under its own group header, giving four
        // displayed rows.
        QCOMPARE(w->DBG->displayRows().size(), 4); // two groups of one row
    }
};

// Creates the application object and runs every test slot above.
QTEST_MAIN(TestDictionaryWindows)
#include "tst_dictionary_windows.moc"
