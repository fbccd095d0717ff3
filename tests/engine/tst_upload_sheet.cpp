/*
 * Checks the national upload sheet end to end. seed fills a database with students and score rows,
 * and ReadUploadDefinition loads a column definition, either the shipped one or a CSV written in
 * the test. BuildNationalSheet turns the rows into a NationalResult of header, rows, counts and
 * problems, and WriteNationalSheet saves it as .xlsx. The written workbook is read back and each
 * row flattened into one comma-joined string of typed cells, so one QCOMPARE covers values,
 * formats and order. Each test installs a ScriptedInteraction through ScopedInteraction before it
 * opens the test database.
 */
#include "core/spreadsheet.h"
#include "data/data_module.h"
#include "engine/upload_sheet.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Report;

namespace {

// Path of the shipped definition, taken from a string literal given at build time; the test
// expects 19 columns in it.
const QString kShipped = QStringLiteral(ORVANE_UPLOAD_TEMPLATE);

// Runs one statement; on failure it logs the SQL with the driver's error, so a broken seed names
// the insert that failed.
bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// School year 2027: a boy in grade 41, a girl in grade 42 without class number, nation or
// readable birth date, an exempt student and one with two score rows.
bool seed(QSqlDatabase db)
{
    // The inserts are chained with &&, so the first failing one stops the rest and seed returns
    // false. N03 is the exempt row (MS 是). N04 has score rows under JSID 1 and JSID 2. The last
    // CJB row of N01 is of 2026, outside the 2027 sheets.
    QSqlQuery q(db);
    return exec(q, "insert into tNation (DM, MC) values ('01', '汉族')") &&
           exec(q, "insert into SYB (ID, MC, PID) values (1, '石家庄', 0)") &&
           exec(q, "insert into XSB (ID, NJ, BJ, BH, MZ, CSNR, SF, DQ, XF, SFZH) values "
                   "('N01', 2026, '计科261', '2026001', '汉族', '200705', '河北', '1', '长安区', "
                   "'X1'), "
                   "('N02', 2025, '英语251', NULL, '火星族', '不详', NULL, '天水', NULL, 'X2'), "
                   "('N03', 2026, '计科261', '2026001', '汉族', '2007-01-02', NULL, NULL, NULL, "
                   "'X3'), "
                   "('N04', 2026, '计科261', '2026001', '汉族', '20070102', NULL, NULL, NULL, "
                   "'X4')") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, JSID, SG, TZ, FHLCJ, WSCJ, QMCJ, BBCJ, "
                   "YTCJ, QQCJ) values ('1', 'N01', '张三', '男', 2027, 1, 1.755, 60.25, 4000.6, "
                   "7.3, 3.5, 3.45, 0, -31)") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, JSID, SG, BBCJ, YWCJ) values "
                   "('2', 'N02', '李四', '女', 2027, 2, 2.6, 3.45, 40)") &&
           exec(q, "insert into CJB (ID, XH, XSXM, XB, XN, JSID, MS) values "
                   "('3', 'N03', '王五', '男', 2027, 1, '是'), "
                   "('4', 'N04', '赵六', '男', 2027, 1, NULL), "
                   "('5', 'N04', '赵六', '男', 2027, 2, NULL), "
                   "('6', 'N01', '张三', '男', 2026, 1, NULL)");
}

// A cell as "n:<number>", "t:<text>" or "" when empty, whatever the reader's exact type.
QString cellText(const QVariant& v)
{
    // An empty cell becomes no text, so empty cells show as nothing between commas, e.g. ",,".
    if (v.isNull())
        return QString();
    // Int, LongLong and Double all become "n:" plus QString::number of the double, so 41 read as
    // an integer or as 41.0 both give "n:41".
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return QStringLiteral("n:") + QString::number(v.toDouble());
    default:
        return QStringLiteral("t:") + v.toString();
    }
}

// Returns one string per data row and, when asked, the header. On a read failure it logs the error
// and returns an empty list, which then fails the comparison.
QStringList sheetRows(const QString& path, QStringList* header = nullptr)
{
    QString error;
    const auto sheet = readWorkbook(path, QString(), &error);
    if (!sheet) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    if (header)
        *header = sheet->header;
    QStringList out;
    for (const QVariantList& row : sheet->rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells.append(cellText(v));
        out.append(cells.join(u','));
    }
    return out;
}

// One line per problem as "row xh column reason", e.g. "2 N01 坐位体前屈 超出范围"; the three-argument arg
// call fills %2 to %4 at once.
QStringList problemLines(const NationalResult& r)
{
    QStringList out;
    for (const UploadProblem& p : r.problems)
        out.append(QStringLiteral("%1 %2 %3 %4").arg(p.row).arg(p.xh, p.column, p.reason));
    return out;
}

// Writes the text as UTF-8; an empty text writes 0 bytes and counts as a failure.
bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
}

} // namespace

class TestUploadSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The shipped definition: typed cells read back, formats, order, exempt rows and problems.
    void shippedSheet_data() { TestDatabase::addEngineRows(); }
    // Year 2027 with no other filter: N04 gives two rows, and rows come grade 41 before grade 42.
    void shippedSheet()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seed(db.dm().DBConn()));
        QString error;
        const auto def = ReadUploadDefinition(kShipped, &error);
        QVERIFY2(def, qPrintable(error));
        QCOMPARE(def->columns.size(), 19);
        const NationalResult r = BuildNationalSheet(db.dm().DBConn(), *def, {2027, {}, {}, {}});
        QVERIFY2(r.ok, qPrintable(r.error));
        // The one row left out is N03, whose MS is 是.
        QCOMPARE(r.leftOut, 1);
        QTemporaryDir dir;
        const QString out = dir.filePath("sheet.xlsx");
        QVERIFY(WriteNationalSheet(out, r, &error));
        QStringList header;
        const QStringList rows = sheetRows(out, &header);
        QCOMPARE(header.join(u','),
                 QString("年级编号,班级编号,班级名称,学籍号,民族代码,姓名,性别,出生日期,家庭住址,"
                         "身高,体重,肺活量,50米跑,立定跳远,坐位体前屈,800米跑,1000米跑,"
                         "一分钟仰卧起坐,引体向上"));
        // Traced values: SG 1.755 m becomes 175.5, QMCJ 3.5 prints as 3'50, and QQCJ -31 is
        // written though out of range. Birth text 200705 becomes 2007-05-01, and the address joins
        // SF, the SYB name for DQ 1 and XF. N02's unknown nation and unreadable birth date stay
        // empty, and her DQ 天水, not an SYB id, is kept as text.
        QCOMPARE(
            rows,
            QStringList(
                {"n:41,t:2026001,t:计科261,t:N01,t:01,t:张三,n:1,t:2007-05-01,t:河北石家庄长安区,"
                 "n:175.5,n:60.2,n:4001,n:7.3,,n:-31,,t:3'50,,n:0",
                 "n:41,t:2026001,t:计科261,t:N04,t:01,t:赵六,n:1,t:2007-01-02,,,,,,,,,,,",
                 "n:41,t:2026001,t:计科261,t:N04,t:01,t:赵六,n:1,t:2007-01-02,,,,,,,,,,,",
                 "n:42,t:202501,t:英语251,t:N02,,t:李四,n:2,,t:天水,n:260,,,,,,t:3'45,,n:40,"}));
        // Problems are listed by sheet row, the header being row 1. Only the second N04 row is
        // flagged as a duplicate 学籍号, and out-of-range values are reported while still being
        // written.
        QCOMPARE(problemLines(r),
                 QStringList({"2 N01 坐位体前屈 超出范围", "2 N01 800米跑 本性别无此项目",
                              "3 N04 家庭住址 必填项为空", "4 N04 家庭住址 必填项为空",
                              "4 N04 学籍号 学籍号重复", "5 N02 民族代码 必填项为空",
                              "5 N02 出生日期 必填项为空", "5 N02 身高 超出范围"}));

        // A teacher's own rows, one grade.
        const NationalResult mine =
            BuildNationalSheet(db.dm().DBConn(), *def, {2027, 2026, "2", {}});
        QVERIFY(mine.ok);
        QCOMPARE(mine.rows.size(), 1);
    }

    // An edited definition changes the sheet; a bad one is refused naming its line.
    void editedDefinition()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QVERIFY(seed(db.dm().DBConn()));
        QTemporaryDir dir;
        const QString csv = dir.filePath("mine.csv");
        // A header line, then one column per line: name, source (a CJB field or XSB.<field>),
        // format, required, lower and upper bound, sex; the row of commas in between must be
        // skipped.
        QVERIFY(writeText(csv, "列名,来源,格式,必填,下限,上限,性别\n"
                               "姓名,XSXM,text,是,,,\n"
                               "学籍号,XH,text,是,,,\n"
                               ",,,,,,\n" // a blank line between columns
                               "身份证,XSB.SFZH,text,否,,,\n"
                               "身高,SG,m_to_cm,否,80,170,\n"));
        QString error;
        const auto def = ReadUploadDefinition(csv, &error);
        QVERIFY2(def, qPrintable(error));
        // The 2026 filter leaves out N02. 身高 with bounds 80 to 170 flags N01's 175.5, and N04's
        // missing SG raises nothing because the column is not required.
        const NationalResult r = BuildNationalSheet(db.dm().DBConn(), *def, {2027, 2026, {}, {}});
        QVERIFY(r.ok);
        QCOMPARE(r.header, QStringList({"姓名", "学籍号", "身份证", "身高"}));
        QCOMPARE(r.rows.first(), QVariantList({"张三", "N01", "X1", 175.5}));
        QCOMPARE(problemLines(r), QStringList({"2 N01 身高 超出范围", "4 N04 学籍号 学籍号重复"}));

        // Each bad line replaces the third line of an otherwise valid definition, so every error
        // must name 第3行. The bad lines are a source SGX, a format cm, minsec bounds 2.00 and 9'00,
        // and an XSB column NOPE.
        const QList<std::pair<QString, QString>> bad = {{"身高,SGX,num1,否,,,\n", "第3行"},
                                                        {"身高,SG,cm,否,,,\n", "第3行"},
                                                        {"跑,QMCJ,minsec,否,2.00,9'00,\n", "第3行"},
                                                        {"身高,XSB.NOPE,text,否,,,\n", "第3行"}};
        // The same file is rewritten each turn and error is reused; only its text after the failed
        // read is checked.
        for (const auto& [line, where] : bad) {
            QVERIFY(writeText(csv,
                              "列名,来源,格式,必填,下限,上限,性别\n姓名,XSXM,text,是,,,\n" + line));
            QVERIFY(!ReadUploadDefinition(csv, &error));
            QVERIFY2(error.contains(where), qPrintable(error));
        }
    }

    // Filling the platform's sheet keeps its header, order and foreign columns.
    void fillDownloadedSheet()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QVERIFY(seed(db.dm().DBConn()));
        QTemporaryDir dir;
        // The platform's sheet has its own column order, a column 备注 the definition lacks, a
        // student not in the database and an empty row in between.
        const QString platform = dir.filePath("platform.xlsx");
        QString error;
        QVERIFY(writeXlsx(platform, "Sheet1", {"学籍号", "备注", "身高", "姓名"},
                          {{"N02", "外来1", QVariant(), QVariant()},
                           {"ZZZ", "外来2", 150.0, "某人"},
                           {QVariant(), QVariant(), QVariant(), QVariant()}, // a gap, kept
                           {"N01", "外来3", QVariant(), QVariant()}},
                          &error));
        const auto def = ReadUploadDefinition(kShipped, &error);
        QVERIFY(def);
        // The fourth request field points at the platform file, so the sheet follows its rows and
        // columns instead of the database order.
        const NationalResult r =
            BuildNationalSheet(db.dm().DBConn(), *def, {2027, {}, {}, platform});
        QVERIFY2(r.ok, qPrintable(r.error));
        // unmatched counts ZZZ, whose line keeps its own values. The two N04 rows built from the
        // database have no line in the file and make missing 2.
        QCOMPARE(r.unmatched, 1);
        QCOMPARE(r.missing, 2);
        const QString out = dir.filePath("filled.xlsx");
        QVERIFY(WriteNationalSheet(out, r, &error));
        QStringList header;
        QCOMPARE(sheetRows(out, &header),
                 QStringList({"t:N02,t:外来1,n:260,t:李四", "t:ZZZ,t:外来2,n:150,t:某人",
                              ",,,", "t:N01,t:外来3,n:175.5,t:张三"}));
        QCOMPARE(header, QStringList({"学籍号", "备注", "身高", "姓名"}));
        // Problem rows follow the platform file: N02 is on its first data line, row 2.
        QVERIFY(problemLines(r).contains("2 N02 身高 超出范围"));
    }

    // MinSecText reads the fraction as two digits of seconds, so 3.5 is 3'50 and not 3'05.
    void minSecText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("3.45") << 3.45 << "3'45";
        QTest::newRow("3.5") << 3.5 << "3'50";
        QTest::newRow("4.05") << 4.05 << "4'05";
        QTest::newRow("10.0") << 10.0 << "10'00";
    }
    void minSecText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(MinSecText(value), text);
    }
};

QTEST_MAIN(TestUploadSheet)
#include "tst_upload_sheet.moc"
