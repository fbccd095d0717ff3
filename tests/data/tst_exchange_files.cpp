/*
 * Covers the exchange-file helpers: the dialog filter text, the default file name, export,
 * import-by-key merging and the cases that refuse a file. Each test builds a TestEnvironment, sets
 * the institution name in the app settings, and installs a ScriptedInteraction that answers file
 * dialogs and records every request and message. A test queues a file with chooseNextFile before
 * each call that opens a dialog, and uses ui.clear between steps so message checks see only the
 * latest call. Import only stages changes on the target Dataset; updateBatch is what writes them
 * to the table.
 */
#include "core/config.h"
#include "core/row_stream.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// A fresh dataset on the ethnicities, owned by the data module.
Dataset& nations(TestDatabase& db)
{
    // Parented to db.dm(), so the caller gets a reference and never deletes it. Each call opens a
    // separate dataset over the same table, with its own pending changes.
    auto* ds = new Dataset(&db.dm());
    // Connection and dialect are set before open, which runs the query.
    ds->setConnection(db.dm().DBConn(), &db.dm().dialect());
    ds->setSql("Select * from tNation order by DM");
    ds->open();
    return *ds;
}
} // namespace

class TestExchangeFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The extension list may start with a dot and use semicolons as separators. Each extension
    // becomes a "*.ext(ext文件)|*.ext" pair, followed by one all-files pair at the end. The default
    // name is the program folder plus "Trans/", the table caption, an underscore and the
    // institution name.
    void filterAndDefaultName()
    {
        TestEnvironment env;
        // The institution name is the suffix of every default exchange file name, so it must be
        // set before either call.
        mutableAppSettings().InstitutionName = "示范学院";
        QCOMPARE(FileFilterText("XA1"), QString("*.XA1(XA1文件)|*.XA1|*.*(所有文件)|*.*"));
        QCOMPARE(FileFilterText(".xls;csv"),
                 QString("*.xls(xls文件)|*.xls|*.csv(csv文件)|*.csv|*.*(所有文件)|*.*"));
        QCOMPARE(DefaultExchangeFileName("民族字典表"),
                 env.programFolder() + "Trans/民族字典表_示范学院");
    }

    void exportThenImportMerges()
    {
        TestEnvironment env;
        mutableAppSettings().InstitutionName = "示范学院";
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        // QVERIFY2 prints the driver's error text if the insert fails.
        QVERIFY2(q.exec("INSERT INTO tNation (DM, MC) VALUES ('01', '汉族'), ('02', '蒙古族'), "
                        "('03', '回族')"),
                 qPrintable(q.lastError().text()));
        Dataset& source = nations(db);
        const QString file = env.path("民族字典表_示范学院.XA1");

        // Export, then the target gets changed rows, a missing row and an extra row.
        ui.chooseNextFile(file);
        // "DM" names the key field that matches file rows against table rows.
        QVERIFY(ExportExchangeFile(source, "民族字典表", "DM"));
        QCOMPARE(ui.messageTexts(), QStringList{"成功完成导出..."});
        // The save dialog is offered the table's filter and a suggested name with no folder and no
        // extension.
        QCOMPARE(ui.fileRequests[0].filter, QString("*.XA1(XA1文件)|*.XA1|*.*(所有文件)|*.*"));
        QCOMPARE(ui.fileRequests[0].fileName, QString("民族字典表_示范学院"));
        QVERIFY(ui.fileRequests[0].save);
        // After the export, 01 is changed, 02 is removed and 09 is added. The merge should restore
        // 01, re-add 02 and leave 09 alone, because rows missing from the file are not deleted.
        QVERIFY(q.exec("UPDATE tNation SET MC = '改过' WHERE DM = '01'"));
        QVERIFY(q.exec("DELETE FROM tNation WHERE DM = '02'"));
        QVERIFY(q.exec("INSERT INTO tNation (DM, MC) VALUES ('09', '其他')"));
        // Opened after the edits, so this dataset sees the changed table rather than the exported
        // rows.
        Dataset& target = nations(db);

        ui.clear();
        ui.chooseNextFile(file);
        QVERIFY(ImportExchangeFile(target, "民族字典表", "DM"));
        QCOMPARE(ui.messageTexts(),
                 QStringList{"成功完成导入...\r\n现有 2 条记录待保存, 按 确认 写入数据库"});
        QVERIFY(ui.fileRequests[0].title.startsWith("打开"));
        QCOMPARE(target.pendingCount(), 2); // 01 changed back, 02 added; 03 and 09 untouched
        QVERIFY(target.updateBatch());
        QVERIFY(q.exec("SELECT DM, MC FROM tNation ORDER BY DM"));
        QStringList rows;
        while (q.next())
            rows.append(q.value(0).toString() + "=" +
                        (q.value(1).isNull() ? "NULL" : q.value(1).toString()));
        QCOMPARE(rows, (QStringList{"01=汉族", "02=蒙古族", "03=回族", "09=其他"}));

        // The same file again changes nothing.
        ui.chooseNextFile(file);
        // The target now matches the file, so the second merge must mark no row as changed.
        QVERIFY(ImportExchangeFile(target, "民族字典表", "DM"));
        QCOMPARE(target.pendingCount(), 0);
    }

    // A file row with one refused field changes nothing of its row, a new row included; the
    // other rows merge and the message tells how many failed and why the first did.
    void aRefusedRowLeavesNothingBehind_data() { TestDatabase::addEngineRows(); }
    // The table's ZC column is narrower than the declared file field, so the file carries values
    // the table refuses. Row 102002 exists and 102003 is new; both hold the long value and must be
    // left untouched. Rows 102001 and 102004 still merge. The message names the first failing key
    // and its field.
    void aRefusedRowLeavesNothingBehind()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        mutableAppSettings().InstitutionName = "示范学院";
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM, ZC) VALUES (102001, '甲', '讲师'), "
                       "(102002, '乙', '讲师')"));
        const QString tooLong = "高级讲师兼副教授"; // 16 bytes, ZC holds 10
        RowTable table;
        // Each field is declared by name, type and width. The 16 given for ZC lets the long value
        // into the file.
        table.fields = {{"ID", RowFieldType::Integer, 0},
                        {"XM", RowFieldType::Text, 8},
                        {"ZC", RowFieldType::Text, 16}};
        table.rows = {{qint64(102001), "甲改", "教授"},
                      {qint64(102002), "乙改", tooLong},
                      {qint64(102003), "丙", tooLong},
                      {qint64(102004), "丁", "讲师"}};
        const QString file = env.path("教师信息表_示范学院.XA1");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Encoding the table directly, instead of exporting it, is what lets the file hold a value
        // the table can't store.
        out.write(encodeRowTable(table));
        out.close();

        auto* target = new Dataset(&db.dm());
        target->setConnection(db.dm().DBConn(), &db.dm().dialect());
        target->setSql("SELECT * FROM JSB ORDER BY ID");
        QVERIFY(target->open());
        ui.chooseNextFile(file);
        // Import reports failure as soon as any row fails, yet the rows that merged stay pending.
        QVERIFY(!ImportExchangeFile(*target, "教师信息表", "ID"));
        const QString message = ui.messageTexts().last();
        QVERIFY2(message.startsWith("导入失败!\r\n2 行没有导入, 第一处: ID 102002: "),
                 qPrintable(message));
        QVERIFY2(message.contains("ZC"), qPrintable(message));
        // The rows that merged are written even though the import returned false.
        QVERIFY2(target->updateBatch(), qPrintable(target->batchError().message));
        QVERIFY(q.exec("SELECT ID, XM, ZC FROM JSB ORDER BY ID"));
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                        .join(' ');
        // 102002 keeps its old XM as well as its old ZC, so the whole row is refused, and 102003
        // never appears.
        QCOMPARE(rows, (QStringList{"102001 甲改 教授", "102002 乙 讲师", "102004 丁 讲师"}));
    }

    // Covers an empty table, a file named for another table, a damaged file and a cancelled
    // dialog.
    void refusalsAndDamage()
    {
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        Dataset& target = nations(db);

        // An empty table exports its fields and no rows, packed or not.
        const QString packed = env.path("民族字典表_packed.XA1");
        // The last argument is the packed flag. An empty table writes its fields and reports 0
        // rows, and nothing may exist at the path with an "X" added.
        QCOMPARE(SaveToExchangeFile(target, packed, "DM", true), 0);
        QVERIFY(!QFile::exists(packed + "X"));
        // Merging a file that has fields but no rows merges 0 rows.
        QCOMPARE(MergeFromExchangeFile(target, packed, "DM"), 0);

        // A file for another table is refused before it is read.
        ui.chooseNextFile(env.path("does-not-exist/年级类别表_x.XA1"));
        // The file's name carries another table's caption and its folder doesn't exist, so the
        // refusal must come from the name alone. The message names the expected caption.
        QVERIFY(!ImportExchangeFile(target, "民族字典表", "DM"));
        QCOMPARE(ui.messageTexts(), QStringList{"请选择正确的文件...\r\n应该是“民族字典表”文件"});

        // A damaged file fails as a whole.
        QFile bad(env.path("民族字典表_bad.XA1"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Bytes that don't form an encoded table.
        bad.write("OVRT garbage");
        bad.close();
        ui.clear();
        ui.chooseNextFile(bad.fileName());
        QVERIFY(!ImportExchangeFile(target, "民族字典表", "DM"));
        // A damaged file gets only the bare failure message, with no row count.
        QCOMPARE(ui.messageTexts(), QStringList{"导入失败!"});

        // Cancelling the dialog does nothing.
        ui.clear();
        // No file is queued, so the scripted dialog answers as a cancel: the export returns false
        // and shows no message.
        QVERIFY(!ExportExchangeFile(target, "民族字典表", "DM"));
        QVERIFY(ui.messages.isEmpty());
    }
};

// No GUI application object is needed, because every dialog and message goes through
// ScriptedInteraction.
QTEST_GUILESS_MAIN(TestExchangeFiles)
#include "tst_exchange_files.moc"
