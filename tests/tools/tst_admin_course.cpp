/*
 * Drives the admin tool's weights and class subcommands against one demo installation, built in
 * initTestCase and shared by every case, and checks the output against the SQLite file read
 * directly. admin inserts --dir and the installation path after the first two words and runs the
 * tool with the same home folder each time. one opens a short-lived connection, reads the first
 * cell of a query and closes again. Because the database is shared, addChangeAndList reads the
 * class count first, and refusals compares class totals before and after each run.
 */
#include "support/admin_process.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// orvane-admin weights and class on a demo installation.
class TestAdminCourse : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    AdminRun admin(const QStringList& args)
    {
        QStringList words = args;
        // Inserting at positions 2 and 3 requires every call to start with a command and an
        // action; for example, {"class","list"} becomes class list --dir <path>.
        words.insert(2, "--dir");
        words.insert(3, m_dir.path());
        // m_dir/home is passed to every run, the same folder initTestCase uses.
        return runAdmin(words, m_dir.filePath("home"));
    }

    QString one(const QString& sql)
    {
        // Each call adds and then removes the connection named check, so repeated calls do not
        // clash over the name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(m_dir.filePath("OrvaneDemo.db"));
        // (none) is returned when the database will not open, the query fails or it yields no row.
        QString out = "(none)";
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                out = q.value(0).toString();
        }
        // The handle is reset before removeDatabase so no QSqlDatabase copy still uses the
        // connection when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const AdminRun demo =
            runAdmin({"demo", "--dir", m_dir.path(), "--students", "0"}, m_dir.filePath("home"));
        // Every case depends on this demo, so a failure here reports the tool's stderr.
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }

    void weightsList()
    {
        const AdminRun r = admin({"weights", "list"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The output is a header line, one line per weight and a closing count line. So the count
        // is lines.size() - 2, and it must equal the number of rows in BZB.
        const QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.first(), QString("ID\tKB\tNR\tBZ\tSSNJ\tMark\tNJBZ"));
        QCOMPARE(lines.last(), QString("共%1个").arg(lines.size() - 2));
        QCOMPARE(lines.size() - 2, one("SELECT COUNT(*) FROM BZB").toInt());
        QVERIFY(lines.contains("203005\t基础课\t基础篮球\t0.3\t一年级上期\t1\t1A"));
        // lines[1] is the first data row after the header and must begin with 203001.
        QCOMPARE(lines[1].section('\t', 0, 0), QString("203001"));
        // The demo's weights: fitness test and attendance for every grade mark.
        for (const char* mark : {"1A", "1B", "2A", "2B", "34", "C", "X", "B"}) {
            // Each grade mark must have exactly one fitness row with Mark 2 and one attendance row
            // with Mark 3.
            QCOMPARE(one(QString("SELECT COUNT(*) FROM BZB WHERE Mark = '2' AND NR = '体标测验' "
                                 "AND NJBZ = '%1'")
                             .arg(mark)),
                     QString("1"));
            QCOMPARE(one(QString("SELECT COUNT(*) FROM BZB WHERE Mark = '3' AND NR = '出勤与表现' "
                                 "AND NJBZ = '%1'")
                             .arg(mark)),
                     QString("1"));
        }
        // An unknown action and an unknown option both give 2.
        QCOMPARE(admin({"weights", "show"}).exitCode, 2);
        QCOMPARE(admin({"weights", "list", "--all"}).exitCode, 2);
    }

    void addChangeAndList()
    {
        // The teacher's class count is read first because the new key depends on it.
        const QString before = one("SELECT COUNT(*) FROM XZBB WHERE JSID = 102001");
        const AdminRun add = admin({"class", "add", "--teacher", "102001", "--name", "计科261班",
                                    "--term", "202703", "--courses", "203005,203010"});
        QVERIFY2(add.exitCode == 0, qPrintable(add.err));
        // The key is 102001 followed by a four-digit serial. With no earlier classes it is
        // 1020010001; with three it is 1020010004.
        const QString key = QString::number(1020010001LL + before.toLongLong());
        QCOMPARE(add.out.trimmed(),
                 QString("class ID=%1 MC=计科261班 JSID=102001 JSXM=王建国 XQ=202703 XN=2027 "
                         "KCID=203005;203010; KC=基础篮球;体标测验;")
                     .arg(key));
        // The stored row is checked separately from the printed line, so the output and the
        // database must both agree.
        QCOMPARE(one("SELECT MC || '|' || JSXM || '|' || KCID || '|' || KC || '|' || XQ || '|' || "
                     "XN FROM XZBB WHERE ID = " +
                     key),
                 QString("计科261班|王建国|203005;203010;|基础篮球;体标测验;|202703|2027"));

        // A grade-34 category first: the attendance row of mark 34, the notice on stderr.
        const AdminRun narrowed =
            admin({"class", "courses", "--class", key, "--courses", "203013,203005"});
        QVERIFY2(narrowed.exitCode == 0, qPrintable(narrowed.err));
        QVERIFY(narrowed.err.contains("三四年级只显示'出勤与表现'..."));
        QVERIFY(narrowed.out.contains("KCID=203014; KC=出勤与表现;"));
        const AdminRun changed = admin({"class", "courses", "--class", key, "--courses", "203006"});
        QCOMPARE(changed.exitCode, 0);
        // A second change replaces the courses entirely, so the line ends with the single new
        // course.
        QVERIFY(changed.out.trimmed().endsWith("KCID=203006; KC=基础排球;"));

        const AdminRun list = admin({"class", "list", "--teacher", "102001", "--term", "202703"});
        QCOMPARE(list.exitCode, 0);
        // Filtering by teacher and term must show just this class, printed exactly as the last
        // change printed it, followed by 共1个.
        QCOMPARE(list.out.trimmed().split('\n'), (QStringList{changed.out.trimmed(), "共1个"}));
        const AdminRun all = admin({"class", "list"});
        // Without filters, the last line counts every class in XZBB.
        QCOMPARE(all.out.trimmed().split('\n').last(),
                 QString("共%1个").arg(one("SELECT COUNT(*) FROM XZBB")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // This message uses \r\n line breaks and must appear exactly as a substring of stderr.
        const QString term = "学期录入不规范，请重新录入!\r\n如学期为上半年,则输入年份+03,如200503"
                             "\r\n如学期为下半年,则输入年份+09,如200509";
        const QStringList base = {"class", "add", "--teacher", "102001", "--name", "x"};
        // Lookups of an unknown teacher, category or class and too many courses give 1. Malformed
        // terms, options and usage give 2.
        QTest::newRow("unknown teacher")
            << QStringList{"class", "add", "--teacher", "102099", "--name", "x", "--term", "202709"}
            << 1 << "教师编号不存在: 102099";
        QTest::newRow("unknown category")
            << base + QStringList{"--term", "202709", "--courses", "203005,209999"} << 1
            << "课程比重索引号有误: 209999";
        QTest::newRow("five courses") << base + QStringList{"--term", "202709", "--courses",
                                                            "203005,203006,203007,203008,203010"}
                                      << 1 << "所选项目太多,无法保存!";
        // A month other than 03 or 09 and a five-digit term are both rejected with the same
        // message.
        QTest::newRow("term July") << base + QStringList{"--term", "200507"} << 2 << term;
        QTest::newRow("term short") << base + QStringList{"--term", "20059"} << 2 << term;
        QTest::newRow("unknown option") << base + QStringList{"--term", "202709", "--colour", "x"}
                                        << 2 << "unknown option --colour";
        QTest::newRow("missing value")
            << base + QStringList{"--term"} << 2 << "option --term needs a value";
        QTest::newRow("no name") << QStringList{"class",  "add",    "--teacher",
                                                "102001", "--term", "202709"}
                                 << 2 << "usage";
        QTest::newRow("course not a number")
            << base + QStringList{"--term", "202709", "--courses", "2030a"} << 2 << "--courses";
        QTest::newRow("unknown class")
            << QStringList{"class", "courses", "--class", "1", "--courses", "203005"} << 1
            << "体育部班级不存在: 1";
        QTest::newRow("unknown action") << QStringList{"class", "drop"} << 2 << "usage";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // COUNT and SUM of the IDs together show whether a refused run added or removed a class.
        const QString before = one("SELECT COUNT(*) || '/' || SUM(ID) FROM XZBB");
        const AdminRun r = admin(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refusal prints nothing on stdout; its message goes only to stderr.
        QCOMPARE(r.out, QString());
        QCOMPARE(one("SELECT COUNT(*) || '/' || SUM(ID) FROM XZBB"), before);
    }
};

QTEST_MAIN(TestAdminCourse)
#include "tst_admin_course.moc"
