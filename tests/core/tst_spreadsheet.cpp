// fixtures/students.xls was made once with LibreOffice from a UTF-8 csv named 学生名单.csv:
//   soffice --headless --infilter="CSV:44,34,76,1,,2052,false,true" --convert-to xls 学生名单.csv
// (columns 学号,姓名,班级,出生日期,身高,成绩; the sheet is named after the csv file).

#include "core/spreadsheet.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Type and value of each cell, so a whole number read back as a double or a date read back as
// text shows up as a difference.
QString typed(const QVariant& v)
{
    // A typed NULL such as QVariant(QMetaType::fromType<double>()) is valid, so it would print as
    // its type name with an empty value and differ from this.
    if (!v.isValid())
        return "null";
    // Date-times use a fixed pattern down to milliseconds, and unreadable cells print the text
    // they carry, so both compare by their full content.
    const QString value = v.typeId() == QMetaType::QDateTime
                              ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz")
                          : isUnreadableCell(v) ? v.value<UnreadableCell>().shown
                                                : v.toString();
    // The type name in front makes a whole number and a double differ: qlonglong:72 against
    // double:72.
    return QString::fromLatin1(v.typeName()) + ":" + value;
}

// Each row becomes one string, so a failed QCOMPARE on the lists reports the first differing row
// in full.
QStringList typedRows(const QList<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells.append(typed(v));
        out.append(cells.join(" | "));
    }
    return out;
}

void compareSheet(const std::optional<Sheet>& actual, const QString& error, const Sheet& expected)
{
    // The check macros return only from this helper, so after a failure here the remaining
    // comparisons are skipped while the calling test keeps running.
    QVERIFY2(actual, qPrintable(error));
    QCOMPARE(actual->name, expected.name);
    QCOMPARE(actual->header, expected.header);
    QCOMPARE(typedRows(actual->rows), typedRows(expected.rows));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives empty bytes; callers that need content check isEmpty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate makes the new bytes replace a longer old file completely.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A zip with the given parts, for workbooks our writer would never produce.
QByteArray makeZip(const QList<std::pair<QByteArray, QByteArray>>& parts)
{
    // The archive is written to a file and read back. The bytes are copied out before dir goes out
    // of scope and removes the file.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("w.zip"));
    zipFile zf = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    // Empty bytes make callers such as hostileXlsx fail on their isEmpty check.
    if (!zf)
        return {};
    for (const auto& [name, content] : parts) {
        zip_fileinfo info{};
        // Each part is deflated at level 6 under exactly the name given, so callers can build
        // packages with parts missing or misplaced.
        zipOpenNewFileInZip64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(zf, content.constData(), unsigned(content.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    return readFile(QString::fromLocal8Bit(path));
}

// Namespace attributes shared by the spreadsheetml root elements built below.
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships\"";

// A one-sheet workbook around the given rows, with a rich shared string (phonetic
// guide included), date, time and plain custom formats, and optionally the 1904 date system.
QByteArray handMadeXlsx(const QByteArray& sheetData, bool date1904 = false)
{
    const QByteArray rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // A cell's s attribute picks a cellXfs entry by position: s=0 is format 0, s=1 built-in 14,
    // s=2 to s=5 the custom formats 164 to 167, s=6 built-in 31 and s=7 built-in 20. The
    // cellStyleXfs entry is never what s refers to. Shared string 0 is rich text with a phonetic
    // guide, and string 1 holds an escaped character. The styles target is absolute from the
    // package root and the others are relative to xl/, so both forms must resolve.
    return makeZip({
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels +
             "/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>"},
        {"xl/workbook.xml", "<workbook " + kMain + ">" +
                                (date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                                "<sheets><sheet name=\"表\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels +
             "/worksheet\" Target=\"worksheets/s1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rels +
             "/styles\" Target=\"/xl/styles.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             rels +
             "/sharedStrings\" Target=\"strings.xml\"/>"
             "</Relationships>"},
        {"xl/styles.xml",
         "<styleSheet " + kMain +
             "><numFmts>"
             "<numFmt numFmtId=\"164\" "
             "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
             "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/>"
             "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00_);[Red](#,##0.00)\"/>"
             "<numFmt numFmtId=\"167\" formatCode=\"[$-804]yyyy/m/d\\ h:mm\"/>"
             "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>"
             "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
             "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"31\"/><xf "
             "numFmtId=\"20\"/>"
             "</cellXfs></styleSheet>"},
        {"xl/strings.xml",
         "<sst " + kMain +
             "><si><r><t>张</t></r><r><t xml:space=\"preserve\">三 </t></r>"
             "<rPh sb=\"0\" eb=\"2\"><t>zhang san</t></rPh></si><si><t>a_x000D_b</t></si></sst>"},
        {"xl/worksheets/s1.xml",
         "<worksheet " + kMain + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    });
}

// A workbook of several sheets, each with its own name in A1.
QByteArray multiSheetXlsx(const QStringList& names)
{
    // Built with libxlsxwriter instead of makeZip, so the workbook is laid out as a real writer
    // makes it. The sheets come in the order of names.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("multi.xlsx"));
    lxw_workbook* wb = workbook_new(path.constData());
    for (const QString& name : names) {
        // Each sheet gets its own name as text in A1 (row 0, column 0).
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.toUtf8().constData());
        worksheet_write_string(ws, 0, 0, name.toUtf8().constData(), nullptr);
    }
    // The file is written only when workbook_close runs, so it must come before readFile.
    workbook_close(wb);
    return readFile(QString::fromLocal8Bit(path));
}

// Every truncation and seeded byte changes: either a sheet of the promised shape or an error.
void survivesDamage(const QByteArray& good, const QString& format)
{
    // A fixed seed gives the same damaged inputs on every run, so a failure can be reproduced.
    QRandomGenerator rng(20241211);
    QList<QByteArray> damaged;
    // Every prefix, from empty up to one byte short.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        damaged.append(good.left(cut));
    for (int trial = 0; trial < 300; ++trial) {
        QByteArray bad = good;
        // One to four random positions per trial get random bytes; a position can repeat, and a
        // byte can be set to its own value.
        for (int flips = 1 + int(rng.bounded(4)); flips > 0; --flips)
            bad[rng.bounded(int(bad.size()))] = char(rng.bounded(256));
        damaged.append(bad);
    }
    for (const QByteArray& bytes : std::as_const(damaged)) {
        QString error;
        const std::optional<Sheet> sheet = readWorkbookBytes(bytes, format, {}, &error);
        // A refusal must come with a message; an accepted sheet must still have every row exactly
        // as wide as its header.
        if (!sheet) {
            QVERIFY(!error.isEmpty());
            continue;
        }
        for (const QVariantList& row : sheet->rows)
            QCOMPARE(row.size(), sheet->header.size());
    }
}

// What the students.xls fixture must read back as: whole numbers as qint64, fractional ones as
// double, and the fourth column as QDate.
const Sheet kStudents{
    "学生名单",
    {"学号", "姓名", "班级", "出生日期", "身高", "成绩"},
    {{qint64(20210101), "张三", "体育1班", QDate(2003, 5, 14), 175.5, qint64(85)},
     {qint64(20210102), "李四", "体育1班", QDate(2002, 11, 30), qint64(168), 92.5},
     {qint64(20210203), "王小五", "体育2班,甲", QDate(2003, 1, 2), 181.25, qint64(78)}}};

} // namespace

namespace {
// The standard output of a program run to its end.
QString run(const QString& program, const QStringList& args)
{
    // Neither start nor finish is checked; a missing program or one running past 60 seconds shows
    // up as a mismatch in the caller's comparison of the output.
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for the whole test object. Tests reuse file names in it, so each one
    // overwrites or removes what an earlier test left.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void xlsxRoundTripAndOtherReader()
    {
        const QString path = m_dir.filePath("round.xlsx");
        const QStringList header{"姓名", "学号",     "成绩", "身高",
                                 "生日", "测试时间", "及格", "备注"};
        // Rows of mixed width: the third row has one cell more than the header, and the last row
        // has only one cell.
        const QList<QVariantList> rows{
            {"张三", "0012", 85, 172.5, QDate(2003, 5, 14),
             QDateTime(QDate(2024, 3, 5), QTime(8, 30, 15)), true, "_x0041_ 原样"},
            {"李四", "0013", qint64(-7), 0.1, QVariant(), QVariant(), false, ""},
            // Wider than the header: the extra cell gets a nameless column, nothing is dropped.
            // Typed NULLs (as PostgreSQL gives them) are empty cells too, not 0 or a date.
            {"王五", qint64(123456789012345678), 60.0, QVariant(QMetaType::fromType<double>()),
             QVariant(QMetaType::fromType<QDate>()), QVariant(), QVariant(), QVariant(), "多出"},
            {"赵六"},
        };
        QString error;
        QVERIFY2(writeXlsx(path, "成绩单", header, rows, &error), qPrintable(error));

        // The header gains an empty name for the extra column, and every row is padded with
        // invalid QVariants to that width. An int comes back as qint64, an empty string as an
        // empty cell, and a digit string as text.
        const Sheet expected{
            "成绩单",
            header + QStringList{""},
            {{"张三", "0012", qint64(85), 172.5, QDate(2003, 5, 14),
              QDateTime(QDate(2024, 3, 5), QTime(8, 30, 15)), true, "_x0041_ 原样", QVariant()},
             {"李四", "0013", qint64(-7), 0.1, QVariant(), QVariant(), false, QVariant(),
              QVariant()},
             // 18 digits would be rounded by Excel, so they are kept as text.
             {"王五", "123456789012345678", qint64(60), QVariant(), QVariant(), QVariant(),
              QVariant(), QVariant(), "多出"},
             {"赵六", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
              QVariant(), QVariant()}}};
        compareSheet(readWorkbook(path, "成绩单", &error), error, expected);

        // An independent reader sees the same cells.
        const QString xlsx2csv = QStandardPaths::findExecutable("xlsx2csv");
        QVERIFY2(!xlsx2csv.isEmpty(), "xlsx2csv is not installed (scripts/deps.sh)");
        QProcess p;
        p.start(xlsx2csv, {path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // The expected output shows the _x005F_ escape the writer put in front of _x0041_, so that
        // text is not read as an escaped character. The trailing commas come from the nameless
        // ninth column.
        QCOMPARE(
            QString::fromUtf8(p.readAllStandardOutput()),
            QString("姓名,学号,成绩,身高,生日,测试时间,及格,备注,\n"
                    "张三,0012,85,172.5,2003-05-14,2024-03-05 08:30:15,TRUE,_x005F_x0041_ 原样,\n"
                    "李四,0013,-7,0.1,,,FALSE,,\n"
                    "王五,123456789012345678,60,,,,,,多出\n"
                    "赵六,,,,,,,,\n"));

        // Writing again replaces the file.
        QVERIFY2(writeXlsx(path, "成绩单", {"新"}, {{1}}, &error), qPrintable(error));
        // An empty sheet name takes the only sheet, and nothing of the earlier, wider table may
        // remain.
        compareSheet(readWorkbook(path, {}, &error), error, Sheet{"成绩单", {"新"}, {{qint64(1)}}});
    }

    // Each row makes writeXlsx fail in its own way: a sheet name with a slash, a text of 40000
    // characters (more than the 32,767 a cell holds), and a destination folder that does not
    // exist.
    void writeFailuresKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<QVariant>("cell");
        QTest::newRow("bad sheet name") << "keep.xlsx"
                                        << "a/b" << QVariant("x");
        QTest::newRow("text too long") << "keep.xlsx"
                                       << "S" << QVariant(QString(40000, u'字'));
        QTest::newRow("missing folder") << "no/such/dir/x.xlsx"
                                        << "S" << QVariant("x");
    }
    void writeFailuresKeepTheOldFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheetName);
        QFETCH(QVariant, cell);
        const QString path = m_dir.filePath(file);
        // Clears what an earlier data row left, so the existence check below depends on this row
        // alone.
        QFile::remove(path);
        // Only a path without a folder part gets an old file to protect; the missing-folder case
        // cannot have one.
        const bool existing = !file.contains('/');
        if (existing)
            writeFile(path, "old content");
        QString error;
        QVERIFY(!writeXlsx(path, sheetName, {"h"}, {{cell}}, &error));
        // The error must name the destination path.
        QVERIFY2(error.contains(path), qPrintable(error));
        if (existing)
            QCOMPARE(readFile(path), QByteArray("old content"));
        // No file whose name contains .tmp may remain, hidden ones included, so a failed write
        // must remove any intermediate file it used.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"),
                 QStringList());
    }

    void xlsxCellKinds_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QVariant>("expected");
        // date1904 defaults to false; only the 1904 row turns it on.
        auto row = [](const char* name, const QByteArray& cell, const QVariant& expected,
                      bool date1904 = false) {
            QTest::newRow(name) << cell << date1904 << expected;
        };
        // The phonetic guide's text must not be added, and the preserved trailing space must stay.
        row("rich shared string without phonetic guide", "<c r=\"A2\" t=\"s\"><v>0</v></c>",
            "张三 ");
        // The _x000D_ escape in shared string 1 must come back as a carriage return.
        row("escaped control character", "<c r=\"A2\" t=\"s\"><v>1</v></c>", "a\rb");
        row("inline string", "<c r=\"A2\" t=\"inlineStr\"><is><t>内联</t></is></c>", "内联");
        // With t="str" the cached value is taken, not the formula text.
        row("formula text", "<c r=\"A2\" t=\"str\"><f>A2&amp;\"\"</f><v>abc</v></c>", "abc");
        // With UnreadableCells::Keep, an error value becomes an UnreadableCell that carries its
        // text, instead of failing the read.
        row("error", "<c r=\"A2\" t=\"e\"><v>#DIV/0!</v></c>", unreadableCell("#DIV/0!"));
        // An untyped numeric result with no fraction becomes qint64.
        row("formula with its result", "<c r=\"A2\"><f>70+2</f><v>72</v></c>", qint64(72));
        // A formula with no cached value is unreadable and carries a fixed message.
        row("formula without a result", "<c r=\"A2\"><f>70+2</f></c>",
            unreadableCell("公式没有保存结果"));
        row("boolean", "<c r=\"A2\" t=\"b\"><v>0</v></c>", false);
        row("ISO date", "<c r=\"A2\" t=\"d\"><v>2024-03-05</v></c>", QDate(2024, 3, 5));
        row("whole number", "<c r=\"A2\"><v>-42</v></c>", qint64(-42));
        // An exponent makes a double even when the value is whole: 1.5E3 gives 1500.0, not qint64
        // 1500.
        row("exponent is a double", "<c r=\"A2\"><v>1.5E3</v></c>", 1500.0);
        // s=4 is format 166, which has no date codes, so the number stays a double.
        row("plain custom format", "<c r=\"A2\" s=\"4\"><v>1234.5</v></c>", 1234.5);
        // s=1 is built-in format 14, a date format, so serial 45356 becomes a QDate.
        row("built-in date 14", "<c r=\"A2\" s=\"1\"><v>45356</v></c>", QDate(2024, 3, 5));
        row("first day", "<c r=\"A2\" s=\"1\"><v>1</v></c>", QDate(1900, 1, 1));
        // Serial 60 stands for a day that does not exist in the 1900 system, so serials from 61 on
        // map one day back.
        row("after the phantom 29 Feb 1900", "<c r=\"A2\" s=\"1\"><v>61</v></c>",
            QDate(1900, 3, 1));
        // With date1904 set, serial 0 is the first day of the 1904 system.
        row("1904 system", "<c r=\"A2\" s=\"1\"><v>0</v></c>", QDate(1904, 1, 1), true);
        // s=2 is custom format 164, whose quoted text between the y, m and d codes must not hide
        // that it is a date.
        row("Chinese custom date", "<c r=\"A2\" s=\"2\"><v>45356</v></c>", QDate(2024, 3, 5));
        // s=6 is built-in 31, which has no format code in styles.xml, so the reader must know it
        // as a date by its number.
        row("Chinese built-in date 31", "<c r=\"A2\" s=\"6\"><v>45356</v></c>", QDate(2024, 3, 5));
        // s=5 is format 167, with a locale prefix and an escaped space; the fraction .5 is half a
        // day, so the time is 12:00.
        row("date with time", "<c r=\"A2\" s=\"5\"><v>45356.5</v></c>",
            QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        // s=7 is built-in 20, a time-only format; 0.75 of a day is 18:00.
        row("time of day", "<c r=\"A2\" s=\"7\"><v>0.75</v></c>", QTime(18, 0));
        // s=3 is [h]:mm:ss, elapsed hours that can pass 24, so it is not turned into a time of
        // day.
        row("elapsed time over a day stays a number", "<c r=\"A2\" s=\"3\"><v>1.5</v></c>", 1.5);
        // A date style on an empty cell still gives an empty cell; B2 holds a value so the row is
        // not empty.
        row("empty styled cell", "<c r=\"A2\" s=\"1\"/><c r=\"B2\"><v>1</v></c>", QVariant());
    }
    void xlsxCellKinds()
    {
        QFETCH(QByteArray, cell);
        QFETCH(bool, date1904);
        QFETCH(QVariant, expected);
        // Below a header row: the header is always text, data cells keep their type.
        const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c>"
                                "</row><row r=\"2\">" +
                                cell + "</row>";
        QString error;
        const std::optional<Sheet> sheet = readWorkbookBytes(handMadeXlsx(rows, date1904), "xlsx",
                                                             {}, &error, UnreadableCells::Keep);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->name, QString("表"));
        QCOMPARE(sheet->rows.size(), 1);
        // Comparing through typed() requires the type to match as well as the value.
        QCOMPARE(typed(sheet->rows[0][0]), typed(expected));
    }

    void hostileXlsx_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray a1 =
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
        // A cell at the last row and column makes the grid too large; the refusal must mention the
        // figure 5000000.
        QTest::newRow("far corner")
            << handMadeXlsx(a1 + "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")
            << "5000000";
        // XFD is the last column, so XFE1 is out of range, and the message quotes the reference.
        QTest::newRow("column past XFD")
            << handMadeXlsx("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << "XFE1";
        // Row numbers start at 1, so row 0 is refused.
        QTest::newRow("row zero") << handMadeXlsx("<row r=\"0\"><c><v>1</v></c></row>") << "行号";
        // Index 7 points past the two shared strings that exist.
        QTest::newRow("missing shared string")
            << handMadeXlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>") << "共享字符串";
        // The <c> element is never closed, so the XML parser reports the error.
        QTest::newRow("unclosed element")
            << handMadeXlsx("<row r=\"1\"><c r=\"A1\"><v>1</v></row>") << "XML";
        // Nested entities in a DTD; the refusal must mention DTD. Only a workbook part exists, so
        // the refusal must come while that part is read.
        QTest::newRow("entity expansion")
            << makeZip({{"xl/workbook.xml",
                         "<!DOCTYPE w [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                         "<workbook><sheets><sheet name=\"&b;\"/></sheets></workbook>"}})
            << "DTD";
        // A few bytes that cannot be opened as a zip.
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 but nothing else") << "zip";
        // Bytes of an old binary workbook given as xlsx; the message must point to .xls.
        QTest::newRow("old format under xlsx name")
            << readFile(QStringLiteral(ORVANE_FIXTURES "/students.xls")) << ".xls";
        // A valid zip that has no xl/workbook.xml.
        QTest::newRow("no workbook part") << makeZip({{"a.txt", "x"}}) << "xl/workbook.xml";
    }
    void hostileXlsx()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Guards against a fixture that failed to load, which would test nothing.
        QVERIFY(!bytes.isEmpty());
        QString error;
        QVERIFY(!readWorkbookBytes(bytes, "xlsx", {}, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void zipBombIsRefused()
    {
        // A sheet part that unpacks to just over 256 MiB (it packs to about 1 MiB).
        const QString path = m_dir.filePath("bomb.xlsx");
        zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
        QVERIFY(zf);
        const QByteArray book =
            "<workbook " + kMain + "><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets></workbook>";
        const QByteArray rels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"s.xml\"/></Relationships>";
        const QList<std::pair<const char*, QByteArray>> small{{"xl/workbook.xml", book},
                                                              {"xl/_rels/workbook.xml.rels", rels}};
        zip_fileinfo info{};
        for (const auto& [name, content] : small) {
            zipOpenNewFileInZip64(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                                  0);
            zipWriteInFileInZip(zf, content.constData(), unsigned(content.size()));
            zipCloseFileInZip(zf);
        }
        // The sheet is written at compression level 1, after the small parts, and it alone breaks
        // the limit.
        zipOpenNewFileInZip64(zf, "xl/s.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1,
                              0);
        const QByteArray spaces(1 << 20, ' ');
        // 257 writes of one MiB each: 257 MiB unpacked, exactly one MiB past the limit.
        for (int i = 0; i < 257; ++i)
            zipWriteInFileInZip(zf, spaces.constData(), unsigned(spaces.size()));
        zipCloseFileInZip(zf);
        zipClose(zf, nullptr);

        QString error;
        QVERIFY(!readWorkbook(path, {}, &error));
        // The message must give the limit and the file path.
        QVERIFY2(error.contains("256 MiB") && error.contains(path), qPrintable(error));
    }

    // Parts each under the part limit that unpack to more than 256 MiB together are refused
    // with the limit they passed.
    void partsTogetherAreCapped()
    {
        const QString path = m_dir.filePath("together.xlsx");
        zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
        QVERIFY(zf);
        const QByteArray rels =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        const QList<std::pair<const char*, QByteArray>> small{
            {"xl/workbook.xml",
             "<workbook " + kMain +
                 "><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" +
                 rels +
                 "/worksheet\" Target=\"s.xml\"/>"
                 "<Relationship Id=\"rId2\" Type=\"" +
                 rels +
                 "/styles\" Target=\"styles.xml\"/>"
                 "<Relationship Id=\"rId3\" Type=\"" +
                 rels +
                 "/sharedStrings\" Target=\"strings.xml\"/>"
                 "</Relationships>"},
        };
        zip_fileinfo info{};
        for (const auto& [name, content] : small) {
            zipOpenNewFileInZip64(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                                  0);
            zipWriteInFileInZip(zf, content.constData(), unsigned(content.size()));
            zipCloseFileInZip(zf);
        }
        const QByteArray spaces(1 << 20, ' ');
        // Each of the three parts holds 100 MiB of spaces inside its root element: under the
        // per-part limit, 300 MiB together.
        const QList<std::pair<const char*, QByteArray>> padded{
            {"xl/s.xml", "worksheet"}, {"xl/styles.xml", "styleSheet"}, {"xl/strings.xml", "sst"}};
        for (const auto& [name, root] : padded) {
            // Level 9 keeps the whole file small, and the final 1 turns on zip64 for these large
            // entries.
            zipOpenNewFileInZip64(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                  1);
            const QByteArray open = "<" + root + " " + kMain + ">";
            zipWriteInFileInZip(zf, open.constData(), unsigned(open.size()));
            for (int i = 0; i < 100; ++i)
                zipWriteInFileInZip(zf, spaces.constData(), unsigned(spaces.size()));
            const QByteArray close = "</" + root + ">";
            zipWriteInFileInZip(zf, close.constData(), unsigned(close.size()));
            zipCloseFileInZip(zf);
        }
        zipClose(zf, nullptr);
        // The packed file stays under 1 MiB, so the refusal must come from the unpacked sizes, not
        // the file size.
        QVERIFY(QFileInfo(path).size() < (1 << 20));

        QString error;
        QVERIFY(!readWorkbook(path, {}, &error));
        // The message must name the combined limit and the path.
        QVERIFY2(error.contains("合计超过 256 MiB") && error.contains(path), qPrintable(error));
    }

    void sheetChoice_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("exact") << "成绩"
                               << "成绩";
        QTest::newRow("ignoring case") << "BETA"
                                       << "beta";
        QTest::newRow("missing falls back to the first") << "无此表"
                                                         << "Alpha";
        QTest::newRow("none asked") << ""
                                    << "Alpha";
    }
    void sheetChoice()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, chosen);
        // The upper-case extension checks that the format is picked regardless of case.
        const QString path = m_dir.filePath("multi.XLSX");
        writeFile(path, multiSheetXlsx({"Alpha", "beta", "成绩"}));
        QString error;
        // Each sheet has only its own name in A1, so the header names the chosen sheet and there
        // are no data rows.
        compareSheet(readWorkbook(path, wanted, &error), error, Sheet{chosen, {chosen}, {}});
    }

    void csvEncodingsAndQuoting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Covers quotes doubled inside a quoted field, a comma and a line break inside quotes, an
        // all-empty row, and a last row with an empty final field and no line break.
        const QString text = "学号,姓名,备注\r\n"
                             "0012,张三,\"他说\"\"好\"\",然后走了\"\r\n"
                             "0013,\"李,四\",\"两行\r\n文字\"\r\n"
                             ",,\r\n"
                             "85,王五,";
        const QByteArray utf8 = text.toUtf8();
        // The same text in GB18030 must read back the same as UTF-8.
        QStringEncoder gb("GB18030");
        QTest::newRow("UTF-8") << utf8;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + utf8;
        QTest::newRow("GB18030") << QByteArray(gb.encode(text));
        QTest::newRow("LF line ends") << QByteArray(utf8).replace("\r\n", "\n");
    }
    void csvEncodingsAndQuoting()
    {
        QFETCH(QByteArray, bytes);
        // The sheet name is the file name without its extension, and the extension here is
        // upper-case.
        const QString path = m_dir.filePath("名单.CSV");
        writeFile(path, bytes);
        // A line break inside quotes is kept as written, so with LF endings it comes back as a
        // bare newline.
        const bool lf = !bytes.contains('\r');
        // Empty fields come back as invalid QVariants, and numbers in CSV stay text, such as
        // "0012" and "85".
        const Sheet expected{"名单",
                             {"学号", "姓名", "备注"},
                             {{"0012", "张三", "他说\"好\",然后走了"},
                              {"0013", "李,四", lf ? "两行\n文字" : "两行\r\n文字"},
                              {QVariant(), QVariant(), QVariant()},
                              {"85", "王五", QVariant()}}};
        QString error;
        compareSheet(readWorkbook(path, {}, &error), error, expected);
    }

    void csvUnterminatedQuoteIsAnError()
    {
        const QString path = m_dir.filePath("cut.csv");
        writeFile(path, "a,b\n1,\"never closed\n2,3\n");
        QString error;
        QVERIFY(!readWorkbook(path, {}, &error));
        QVERIFY2(error.contains(path) && error.contains("第 2 行"), qPrintable(error));
    }

    // The encoding is one decision for the whole file; a file that is neither, or was cut in
    // the middle of a row, is refused with where it goes wrong, never read half or garbled.
    void csvEncodingIsDecidedPerFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: read, and the names come back whole
        const QStringList names{"张伟", "李娜", "王芳", "刘洋", "陈静", "学生甲"};
        QString text = "学号,姓名,性别\r\n";
        for (int i = 0; i < names.size(); ++i)
            text += QString("%1,%2,%3\r\n").arg(1001 + i).arg(names[i], i % 2 ? "女" : "男");
        const QByteArray utf8 = text.toUtf8();
        QStringEncoder gbEncoder("GB18030");
        const QByteArray gb = gbEncoder.encode(text);
        // Byte offset of the third name's first character in the UTF-8 text; the damaged rows
        // below change bytes relative to it.
        const qsizetype wangFang = utf8.indexOf(QString("王芳").toUtf8());

        // The whole file decides the encoding, so GB18030 bytes must not be read as UTF-8 even
        // where a pair happens to be valid UTF-8.
        QTest::newRow("GB18030, some pairs also valid UTF-8") << gb << QString();
        QTest::newRow("GB18030 four-byte character")
            << QByteArray(gbEncoder.encode(QString("学号,姓名,性别\r\n1,㐀伟,男\r\n")))
            << QString();
        QByteArray damaged = utf8;
        damaged[wangFang + 1] = '\xFF';
        QTest::newRow("UTF-8 with one bad byte") << damaged << "第 4 行第 2 列";
        // Leaving out the third byte of that character leaves an incomplete sequence at the same
        // place.
        QTest::newRow("UTF-8 with a cut character")
            << utf8.left(wangFang + 2) + utf8.mid(wangFang + 3) << "第 4 行第 2 列";
        // 号 is BA C5 in GB18030; BA cannot start a UTF-8 character.
        QTest::newRow("BOM, then GB18030") << QByteArray("\xEF\xBB\xBF") + gb << "第 1 行第 1 列";
        QByteArray neither = gb;
        neither[gb.indexOf(QByteArray(gbEncoder.encode(QString("刘洋"))))] = '\x80';
        QTest::newRow("neither encoding") << neither << "第 5 行第 2 列";
        // The last row ends with a comma, a three-byte character and CRLF, so cutting 6 bytes
        // leaves that row with 2 columns and no line break.
        QTest::newRow("cut in the last row") << utf8.left(utf8.size() - 6) << "第 7 行只有 2 列";
        // Cutting 3 bytes removes CRLF and one byte of the last character, leaving a partial
        // sequence in column 3.
        QTest::newRow("cut inside the last character")
            << utf8.left(utf8.size() - 3) << "第 7 行第 3 列";
        // A short row that ends with a line break is accepted; only a short row at the very end
        // without one counts as cut.
        QTest::newRow("short last row with its line break") << utf8 + "1007,赵六\r\n" << QString();
        QTest::newRow("full last row without line break") << utf8 + "1007,赵六,男" << QString();
    }
    void csvEncodingIsDecidedPerFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString path = m_dir.filePath("学生.csv");
        writeFile(path, bytes);
        QString why;
        const std::optional<Sheet> sheet = readWorkbook(path, {}, &why);
        if (!error.isEmpty()) {
            QVERIFY2(!sheet, "refused");
            QVERIFY2(why.contains(path) && why.contains(error), qPrintable(why));
            return;
        }
        QVERIFY2(sheet, qPrintable(why));
        QCOMPARE(sheet->header, QStringList({"学号", "姓名", "性别"}));
        QVERIFY(!sheet->rows.isEmpty());
        // Every name must be one of the known ones, so a garbled decoding shows up here.
        for (const QVariantList& row : std::as_const(sheet->rows)) {
            const QString name = row.value(1).toString();
            QVERIFY2(QStringList({"张伟", "李娜", "王芳", "刘洋", "陈静", "学生甲", "㐀伟", "赵六"})
                         .contains(name),
                     qPrintable(name));
        }
    }

    void xlsFromLibreOffice()
    {
        const QString fixture = QStringLiteral(ORVANE_FIXTURES "/students.xls");
        QVERIFY(!fixture.isEmpty());
        // Copied under an upper-case name, so finding the format must not depend on the case of
        // the extension.
        const QString upper = m_dir.filePath("STUDENTS.XLS");
        QFile::remove(upper);
        QVERIFY(QFile::copy(fixture, upper));
        QString error;
        compareSheet(readWorkbook(upper, "学生名单", &error), error, kStudents);
        // An unknown sheet name falls back to the first sheet, which in this file is the same one.
        compareSheet(readWorkbook(upper, "other", &error), error, kStudents);
        // Reading the bytes with format xls must give the same sheet as reading the file.
        compareSheet(readWorkbookBytes(readFile(fixture), "xls", {}, &error), error, kStudents);
    }

    // Workbooks saved as .xls by LibreOffice and gnumeric: formula results, rich text, text
    // numbers, merged cells, the sheet named like the file among several. Error values stay as
    // such for the import to judge; a truth value is stored by both programs as a number.
    void xlsFromSpreadsheetPrograms_data()
    {
        QTest::addColumn<QString>("program");
        for (const char* program : {"libreoffice", "gnumeric"})
            QTest::newRow(program) << program;
    }
    void xlsFromSpreadsheetPrograms()
    {
        QFETCH(QString, program);
        const QString dir = QStringLiteral(ORVANE_FIXTURES "/workbooks/") + program;
        QString error;
        const Sheet marks{"marks",
                          {"ID", "CJ", "MEMO", "NOTE"},
                          {{"D1", qint64(72), "“补考”", unreadableCell("#DIV/0!")},
                           {"D2", 85.5, "缓考", qint64(1)},
                           {"D3", "90", QVariant(), "合并的备注"}}};
        // Keep lets the error value come back as an UnreadableCell instead of failing the read.
        compareSheet(readWorkbook(dir + "/marks.xls", "marks", &error, UnreadableCells::Keep),
                     error, marks);
        const Sheet students{"students",
                             {"ID", "XM", "XB", "CSNR", "SFZH", "SJ", "NOTE"},
                             {{"2027000001", "张三", "男", "2005-03", "110101200503070011",
                               QDate(2027, 9, 1), unreadableCell("#DIV/0!")},
                              {"2027000002", "李四", "女", "2006-11", "110101200611300022",
                               QDate(2027, 9, 1), "合并"}}};
        compareSheet(readWorkbook(dir + "/students.xls", "students", &error, UnreadableCells::Keep),
                     error, students);

        // Read without keeping them, an unreadable cell fails the sheet and says where.
        QVERIFY(!readWorkbook(dir + "/marks.xls", "marks", &error));
        QVERIFY2(error.contains("工作表“marks”第 2 行 D 列") && error.contains("#DIV/0!"),
                 qPrintable(error));
        // The first sheet when none is named like the file.
        const std::optional<Sheet> first = readWorkbook(dir + "/marks.xls", "其他", &error);
        QVERIFY2(first, qPrintable(error));
        QCOMPARE(first->name, QString("说明"));
    }

    // Excel 95 (BIFF5) as gnumeric writes it: its western code page turned the Chinese text
    // into "?" already, so the numbers and the error are what can be compared.
    void xlsExcel95()
    {
        QString error;
        const std::optional<Sheet> sheet =
            readWorkbook(QStringLiteral(ORVANE_FIXTURES "/workbooks/excel95/marks.xls"), "marks",
                         &error, UnreadableCells::Keep);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->header, QStringList({"ID", "CJ", "MEMO", "NOTE"}));
        QCOMPARE(sheet->rows.size(), 3);
        // typed() pins type and value: 72 must be qlonglong, 85.5 double, and "90" stays a
        // QString.
        QCOMPARE(typed(sheet->rows[0][1]), "qlonglong:72");
        QCOMPARE(typed(sheet->rows[0][3]), "UnreadableCell:#DIV/0!");
        QCOMPARE(typed(sheet->rows[1][1]), "double:85.5");
        QCOMPARE(typed(sheet->rows[2][1]), "QString:90");
    }

    // Only the columns an import takes are refused, with sheet, row and column.
    void cellRefusals_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("formula mark") << 0 << 1 << QString();
        QTest::newRow("rich text") << 0 << 2 << QString();
        QTest::newRow("error value")
            << 0 << 3 << "工作表“marks”第 2 行 D 列: 单元格是错误值 #DIV/0!";
        QTest::newRow("empty") << 2 << 2 << QString();
        QTest::newRow("past the row") << 0 << 9 << QString();
        QTest::newRow("truth value")
            << 3 << 0 << "工作表“marks”第 5 行 A 列: 单元格是逻辑值 TRUE,不能导入";
        QTest::newRow("no result")
            << 3 << 1 << "工作表“marks”第 5 行 B 列: 单元格无法读取(公式没有保存结果)";
    }
    void cellRefusals()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, refusal);
        QString error;
        std::optional<Sheet> sheet =
            readWorkbook(QStringLiteral(ORVANE_FIXTURES "/workbooks/gnumeric/marks.xls"), "marks",
                         &error, UnreadableCells::Keep);
        QVERIFY2(sheet, qPrintable(error));
        // Adds a fifth row (counting the header) with a truth value and a formula without a
        // result, so those refusals can be checked too.
        sheet->rows.append({true, unreadableCell("公式没有保存结果"), QVariant(), QVariant()});
        // cellRefusal gives an empty string for a cell an import may take, empty cells and columns
        // past the row's end included; otherwise it names the sheet, row and column.
        QCOMPARE(cellRefusal(*sheet, row, column), refusal);
    }

    // Encrypted workbooks and damaged records are refused with a message, never read as empty.
    void xlsRefusals()
    {
        const QByteArray good =
            readFile(QStringLiteral(ORVANE_FIXTURES "/workbooks/gnumeric/marks.xls"));
        QVERIFY(!good.isEmpty());
        // The workbook's WRITEACCESS record turned into FILEPASS: the rest is encrypted.
        QByteArray encrypted = good;
        // Takes the first place where these four bytes occur; the byte at that offset is the one
        // changed below.
        const qsizetype writeAccess = encrypted.indexOf(QByteArray("\x5C\x00\x70\x00", 4));
        QVERIFY(writeAccess > 0);
        // Only that first byte changes; the bytes after it stay as they were.
        encrypted[writeAccess] = '\x2F';
        QString error;
        QVERIFY(!readWorkbookBytes(encrypted, "xls", {}, &error));
        QVERIFY2(error.contains("已加密"), qPrintable(error));

        // A formula whose text result is cut off is unreadable, not empty.
        QByteArray noText = good;
        const qsizetype string = noText.indexOf(QByteArray("\x07\x02", 2));
        QVERIFY(string > 0);
        noText[string] = '\x55'; // another record kind: the STRING record is gone
        const std::optional<Sheet> sheet =
            readWorkbookBytes(noText, "xls", "marks", &error, UnreadableCells::Keep);
        QVERIFY2(sheet, qPrintable(error));
        // rows[1][2] must come back unreadable rather than empty once that record is gone.
        QVERIFY(isUnreadableCell(sheet->rows[1][2]));
        // Good and damaged forms of the same fixture, truncated and with random bytes changed.
        survivesDamage(good, "xls");
    }

    // A band row merged over its columns, number formats per cell, frozen caption rows; read
    // by another program, numbers show as formatted.
    void tableWithBandsAndFormats()
    {
        const QString path = m_dir.filePath("table.xlsx");
        SheetTable table;
        // Equal band names next to each other become one merged cell; the empty last band is not
        // merged.
        table.bands = {"基本信息", "基本信息", "1000米跑", "1000米跑", ""};
        table.header = {"学号", "姓名", "成绩", "总分", "备注"};
        table.rows = {{"2027000001", "张三", 3.4, 78.8 + 0.1, "0012"},
                      {"2027000002", "李四", 4.0, qint64(80), QVariant()}};
        // Only column 2 gets a format, so 3.4 shows as 3.40 and 4.0 as 4.00; the other columns
        // keep the default.
        table.numberFormat = [](qsizetype, qsizetype c) {
            return c == 2 ? QStringLiteral("0.00") : QString();
        };
        QString error;
        QVERIFY2(writeXlsxTable(path, "成绩", table, &error), qPrintable(error));
        const QString csv = run("xlsx2csv", {path});
        // The band row comes first, with empty cells where a band is merged, then the header.
        QCOMPARE(csv.split('\n', Qt::SkipEmptyParts),
                 (QStringList{"基本信息,,1000米跑,,", "学号,姓名,成绩,总分,备注",
                              "2027000001,张三,3.40,78.9,0012", "2027000002,李四,4.00,80,"}));
        const QString xml = run("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
        QVERIFY(xml.contains("<mergeCell ref=\"A1:B1\"/>"));
        QVERIFY(xml.contains("<mergeCell ref=\"C1:D1\"/>"));
        // With a band row, the band and header rows are both frozen.
        QVERIFY(xml.contains(QRegularExpression("<pane [^>]*ySplit=\"2\"[^>]*state=\"frozen\"")));

        // Without bands one caption row is frozen, and the rows read back as written.
        QVERIFY(writeXlsxTable(path, "成绩", SheetTable{{}, table.header, table.rows}, &error));
        QVERIFY(run("unzip", {"-p", path, "xl/worksheets/sheet1.xml"})
                    .contains(QRegularExpression("<pane [^>]*ySplit=\"1\"[^>]*state=\"frozen\"")));
        const std::optional<Sheet> back = readWorkbook(path, {}, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->header, table.header);
        // The stored value is the exact double 78.8 + 0.1, not the 78.9 shown.
        QCOMPARE(back->rows[0][3].toDouble(), 78.8 + 0.1);
        QCOMPARE(back->rows[0][2].toDouble(), 3.4);
    }

    // Numbers are stored as the shortest text that reads back the same, not with the sixteen
    // digits that show 78.9 as 78.90000000000001.
    void numbersAreStoredShort()
    {
        const QString path = m_dir.filePath("short.xlsx");
        // 0.1 + 0.2 needs all 17 significant digits, because that is the shortest text that reads
        // back as the same double.
        const QList<QVariantList> rows = {{78.9, 8.7, 0.1 + 0.2, -1234.5, qint64(2027000001)}};
        QString error;
        QVERIFY2(writeXlsx(path, "成绩", {"a", "b", "c", "d", "e"}, rows, &error),
                 qPrintable(error));
        const QString xml = run("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
        for (const char* v : {"<v>78.9</v>", "<v>8.7</v>", "<v>0.30000000000000004</v>",
                              "<v>-1234.5</v>", "<v>2027000001</v>"})
            QVERIFY2(xml.contains(v), qPrintable(v + (": " + xml)));
        const std::optional<Sheet> back = readWorkbook(path, {}, &error);
        QVERIFY2(back, qPrintable(error));
        // The rows written, doubles and the qint64 alike, must compare equal when read back.
        QCOMPARE(back->rows, rows);
    }

    void damagedFilesNeverCrash()
    {
        const QString path = m_dir.filePath("small.xlsx");
        QString error;
        QVERIFY2(writeXlsx(path, "S", {"名", "数"}, {{"甲", 1}, {"乙", 2.5}}, &error),
                 qPrintable(error));
        const QByteArray xlsx = readFile(path);
        // The int 1 written must read back as qint64, and 2.5 as a double.
        compareSheet(readWorkbookBytes(xlsx, "xlsx", {}, &error), error,
                     Sheet{"S", {"名", "数"}, {{"甲", qint64(1)}, {"乙", 2.5}}});
        // The writer's own output, first whole and then damaged.
        survivesDamage(xlsx, "xlsx");

        const QByteArray xls = readFile(QStringLiteral(ORVANE_FIXTURES "/students.xls"));
        QVERIFY(!xls.isEmpty());
        compareSheet(readWorkbookBytes(xls, "xls", {}, &error), error, kStudents);
        survivesDamage(xls, "xls");
    }

    void unknownExtensionAndMissingFile()
    {
        QString error;
        // The file does not exist either, so this only requires that the unsupported name appears
        // in the error.
        QVERIFY(!readWorkbook(m_dir.filePath("a.ods"), {}, &error));
        QVERIFY2(error.contains("a.ods"), qPrintable(error));
        // Each supported extension with no file behind it must fail and name the file.
        for (const char* name : {"missing.xlsx", "missing.xls", "missing.csv"}) {
            error.clear();
            QVERIFY(!readWorkbook(m_dir.filePath(name), {}, &error));
            QVERIFY2(error.contains(name), qPrintable(error));
        }
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
