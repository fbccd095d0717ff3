#include "core/interaction.h"
#include "grid/chart_report.h"
#include "grid/grid_report.h"
#include "grid/pass_rate_report.h"
#include "grid/rating_pie.h"

#include <QPageLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestGridReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A saved copy is named after the window's title, the second title line.
    void documentTitleIsTheWindowTitle()
    {
        GridReport report;
        QCOMPARE(report.documentTitle(), QString());
        report.titleLines = {"学生名册"};
        QCOMPARE(report.documentTitle(), QString("学生名册"));
        report.titleLines = {"北方示范学院", "学生体标测验成绩表_2027_王建国"};
        QCOMPARE(report.documentTitle(), QString("学生体标测验成绩表_2027_王建国"));
    }

    void printsTitlesColumnsGroupsAndFooters()
    {
        GridReport report;
        report.titleLines = {"北方示范学院", "民族字典表"};
        report.columns = {{"编码", false}, {"民族", false}, {"人数", true}};
        for (int g = 0; g < 3; ++g) {
            report.rows.append({true, 0, QString("学院: 第%1学院 (小计40个)").arg(g + 1), {}});
            for (int i = 0; i < 40; ++i)
                report.rows.append(
                    {false, 1, {}, {QString::number(g * 40 + i), "维吾尔族", QString::number(i)}});
        }
        report.footers = {"共120条", "", "平均19.50分"};

        QTemporaryDir dir;
        const QString pdf = dir.filePath("report.pdf");
        QVERIFY(report.writePdf(pdf) > 0);
        const QString info = run("pdfinfo", {pdf});
        QVERIFY2(info.contains("595 x 842 pts (A4)"), qPrintable(info));
        const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
        QVERIFY(pages >= 2);

        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        for (const char* expected :
             {"北方示范学院", "民族字典表", "编码", "民族", "人数", "学院: 第2学院 (小计40个)",
              "维吾尔族", "共120条", "平均19.50分"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(text.contains(
            QRegularExpression(QString("第\\s*%1\\s*页\\s*共\\s*%1\\s*页").arg(pages))));
        // The column header repeats on every page; the titles only on the first.
        QCOMPARE(text.count("民族字典表"), 1);
        QCOMPARE(text.count("编码"), pages);
    }

    // Portrait while the columns fit, then landscape, then smaller text, then pages across;
    // in every case each cell prints whole under its band.
    void widthDecidesThePages_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<bool>("split");
        QTest::newRow("fits portrait") << 8 << "595 x 842 pts" << false;
        QTest::newRow("landscape") << 14 << "842 x 595 pts" << false;
        QTest::newRow("landscape, smaller") << 18 << "842 x 595 pts" << false;
        QTest::newRow("split") << 40 << "842 x 595 pts" << true;
    }
    void widthDecidesThePages()
    {
        QFETCH(int, columns);
        QFETCH(QString, pageSize);
        QFETCH(bool, split);
        GridReport report;
        report.titleLines = {"北方示范学院", "宽表"};
        report.columns = {{"学号", false, "基本信息", true}, {"姓名", false, "基本信息", true}};
        for (int c = 0; c < columns; ++c)
            report.columns.append({QString("项目%1").arg(c), true, QString("第%1组").arg(c / 2)});
        for (int r = 0; r < 20; ++r) {
            QStringList cells = {QString("2027%1").arg(r, 6, 10, QChar('0')),
                                 QString("学生%1").arg(r)};
            for (int c = 0; c < columns; ++c)
                cells.append(QString::number(1000 + r * 7 + c * 0.25, 'f', 2));
            report.rows.append({false, 0, {}, cells});
        }
        QTemporaryDir dir;
        const QString pdf = dir.filePath("wide.pdf");
        QVERIFY(report.writePdf(pdf) > 0);
        const QString info = run("pdfinfo", {pdf});
        QVERIFY2(info.contains(pageSize), qPrintable(info));
        // A printer is set up from the layout the report announces: the same as it prints.
        QCOMPARE(report.pageLayout().orientation() == QPageLayout::Landscape,
                 pageSize.startsWith("842"));
        const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
        QCOMPARE(pages > 1, split);
        QString all;
        for (int p = 1; p <= pages; ++p) {
            const QString n = QString::number(p);
            const QString text = run("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"});
            // The repeated columns on every page, with every row's key and name.
            for (int r = 0; r < 20; ++r) {
                QVERIFY(text.contains(QString("2027%1").arg(r, 6, 10, QChar('0'))));
                QVERIFY(text.contains(QString("学生%1").arg(r)));
            }
            QVERIFY(text.contains("基本信息"));
            all += text;
        }
        for (int c = 0; c < columns; ++c) {
            QVERIFY2(all.contains(QString("项目%1").arg(c)), qPrintable(QString::number(c)));
            QVERIFY(all.contains(QString("第%1组").arg(c / 2)));
            QVERIFY(all.contains(QString::number(1000 + 19 * 7 + c * 0.25, 'f', 2)));
        }
    }

    // A long remark is cut with "…" at a readable width, a short one not at all.
    void longTextEndsInEllipsis()
    {
        GridReport report;
        report.columns = {{"姓名", false}, {"备注", false}};
        const QString remark = QString("因伤免测，").repeated(30);
        report.rows = {{false, 0, {}, {"张三", remark}}, {false, 0, {}, {"李四", "短备注"}}};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("memo.pdf");
        QVERIFY(report.writePdf(pdf) > 0);
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.contains("因伤免测，因伤免测，"));
        QVERIFY(text.contains("…"));
        QVERIFY(!text.contains(remark));
        QVERIFY(text.contains("短备注"));
    }

    // orvane-admin prints through the console facade: each document becomes the next numbered
    // PDF of the folder it names, recorded in order; without a folder nothing is written.
    void consoleFacadeWritesNumberedPdfs()
    {
        GridReport report;
        report.titleLines = {"北方示范学院", "民族字典表"};
        report.columns = {{"编码", false}};
        report.rows = {{false, 0, {}, {"01"}}};
        QTemporaryDir dir;
        ConsoleInteraction console;
        QVERIFY(!console.printDirect(report, "民族"));
        console.setPrintFolder(dir.path());
        console.showPrintPreview(report, "打印预览...");
        QVERIFY(console.printDirect(report, "民族"));
        QVERIFY(console.printWithDialog(report, "民族表"));
        const QList<PrintedDocument>& printed = console.printed();
        QCOMPARE(printed.size(), 3);
        const QStringList kinds = {"preview", "direct", "dialog"};
        const QStringList names = {"打印预览...", "民族", "民族表"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(printed[i].kind, kinds[i]);
            QCOMPARE(printed[i].name, names[i]);
            QCOMPARE(printed[i].path, dir.filePath(QString("0%1.pdf").arg(i + 1)));
            QCOMPARE(printed[i].pages, 1);
            QVERIFY(run("pdftotext", {printed[i].path, "-"}).contains("民族字典表"));
        }
    }

    // Each mark beside the pie is printed whole, as the legend repeats it: long marks of a big
    // year once came out cut short with "…" on the landscape page.
    void chartMarksPrintWhole()
    {
        // With every box filled the description is longer than the page is wide: the title
        // wraps and keeps the chart's name.
        const QString description =
            QStringLiteral("2027学年202609学期--2026级工学院'土木系'系'土木工程'专业土木261班班--"
                           "民族为'汉族'性别为'女'层次为'本科'");
        RatingPie pie("北方示范学院\r\n" + description + "---学期学年成绩统计图",
                      QStringLiteral("人数"));
        pie.setRows({{"不及格", 79}, {"及格", 343}, {"良好", 196}, {"优秀", 882}});
        ChartReport report;
        report.charts = {&pie};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("chart.pdf");
        QVERIFY(report.writePdf(pdf) > 0);
        const QString text = run("pdftotext", {pdf, "-"}).replace(QRegularExpression("\\s+"), " ");
        for (const RatingPie::Row& row : pie.rows()) {
            const QString mark = pie.markText(row);
            // A thin slice's mark stands in the legend only.
            const int times = row.count * 10 >= pie.total() ? 2 : 1;
            QVERIFY2(text.count(mark) == times, qPrintable(mark + "\n" + text));
        }
        QVERIFY2(text.contains(description.left(20)) && text.contains("---学期学年成绩统计图") &&
                     !text.contains(QChar(0x2026)),
                 qPrintable(text));
    }

    // A title of many filled boxes wraps to two lines inside the page's margin, above the
    // table; once its first line was drawn above the margin and cut off.
    void longPassRateTitleStaysOnThePage()
    {
        PassRateReport report;
        report.titleLines = {QStringLiteral(
            "北方示范学院2027学年202609学期--2026级工学院'土木系'系'土木工程'专业'土木261班'"
            "土木261班班--民族为'汉族'性别为'女'日常成绩合格率统计表")};
        report.HGRS = 41;
        report.YCRS = 56;
        report.SCRS = 49;
        report.WCRS = 7;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("rates.pdf");
        QVERIFY(report.writePdf(pdf) > 0);
        // Words with their boxes, in points from the page's top.
        const QString boxes = run("pdftotext", {"-bbox", pdf, "-"});
        const QRegularExpression word(
            "<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\" xMax=\"[^\"]+\" yMax=\"([^\"]+)\">([^<]*)<");
        const double margin = 10 / 25.4 * 72;
        double titleBottom = 0, tableTop = 1e9;
        int words = 0;
        for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
            ++words;
            const double top = m.captured(1).toDouble(), bottom = m.captured(2).toDouble();
            QVERIFY2(top >= margin - 1, qPrintable(m.captured(3)));
            if (m.captured(3).contains("合格率统计表") || m.captured(3).startsWith("北方示范学院"))
                titleBottom = std::max(titleBottom, bottom);
            if (m.captured(3) == "应测合格")
                tableTop = std::min(tableTop, top);
        }
        QVERIFY(words > 10);
        QVERIFY2(titleBottom > 0 && titleBottom < tableTop, qPrintable(boxes));
    }

    void unwritableTargetFails()
    {
        GridReport report;
        report.columns = {{"编码", false}};
        QCOMPARE(report.writePdf("/nonexistent-folder/x.pdf"), -1);
    }
};

QTEST_MAIN(TestGridReport)
#include "tst_grid_report.moc"
