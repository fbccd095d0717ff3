/*
 * Reads one sheet of a csv, xlsx or xls workbook into a Sheet of header texts and rows, and writes
 * tables out as xlsx. Every reader feeds cells into a CellGrid, which caps the padded size and
 * lays them out; failures are thrown as ReadError by fail() and turned into a message naming the
 * source by guarded(). Csv text is decoded as UTF-8 or GB18030 for the whole file, xlsx parts are
 * inflated through minizip with size caps, and xls is parsed by a separate limited process whose
 * record stream is decoded here.
 */
#include "spreadsheet.h"

#include "number_formats.h"
#include "xls_reader.h"
#include "xls_workbook.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTime>
#include <QUrl>
#include <QXmlStreamReader>

#include <unzip.h>
#include <xlsxwriter.h>
#include <zip.h>

#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// ---- number formats, shared with the .xls reader ----

// Built-in formats: 14-22 everywhere, 45-47 minutes/seconds, and the East Asian date and time
// formats 27-36 / 50-58 that Chinese Excel uses without writing them into the file.
NumberKind builtinNumberKind(int id)
{
    // Example: id 14 or 58 is a date, 20 or 46 a time, 22 a date-time, and anything outside the
    // listed ranges, such as 0 or 2, a plain number.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) ||
        id == 57 || id == 58)
        return NumberKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 ||
        id == 56)
        return NumberKind::Time;
    if (id == 22)
        return NumberKind::DateTime;
    return NumberKind::Plain;
}

// A custom format is a date when its first section names years, days or months; "m" next to
// hours or seconds means minutes. Quoted text, escapes and [..] blocks (colours, locales) are
// not format letters, except the elapsed-time blocks [h], [m], [s].
NumberKind customNumberKind(QStringView code)
{
    // One pass over the first section sets a flag per format letter seen; the kind is decided from
    // the flags once the pass ends.
    bool year = false, month = false, day = false, hour = false, second = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        // Later sections are for negative numbers, zero and text, so they never change the kind.
        if (c == u';') {
            break;
        } else if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const QStringView inner = code.mid(i + 1, (close < 0 ? code.size() : close) - i - 1);
            // Only a block of one repeated letter counts, such as [h], [mm] or [ss]; [Red] or
            // [$-804] fall through. An elapsed [m] sets the seconds flag, so the section reads as
            // time and a plain m in it is not taken as a month.
            if (!inner.isEmpty() && inner.count(inner[0]) == inner.size()) {
                const QChar e = inner[0].toLower();
                hour |= e == u'h';
                second |= e == u's' || e == u'm';
            }
            i = close < 0 ? code.size() : close;
        } else if (code.mid(i).startsWith(u"am/pm", Qt::CaseInsensitive)) {
            i += 4;
        } else if (code.mid(i).startsWith(u"a/p", Qt::CaseInsensitive)) {
            i += 2;
        } else {
            year |= c == u'y';
            month |= c == u'm';
            day |= c == u'd';
            hour |= c == u'h';
            second |= c == u's';
        }
    }
    const bool time = hour || second;
    // A bare m means months only when no hour or second appears. Example: h:mm sets hour and
    // month, giving Time; mm/dd gives Date; yyyy-mm-dd hh:mm gives DateTime.
    const bool date = year || day || (month && !time);
    if (date && time)
        return NumberKind::DateTime;
    if (date)
        return NumberKind::Date;
    return time ? NumberKind::Time : NumberKind::Plain;
}

QVariant serialToDate(double serial, NumberKind kind, bool date1904)
{
    constexpr qint64 msPerDay = 86'400'000;
    // Beyond 9999-12-31 or negative: not a date Excel would show, keep the number.
    if (!(serial >= 0 && serial < 2958466))
        return serial;
    // The serial is rounded to whole milliseconds, then split into days and time of day. Example:
    // 1.5 gives 129,600,000 ms, so day 1 at 12:00.
    const qint64 total = std::llround(serial * double(msPerDay));
    const qint64 days = total / msPerDay;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(total % msPerDay));
    // A time of a day or more is a duration ([h]:mm); the number says it best.
    if (kind == NumberKind::Time)
        return days == 0 ? QVariant(time) : QVariant(serial);
    // The 1900 system counts a 29 February 1900 that never was.
    const QDate base =
        date1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const QDate date = base.addDays(days);
    // A date kind with a time part comes back as a date-time rather than dropping the fraction.
    if (kind == NumberKind::Date && time == QTime(0, 0))
        return date;
    return QDateTime(date, time);
}

namespace {

// Hostile files must not exhaust memory: every zip part and every csv file is capped, and so
// is the number of cells a sheet may expand to once padded.
constexpr qint64 kMaxPartBytes = qint64(256) << 20;
// A per-workbook budget on top of kMaxPartBytes, so many parts each under the part cap still stop
// at 256 MiB together.
constexpr qint64 kMaxTotalBytes = qint64(256) << 20; // all parts of one workbook together
// The largest header-plus-rows rectangle a sheet may pad out to; it also bounds shared strings and
// the xls cell count.
constexpr qint64 kMaxCells = 5'000'000;
// Upper bound on cellXfs entries read from a styles part.
constexpr qint64 kMaxStyles = 1'000'000;
// Cell references beyond these rows and columns are refused while parsing.
constexpr int kMaxRows = 1'048'576; // Excel's own limits, for cell references
constexpr int kMaxColumns = 16'384;
constexpr qint64 kMsPerDay = 86'400'000;

// Internal failure; the public functions turn it into the message with the file name.
struct ReadError
{
    // Carries a message without the file name; guarded() adds the source when it catches it.
    QString message;
};

// Every reader reports failure through this throw; only guarded() and the xls child catch it, so
// no reader returns a half-built sheet.
[[noreturn]] void fail(const QString& message)
{
    throw ReadError{message};
}

[[noreturn]] void failTooLarge()
{
    fail(QStringLiteral("工作表超过 %1 个单元格,文件过大或已损坏").arg(kMaxCells));
}

void setError(QString* error, const QString& source, const QString& message)
{
    // A null error pointer means the caller only wants the nullopt result.
    if (error)
        *error = QStringLiteral("无法读取“%1”:%2").arg(source, message);
}

bool isEmptyCell(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // An empty text counts as no value, so a csv field between adjacent commas adds nothing to the
    // grid.
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

QString numberText(double value)
{
    // Shortest round trip: fifteen digits would change some numbers, seventeen show noise.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The text a spreadsheet would show for a cell; used for header captions and for xls cells the
// stream cannot type.
QString cellText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return numberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        if (isUnreadableCell(value))
            return value.value<UnreadableCell>().shown;
        return isEmptyCell(value) ? QString() : value.toString();
    }
}

// Bijective base 26 on col + 1: 0 gives A, 25 gives Z, 26 gives AA, 701 gives ZZ.
QString columnName(qint64 col)
{
    QString name;
    for (qint64 c = col + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
    return name;
}

// "工作表“成绩”第 3 行 C 列": sheet row and column as a spreadsheet shows them.
QString cellPlace(const QString& sheet, qint64 sheetRow, qint64 col)
{
    // sheetRow is zero-based and shown one higher; the column is shown by its letters.
    return QStringLiteral("工作表“%1”第 %2 行 %3 列")
        .arg(sheet)
        .arg(sheetRow + 1)
        .arg(columnName(col));
}

// The refusal of a cell nobody may take, or empty.
QString refusalOf(const QVariant& cell)
{
    // An unreadable cell whose shown text starts with # is an error value such as #DIV/0!; any
    // other is a cell the reader could not take. Booleans are refused too, and every other type
    // gives no refusal.
    if (isUnreadableCell(cell)) {
        const QString shown = cell.value<UnreadableCell>().shown;
        if (shown.startsWith(u'#'))
            return QStringLiteral("单元格是错误值 %1").arg(shown);
        return QStringLiteral("单元格无法读取(%1)").arg(shown);
    }
    if (cell.typeId() == QMetaType::Bool)
        return QStringLiteral("单元格是逻辑值 %1,不能导入").arg(cellText(cell));
    return {};
}

// Collects the non-empty cells of a sheet in any order and lays them out as header + rows.
class CellGrid
{
public:
    // Empty values are dropped here, so a sparse sheet costs only its filled cells.
    void add(qint64 row, qint64 col, QVariant value)
    {
        if (isEmptyCell(value))
            return;
        // One far cell already makes the padded table too large.
        if (row >= kMaxCells || col >= kMaxCells || (row + 1) * (col + 1) > kMaxCells ||
            qint64(m_cells.size()) >= kMaxCells)
            failTooLarge();
        // The checks above keep row and column below kMaxCells, so both fit in int. Example: row
        // 999 and column 5,000 give 1,000 × 5,001 > 5,000,000 and are refused.
        m_cells.push_back({int(row), int(col), std::move(value)});
        // The bounds grow to the farthest row and column seen, even when cells arrive out of
        // order.
        m_rows = std::max(m_rows, row + 1);
        m_cols = std::max(m_cols, col + 1);
    }

    Sheet take(const QString& name)
    {
        Sheet sheet;
        sheet.name = name;
        if (m_cells.empty())
            return sheet;
        // Padding may expand a few far-apart cells into a huge table.
        if (m_rows * m_cols > kMaxCells)
            failTooLarge();
        // Every row is padded to m_cols with null values; sheet row 0 becomes the header texts and
        // the rest the data rows, so a sheet with one filled row has a header and no rows.
        QList<QVariantList> grid(m_rows, QVariantList(m_cols));
        for (Cell& cell : m_cells)
            grid[cell.row][cell.col] = std::move(cell.value); // a later duplicate wins
        m_cells.clear();
        sheet.header.reserve(m_cols);
        for (const QVariant& value : std::as_const(grid.first()))
            sheet.header.append(cellText(value));
        grid.removeFirst();
        sheet.rows = std::move(grid);
        return sheet;
    }

private:
    struct Cell
    {
        int row;
        int col;
        QVariant value;
    };
    // Cells in arrival order; duplicates are kept until take().
    std::vector<Cell> m_cells;
    qint64 m_rows = 0;
    qint64 m_cols = 0;
};

// Exact name first, then ignoring case, else the first sheet.
qsizetype chooseSheet(const QStringList& names, const QString& wanted)
{
    // An empty list fails, so callers may index with the result without checking.
    if (names.isEmpty())
        fail(QStringLiteral("工作簿中没有工作表"));
    if (!wanted.isEmpty()) {
        // An exact match beats a case-insensitive one even when a case variant comes first. A
        // wanted name that matches nothing gives the first sheet without a message.
        if (const qsizetype exact = names.indexOf(wanted); exact >= 0)
            return exact;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return 0;
}

// ---- csv ----

// How far a file reads as UTF-8: where it first fails, how many characters of three or four
// bytes it holds, and how many bytes fail.
struct Utf8Scan
{
    qsizetype firstBad = -1;
    qsizetype longSequences = 0;
    qsizetype badSequences = 0;
};

// Validates in one pass, counting rather than stopping at the first bad byte, so decodeCsv can
// weigh damage against real UTF-8 content.
Utf8Scan scanUtf8(QByteArrayView bytes)
{
    Utf8Scan scan;
    const qsizetype n = bytes.size();
    // Reading past the end yields 0, which is never a trail byte, so a sequence cut off at the end
    // counts as bad.
    const auto byteAt = [&](qsizetype i) { return i < n ? quint8(bytes[i]) : quint8(0); };
    const auto isTrail = [](quint8 b) { return b >= 0x80 && b <= 0xBF; };
    for (qsizetype i = 0; i < n;) {
        const quint8 b = quint8(bytes[i]);
        int length = 0;
        // Lead bytes C0, C1 and F5 to FF match no branch and keep length 0.
        if (b < 0x80) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = isTrail(byteAt(i + 1)) ? 2 : 0;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // No overlong forms and no surrogates.
            const quint8 b1 = byteAt(i + 1);
            const bool second = b == 0xE0   ? b1 >= 0xA0 && b1 <= 0xBF
                                : b == 0xED ? b1 >= 0x80 && b1 <= 0x9F
                                            : isTrail(b1);
            length = second && isTrail(byteAt(i + 2)) ? 3 : 0;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const quint8 b1 = byteAt(i + 1);
            // Example: F0 needs 90 to BF next and F4 needs 80 to 8F, which keeps four-byte forms
            // neither overlong nor beyond the Unicode range.
            const bool second = b == 0xF0   ? b1 >= 0x90 && b1 <= 0xBF
                                : b == 0xF4 ? b1 >= 0x80 && b1 <= 0x8F
                                            : isTrail(b1);
            length = second && isTrail(byteAt(i + 2)) && isTrail(byteAt(i + 3)) ? 4 : 0;
        }
        // A bad byte advances by one only, so the following bytes are judged afresh; four stray
        // bytes count as four bad sequences.
        if (length == 0) {
            if (scan.firstBad < 0)
                scan.firstBad = i;
            ++scan.badSequences;
            ++i;
            continue;
        }
        // Three- and four-byte characters are counted because Chinese text in UTF-8 consists
        // mostly of them.
        if (length >= 3)
            ++scan.longSequences;
        i += length;
    }
    return scan;
}

// The first byte that is not part of a GB18030 character, or -1.
qsizetype firstBadGb18030(QByteArrayView bytes)
{
    // Bytes below 80 are ASCII; a lead from 81 to FE takes a second byte 40 to 7E or 80 to FE, or
    // forms a four-byte code with a digit, a byte 81 to FE and another digit.
    const qsizetype n = bytes.size();
    const auto byteAt = [&](qsizetype i) { return i < n ? quint8(bytes[i]) : quint8(0); };
    const auto isDigit = [](quint8 b) { return b >= 0x30 && b <= 0x39; };
    for (qsizetype i = 0; i < n;) {
        const quint8 b = quint8(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // 80 and FF never start a character.
        if (b == 0x80 || b == 0xFF)
            return i;
        const quint8 b1 = byteAt(i + 1);
        if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE)) {
            i += 2;
            continue;
        }
        // Four-byte codes exist for 81-84 (the rest of the BMP) and 90-E3 (the other planes).
        const quint8 b2 = byteAt(i + 2);
        if (isDigit(b1) && ((b >= 0x81 && b <= 0x84) || (b >= 0x90 && b <= 0xE3)) && b2 >= 0x81 &&
            b2 <= 0xFE && isDigit(byteAt(i + 3))) {
            i += 4;
            continue;
        }
        return i;
    }
    return -1;
}

// Row and column (from 1) of a byte of a csv file, as a spreadsheet shows them. Quotes, commas
// and line breaks are ASCII and never part of a UTF-8 or GB18030 character, so the bytes can be
// split as they are.
std::pair<qint64, qint64> csvPosition(QByteArrayView bytes, qsizetype offset)
{
    // Walks the raw bytes with the same quote, comma and line rules as readCsv, stopping at
    // offset. Example: for the bytes a,"b,c" then a line break and d, offset at d gives row 2,
    // column 1; the comma inside quotes is not counted.
    qint64 row = 1;
    qint64 col = 1;
    bool inQuotes = false;
    bool fieldEmpty = true;
    for (qsizetype i = 0; i < offset && i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (inQuotes) {
            if (ch == '"') {
                // A doubled quote is an escaped quote and keeps the field open.
                if (i + 1 < offset && bytes[i + 1] == '"')
                    ++i;
                else
                    inQuotes = false;
            }
        } else if (ch == '"' && fieldEmpty) {
            inQuotes = true;
            fieldEmpty = false;
        } else if (ch == ',') {
            ++col;
            fieldEmpty = true;
        } else if (ch == '\r' || ch == '\n') {
            // CRLF is one line break; a lone CR or LF is one too.
            if (ch == '\r' && i + 1 < offset && bytes[i + 1] == '\n')
                ++i;
            ++row;
            col = 1;
            fieldEmpty = true;
        } else {
            fieldEmpty = false;
        }
    }
    return {row, col};
}

[[noreturn]] void failEncoding(QByteArrayView bytes, qsizetype offset, const QString& what)
{
    // The message names the spreadsheet position and the offending byte in two lowercase hex
    // digits.
    const auto [row, col] = csvPosition(bytes, offset);
    fail(QStringLiteral("第 %1 行第 %2 列有无效的字节 0x%3(%4)")
             .arg(row)
             .arg(col)
             .arg(quint8(bytes[offset]), 2, 16, QLatin1Char('0'))
             .arg(what));
}

// The encoding is decided for the whole file: UTF-8 when every byte is UTF-8 (a BOM makes it
// UTF-8 for certain), else GB18030 when every byte is GB18030. One damaged byte in a UTF-8 file
// must not turn every name into GB18030 mojibake: such a file still holds mostly characters of
// three bytes, which Chinese GB18030 text almost never forms by chance, and is refused.
QString decodeCsv(const QByteArray& bytes)
{
    // The BOM is tested on the raw bytes, before any decoding.
    const QByteArrayView bom("\xEF\xBB\xBF");
    const bool declaredUtf8 = bytes.startsWith(bom);
    const Utf8Scan utf8 = scanUtf8(bytes);
    // Valid UTF-8 decodes directly, with or without a BOM.
    if (utf8.firstBad < 0)
        return QStringDecoder(QStringDecoder::Utf8).decode(bytes); // drops a leading BOM
    // A BOM followed by invalid bytes is refused rather than retried as GB18030.
    if (declaredUtf8)
        failEncoding(bytes, utf8.firstBad, QStringLiteral("文件标明为 UTF-8,但不是有效的 UTF-8"));
    // Example: 300 three-byte characters with 2 bad bytes give 300 > 2, and the file is refused as
    // damaged UTF-8; with more bad bytes than long characters it moves on to GB18030.
    if (utf8.longSequences > utf8.badSequences)
        failEncoding(bytes, utf8.firstBad,
                     QStringLiteral("文件是 UTF-8 编码,但已损坏或混有其他编码"));
    // Only a file that is GB18030 from first byte to last is decoded that way; otherwise the first
    // bad byte is reported with its row and column.
    if (const qsizetype bad = firstBadGb18030(bytes); bad >= 0)
        failEncoding(bytes, bad, QStringLiteral("文件既不是有效的 UTF-8,也不是有效的 GB18030"));
    // Decoding by name can fail where the platform lacks the codec, which is reported instead of
    // guessing.
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid())
        fail(QStringLiteral("系统不支持 GB18030 编码"));
    return gb18030.decode(bytes);
}

// Builds the sheet in a single pass over the decoded text, adding each field to a CellGrid at its
// row and column.
Sheet readCsv(const QByteArray& bytes, const QString& name)
{
    // The size cap is checked on the raw bytes, before any decoding.
    if (bytes.size() > kMaxPartBytes)
        fail(QStringLiteral("文件超过 256 MiB"));
    const QString text = decodeCsv(bytes);
    CellGrid grid;
    // row and col are the grid position of the current field; line counts physical lines, breaks
    // inside quotes included, for messages.
    qint64 row = 0;
    qint64 col = 0;
    qint64 quoteLine = 0;
    qint64 line = 1;
    // Width of the first record, used only to spot a cut-off last line.
    qint64 headerWidth = 0;
    QString field;
    bool inQuotes = false;
    // True once the current record has begun; a final line break leaves it false, so a trailing
    // newline adds no empty row.
    bool rowStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (inQuotes) {
            if (ch == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // Line breaks inside quotes stay in the field but still advance the line number
                // for messages.
                if (ch == u'\n')
                    ++line;
                field += ch;
            }
            continue;
        }
        rowStarted = true;
        // A quote opens quoting only while the field is still empty, and quoteLine remembers
        // where, for the unclosed-quote message.
        if (ch == u'"' && field.isEmpty()) {
            inQuotes = true;
            quoteLine = line;
        } else if (ch == u',') {
            // The field goes into the grid, which ignores it when empty.
            grid.add(row, col++, field);
            field.clear();
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            // Example: a header line a,b,c ends with col 2, so headerWidth is 3.
            if (row == 0)
                headerWidth = col + 1;
            grid.add(row++, col, field);
            field.clear();
            col = 0;
            ++line;
            rowStarted = false;
        } else {
            field += ch; // a stray quote inside an unquoted field is kept as text
        }
    }
    // An open quote at the end means the file was cut or is not csv; the rest of the file would
    // otherwise end up in one cell.
    if (inQuotes)
        fail(QStringLiteral("第 %1 行的引号没有结束").arg(quoteLine));
    // A last row without its line break and with fewer cells than the header was cut off;
    // importing it would store a half row.
    if (rowStarted && row > 0 && col + 1 < headerWidth)
        fail(QStringLiteral("第 %1 行只有 %2 列,少于标题行的 %3 列(文件可能被截断)")
                 .arg(row + 1)
                 .arg(col + 1)
                 .arg(headerWidth));
    // A last record without a line break is added here; one ending in a line break was already
    // added.
    if (rowStarted)
        grid.add(row, col, field);
    return grid.take(name);
}

// ---- zip (xlsx container) ----

// minizip reads through these callbacks from any QIODevice, so files and bytes share one path.
voidpf ZCALLBACK zipIoOpen(voidpf opaque, const void*, int)
{
    // The device given as opaque is returned as the stream, so every callback below receives it.
    return opaque;
}

uLong ZCALLBACK zipIoRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), qint64(size));
    // Errors and the end of data both report 0 bytes read.
    return n > 0 ? uLong(n) : 0;
}

uLong ZCALLBACK zipIoWrite(voidpf, voidpf, const void*, uLong)
{
    // The archive is only read; any write reports 0 bytes.
    return 0;
}

ZPOS64_T ZCALLBACK zipIoTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice*>(stream)->pos());
}

long ZCALLBACK zipIoSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* device = static_cast<QIODevice*>(stream);
    const qint64 size = device->size();
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = size;
    // Targets past the end of the device fail with -1, so a bogus offset in the zip directory
    // cannot move the position beyond the data.
    if (offset > ZPOS64_T(size) || base + qint64(offset) > size)
        return -1;
    return device->seek(base + qint64(offset)) ? 0 : -1;
}

int ZCALLBACK zipIoClose(voidpf, voidpf)
{
    // Nothing to close: the device belongs to the caller.
    return 0;
}

int ZCALLBACK zipIoError(voidpf, voidpf)
{
    return 0;
}

// Part names are compared as OPC does: without case, with "/" separators.
QString partKey(QString name)
{
    // Example: a name written with backslashes such as \xl\Sheet.XML becomes xl/sheet.xml.
    name.replace(u'\\', u'/');
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toLower();
}

class ZipArchive
{
public:
    explicit ZipArchive(QIODevice& device)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = zipIoOpen;
        io.zread_file = zipIoRead;
        io.zwrite_file = zipIoWrite;
        io.ztell64_file = zipIoTell;
        io.zseek64_file = zipIoSeek;
        io.zclose_file = zipIoClose;
        io.zerror_file = zipIoError;
        io.opaque = &device;
        // The file name is ignored: zipIoOpen hands back the device whatever name is given.
        m_zip = unzOpen2_64("workbook", &io);
        if (!m_zip) {
            device.seek(0);
            // After a failed open, peeking at the first four bytes tells a compound file apart and
            // gives a clearer message.
            if (device.peek(4) == QByteArray("\xD0\xCF\x11\xE0", 4))
                fail(QStringLiteral("这是加密的或旧格式(.xls)的工作簿,不是 xlsx 文件"));
            fail(QStringLiteral("不是有效的 xlsx 文件(无法打开 zip 包)"));
        }
        // Names longer than the buffer are cut to 1023 bytes, and the key then holds only that
        // prefix.
        char name[1024];
        for (int rc = unzGoToFirstFile(m_zip); rc == UNZ_OK; rc = unzGoToNextFile(m_zip)) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK)
                break;
            const auto length = qsizetype(std::min<uLong>(info.size_filename, sizeof name - 1));
            unz64_file_pos pos{};
            if (unzGetFilePos64(m_zip, &pos) != UNZ_OK)
                break;
            const QString key = partKey(QString::fromUtf8(name, length));
            // With duplicate names the first entry in directory order is the one read.
            if (!m_entries.contains(key))
                m_entries.insert(key, pos);
        }
    }
    ~ZipArchive()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // nullopt when there is no such part; a damaged or oversized part is an error.
    std::optional<QByteArray> read(const QString& part)
    {
        // Lookups go through partKey, so the spelling in a relationship need not match the
        // archive's case.
        const auto it = m_entries.constFind(partKey(part));
        if (it == m_entries.constEnd())
            return std::nullopt;
        unz64_file_pos pos = *it;
        unz_file_info64 info{};
        if (unzGoToFilePos64(m_zip, &pos) != UNZ_OK ||
            unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            fail(damaged(part));
        // Bit 0 of the entry's general-purpose flag marks it as encrypted.
        if (info.flag & 1)
            fail(QStringLiteral("部件 %1 已加密").arg(part));
        // The declared size is checked against both caps before anything is inflated.
        if (info.uncompressed_size > ZPOS64_T(kMaxPartBytes))
            fail(tooLarge(part));
        // Example: with 200 MiB already inflated, a part declaring 60 MiB exceeds the 256 MiB
        // total and is refused.
        if (info.uncompressed_size > ZPOS64_T(kMaxTotalBytes - m_inflated))
            fail(tooLargeTogether(part));
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            fail(damaged(part));
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            // Reads up to 64 KiB at a time; 0 ends the part and a negative count means a damaged
            // stream.
            const int n = unzReadCurrentFile(m_zip, buffer, sizeof buffer);
            if (n == 0)
                break;
            // The sizes a part declares may lie; what it really unpacks to is counted too.
            if (n < 0 || bytes.size() + n > kMaxPartBytes ||
                m_inflated + bytes.size() + n > kMaxTotalBytes) {
                unzCloseCurrentFile(m_zip);
                fail(n < 0                              ? damaged(part)
                     : bytes.size() + n > kMaxPartBytes ? tooLarge(part)
                                                        : tooLargeTogether(part));
            }
            bytes.append(buffer, n);
        }
        // Only parts read whole count toward the total, which every later read in this archive
        // shares.
        m_inflated += bytes.size();
        // Also checks the CRC now that the whole part was read.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK)
            fail(damaged(part));
        return bytes;
    }

private:
    static QString damaged(const QString& part)
    {
        return QStringLiteral("部件 %1 已损坏").arg(part);
    }
    static QString tooLarge(const QString& part)
    {
        return QStringLiteral("部件 %1 解压后超过 256 MiB(单个部件的上限)").arg(part);
    }
    static QString tooLargeTogether(const QString& part)
    {
        return QStringLiteral("读到部件 %1 时,各部件解压后合计超过 256 MiB(整个文件的上限)")
            .arg(part);
    }

    // Owned; closed by the destructor.
    unzFile m_zip = nullptr;
    // Part key to directory position, so a part is found without scanning the archive again.
    QHash<QString, unz64_file_pos> m_entries;
    qint64 m_inflated = 0; // bytes of every part read so far
};

// ---- xlsx parts ----

class XmlPart
{
public:
    XmlPart(const QByteArray& bytes, const QString& part) : r(bytes), m_part(part) {}

    // The next start element anywhere in the document; false at its end.
    bool nextStart()
    {
        // Stops at the first start element; when the document ends, check() turns any parse error
        // into a failure instead of a quiet end.
        while (!r.atEnd()) {
            const QXmlStreamReader::TokenType token = r.readNext();
            // Workbook parts never carry a DTD; refusing one rules out entity expansion.
            if (token == QXmlStreamReader::DTD)
                fail(QStringLiteral("部件 %1 含有 DTD").arg(m_part));
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        check();
        return false;
    }

    // A truncated or malformed part thus fails instead of yielding whatever was read before the
    // error.
    void check() const
    {
        if (r.hasError())
            fail(QStringLiteral("部件 %1 不是有效的 XML(%2)").arg(m_part, r.errorString()));
    }

    QStringView attr(const char* name) const { return r.attributes().value(QLatin1String(name)); }

    QXmlStreamReader r;

private:
    QString m_part;
};

// The target is already resolved to a package path by readRelationships.
struct Relationship
{
    QString id;
    QString type;
    QString target;
};

QString directoryOf(const QString& part)
{
    // Example: xl/workbook.xml gives xl/; a name without a slash gives an empty folder.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target, relative to the source part's folder unless it starts with "/".
QString resolveTarget(const QString& baseDir, const QString& target)
{
    // Percent escapes are decoded first. Example: from xl/, worksheets/sheet1.xml gives
    // xl/worksheets/sheet1.xml; from xl/worksheets/, ../sharedStrings.xml gives
    // xl/sharedStrings.xml. A .. at the top is dropped, so a target cannot climb above the package
    // root.
    QString path = QUrl::fromPercentEncoding(target.toUtf8());
    path.replace(u'\\', u'/');
    path = path.startsWith(u'/') ? path.mid(1) : baseDir + path;
    QStringList parts;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts.append(piece);
        }
    }
    return parts.join(u'/');
}

QList<Relationship> readRelationships(ZipArchive& zip, const QString& sourcePart)
{
    // Example: xl/workbook.xml keeps its relationships in xl/_rels/workbook.xml.rels; an empty
    // source gives _rels/.rels, the package's own.
    const QString relsPart = directoryOf(sourcePart) + QStringLiteral("_rels/") +
                             sourcePart.mid(sourcePart.lastIndexOf(u'/') + 1) +
                             QStringLiteral(".rels");
    QList<Relationship> result;
    const std::optional<QByteArray> bytes = zip.read(relsPart);
    // A missing relationships part is no error: the result is just empty.
    if (!bytes)
        return result;
    XmlPart xml(*bytes, relsPart);
    while (xml.nextStart()) {
        // External targets point outside the package and are left out.
        if (xml.r.name() != u"Relationship" ||
            xml.attr("TargetMode").compare(u"External", Qt::CaseInsensitive) == 0)
            continue;
        result.append({xml.attr("Id").toString(), xml.attr("Type").toString(),
                       resolveTarget(directoryOf(sourcePart), xml.attr("Target").toString())});
    }
    return result;
}

QString targetOfType(const QList<Relationship>& rels, QStringView typeSuffix)
{
    for (const Relationship& rel : rels) {
        // Matching on the type's suffix ignores which namespace URI prefixes it; the first match
        // wins.
        if (rel.type.endsWith(typeSuffix))
            return rel.target;
    }
    return {};
}

QList<NumberKind> readStyles(const QByteArray& bytes, const QString& part)
{
    // Format ids map to their custom codes; each xf in cellXfs gives the format id of the style
    // whose index is its position.
    QHash<int, QString> customFormats;
    QList<int> xfFormats;
    XmlPart xml(bytes, part);
    while (xml.nextStart()) {
        if (xml.r.name() == u"numFmt") {
            customFormats.insert(xml.attr("numFmtId").toInt(), xml.attr("formatCode").toString());
        } else if (xml.r.name() == u"cellXfs") {
            // Only the direct children of cellXfs are read; skipCurrentElement after each keeps
            // the reader at the next sibling.
            while (xml.r.readNextStartElement()) {
                if (xml.r.name() == u"xf") {
                    if (xfFormats.size() >= kMaxStyles)
                        fail(QStringLiteral("部件 %1 的样式过多").arg(part));
                    xfFormats.append(xml.attr("numFmtId").toInt());
                }
                xml.r.skipCurrentElement();
            }
        }
    }
    xml.check();
    QList<NumberKind> kinds;
    kinds.reserve(xfFormats.size());
    for (int id : std::as_const(xfFormats)) {
        const auto custom = customFormats.constFind(id);
        // A custom code with the same id overrides the built-in meaning.
        kinds.append(custom != customFormats.constEnd() ? customNumberKind(*custom)
                                                        : builtinNumberKind(id));
    }
    return kinds;
}

// Characters XML cannot carry are stored as _xHHHH_.
QString unescapeXString(QString text)
{
    // Example: a_x000D_b becomes a, a carriage return, b. A _x not followed by four hex digits and
    // an underscore stays as it is.
    qsizetype from = 0;
    while ((from = text.indexOf(QStringLiteral("_x"), from)) >= 0) {
        bool ok = false;
        const ushort code = from + 7 <= text.size() && text[from + 6] == u'_'
                                ? text.mid(from + 2, 4).toUShort(&ok, 16)
                                : 0;
        if (ok)
            text.replace(from, 7, QChar(code));
        // Scanning resumes one character on, so a replaced character is never read as the start of
        // another escape.
        ++from;
    }
    return text;
}

// The text of an <si> or <is>: its <t>, or the <t> of its runs; phonetic guides are not text.
QString readRichText(QXmlStreamReader& r)
{
    QString text;
    // Direct <t> texts and the <t> of each <r> are joined in document order; every other child is
    // skipped with its content.
    while (r.readNextStartElement()) {
        if (r.name() == u"t") {
            text += r.readElementText();
        } else if (r.name() == u"r") {
            while (r.readNextStartElement()) {
                if (r.name() == u"t")
                    text += r.readElementText();
                else
                    r.skipCurrentElement();
            }
        } else {
            r.skipCurrentElement();
        }
    }
    return unescapeXString(text);
}

QStringList readSharedStrings(const QByteArray& bytes, const QString& part)
{
    QStringList strings;
    XmlPart xml(bytes, part);
    while (xml.nextStart()) {
        if (xml.r.name() == u"si") {
            // Shared strings are capped at kMaxCells, the same bound as a sheet's cells.
            if (strings.size() >= kMaxCells)
                failTooLarge();
            // The position in the list is the index that cells of type s refer to.
            strings.append(readRichText(xml.r));
        }
    }
    xml.check();
    return strings;
}

struct WorkbookEntry
{
    QString name;
    QString relId;
};

// What every cell of the chosen sheet is read against: shared strings by index, number kinds by
// style index, and the date system.
struct SheetContext
{
    QStringList sharedStrings;
    QList<NumberKind> styles;
    bool date1904 = false;
};

// "B12" -> row 11, column 1.
bool parseCellRef(QStringView ref, qint64& row, qint64& col)
{
    // Up to four letters, then up to eight digits, nothing else. Example: B12 gives row 11, column
    // 1; XFD1048576, the last cell, gives column 16383 and row 1048575. A letter-only or row-0
    // reference fails.
    qsizetype i = 0;
    qint64 c = 0;
    for (; i < ref.size() && i < 4; ++i) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            break;
        c = c * 26 + (ch - u'A' + 1);
    }
    if (i == 0 || c > kMaxColumns)
        return false;
    qint64 r = 0;
    const qsizetype digitsFrom = i;
    for (; i < ref.size() && i - digitsFrom < 8; ++i) {
        const char16_t ch = ref[i].unicode();
        if (ch < u'0' || ch > u'9')
            return false;
        r = r * 10 + (ch - u'0');
    }
    if (i != ref.size() || r < 1 || r > kMaxRows)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

bool isWholeNumberText(QStringView text)
{
    // At most 18 digits, so the value always fits a qint64; longer whole numbers stay doubles.
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (text.size() == start || text.size() - start > 18)
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

QVariant numberCell(const QString& raw, NumberKind kind, bool date1904)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return raw; // not a number after all: keep what the file says
    // Example: with a Date style, 45000 becomes a QDate; unstyled, 45000 stays the integer 45000,
    // while 42.0 and 1e3 stay doubles.
    if (kind != NumberKind::Plain)
        return serialToDate(value, kind, date1904);
    if (isWholeNumberText(text))
        return text.toLongLong();
    return value;
}

// The number kind is resolved up front from s, so the value parsing below need not look at styles.
QVariant readCell(XmlPart& xml, const SheetContext& ctx, const QString& part)
{
    const QString type = xml.attr("t").toString();
    bool styled = false;
    const int style = xml.attr("s").toInt(&styled);
    // A missing or out-of-range style index reads as a plain number.
    const NumberKind kind =
        styled && style >= 0 && style < ctx.styles.size() ? ctx.styles[style] : NumberKind::Plain;
    QString raw;
    bool hasValue = false;
    bool formula = false;
    QString inlineText;
    // Reads the cell's children: <v> is the stored value, <f> only marks a formula, <is> holds
    // inline text.
    while (xml.r.readNextStartElement()) {
        if (xml.r.name() == u"v") {
            raw = xml.r.readElementText();
            hasValue = true;
        } else if (xml.r.name() == u"f") {
            formula = true;
            xml.r.skipCurrentElement();
        } else if (xml.r.name() == u"is") {
            inlineText = readRichText(xml.r);
        } else {
            xml.r.skipCurrentElement();
        }
    }
    // Inline strings take their text from <is> even when <v> is present.
    if (type == u"inlineStr")
        return inlineText;
    // Only the program that wrote the formula knows its value; an empty mark would be a guess.
    if (!hasValue)
        return formula ? unreadableCell(QStringLiteral("公式没有保存结果")) : QVariant();
    if (type == u"s") {
        bool ok = false;
        const int index = raw.trimmed().toInt(&ok);
        // A bad shared-string index fails the whole read rather than yielding a wrong text.
        if (!ok || index < 0 || index >= ctx.sharedStrings.size())
            fail(QStringLiteral("部件 %1 引用了不存在的共享字符串").arg(part));
        return ctx.sharedStrings[index];
    }
    if (type == u"b") {
        const QString t = raw.trimmed();
        if (t == u"1" || t == u"true")
            return true;
        if (t == u"0" || t == u"false")
            return false;
        // A boolean that is neither 0/1 nor true/false is kept as its raw text.
        return raw;
    }
    if (type == u"d") {
        const QString t = raw.trimmed();
        // Ten characters is a plain yyyy-MM-dd date; anything longer is parsed as a date-time, and
        // unparseable text is kept raw.
        if (t.size() == 10) {
            const QDate date = QDate::fromString(t, Qt::ISODate);
            return date.isValid() ? QVariant(date) : QVariant(raw);
        }
        const QDateTime dateTime = QDateTime::fromString(t, Qt::ISODate);
        return dateTime.isValid() ? QVariant(dateTime) : QVariant(raw);
    }
    // Error cells keep their shown text, such as #N/A, as an unreadable cell.
    if (type == u"e")
        return unreadableCell(raw.trimmed());
    // A formula's text result, which may hold _xHHHH_ escapes.
    if (type == u"str")
        return unescapeXString(raw);
    if (type.isEmpty() || type == u"n")
        return numberCell(raw, kind, ctx.date1904);
    // Unknown types keep the raw value text.
    return raw;
}

void readWorksheet(const QByteArray& bytes, const QString& part, const SheetContext& ctx,
                   CellGrid& grid)
{
    XmlPart xml(bytes, part);
    // row and col start at -1 so that rows and cells without an r attribute count up from 0.
    qint64 row = -1;
    qint64 col = -1;
    bool inSheetData = false;
    while (!xml.r.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.r.readNext();
        if (token == QXmlStreamReader::DTD)
            fail(QStringLiteral("部件 %1 含有 DTD").arg(part));
        // Rows and cells are taken only inside sheetData; <c> elements elsewhere are ignored.
        if (token == QXmlStreamReader::EndElement && xml.r.name() == u"sheetData")
            inSheetData = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.r.name() == u"sheetData") {
            inSheetData = true;
        } else if (inSheetData && xml.r.name() == u"row") {
            const QStringView r = xml.attr("r");
            if (r.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                // Row numbers are 1-based in the file; an unparseable or out-of-range number
                // fails.
                row = r.toLongLong(&ok) - 1;
                if (!ok)
                    row = -1;
            }
            if (row < 0 || row >= kMaxRows)
                fail(QStringLiteral("部件 %1 的行号无效").arg(part));
            // Each row restarts the implicit column count.
            col = -1;
        } else if (inSheetData && xml.r.name() == u"c") {
            const QStringView ref = xml.attr("r");
            // Without an r attribute the cell lands in the current row (row 0 if no row element
            // came yet) just after the previous cell; with one, its reference sets both row and
            // column, and later unreferenced cells continue from that column.
            qint64 cellRow = std::max<qint64>(row, 0);
            if (ref.isEmpty()) {
                ++col;
            } else if (!parseCellRef(ref, cellRow, col)) {
                fail(QStringLiteral("部件 %1 的单元格位置“%2”无效").arg(part, ref.toString()));
            }
            if (col >= kMaxColumns)
                fail(QStringLiteral("部件 %1 的列超出范围").arg(part));
            grid.add(cellRow, col, readCell(xml, ctx, part));
        }
    }
    xml.check();
}

Sheet readXlsx(QIODevice& device, const QString& wanted)
{
    ZipArchive zip(device);

    // The package relationships name the main workbook part; the usual path is the fallback.
    QString workbookPart = targetOfType(readRelationships(zip, QString()), u"/officeDocument");
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    const std::optional<QByteArray> workbookXml = zip.read(workbookPart);
    if (!workbookXml)
        fail(QStringLiteral("不是 Excel 工作簿(缺少 %1)").arg(workbookPart));

    QList<WorkbookEntry> entries;
    SheetContext ctx;
    XmlPart xml(*workbookXml, workbookPart);
    while (xml.nextStart()) {
        if (xml.r.name() == u"workbookPr") {
            const QStringView v = xml.attr("date1904");
            // The 1904 date system shifts every serial date read from this workbook.
            ctx.date1904 = v == u"1" || v == u"true";
        } else if (xml.r.name() == u"sheet") {
            WorkbookEntry entry{xml.attr("name").toString(), {}};
            // The relationship id is the attribute named id that carries a namespace, whatever
            // prefix binds it.
            for (const QXmlStreamAttribute& a : xml.r.attributes()) {
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    entry.relId = a.value().toString();
            }
            entries.append(entry);
        }
    }
    QStringList names;
    for (const WorkbookEntry& e : std::as_const(entries))
        names.append(e.name);
    // chooseSheet fails on an empty list, so indexing entries stays within range.
    const WorkbookEntry& chosen = entries[chooseSheet(names, wanted)];

    const QList<Relationship> rels = readRelationships(zip, workbookPart);
    QString sheetPart;
    // If several relationships share the id, the last one wins.
    for (const Relationship& rel : rels) {
        if (rel.id == chosen.relId)
            sheetPart = rel.target;
    }
    const std::optional<QByteArray> sheetXml =
        sheetPart.isEmpty() ? std::nullopt : zip.read(sheetPart);
    if (!sheetXml)
        fail(QStringLiteral("工作表“%1”的数据缺失").arg(chosen.name));

    // Styles and shared strings are optional: without styles every number is plain, and without
    // shared strings any s cell fails.
    if (const QString part = targetOfType(rels, u"/styles"); !part.isEmpty()) {
        if (const std::optional<QByteArray> bytes = zip.read(part))
            ctx.styles = readStyles(*bytes, part);
    }
    if (const QString part = targetOfType(rels, u"/sharedStrings"); !part.isEmpty()) {
        if (const std::optional<QByteArray> bytes = zip.read(part))
            ctx.sharedStrings = readSharedStrings(*bytes, part);
    }
    CellGrid grid;
    // Only the chosen worksheet part is parsed; other sheets are never inflated.
    readWorksheet(*sheetXml, sheetPart, ctx, grid);
    return grid.take(chosen.name);
}

// ---- xls ----

// The .xls reader runs in a child process with CPU and memory limits: whatever a hostile file
// does to it costs an error message, never the program. The child streams the cells back
// through a pipe, each with one of these types.

enum class XlsType : quint8 { Int = 1, Double, Text, Date, DateTime, Time, Bool, Unreadable };

// Soft CPU limit of the reader in seconds; the parent waits ten more seconds of wall time.
constexpr int kXlsSeconds = 60;
// Cells of text, plus a little framing per cell.
constexpr qint64 kMaxXlsStream = kMaxPartBytes + kMaxCells * 24;

class ChildWriter
{
public:
    // Buffers up to 64 KiB and writes whole chunks to the pipe.
    explicit ChildWriter(int fd) : m_fd(fd) {}
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const char*>(data);
        // A value that would overflow the buffer flushes it first, keeping the stream in order; a
        // value larger than the buffer then goes out directly.
        if (m_used + size > sizeof m_buffer)
            flush();
        if (size > sizeof m_buffer) {
            writeAll(p, size);
            return;
        }
        std::memcpy(m_buffer + m_used, p, size);
        m_used += size;
    }
    template <typename T>
    void value(T v)
    {
        bytes(&v, sizeof v);
    }
    // Texts go out as a native-order 32-bit length followed by the bytes, the shape
    // ChildReader::text expects.
    void text(const QByteArray& s)
    {
        value(quint32(s.size()));
        bytes(s.constData(), size_t(s.size()));
    }
    void flush()
    {
        writeAll(m_buffer, m_used);
        m_used = 0;
    }

private:
    void writeAll(const char* p, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            // A closed pipe or any other failure ends the child with status 3; a partial write is
            // resumed from where it stopped.
            if (n <= 0)
                _exit(3); // the parent is gone or gave up
            p += n;
            size -= size_t(n);
        }
    }

    int m_fd;
    char m_buffer[65536];
    size_t m_used = 0;
};

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ASAN 1
#endif
#endif

// Ignoring SIGPIPE makes a write to a closed pipe return an error, so writeAll exits with 3
// instead of the child dying on a signal. Standard error goes to /dev/null.
void limitChild()
{
    ::signal(SIGPIPE, SIG_IGN);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        ::dup2(devNull, STDERR_FILENO);
    // Soft limit 60 s, hard limit 65 s of CPU time.
    rlimit cpu{kXlsSeconds, kXlsSeconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifdef ORVANE_ASAN
    // A fault caught by the sanitizer ends only the child, without the parent's death hooks.
    __sanitizer_set_death_callback([] { _exit(4); });
#else
    // Room for the workbook and its tables on top of what the parent already had mapped.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages > 0) {
        // The address-space limit is what is mapped now plus 1 GiB. Example: 40,000 pages of 4 KiB
        // are about 164 MB, so the cap is about 1.24 GB.
        const rlim_t bytes = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        rlimit memory{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &memory);
    }
#endif
}

// Runs in the child; never returns.
[[noreturn]] void xlsChild(const QByteArray& file, const QString& wanted, int fd)
{
    // The stream is a sequence of records, each starting with a tag char: N and the sheet name, C
    // with row, column, type and value per cell, Z at the end, or E with a message on failure.
    limitChild();
    ChildWriter out(fd);
    auto failWith = [&](const QString& message) {
        out.value('E');
        out.text(message.toUtf8());
        out.flush();
        // A reported failure is a normal exit; the parent learns of it from the E record.
        _exit(0);
    };
    try {
        QFile f(QFile::decodeName(file));
        if (!f.open(QIODevice::ReadOnly))
            failWith(f.errorString());
        if (f.size() > kMaxPartBytes)
            failWith(QStringLiteral("文件超过 256 MiB"));
        const QByteArray bytes = f.readAll();
        QString error;
        const std::optional<XlsSheet> sheet = readXlsWorkbook(
            bytes, [&](const QStringList& names) { return chooseSheet(names, wanted); }, &error);
        if (!sheet)
            failWith(error);
        if (qint64(sheet->cells.size()) > kMaxCells)
            failWith(QStringLiteral("工作表超过 %1 个单元格,文件过大或已损坏").arg(kMaxCells));
        out.value('N');
        out.text(sheet->name.toUtf8());
        for (const XlsCell& cell : sheet->cells) {
            out.value('C');
            out.value(cell.row);
            out.value(cell.col);
            const QVariant& v = cell.value;
            switch (v.typeId()) {
            case QMetaType::LongLong:
                out.value(XlsType::Int);
                out.value(qint64(v.toLongLong()));
                break;
            case QMetaType::Double:
                out.value(XlsType::Double);
                out.value(v.toDouble());
                break;
            case QMetaType::Bool:
                out.value(XlsType::Bool);
                out.value(quint8(v.toBool()));
                break;
            case QMetaType::QDate:
                out.value(XlsType::Date);
                out.value(qint64(v.toDate().toJulianDay()));
                break;
            case QMetaType::QDateTime:
                out.value(XlsType::DateTime);
                out.value(qint64(v.toDateTime().date().toJulianDay()));
                out.value(qint32(v.toDateTime().time().msecsSinceStartOfDay()));
                break;
            case QMetaType::QTime:
                out.value(XlsType::Time);
                out.value(qint32(v.toTime().msecsSinceStartOfDay()));
                break;
            case QMetaType::QString:
                out.value(XlsType::Text);
                out.text(v.toString().toUtf8());
                break;
            default:
                out.value(XlsType::Unreadable);
                out.text(cellText(v).toUtf8());
                // Any other value type goes out as Unreadable, with the text cellText gives it.
                break;
            }
        }
        out.value('Z');
        out.flush();
    } catch (const ReadError& e) {
        failWith(e.message);
    } catch (...) {
        // Any other exception ends the child without a Z record; the parent then reports the file
        // as damaged.
        _exit(2);
    }
    _exit(0);
}

// Reads what the child wrote; anything short or odd means the child died on the file.
class ChildReader
{
public:
    // Keeps a reference, so the stream must outlive the reader; values are copied in the host's
    // byte order, the same order the child wrote them in.
    explicit ChildReader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    template <typename T>
    T value()
    {
        T v{};
        // Any record cut short fails as a damaged file.
        if (m_bytes.size() - m_pos < qsizetype(sizeof v))
            failDamaged();
        std::memcpy(&v, m_bytes.constData() + m_pos, sizeof v);
        m_pos += sizeof v;
        return v;
    }
    QString text()
    {
        const auto length = qsizetype(value<quint32>());
        if (m_bytes.size() - m_pos < length)
            failDamaged();
        const QString s = QString::fromUtf8(m_bytes.constData() + m_pos, length);
        m_pos += length;
        return s;
    }
    [[noreturn]] static void failDamaged()
    {
        fail(QStringLiteral("不是有效的 xls 文件,或文件已损坏"));
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

// Rebuilds the value the child encoded for each type tag; Julian days and milliseconds come back
// as QDate, QDateTime and QTime.
QVariant xlsValue(XlsType type, ChildReader& in)
{
    switch (type) {
    case XlsType::Int:
        return in.value<qint64>();
    case XlsType::Double:
        return in.value<double>();
    case XlsType::Text:
        return in.text();
    case XlsType::Date:
        return QDate::fromJulianDay(in.value<qint64>());
    case XlsType::DateTime: {
        const QDate date = QDate::fromJulianDay(in.value<qint64>());
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(in.value<qint32>()));
    }
    case XlsType::Time:
        return QTime::fromMSecsSinceStartOfDay(in.value<qint32>());
    case XlsType::Bool:
        return in.value<quint8>() != 0;
    case XlsType::Unreadable:
        return unreadableCell(in.text());
    }
    // A type byte outside the enum means a damaged stream.
    ChildReader::failDamaged();
}

Sheet decodeXlsStream(const QByteArray& stream)
{
    ChildReader in(stream);
    CellGrid grid;
    QString name;
    while (!in.atEnd()) {
        // Records are read until Z; a stream that ends before it, as when the child was killed or
        // crashed, is damaged.
        switch (in.value<char>()) {
        case 'N':
            name = in.text();
            break;
        case 'C': {
            const auto row = in.value<quint32>();
            const auto col = in.value<quint32>();
            const auto type = in.value<XlsType>();
            grid.add(row, col, xlsValue(type, in));
            break;
        }
        case 'Z':
            return grid.take(name);
        case 'E':
            // An E record carries the child's own message, which becomes this read's failure.
            fail(in.text());
        default:
            ChildReader::failDamaged();
        }
    }
    ChildReader::failDamaged();
}

quint32 littleEndian32(const QByteArray& bytes, qsizetype at)
{
    quint32 v = 0;
    // Example: bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// A compound file (the container of .xls) whose allocated sectors run past its end was cut
// short. That and a missing signature are told here, without starting the reader.
void checkCompoundFile(QIODevice& device)
{
    const QString incomplete = QStringLiteral("文件不完整(可能被截断)");
    const qint64 size = device.size();
    const QByteArray header = device.read(512);
    // A file shorter than 8 bytes is called incomplete; a longer one without the signature is not
    // an xls file.
    if (!header.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        fail(header.size() < 8 ? incomplete : QStringLiteral("不是 xls 文件"));
    if (header.size() < 512)
        fail(incomplete);
    // The sector shift sets the sector size: 9 gives 512 bytes, 12 gives 4096.
    const int shift = quint8(header[0x1E]) | (quint8(header[0x1F]) << 8);
    if (shift != 9 && shift != 12)
        fail(QStringLiteral("不是有效的 xls 文件"));
    const qint64 sectorSize = qint64(1) << shift;
    // Sector n sits after the one-sector header slot, so it ends at (n + 2) × size. Example: with
    // 512-byte sectors, sector 0 ends at byte 1024.
    const auto sectorEnd = [&](quint32 sector) { return (qint64(sector) + 2) * sectorSize; };
    // The header lists the first 109 FAT sectors; the reader checks the later ones.
    const quint32 fatSectors = std::min<quint32>(littleEndian32(header, 0x2C), 109);
    for (quint32 k = 0; k < fatSectors; ++k) {
        const quint32 fatSector = littleEndian32(header, 0x4C + 4 * k);
        // Entry values from 0xFFFFFFFA up are skipped rather than treated as sector numbers.
        if (fatSector >= 0xFFFFFFFA)
            continue;
        if (sectorEnd(fatSector) > size || !device.seek(sectorEnd(fatSector) - sectorSize))
            fail(incomplete);
        const QByteArray fat = device.read(sectorSize);
        if (fat.size() != sectorSize)
            fail(incomplete);
        const qint64 perSector = sectorSize / 4;
        for (qint64 j = 0; j < perSector; ++j) {
            constexpr quint32 kFree = 0xFFFFFFFF;
            // Entry j of the k-th FAT sector describes sector k × perSector + j, and any entry in
            // use needs that sector inside the file. Example: with 512-byte sectors, entry 5 of
            // the second FAT sector is sector 133, which must end by byte 69,120.
            if (littleEndian32(fat, 4 * j) != kFree && sectorEnd(quint32(k * perSector + j)) > size)
                fail(incomplete);
        }
    }
}

// The reader installed beside the running program.
QString xlsReaderPath()
{
    // Resolved through /proc/self/exe, so the reader is looked up beside the real executable even
    // when the program was started through a link.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/orvane-xls-reader");
}

Sheet readXls(const QString& file, const QString& wanted)
{
    const QByteArray path = QFile::encodeName(file);
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            fail(f.errorString());
        // The compound-file check runs in this process first, so a cut or wrong file is reported
        // without starting a child.
        checkCompoundFile(f);
    }
    // The reader runs in a process of its own, started fresh (not a fork of this one, whose
    // other threads' locks it would inherit).
    const QString reader = xlsReaderPath();
    if (!QFileInfo(reader).isExecutable())
        fail(QStringLiteral("找不到读取 xls 文件的程序 %1").arg(reader));
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child; the adddup2 below gives it the write end as its
    // standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray program = QFile::encodeName(reader);
    QByteArray target = path;
    QByteArray sheet = wanted.toUtf8();
    // The reader gets the file path and the wanted sheet name, as UTF-8, in its arguments.
    char* argv[] = {program.data(), target.data(), sheet.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        fail(QString::fromLocal8Bit(std::strerror(spawned)));
    }

    QByteArray stream;
    bool timedOut = false;
    bool tooLarge = false;
    // Wall-clock deadline of 70 seconds, ten beyond the child's CPU limit.
    const QDeadlineTimer deadline(std::chrono::seconds(kXlsSeconds + 10));
    char buffer[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // poll waits at most the time left; 0 ready descriptors means the deadline passed.
        const int ready = ::poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file, when the child closed its output, or a read error ends the loop.
        if (n <= 0)
            break;
        // The collected stream is capped at kMaxXlsStream; reaching it stops reading.
        if (stream.size() + n > kMaxXlsStream) {
            tooLarge = true;
            break;
        }
        stream.append(buffer, qsizetype(n));
    }
    ::close(fds[0]);
    // Only a child that overran is killed; one that ended on its own is just reaped.
    if (timedOut || tooLarge)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Reaped in every case so no zombie remains; its exit status is not looked at, and the stream
    // alone decides the outcome.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        fail(QStringLiteral("读取超时,文件可能已损坏"));
    if (tooLarge)
        failTooLarge();
    return decodeXlsStream(stream);
}

// ---- dispatch ----

// With UnreadableCells::Refuse the first unreadable cell fails the whole sheet.
void refuseUnreadable(const Sheet& sheet)
{
    // Row by row, left to right; the first unreadable cell's refusal becomes the failure.
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        for (qsizetype c = 0; c < sheet.rows[r].size(); ++c) {
            if (isUnreadableCell(sheet.rows[r][c]))
                fail(cellRefusal(sheet, r, c));
        }
    }
}

template <typename Read>
std::optional<Sheet> guarded(const QString& source, Read read, QString* error,
                             UnreadableCells unreadable)
{
    // Only ReadError and bad_alloc become a message; any other exception passes to the caller.
    try {
        Sheet sheet = read();
        // The unreadable-cell check runs on the finished sheet, after the reader itself succeeded.
        if (unreadable == UnreadableCells::Refuse)
            refuseUnreadable(sheet);
        return sheet;
    } catch (const ReadError& e) {
        setError(error, source, e.message);
    } catch (const std::bad_alloc&) {
        setError(error, source, QStringLiteral("内存不足"));
    }
    return std::nullopt;
}

} // namespace

QVariant unreadableCell(const QString& shown)
{
    // Code that takes it as text gets what a spreadsheet shows, never an empty text.
    static const bool converts = QMetaType::registerConverter<UnreadableCell, QString>(
        [](const UnreadableCell& cell) { return cell.shown; });
    // converts exists only so the registration runs once, on the first call.
    Q_UNUSED(converts);
    return QVariant::fromValue(UnreadableCell{shown});
}

bool isUnreadableCell(const QVariant& cell)
{
    // Compared by meta type, so only values made by unreadableCell match.
    return cell.metaType() == QMetaType::fromType<UnreadableCell>();
}

QString cellRefusal(const Sheet& sheet, qsizetype row, qsizetype column)
{
    // Out-of-range rows and negative columns give no refusal; a column past the row's end reads as
    // an invalid value, which gives none either.
    if (row < 0 || row >= sheet.rows.size() || column < 0)
        return {};
    const QString why = refusalOf(sheet.rows[row].value(column));
    if (why.isEmpty())
        return {};
    // Row r of rows sits one below the header, hence row + 1. Example: row 0, column 2 reads 第 2 行
    // C 列.
    return cellPlace(sheet.name, row + 1, column) + QStringLiteral(": ") + why;
}

bool isBlankRow(const QVariantList& row)
{
    // Blanks typed into a cell leave it as empty as the eye sees it.
    return std::all_of(row.cbegin(), row.cend(), [](const QVariant& cell) {
        // A row with no cells at all also counts as blank.
        return isEmptyCell(cell) ||
               (cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty());
    });
}

void RunXlsReaderProcess(const QByteArray& path, const QString& wanted, int fd)
{
    // Runs the limited reader in the calling process and never returns; fd receives the record
    // stream.
    xlsChild(path, wanted, fd);
}

std::optional<Sheet> readWorkbook(const QString& path, const QString& sheetName, QString* error,
                                  UnreadableCells unreadable)
{
    // The type is taken from the suffix alone, case ignored; contents are not sniffed.
    const QString format = QFileInfo(path).suffix().toLower();
    if (format != u"xls" && format != u"xlsx" && format != u"csv") {
        setError(error, path, QStringLiteral("不支持的文件类型(只支持 xls、xlsx、csv)"));
        return std::nullopt;
    }
    return guarded(
        path,
        [&]() -> Sheet {
            QFile file(path);
            // The file is opened here for every format, so an unreadable path fails with the
            // system's message; the xls path opens it again itself.
            if (!file.open(QIODevice::ReadOnly))
                fail(file.errorString());
            if (format == u"xls")
                return readXls(path, sheetName);
            if (format == u"xlsx")
                return readXlsx(file, sheetName);
            if (file.size() > kMaxPartBytes)
                fail(QStringLiteral("文件超过 256 MiB"));
            // A csv sheet is named after the file without its last suffix: a.b.csv gives a.b.
            return readCsv(file.readAll(), QFileInfo(path).completeBaseName());
        },
        error, unreadable);
}

std::optional<Sheet> readWorkbookBytes(const QByteArray& bytes, const QString& format,
                                       const QString& sheetName, QString* error,
                                       UnreadableCells unreadable)
{
    const QString kind = format.toLower();
    // Messages name the source as the format plus 数据, since there is no file name.
    const QString source = QStringLiteral("%1 数据").arg(kind);
    if (kind != u"xls" && kind != u"xlsx" && kind != u"csv") {
        setError(error, source, QStringLiteral("不支持的格式"));
        return std::nullopt;
    }
    return guarded(
        source,
        [&]() -> Sheet {
            if (kind == u"csv")
                return readCsv(bytes, QString());
            if (kind == u"xlsx") {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                return readXlsx(buffer, sheetName);
            }
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            // The header is checked from memory before anything is written to disk.
            checkCompoundFile(buffer);
            // The reader process reads from a file.
            QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvane-XXXXXX.xls"));
            // Flushing before readXls makes all bytes visible to the child; the temporary file is
            // removed when the lambda returns, after readXls has reaped the child.
            if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
                fail(QStringLiteral("无法写临时文件:%1").arg(file.errorString()));
            file.close();
            return readXls(file.fileName(), sheetName);
        },
        error, unreadable);
}

// ---- writing ----

namespace {

// One format each for dates, date-times and times, plus General for doubles, created once per
// workbook.
struct WriteFormats
{
    lxw_format* date;
    lxw_format* dateTime;
    lxw_format* time;
    // Numbers always carry a format: readers that show a bare cell's stored digits would show
    // libxlsxwriter's 16 digits (78.90000000000001 for 78.9).
    lxw_format* general;
};

lxw_error writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, QString text)
{
    // An empty text writes nothing, leaving the cell blank.
    if (text.isEmpty())
        return LXW_NO_ERROR;
    // Readers take _xHHHH_ in a text as an escaped character; libxlsxwriter leaves literal ones
    // alone, so their underscore is escaped here or "_x0041_" would come back as "A".
    static const QRegularExpression literalEscape(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    // Example: _x0041_ is written as _x005F_x0041_, which a reader turns back into the literal
    // text.
    text.replace(literalEscape, QStringLiteral("_x005F_"));
    return worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
}

lxw_datetime toLxw(QDate date, QTime time)
{
    // Milliseconds become a fraction of a second: 12:00:01.250 gives 1.25 seconds.
    return lxw_datetime{date.year(), date.month(),  date.day(),
                        time.hour(), time.minute(), time.second() + time.msec() / 1000.0};
}

// Chooses a cell writer by the QVariant type; null values, unknown types and invalid dates or
// times leave the cell empty.
lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QVariant& value,
                    const WriteFormats& formats, lxw_format* number)
{
    // Excel keeps 15 significant digits; longer whole numbers (ids) would come back altered.
    constexpr qint64 kMaxExact = 999'999'999'999'999;
    if (value.isNull()) // a typed NULL too (PostgreSQL's): an empty cell, not a 0
        return LXW_NO_ERROR;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return LXW_NO_ERROR;
    case QMetaType::Bool:
        return worksheet_write_boolean(sheet, row, col, value.toBool(), nullptr);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        // Example: 1234567890123456 has sixteen digits and is written as text; 123456789012345
        // fits and stays a number.
        if (v > kMaxExact || v < -kMaxExact)
            return writeText(sheet, row, col, QString::number(v));
        return worksheet_write_number(sheet, row, col, double(v), number);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        if (v > quint64(kMaxExact))
            return writeText(sheet, row, col, QString::number(v));
        return worksheet_write_number(sheet, row, col, double(v), number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!std::isfinite(v)) // no such number in a workbook; keep it visible as text
            return writeText(sheet, row, col, QString::number(v));
        // Doubles without a per-cell code take the General format.
        return worksheet_write_number(sheet, row, col, v, number ? number : formats.general);
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return LXW_NO_ERROR;
        // Dates outside the years 1900 to 9999 are written as ISO text, yyyy-MM-dd.
        if (date.year() < 1900 || date.year() > 9999)
            return writeText(sheet, row, col, date.toString(Qt::ISODate));
        lxw_datetime dt = toLxw(date, QTime(0, 0));
        return worksheet_write_datetime(sheet, row, col, &dt, formats.date);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return LXW_NO_ERROR;
        if (dateTime.date().year() < 1900 || dateTime.date().year() > 9999)
            return writeText(sheet, row, col,
                             dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        lxw_datetime dt = toLxw(dateTime.date(), dateTime.time());
        return worksheet_write_datetime(sheet, row, col, &dt, formats.dateTime);
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return LXW_NO_ERROR;
        // A time is stored as its fraction of a day: 18:00 is 0.75.
        return worksheet_write_number(
            sheet, row, col, time.msecsSinceStartOfDay() / double(kMsPerDay), formats.time);
    }
    default:
        // Any other type, strings included, is written as its toString text.
        return value.isNull() ? LXW_NO_ERROR : writeText(sheet, row, col, value.toString());
    }
}

// Only these types can take a per-cell number format from the table.
bool isNumberCell(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// libxlsxwriter prints numbers with sixteen significant digits: 78.9 is stored as
// 78.90000000000001, and 0.30000000000000004 as 0.3, which reads back as another number. The
// cells named in `texts` (by reference, "B2") get their value's shortest round-trip text instead.
using NumberTexts = QHash<QByteArray, QByteArray>;

QByteArray sixteenDigits(double value)
{
    char text[64];
    // Reproduces the sixteen-significant-digit text so it can be compared with the shortest form.
    std::snprintf(text, sizeof text, "%.16G", value);
    return QByteArray(text);
}

QByteArray shortNumbers(const QByteArray& xml, const NumberTexts& texts)
{
    QByteArray out;
    out.reserve(xml.size());
    qsizetype from = 0;
    for (;;) {
        // Scans each <c r=" opening; a listed reference has the text between its next <v> and </v>
        // replaced. Example: <v>78.90000000000001</v> for B2 becomes <v>78.9</v>.
        const qsizetype cell = xml.indexOf("<c r=\"", from);
        if (cell < 0)
            break;
        const qsizetype refEnd = xml.indexOf('"', cell + 6);
        const qsizetype cellEnd = refEnd < 0 ? -1 : xml.indexOf('>', refEnd);
        if (cellEnd < 0)
            break;
        const auto text = texts.constFind(xml.mid(cell + 6, refEnd - cell - 6));
        const qsizetype open = text == texts.cend() ? -1 : xml.indexOf("<v>", cellEnd);
        const qsizetype close = open < 0 ? -1 : xml.indexOf("</v>", open);
        if (close < 0) {
            // Cells not listed are copied through their opening tag unchanged.
            out.append(xml.constData() + from, cellEnd + 1 - from);
            from = cellEnd + 1;
            continue;
        }
        out.append(xml.constData() + from, open + 3 - from);
        out.append(*text);
        // Copying resumes at </v>, so the closing tag and everything after it follow.
        from = close;
    }
    // The tail after the last cell is copied as it is.
    out.append(xml.constData() + from, xml.size() - from);
    return out;
}

// Copies the package at `from` into `to`, the worksheet's numbers in their own texts.
bool rewriteNumbers(const QByteArray& from, const QByteArray& to, const NumberTexts& texts,
                    QString* problem)
{
    unzFile in = unzOpen64(from.constData());
    zipFile out = in ? zipOpen64(to.constData(), APPEND_STATUS_CREATE) : nullptr;
    bool ok = in && out;
    char name[1024];
    // Every entry is copied in directory order; the first failure clears ok and ends the loop.
    for (int rc = ok ? unzGoToFirstFile(in) : UNZ_END_OF_LIST_OF_FILE; ok && rc == UNZ_OK;
         rc = unzGoToNextFile(in)) {
        unz_file_info64 info{};
        ok = unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) ==
                 UNZ_OK &&
             unzOpenCurrentFile(in) == UNZ_OK;
        QByteArray bytes;
        char buffer[65536];
        for (int n = 0; ok && (n = unzReadCurrentFile(in, buffer, sizeof buffer)) != 0;) {
            ok = n > 0;
            if (ok)
                bytes.append(buffer, n);
        }
        ok = unzCloseCurrentFile(in) == UNZ_OK && ok;
        const QByteArray part(name);
        // Only worksheet XML parts are rewritten; every other entry is copied byte for byte and
        // deflated again.
        if (ok && part.startsWith("xl/worksheets/") && part.endsWith(".xml"))
            bytes = shortNumbers(bytes, texts);
        zip_fileinfo entry{};
        // The entry keeps its original timestamp.
        entry.dosDate = info.dosDate;
        ok = ok &&
             zipOpenNewFileInZip64(out, name, &entry, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(out, bytes.constData(), unsigned(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(out) == ZIP_OK;
    }
    if (in)
        unzClose(in);
    if (out && zipClose(out, nullptr) != ZIP_OK)
        ok = false;
    // problem is set only on failure, so a message already in it survives a success.
    if (!ok && problem)
        *problem = QStringLiteral("无法写入数值");
    return ok;
}

bool writeFailed(QString* error, const QString& path, const QString& message)
{
    // Always false, so callers can return the call directly.
    if (error)
        *error = QStringLiteral("无法写入“%1”:%2").arg(path, message);
    return false;
}

} // namespace

bool writeXlsx(const QString& path, const QString& sheetName, const QStringList& header,
               const QList<QVariantList>& rows, QString* error)
{
    // A table without a band row.
    return writeXlsxTable(path, sheetName, SheetTable{{}, header, rows}, error);
}

// Validates sizes, writes to a temporary beside the target through libxlsxwriter, optionally
// rewrites number texts, then renames over the target.
bool writeXlsxTable(const QString& path, const QString& sheetName, const SheetTable& table,
                    QString* error)
{
    const QStringList& header = table.header;
    const QList<QVariantList>& rows = table.rows;
    // A band row appears only when some band is non-empty; it pushes the caption row down to row 1
    // and the data to row 2.
    const bool bandRow = std::any_of(table.bands.cbegin(), table.bands.cend(),
                                     [](const QString& b) { return !b.isEmpty(); });
    const qsizetype headerRows = bandRow ? 2 : 1;
    // Limits are checked before anything is created, counting the header rows.
    if (rows.size() + headerRows > LXW_ROW_MAX)
        return writeFailed(error, path, QStringLiteral("行数超过 Excel 的上限"));
    // The width is the longest of header, bands and any row.
    qsizetype width = std::max(header.size(), table.bands.size());
    for (const QVariantList& row : rows)
        width = std::max(width, row.size());
    if (width > LXW_COL_MAX)
        return writeFailed(error, path, QStringLiteral("列数超过 Excel 的上限"));

    // Written beside the target and renamed over it, so a failure leaves the old file intact.
    const QFileInfo target(path);
    QString temp;
    do {
        // Example: for a.xlsx the temporary is .a.xlsx. followed by eight hex digits and .tmp, in
        // the same folder so the final rename stays on one filesystem; names are drawn until one
        // is unused.
        temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
               QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                             QLatin1Char('0'));
    } while (QFileInfo::exists(temp));
    const QByteArray tempName = QFile::encodeName(temp);

    lxw_workbook_options options{};
    // Constant-memory mode is off, so the whole sheet is kept in memory until workbook_close;
    // zip64 is not used.
    options.constant_memory = LXW_FALSE;
    options.use_zip64 = LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(tempName.constData(), &options);
    if (!workbook)
        return writeFailed(error, path, QStringLiteral("无法创建工作簿"));

    QString problem;
    NumberTexts numberTexts;
    const QByteArray sheetUtf8 = sheetName.toUtf8();
    lxw_worksheet* sheet = nullptr;
    if (!sheetName.isEmpty()) {
        // An invalid name is reported with libxlsxwriter's reason, and no worksheet is added.
        if (const lxw_error rc = workbook_validate_sheet_name(workbook, sheetUtf8.constData()))
            problem = QStringLiteral("工作表名称“%1”无效(%2)")
                          .arg(sheetName, QString::fromUtf8(lxw_strerror(rc)));
    }
    if (problem.isEmpty()) {
        sheet =
            workbook_add_worksheet(workbook, sheetName.isEmpty() ? nullptr : sheetUtf8.constData());
        if (!sheet)
            problem = QStringLiteral("无法创建工作表");
    }
    if (sheet) {
        const WriteFormats formats{workbook_add_format(workbook), workbook_add_format(workbook),
                                   workbook_add_format(workbook), workbook_add_format(workbook)};
        format_set_num_format(formats.date, "yyyy-mm-dd");
        format_set_num_format(formats.dateTime, "yyyy-mm-dd hh:mm:ss");
        format_set_num_format(formats.time, "hh:mm:ss");
        format_set_num_format(formats.general, "General");
        lxw_format* caption = workbook_add_format(workbook);
        format_set_bold(caption);
        format_set_align(caption, LXW_ALIGN_CENTER);
        format_set_align(caption, LXW_ALIGN_VERTICAL_CENTER);
        // One format per distinct code, shared by the cells that use it.
        QHash<QString, lxw_format*> byCode;
        // Looks up the table's code for data cell (r, c), r counting data rows from 0; cells
        // sharing a code share one format, created on first use.
        const auto numberFormat = [&](qsizetype r, qsizetype c) -> lxw_format* {
            const QString code = table.numberFormat ? table.numberFormat(r, c) : QString();
            if (code.isEmpty())
                return nullptr;
            lxw_format*& f = byCode[code];
            if (!f) {
                f = workbook_add_format(workbook);
                format_set_num_format(f, code.toUtf8().constData());
            }
            return f;
        };
        // Records the failing cell as column letters and 1-based sheet row with libxlsxwriter's
        // reason; the loops stop once problem is set. Example: data row 0 under a band row fails
        // as A3.
        const auto failed = [&](lxw_error rc, qsizetype r, qsizetype c) {
            if (rc != LXW_NO_ERROR)
                problem = QStringLiteral("单元格 %1%2:%3")
                              .arg(columnName(int(c)))
                              .arg(r + 1)
                              .arg(QString::fromUtf8(lxw_strerror(rc)));
            return rc != LXW_NO_ERROR;
        };
        if (bandRow) {
            // Adjacent equal bands merge into one caption. Example: bands empty, X, X, Y leave A1
            // blank, merge B1:C1 with X and put Y in D1.
            for (qsizetype c = 0; c < table.bands.size() && problem.isEmpty();) {
                const QString& band = table.bands[c];
                qsizetype last = c;
                while (last + 1 < table.bands.size() && table.bands[last + 1] == band)
                    ++last;
                if (!band.isEmpty()) {
                    const QByteArray text = band.toUtf8();
                    failed(last > c
                               ? worksheet_merge_range(sheet, 0, lxw_col_t(c), 0, lxw_col_t(last),
                                                       text.constData(), caption)
                               : worksheet_write_string(sheet, 0, lxw_col_t(c), text.constData(),
                                                        caption),
                           0, c);
                }
                c = last + 1;
            }
        }
        const lxw_row_t captionRow = bandRow ? 1 : 0;
        // Header captions are written through writeCell with no number format, on the row below
        // any band.
        for (qsizetype c = 0; c < header.size() && problem.isEmpty(); ++c)
            failed(writeCell(sheet, captionRow, lxw_col_t(c), header[c], formats, nullptr),
                   captionRow, c);
        for (qsizetype r = 0; r < rows.size() && problem.isEmpty(); ++r) {
            const lxw_row_t at = lxw_row_t(r + headerRows);
            for (qsizetype c = 0; c < rows[r].size(); ++c) {
                const QVariant& value = rows[r][c];
                // Only number cells ask the table for a code.
                lxw_format* number = isNumberCell(value) ? numberFormat(r, c) : nullptr;
                // Finite doubles whose shortest text differs from the sixteen-digit one are noted
                // by sheet reference for the rewrite. Example: 78.9 in the first column of data
                // row 0 without bands is noted as A2 with text 78.9.
                if (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble())) {
                    const double d = value.toDouble();
                    const QByteArray shortest =
                        QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
                    if (shortest != sixteenDigits(d))
                        numberTexts.insert(
                            (columnName(int(c)) + QString::number(at + 1)).toLatin1(), shortest);
                }
                // A failed cell ends this row; the row loop then stops because problem is set.
                if (failed(writeCell(sheet, at, lxw_col_t(c), value, formats, number),
                           qsizetype(at), c))
                    break;
            }
        }
        // Rows above the data stay visible while scrolling.
        worksheet_freeze_panes(sheet, lxw_row_t(headerRows), 0);
    }
    // workbook_close writes the package and frees the workbook; it runs even after a failure, so
    // nothing is leaked.
    const lxw_error closed = workbook_close(workbook);
    if (problem.isEmpty() && closed != LXW_NO_ERROR)
        problem = QString::fromUtf8(lxw_strerror(closed));
    if (problem.isEmpty() && !numberTexts.isEmpty()) {
        // The first package is moved aside and rewritten under the temporary name, then removed
        // whatever the result.
        const QByteArray written = tempName + ".xlsxwriter";
        if (std::rename(tempName.constData(), written.constData()) != 0)
            problem = QString::fromLocal8Bit(std::strerror(errno));
        else
            rewriteNumbers(written, tempName, numberTexts, &problem);
        QFile::remove(QFile::decodeName(written));
    }
    // A replaced file passes its permissions on to the new copy.
    if (problem.isEmpty() && QFileInfo::exists(path))
        QFile::setPermissions(temp, QFile::permissions(path));
    // rename replaces the target in one step; until here the old file is untouched.
    if (problem.isEmpty() && std::rename(tempName.constData(), QFile::encodeName(path)) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    if (!problem.isEmpty()) {
        // Any failure removes the temporary, so either the new target or the old file remains.
        QFile::remove(temp);
        return writeFailed(error, path, problem);
    }
    return true;
}
