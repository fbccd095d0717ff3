/*
 * Tests the admin tool's stats graduation command on a demo installation that has no generated
 * students. initTestCase writes the graduating class of grade 2004 into that installation with
 * InsertGraduatingClass. figures compares the printed rows, rates and band slices exactly for
 * different operators and filters. prints checks the PDFs through the pdftotext program and checks
 * the PNG header. usageAndRefusals maps bad input either to exit 1 with the window's message or to
 * exit 2 naming the option, with nothing on stdout in both cases. All slots share the temporary
 * folder and call the tool through graduation(), which adds the command and the folder to each
 * argument list.
 */
#include "support/admin_process.h"
#include "support/graduation_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// orvane-admin stats graduation on a demo installation holding the graduating class of 2008.
class TestAdminGraduation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    AdminRun graduation(const QStringList& args)
    {
        return runAdmin(QStringList{"stats", "graduation", "--dir", m_dir.path()} + args,
                        m_dir.filePath("home"));
    }

    // -layout keeps table rows on one line, and "-" sends the text to stdout. simplified()
    // collapses runs of whitespace, so the checks can match phrases such as "实测合格人数 实测人数" with
    // single spaces. If the program cannot start, the result is empty and every contains check
    // fails.
    static QString pdfText(const QString& path)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", path, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }

    // The filter built once for every run: grade 2004, level 本科, graduating by 2008.
    static const QStringList& class2008()
    {
        static const QStringList args = {"--nj", "2004", "--cc", QStringLiteral("本科"),
                                         "--by", "2008"};
        return args;
    }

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
            // The fixture returns an error text, which is empty on success.
            const QString fixture = InsertGraduatingClass(db);
            QVERIFY2(fixture.isEmpty(), qPrintable(fixture));
            db.close();
        }
        // removeDatabase runs only after the inner scope has destroyed the last handle to the
        // "demo" connection.
        QSqlDatabase::removeDatabase("demo");
    }

    void figures()
    {
        // Operator 102003 sees all eight rows. The six with pjcj of at least 60 (82.5, 80, 82.5,
        // 60, 75, 93) give HGRS=6 of ZRS=8, so the rate is 6/8 = 75.00%, and the slices count 2,
        // 1, 4 and 1.
        const AdminRun r = graduation(QStringList{"--oper", "102003"} + class2008());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(
            r.out.split('\n', Qt::SkipEmptyParts),
            QStringList({"row 200401 pjcj=82.50 band=良好", "row 200402 pjcj=40.00 band=不及格",
                         "row 200403 pjcj=80.00 band=良好", "row 200404 pjcj=82.50 band=良好",
                         "row 200405 pjcj=60.00 band=及格", "row 200406 pjcj=75.00 band=良好",
                         "row 200408 pjcj=93.00 band=优秀", "row 200411 pjcj=45.00 band=不及格",
                         "count=8", "rates HGRS=6 ZRS=8 rate=75.00%", "slice TC|不及格=2",
                         "slice TC|及格=1", "slice TC|良好=4", "slice TC|优秀=1"}));
        // The wait notice goes to stderr, so stdout holds only the figures.
        QVERIFY(r.err.contains("查询数据量较大,请等待..."));

        // A teacher's failed list, grouped; the rates stay over all his students.
        const AdminRun own = graduation(
            QStringList{"--oper", "102001", "--list", "fail", "--group-by", "xb"} + class2008());
        QCOMPARE(own.exitCode, 0);
        // Only the two failed rows are listed, but the rates count all seven of 102001's students:
        // 5/7 = 71.43%. The group lines split the listed rows by sex.
        QCOMPARE(own.out.split('\n', Qt::SkipEmptyParts),
                 QStringList(
                     {"row 200402 pjcj=40.00 band=不及格", "row 200411 pjcj=45.00 band=不及格",
                      "count=2", "rates HGRS=5 ZRS=7 rate=71.43%", "slice TC|不及格=2",
                      "slice TC|及格=0", "slice TC|良好=0", "slice TC|优秀=0",
                      "group XB=男 count=1 average=40.00", "group XB=女 count=1 average=45.00"}));

        // The super operator and a level that does not fit: the figures, the message, no print.
        for (const QStringList& args : {QStringList{"--oper", "super"} + class2008(),
                                        QStringList{"--oper", "102003", "--nj", "2004", "--cc",
                                                    QStringLiteral("专科"), "--by", "2008"}}) {
            // In both cases the count is zero, the rate prints "-" instead of dividing by zero,
            // the message appears exactly once, and no PDF is written even though printing was
            // asked for.
            const AdminRun none =
                graduation(args + QStringList{"--print", "rates", "--out", m_dir.filePath("none")});
            QCOMPARE(none.exitCode, 0);
            QCOMPARE(none.out, "count=0\nrates HGRS=0 ZRS=0 rate=-\nslice TC|不及格=0\n"
                               "slice TC|及格=0\nslice TC|良好=0\nslice TC|优秀=0\n");
            QCOMPARE(none.err.count("没有相应记录！"), 1);
            QVERIFY(!QFile::exists(m_dir.filePath("none/01.pdf")));
        }
    }

    // 统计合格率 and 打印统计图 as the window prints them; the chart as a PNG.
    void prints()
    {
        const AdminRun rates =
            graduation(QStringList{"--oper", "102003", "--list", "pass", "--print", "rates",
                                   "--out", m_dir.filePath("rates")} +
                       class2008());
        QCOMPARE(rates.exitCode, 0);
        const QRegularExpressionMatch pdf =
            QRegularExpression("pdf=(\\S+) pages=1\n").match(rates.out);
        QVERIFY2(pdf.hasMatch(), qPrintable(rates.out));
        const QString text = pdfText(pdf.captured(1));
        // The title names the class and level, and the table row carries the same 6, 8 and 75.00%
        // as the figures.
        QVERIFY2(text.contains(QStringLiteral("北方示范学院2008毕业班2004级'本科'"
                                              "体标平均成绩合格率统计表")) &&
                     text.contains("实测合格人数 实测人数 实测合格率 6 8 75.00%"),
                 qPrintable(text));

        const QString png = m_dir.filePath("charts/tc.png");
        const AdminRun chart =
            graduation(QStringList{"--oper", "102003", "--print", "chart", "--out",
                                   m_dir.filePath("chart"), "--png", png} +
                       class2008());
        QCOMPARE(chart.exitCode, 0);
        // A chart print also writes the window's hint about enlarging the chart to stderr.
        QVERIFY(chart.err.contains("请点击窗口中的分栏箭头放大图表后打印!"));
        const QRegularExpressionMatch chartPdf =
            QRegularExpression("pdf=(\\S+) pages=1\n").match(chart.out);
        QVERIFY2(chartPdf.hasMatch(), qPrintable(chart.out));
        QVERIFY(pdfText(chartPdf.captured(1))
                    .contains(QStringLiteral("2008毕业班2004级'本科'---毕业班体标平均成绩统计图")));
        // The PNG path is reported as the last line of stdout.
        QVERIFY(chart.out.endsWith("png=" + png + "\n"));

        // 打印体质健康卡: one seven-year card per listed student of the teacher, one job.
        const AdminRun cards = graduation(
            QStringList{"--oper", "102001", "--print", "cards", "--out", m_dir.filePath("cards")} +
            class2008());
        // Teacher 102001's cards come out as a single seven-page PDF, and the pause message
        // between print jobs never appears.
        QCOMPARE(cards.exitCode, 0);
        const QRegularExpressionMatch cardPdf =
            QRegularExpression("pdf=(\\S+) pages=7\n").match(cards.out);
        QVERIFY2(cardPdf.hasMatch(), qPrintable(cards.out));
        QVERIFY(!cards.err.contains("暂停打印"));
        const QString cardText = pdfText(cardPdf.captured(1));
        QVERIFY(cardText.contains("学生体质健康标准登记卡"));
        // Cards follow student number order, so 200401 comes before 200411.
        QVERIFY(cardText.indexOf("200401") >= 0 &&
                cardText.indexOf("200401") < cardText.indexOf("200411"));
        QVERIFY(!cardText.contains("200408")); // no earlier row of his: not listed
        QFile file(png);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PNG starts with an 8-byte signature and the IHDR chunk's length and type, so the width
        // sits at offset 16 and the height at offset 20, both big-endian; the chart here is 800 by
        // 500.
        const QByteArray head = file.read(24); // signature, then IHDR: width and height
        QVERIFY(head.startsWith("\x89PNG"));
        QCOMPARE(qFromBigEndian<quint32>(head.constData() + 16), 800u);
        QCOMPARE(qFromBigEndian<quint32>(head.constData() + 20), 500u);
    }

    void usageAndRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString bk = QStringLiteral("本科");
        // Exit 1 cases pass argument checking and fail on the window's own rules, while exit 2
        // cases fail argument parsing and name the offending option.
        QTest::newRow("no grade") << QStringList{"--oper", "102003", "--cc", bk, "--by", "2008"}
                                  << 1 << "请输入年级";
        QTest::newRow("no level") << QStringList{"--oper", "102003", "--nj", "2004", "--by", "2008"}
                                  << 1 << "请选择层次!";
        // From grade 2006 to 2008 is only two years, but the graduation year must be more than two
        // years after the grade.
        QTest::newRow("too short a study length")
            << QStringList{"--oper", "102003", "--nj", "2006", "--cc", bk, "--by", "2008"} << 1
            << "毕业年份必须大于年级二年以上!";
        QTest::newRow("no such operator")
            << QStringList{"--oper", "999999", "--nj", "2004", "--cc", bk, "--by", "2008"} << 1
            << "没有操作员";
        QTest::newRow("no graduation year")
            << QStringList{"--oper", "102003", "--nj", "2004", "--cc", bk} << 2 << "--by";
        QTest::newRow("graduation year below the spin box")
            << QStringList{"--oper", "102003", "--nj", "1999", "--cc", bk, "--by", "2002"} << 2
            << "--by 2002";
        QTest::newRow("graduation year not a number")
            << QStringList{"--oper", "102003", "--nj", "2004", "--cc", bk, "--by", "20o8"} << 2
            << "--by 20o8";
        QTest::newRow("level outside its list")
            << QStringList{"--oper", "102003", "--nj", "2004", "--cc", "硕士", "--by", "2008"} << 2
            << "--cc";
        // Any grade that is not a plain number is refused at parsing with exit 2.
        QTest::newRow("grade not a number")
            << QStringList{"--oper", "102003", "--nj", "2004 or 1=1", "--cc", bk, "--by", "2008"}
            << 2 << "--nj";
        QTest::newRow("list outside its words")
            << QStringList{"--oper", "102003", "--list", "best", "--nj",
                           "2004",   "--cc",   bk,       "--by", "2008"}
            << 2 << "--list";
        QTest::newRow("a box the window lacks")
            << QStringList{"--oper", "102003", "--xn", "2008", "--nj",
                           "2004",   "--cc",   bk,     "--by", "2008"}
            << 2 << "--xn";
        // Any --print needs an --out folder.
        QTest::newRow("print without a folder")
            << QStringList{"--oper", "102003", "--print", "rates", "--nj",
                           "2004",   "--cc",   bk,        "--by",  "2008"}
            << 2 << "--out";
        QTest::newRow("a print the window lacks")
            << QStringList{"--oper", "102003", "--print", "table", "--out", "x",
                           "--nj",   "2004",   "--cc",    bk,      "--by",  "2008"}
            << 2 << "--print";
    }
    void usageAndRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const AdminRun r = graduation(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refusal never prints anything to stdout.
        QCOMPARE(r.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestAdminGraduation)
#include "tst_admin_graduation.moc"
