/*
 * Runs the administrator tool's report sub-commands as a separate process against demo
 * installations and checks exit codes, output lines and database contents. The shared class
 * fixture builds one 200-student demo in a temporary directory, and the single end-to-end test
 * walks classes, items, apply and national in that order, each step reading what the one before
 * left behind. The per-engine tests instead build their own small installation through
 * AdminInstallation and compare table rows before and after a refused run, to show that a failure
 * writes nothing.
 */
#include "support/admin_installation.h"
#include "support/admin_process.h"
#include "support/test_database.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Upward reporting end to end on the demo installation, through the administrator's tool.
class TestAdminReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Prefixes the report sub-command and keeps the tool's home directory inside the temporary
    // directory, so a destination stored by one run is seen by the next run of this fixture.
    AdminRun report(const QStringList& args)
    {
        return runAdmin(QStringList{"report"} + args, m_dir.filePath("home"));
    }
    QString dir() const { return m_dir.path(); }

    // Creates an SQLite file holding STU_Main (STU_ID plus 15 untyped columns) and STU_ObjectData
    // (STU_ID plus 3) for apply to export into; returns false if the open or either create fails,
    // and the short-circuit skips the later statements.
    static bool makeDestination(const QString& path)
    {
        // The connection and query live in an inner scope so both are destroyed before
        // removeDatabase; Qt warns about a connection still in use otherwise.
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dest");
            db.setDatabaseName(path);
            QSqlQuery q(db);
            ok = db.open() &&
                 q.exec("create table STU_Main (STU_ID integer, a,b,c,d,e,f,g,h,i,j,k,l,m,n,o)") &&
                 q.exec("create table STU_ObjectData (STU_ID integer, a, b, c)");
            db.close();
        }
        QSqlDatabase::removeDatabase("dest");
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture data every report run in this class depends on; if it fails, no test in the
        // class runs.
        const AdminRun demo =
            runAdmin({"demo", "--dir", dir(), "--students", "200"}, m_dir.filePath("home"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }

    // Wrong arguments are refused before the database is opened.
    void wrongArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no sub-command") << QStringList{"bogus", "--dir", "x"};
        QTest::newRow("year not four digits")
            << QStringList{"classes", "--dir", "x", "--year", "27", "--yes"};
        QTest::newRow("unknown option")
            << QStringList{"classes", "--dir", "x", "--year", "2027", "--yes", "--now"};
        QTest::newRow("method outside 1|2")
            << QStringList{"items", "--dir", "x", "--year", "2027", "--yes", "--method", "3"};
        QTest::newRow("unknown item")
            << QStringList{"items", "--dir", "x", "--year", "2027", "--yes", "--items", "跳高"};
        QTest::newRow("bad date") << QStringList{"items", "--dir", "x",      "--year",
                                                 "2027",  "--yes", "--date", "2027-13-01"};
        QTest::newRow("grade missing") << QStringList{"apply", "--dir", "x", "--year", "2027"};
        QTest::newRow("national without out")
            << QStringList{"national", "--dir", "x", "--year", "2027"};
        QTest::newRow("oper not a number") << QStringList{
            "national", "--dir", "x", "--year", "2027", "--out", "a.xlsx", "--oper", "wang"};
    }
    // Every row must exit with 2, the argument-error code, as distinct from 1 for a refused
    // operation, and must print a reason.
    void wrongArguments()
    {
        QFETCH(QStringList, args);
        const AdminRun r = report(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
    }

    void endToEnd()
    {
        // Without --yes nothing changes.
        AdminRun r = report({"classes", "--dir", dir(), "--year", "2027"});
        // Exit code 1 here is a refusal, not an argument error.
        QCOMPARE(r.exitCode, 1);

        r = report({"classes", "--dir", dir(), "--year", "2027", "--yes"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The last output line is the summary and every earlier line is one class, so the
        // summary's classes count must equal the number of remaining lines.
        QStringList lines = r.out.trimmed().split(u'\n');
        const QString summary = lines.takeLast();
        QVERIFY2(summary.startsWith(QString("classes=%1 students=").arg(lines.size())),
                 qPrintable(summary));
        QVERIFY(lines.size() > 0);
        // Grade, then code order; codes are the year of entry and three digits.
        QString previous;
        for (const QString& line : lines) {
            const QStringList f = line.split(u'\t');
            QCOMPARE(f.size(), 3);
            QCOMPARE(f[0].size(), 7);
            // The first four digits are 2027 + 40 minus the grade field, e.g. a grade field of 41
            // gives 2026.
            QCOMPARE(f[0].left(4).toInt(), 2027 + 40 - f[1].toInt());
            const QString key = f[1] + f[0];
            // Grade and code joined into one key must strictly increase, which proves the order
            // and also that no class appears twice.
            QVERIFY(key > previous);
            previous = key;
        }

        r = report({"items", "--dir", dir(), "--year", "2027", "--yes", "--items", "身高,体重",
                    "--date", "2027-09-10", "--place", "Gym", "--method", "2"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString items = r.out.trimmed();
        const int classes = items.section("classes=", 1).toInt();
        QVERIFY(classes > 0);
        // Two items were named, so each class gets two rows: 10 classes would print rows=20
        // classes=10.
        QCOMPARE(items, QString("rows=%1 classes=%2").arg(classes * 2).arg(classes));

        const QString dest = m_dir.filePath("report.db");
        r = report({"apply", "--dir", dir(), "--year", "2027", "--grade", "2026"});
        // No destination has been given or stored yet, so apply refuses before exporting anything.
        QCOMPARE(r.exitCode, 1); // nothing tested yet
        QVERIFY(r.err.contains("请先测试教育部上报数据库是否连接成功!"));
        r = report({"apply", "--dir", dir(), "--year", "2027", "--grade", "2026", "--dest",
                    m_dir.filePath("missing.db")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("测试未通过,请检查目的数据库名是否正确!"));
        // A destination that fails the test is not created as an empty file by the attempt.
        QVERIFY(!QFile::exists(m_dir.filePath("missing.db")));
        QVERIFY(makeDestination(dest));
        r = report({"apply", "--dir", dir(), "--year", "2027", "--grade", "2026", "--dest", dest});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int students = r.out.section("students=", 1).section(' ', 0, 0).toInt();
        QVERIFY(students > 0);
        // Expects three item rows per exported student (50 students give item_rows=150), with ids
        // starting at 1 in the fresh destination and nobody left out.
        QVERIFY2(r.out.contains(QString("item_rows=%1 first_id=1 left_out=0").arg(students * 3)),
                 qPrintable(r.out));
        // The stored destination; the second export needs --again.
        r = report({"apply", "--dir", dir(), "--year", "2027", "--grade", "2026"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("再次转出将重复上报"));
        r = report({"apply", "--dir", dir(), "--year", "2027", "--grade", "2026", "--again"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The repeated export appends after the first one, so ids continue at students + 1.
        QVERIFY(r.out.contains(QString("first_id=%1").arg(students + 1)));

        const QString sheet = m_dir.filePath("sheet.xlsx");
        r = report({"national", "--dir", dir(), "--year", "2027", "--out", sheet});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(QFile::exists(sheet));
        QVERIFY2(r.out.startsWith("rows="), qPrintable(r.out));
        // Takes the number between "rows=" and the next blank as the total for all operators.
        const int all = r.out.section("rows=", 1).section(' ', 0, 0).toInt();
        QVERIFY(all > 0);
        // A teacher's rows only.
        r = report(
            {"national", "--dir", dir(), "--year", "2027", "--out", sheet, "--oper", "102001"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int mine = r.out.section("rows=", 1).section(' ', 0, 0).toInt();
        // Filtering by operator must give some rows but fewer than the unfiltered run.
        QVERIFY(mine > 0 && mine < all);
        // Filling the sheet just written: every row matched.
        const QString filled = m_dir.filePath("filled.xlsx");
        r = report({"national", "--dir", dir(), "--year", "2027", "--out", filled, "--into", sheet,
                    "--oper", "super"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The sheet was last written by the filtered run and so holds only that operator's rows;
        // filling it for all operators matches every one of those and reports the other all - mine
        // rows as missing.
        QVERIFY2(r.out.contains(QString(" unmatched=0 missing=%1").arg(all - mine)),
                 qPrintable(r.out));

        // A definition with an unknown format: refused naming its line, nothing written.
        const QString csv = m_dir.filePath("bad.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("列名,来源,格式,必填,下限,上限,性别\n学籍号,XH,text,是,,,\n身高,SG,cm,否,,,\n");
        f.close();
        const QString never = m_dir.filePath("never.xlsx");
        r = report(
            {"national", "--dir", dir(), "--year", "2027", "--out", never, "--template", csv});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("第3行"), qPrintable(r.err));
        // The refused template is caught before the output file is opened.
        QVERIFY(!QFile::exists(never));
    }
    // A mistyped year has no student to place: both tables and every class number stay.
    void yearWithoutStudentsRefused_data() { TestDatabase::addEngineRows(); }
    void yearWithoutStudentsRefused()
    {
        QFETCH(Dialect::Kind, engine);
        AdminInstallation demo(engine);
        AdminRun r = demo.makeDemo({"--students", "40"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A valid year is generated first so the refused runs below have existing tables to leave
        // untouched.
        r = demo.admin({"report", "classes", "--dir", "DIR", "--year", "2027", "--yes"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = demo.admin({"report", "items", "--dir", "DIR", "--year", "2027", "--yes"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList classes = demo.rows("select BJBH, NJBH, BJMC from BJB order by BJBH");
        const QStringList numbers = demo.rows("select ID, BH from XSB order by ID");
        const QString items = demo.value("select count(*) from CSXMB");
        QVERIFY(classes.size() > 0 && items.toInt() > 0);

        // A year with no students must fail with 1 and leave BJB, the XSB numbers and the CSXMB
        // count exactly as captured above.
        r = demo.admin({"report", "classes", "--dir", "DIR", "--year", "2072", "--yes"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("2072学年没有可编入班级信息表的学生,班级信息表未生成!\n"));
        r = demo.admin({"report", "items", "--dir", "DIR", "--year", "2072", "--yes"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("2072学年班级信息表中没有参加体测的班级,测试项目信息表未生成!\n"));
        QCOMPARE(demo.rows("select BJBH, NJBH, BJMC from BJB order by BJBH"), classes);
        QCOMPARE(demo.rows("select ID, BH from XSB order by ID"), numbers);
        QCOMPARE(demo.value("select count(*) from CSXMB"), items);
    }
    // The items named with blanks after the commas are the items selected; a place or an
    // equipment longer than its column is refused as every over-long text is, on both engines.
    void itemsOptionsChecked_data() { TestDatabase::addEngineRows(); }
    void itemsOptionsChecked()
    {
        QFETCH(Dialect::Kind, engine);
        AdminInstallation demo(engine);
        AdminRun r = demo.makeDemo({"--students", "40"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = demo.admin({"report", "classes", "--dir", "DIR", "--year", "2027", "--yes"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Blanks around the commas are trimmed, so only these two items end up in CSXMB.
        r = demo.admin({"report", "items", "--dir", "DIR", "--year", "2027", "--yes", "--items",
                        "身高, 体重 "});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int classes = r.out.section("classes=", 1).toInt();
        QVERIFY(classes > 0);
        QCOMPARE(r.out.trimmed(), QString("rows=%1 classes=%2").arg(classes * 2).arg(classes));
        QCOMPARE(demo.rows("select distinct XMMC from CSXMB order by XMMC"),
                 QStringList({"体重", "身高"}));

        // At 2 bytes per character, 25 characters are 50 bytes, the accepted limit; adding "x"
        // makes 51, the figure the error must report.
        const QString longest = QString(25, u'场'); // 50 bytes in the Chinese code page
        r = demo.admin({"report", "items", "--dir", "DIR", "--year", "2027", "--yes", "--place",
                        longest, "--equipment", longest});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList before = demo.rows("select ID, CSDD, CSQC from CSXMB order by ID");
        for (const QString& option : {QString("--place"), QString("--equipment")}) {
            r = demo.admin({"report", "items", "--dir", "DIR", "--year", "2027", "--yes", option,
                            longest + "x"});
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err, QString("“%1”的内容太长: 51 字节, 最多 50 字节\n")
                                .arg(option == "--place" ? "CSDD" : "CSQC"));
            // Each over-long value is refused without changing any CSXMB row.
            QCOMPARE(demo.rows("select ID, CSDD, CSQC from CSXMB order by ID"), before);
        }
    }
};

QTEST_MAIN(TestAdminReport)
#include "tst_admin_report.moc"
