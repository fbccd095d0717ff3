/*
 * Drives the orvane-admin "term marks" command against one demo installation in a temporary
 * folder, and checks both its printed summary and the rows it leaves in RCCJB (daily sheet) and
 * BXCQCJB (attendance sheet). initTestCase builds the demo once, empties both tables and seeds
 * four daily rows and two attendance rows. QtTest runs the slots in declaration order, so later
 * slots see earlier slots' writes: refusalsWriteNothing snapshots RCCJB as dailySheetTwice left
 * it. The helpers launch the tool, write a CSV, and open a short-lived "check" SQLite connection
 * to run SQL or read rows back.
 */
#include "support/admin_process.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// orvane-admin term marks on a demo installation: a teacher's sheet into the term's rows.
class TestAdminTermMarks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Kind is the sheet option ("--daily" or "--attendance") and file the sheet's path; the term
    // defaults to the seeded autumn term 202609, and every run shares the same --dir and home
    // folder.
    AdminRun marks(const QString& kind, const QString& file, const QString& term = "202609")
    {
        return runAdmin({"term", "marks", "--dir", m_dir.path(), "--term", term, kind, file},
                        m_dir.filePath("home"));
    }

    // Writes the text as UTF-8 under the temp folder and returns the path even when the file could
    // not be opened; in that case nothing is written and the tool's own error shows up later.
    QString sheet(const QString& name, const QString& text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
        return path;
    }

    // Returns false when the database will not open or the statement fails; && skips the statement
    // when opening fails.
    bool exec(const QString& sql)
    {
        // exec and rows both use the connection name "check" and remove it before returning, so at
        // most one such connection exists at a time.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(m_dir.filePath("OrvaneDemo.db"));
        bool ok = db.open() && QSqlQuery(db).exec(sql);
        // The handle is dropped before removeDatabase, because Qt warns about and keeps a
        // connection that a live QSqlDatabase still refers to.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        return ok;
    }

    // The rows' columns as "a|b|c" lines in key order.
    QString rows(const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(m_dir.filePath("OrvaneDemo.db"));
        QStringList out;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QStringList cells;
                    for (int c = 0; c < q.record().count(); ++c)
                        cells << (q.value(c).isNull() ? "NULL" : q.value(c).toString());
                    out << cells.join('|');
                }
            }
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        // Yields an empty string when the database will not open, the query fails or no row
        // matches.
        return out.join('\n');
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A demo with no students; only the rows seeded below matter to the tests.
        const AdminRun demo =
            runAdmin({"demo", "--dir", m_dir.path(), "--students", "0"}, m_dir.filePath("home"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        // 203005 基础篮球 weighs 0.3 in the demo.
        QVERIFY(exec("DELETE FROM RCCJB"));
        QVERIFY(exec("DELETE FROM BXCQCJB"));
        // Rows 0001 and 0003 are 基础篮球 in term 202609, and 0003 carries the memo '旧'. Row 0002 is
        // the course the tests treat as a placeholder. The last row belongs to term 202603 and
        // later shows that another term's row is refused.
        QVERIFY(exec("INSERT INTO RCCJB (ID, XH, JSID, LBID, KCMC, NJBZ, XQ, XN, MEMO) VALUES "
                     "('102001.202609.0001', 'S1', 102001, 203005, '基础篮球', '1A', 202609, "
                     "2027, NULL), "
                     "('102001.202609.0002', 'S2', 102001, 203005, '出勤与表现', '34', 202609, "
                     "2027, NULL), "
                     "('102001.202609.0003', 'S3', 102001, 203005, '基础篮球', '1A', 202609, "
                     "2027, '旧'), "
                     "('102001.202603.0001', 'S1', 102001, 203005, '基础篮球', '1A', 202603, "
                     "2026, NULL)"));
        // BZ 0.2 is the factor in the attendance score: (CJ − JF) × 0.2.
        QVERIFY(exec("INSERT INTO BXCQCJB (ID, XH, JSID, CJ, BZ, DF, XQ, XN) VALUES "
                     "('102001.202609.0001', 'S1', 102001, 100, 0.2, 20, 202609, 2027), "
                     "('102001.202609.0002', 'S2', 102001, 100, 0.2, 20, 202609, 2027)"));
    }

    void wrongArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        // Each row replaces the term and sheet arguments; 202605 is a term the tool rejects as
        // malformed.
        QTest::newRow("malformed term")
            << QStringList{"--term", "202605", "--daily", "a.csv"} << "学期录入不规范，请重新录入!";
        QTest::newRow("both sheets")
            << QStringList{"--term", "202609", "--daily", "a.csv", "--attendance", "b.csv"}
            << "usage:";
        QTest::newRow("no sheet") << QStringList{"--term", "202609"} << "usage:";
        QTest::newRow("unknown option")
            << QStringList{"--term", "202609", "--daily", "a.csv", "--all"} << "unknown option";
        QTest::newRow("not a sheet")
            << QStringList{"--term", "202609", "--daily", "a.txt"} << ".csv, .xlsx or .xls";
    }
    void wrongArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        // --dir names a folder that is never created; every row still expects exit code 2 and its
        // own message.
        const AdminRun r =
            runAdmin(QStringList{"term", "marks", "--dir", m_dir.filePath("none")} + args,
                     m_dir.filePath("home"));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void dailySheetTwice()
    {
        // Field names; an empty cell clears, a placeholder's mark becomes 0.
        const QString file = sheet("daily.csv", "ID,CJ,MEMO\n"
                                                "102001.202609.0001,85,好\n"
                                                "102001.202609.0002,90,\n"
                                                "102001.202609.0003,,\n");
        // The first load changes all three rows and counts row 0002 as the one placeholder.
        AdminRun r = marks("--daily", file);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(),
                 QString("marks term=202609 table=RCCJB changed=3 unchanged=0 placeholders=1"));
        QCOMPARE(r.err, QString());
        // Row 0001: DF = 85 × 0.3 = 25.5. Row 0002: its sheet mark of 90 is stored as 0 with DF 0,
        // because it is a placeholder. Row 0003: the empty mark leaves CJ and DF NULL, and the
        // empty memo clears '旧'.
        QCOMPARE(rows("SELECT CJ, DF, MEMO FROM RCCJB WHERE XQ = 202609 ORDER BY ID"),
                 QString("85|25.5|好\n0|0|NULL\nNULL|NULL|NULL"));
        // Loading the same sheet again changes nothing: all three rows come back unchanged, and
        // the placeholder is still counted.
        r = marks("--daily", file);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(),
                 QString("marks term=202609 table=RCCJB changed=0 unchanged=3 placeholders=1"));

        // Captions; a column the sheet lacks (备注) is left alone; a mark above 100 is loaded
        // with a warning.
        r = marks("--daily",
                  sheet("captions.csv", "索引号,学号,成绩\n102001.202609.0003,S3,120\n"));
        QCOMPARE(r.exitCode, 0);
        // A mark of 120 is outside 0–100; it is still loaded and only warned about on stderr, with
        // exit code 0.
        QCOMPARE(r.err.trimmed(), QString("row 2: warning 成绩超出0-100"));
        QCOMPARE(r.out.trimmed(),
                 QString("marks term=202609 table=RCCJB changed=1 unchanged=0 placeholders=0"));
        // 120 × 0.3 = 36.
        QCOMPARE(rows("SELECT CJ, DF FROM RCCJB WHERE ID = '102001.202609.0003'"),
                 QString("120|36"));
        // Row 0001 is absent from the captions sheet, and the memo 好 from the first load is still
        // there.
        QCOMPARE(rows("SELECT MEMO FROM RCCJB WHERE ID = '102001.202609.0001'"), QString("好"));

        // A placeholder's mark cleared in the sheet stays 0, as the window leaves it.
        r = marks("--daily", sheet("cleared.csv", "ID,CJ\n102001.202609.0002,\n"));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(rows("SELECT CJ, DF FROM RCCJB WHERE ID = '102001.202609.0002'"), QString("0|0"));
    }

    void refusalsWriteNothing()
    {
        // Snapshot of every RCCJB row, compared after the refused loads.
        const QString before = rows("SELECT ID, CJ, DF, MEMO FROM RCCJB ORDER BY ID");
        // The whole table as orvane-admin exports it: the other term's row is not the term's.
        const QString exported = m_dir.filePath("rccjb.xlsx");
        // The export holds all four rows, the 202603 one included.
        const AdminRun e =
            runAdmin({"export", "--dir", m_dir.path(), "--table", "RCCJB", "--out", exported},
                     m_dir.filePath("home"));
        QVERIFY2(e.exitCode == 0, qPrintable(e.err));
        AdminRun r = marks("--daily", exported);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed().split('\n'),
                 (QStringList{"row 2: 学期202609中没有索引号为102001.202603.0001的日常成绩记录",
                              "nothing was written"}));
        // A refused load prints no summary line.
        QCOMPARE(r.out, QString());
        // The same sheet is the term's own rows in the spring term: nothing changes there.
        r = marks("--daily", exported, "202603");
        QCOMPARE(r.exitCode, 1);

        // Row 2 is valid but is not written, because rows 3 and 4 fail. Every failing row is
        // reported before the final "nothing was written".
        r = marks("--daily", sheet("bad.csv", "ID,CJ\n102001.202609.0001,80\n"
                                              "102001.209909.0001,80\n"
                                              "102001.202609.0003,8五\n"));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed().split('\n'),
                 (QStringList{"row 3: 学期202609中没有索引号为102001.209909.0001的日常成绩记录",
                              "row 4: 录入的成绩中有非法字符!", "nothing was written"}));
        // Neither refused load touched the table.
        QCOMPARE(rows("SELECT ID, CJ, DF, MEMO FROM RCCJB ORDER BY ID"), before);

        // A sheet with no ID or 索引号 column cannot name its rows and is refused.
        r = marks("--daily", sheet("noid.csv", "XH,CJ\nS1,80\n"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("nothing was written"));
    }

    void attendanceSheet()
    {
        // Captions with 减分: (100 − 5) × 0.2; a mark with its deduction: (90 − 5) × 0.2.
        AdminRun r = marks("--attendance", sheet("cq.csv", "索引号,成绩,减分,备注\n"
                                                           "102001.202609.0001,100,5,迟到\n"
                                                           "102001.202609.0002,90,5,\n"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(),
                 QString("marks term=202609 table=BXCQCJB changed=2 unchanged=0 placeholders=0"));
        // The attendance score is (CJ − JF) × BZ, with JF taken from 减分: (100 − 5) × 0.2 = 19 and
        // (90 − 5) × 0.2 = 17. The empty 备注 cell leaves MEMO NULL.
        QCOMPARE(rows("SELECT CJ, JF, DF, MEMO FROM BXCQCJB ORDER BY ID"),
                 QString("100|5|19|迟到\n90|5|17|NULL"));

        const QString before = rows("SELECT CJ, JF, DF FROM BXCQCJB ORDER BY ID");
        // Each row fails differently. A negative deduction is a wrong mark, a non-number is an
        // illegal character, and 0003 exists in RCCJB but not in BXCQCJB.
        r = marks("--attendance", sheet("cqbad.csv", "ID,JF\n102001.202609.0001,-1\n"
                                                     "102001.202609.0002,x\n"
                                                     "102001.202609.0003,1\n"));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed().split('\n'),
                 (QStringList{"row 2: 录入的成绩有误!", "row 3: 录入的成绩中有非法字符!",
                              "row 4: 学期202609中没有索引号为102001.202609.0003的表现出勤成绩记录",
                              "nothing was written"}));
        // None of the three rows was applied, not even partly.
        QCOMPARE(rows("SELECT CJ, JF, DF FROM BXCQCJB ORDER BY ID"), before);
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAdminTermMarks)
#include "tst_admin_term_marks.moc"
