/*
 * Runs orvane-admin stats term, daily and attendance as a child process against a demo
 * installation and compares stdout lines and stderr messages with fixed text. initTestCase creates
 * the installation without generated students and fills it through StatsFixture with five students
 * whose marks give known totals. Every later slot shares that folder through m_dir, so the fixture
 * rows and the expected figures must change together. twicePlacedStudent builds its own
 * installation instead. pdfText turns printed PDFs into plain text for checking.
 */
#include "support/admin_process.h"
#include "support/stats_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

// orvane-admin stats on a demo installation holding a small term of marks.
class TestAdminStats : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // args.first() is the subcommand and must exist, and the rest follows --dir:
    // {"term","--oper","102003"} runs stats term --dir <folder> --oper 102003.
    AdminRun stats(const QStringList& args)
    {
        QStringList words = {"stats", args.first(), "--dir", m_dir.path()};
        return runAdmin(words + args.mid(1), m_dir.filePath("home"));
    }

    // Needs pdftotext on the PATH; if it is missing or takes over 30 seconds, the text is empty
    // and the checks fail. simplified() squeezes the layout's column gaps to single spaces, and
    // the expected strings rely on that.
    static QString pdfText(const QString& path)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", path, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const AdminRun demo =
            runAdmin({"demo", "--dir", m_dir.path(), "--students", "0"}, m_dir.filePath("home"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        {
            // Opened, filled, closed and let go within the block, so no QSqlDatabase still uses
            // "demo" when removeDatabase runs.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo");
            db.setDatabaseName(m_dir.filePath("OrvaneDemo.db"));
            QVERIFY(db.open());
            StatsFixture fx(db);
            fx.student("S1", "文学院", "中文2601");
            fx.daily("S1", 102001, 25.5);
            fx.daily("S1", 102001, 20.4);
            fx.fitness("S1", 102001, 18.7);
            // The daily marks 25.5 and 20.4 give 45.9, shown as rcdf=45. With 18.7 and 19 the
            // total of 82.7 shows as zf=82.
            fx.attendance("S1", 102001, 19);
            fx.student("S2", "文学院", "中文2602");
            // 90 * 0.7 = 63 and there is no fitness row, so zf = 63 + 20 = 83.
            fx.daily("S2", 102001, 90 * 0.7);
            fx.attendance("S2", 102001, 20);
            fx.student("S3", "理学院", "数学2601");
            fx.daily("S3", 102002, 30);
            // A null attendance leaves S3 without a total or grade. S3 is counted but left out of
            // the average: (82 + 83) / 2 = 82.50 with count=3.
            fx.attendance("S3", 102002, QVariant());
            // Marks of students without an attendance row (no term result).
            fx.student("S4", "文学院", "中文2601");
            // The null counts in count=5 but not in the average: (90 + 60 + 59.5 + 0) / 4 = 52.38.
            for (const QVariant& m :
                 {QVariant(90.0), QVariant(60.0), QVariant(59.5), QVariant(0.0), QVariant()})
                fx.dailyMark("S4", 102001, m);
            fx.student("S5", "理学院", "数学2601");
            fx.dailyMark("S5", 102002, 59.99, 202609, "1A", "篮球2班");
            QVERIFY2(fx.ok(), qPrintable(fx.error()));
            db.close();
        }
        QSqlDatabase::removeDatabase("demo");
    }

    void termFigures()
    {
        const AdminRun r = stats({"term", "--oper", "102003", "--xq", "202609"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({"row S1 rcdf=45 tbdf=18.7 cqdf=19 zf=82 grade=良好 jsid=102001",
                              "row S2 rcdf=63 tbdf=0 cqdf=20 zf=83 grade=良好 jsid=102001",
                              "row S3 rcdf=30 tbdf=0 cqdf= zf= grade= jsid=102002",
                              "count=3 average=82.50", "slice TC|不及格=0", "slice TC|及格=0",
                              "slice TC|良好=2", "slice TC|优秀=0"}));
        // The wait notice goes to stderr, so stdout holds only figures.
        QVERIFY(r.err.contains("查询数据量较大,请等待..."));

        // A teacher's own rows, grouped as the grid groups them; the spelling --term works too.
        const AdminRun own =
            stats({"term", "--oper", "102001", "--term", "202609", "--group-by", "xy,BJ"});
        QCOMPARE(own.exitCode, 0);
        // mid(2, 2) skips S1's and S2's row lines. The groups come last, the XY total followed by
        // its BJ subgroups at 82 and 83.
        QCOMPARE(own.out.split('\n', Qt::SkipEmptyParts).mid(2, 2),
                 QStringList({"count=2 average=82.50", "slice TC|不及格=0"}));
        QVERIFY2(own.out.endsWith("group XY=文学院 count=2 average=82.50\n"
                                  "group XY=文学院|BJ=中文2601 count=1 average=82.00\n"
                                  "group XY=文学院|BJ=中文2602 count=1 average=83.00\n"),
                 qPrintable(own.out));

        // No rows: the figures and the window's message; the super operator has none here.
        const AdminRun none =
            stats({"term", "--oper", "super", "--xq", "202609", "--kind", "保健课"});
        // Even with no rows, the exit code is 0 and stdout carries zero figures.
        QCOMPARE(none.exitCode, 0);
        QVERIFY(none.out.startsWith("count=0 average=0.00\nslice TC|不及格=0\n"));
        QVERIFY(none.err.contains("没有相应记录！"));
    }

    // A student in two teachers' classes: a row per placement, each with its own daily rows
    // (12.5 + 8.9 and 19; 15.7 and 18), the fitness row counted in both.
    void twicePlacedStudent()
    {
        QTemporaryDir dir;
        const AdminRun demo =
            runAdmin({"demo", "--dir", dir.path(), "--students", "0"}, dir.filePath("home"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "twice");
            db.setDatabaseName(dir.filePath("OrvaneDemo.db"));
            QVERIFY(db.open());
            StatsFixture fx(db);
            fx.student("P1", "文学院", "中文2601");
            fx.daily("P1", 102001, 12.5);
            fx.daily("P1", 102001, 8.9);
            fx.attendance("P1", 102001, 19);
            fx.daily("P1", 102002, 15.7);
            fx.attendance("P1", 102002, 18);
            fx.fitness("P1", 102001, 18.7);
            QVERIFY2(fx.ok(), qPrintable(fx.error()));
            db.close();
        }
        QSqlDatabase::removeDatabase("twice");
        const AdminRun r = runAdmin({"stats", "term", "--dir", dir.path(), "--oper", "102003",
                                     "--xq", "202609", "--xh", "P1"},
                                    dir.filePath("home"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // At 102001, 12.5 + 8.9 = 21.4 shows as 21, and 21 + 18.7 + 19 = 58.7 gives zf=58. At
        // 102002, 15 + 18.7 + 18 = 51.7 gives 51. The average is (58 + 51) / 2 = 54.50.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).mid(0, 3),
                 QStringList({"row P1 rcdf=21 tbdf=18.7 cqdf=19 zf=58 grade=不及格 jsid=102001",
                              "row P1 rcdf=15 tbdf=18.7 cqdf=18 zf=51 grade=不及格 jsid=102002",
                              "count=2 average=54.50"}));
    }

    void markFigures()
    {
        const AdminRun r = stats({"daily", "--oper", "102001", "--xq", "202609", "--xh", "S4"});
        QCOMPARE(r.exitCode, 0);
        // With 90 and 60 as HGRS=2, due is 2/5 = 40.00% and tested 2/3 = 66.67%; WCRS=2 is YCRS
        // minus SCRS.
        QCOMPARE(r.out, "count=5 average=52.38\n"
                        "rates HGRS=2 YCRS=5 SCRS=3 WCRS=2 due=40.00% tested=66.67%\n");
        const AdminRun office = stats({"daily", "--oper", "102004", "--group-by", "XY"});
        QCOMPARE(office.exitCode, 0);
        // Operator 102004 sees all ten mark rows, and the group counts 2 and 8 add up to 10.
        QCOMPARE(office.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({"count=10 average=53.90",
                              "rates HGRS=2 YCRS=10 SCRS=4 WCRS=6 due=20.00% tested=50.00%",
                              "group XY=理学院 count=2 average=59.99",
                              "group XY=文学院 count=8 average=52.38"}));
        const AdminRun attendance = stats({"attendance", "--oper", "102003", "--kind", "基础课"});
        QCOMPARE(attendance.exitCode, 0);
        QCOMPARE(attendance.out, "count=3 average=100.00\n"
                                 "rates HGRS=3 YCRS=3 SCRS=3 WCRS=0 due=100.00% tested=100.00%\n");
    }

    void usageAndRefusals_data()
    {
        // Exit 2 marks arguments rejected on their own, and 1 a refusal such as an unknown
        // operator; message is text stderr must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("term without a term")
            << QStringList{"term", "--oper", "102003"} << 2 << "请输入学期";
        // Twenty nines do not fit in 64 bits, so --nj is rejected.
        QTest::newRow("a number beyond 64 bits")
            << QStringList{"daily", "--oper", "102003", "--nj", "99999999999999999999"} << 2
            << "--nj";
        QTest::newRow("no such operator")
            << QStringList{"term", "--oper", "999999", "--xq", "202609"} << 1 << "没有操作员";
        QTest::newRow("all kinds are not offered by term")
            << QStringList{"term", "--oper", "102003", "--xq", "202609", "--kind", "全部"} << 2
            << "--kind";
        QTest::newRow("a box the window lacks")
            << QStringList{"daily", "--oper", "102003", "--cc", "本科"} << 2 << "--cc";
        QTest::newRow("hidden grade list")
            << QStringList{"attendance", "--oper", "102003", "--dj", "良好"} << 2 << "--dj";
        QTest::newRow("a letter in a number box")
            << QStringList{"daily", "--oper", "102003", "--nj", "20a6"} << 2 << "--nj";
        QTest::newRow("not a term")
            << QStringList{"daily", "--oper", "102003", "--xq", "202607"} << 2 << "not a term";
        QTest::newRow("sex outside its list")
            << QStringList{"daily", "--oper", "102003", "--xb", "男女"} << 2 << "--xb";
        QTest::newRow("unknown option")
            << QStringList{"daily", "--oper", "102003", "--colour", "red"} << 2 << "--colour";
        QTest::newRow("operator not a number")
            << QStringList{"daily", "--oper", "wang"} << 2 << "--oper";
        QTest::newRow("term prints its chart")
            << QStringList{"term",    "--oper", "102003", "--xq", "202609",
                           "--print", "rates",  "--out",  "x"}
            << 2 << "--print";
        QTest::newRow("print needs a folder")
            << QStringList{"daily", "--oper", "102003", "--print", "rates"} << 2 << "--out";
        QTest::newRow("no chart of the daily marks")
            << QStringList{"daily", "--oper", "102003", "--png", "x.png"} << 2 << "--png";
        QTest::newRow("no such column")
            << QStringList{"daily", "--oper", "102003", "--group-by", "XY,ZF"} << 2 << "ZF";
    }
    void usageAndRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const AdminRun r = stats(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refusal prints no figures at all.
        QVERIFY(r.out.isEmpty());
    }

    void printAndPng()
    {
        // One run writes the chart PDF as 01.pdf in out and, through --png, a picture beside it.
        const QString out = m_dir.filePath("printed");
        const AdminRun chart =
            stats({"term", "--oper", "102003", "--xq", "202609", "--xy", "文学院", "--print",
                   "chart", "--out", out, "--png", m_dir.filePath("pie.png")});
        QCOMPARE(chart.exitCode, 0);
        QVERIFY2(chart.out.contains(QString("pdf=%1/01.pdf pages=1\n").arg(out)),
                 qPrintable(chart.out + chart.err));
        QVERIFY(chart.out.endsWith(QString("png=%1\n").arg(m_dir.filePath("pie.png"))));
        QVERIFY(chart.err.contains("请点击窗口中的分栏箭头放大图表后打印!"));
        const QString chartText = pdfText(out + "/01.pdf");
        QVERIFY2(chartText.contains("202609学期--文学院---学期学年成绩统计图") &&
                     chartText.contains("良好 2人 100.00% (共2人)"),
                 qPrintable(chartText));
        QFile png(m_dir.filePath("pie.png"));
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The first 24 bytes hold the 8-byte PNG signature and the IHDR chunk start, so bytes 16
        // to 23 are the big-endian width and height.
        const QByteArray head = png.read(24);
        QVERIFY(head.startsWith("\x89PNG"));
        QCOMPARE(head.mid(16, 8), QByteArray::fromHex("00000320000001f4")); // 800 by 500

        // This run reuses out and writes 01.pdf again, so pdfText now reads the rates table.
        const AdminRun rates = stats(
            {"attendance", "--oper", "102001", "--xn", "2027", "--print", "rates", "--out", out});
        QCOMPARE(rates.exitCode, 0);
        QVERIFY2(rates.out.endsWith(QString("pdf=%1/01.pdf pages=1\n").arg(out)),
                 qPrintable(rates.out + rates.err));
        const QString text = pdfText(out + "/01.pdf");
        QVERIFY2(text.contains("2027学年表现出勤成绩合格率统计表") &&
                     text.contains("实测合格人数 应测人数 应测合格率") &&
                     text.contains("2 2 100.00% 2 2 100.00% 0"),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestAdminStats)
#include "tst_admin_stats.moc"
