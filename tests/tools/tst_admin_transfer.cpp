// orvane-admin import of sheets into a demo installation: new keys never land on a key the sheet
// brings, and a refused row is reported and leaves the table as it was.

#include "support/admin_process.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Every row of the query, its columns joined by spaces.
QStringList rowsOf(const QString& file, const QString& sql)
{
    // The inner block destroys db and q before removeDatabase runs, so the "peek" connection is no
    // longer in use when it is removed.
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            // The result of exec is not checked; a failing query just yields an empty list. A NULL
            // cell becomes an empty string.
            q.exec(sql);
            while (q.next()) {
                QStringList cells;
                for (int c = 0; c < q.record().count(); ++c)
                    cells << q.value(c).toString();
                rows << cells.join(u' ');
            }
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return rows;
}

// Every teacher as "ID XM ZC", in key order.
QStringList teachers(const QString& file)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT ID, XM, ZC FROM JSB ORDER BY ID");
            // An empty or NULL ZC still contributes its separator, which is why expected rows such
            // as "102005 新乙 " end in a space.
            while (q.next())
                rows << QStringList{q.value(0).toString(), q.value(1).toString(),
                                    q.value(2).toString()}
                            .join(u' ');
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return rows;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY leaves only this helper on failure; the failure is still recorded against the
    // running test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestAdminTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importKeepsEveryRowItMakes()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "5"}, home).exitCode, 0);
        const QString db = dir.filePath("OrvaneDemo.db");
        const QStringList before = teachers(db);
        // The demo's teachers end at 102004, so the sheet's 102005 is a key the table does not yet
        // have.
        QVERIFY(before.last().startsWith("102004 "));

        const QString sheet = dir.filePath("JSB.csv");
        // The keyless row comes before the row that brings 102005. Its new key must therefore skip
        // 102005, or the next row would overwrite it.
        writeFile(sheet, "ID,XM\n,新甲\n102005,新乙\n");
        const AdminRun r =
            runAdmin({"import", "--dir", dir.path(), "--table", "JSB", "--key", "ID", sheet}, home);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QString("added 2, changed 0, failed 0"));
        const QStringList after = teachers(db);
        // mid keeps only the rows after the demo's own: 102005 is the sheet's key, and the keyless
        // 新甲 gets 102006.
        QCOMPARE(after.mid(before.size()), (QStringList{"102005 新乙 ", "102006 新甲 "}));
    }

    // A blank row in the middle of a sheet adds no nameless teacher.
    void importSkipsBlankRows()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "5"}, home).exitCode, 0);
        const QString db = dir.filePath("OrvaneDemo.db");
        const QStringList before = teachers(db);

        const QString sheet = dir.filePath("JSB.csv");
        // The middle ",," row has every cell empty and is skipped rather than added.
        writeFile(sheet, "ID,XM,ZC\n,新甲,讲师\n,,\n,新乙,\n");
        const AdminRun r =
            runAdmin({"import", "--dir", dir.path(), "--table", "JSB", "--key", "ID", sheet}, home);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QString("added 2, changed 0, failed 0"));
        // No sheet row brings a key here, so the two keyless rows take 102005 and 102006 in sheet
        // order.
        QCOMPARE(teachers(db).mid(before.size()),
                 (QStringList{"102005 新甲 讲师", "102006 新乙 "}));
    }

    // Students and teachers saved as .xls by LibreOffice and gnumeric: names made by formulas
    // and rich-text names arrive; the error value in the NOTE column, which no field takes,
    // does not block the import.
    void importXlsFromSpreadsheetPrograms_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("libreoffice") << "libreoffice";
        QTest::newRow("gnumeric") << "gnumeric";
    }
    void importXlsFromSpreadsheetPrograms()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "5"}, home).exitCode, 0);
        const QString db = dir.filePath("OrvaneDemo.db");
        // Each data row reads the same two workbooks from its program's fixture folder.
        const QString fixtures = QStringLiteral(ORVANE_FIXTURES "/workbooks/") + program;

        AdminRun r = runAdmin({"import", "--dir", dir.path(), "--table", "XSB", "--key", "ID",
                               fixtures + "/students.xls"},
                              home);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The IDs starting 2027 pick out the imported students; the rows show formula-made and
        // rich-text names arrive as plain text.
        QCOMPARE(rowsOf(db, "SELECT ID, XM, XB, CSNR, SFZH FROM XSB WHERE ID LIKE '2027%' "
                            "ORDER BY ID"),
                 (QStringList{"2027000001 张三 男 2005-03 110101200503070011",
                              "2027000002 李四 女 2006-11 110101200611300022"}));

        r = runAdmin({"import", "--dir", dir.path(), "--table", "JSB", "--key", "ID",
                      fixtures + "/teachers.xls"},
                     home);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(rowsOf(db, "SELECT ID, XM, XB FROM JSB WHERE ID IN (102001, 102002) ORDER BY ID"),
                 (QStringList{"102001 王老师 男", "102002 “赵” 女"}));
    }

    void importReportsARefusedRow()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QCOMPARE(runAdmin({"demo", "--dir", dir.path(), "--students", "5"}, home).exitCode, 0);
        const QString db = dir.filePath("OrvaneDemo.db");
        const QStringList before = teachers(db);

        // The second row's title is longer than ZC's 10 bytes; a new row follows it.
        const QString sheet = dir.filePath("JSB.csv");
        // Row 102001 alone would be a valid change, and the new 新人 row a valid addition.
        writeFile(sheet,
                  "ID,XM,ZC\n102001,改名,教授\n102002,也改名,高级讲师兼副教授\n,新人,讲师\n");
        const AdminRun r =
            runAdmin({"import", "--dir", dir.path(), "--table", "JSB", "--key", "ID", sheet}, home);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("failed 1 (第3行: ") && r.err.contains("ZC") &&
                     r.err.contains("nothing was written"),
                 qPrintable(r.err));
        // The valid first row and the new row are not written either; the command writes all or
        // nothing.
        QCOMPARE(teachers(db), before);
    }
};

QTEST_MAIN(TestAdminTransfer)
#include "tst_admin_transfer.moc"
