/*
 * Runs orvane-admin stats fitness as a child process against a demo installation holding three
 * scored rows, then checks stdout figures, stderr messages, printed PDFs and written PNGs.
 * initTestCase builds the installation once in m_dir and every slot shares it, so those three rows
 * fix every expected number. F1 and F2 are placed with 102001 and F3 with 102002, so what a run
 * sees depends on --oper. The lines helper turns stdout into its non-empty lines for comparison.
 */
#include "engine/fitness_fixture.h"
#include "support/admin_process.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

// orvane-admin stats fitness on a demo installation holding a few scored rows.
class TestAdminStatsFitness : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every call names the same folder and home, so all slots read the installation initTestCase
    // made.
    AdminRun fitness(const QStringList& args)
    {
        return runAdmin(QStringList{"stats", "fitness", "--dir", m_dir.path()} + args,
                        m_dir.filePath("home"));
    }

    // Empty text if pdftotext is missing or takes over 30 seconds; simplified() turns the layout's
    // gaps into single spaces.
    static QString pdfText(const QString& path)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", path, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }

    static QStringList lines(const QString& out) { return out.split('\n', Qt::SkipEmptyParts); }

private Q_SLOTS:
    void initTestCase()
    {
        const AdminRun demo =
            runAdmin({"demo", "--dir", m_dir.path(), "--students", "0"}, m_dir.filePath("home"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo");
            db.setDatabaseName(m_dir.filePath("OrvaneDemo.db"));
            QVERIFY(db.open());
            FitnessFixture fx(db);
            fx.student("F1");
            // The scores 82.5, 0 and 91 give (82.5 + 0 + 91) / 3 = 57.83 for everyone, and (82.5 +
            // 0) / 2 = 41.25 for teacher 102001.
            fx.row("102001.2007.01", "F1", 102001, 82.5, "良好", 2007,
                   {{"SGTZPJ", "正常体重"}, {"QMPJ", "及格"}, {"YTPJ", "-1"}});
            // F2's own BH and MZ come out as bh=0602 and an empty dm, where F1 and F3 show 200601
            // and 01.
            fx.student("F2", 2006, {{"MZ", "火星族"}, {"BH", "0602"}});
            fx.row("102001.2007.02", "F2", 102001, 0.0, "不及格", 2007,
                   {{"XB", "女"}, {"BBPJ", "-1"}, {"SGTZPJ", "较低体重"}});
            // F3's SJ falls on 2007-05-09, the day the one-day --from/--to range selects.
            fx.student("F3", 2006, {{"SJ", QDateTime(QDate(2007, 5, 9), QTime(8, 0))}});
            fx.row("102002.2007.03", "F3", 102002, 91.0, "优秀", 2007, {{"QMPJ", "优秀"}});
            QVERIFY2(fx.error().isEmpty(), qPrintable(fx.error()));
            db.close();
        }
        QSqlDatabase::removeDatabase("demo");
    }

    void figures()
    {
        const AdminRun r = fitness({"--oper", "102003"});
        QCOMPARE(r.exitCode, 0);
        // HGRS=2 counts 82.5 and 91, and SCRS=2 leaves out F2's 0, so due is 2/3 = 66.67% and
        // tested 2/2 = 100.00%.
        QCOMPARE(lines(r.out),
                 QStringList({"row 102001.2007.01 xh=F1 njbh=41 bh=200601 xbdm=1 dm=01 zf=82.5 "
                              "dj=良好",
                              "row 102001.2007.02 xh=F2 njbh=41 bh=0602 xbdm=2 dm= zf=0 dj=不及格",
                              "row 102002.2007.03 xh=F3 njbh=41 bh=200601 xbdm=1 dm=01 zf=91 "
                              "dj=优秀",
                              "count=3 average=57.83",
                              "rates HGRS=2 YCRS=3 SCRS=2 WCRS=1 due=66.67% tested=100.00%",
                              "slice SGTZPJ|正常体重=1",
                              "slice SGTZPJ|较低体重=1",
                              "slice QMPJ|优秀=1",
                              "slice QMPJ|及格=1",
                              "slice DJ|优秀=1",
                              "slice DJ|良好=1",
                              "slice DJ|不及格=1",
                              "cell BMI|正常体重=1",
                              "cell BMI|较低体重=1",
                              "cell BMI|测试人数合计=2",
                              "cell 1000米|优秀=1",
                              "cell 1000米|及格=1",
                              "cell 1000米|测试人数合计=2",
                              "cell 总评价|优秀=1",
                              "cell 总评价|良好=1",
                              "cell 总评价|不及格=1",
                              "cell 总评价|测试人数合计=3"}));
        QVERIFY(r.err.contains("查询数据量较大,请等待..."));

        // A teacher: his rows only, grouped; a date range and the spelling --year.
        const AdminRun own = fitness({"--oper", "102001", "--year", "2007", "--group-by", "xb"});
        QCOMPARE(own.exitCode, 0);
        QVERIFY(own.out.contains("count=2 average=41.25"));
        QVERIFY(!own.out.contains("xh=F3"));
        QVERIFY(own.out.contains("group XB=女 count=1 average=0.00"));
        const AdminRun day =
            fitness({"--oper", "102003", "--from", "2007-05-09", "--to", "2007-05-09"});
        QCOMPARE(day.exitCode, 0);
        QCOMPARE(lines(day.out).first(),
                 "row 102002.2007.03 xh=F3 njbh=41 bh=200601 xbdm=1 dm=01 zf=91 dj=优秀");
        QVERIFY(day.out.contains("count=1 "));

        // The super operator finds nothing: the message, the figures all 0.
        const AdminRun super = fitness({"--oper", "super"});
        QCOMPARE(super.exitCode, 0);
        QVERIFY(super.err.contains("没有满足条件的记录!"));
        // With YCRS=0 the rates show "-" rather than a percentage.
        QVERIFY(super.out.contains("rates HGRS=0 YCRS=0 SCRS=0 WCRS=0 due=- tested=-"));
    }

    // Exit codes: 2 for arguments wrong in themselves, 1 for what the window refuses.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option")
            << QStringList{"--oper", "102003", "--kind", "全部"} << 2 << "--kind";
        QTest::newRow("grade not a number")
            << QStringList{"--oper", "102003", "--nj", "2006a"} << 2 << "--nj";
        QTest::newRow("sex outside its list")
            << QStringList{"--oper", "102003", "--xb", "x"} << 2 << "--xb";
        QTest::newRow("malformed date")
            << QStringList{"--oper", "102003", "--from", "2007-5-1", "--to", "2007-05-09"} << 2
            << "--from";
        QTest::newRow("one date only")
            << QStringList{"--oper", "102003", "--from", "2007-05-01"} << 2 << "--from";
        QTest::newRow("print without out")
            << QStringList{"--oper", "102003", "--print", "rates"} << 2 << "--print";
        QTest::newRow("print outside its list")
            << QStringList{"--oper", "102003", "--print", "chart", "--out", "x"} << 2 << "--print";
        // The dates are well-formed, so this refusal comes from the window check, with exit 1.
        QTest::newRow("reversed dates")
            << QStringList{"--oper", "102003", "--from", "2007-05-09", "--to", "2007-05-08"} << 1
            << "结束日期不能小于开始日期！";
        QTest::newRow("no such operator") << QStringList{"--oper", "999999"} << 1 << "999999";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const AdminRun r = fitness(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The check looks for count= because refusals still write to stderr and may leave stdout
        // not quite empty.
        QVERIFY(!r.out.contains("count="));
    }

    void prints()
    {
        const QString out = m_dir.filePath("out");
        const AdminRun rates = fitness({"--oper", "102003", "--print", "rates", "--out", out});
        QCOMPARE(rates.exitCode, 0);
        const QStringList pdf = lines(rates.out).filter("pdf=");
        QCOMPARE(pdf.size(), 1);
        // The line reads "pdf=<path> pages=N". The path is the first space-separated field without
        // its four-character "pdf=".
        const QString path = pdf.first().section(' ', 0, 0).mid(4);
        const QString text = pdfText(path);
        QVERIFY2(text.contains("体标成绩合格率统计表") && text.contains("66.67%") &&
                     text.contains("100.00%"),
                 qPrintable(text));

        const AdminRun charts = fitness({"--oper", "102003", "--print", "charts", "--out", out});
        QCOMPARE(charts.exitCode, 0);
        QVERIFY(charts.err.contains("请点击窗口中的分栏箭头放大图表后打印!"));
        // All the charts go into one file of 18 pages.
        QVERIFY(charts.out.contains(" pages=18"));

        // No rows: nothing printed, the figures still there.
        const AdminRun none =
            fitness({"--oper", "102003", "--xh", "nobody", "--print", "rates", "--out", out});
        QCOMPARE(none.exitCode, 0);
        QVERIFY(!none.out.contains("pdf="));
        QVERIFY(none.out.contains("count=0"));

        // The statistics table; the cards of a grade; the year table of a teacher's class.
        const AdminRun table = fitness({"--oper", "102003", "--print", "table", "--out", out});
        QCOMPARE(table.exitCode, 0);
        const QString tablePdf = lines(table.out).filter("pdf=").value(0).section(' ', 0, 0).mid(4);
        QVERIFY(pdfText(tablePdf).contains("体标成绩统计表"));
        const AdminRun noGrade = fitness({"--oper", "102003", "--print", "cards", "--out", out});
        QCOMPARE(noGrade.exitCode, 0);
        // Without --nj the cards are refused with a message on stderr, yet the run exits 0 and
        // still prints the figures.
        QVERIFY(noGrade.err.contains("打印体质健康卡时请按年级查询！"));
        QVERIFY(!noGrade.out.contains("pdf=") && noGrade.out.contains("count=3"));
        const AdminRun cards =
            fitness({"--oper", "102003", "--nj", "2006", "--print", "cards", "--out", out});
        QCOMPARE(cards.exitCode, 0);
        QCOMPARE(lines(cards.out).filter("pdf=").size(), 1);
        // With --nj 2006 there is one file of 3 pages.
        QVERIFY(cards.out.contains(" pages=3"));
        const AdminRun director = fitness({"--oper", "102003", "--xn", "2007", "--xzb", "篮球1班",
                                           "--print", "year", "--out", out});
        QCOMPARE(director.exitCode, 0);
        QVERIFY(!director.out.contains("pdf=")); // only a teacher gets the table
        const AdminRun noYear =
            fitness({"--oper", "102001", "--xzb", "篮球1班", "--print", "year", "--out", out});
        // A teacher without --xn gets the message and no file.
        QVERIFY(noYear.err.contains("请录入学年！") && !noYear.out.contains("pdf="));
        const AdminRun year = fitness({"--oper", "102001", "--xn", "2007", "--xzb", "篮球1班",
                                       "--print", "year", "--out", out});
        QCOMPARE(year.exitCode, 0);
        const QString yearText =
            pdfText(lines(year.out).filter("pdf=").value(0).section(' ', 0, 0).mid(4));
        // --xn 2007 titles the table 2006--2007. It lists F1, a 102001 row, and not F3, which
        // belongs to 102002.
        QVERIFY2(yearText.contains("2006--2007学年体标成绩提交表") && yearText.contains("F1") &&
                     !yearText.contains("F3"),
                 qPrintable(yearText));

        // --png: one picture per filled chart, named by its rating column.
        const QString png = m_dir.filePath("png");
        const AdminRun pictures = fitness({"--oper", "102003", "--png", png});
        QCOMPARE(pictures.exitCode, 0);
        // Sorting by name keeps the comparison apart from the directory's order.
        const QStringList files = QDir(png).entryList({"*.png"}, QDir::Files, QDir::Name);
        QCOMPARE(files,
                 QStringList({"BBPJ.png", "DJ.png", "FHLPJ.png", "QMPJ.png", "QQPJ.png",
                              "SGTZPJ.png", "TYPJ.png", "WSPJ.png", "YTPJ.png", "YWPJ.png"}));
        QCOMPARE(QImage(QDir(png).filePath("DJ.png")).size(), QSize(800, 500));
    }
};

QTEST_GUILESS_MAIN(TestAdminStatsFitness)
#include "tst_admin_stats_fitness.moc"
