#include "support/admin_installation.h"
#include "support/admin_process.h"
#include "support/test_database.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
int count(const QString& file, const QString& sql)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
    db.setDatabaseName(file);
    int n = -1;
    if (db.open()) {
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            n = q.value(0).toInt();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("peek");
    return n;
}

// The marks a demo typed: every daily, attendance and fitness row with its typed and scored
// values.
QStringList demoMarks(AdminInstallation& demo)
{
    QStringList marks;
    for (const char* sql :
         {"SELECT ID, CJ, DF FROM RCCJB ORDER BY ID",
          "SELECT ID, CJ, JF, JJFNR, DF FROM BXCQCJB ORDER BY ID",
          "SELECT ID, MS, SG, TZ, FHLCJ, QMCJ, BBCJ, ZF, TBDF FROM CJB ORDER BY ID"})
        marks += demo.rows(QString::fromUtf8(sql));
    return marks;
}
} // namespace

class TestAdminDb : public QObject
{
    Q_OBJECT

    QMap<Dialect::Kind, QStringList> m_demoMarks;

private Q_SLOTS:
    void demoInstallation()
    {
        QTemporaryDir dir;
        const AdminRun r =
            runAdmin({"demo", "--dir", dir.path(), "--students", "40"}, dir.filePath("home"));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("102001"));
        const QString db = dir.filePath("OrvaneDemo.db");
        QCOMPARE(count(db, "SELECT COUNT(*) FROM XSB"), 40);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CZYB"), 4);
        QVERIFY(count(db, "SELECT COUNT(*) FROM XZBB") > 0);
        QVERIFY(count(db, "SELECT COUNT(*) FROM BZB") > 0);
        QVERIFY(count(db, "SELECT COUNT(*) FROM XYZYB WHERE PID <> 0") > 0);
        // Every generated text fits its column.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM XSB WHERE length(BJ) > 9"), 0);

        // The shipped standard, and term 202609 placed on the roster and generated: 40 students
        // in six classes; each teacher's first class (中文, 英语: 14 students) waits for the
        // roster window, the other 26 students have their score rows.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM TZJKB"), 574);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM SGTZB"), 8);
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT XH) FROM HMCB"), 26);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM XSB WHERE ID NOT IN (SELECT XH FROM HMCB)"), 14);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB"), 26);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB c JOIN HMCB h ON h.XH = c.XH AND h.JSID = "
                           "c.JSID AND h.XZBMC = c.XZBMC"),
                 26);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB c JOIN XSB s ON s.ID = c.XH AND s.XM = "
                           "c.XSXM AND s.XB = c.XB"),
                 26);
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT ID) FROM CJB WHERE length(ID) = 18 AND ID LIKE "
                           "JSID || '.202609.%'"),
                 26);
        QCOMPARE(count(db, "SELECT MIN(ID) = '102001.202609.0001' FROM CJB"), 1);
        // The items each sex is tested in; the others stay NULL.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB WHERE XB = '男' AND QMPJ = '-1' AND YTPJ = "
                           "'-1' AND BBPJ IS NULL AND YWPJ IS NULL AND WSPJ = '-1' AND TYPJ = '-1' "
                           "AND QQPJ = '-1' AND TJPJ IS NULL AND WLPJ IS NULL AND SXPJ IS NULL"),
                 13);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB WHERE XB = '女' AND QMPJ IS NULL AND YTPJ IS "
                           "NULL AND BBPJ = '-1' AND YWPJ = '-1' AND WSPJ = '-1' AND TYPJ = '-1' "
                           "AND QQPJ = '-1' AND TSPJ IS NULL AND PQPJ IS NULL"),
                 13);
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM CJB WHERE MS = '否' AND TBDF = 0 AND DJ = '不及格' "
                       "AND BZ = 0.5 AND XQ = 202609 AND XN = 2027 AND SG IS NULL AND WSCJ IS "
                       "NULL AND TBZF IS NULL"),
                 26);
        // The classes' kinds: first-year classes with one and two daily courses, a class of the
        // third and fourth year with the attendance placeholder only.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB WHERE NJBZ = '1A' AND LBID = 203002"), 14);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM CJB WHERE NJBZ = '34' AND LBID = 203014"), 12);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM RCCJB WHERE KCMC = '出勤与表现'"), 12);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM BXCQCJB WHERE CJ = 100"), 26);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM RCCJB WHERE CJ IS NOT NULL OR DF <> 0"), 0);
        QCOMPARE(
            count(db, "SELECT COUNT(*) FROM BXCQCJB WHERE JF IS NOT NULL OR JJFNR IS NOT NULL"), 0);

        // A second demo into the same folder is refused; db init finds everything in place.
        QVERIFY(runAdmin({"demo", "--dir", dir.path()}, dir.filePath("home")).exitCode != 0);
        const AdminRun init = runAdmin({"db", "init", "--dir", dir.path()}, dir.filePath("home"));
        QCOMPARE(init.exitCode, 0);
        QVERIFY(init.out.contains("(0 tables and keys created)"));
    }

    // demo --results: the term's rows hold typed marks scored as the windows score them, and the
    // statistics commands have something to show; the same on the server.
    void demoWithResults_data() { TestDatabase::addEngineRows(); }
    void demoWithResults()
    {
        QFETCH(Dialect::Kind, engine);
        AdminInstallation demo(engine);
        const AdminRun r = demo.makeDemo({"--students", "400", "--results"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const auto count = [&demo](const QString& sql) {
            const QString n = demo.value(sql);
            bool number = false;
            const int value = n.toInt(&number);
            if (!number)
                qWarning("%s: %s", qPrintable(sql), qPrintable(n));
            return number ? value : -1;
        };
        const int fitness = count("SELECT COUNT(*) FROM CJB");
        QVERIFY(fitness > 300);

        // Daily marks: most typed, a few empty or 0; DF is CJ × the category's weight, 0 for
        // grade mark 34, never above the weight's 100 marks; the placeholder rows are left as
        // generated.
        const int daily =
            count("SELECT COUNT(*) FROM RCCJB WHERE KCMC NOT IN ('体标测验', '出勤与表现')");
        QVERIFY(daily > 200);
        QVERIFY(count("SELECT COUNT(*) FROM RCCJB WHERE CJ > 0") > daily * 8 / 10);
        QVERIFY(count("SELECT COUNT(*) FROM RCCJB WHERE CJ = 0") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM RCCJB WHERE CJ IS NULL AND KCMC NOT IN "
                      "('体标测验', '出勤与表现')") > 0);
        QCOMPARE(count("SELECT COUNT(*) FROM RCCJB d JOIN BZB b ON b.ID = d.LBID WHERE "
                       "abs(d.DF - CASE WHEN d.NJBZ = '34' THEN 0 ELSE coalesce(d.CJ, 0) * "
                       "b.BZ END) > 1e-9 OR d.DF IS NULL OR d.CJ > 100 OR d.DF > b.BZ * 100"),
                 0);
        QCOMPARE(count("SELECT COUNT(*) FROM RCCJB WHERE KCMC IN ('体标测验', '出勤与表现') "
                       "AND (CJ IS NOT NULL OR DF <> 0)"),
                 0);

        // Every kind of class is placed, and the weights a placed student's total is made of
        // (his daily courses but under grade mark 34, the fitness test, attendance) add up to 1.
        QCOMPARE(count("SELECT COUNT(DISTINCT x.KCID) FROM XZBB x JOIN BXCQCJB a ON "
                       "a.JSID = x.JSID AND a.XZBMC = x.MC"),
                 6);
        QCOMPARE(count("SELECT COUNT(*) FROM BXCQCJB a WHERE abs(a.BZ + coalesce((SELECT "
                       "max(c.BZ) FROM CJB c WHERE c.XH = a.XH AND c.XQ = a.XQ), 0) + "
                       "coalesce((SELECT sum(b.BZ) FROM RCCJB d JOIN BZB b ON b.ID = d.LBID "
                       "WHERE d.XH = a.XH AND d.XQ = a.XQ AND d.NJBZ <> '34' AND d.KCMC NOT IN "
                       "('体标测验', '出勤与表现')), 0) - 1) > 1e-9"),
                 0);

        // Attendance: deductions ticked from the dictionary, JF their points, DF (CJ − JF) × BZ.
        QVERIFY(count("SELECT COUNT(*) FROM BXCQCJB WHERE JF > 0") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM BXCQCJB WHERE CJ < 60") > 0);
        QCOMPARE(count("SELECT COUNT(*) FROM BXCQCJB a WHERE coalesce(a.JF, 0) <> coalesce("
                       "(SELECT -sum(z.FS) FROM ZDK z WHERE z.Mark = '9002' AND "
                       "a.JJFNR LIKE '%' || z.ID || ';%'), 0)"),
                 0);
        QCOMPARE(
            count(
                "SELECT COUNT(*) FROM BXCQCJB WHERE abs(DF - (CJ - coalesce(JF, 0)) * BZ) > 1e-9"),
            0);

        // Fitness: most rows measured and scored, a few untested, one student exempt.
        QVERIFY(count("SELECT COUNT(*) FROM CJB WHERE ZF > 0 AND TBDF > 0") > fitness * 9 / 10);
        const int untested = count("SELECT COUNT(*) FROM CJB WHERE SG IS NULL AND MS = '否'");
        QVERIFY(untested > 0 && untested < fitness / 10);
        QCOMPARE(count("SELECT COUNT(*) FROM CJB WHERE MS = '是' AND SG IS NULL"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM CJB WHERE MS = '是'"), 1);
        // Scored by the engine: rescoring a year changes nothing.
        for (int year : {2024, 2027}) {
            const AdminRun rescore =
                demo.admin({"rescore", "--dir", "DIR", "--year", QString::number(year)});
            QCOMPARE(rescore.exitCode, 0);
            const int rowsOfYear =
                count(QStringLiteral("SELECT COUNT(*) FROM CJB WHERE XN = %1").arg(year));
            QVERIFY2(rescore.out.contains(QStringLiteral("rows=%1 changed=0").arg(rowsOfYear)),
                     qPrintable(rescore.out));
        }

        // The graduating class: 60 students of grade 2023 (本科), none on the term's roster,
        // one scored row of each school year 2024 to 2027, every band of the averages shown.
        QCOMPARE(count("SELECT COUNT(*) FROM XSB WHERE NJ = 2023 AND BZK = '本科'"), 60);
        QCOMPARE(count("SELECT COUNT(*) FROM HMCB h JOIN XSB s ON s.ID = h.XH WHERE s.NJ = 2023"),
                 0);
        QCOMPARE(count("SELECT COUNT(*) FROM (SELECT c.XH, c.XN FROM CJB c JOIN XSB s ON "
                       "s.ID = c.XH WHERE s.NJ = 2023 AND c.XN BETWEEN 2024 AND 2027 AND "
                       "c.ZF > 0 AND c.DJ <> '' GROUP BY c.XH, c.XN HAVING COUNT(*) = 1) g"),
                 240);
        QCOMPARE(count("SELECT COUNT(*) FROM CJB c JOIN XSB s ON s.ID = c.XH WHERE s.NJ = 2023"),
                 240);
        const AdminRun graduation =
            demo.admin({"stats", "graduation", "--dir", "DIR", "--oper", "102003", "--nj", "2023",
                        "--cc", QStringLiteral("本科"), "--by", "2027"});
        QCOMPARE(graduation.exitCode, 0);
        QVERIFY(graduation.out.contains("count=60\n"));
        for (const char* band : {"不及格", "及格", "良好", "优秀"})
            QVERIFY2(QRegularExpression(
                         QStringLiteral("slice TC\\|%1=[1-9]").arg(QString::fromUtf8(band)))
                         .match(graduation.out)
                         .hasMatch(),
                     qPrintable(graduation.out));

        // The results for the director: one row per result, every grade represented.
        const AdminRun term =
            demo.admin({"stats", "term", "--dir", "DIR", "--oper", "102003", "--xq", "202609"});
        QCOMPARE(term.exitCode, 0);
        const QStringList lines = term.out.split(u'\n', Qt::SkipEmptyParts);
        const qsizetype rows = lines.filter(QRegularExpression("^row ")).size();
        QVERIFY(rows > 100);
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^count=%1 average=").arg(rows)))
                     .isEmpty());
        int sliceTotal = 0, gradesShown = 0;
        for (const QString& line : lines.filter(QRegularExpression("^slice TC\\|"))) {
            const int n = line.section(u'=', -1).toInt();
            sliceTotal += n;
            gradesShown += n > 0 ? 1 : 0;
        }
        QCOMPARE(sliceTotal, int(rows));
        QVERIFY(gradesShown >= 3);

        // The daily rates: some tested, some not.
        const AdminRun rates = demo.admin({"stats", "daily", "--dir", "DIR", "--oper", "102003"});
        QCOMPARE(rates.exitCode, 0);
        const QRegularExpressionMatch m =
            QRegularExpression(" SCRS=(\\d+) WCRS=(\\d+) due=\\S+ tested=(\\d+\\.\\d\\d)%")
                .match(rates.out);
        QVERIFY2(m.hasMatch(), qPrintable(rates.out));
        QVERIFY(m.captured(1).toInt() > 0 && m.captured(2).toInt() > 0);
        QVERIFY(m.captured(3).toDouble() > 50 && m.captured(3).toDouble() < 100);

        // No row twice.
        const AdminRun counts = demo.admin({"term", "counts", "--dir", "DIR", "--term", "202609"});
        QCOMPARE(counts.exitCode, 0);
        QCOMPARE(counts.out.count("duplicates=0"), 3);
        QVERIFY(!counts.out.contains(QRegularExpression("duplicates=[1-9]")));

        m_demoMarks.insert(engine, demoMarks(demo));
    }

    // The demo types the same marks on every run and on every engine.
    void sameDemoMarksEverywhere()
    {
        const auto first = m_demoMarks.constFind(Dialect::Kind::SQLite);
        if (first == m_demoMarks.constEnd())
            QSKIP("demoWithResults did not run on SQLite");
        QVERIFY(first->size() > 1000);
        QStringList other;
        if (const auto server = m_demoMarks.constFind(Dialect::Kind::PostgreSQL);
            server != m_demoMarks.constEnd()) {
            other = *server;
        } else {
            AdminInstallation again(Dialect::Kind::SQLite);
            const AdminRun r = again.makeDemo({"--students", "400", "--results"});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            other = demoMarks(again);
        }
        QCOMPARE(other.size(), first->size());
        for (qsizetype i = 0; i < other.size(); ++i)
            QCOMPARE(other[i], first->at(i));
    }

    void initWithoutConfigurationFails()
    {
        QTemporaryDir dir;
        const AdminRun r = runAdmin({"db", "init", "--dir", dir.path()}, dir.filePath("home"));
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains("缺少配置文件"));
    }

    void serverLoginThenInit()
    {
        if (!TestDatabase::postgresAvailable())
            QSKIP("no PostgreSQL server for this run");
        QTemporaryDir dir;
        const QString name = "orvane_admin_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const ServerLogin login = TestDatabase::postgresLogin();
        QCOMPARE(runAdmin({"config", "write", "--dir", dir.path(), "XDBName=" + name,
                           "DanWeiDaiMa=1", "DanWeiMingCheng=示范学院", "DBType=PostgreSQL"},
                          dir.filePath("home"))
                     .exitCode,
                 0);
        // Without a stored login the start cannot go on.
        QVERIFY(runAdmin({"db", "init", "--dir", dir.path()}, dir.filePath("home")).exitCode != 0);
        QVERIFY(runAdmin({"login", "--dir", dir.path(), "--server", login.server, "--user",
                          login.user, "--password", "wrong"},
                         dir.filePath("home"))
                    .exitCode != 0);
        QCOMPARE(runAdmin({"login", "--dir", dir.path(), "--server", login.server, "--user",
                           login.user, "--password", login.password},
                          dir.filePath("home"))
                     .exitCode,
                 0);
        const QByteArray stored = [&] {
            QFile f(dir.filePath("settings/registry.ini"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(login.password.toUtf8()));
        const AdminRun init = runAdmin({"db", "init", "--dir", dir.path()}, dir.filePath("home"));
        QCOMPARE(init.exitCode, 0);
        QVERIFY(init.out.contains("database ready"));

        TFDM check;
        QVERIFY(check.OpenConnection({Dialect::Kind::PostgreSQL, {}, login, name}));
        QVERIFY(check.DBConn().tables().contains("cjb"));
        check.OpenConnection({Dialect::Kind::PostgreSQL, {}, login, {}});
        QSqlQuery q(check.DBConn());
        QVERIFY(q.exec("DROP DATABASE " + Dialect::quoteIdentifier(name) + " WITH (FORCE)"));
    }
};

QTEST_GUILESS_MAIN(TestAdminDb)
#include "tst_admin_db.moc"
