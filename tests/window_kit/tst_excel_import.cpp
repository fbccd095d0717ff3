/*
 * Tests MergeRows, ImportExcel and orvane-admin export/import. MergeRows merges a Sheet's rows
 * into an open Dataset through "field<-->column" pairs, overwriting rows whose key exists, adding
 * rows with unknown keys as given, and giving keyless rows new keys. On success it returns the
 * number of non-blank rows merged plus one; -2 means some rows were refused, and -4 means the
 * mapping named a column the sheet lacks. Its changes stay pending until updateBatch writes them
 * or cancelBatch drops them. ImportExcel runs the same merge behind a file choice and the
 * TFImportXls converter dialog, both answered by a ScriptedInteraction.
 */
#include "core/config.h"
#include "core/current_operator.h"
#include "core/spreadsheet.h"
#include "data/data_module.h"
#include "data/excel_import.h"
#include "support/admin_process.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/import_xls_window.h"

#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {
Dataset& teachers(TestDatabase& db)
{
    // Created on the heap with the data module as constructor argument and returned by reference;
    // no caller deletes it.
    auto* ds = new Dataset(&db.dm());
    ds->setConnection(db.dm().DBConn(), &db.dm().dialect());
    ds->setSql("SELECT * FROM JSB ORDER BY ID");
    ds->open();
    return *ds;
}

void pick(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    // On a miss, QVERIFY2 records the failure with the missing text and leaves only this helper.
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->setCurrentItem(found.first());
}
} // namespace

class TestExcelImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAndCellsOfAMerge()
    {
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM, ZC) VALUES (102001, '甲', '讲师')"));
        Dataset& target = teachers(db);

        Sheet sheet;
        // Header names do not match field case ("id", not "ID"); only the pairs tie columns to
        // fields.
        sheet.header = {"id", "Name", "Title"};
        sheet.rows = {{qint64(102001), "甲改", qint64(7)}, // existing key: values overwritten
                      {QVariant(), "乙", 12.0},            // no key: a new one
                      {QVariant(), "丙", QVariant()},      // and the next
                      {qint64(102050), "丁", "教授"}};     // an unknown key is added as given
        // A pair on the key field never overwrites a key.
        const int result =
            MergeRows(target, sheet, "ID", {"ID<-->Name", "XM<-->Name", "ZC<-->Title"}, QString(),
                      false, 102001);
        // 4 non-blank rows + 1 = 5.
        QCOMPARE(result, 5); // four rows processed, plus one
        // Nothing reaches JSB until updateBatch writes the pending rows.
        QVERIFY(target.updateBatch());
        QVERIFY(q.exec("SELECT ID, XM, ZC FROM JSB ORDER BY ID"));
        QStringList rows;
        while (q.next())
            rows.append(QString("%1 %2 %3")
                            .arg(q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).isNull() ? "NULL" : q.value(2).toString()));
        // Numbers land in text fields as "7" and "12", not "7.0".
        // The keyless rows take numbers above every key of the table and of the sheet.
        QCOMPARE(rows, (QStringList{"102001 甲改 7", "102050 丁 教授", "102051 乙 12",
                                    "102052 丙 NULL"}));

        // A mapping naming a column the sheet lacks fails every row and writes nothing.
        Dataset& again = teachers(db);
        // The missing column is found before any row is merged, so the return is -4 and no row is
        // merged.
        QCOMPARE(MergeRows(again, sheet, "ID", {"XM<-->Nope"}, QString(), false, 102001), -4);
        // cancelBatch drops whatever the failed call may have left pending, and the count confirms
        // nothing is.
        again.cancelBatch();
        QCOMPARE(again.pendingCount(), 0);
    }

    // A keyless row's new key must not be one a later sheet row brings: that row would
    // overwrite the new one.
    void newKeysAboveEverySheetKey_data() { TestDatabase::addEngineRows(); }
    void newKeysAboveEverySheetKey()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102001, '甲'), (102004, '丁')"));
        Dataset& target = teachers(db);
        Sheet sheet;
        sheet.header = {"ID", "XM"};
        sheet.rows = {{QVariant(), "新甲"}, {qint64(102005), "新乙"}};
        QString why;
        // Two rows + 1 = 3. why receives the first refusal's reason and is unused on success.
        QCOMPARE(MergeRows(target, sheet, "ID", {"XM<-->XM"}, QString(), false, 102001, &why), 3);
        QVERIFY2(target.updateBatch(), qPrintable(target.batchError().message));
        QVERIFY(q.exec("SELECT ID, XM FROM JSB WHERE ID > 102004 ORDER BY ID"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + ' ' + q.value(1).toString();
        // 102005 comes from the sheet, so the keyless row skips it and gets 102006, one above the
        // highest key of either.
        QCOMPARE(rows, (QStringList{"102005 新乙", "102006 新甲"}));

        // Record keys: the keyless row follows the keys the sheet brings.
        currentOperator().CurOperId = "102001";
        auto* roster = new Dataset(&db.dm());
        roster->setConnection(db.dm().DBConn(), &db.dm().dialect());
        roster->setSql("SELECT * FROM HMCB ORDER BY ID");
        QVERIFY(roster->open());
        sheet.rows = {{QVariant(), "2026000001"}, {"102001.202609.0001", "2026000002"}};
        sheet.header = {"ID", "XH"};
        // The keyless row comes first, but the sheet's later row brings sequence 0001, so the
        // keyless row gets 0002.
        QCOMPARE(MergeRows(*roster, sheet, "ID", {"XH<-->XH"}, "202609", true, 0), 3);
        QVERIFY2(roster->updateBatch(), qPrintable(roster->batchError().message));
        QVERIFY(q.exec("SELECT ID, XH FROM HMCB ORDER BY ID"));
        rows.clear();
        while (q.next())
            rows << q.value(0).toString() + ' ' + q.value(1).toString();
        QCOMPARE(rows,
                 (QStringList{"102001.202609.0001 2026000002", "102001.202609.0002 2026000001"}));
    }

    // A row whose cells are all empty is a gap in the sheet, not a record: skipped, with
    // numeric and text keys alike.
    void blankRowsAreSkipped_data() { TestDatabase::addEngineRows(); }
    void blankRowsAreSkipped()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        Dataset& target = teachers(db);
        Sheet sheet;
        sheet.header = {"ID", "XM", "XB"};
        // The second row's cells are a null and an empty string; both count as empty, so the row
        // is skipped.
        sheet.rows = {{QVariant(), "甲", "男"},
                      {QVariant(), QVariant(), QString()},
                      {QVariant(), "乙", "女"}};
        // Two merged rows + 1 = 3; on the empty table the generated keys start at the given
        // 102001.
        QCOMPARE(MergeRows(target, sheet, "ID", {"XM<-->XM", "XB<-->XB"}, QString(), false, 102001),
                 3);
        QVERIFY2(target.updateBatch(), qPrintable(target.batchError().message));
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("SELECT ID, XM, XB FROM JSB ORDER BY ID"));
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                        .join(u' ');
        QCOMPARE(rows, (QStringList{"102001 甲 男", "102002 乙 女"}));

        currentOperator().CurOperId = "102001";
        auto* roster = new Dataset(&db.dm());
        roster->setConnection(db.dm().DBConn(), &db.dm().dialect());
        roster->setSql("SELECT * FROM HMCB ORDER BY ID");
        QVERIFY(roster->open());
        sheet.header = {"ID", "XH"};
        sheet.rows = {{QVariant(), "2026000001"}, {QVariant(), QVariant()}};
        // One merged row + 1 = 2; the blank row adds no roster record and takes no key.
        QCOMPARE(MergeRows(*roster, sheet, "ID", {"XH<-->XH"}, "202609", true, 0), 2);
        QVERIFY2(roster->updateBatch(), qPrintable(roster->batchError().message));
        QVERIFY(q.exec("SELECT COUNT(*) FROM HMCB"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // A row either goes in whole or not at all; the others go on, and the operator learns how
    // many failed and why the first did.
    void aRefusedRowLeavesNothingBehind_data() { TestDatabase::addEngineRows(); }
    void aRefusedRowLeavesNothingBehind()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM, ZC) VALUES (102001, '甲', '讲师'), "
                       "(102002, '乙', '讲师')"));
        const QString tooLong = "高级讲师兼副教授"; // 16 bytes, ZC holds 10
        Sheet sheet;
        sheet.header = {"ID", "XM", "ZC"};
        sheet.rows = {{qint64(102001), "甲改", "教授"},
                      {qint64(102002), "乙改", tooLong}, // an existing row: XM stays
                      {QVariant(), "丙", tooLong},       // a new row: not added at all
                      {QVariant(), "丁", "讲师"}};
        const QStringList mapping = {"XM<-->XM", "ZC<-->ZC"};
        Dataset& target = teachers(db);
        QString why;
        // Row 102002 is refused, and so is the new 丙 row, so the result is -2. The merge goes on
        // past both.
        QCOMPARE(MergeRows(target, sheet, "ID", mapping, QString(), false, 102001, &why), -2);
        QVERIFY2(why.startsWith("第3行: ") && why.contains("ZC") && why.contains("16"),
                 qPrintable(why));
        // Pending are 102001's change and the new 丁 row only: 102002's valid XM change is not
        // applied separately, and 丙 is not added.
        QCOMPARE(target.pendingCount(), 2);
        QVERIFY2(target.updateBatch(), qPrintable(target.batchError().message));
        QVERIFY(q.exec("SELECT ID, XM, ZC FROM JSB ORDER BY ID"));
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                        .join(' ');
        // The refused 丙 consumed no key, so 丁 gets 102003.
        QCOMPARE(rows, (QStringList{"102001 甲改 教授", "102002 乙 讲师", "102003 丁 讲师"}));

        // Through the converter: the failure message keeps its first line and adds the count
        // and the first reason.
        const QString file = ExcelFolder() + "教师.xlsx";
        QString error;
        sheet.rows = {{qint64(102001), "甲", tooLong}, {qint64(102002), "乙", "教授"}};
        QVERIFY2(writeXlsx(file, "教师", sheet.header, sheet.rows, &error), qPrintable(error));
        ui.chooseNextFile(file);
        // The callback plays the operator in the converter: it pairs ZC with ZC, accepts, and
        // hands the dialog's result back.
        ui.onDialog([](QDialog& d) {
            auto& converter = static_cast<TFImportXls&>(d);
            pick(converter.DStr, "ZC");
            pick(converter.SStr, "ZC");
            converter.BAddClick();
            converter.BOk->click();
            return converter.result();
        });
        Dataset& again = teachers(db);
        QVERIFY(!ImportExcel("ID", again, QString(), false, 102001));
        const QString message = ui.messageTexts().last();
        // The first line of the failure message is kept, and the next adds the refused count and
        // the first reason. Here it is 第2行, the 102001 row, whose title is too long.
        QVERIFY2(message.startsWith("从Excel教师中导入记录失败!\r\n1 行没有导入, 第一处: 第2行: "),
                 qPrintable(message));
        QVERIFY2(message.contains("ZC"), qPrintable(message));
        // 102002's new title 教授 is pending; the refused 102001 row contributes nothing.
        QCOMPARE(again.pendingCount(), 1); // 102002's new title is pending
    }

    void textKeysFromTheOperatorAndTerm()
    {
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        currentOperator().CurOperId = "102001";
        auto* roster = new Dataset(&db.dm());
        roster->setConnection(db.dm().DBConn(), &db.dm().dialect());
        roster->setSql("SELECT * FROM HMCB ORDER BY ID");
        QVERIFY(roster->open());
        Sheet sheet;
        sheet.header = {"ID", "XH"};
        // An empty-string key is treated like a missing one, so both rows get generated keys.
        sheet.rows = {{QVariant(), "2026000001"}, {"", "2026000002"}};
        // Two rows + 1 = 3.
        QCOMPARE(MergeRows(*roster, sheet, "ID", {"XH<-->XH"}, "202609", true, 0), 3);
        QCOMPARE(roster->value(0, roster->fieldIndex(u"ID")).toString(),
                 QString("102001.202609.0001"));
        QCOMPARE(roster->value(1, roster->fieldIndex(u"ID")).toString(),
                 QString("102001.202609.0002"));
        QVERIFY(roster->updateBatch());
    }

    void importThroughTheConverter()
    {
        TestEnvironment env;
        prepareWorkingFolders();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        Dataset& target = teachers(db);

        // No file chosen.
        QVERIFY(!ImportExcel("ID", target, QString(), false, 102001));
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"所选Excel表名和它的表单名必须一致!", "请选择将导入的Excel文件!"}));

        // A workbook whose sheet carries the file's name; the operator pairs two columns.
        const QString file = ExcelFolder() + "教师.xlsx";
        QString error;
        // The middle row of the workbook is entirely empty, and the columns carry Chinese captions
        // that the operator must pair by hand.
        QVERIFY2(writeXlsx(file, "教师", {"姓名", "性别"},
                           {{"王五", "男"}, {QVariant(), QVariant()}, {"赵六", "女"}}, &error),
                 qPrintable(error));
        ui.clear();
        ui.chooseNextFile(file);
        ui.onDialog([](QDialog& d) {
            auto& converter = static_cast<TFImportXls&>(d);
            pick(converter.DStr, "XM");
            pick(converter.SStr, "姓名");
            converter.BAddClick();
            pick(converter.DStr, "XB");
            pick(converter.SStr, "性别");
            converter.BAddClick();
            // Taking a pair back returns both names to the ends of their lists.
            converter.DCon->setCurrentRow(1);
            converter.BDelClick();
            if (converter.DStr->item(converter.DStr->count() - 1)->text() != "XB")
                return 0;
            pick(converter.DStr, "XB");
            pick(converter.SStr, "性别");
            converter.BAddClick();
            converter.BOk->click();
            return converter.result();
        });
        // Both rows are keyless, so they take 102001 and 102002 from the given start.
        QVERIFY(ImportExcel("ID", target, QString(), false, 102001));
        QCOMPARE(ui.messageTexts().last(), QString("从Excel教师中导入记录成功!"));
        QCOMPARE(target.rowCount(), 2); // the blank row between them is no teacher
        QCOMPARE(target.value(0, target.fieldIndex(u"ID")).toInt(), 102001);
        // 赵六 lands in dataset row 1, so the blank workbook row between the two took no place.
        QCOMPARE(target.value(1, target.fieldIndex(u"XB")).toString(), QString("女"));

        // 退出 in the converter imports nothing.
        ui.chooseNextFile(file);
        ui.onDialog([](QDialog& d) {
            // The callback's return value does not matter here, because 退出 closes the converter
            // before any merge.
            static_cast<TFImportXls&>(d).BExit->click();
            return 0;
        });
        QVERIFY(!ImportExcel("ID", target, QString(), false, 102001));
        QCOMPARE(target.rowCount(), 2);
    }

    void administratorExportAndImport()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "5"}, home).exitCode, 0);
        const QString xlsx = dir.filePath("JSB.xlsx");
        QCOMPARE(runAdmin({"export", "--dir", dir.path(), "--table", "jsb", "--out", xlsx}, home)
                     .exitCode,
                 0);
        QString error;
        std::optional<Sheet> sheet = readWorkbook(xlsx, QString(), &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->header.first(), QString("ID"));
        // Four demo teachers, matching the 102004 last key seen in the transfer tests.
        QCOMPARE(sheet->rows.size(), 4);

        // A new teacher without a number gets the next one; a changed name is written.
        sheet->rows[0][sheet->header.indexOf("XM")] = "王建国改";
        // The appended row is all empty except XM, so its ID is generated.
        sheet->rows.append(QVariantList(sheet->header.size()));
        sheet->rows.last()[sheet->header.indexOf("XM")] = "新老师";
        // The sheet is named JSB, like the file, before the command imports it.
        QVERIFY(writeXlsx(xlsx, "JSB", sheet->header, sheet->rows, &error));
        AdminRun r =
            runAdmin({"import", "--dir", dir.path(), "--table", "JSB", "--key", "ID", xlsx}, home);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QString("added 1, changed 1, failed 0"));
        r = runAdmin(
            {"export", "--dir", dir.path(), "--table", "JSB", "--out", dir.filePath("JSB.XA1")},
            home);
        QCOMPARE(r.exitCode, 0);
        // Four demo teachers plus the one added.
        QVERIFY(r.out.contains("exported 5 rows"));

        // Rows of a text-keyed table without their key: refused, nothing written.
        const QString rosterBefore = runAdmin({"export", "--dir", dir.path(), "--table", "HMCB",
                                               "--out", dir.filePath("h0.XA1")},
                                              home)
                                         .out.section(' ', 0, 2);
        QVERIFY2(rosterBefore.startsWith("exported "), qPrintable(rosterBefore));
        const QString roster = dir.filePath("HMCB.csv");
        QFile csv(roster);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // HMCB has text keys, which the command does not generate, so the keyless second row
        // refuses the sheet. The valid first row is not written either.
        csv.write("ID,XH\n102001.202609.0001,2026000001\n,2026000002\n");
        csv.close();
        r = runAdmin({"import", "--dir", dir.path(), "--table", "HMCB", "--key", "ID", roster},
                     home);
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains("nothing was written"));
        // The same fingerprint before and after shows HMCB kept its row count.
        QCOMPARE(runAdmin({"export", "--dir", dir.path(), "--table", "HMCB", "--out",
                           dir.filePath("h.XA1")},
                          home)
                     .out.section(' ', 0, 2),
                 rosterBefore);
        // A table name carrying SQL is refused with a nonzero exit.
        QVERIFY(
            runAdmin({"export", "--dir", dir.path(), "--table", "NOPE; DROP", "--out", xlsx}, home)
                .exitCode != 0);
    }
};

QTEST_MAIN(TestExcelImport)
#include "tst_excel_import.moc"
