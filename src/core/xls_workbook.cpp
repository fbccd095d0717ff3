/*
 * Reads one worksheet of a legacy .xls file entirely from memory. CompoundFile checks the
 * compound-file header, gathers the FAT through the header and the DIFAT chain, and pulls out the
 * Workbook or Book stream through the FAT or the mini stream. Workbook then walks that stream's
 * BIFF5/BIFF8 records: readGlobals collects code page, date system, formats, XF entries, sheet
 * offsets and shared strings, and readSheet turns one sheet's cell records into row, column and
 * value entries. Failures are thrown as XlsError, which readXlsWorkbook turns into an error text
 * and an empty result; damage inside one cell becomes an unreadable-cell value instead.
 */
#include "xls_workbook.h"

#include "number_formats.h"
#include "spreadsheet.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct XlsError
{
    QString message;
};

// Every parse failure goes through here, so readXlsWorkbook has a single type to catch; XlsError
// does not derive from std::exception.
[[noreturn]] void refuse(const QString& message)
{
    throw XlsError{message};
}

[[noreturn]] void damaged()
{
    refuse(QStringLiteral("不是有效的 xls 文件,或文件已损坏"));
}

// Caps a declared stream size before any chain is read for it.
constexpr qint64 kMaxStreamBytes = qint64(256) << 20;
// Both kEndOfChain and kFreeSector end a chain; sector() refuses any id from kLastRegularSector
// upward.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kLastRegularSector = 0xFFFFFFFA;

// Bounds-checked reads: any offset outside the view means a damaged file, so the parsers index
// without their own tests.
quint16 le16(QByteArrayView b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        damaged();
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 le32(QByteArrayView b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        damaged();
    return quint32(le16(b, at)) | (quint32(le16(b, at + 2)) << 16);
}

// ---- the compound file ----

class CompoundFile
{
public:
    explicit CompoundFile(QByteArrayView file) : m_file(file)
    {
        if (file.size() < 512 ||
            !file.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            refuse(QStringLiteral("不是 xls 文件"));
        // Only sector shifts 9 and 12 (512- and 4096-byte sectors) and a mini shift of 6 are
        // accepted; workbookStream relies on that, as it uses 64-byte mini sectors directly.
        const quint16 shift = le16(file, 0x1E);
        const quint16 miniShift = le16(file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            damaged();
        m_sectorSize = qsizetype(1) << shift;
        // Counts the sectors after the 512-byte header, rounding up. A 10000-byte file with
        // 512-byte sectors has (9488 + 511) / 512 = 19; this count bounds every chain walk.
        m_sectorCount = (file.size() - 512 + m_sectorSize - 1) / m_sectorSize;
        m_miniCutoff = le32(file, 0x38);
        readFat();
        // The directory and the mini FAT are followed to their chain ends; a directory shorter
        // than one 128-byte entry cannot hold the root entry.
        m_directory = chain(le32(file, 0x30), -1);
        m_miniFat = chain(le32(file, 0x3C), -1);
        if (m_directory.size() < 128)
            damaged();
    }

    // The workbook stream: "Workbook" (BIFF8) or "Book" (BIFF5).
    QByteArray workbookStream()
    {
        qsizetype found = -1;
        bool encrypted = false;
        // Scans every 128-byte directory entry, looking only at stream entries (type 2).
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const QString name = entryName(at);
            const quint8 type = quint8(m_directory[at + 0x42]);
            if (type != 2)
                continue;
            if (name.compare(u"EncryptedPackage", Qt::CaseInsensitive) == 0)
                encrypted = true;
            // A Workbook entry replaces any earlier find, so the last one wins; a Book entry is
            // taken only while nothing has been found.
            if (name.compare(u"Workbook", Qt::CaseInsensitive) == 0 ||
                (found < 0 && name.compare(u"Book", Qt::CaseInsensitive) == 0))
                found = at;
        }
        if (found < 0) {
            if (encrypted)
                refuse(QStringLiteral("工作簿已加密,请先取消密码再导入"));
            refuse(QStringLiteral("文件中没有 Excel 工作簿"));
        }
        const quint32 start = le32(m_directory, found + 0x74);
        const qint64 size = le32(m_directory, found + 0x78);
        // The declared size is checked against the 256 MiB cap and the file length before any
        // sector is copied.
        if (size > kMaxStreamBytes || size > m_file.size())
            damaged();
        // Below the cutoff, which is read from the header at construction, the stream's sectors
        // are mini sectors in the root entry's mini stream.
        if (size < m_miniCutoff) {
            // Small streams live in the root entry's mini stream, 64 bytes a sector.
            const QByteArray mini = chain(le32(m_directory, 0x74), le32(m_directory, 0x78));
            QByteArray out;
            quint32 sector = start;
            // steps is bounded by the number of mini FAT entries, so a looping mini chain ends in
            // damaged().
            for (qint64 steps = 0; out.size() < size; ++steps) {
                const qsizetype offset = qsizetype(sector) * 64;
                if (sector >= kLastRegularSector || steps > m_miniFat.size() / 4 ||
                    offset + 64 > mini.size())
                    damaged();
                out.append(mini.constData() + offset, 64);
                sector = le32(m_miniFat, qsizetype(sector) * 4);
            }
            // Whole 64-byte sectors were appended, so the tail of the last one is cut off here.
            out.truncate(qsizetype(size));
            return out;
        }
        return chain(start, size);
    }

private:
    QString entryName(qsizetype at) const
    {
        const quint16 bytes = le16(m_directory, at + 0x40);
        // The length field counts bytes including a terminating zero, so 18 gives 8 characters; a
        // value outside 2..64 gives an empty name, which matches nothing.
        const qsizetype chars = bytes >= 2 && bytes <= 64 ? bytes / 2 - 1 : 0;
        QString name;
        for (qsizetype i = 0; i < chars; ++i)
            name.append(QChar(le16(m_directory, at + 2 * i)));
        return name;
    }

    QByteArrayView sector(quint32 id) const
    {
        // Sector ids count from the end of the 512-byte header; the 64-bit offset keeps a large id
        // from wrapping.
        const qint64 offset = 512 + qint64(id) * m_sectorSize;
        if (id >= kLastRegularSector || offset + m_sectorSize > m_file.size())
            refuse(QStringLiteral("文件不完整(可能被截断)"));
        return m_file.sliced(offset, m_sectorSize);
    }

    void readFat()
    {
        QList<quint32> fatSectors;
        // The declared FAT sector count may not exceed the sectors present, so a huge claim fails
        // before anything is collected.
        const quint32 declared = le32(m_file, 0x2C);
        if (declared > quint32(m_sectorCount))
            damaged();
        // The header itself lists up to 109 FAT sector ids.
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < declared; ++i)
            fatSectors.append(le32(m_file, 0x4C + 4 * i));
        // Further FAT sectors are listed in a chain of DIFAT sectors.
        quint32 difat = le32(m_file, 0x44);
        // Each DIFAT sector holds sectorSize / 4 - 1 FAT ids (127 with 512-byte sectors), with the
        // next DIFAT id in its last slot; more steps than sectors means the chain loops.
        for (qint64 steps = 0; quint32(fatSectors.size()) < declared; ++steps) {
            if (steps > m_sectorCount)
                damaged();
            const QByteArrayView s = sector(difat);
            const qsizetype entries = m_sectorSize / 4 - 1;
            for (qsizetype i = 0; i < entries && quint32(fatSectors.size()) < declared; ++i)
                fatSectors.append(le32(s, 4 * i));
            difat = le32(s, 4 * entries);
        }
        m_fat.reserve(fatSectors.size() * m_sectorSize);
        for (quint32 id : std::as_const(fatSectors)) {
            const QByteArrayView s = sector(id);
            m_fat.append(s.data(), s.size());
        }
    }

    // A chain of sectors; `size` < 0 follows it to its end.
    QByteArray chain(quint32 start, qint64 size) const
    {
        QByteArray out;
        // An empty chain is valid only when no bytes are wanted.
        if (start == kEndOfChain || start == kFreeSector) {
            if (size > 0)
                damaged();
            return out;
        }
        quint32 id = start;
        // With a size the walk stops once enough bytes are in; the id must lie inside the FAT
        // before it is used to find the next link.
        for (qint64 steps = 0; id != kEndOfChain && (size < 0 || out.size() < size); ++steps) {
            // A chain longer than the file has sectors loops.
            if (steps > m_sectorCount || qsizetype(id) * 4 + 4 > m_fat.size())
                damaged();
            const QByteArrayView s = sector(id);
            out.append(s.data(), s.size());
            id = le32(m_fat, qsizetype(id) * 4);
        }
        // A chain that ends short of the declared size counts as truncation; a longer one is cut
        // to the size, dropping the unused tail of the last sector.
        if (size >= 0) {
            if (out.size() < size)
                refuse(QStringLiteral("文件不完整(可能被截断)"));
            out.truncate(qsizetype(size));
        }
        return out;
    }

    // A view: the file bytes must outlive the CompoundFile, while the streams it returns are
    // copies.
    QByteArrayView m_file;
    qsizetype m_sectorSize = 512;
    qint64 m_sectorCount = 0;
    // The default is replaced in the constructor by the header's own cutoff.
    qint64 m_miniCutoff = 4096;
    QByteArray m_fat;
    QByteArray m_directory;
    QByteArray m_miniFat;
};

// ---- BIFF records ----

enum Record : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDate1904 = 0x0022,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

struct RecordView
{
    quint16 type = 0;
    qsizetype offset = 0; // of the record's data in the stream
    // Views into the workbook stream, valid only while that stream lives.
    QByteArrayView data;
};

class RecordReader
{
public:
    RecordReader(QByteArrayView stream, qsizetype from) : m_stream(stream), m_pos(from)
    {
        if (from < 0 || from > stream.size())
            damaged();
    }
    bool next(RecordView& record)
    {
        // Fewer than four bytes left ends the stream quietly, but a record whose length runs past
        // the end is damage.
        if (m_pos + 4 > m_stream.size())
            return false;
        const quint16 type = le16(m_stream, m_pos);
        const quint16 length = le16(m_stream, m_pos + 2);
        if (m_pos + 4 + length > m_stream.size())
            damaged();
        record = {type, m_pos + 4, m_stream.sliced(m_pos + 4, length)};
        m_pos += 4 + length;
        return true;
    }
    // The CONTINUE records right after the current one.
    QList<QByteArrayView> continues()
    {
        QList<QByteArrayView> pieces;
        // Peeks at the next record's type, so a record that is not CONTINUE stays for the caller's
        // next().
        while (m_pos + 4 <= m_stream.size() && le16(m_stream, m_pos) == kContinue) {
            RecordView r;
            next(r);
            pieces.append(r.data);
        }
        return pieces;
    }

private:
    QByteArrayView m_stream;
    qsizetype m_pos;
};

// Bytes of a record and its CONTINUE records read as one; characters of a string that cross
// into a CONTINUE record start there with a new option byte.
class Pieces
{
public:
    explicit Pieces(QList<QByteArrayView> pieces) : m_pieces(std::move(pieces)) {}

    quint8 byte()
    {
        // skipExhausted passes used-up or empty pieces first, so a value may straddle a record
        // boundary; for example, a u16 can take its low byte from one piece and its high byte from
        // the next.
        skipExhausted();
        return quint8(m_pieces[m_piece][m_at++]);
    }
    quint16 u16()
    {
        const quint16 low = byte();
        return quint16(low | (byte() << 8));
    }
    quint32 u32()
    {
        const quint32 low = u16();
        return low | (quint32(u16()) << 16);
    }
    void skip(qint64 count)
    {
        while (count > 0) {
            skipExhausted();
            const qint64 step = std::min<qint64>(count, m_pieces[m_piece].size() - m_at);
            m_at += qsizetype(step);
            count -= step;
        }
    }
    // A BIFF8 unicode string's characters after its option byte.
    QString chars(qsizetype count, bool wide)
    {
        QString text;
        // count comes from the file, so the reserve is capped to keep a false count from reserving
        // memory.
        text.reserve(std::min<qsizetype>(count, 8224));
        while (text.size() < count) {
            // Crossing into the next piece, the first byte there is a fresh option byte, whose bit
            // 0 can switch between one- and two-byte characters in the middle of a string.
            if (m_at >= m_pieces[m_piece].size()) {
                if (m_piece + 1 >= m_pieces.size())
                    damaged();
                ++m_piece;
                m_at = 0;
                wide = byte() & 1;
            }
            const QByteArrayView p = m_pieces[m_piece];
            if (wide) {
                if (m_at + 2 > p.size())
                    damaged();
                text.append(QChar(le16(p, m_at)));
                m_at += 2;
            } else {
                text.append(QChar(quint8(p[m_at++])));
            }
        }
        return text;
    }
    // XLUnicodeRichExtendedString (SST, and the text of LABEL, RSTRING and STRING).
    QString richString(bool wideLength = true)
    {
        const quint16 count = wideLength ? u16() : byte();
        const quint8 options = byte();
        // Rich-text runs (four bytes each) and phonetic data are skipped after the characters; 2
        // runs and 10 phonetic bytes skip 18 bytes.
        const quint16 runs = (options & 0x08) ? u16() : 0;
        const quint32 phonetic = (options & 0x04) ? u32() : 0;
        QString text = chars(count, options & 1);
        skip(qint64(runs) * 4 + phonetic);
        return text;
    }

private:
    void skipExhausted()
    {
        // Empty pieces are skipped as well; running past the last piece is damage.
        while (m_piece < m_pieces.size() && m_at >= m_pieces[m_piece].size()) {
            ++m_piece;
            m_at = 0;
        }
        if (m_piece >= m_pieces.size())
            damaged();
    }

    QList<QByteArrayView> m_pieces;
    qsizetype m_piece = 0;
    qsizetype m_at = 0;
};

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("错误值 0x%1").arg(code, 2, 16, QLatin1Char('0'));
    }
}

// Bit 1 set: the upper 30 bits are a signed integer. Bit 1 clear: they are the top bits of a
// double whose low 34 bits are zero. Bit 0 then divides by 100, so rk 503 (bits 0 and 1 set) gives
// 125 / 100 = 1.25.
double rkValue(quint32 rk)
{
    double value = 0;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

class Workbook
{
public:
    // The stream is owned here, and all globals are read at construction, so sheetNames and
    // readSheet work only from what readGlobals collected.
    explicit Workbook(QByteArray stream) : m_stream(std::move(stream)) { readGlobals(); }

    QStringList sheetNames() const
    {
        QStringList names;
        for (const SheetEntry& s : m_sheets)
            names.append(s.name);
        return names;
    }

    XlsSheet readSheet(qsizetype index)
    {
        const SheetEntry& entry = m_sheets.at(index);
        XlsSheet sheet{entry.name, {}};
        RecordReader records(m_stream, entry.offset);
        RecordView r;
        if (!records.next(r) || r.type != kBof)
            damaged();
        // A formula with a text result is followed by its STRING record (other formula
        // records may come between).
        std::optional<std::pair<quint32, quint32>> pendingText;
        // Stores the given value for the waiting text formula's cell, if there is one, and clears
        // the wait.
        const auto resolvePending = [&](QVariant value) {
            if (pendingText)
                sheet.cells.push_back({pendingText->first, pendingText->second, std::move(value)});
            pendingText.reset();
        };
        // Records between a nested BOF and its EOF belong to an embedded chart and are skipped.
        int nested = 0; // embedded chart substreams, BOF to EOF
        while (records.next(r)) {
            if (r.type == kBof) {
                ++nested;
                continue;
            }
            if (r.type == kEof) {
                // Post-decrement: an EOF at depth 0 ends the sheet, while a deeper one only closes
                // a chart.
                if (nested-- == 0)
                    break;
                continue;
            }
            if (nested > 0)
                continue;
            if (r.type == kString) {
                QList<QByteArrayView> pieces{r.data};
                pieces.append(records.continues());
                QVariant text;
                try {
                    Pieces p(pieces);
                    text = m_biff8 ? p.richString() : byteString(p, p.u16());
                } catch (const XlsError&) {
                    text = unreadableCell(QStringLiteral("公式的文字结果已损坏"));
                }
                resolvePending(text);
                continue;
            }
            // These are the record types that carry a cell; cellValue returns an empty value for
            // the ones it has no case for, so those cells are not stored.
            const bool cellRecord = r.type == kLabelSst || r.type == kLabel || r.type == kRString ||
                                    r.type == kNumber || r.type == kRk || r.type == kMulRk ||
                                    r.type == kBoolErr || r.type == kFormula || r.type == 0x0201 ||
                                    r.type == 0x00BE;
            if (!cellRecord)
                continue;
            // Any cell record settles a waiting text formula as missing before its own value is
            // read; a new FORMULA can then start a new wait.
            resolvePending(unreadableCell(QStringLiteral("公式的文字结果缺失")));
            if (r.data.size() < 4)
                damaged();
            const quint32 row = le16(r.data, 0);
            const quint32 col = le16(r.data, 2);
            // MULRK carries several cells, so it is stored by readMulRk rather than as one value
            // here.
            if (r.type == kMulRk) {
                readMulRk(r.data, sheet);
                continue;
            }
            QVariant value;
            try {
                // Damage inside one cell marks only that cell, but damage in the record framing
                // found by next() still aborts the whole read.
                value = cellValue(r, records, pendingText);
            } catch (const XlsError&) {
                value = unreadableCell(QStringLiteral("单元格已损坏"));
            }
            // Empty values are not stored: blank cells, empty text, and a text formula still
            // waiting for its STRING record.
            if (!isEmpty(value))
                sheet.cells.push_back({row, col, std::move(value)});
        }
        // A text formula still waiting at the sheet's end gets the missing marker.
        resolvePending(unreadableCell(QStringLiteral("公式的文字结果缺失")));
        return sheet;
    }

private:
    struct SheetEntry
    {
        QString name;
        qsizetype offset;
    };

    static bool isEmpty(const QVariant& v)
    {
        return !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    }

    void readGlobals()
    {
        RecordReader records(m_stream, 0);
        RecordView r;
        if (!records.next(r))
            damaged();
        if (r.type != kBof) {
            // BIFF2-4 start with BOF records of other numbers.
            if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
                refuse(QStringLiteral("不支持 Excel 4.0 及更早版本的 xls 文件,请另存为新格式"));
            damaged();
        }
        // Only BIFF8 (0x0600) and BIFF5 (0x0500) are read; m_biff8 is set before any other global
        // record, because setCodePage and the string readers depend on it.
        const quint16 version = le16(r.data, 0);
        if (version == 0x0600)
            m_biff8 = true;
        else if (version != 0x0500)
            refuse(QStringLiteral("不支持的 xls 版本(0x%1)").arg(version, 4, 16, QLatin1Char('0')));
        while (records.next(r)) {
            switch (r.type) {
            case kEof:
                return;
            case kFilePass:
                refuse(QStringLiteral("工作簿已加密,请先取消密码再导入"));
            case kCodePage:
                setCodePage(le16(r.data, 0));
                break;
            case kDate1904:
                m_date1904 = le16(r.data, 0) == 1;
                break;
            case kFormat: {
                Pieces p({r.data});
                const quint16 id = p.u16();
                m_formats.insert(id, m_biff8 ? p.richString() : byteString(p, p.byte()));
                break;
            }
            case kXf:
                // An XF's index is its position in this list; offset 2 holds the format id that
                // kindOf looks up.
                m_xfFormats.append(le16(r.data, 2));
                break;
            case kBoundSheet: {
                Pieces p({r.data});
                // The offset is the sheet's BOF position in the stream; RecordReader checks it
                // against the stream when the sheet is read.
                const quint32 offset = p.u32();
                p.byte(); // visibility
                const quint8 type = p.byte();
                // BIFF8 sheet names carry a one-byte character count.
                const QString name = m_biff8 ? p.richString(false) : byteString(p, p.byte());
                if (type == 0) // worksheets only: no charts or macro sheets
                    m_sheets.append({name, qsizetype(offset)});
                break;
            }
            case kSst: {
                QList<QByteArrayView> pieces{r.data};
                pieces.append(records.continues());
                readSst(pieces);
                break;
            }
            default:
                break;
            }
        }
    }

    void readSst(const QList<QByteArrayView>& pieces)
    {
        Pieces p(pieces);
        p.u32(); // references
        const quint32 unique = p.u32();
        // Each string takes at least three bytes; more is a lie that must not reserve memory.
        qint64 bytes = 0;
        for (QByteArrayView piece : pieces)
            bytes += piece.size();
        // A claim of about 4 billion strings in a 30 KiB SST reserves at most 10240 slots.
        m_strings.reserve(qsizetype(std::min<qint64>(unique, bytes / 3)));
        try {
            for (quint32 i = 0; i < unique; ++i)
                m_strings.append(p.richString());
        } catch (const XlsError&) {
            // The strings read so far stay; a cell pointing past them is unreadable.
        }
    }

    void setCodePage(quint16 codePage)
    {
        // BIFF8 strings are Unicode whatever the page says.
        if (m_biff8 || codePage == 367 || codePage == 20127)
            return;
        // Pages without a special case are tried as windows-<number>, so 1251 gives
        // "windows-1251".
        const QByteArray name = codePage == 936      ? QByteArray("GB18030")
                                : codePage == 0x8000 ? QByteArray("macintosh")
                                                     : "windows-" + QByteArray::number(codePage);
        // QStringDecoder is invalid when Qt knows no codec by that name.
        m_decoder = QStringDecoder(name.constData());
        // Without the page the western text still reads close to right; other text would not.
        if (!m_decoder.isValid() && codePage != 1252)
            refuse(QStringLiteral("不支持 xls 文件的代码页 %1").arg(codePage));
    }

    // A BIFF5 string: bytes in the workbook's code page.
    QString byteString(Pieces& p, qsizetype count)
    {
        QByteArray bytes;
        bytes.reserve(std::min<qsizetype>(count, 8224));
        for (qsizetype i = 0; i < count; ++i)
            bytes.append(char(p.byte()));
        // Without a valid decoder (BIFF8, the ASCII pages, or an unavailable 1252) the bytes are
        // read as Latin-1.
        if (m_decoder.isValid())
            return m_decoder.decode(bytes);
        return QString::fromLatin1(bytes);
    }

    // Follows the XF index to a format id, then to a custom FORMAT string if one was read,
    // otherwise to the built-in id; an XF beyond the list is plain.
    NumberKind kindOf(quint16 xf) const
    {
        if (xf >= m_xfFormats.size())
            return NumberKind::Plain;
        const quint16 id = m_xfFormats[xf];
        const auto custom = m_formats.constFind(id);
        return custom != m_formats.constEnd() ? customNumberKind(*custom) : builtinNumberKind(id);
    }

    // Non-finite values become unreadable cells; values under date-like formats go through
    // serialToDate with the workbook's date system.
    QVariant number(double value, quint16 xf) const
    {
        if (!std::isfinite(value))
            return unreadableCell(QStringLiteral("数值无效"));
        const NumberKind kind = kindOf(xf);
        if (kind != NumberKind::Plain)
            return serialToDate(value, kind, m_date1904);
        // Whole numbers come back as such, as from .xlsx ("72", not "72.0").
        if (value == std::trunc(value) && std::fabs(value) < 1e15)
            return qint64(value);
        return value;
    }

    void readMulRk(QByteArrayView data, XlsSheet& sheet) const
    {
        // Row and first column take 4 bytes and 2 bytes trail the cells, each cell takes 6, so 24
        // bytes hold (24 - 6) / 6 = 3 cells.
        if (data.size() < 6 || (data.size() - 6) % 6 != 0)
            damaged();
        const quint32 row = le16(data, 0);
        const quint32 first = le16(data, 2);
        const qsizetype count = (data.size() - 6) / 6;
        for (qsizetype i = 0; i < count; ++i) {
            const quint16 xf = le16(data, 4 + 6 * i);
            const quint32 rk = le32(data, 6 + 6 * i);
            sheet.cells.push_back({row, first + quint32(i), number(rkValue(rk), xf)});
        }
    }

    QVariant cellValue(const RecordView& r, RecordReader& records,
                       std::optional<std::pair<quint32, quint32>>& pendingText)
    {
        const QByteArrayView d = r.data;
        // Every cell record keeps its XF index at offset 4, after row and column.
        const quint16 xf = le16(d, 4);
        switch (r.type) {
        case kLabelSst: {
            const quint32 index = le32(d, 6);
            if (index >= quint32(m_strings.size()))
                return unreadableCell(QStringLiteral("引用了不存在的共享字符串"));
            return m_strings[qsizetype(index)];
        }
        case kLabel:
        case kRString: {
            // The text starts after row, column and XF (6 bytes) and may continue into CONTINUE
            // records.
            QList<QByteArrayView> pieces{d.sliced(6)};
            pieces.append(records.continues());
            Pieces p(pieces);
            return m_biff8 ? p.richString() : byteString(p, p.u16());
        }
        case kNumber: {
            const quint64 bits = quint64(le32(d, 6)) | (quint64(le32(d, 10)) << 32);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return number(value, xf);
        }
        case kRk:
            return number(rkValue(le32(d, 6)), xf);
        case kBoolErr:
            if (d.size() < 8)
                damaged();
            // A nonzero byte 7 means byte 6 is an error code; otherwise byte 6 is the boolean.
            if (quint8(d[7]) != 0)
                return unreadableCell(errorText(quint8(d[6])));
            return quint8(d[6]) != 0;
        case kFormula: {
            if (d.size() < 14)
                damaged();
            // 0xFFFF in the last two bytes of the 8-byte result marks a non-numeric result whose
            // kind is in byte 6; otherwise all 8 bytes form a double.
            if (le16(d, 12) == 0xFFFF) {
                switch (quint8(d[6])) {
                case 0: // the text follows in a STRING record
                    // Returns an empty value so no cell is stored now; the following STRING record
                    // supplies it through resolvePending.
                    pendingText = std::make_pair(quint32(le16(d, 0)), quint32(le16(d, 2)));
                    return {};
                case 1:
                    return quint8(d[8]) != 0;
                case 2:
                    return unreadableCell(errorText(quint8(d[8])));
                case 3:
                    // An empty string result is dropped by isEmpty, like a blank cell.
                    return QString();
                default:
                    return unreadableCell(QStringLiteral("公式结果无法识别"));
                }
            }
            const quint64 bits = quint64(le32(d, 6)) | (quint64(le32(d, 10)) << 32);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return number(value, xf);
        }
        default: // BLANK, MULBLANK
            return {};
        }
    }

    QByteArray m_stream;
    bool m_biff8 = false;
    bool m_date1904 = false;
    QStringDecoder m_decoder;
    QHash<quint16, QString> m_formats;
    QList<quint16> m_xfFormats;
    QList<SheetEntry> m_sheets;
    QStringList m_strings;
};

} // namespace

// choose receives the worksheet names and returns an index. Any index outside the list, including
// any index when there are no worksheets, gives the no-sheet error; other exceptions thrown by
// choose pass through.
std::optional<XlsSheet> readXlsWorkbook(QByteArrayView file,
                                        const std::function<qsizetype(const QStringList&)>& choose,
                                        QString* error)
{
    try {
        CompoundFile compound(file);
        Workbook workbook(compound.workbookStream());
        const QStringList names = workbook.sheetNames();
        const qsizetype index = choose(names);
        if (index < 0 || index >= names.size())
            refuse(QStringLiteral("工作簿中没有工作表"));
        return workbook.readSheet(index);
    } catch (const XlsError& e) {
        if (error)
            *error = e.message;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("内存不足");
    }
    return std::nullopt;
}
