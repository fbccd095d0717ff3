// orvane-admin term place, generate and counts on a demo installation.

#include "data/data_module.h"
#include "engine/roster_placement.h"
#include "support/admin_process.h"
#include "support/test_database.h"
#include "term_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Drives the admin program's term sub-commands (place, generate and counts) as separate processes
// on a demo installation, and checks exit codes, printed lines and the database afterwards.
// initTestCase builds one demo installation of 240 students in a temporary directory, and all
// slots but the PostgreSQL one work on it in declaration order, each depending on what the last
// left. generateAndCount expects the two roster rows place() wrote, and twoRunsAtOnce first
// deletes the roster row generateAndCount altered and empties the three score tables. The one()
// helper reads or changes the demo database through a short-lived SQLite connection between runs.
// twoRunsAtOnceOnPostgres builds its own installation and database, so it shares nothing with the
// other slots.
class TestTermAdmin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Directory of the demo installation inside the temporary directory.
    QString dir() const { return m_dir.filePath("demo"); }
    // Home directory given to every admin run; the QProcess runs below set it as XDG_CONFIG_HOME
    // themselves.
    QString home() const { return m_dir.filePath("home"); }
    // Prefixes "term", so callers pass only the sub-command and its options.
    AdminRun term(QStringList args) { return runAdmin(QStringList{"term"} + args, home()); }

    // Returns the first column of the first row as text. It is empty when the database does not
    // open, when there is no row, or when a statement such as UPDATE or DELETE succeeds without a
    // result; the tests use that emptiness as success. A failed statement gives "error: " and the
    // driver's text.
    QString one(const QString& sql)
    {
        // Each call adds the named connection again; it is removed before returning, so the name
        // is free for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "term-admin");
        db.setDatabaseName(QDir(dir()).filePath("OrvaneDemo.db"));
        QString out;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                out = q.value(0).toString();
            else if (q.lastError().isValid())
                out = "error: " + q.lastError().text();
        }
        // Drops the last handle first, so removeDatabase can close the connection rather than
        // leave it in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("term-admin");
        return out;
    }

    // Writes the bytes under the temporary directory, replacing any file of that name, and returns
    // the full path for the command line.
    QString file(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private Q_SLOTS:
    // Placement sheets saved as .xls by LibreOffice and gnumeric: keys from formulas and keys
    // stored as text are read; the error value in the NOTE column does not block them.
    void placementSheetFromSpreadsheetPrograms_data()
    {
        // One row per program; the name is also the folder of the fixture workbook.
        QTest::addColumn<QString>("program");
        QTest::newRow("libreoffice") << "libreoffice";
        QTest::newRow("gnumeric") << "gnumeric";
    }
    void placementSheetFromSpreadsheetPrograms()
    {
        QFETCH(QString, program);
        QList<PlacementRow> rows;
        QString error;
        // Reads the saved workbook directly, without the admin program; on failure the reader's
        // error text becomes the failure message.
        QVERIFY2(ReadPlacementSheet(QStringLiteral(ORVANE_FIXTURES "/workbooks/") + program +
                                        "/place.xls",
                                    rows, &error),
                 qPrintable(error));
        QStringList read;
        for (const PlacementRow& row : std::as_const(rows))
            read << QString("%1 %2 %3 %4").arg(row.fileRow).arg(row.xh, row.peClass, row.category);
        QCOMPARE(read, (QStringList{"2 2027000001 103001 203005", "3 2027000002 103001 203005"}));
    }

    // Qt Test calls this before any test function, wherever it is declared, so every slot after it
    // finds the demo installation.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 240 students; a non-zero exit shows the demo run's stderr.
        const AdminRun demo = runAdmin({"demo", "--dir", dir(), "--students", "240"}, home());
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }

    // Wrong arguments are refused before the database is opened, with exit code 2.
    void wrongArguments_data()
    {
        // An empty err only requires some text on stderr; otherwise the trimmed stderr must match
        // exactly.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        const QString termText =
            "学期录入不规范，请重新录入! 如学期为上半年,则输入年份+03,如200503 "
            "如学期为下半年,则输入年份+09,如200509";
        QTest::newRow("no sub-command") << QStringList{"bogus"} << "";
        QTest::newRow("unknown option")
            << QStringList{"counts", "--dir", "x", "--term", "202609", "--now"} << "";
        QTest::newRow("missing value") << QStringList{"counts", "--dir", "x", "--term"} << "";
        // The three malformed terms (wrong month digits, five digits, four digits) all give the
        // same full refusal text.
        QTest::newRow("term 200507")
            << QStringList{"generate", "--dir", "x", "--term", "200507"} << termText;
        QTest::newRow("term 20059")
            << QStringList{"counts", "--dir", "x", "--term", "20059"} << termText;
        QTest::newRow("place term")
            << QStringList{"place", "--dir", "x", "--term", "2005", "f.csv"} << termText;
        // The teacher number must parse as a number, so "wang" is an argument error, not a data
        // error.
        QTest::newRow("teacher not a number")
            << QStringList{"generate", "--dir", "x", "--term", "202609", "--teacher", "wang"} << "";
        QTest::newRow("place without file")
            << QStringList{"place", "--dir", "x", "--term", "202609"} << "";
    }
    void wrongArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        // Exit code 2 marks an argument error; data refusals below exit with 1.
        const AdminRun r = term(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
        if (!err.isEmpty())
            QCOMPARE(r.err.trimmed(), err);
        // Every row names the directory "x", so its absence shows the refusal came before anything
        // was created.
        QVERIFY(!QFile::exists("x"));
    }

    // The registrar's sheet: every row checked first; then added, changed or left as it is.
    void place()
    {
        // The unplaced class of teacher 102001 (his first) and a student of it.
        const QString cls = one("SELECT MIN(ID) FROM XZBB WHERE JSID=102001");
        // The class's name is what XSB.BJ holds, so students are looked up by name, not by class
        // number.
        const QString className = one("SELECT MC FROM XZBB WHERE ID=" + cls);
        const QString student = one("SELECT MIN(ID) FROM XSB WHERE BJ='" + className + "'");
        // student and other are the lowest and highest numbers in the class; good.csv adds two
        // rows only if they differ.
        const QString other = one("SELECT MAX(ID) FROM XSB WHERE BJ='" + className + "'");
        // The class must have no roster rows yet, or the good sheet would not report added=2.
        QCOMPARE(one("SELECT COUNT(*) FROM HMCB WHERE XZBID=" + cls), QString("0"));
        const QString rosterBefore = one("SELECT COUNT(*) FROM HMCB");
        // The highest roster key of teacher 102001, from which the new row's serial is predicted.
        const QString lastKey = one("SELECT MAX(ID) FROM HMCB WHERE JSID=102001");

        // The header is row 1, so the data rows are 2 to 6. Row 2 is valid; row 3 has an unknown
        // student; row 4 repeats row 2; row 5 names class 999; row 6 names category 1. Errors come
        // only for rows 3 to 6, then "nothing was written".
        const QString bad = file("bad.csv", QString("学号,体育系内部班级索引号,课程索引\n"
                                                    "%1,%2,203002\n"
                                                    "NOPE,%2,203002\n"
                                                    "%1,%2,203002\n"
                                                    "%1,999,203002\n"
                                                    "%3,%2,1\n")
                                                .arg(student, cls, other)
                                                .toUtf8());
        AdminRun r = term({"place", "--dir", dir(), "--term", "202609", bad});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(
            r.err.trimmed().split('\n'),
            QStringList({"row 3: 学生信息表中没有此学号NOPE 请将该学号的信息在学生表中录入完成",
                         "row 4: 学号" + student + "在体育部班级" + className + "中重复!",
                         "row 5: 体育部班级表中没有此班级999", "row 6: 课程比重库中没有此课程类别1",
                         "nothing was written"}));
        // An unchanged roster count shows that even valid row 2 was not written.
        QCOMPARE(one("SELECT COUNT(*) FROM HMCB"), rosterBefore);
        // A class of another term is refused.
        r = term({"place", "--dir", dir(), "--term", "202703",
                  file("term.csv",
                       QString("XH,XZBID,LBID\n%1,%2,203002\n").arg(student, cls).toUtf8())});
        // A class outside the given term is a data refusal (exit 1), reported against its sheet
        // row 2.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("row 2: 所选体育部班级不属于学期202703!"), qPrintable(r.err));

        // Short column names are accepted as well as the long header of bad.csv.
        const QString good = file("good.csv", QString("XH,XZBID,LBID\n%1,%2,203002\n%3,%2,203002\n")
                                                  .arg(student, cls, other)
                                                  .toUtf8());
        r = term({"place", "--dir", dir(), "--term", "202609", good});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QString("placed term=202609 added=2 changed=0 unchanged=0"));
        // Keyed with the class teacher's number, after his last roster row.
        const int serial = lastKey.mid(14).toInt();
        // Autumn term 202609 is stored with year 2027, and category 203002 gives grade mark 1A;
        // the student and class names come from XSB and the class row.
        QCOMPARE(
            one("SELECT ID || ' ' || XSXM || ' ' || XZBMC || ' ' || JSID || ' ' || XQ || ' ' || XN "
                "|| ' ' || LBID || ' ' || NJBZ FROM HMCB WHERE XH='" +
                student + "'"),
            QString("102001.202609.%1 %2 %3 102001 202609 2027 203002 1A")
                .arg(serial + 1, 4, 10, QChar('0'))
                .arg(one("SELECT XM FROM XSB WHERE ID='" + student + "'"), className));
        // student's row is as before (unchanged=1); other moves to category 203016 (changed=1),
        // and its grade mark follows the category.
        r = term({"place", "--dir", dir(), "--term", "202609",
                  file("again.csv", QString("XH,XZBID,LBID\n%1,%2,203002\n%3,%2,203016\n")
                                        .arg(student, cls, other)
                                        .toUtf8())});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QString("placed term=202609 added=0 changed=1 unchanged=1"));
        QCOMPARE(one("SELECT LBID || NJBZ FROM HMCB WHERE XH='" + other + "' AND XZBID=" + cls),
                 QString("203016C"));
        // Puts other back under 203002, so generateAndCount finds both students of the class in
        // one category.
        QVERIFY(term({"place", "--dir", dir(), "--term", "202609",
                      file("back.csv",
                           QString("XH,XZBID,LBID\n%1,%2,203002\n").arg(other, cls).toUtf8())})
                    .exitCode == 0);
    }

    // generate and counts: the result line, the refusals, a second run adds nothing.
    void generateAndCount()
    {
        // Term 202703 has no roster rows in the demo, so generation refuses with exit 1.
        AdminRun r = term({"generate", "--dir", dir(), "--term", "202703"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed(), QString("没有相应的学生记录！"));

        const QString cls = one("SELECT MIN(ID) FROM XZBB WHERE JSID=102001");
        const QString placed = one("SELECT COUNT(*) FROM HMCB WHERE XZBID=" + cls);
        QCOMPARE(placed, QString("2")); // from place()
        // --class limits the run to the two placed rows; --no-fitness leaves their fitness rows
        // out, so fitness=0 while daily and attendance get one row each.
        r = term({"generate", "--dir", dir(), "--term", "202609", "--class", cls, "--no-fitness"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QString("generated term=202609 year=2027 roster=2 fitness=0 "
                                          "daily=2 attendance=2 updated=0 removed=0 moved=0"));
        // counts prints five lines (term, roster, fitness, daily, attendance); the daily line,
        // index 3, is not checked here.
        r = term({"counts", "--dir", dir(), "--term", "202609", "--teacher", "102001"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QString("term=202609 year=2027"));
        const int roster = one("SELECT COUNT(*) FROM HMCB WHERE JSID=102001").toInt();
        QCOMPARE(lines[1], QString("roster rows=%1 students=%1 incomplete=0").arg(roster));
        // missing=2 is the two students generated with --no-fitness; the teacher's other roster
        // rows each have a fitness row.
        QCOMPARE(lines[2], QString("fitness rows=%1 missing=2 duplicates=0").arg(roster - 2));
        QVERIFY2(lines[4].startsWith(
                     QString("attendance rows=%1 duplicates=0 without_daily=0 ").arg(roster)),
                 qPrintable(lines[4]));

        // The whole term through the reference path adds the two fitness rows, nothing else.
        r = term({"generate", "--dir", dir(), "--term", "202609", "--per-row"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int all = one("SELECT COUNT(*) FROM HMCB").toInt();
        QCOMPARE(r.out.trimmed(), QString("generated term=202609 year=2027 roster=%1 fitness=2 "
                                          "daily=0 attendance=0 updated=0 removed=0 moved=0")
                                      .arg(all));
        // A student missing from XSB: one line per problem, nothing written.
        const QString key = one("SELECT MIN(ID) FROM HMCB");
        // Points one roster row at a student number absent from XSB; success shows as an empty
        // result.
        QVERIFY(one("UPDATE HMCB SET XH='GONE' WHERE ID='" + key + "'").isEmpty());
        r = term({"generate", "--dir", dir(), "--term", "202609"});
        QCOMPARE(r.exitCode, 1);
        // The problem line names the roster key, not the student, and the run writes nothing.
        QCOMPARE(r.err.trimmed().split('\n'),
                 QStringList({"roster " + key +
                                  ": 学生信息表中没有此学号GONE 请将该学号的信息在学生表中录入完成",
                              "nothing was written"}));
    }

    // Two runs at once on one term: the second waits for the first, then finds its rows.
    void twoRunsAtOnce()
    {
        // Removes the altered row and empties all three score tables, so both concurrent runs find
        // the whole term to generate.
        QVERIFY(one("DELETE FROM HMCB WHERE XH='GONE'").isEmpty());
        QVERIFY(one("DELETE FROM CJB").isEmpty());
        QVERIFY(one("DELETE FROM RCCJB").isEmpty());
        QVERIFY(one("DELETE FROM BXCQCJB").isEmpty());
        QProcess first, second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home());
        // Both processes are started before either is waited on, so their runs overlap.
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(env);
            p->start(qEnvironmentVariable("ORVANE_ADMIN"),
                     {"term", "generate", "--dir", dir(), "--term", "202609"});
        }
        QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const QString a = QString::fromUtf8(first.readAllStandardOutput());
        const QString b = QString::fromUtf8(second.readAllStandardOutput());
        const int students = one("SELECT COUNT(DISTINCT XH) FROM HMCB").toInt();
        const auto added = [](const QString& line) {
            // Takes the number after "fitness=" up to the next space in the run's result line.
            return line.section("fitness=", 1).section(' ', 0, 0).toInt();
        };
        // Each distinct student gets one fitness row in total; if one run finds the other's rows,
        // the added counts split rather than add up twice.
        QCOMPARE(added(a) + added(b), students);
        QVERIFY(added(a) == 0 || added(b) == 0); // the second run found the first one's rows
        const AdminRun counts = term({"counts", "--dir", dir(), "--term", "202609"});
        // lines.value returns an empty string for a missing line, so short output fails the
        // comparison instead of indexing out of range.
        const QStringList lines = counts.out.trimmed().split('\n');
        QCOMPARE(lines.value(2), QString("fitness rows=%1 missing=0 duplicates=0").arg(students));
        QVERIFY2(lines.value(3).contains("duplicates=0"), qPrintable(lines.value(3)));
        QVERIFY2(lines.value(4).contains("duplicates=0 without_daily=0"),
                 qPrintable(lines.value(4)));
    }

    // The same on the server: the second run waits on the first one's lock.
    void twoRunsAtOnceOnPostgres()
    {
        if (!TestDatabase::postgresAvailable())
            QSKIP("no PostgreSQL server for this run");
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        // A fresh database name per run: "orvane_term_" and the first eight hex digits of a new
        // UUID.
        const QString name = "orvane_term_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const ServerLogin login = TestDatabase::postgresLogin();
        // Configuration, login and schema creation go in this order through the admin program,
        // each needing an exit code of 0.
        QCOMPARE(runAdmin({"config", "write", "--dir", dir.path(), "XDBName=" + name,
                           "DanWeiDaiMa=1", "DanWeiMingCheng=示范学院", "DBType=PostgreSQL"},
                          home)
                     .exitCode,
                 0);
        QCOMPARE(runAdmin({"login", "--dir", dir.path(), "--server", login.server, "--user",
                           login.user, "--password", login.password},
                          home)
                     .exitCode,
                 0);
        QCOMPARE(runAdmin({"db", "init", "--dir", dir.path()}, home).exitCode, 0);
        // A direct connection builds the fixture term of 900 students in the new database.
        TFDM dm;
        QVERIFY(dm.OpenConnection({Dialect::Kind::PostgreSQL, {}, login, name}));
        dm.setDialect(Dialect::Kind::PostgreSQL);
        QString error;
        QVERIFY2(TermFixture::Build(dm.DBConn(), 900, 30, 5, &error), qPrintable(error));

        QProcess first, second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home);
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(env);
            p->start(qEnvironmentVariable("ORVANE_ADMIN"),
                     {"term", "generate", "--dir", dir.path(), "--term", "202609"});
        }
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        // Reads the whole stdout of the finished process and takes the number after "fitness=".
        const auto added = [](QProcess& p) {
            return QString::fromUtf8(p.readAllStandardOutput())
                .section("fitness=", 1)
                .section(' ', 0, 0)
                .toInt();
        };
        const int a = added(first);
        const int b = added(second);
        QCOMPARE(a + b, 900 - 90); // every tenth student had his fitness row already
        // One run added every row; the other, having waited on the lock, found them and added
        // none.
        QVERIFY(a == 0 || b == 0);
        TermCounts counts;
        // An empty teacher filter counts the whole term.
        QVERIFY(CountTerm(dm.DBConn(), dm.dialect(), "202609", QString(), counts, &error));
        QCOMPARE(counts.fitnessDuplicates + counts.dailyDuplicates + counts.attendanceDuplicates,
                 0);
        QCOMPARE(counts.fitnessMissing, 0);
        // One attendance row per student of the fixture.
        QCOMPARE(counts.attendanceRows, 900);
    }
};

QTEST_MAIN(TestTermAdmin)
#include "tst_term_admin.moc"
