/*
 * Runs the admin tool's teacher, students and regions commands on one demo installation with 50
 * students, and checks their output against the demo database. run inserts --dir after the first
 * two words, so each case names only the command and its options; value reads one field straight
 * from the database file. initTestCase must build the demo first. teacherAdd adds a teacher and
 * studentsSet changes students, and slots after them see those changes. Exit 2 marks arguments
 * refused before the database is used, and exit 1 a refusal by the data or the database.
 */
#include "support/admin_process.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// teacher add, students list / set and regions list on a demo installation.
class TestAdminPeople : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // For example, {"regions", "list"} becomes {"regions", "list", "--dir", folder}, and any
    // options follow the folder.
    AdminRun run(const QStringList& args, const QString& input = QString())
    {
        Q_UNUSED(input);
        return runAdmin(QStringList{args.first(), args.value(1), "--dir", m_dir.path()} +
                            args.mid(2),
                        m_dir.filePath("home"));
    }
    QString value(const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir.filePath("OrvaneDemo.db"));
        QString result = "<none>";
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                result = q.value(0).toString();
        }
        // Drops the last handle to the connection before removing it, as Qt requires.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("peek");
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const AdminRun demo =
            runAdmin({"demo", "--dir", m_dir.path(), "--students", "50"}, m_dir.filePath("home"));
        // Every slot below works on this demo.
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }

    // The demo's places and links: 34 provinces, 河北's 11 cities, students from them, every
    // college and operator at the top (PID -1).
    void demoRows()
    {
        QCOMPARE(value("SELECT COUNT(*) FROM SYB WHERE PID = -1"), QString("34"));
        QCOMPARE(value("SELECT COUNT(*) FROM SYB WHERE PID = 130000"), QString("11"));
        // DQ holds the region key as text, so the keys are cast to match. All 50 students come
        // from a city under 130000.
        QCOMPARE(value("SELECT COUNT(*) FROM XSB WHERE DQ IN (SELECT CAST(ID AS TEXT) FROM SYB "
                       "WHERE PID = 130000)"),
                 QString("50"));
        QCOMPARE(value("SELECT COUNT(*) FROM CZYB WHERE PID <> -1"), QString("0"));
        // Only rows with XY set and ZY empty are checked; rows with ZY set may have a parent.
        QCOMPARE(value("SELECT COUNT(*) FROM XYZYB WHERE XY IS NOT NULL AND ZY IS NULL AND "
                       "PID <> -1"),
                 QString("0"));
    }

    void regionsList()
    {
        const AdminRun r = run({"regions", "list"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.out.trimmed().split('\n');
        // 34 provinces, the 11 cities of 130000 indented under it, and the total line.
        QCOMPARE(lines.size(), 34 + 11 + 1);
        // Cities follow their province: index 2 is 130000, indexes 3 to 13 are its 11 cities, and
        // index 14 is the next province.
        QCOMPARE(lines.mid(0, 5), (QStringList{"110000 北京市", "120000 天津市", "130000 河北省",
                                               "  130100 石家庄市", "  130200 唐山市"}));
        QCOMPARE(lines[13], QString("  131100 衡水市"));
        QCOMPARE(lines[14], QString("140000 山西省"));
        // The total counts 45 regions, not the 46 output lines.
        QCOMPARE(lines.last(), QString("共45个"));
    }

    void teacherAdd()
    {
        // The key the tool should pick when --id is not given: one past the largest.
        const int next = value("SELECT MAX(ID) FROM JSB").toInt() + 1;
        AdminRun r = run({"teacher", "add", "--name", "赵六", "--sex", "男"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QString("teacher ID=%1 XM=赵六 XB=男").arg(next));
        // An existing key is refused with exit 1, and nothing is added.
        r = run({"teacher", "add", "--name", "钱七", "--id", "102001"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed(), QString("教师编号102001已存在!"));
        // Ten Chinese characters pass argument checking but do not fit the name column.
        r = run({"teacher", "add", "--name", "超长的名字超长的名字"});
        QCOMPARE(r.exitCode, 1); // too long for the column: the database refuses
        // This holds while the keys run from 102001 without gaps. With next = 102006 there are 6
        // rows, counting the one just added.
        QCOMPARE(value("SELECT COUNT(*) FROM JSB"), QString::number(next - 102000));
        // Each is refused with exit 2: a key of five or seven digits, a sex outside the list, a
        // missing, empty or blank name, an unknown option, or an unknown subcommand.
        for (const QStringList& bad :
             {QStringList{"teacher", "add", "--name", "孙八", "--id", "12345"},
              QStringList{"teacher", "add", "--name", "孙八", "--id", "1020099"},
              QStringList{"teacher", "add", "--name", "孙八", "--sex", "M"},
              QStringList{"teacher", "add", "--sex", "男"},
              QStringList{"teacher", "add", "--name", "", "--sex", "男"},
              QStringList{"teacher", "add", "--name", "  "},
              QStringList{"teacher", "add", "--name", "孙八", "--age", "30"},
              QStringList{"teacher", "remove", "--name", "孙八"}}) {
            r = run(bad);
            QVERIFY2(r.exitCode == 2, qPrintable(bad.join(' ') + ": " + r.err));
        }
        // None of the refused calls added a row.
        QCOMPARE(value("SELECT COUNT(*) FROM JSB"), QString::number(next - 102000));
    }

    void studentsList()
    {
        AdminRun r = run({"students", "list", "--all"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.first(), QString("学号\t姓名\t性别\t入学年度\t层次\t学院\t班级\t是否在校"));
        // A header, 50 rows in ID order and the total line make 52.
        QCOMPARE(lines.size(), 52);
        QCOMPARE(lines.last(), QString("共50个"));
        QVERIFY(lines[1].startsWith("202600001\t"));
        QVERIFY(lines[50].startsWith("202600050\t"));

        r = run({"students", "list", "--grade", "2026", "--level", "本科", "--class", "中文261班"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        lines = r.out.trimmed().split('\n');
        // Column 6 is 班级, and every row between the header and the total must be in the class
        // asked for.
        for (const QString& line : lines.mid(1, lines.size() - 2))
            QVERIFY2(line.section('\t', 6, 6) == "中文261班", qPrintable(line));
        QCOMPARE(lines.last(),
                 QString("共%1个").arg(value("SELECT COUNT(*) FROM XSB WHERE BJ = '中文261班'")));

        r = run({"students", "list", "--id", "202600007"});
        // Header, the one student, and the total.
        QCOMPARE(r.out.trimmed().split('\n').size(), 3);

        r = run({"students", "list", "--grade", "1999"});
        QCOMPARE(r.exitCode, 0);
        // No match is not an error: exit 0, a notice on stderr and a total of 0.
        QCOMPARE(r.err.trimmed(), QString("没有查到相应记录!"));
        QCOMPARE(r.out.trimmed().split('\n').last(), QString("共0个"));

        // Refused with exit 2: a year not in digits, --all combined with a filter, or no filter at
        // all.
        for (const QStringList& bad : {QStringList{"students", "list", "--grade", "二〇二六"},
                                       QStringList{"students", "list", "--all", "--level", "大专"},
                                       QStringList{"students", "list", "--all", "--grade", "2026"},
                                       QStringList{"students", "list"}}) {
            r = run(bad);
            QVERIFY2(r.exitCode == 2, qPrintable(bad.join(' ') + ": " + r.err));
        }
    }

    void studentsSet()
    {
        const QString cls = "数学261班";
        const QString inClass = value("SELECT COUNT(*) FROM XSB WHERE BJ = '数学261班'");
        QVERIFY(inClass.toInt() > 0);
        // Sets three fields on every 2026 student of one class; the output reports how many rows
        // changed.
        AdminRun r = run({"students", "set", "--grade", "2026", "--class", cls, "ZX=否",
                          "SJ=2027-07-01", "DQ=130500"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), "changed=" + inClass);
        QCOMPARE(value("SELECT COUNT(*) FROM XSB WHERE ZX = '否' AND DQ = '130500'"), inClass);
        // The same again changes nothing.
        r = run({"students", "set", "--grade", "2026", "--class", cls, "ZX=否"});
        // Rows that already hold the value are not counted.
        QCOMPARE(r.out.trimmed(), QString("changed=0"));
        r = run({"students", "list", "--all", "--class", cls});
        // Index 1 is the first student under the header, and 是否在校 is the last column.
        QVERIFY(r.out.split('\n').value(1).endsWith("\t否"));

        // A region that is not in the table: refused, nothing written.
        r = run({"students", "set", "--all", "ZX=是", "DQ=999900"});
        // The whole set is refused, so ZX=是 was not applied either and the count of 否 stays.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("999900"));
        QCOMPARE(value("SELECT COUNT(*) FROM XSB WHERE ZX = '否'"), inClass);
        // A class name longer than the column: refused with the field and why, nothing written.
        r = run({"students", "set", "--all", "ZX=是", "BJ=中文系汉语言文学261班"});
        QCOMPARE(r.exitCode, 1);
        // Nine Chinese characters and three digits count as 21 bytes here, two per Chinese
        // character, which is above the column's 18.
        QCOMPARE(r.err.trimmed(), QString("“班级”的内容太长: 21 字节, 最多 18 字节"));
        QCOMPARE(value("SELECT COUNT(*) FROM XSB WHERE ZX = '否'"), inClass);
        // Each is refused in argument checking with exit 2, so nothing reaches the database.
        for (const QStringList& bad : {QStringList{"students", "set", "--all", "ZX=也许"},
                                       QStringList{"students", "set", "--all", "BZK=大专"},
                                       QStringList{"students", "set", "--all", "SJ=2027-13-01"},
                                       QStringList{"students", "set", "--all", "SJ=2027/07/01"},
                                       QStringList{"students", "set", "--all", "DQ=石家庄"},
                                       QStringList{"students", "set", "--all", "XM=张三"},
                                       QStringList{"students", "set", "--all"}}) {
            r = run(bad);
            QVERIFY2(r.exitCode == 2, qPrintable(bad.join(' ') + ": " + r.err));
        }
    }
};

QTEST_MAIN(TestAdminPeople)
#include "tst_admin_people.moc"
