/*
 * Reads and writes the TXFile container: a little-endian header, then the payload, stored raw or
 * as one zlib stream. The header holds a length-prefixed title, a double version, compression and
 * flags, a comment, a source name and eight further bytes. HeaderReader moves a cursor over the
 * loaded bytes. LoadFromBytes stops at the first field that does not fit and takes everything
 * after it as payload, inflating it when compression is nonzero. SaveToBytes writes the same
 * layout back with appendInt32, appendText and deflateAll. PackFile combines loading, header setup
 * and WriteWholeFile to pack or unpack a file.
 */
#include "txfile.h"

#include "core/gbk_text.h"
#include "core/whole_file.h"
#include "core/xerrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
// int32 and float64 read without a bounds test, so callers must check remaining() first; text
// checks only the length it has read.
class HeaderReader
{
public:
    explicit HeaderReader(const QByteArray& data) : m_data(data) {}
    qsizetype remaining() const { return m_data.size() - m_pos; }
    qsizetype position() const { return m_pos; }

    qint32 int32()
    {
        const qint32 v = qFromLittleEndian<qint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    double float64()
    {
        quint64 bits = qFromLittleEndian<quint64>(m_data.constData() + m_pos);
        m_pos += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A length and its text; false when the length runs past the end (header reading stops).
    bool text(QByteArray& out)
    {
        const qint32 length = int32();
        // A zero or negative length reads as empty text and consumes only the four length bytes.
        if (length <= 0) {
            out.clear();
            return true;
        }
        if (length > remaining())
            return false;
        out = m_data.mid(m_pos, length);
        m_pos += length;
        return true;
    }
    void skip(qsizetype n) { m_pos += n; }

private:
    // Held by reference: the reader must not outlive the array it was built on.
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

void appendInt32(QByteArray& out, qint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    out.append(raw, 4);
}

void appendText(QByteArray& out, const QByteArray& text)
{
    appendInt32(out, qint32(text.size()));
    out.append(text);
}

// Keeps what follows the last backslash, slash or colon, so "C:\dir\a.txt" gives "a.txt"; with
// none of these, cut stays -1 and the whole path is returned.
QByteArray fileNamePart(const QByteArray& path)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            cut = i;
    }
    return path.mid(cut + 1);
}

// A hostile container of a few hundred KiB can declare or inflate to gigabytes; no real payload
// (configuration, exchange files of a school) comes near this.
constexpr qsizetype kMaxPayload = qsizetype(256) << 20;
const QString kTooLarge = QStringLiteral("解压后超过 256 MiB 的上限");

// -2 lies outside zlib's levels (-1 to 9) and marks, for SaveToBytes, a compression code that has
// no writer.
int zlibLevel(qint32 compression)
{
    switch (compression) {
    case 1:
        return Z_DEFAULT_COMPRESSION;
    case 2:
        return Z_BEST_SPEED;
    case 3:
        return Z_BEST_COMPRESSION;
    default:
        return -2; // not a level we write
    }
}

bool deflateAll(const QByteArray& in, int level, QByteArray& out)
{
    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK)
        return false;
    // deflateBound is the most the whole input can grow to, so one deflate call with Z_FINISH
    // fits, and any result other than Z_STREAM_END is a failure.
    out.resize(qsizetype(deflateBound(&zs, uLong(in.size()))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// Inflates one zlib stream; bytes after its end are ignored. Throws with zlib's own text.
QByteArray inflateAll(QByteArrayView in, qsizetype fileLength)
{
    z_stream zs{};
    int rc = inflateInit(&zs);
    QByteArray out;
    if (rc == Z_OK) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs.avail_in = uInt(in.size());
        // The buffer starts at four times the input, at least 4 KiB, capped at one byte past
        // kMaxPayload. A 10 KiB input starts at 40 KiB, then doubles to 80 and 160 KiB until the
        // stream ends or the cap is reached.
        out.resize(std::min(qMax<qsizetype>(in.size() * 4, 4096), kMaxPayload + 1));
        do {
            // A full buffer is grown, unless it already holds kMaxPayload + 1 bytes, which proves
            // the payload is too big.
            if (qsizetype(zs.total_out) == out.size()) {
                // One byte past the limit tells a payload of exactly the limit from a larger one.
                if (out.size() > kMaxPayload) {
                    rc = Z_MEM_ERROR;
                    break;
                }
                out.resize(std::min(out.size() * 2, kMaxPayload + 1));
            }
            // next_out is rebuilt from total_out on each pass because resize may move the buffer.
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
            zs.avail_out = uInt(out.size() - qsizetype(zs.total_out));
            rc = inflate(&zs, Z_NO_FLUSH);
        } while (rc == Z_OK);
        // A stream that ends at exactly kMaxPayload + 1 bytes returns Z_STREAM_END yet is still
        // over the limit.
        if (rc == Z_STREAM_END && qsizetype(zs.total_out) > kMaxPayload)
            rc = Z_MEM_ERROR;
    }
    // Z_MEM_ERROR stands for the size limit here, so a memory failure inside zlib also reports the
    // size text.
    const QString reason =
        rc == Z_MEM_ERROR ? kTooLarge : QString::fromLatin1(zs.msg ? zs.msg : zError(rc));
    // Shrinks the buffer to the bytes actually produced before inflateEnd releases the stream.
    out.resize(qsizetype(zs.total_out));
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        throw XInflateError(
            QStringLiteral("解压缓冲区出错! (长度 = %1):\r\n%2").arg(fileLength).arg(reason));
    }
    return out;
}
} // namespace

void TXFile::clear()
{
    m_header = TXFileHeader();
    m_payload.clear();
}

qint64 TXFile::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XStreamError(XStreamError::Kind::FileOpen,
                           QStringLiteral("无法打开文件 %1").arg(QDir::toNativeSeparators(path)));
    // Allows 1 MiB above the payload cap for the header, so a stored payload near the cap still
    // loads; a compressed payload is limited again while it inflates.
    if (file.size() > kMaxPayload + (qint64(1) << 20))
        throw XInflateError(
            QStringLiteral("文件 %1 超过 256 MiB 的上限").arg(QDir::toNativeSeparators(path)));
    return LoadFromBytes(file.readAll());
}

qint64 TXFile::LoadFromBytes(const QByteArray& data)
{
    // Clearing first keeps header fields from an earlier load out of the fields a short header
    // leaves unread.
    clear();
    HeaderReader r(data);
    // The lambda lets each early return stop header parsing without skipping the payload step
    // below. Each remaining() test covers the unchecked reads after it; for example, 12 covers
    // compression, flags and the comment's length.
    [&] {
        if (r.remaining() < 4 || !r.text(m_header.title))
            return;
        if (r.remaining() < 8)
            return;
        m_header.version = r.float64();
        if (r.remaining() < 12)
            return;
        m_header.compression = r.int32();
        m_header.flags = r.int32();
        if (!r.text(m_header.comment))
            return;
        if (r.remaining() < 4)
            return;
        QByteArray source;
        if (!r.text(source))
            return;
        m_header.sourceName = fileNamePart(source);
        if (r.remaining() < 8)
            return;
        r.skip(8);
    }();

    // With no bytes after the header the payload stays empty, even when compression is set.
    if (r.remaining() > 0) {
        const QByteArrayView rest = QByteArrayView(data).sliced(r.position());
        // Any nonzero compression, an unknown code included, is read as zlib; the whole input size
        // goes into the error text.
        m_payload = m_header.compression != 0 ? inflateAll(rest, data.size()) : rest.toByteArray();
    }
    return m_payload.size();
}

bool TXFile::SaveToBytes(QByteArray& out) const
{
    out.clear();
    appendText(out, m_header.title);
    char raw[8];
    quint64 bits;
    std::memcpy(&bits, &m_header.version, sizeof bits);
    qToLittleEndian(bits, raw);
    out.append(raw, 8);
    appendInt32(out, m_header.compression);
    appendInt32(out, m_header.flags);
    appendText(out, m_header.comment);
    appendText(out, m_header.sourceName);
    // Eight zero bytes fill the field that the loader skips.
    out.append(8, '\0');

    if (m_header.compression == 0) {
        out.append(m_payload);
        return true;
    }
    const int level = zlibLevel(m_header.compression);
    QByteArray packed;
    // An unknown compression code or a failed deflate gives false, and nothing of the payload is
    // appended.
    if (level == -2 || !deflateAll(m_payload, level, packed))
        return false;
    out.append(packed);
    return true;
}

qint64 TXFile::SaveToFile(const QString& path, QFileDevice::Permissions permissions,
                          QString* error) const
{
    QByteArray bytes;
    if (!SaveToBytes(bytes))
        return -1;
    if (!WriteWholeFile(path, bytes, error, permissions))
        return -1;
    // The result is the payload size, not the number of bytes written.
    return m_payload.size();
}

void TXFile::setPackHeader(int compression, const QString& title, const QString& sourceName)
{
    m_header.title = toGbk(title);
    m_header.version = 1.0;
    m_header.compression = compression;
    m_header.flags = 0;
    m_header.comment.clear();
    // An empty source name becomes TempX, the same default PackFile uses; the text fields go
    // through toGbk.
    m_header.sourceName = sourceName.isEmpty() ? QByteArray("TempX") : toGbk(sourceName);
}

qint64 PackFile(const QString& source, bool unpack, bool writeContainer, int compression,
                const QString& title, const QString& destination)
{
    try {
        TXFile container;
        // Unpacking loads a container and keeps its header; packing reads the plain file and
        // builds a fresh header from the arguments.
        if (unpack) {
            container.LoadFromFile(source);
        } else {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly))
                return -1;
            container.setPayload(in.readAll());
            container.setPackHeader(compression, title, QFileInfo(source).fileName());
        }
        // A loaded container with an empty name still gets one, so a folder destination always
        // yields a file name.
        if (container.header().sourceName.isEmpty())
            container.header().sourceName = "TempX";

        QString target = destination;
        // A trailing separator counts as a folder even if it does not exist yet. The file name
        // becomes sourceName plus X, so "a.txt" gives "a.txtX".
        if (QFileInfo(destination).isDir() || destination.endsWith(u'/') ||
            destination.endsWith(u'\\'))
            target = QDir(destination).filePath(fromGbk(container.header().sourceName) + u'X');

        if (writeContainer) {
            QByteArray bytes;
            if (!container.SaveToBytes(bytes))
                return -1;
            if (!WriteWholeFile(target, bytes))
                return -1;
            // When the container is written, the count is the container's bytes; otherwise it is
            // the payload's size.
            return bytes.size();
        }
        if (!WriteWholeFile(target, container.payload()))
            return -1;
        return container.payload().size();
    } catch (const std::exception&) {
        return -1;
    }
}
