// What the score grid and the standard table look like on paper and in Excel, driven through
// the windows' own buttons.

#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/rescore.h"
#include "engine/scoring_engine.h"
#include "engine/standard_data.h"
#include "fitness/score_entry_window.h"
#include "fitness/standard_windows.h"
#include "grid/data_grid.h"
#include "support/score_year.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/std_grid_window.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {
constexpr int kYear = 2027;
// Ten digits beginning with 2027, so the page scan \b2027\d{6}\b finds this student like every
// other number of the year.
const QString kStudent = QStringLiteral("2027999999");

// Starts an external tool, waits up to 60 seconds and returns its standard output as UTF-8. If the
// tool cannot run, the text is empty and the checks on it fail.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the count from pdfinfo's "Pages:" line; 0 when the line is absent.
int pageCount(const QString& pdf)
{
    return QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf})).captured(1).toInt();
}

// -f and -l name the same page, so only that page is extracted. -layout keeps the columns side by
// side and "-" sends the text to standard output.
QString pageText(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    return run("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"});
}

// A number standing alone in a text ("3.40", not part of "13.405").
bool hasNumber(const QString& text, const QString& number)
{
    // The lookarounds refuse a digit or a dot on either side, so "3.4" is not found in "3.40", and
    // "3.40" is not found in "13.405".
    return text.contains(
        QRegularExpression("(?<![\\d.])" + QRegularExpression::escape(number) + "(?![\\d.])"));
}

// CSV lines as cells (no quoted commas in these files).
QList<QStringList> csvRows(const QString& csv)
{
    // Blank lines are skipped; a row of empty cells still gives a line of commas and stays.
    QList<QStringList> rows;
    for (const QString& line : csv.split('\n', Qt::SkipEmptyParts))
        rows.append(line.split(','));
    return rows;
}

// Members are built in declaration order: the environment, the scripted interaction and its
// installation come before the database. ok stays false unless the database opens, the schema is
// created and the shipped standards are written.
struct Fixture
{
    TestEnvironment env;
    ScriptedInteraction ui;
    ScopedInteraction installed{ui};
    TestDatabase db;
    bool ok = false;

    // Sets the institution name and the current operator as teacher 102001. These are
    // process-wide, so cleanup resets the operator after each test.
    explicit Fixture(Dialect::Kind engine) : db(engine)
    {
        mutableAppSettings().InstitutionName = QStringLiteral("北方示范学院");
        prepareWorkingFolders();
        ui.previewFolder = env.root();
        CurrentOperator& op = currentOperator();
        op.CurOperId = QStringLiteral("102001");
        op.CurOperName = QStringLiteral("王老师");
        op.CurOperRole = QStringLiteral("教师");
        ok = db.isOpen() && db.createSchema() && standards();
    }

    // Reads the standard tables from the shipped folder and writes them inside one transaction. &&
    // stops at the first failure before commit.
    bool standards()
    {
        QString error;
        const std::optional<StandardTables> shipped =
            ReadStandardTables(ORVANE_STANDARD_DIR, &error);
        QSqlDatabase conn = db.dm().DBConn();
        return shipped && conn.transaction() && WriteStandardTables(conn, *shipped, &error) &&
               conn.commit();
    }

    // A year of score rows, scored, and one student of teacher 102001 whose 1000 m time is
    // 3'40" and whose total carries the binary noise of a sum.
    bool scoreYear()
    {
        QSqlQuery q(db.dm().DBConn());
        // The year's rows are inserted first and then rescored from the cached standard tables.
        if (!InsertScoreYear(db.dm().DBConn(), kYear, 160, 11))
            return false;
        Scoring::CachedStandardSource tables;
        if (!tables.load() || !Scoring::RescoreYear(db.dm(), kYear, tables).ok)
            return false;
        // The extra row is inserted after the rescoring, so its hand-written totals stay as given;
        // XQ is 2027 * 100 + 9 = 202709.
        q.prepare("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XN, XQ, XZBMC, NJBZ, MS, QMCJ, QMPJ, "
                  "QMJFCJ, TBZF, ZF, BZ, TBDF, DJ) VALUES ('102001.202709.9999', ?, '赵一', '男', "
                  "102001, ?, ?, '篮球1班', '1A', '否', 3.4, '及格', 0.1, ?, ?, 0.3, 0, '及格')");
        q.addBindValue(kStudent);
        q.addBindValue(kYear);
        q.addBindValue(kYear * 100 + 9);
        q.addBindValue(78.8 + 0.1); // 78.89999999999999
        q.addBindValue(78.8 + 0.1);
        return q.exec();
    }
};

// Types the year into RXQ and clicks 查询 as a user would; returns null if the window is never
// exposed.
std::unique_ptr<TFtbcjgl> openScoreWindow(Fixture& f)
{
    auto w = std::make_unique<TFtbcjgl>(f.db.dm());
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    QTest::keyClicks(w->RXQ, QString::number(kYear));
    QTest::mouseClick(w->BQuery, Qt::LeftButton);
    return w;
}
} // namespace

class TestGridOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixture sets the global current operator, so each test ends with a default one.
    void cleanup() { currentOperator() = CurrentOperator(); }

    // 48 columns: landscape, split over pages across with 学号 and 姓名 on each, the bands
    // above the captions, no cell cut and times as the grid shows them.
    void scoreGridPrintsReadably_data() { TestDatabase::addEngineRows(); }
    // Pages come strip by strip: every page down for one set of columns, then the same rows again
    // for the next set.
    void scoreGridPrintsReadably()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        QVERIFY(f.scoreYear());
        auto w = openScoreWindow(f);
        QVERIFY(w);
        Dataset& rows = *w->QXZB;
        // The hand-made student is the last row of the grid.
        QVERIFY(rows.rowCount() > 40); // more than one page down
        QCOMPARE(w->DBG->cellText(rows.rowCount() - 1, "XH"), kStudent);

        QTest::mouseClick(w->BPrint, Qt::LeftButton);
        QCOMPARE(f.ui.previews.size(), 1);
        const QString pdf = f.ui.previews[0];
        // pdfinfo reports 842 x 595 points, A4 turned to landscape.
        QVERIFY2(run("pdfinfo", {pdf}).contains("842 x 595 pts (A4)"), "landscape A4");
        const int pages = pageCount(pdf);

        QString all;
        QList<QSet<QString>> studentsOnPages;
        int across = 0; // the title starts each run of pages down
        for (int p = 1; p <= pages; ++p) {
            const QString text = pageText(pdf, p);
            all += text;
            across += text.contains("北方示范学院") ? 1 : 0;
            QVERIFY2(text.contains("学号") && text.contains("姓名"), qPrintable(text.left(400)));
            QVERIFY(text.contains("基本信息"));
            QSet<QString> students;
            // Collects every student number on the page; a page without any would be a strip
            // printed without rows.
            for (const QRegularExpressionMatch& m :
                 QRegularExpression("\\b2027\\d{6}\\b").globalMatch(text))
                students.insert(m.captured());
            QVERIFY2(!students.isEmpty(), qPrintable(QString("page %1").arg(p)));
            studentsOnPages.append(students);
        }
        // Pages side by side name the same students; together they name every one.
        QVERIFY(across >= 2);
        // With p % down, page p is compared with the page of the first strip at the same height.
        // Example: 6 pages with 2 titles give down 3, and page index 4 must name the students of
        // page index 1.
        QCOMPARE(pages % across, 0);
        const int down = pages / across;
        QVERIFY(down >= 2);
        QSet<QString> named;
        for (int p = 0; p < pages; ++p) {
            QCOMPARE(studentsOnPages[p], studentsOnPages[p % down]);
            named += studentsOnPages[p];
        }
        QSet<QString> everyone;
        // The union over all pages must equal the dataset's XH values, so no student is lost at a
        // page break.
        for (int r = 0; r < rows.rowCount(); ++r)
            everyone.insert(rows.value(r, rows.fieldIndex(u"XH")).toString());
        QCOMPARE(named, everyone);

        for (const char* band :
             {"BMI", "肺活量", "立定跳远", "坐位体前屈", "50米跑", "引体向上", "仰卧起坐(女)",
              "1000米跑(男)", "800米跑(女)", "体标总分", "表现和出勤", "体标得分成绩"})
            QVERIFY2(all.contains(QString::fromUtf8(band)), band);
        for (const char* caption :
             {"索引号", "体育部班级名称", "年级标志", "是否免测", "加分成绩", "评价等级", "共"})
            QVERIFY2(all.contains(QString::fromUtf8(caption)), caption);
        // Nothing cut: every row's key, name, class and grade word print whole, numbers as the
        // grid shows them.
        for (int r = 0; r < rows.rowCount(); ++r) {
            // Each shown cell text must appear whole somewhere in the PDF; empty cells are skipped
            // since they print nothing.
            for (const char* field : {"ID", "XSXM", "XZBMC", "DJ", "QMCJ", "BBCJ", "ZF", "WSCJ"}) {
                const QString shown = w->DBG->cellText(r, field);
                if (!shown.isEmpty())
                    QVERIFY2(all.contains(shown), qPrintable(field + (": " + shown)));
            }
        }
        // Times read as times: 3'40" is 3.40 in the grid and on paper.
        QCOMPARE(w->DBG->cellText(rows.rowCount() - 1, "QMCJ"), QString("3.40"));
        QCOMPARE(w->DBG->cellText(rows.rowCount() - 1, "QMJFCJ"), QString("0.10"));
        QVERIFY(hasNumber(all, "3.40"));
        QVERIFY(!hasNumber(all, "3.4"));
        w->close();
    }

    // The .xlsx keeps the bands (merged over their columns), the grid's precision as a number
    // format and frozen caption rows.
    void scoreGridExcel_data() { TestDatabase::addEngineRows(); }
    // SpeedButton6 is the Excel export; the file name carries year, operator id and operator name.
    void scoreGridExcel()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        QVERIFY(f.scoreYear());
        auto w = openScoreWindow(f);
        QVERIFY(w);
        QTest::mouseClick(w->SpeedButton6, Qt::LeftButton);
        const QString file = ExcelFolder() + "学生体标测验成绩表_2027_102001_王老师.xlsx";
        QCOMPARE(f.ui.messageTexts().last(), "导出成功!\r\n" + file);

        const QList<QStringList> csv = csvRows(run("xlsx2csv", {file}));
        // xlsx2csv gives one line per sheet row: the band row, the caption row, then one line per
        // dataset row.
        QCOMPARE(csv.size(), w->QXZB->rowCount() + 2);
        const QStringList& bands = csv[0];
        const QStringList& captions = csv[1];
        const QList<GridColumn> columns = w->DBG->visibleColumns();
        QCOMPARE(captions.size(), columns.size());
        // Each band's caption over the first of its columns, the rest of the run empty.
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // A band's caption sits only over the first of a run of visible columns with the same
            // band; xlsx2csv leaves the rest of the merged range empty.
            const bool first = c == 0 || columns[c - 1].band != columns[c].band;
            QCOMPARE(bands[c], first ? columns[c].band : QString());
            QCOMPARE(captions[c], columns[c].caption);
        }
        QVERIFY(bands.contains("1000米跑(男)") && bands.contains("肺活量"));

        // The exported row of the hand-made student, found by its number anywhere in the row;
        // empty when absent.
        const QStringList student = [&] {
            for (const QStringList& row : csv) {
                if (row.contains(kStudent))
                    return row;
            }
            return QStringList();
        }();
        QVERIFY(!student.isEmpty());
        // Looks up a visible column by field; returns "?" for a field not shown, so the comparison
        // names it.
        const auto cell = [&](const char* field) {
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (columns[c].field == QLatin1String(field))
                    return student.value(c);
            }
            return QString("?");
        };
        QCOMPARE(cell("QMCJ"), QString("3.40"));
        QCOMPARE(cell("QMJFCJ"), QString("0.10"));
        // ZF and TBZF were stored as 78.8 + 0.1 and must be exported as 78.9.
        QCOMPARE(cell("ZF"), QString("78.9"));
        QCOMPARE(cell("TBZF"), QString("78.9"));

        // unzip -p prints the sheet XML. ySplit="2" with state frozen keeps the band and caption
        // rows fixed, and A1:K1 is the first band merged over its columns.
        const QString sheetXml = run("unzip", {"-p", file, "xl/worksheets/sheet1.xml"});
        QVERIFY2(
            sheetXml.contains(QRegularExpression("<pane [^>]*ySplit=\"2\"[^>]*state=\"frozen\"")),
            qPrintable(sheetXml.left(600)));
        QVERIFY(sheetXml.contains("<mergeCell ref=\"A1:K1\"/>")); // 基本信息 over 11 columns
        w->close();
    }

    // The 574 rows of the national standard: the run times' bounds keep both digits of their
    // seconds, and the ten columns fit a portrait page.
    void standardTablePrintsTimes()
    {
        Fixture f(Dialect::Kind::SQLite);
        QVERIFY(f.ok);
        // The scoring-standard window shows the whole shipped table in QP.
        std::unique_ptr<TFStdGrid> w(makeScoringStandardWindow(f.db.dm()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        Dataset& rows = *w->QP;
        QCOMPARE(rows.rowCount(), 574);
        int times = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString code = rows.value(r, rows.fieldIndex(u"GL")).toString();
            for (const char* field : {"XXZ", "SXZ"}) {
                const QString shown = w->DBG->cellText(r, field);
                // For GL 10 and 11 each bound must show exactly two decimals, so 3'40" reads 3.40.
                // For GL 05 a shown value may not end in a second decimal of 0.
                if (code == "10" || code == "11") {
                    QVERIFY2(QRegularExpression("^\\d+\\.\\d\\d$").match(shown).hasMatch(),
                             qPrintable(shown));
                    ++times;
                } else if (code == "05") {
                    QVERIFY2(!shown.contains(QRegularExpression("\\.\\d0$")), qPrintable(shown));
                }
            }
        }
        // More than 100 time bounds must have been checked, so the loop cannot pass on a table
        // without times.
        QVERIFY(times > 100);
        // The row of GL 11, NJBZ 34 and 80 points, whose upper bound is checked below.
        const int m34 = [&] {
            for (int r = 0; r < rows.rowCount(); ++r) {
                if (rows.value(r, rows.fieldIndex(u"GL")).toString() == "11" &&
                    rows.value(r, rows.fieldIndex(u"NJBZ")).toString() == "34" &&
                    rows.value(r, rows.fieldIndex(u"FZ")).toInt() == 80)
                    return r;
            }
            return -1;
        }();
        QVERIFY(m34 >= 0);
        QCOMPARE(w->DBG->cellText(m34, "SXZ"), QString("3.40")); // 3'40"

        QTest::mouseClick(w->BPrint, Qt::LeftButton);
        QCOMPARE(f.ui.previews.size(), 1);
        const QString pdf = f.ui.previews[0];
        // The ten columns fit a portrait A4 page of 595 x 842 points, and the footer counts 共574个.
        QVERIFY(run("pdfinfo", {pdf}).contains("595 x 842 pts (A4)"));
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(hasNumber(text, "3.40"));
        QVERIFY(text.contains("共574个"));
        w->close();
    }
};

QTEST_MAIN(TestGridOutput)
#include "tst_grid_output.moc"
