/*
 * Checks the report export against every engine: seedSource fills a source database through
 * TestDatabase, makeDestination builds an SQLite file with the reporting program's two tables,
 * ApplyReportData copies students into it, and destinationRows reads each cell back with its
 * typeof, so both values and stored types are compared. The tests drive the export's callbacks
 * (progress, confirmAgain) through ApplyRequest and check its status, message and counts. They
 * also cover LeftOutText's summary and TestDestination's checks on a destination file. Helper
 * connections use fixed names and are removed before the next one with the same name is added.
 */
#include "data/data_module.h"
#include "engine/report_export.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Report;

namespace {

bool exec(QSqlQuery& q, const QString& sql)
{
    // On failure the statement and the driver's error are logged. The && chains in the callers
    // stop at the first failed statement.
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// School year 2008, entered 2005 (study year 3): five students, two left out by the age rule.
bool seedSource(QSqlDatabase db)
{
    // Students entered 2005 with 2008 scores are B01 to B05. B03's unreadable birth date and B04's
    // age leave 3 to export. C01 (entered 2006) and B01's 2007 row fall outside the default
    // request. B02's "198702" and B05's "1987x" test how birth dates are mended.
    QSqlQuery q(db);
    return exec(q, "insert into tNation (DM, MC) values ('01', '汉族'), ('03', '回族')") &&
           exec(q, "insert into ZDK (ID, ZB, FS, GL) values (7, '运动会', 2.5, '16')") &&
           exec(q, "insert into XSB (ID, XM, NJ, BJ, BH, CSNR, MZ, XF, DQ, BZK) values "
                   "('B01', '张三', 2005, '数学051', '2005001', '1987-05-06', '回族', '城关县', "
                   "'兰州', '本科'), "
                   "('B02', '李四', 2005, NULL, NULL, '198702', '火星族', NULL, '天水', '本科'), "
                   "('B03', '王五', 2005, '数学051', NULL, '不详', '汉族', NULL, NULL, '本科'), "
                   "('B04', '赵六', 2005, '数学051', NULL, '1990-01-01', '汉族', NULL, NULL, "
                   "'本科'), "
                   "('B05', '钱七', 2005, '数学051', NULL, '1987x', '汉族', NULL, NULL, '专科'), "
                   "('C01', '孙八', 2006, '数学061', NULL, '1988-01-01', '汉族', NULL, NULL, "
                   "'本科')") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, SG, TZ, FHLCJ, QMCJ, WSCJ, TYCJ, QQCJ, "
                   "YTCJ, JJFNR) values ('1', 'B01', '张三', '男', 2008, 1.75, 65, 4000, 3.45, "
                   "7.3, 240, 0, 0, '7;运动会')") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, BBCJ, QQCJ, JJFNR) values "
                   "('2', 'B02', '', '', 2008, 3.5, -2.5, '无分号')") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, SG) values "
                   "('3', 'B03', '王五', '男', 2008, 1.7), ('4', 'B04', '赵六', '男', 2008, 1.7), "
                   "('5', 'B05', '钱七', '女', 2008, NULL), ('6', 'C01', '孙八', '男', 2008, 1.8), "
                   "('7', 'B01', '张三', '男', 2007, 1.7)");
}

// The reporting program's two tables under names of its own, without declared types, so that
// the type of each value written shows.
bool makeDestination(const QString& path, int mainColumns = 16)
{
    const QString name = QStringLiteral("dest-maker");
    bool ok = false;
    {
        // The columns have no declared types, so typeof later shows the type that the export bound
        // to each value.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        QStringList columns = {"STU_ID"};
        // With the default of 16 this gives STU_ID plus 列1 to 列15. testDestination passes 15 to
        // get a table one column short.
        for (int i = 1; i < mainColumns; ++i)
            columns.append(QStringLiteral("列%1").arg(i));
        ok = ok && exec(q, "create table STU_Main (" + columns.join(", ") + ")") &&
             exec(q, "create table STU_ObjectData (STU_ID, 项目码, 成绩值, 组别, 备注)");
        // The connection is closed and its handle has left scope before removeDatabase runs, so Qt
        // does not report it as still in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Rows of a destination table, each "value:type|value:type|...".
QStringList destinationRows(const QString& path, const QString& table, int columns)
{
    const QString name = QStringLiteral("dest-reader");
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
        QStringList parts;
        QSqlQuery info(db);
        // table_info lists columns in declaration order, and field 1 is the name. The table must
        // have at least `columns` columns, or names[i] reads past the list.
        info.exec("pragma table_info(" + table + ")");
        QStringList names;
        while (info.next())
            names.append(info.value(1).toString());
        for (int i = 0; i < columns; ++i)
            parts.append(QStringLiteral("\"%1\", typeof(\"%1\")").arg(names[i]));
        QSqlQuery q(db);
        // rowid order follows the order of insertion, which the expected lists rely on.
        q.exec("select " + parts.join(", ") + " from " + table + " order by rowid");
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i)
                cells.append(q.value(2 * i).toString() + u':' + q.value(2 * i + 1).toString());
            out.append(cells.join(u'|'));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

ApplyRequest request(const QString& dest)
{
    // Matches the seed: school year 2008, entry year 2005. Every other field keeps its default.
    ApplyRequest r;
    r.schoolYear = 2008;
    r.entryYear = 2005;
    r.destination = dest;
    return r;
}

} // namespace

class TestReportExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every position of both tables, the edge cases and the mends, then the duplicate question.
    void exportByPosition_data() { TestDatabase::addEngineRows(); }
    void exportByPosition()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        // The scripted interaction stays installed while installed is in scope, i.e. for the whole
        // test.
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedSource(db.dm().DBConn()));
        QTemporaryDir dir;
        const QString dest = dir.filePath("report.db");
        QVERIFY(makeDestination(dest));
        QVERIFY(TestDestination(dest));
        {
            // An STU_ObjectData row with STU_ID 99 is already present, yet firstId comes out 1, so
            // the numbering does not come from that table.
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "orphan");
            d.setDatabaseName(dest);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(exec(q, "insert into STU_ObjectData values (99, 1, 1.7, 1, 'orphan')"));
            d.close();
        }
        QSqlDatabase::removeDatabase("orphan");

        int steps = 0;
        ApplyRequest r = request(dest);
        // Called once per exported student, with a total of 3; done must run 1, 2, 3 in order.
        r.progress = [&](int done, int all) {
            QCOMPARE(all, 3);
            QCOMPARE(done, ++steps);
        };
        const ApplyResult result = ApplyReportData(db.dm().DBConn(), r);
        QCOMPARE(int(result.status), int(ApplyResult::Status::Done));
        QCOMPARE(result.message, QString("转出上报数据成功!\r\n共3条记录...\r\n另有2人未转出:\r\n"
                                         "入学年龄不足17岁1人: B04\r\n出生日期无法识别1人: B03"));
        QCOMPARE(result.students, 3);
        QCOMPARE(result.firstId, 1);
        QCOMPARE(result.leftOut, 2);
        // 18 item rows = 9 for B01 + 6 for B02 + 3 for B05, as listed below.
        QCOMPARE(result.itemRows, 18);
        QCOMPARE(steps, 3);

        // One column holds the export date, so the expected rows put in today's date when the test
        // runs.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QStringList main = destinationRows(dest, "STU_Main", 16);
        QCOMPARE(main,
                 QStringList({"1:integer|张三:text|43:integer|2005001:text|数学051:text|男:text|"
                              "1987-05-06:text|3:integer|B01:text|城关县:text|2008:integer|:null|"
                              ":null|:null|" +
                                  today + ":text|兰州:text",
                              "2:integer|B02:text|43:integer|0301:text|0301:text|男:text|"
                              "1987-02-01:text|1:integer|B02:text|天水:text|2008:integer|:null|"
                              ":null|:null|" +
                                  today + ":text|天水:text",
                              "3:integer|钱七:text|43:integer|0301:text|数学051:text|女:text|"
                              "1988-08-08:text|1:integer|B05:text|:null|2008:integer|:null|"
                              ":null|:null|" +
                                  today + ":text|:null"}));
        const QStringList items = destinationRows(dest, "STU_ObjectData", 4);
        QCOMPARE(
            items,
            QStringList(
                {// B01: the runs in whole seconds, 0 sit-and-reach and pull-ups kept
                 "1:integer|1:integer|1.75:real|1:integer", "1:integer|2:integer|65:real|2:integer",
                 "1:integer|4:integer|4000:real|3:integer",
                 "1:integer|11:integer|225:integer|5:integer",
                 "1:integer|14:integer|0:real|6:integer", "1:integer|7:integer|0:real|6:integer",
                 "1:integer|5:integer|7.3:real|7:integer", "1:integer|6:integer|240:real|7:integer",
                 "1:integer|16:integer|2.5:real|9:integer",
                 // B02: missing values 0, a negative reach, a bonus without ";"
                 "2:integer|1:integer|0:real|1:integer", "2:integer|2:integer|0:real|2:integer",
                 "2:integer|4:integer|0:real|3:integer",
                 "2:integer|10:integer|230:integer|5:integer",
                 "2:integer|7:integer|-2.5:real|6:integer", "2:integer|:null|:null|9:integer",
                 "3:integer|1:integer|0:real|1:integer", "3:integer|2:integer|0:real|2:integer",
                 "3:integer|4:integer|0:real|3:integer"}));

        // Again: asked (No writes nothing), then Yes continues the numbers.
        int asked = 0;
        r = request(dest);
        // The first call returns false (asked becomes 1), giving Declined and leaving 3 rows. The
        // second returns true, so numbering goes on from 4 and the table reaches 6 rows.
        r.confirmAgain = [&] { return ++asked > 1; };
        QCOMPARE(int(ApplyReportData(db.dm().DBConn(), r).status),
                 int(ApplyResult::Status::Declined));
        QCOMPARE(destinationRows(dest, "STU_Main", 1).size(), 3);
        const ApplyResult again = ApplyReportData(db.dm().DBConn(), r);
        QCOMPARE(int(again.status), int(ApplyResult::Status::Done));
        QCOMPARE(again.firstId, 4);
        QCOMPARE(asked, 2);
        QCOMPARE(destinationRows(dest, "STU_Main", 1).size(), 6);

        // The level condition, no rows, and a grade not below the year.
        r = request(dest);
        // Only B05 has this level, so one student is exported. confirmAgain must say yes, because
        // the destination already holds rows.
        r.level = "专科";
        r.confirmAgain = [] { return true; };
        QCOMPARE(ApplyReportData(db.dm().DBConn(), r).students, 1);
        r.schoolYear = 2030;
        r.entryYear = 2029;
        QCOMPARE(ApplyReportData(db.dm().DBConn(), r).message, QString("没有相应记录！"));
        // An entry year equal to the school year is refused with its own message before any rows
        // are read.
        r.entryYear = 2030;
        QCOMPARE(ApplyReportData(db.dm().DBConn(), r).message,
                 QString("年级不能大于或等于学年!\r\n请重新录入..."));
    }

    // The note on who was left out names the first five of each reason.
    void leftOutNote()
    {
        // Seven birth-date cases and one age case. The note gives each reason's count and its
        // first five IDs, then a suffix, and lists the age reason first even though it was added
        // last.
        QList<LeftOutStudent> students;
        for (int i = 1; i <= 7; ++i)
            students.append({QStringLiteral("X%1").arg(i), LeftOutStudent::Why::BirthDate});
        students.append({QStringLiteral("Y1"), LeftOutStudent::Why::Age});
        QCOMPARE(LeftOutText(students), QString("另有8人未转出:\r\n入学年龄不足17岁1人: Y1\r\n"
                                                "出生日期无法识别7人: X1,X2,X3,X4,X5等"));
        QCOMPARE(LeftOutText({}), QString());
    }

    // A trigger refusing the 5th item row: nothing of the export stays, the student is named.
    // Another program holding the file: the destination refusal, nothing written.
    void failuresWriteNothing_data() { TestDatabase::addEngineRows(); }
    void failuresWriteNothing()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedSource(db.dm().DBConn()));
        QTemporaryDir dir;
        const QString dest = dir.filePath("report.db");
        QVERIFY(makeDestination(dest));
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "holder");
            d.setDatabaseName(dest);
            QVERIFY(d.open());
            QSqlQuery q(d);
            // The trigger aborts any insert once 4 item rows exist, i.e. the 5th, which is still
            // among B01's nine items.
            QVERIFY(exec(q, "create trigger fifth before insert on STU_ObjectData when (select "
                            "count(*) from STU_ObjectData) >= 4 begin select raise(abort, "
                            "'item rows full'); end"));
            // While this connection holds an exclusive lock, the export must report NoDestination
            // and write nothing. The rollback releases the lock; the trigger, created before the
            // transaction, stays.
            QVERIFY(exec(q, "begin exclusive"));
            const ApplyResult held = ApplyReportData(db.dm().DBConn(), request(dest));
            QCOMPARE(int(held.status), int(ApplyResult::Status::NoDestination));
            QCOMPARE(held.message, QString("请先测试教育部上报数据库是否连接成功!\r\n"
                                           "如数据上报管理系统正在运行,则请先将其退出..."));
            QVERIFY(exec(q, "rollback"));
            d.close();
        }
        QSqlDatabase::removeDatabase("holder");

        const ApplyResult failed = ApplyReportData(db.dm().DBConn(), request(dest));
        QCOMPARE(int(failed.status), int(ApplyResult::Status::Failed));
        QCOMPARE(failed.message, QString("转出上报数据失败!\r\n当前学号是:B01"));
        QVERIFY2(failed.detail.contains("item rows full"), qPrintable(failed.detail));
        // Both tables are empty, so the STU_Main row for B01 written before its items was undone
        // along with them.
        QCOMPARE(destinationRows(dest, "STU_Main", 1), QStringList());
        QCOMPARE(destinationRows(dest, "STU_ObjectData", 1), QStringList());
    }

    // 测试 creates no file and wants both tables with enough columns.
    void testDestination()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("missing.db");
        // Testing a missing path must not leave a file behind.
        QVERIFY(!TestDestination(missing));
        QVERIFY(!QFile::exists(missing));
        const QString narrow = dir.filePath("narrow.db");
        QVERIFY(makeDestination(narrow, 15));
        QVERIFY(!TestDestination(narrow));
        const QString good = dir.filePath("good.db");
        QVERIFY(makeDestination(good));
        QVERIFY(TestDestination(good));
        // An empty path is refused as well.
        QVERIFY(!TestDestination(QString()));
    }
};

QTEST_MAIN(TestReportExport)
#include "tst_report_export.moc"
