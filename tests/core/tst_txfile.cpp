/*
 * Tests the TXFile container: a header of length-prefixed texts and little-endian numbers (title,
 * version, compression, flags, a comment, source name, eight reserved bytes), then the payload,
 * stored raw at compression 0 and compressed at 1 to 3. The helpers build header bytes by hand, so
 * malformed files can go straight to LoadFromBytes, and they write TXIni-encoded containers to
 * disk for TXIni to read back. The cases cover round trips, header parsing on bad lengths or short
 * files, inflate errors, the inflated-size cap, PackFile, and truncated or byte-flipped files.
 */
#include "core/txfile.h"
#include "core/txini.h"
#include "core/xerrors.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

#include <algorithm>

namespace {
// Writes v as four little-endian bytes, the order the container uses for every integer and length;
// 1000 gives E8 03 00 00.
QByteArray int32Bytes(qint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    return QByteArray(raw, 4);
}

QByteArray doubleBytes(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char raw[8];
    qToLittleEndian(bits, raw);
    return QByteArray(raw, 8);
}

// Length-prefixed text as the header stores it: text("T") is 01 00 00 00 followed by 'T', five
// bytes, and text("") is four zero bytes.
QByteArray text(const QByteArray& s)
{
    return int32Bytes(qint32(s.size())) + s;
}

// The generator is seeded, so each data row gets the same bytes on every run and a failure
// reproduces.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

// Five TXIni rows in a container of the given compression with empty title and source name; the
// damage test compares every read against these five rows.
QByteArray configContainer(int compression)
{
    TXFile container;
    container.setPackHeader(compression, QString(), QString());
    container.setPayload(
        TXIni::encodeRows({{QStringLiteral("XDBName"), QStringLiteral("Orvane")},
                           {QStringLiteral("DanWeiDaiMa"), QStringLiteral("10001")},
                           {QStringLiteral("DanWeiMingCheng"), QStringLiteral(" 示范学院 ")},
                           {QStringLiteral("DBType"), QStringLiteral("SQLite")},
                           {QStringLiteral("SuperOperPassword"), QStringLiteral("s3cret")}}));
    QByteArray bytes;
    container.SaveToBytes(bytes);
    return bytes;
}

QList<QVariantList> rowsOf(const QByteArray& containerBytes, const QString& path)
{
    QFile f(path);
    // Truncate matters because every cut and trial reuses the same path, and a shorter write must
    // not keep the tail of the previous one.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(containerBytes);
    f.close();
    TXIni ini;
    // A negative result from setFileName counts as unreadable and gives an empty list, one of the
    // two outcomes the damage test accepts.
    const int n = ini.setFileName(path);
    return n < 0 ? QList<QVariantList>() : ini.MD().rows;
}
} // namespace

class TestTXFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripAtEveryCompression_data()
    {
        QTest::addColumn<int>("compression");
        QTest::addColumn<QByteArray>("payload");
        // Each compression from 0 to 3 gets an empty payload, one byte, 70000 random bytes that
        // barely compress and 100000 repeated bytes; the random seed differs per compression.
        for (int c = 0; c <= 3; ++c) {
            QTest::addRow("c%d-empty", c) << c << QByteArray();
            QTest::addRow("c%d-one", c) << c << QByteArray("x");
            QTest::addRow("c%d-random", c) << c << randomBytes(70000, 7u + c);
            QTest::addRow("c%d-repetitive", c) << c << QByteArray(100000, 'a');
        }
    }
    void roundTripAtEveryCompression()
    {
        QFETCH(int, compression);
        QFETCH(QByteArray, payload);
        QTemporaryDir dir;
        TXFile out;
        out.setPackHeader(compression, QStringLiteral("标题"), QStringLiteral("学生.XA1"));
        out.setPayload(payload);
        const QString path = dir.filePath(QStringLiteral("c.bin"));
        // Both save and load return the payload size, not the file size, so an empty payload
        // returns 0.
        QCOMPARE(out.SaveToFile(path), payload.size());

        TXFile in;
        QCOMPARE(in.LoadFromFile(path), payload.size());
        QCOMPARE(in.payload(), payload);
        QCOMPARE(in.header().compression, compression);
        QCOMPARE(in.header().version, 1.0);
        QCOMPARE(in.header().flags, 0);
        // Compared against out's own header, so the check holds whatever form setPackHeader stores
        // the names in.
        QCOMPARE(in.header().sourceName, out.header().sourceName);
        QCOMPARE(in.header().title, out.header().title);

        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // Compression 0 keeps the payload raw at the end of the file; for the others only the
        // 100000-byte row is checked, because random data need not shrink.
        if (compression == 0)
            QVERIFY(bytes.endsWith(payload));
        else if (payload.size() == 100000)
            QVERIFY(bytes.size() < 2000); // really deflated
    }

    void headerRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<double>("version");
        QTest::addColumn<int>("compression");
        QTest::addColumn<QByteArray>("sourceName");
        QTest::addColumn<QByteArray>("payload");

        // A well-formed header after the title: version 1.0, two zero integers for compression and
        // flags, and an empty comment.
        const QByteArray tail = doubleBytes(1.0) + int32Bytes(0) + int32Bytes(0) + text("");
        QTest::newRow("empty file")
            << QByteArray() << QByteArray() << 0.0 << 0 << QByteArray() << QByteArray();
        // Fewer than four bytes cannot hold the first length, so the whole file is the payload and
        // every header field keeps its default.
        QTest::newRow("three bytes are payload")
            << QByteArray("abc") << QByteArray() << 0.0 << 0 << QByteArray() << QByteArray("abc");
        // A length past the end is consumed and parsing stops there; only the bytes after it
        // become the payload.
        QTest::newRow("first length exceeds the file")
            << int32Bytes(1000) + QByteArray("rest of it") << QByteArray() << 0.0 << 0
            << QByteArray() << QByteArray("rest of it");
        // Title length 0 gives an empty title and the comment length -4 is read like 0, so parsing
        // goes on to the source path, whose folders are dropped, then the eight reserved bytes and
        // a one-byte payload.
        QTest::newRow("zero and negative lengths read on")
            << int32Bytes(0) + doubleBytes(2.5) + int32Bytes(0) + int32Bytes(9) + int32Bytes(-4) +
                   text("C:\\data\\学生.XA1") + QByteArray(8, '\0') + QByteArray("P")
            << QByteArray() << 2.5 << 0 << QByteArray("学生.XA1") << QByteArray("P");
        QTest::newRow("short before version")
            << text("T") + QByteArray("1234567") << QByteArray("T") << 0.0 << 0 << QByteArray()
            << QByteArray("1234567");
        // Eleven bytes after the version are too few for the fields that follow it, so all eleven
        // become the payload and compression stays 0.
        QTest::newRow("short before compression")
            << text("T") + doubleBytes(1.0) + QByteArray("12345678901") << QByteArray("T") << 1.0
            << 0 << QByteArray() << QByteArray("12345678901");
        QTest::newRow("comment too long stops after compression")
            << text("") + doubleBytes(1.0) + int32Bytes(0) + int32Bytes(0) + int32Bytes(50) + "xy"
            << QByteArray() << 1.0 << 0 << QByteArray() << QByteArray("xy");
        // Only seven bytes remain where eight reserved bytes belong, so those seven are the
        // payload.
        QTest::newRow("no reserved bytes") << text("") + tail + text("") + "1234567" << QByteArray()
                                           << 1.0 << 0 << QByteArray() << QByteArray("1234567");
        // Forward slashes split the path too, and only the last separator counts, so both dots of
        // the file name survive.
        QTest::newRow("source name keeps the file part")
            << text("") + doubleBytes(1.0) + int32Bytes(0) + int32Bytes(0) + text("") +
                   text("/tmp/x/a.b.XA1") + QByteArray(8, '\0') + "data"
            << QByteArray() << 1.0 << 0 << QByteArray("a.b.XA1") << QByteArray("data");
    }
    void headerRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, payload);
        TXFile c;
        // The parser runs on bytes alone, with no file on disk; fields it never reached keep empty
        // text and zero numbers.
        QCOMPARE(c.LoadFromBytes(file), payload.size());
        QCOMPARE(c.payload(), payload);
        QTEST(c.header().title, "title");
        QTEST(c.header().version, "version");
        QTEST(int(c.header().compression), "compression");
        QTEST(c.header().sourceName, "sourceName");
    }

    void inflateErrorNamesLengthAndReason()
    {
        // Compression 1 over bytes that are not a zlib stream, with every other field well formed,
        // so only inflating can fail.
        const QByteArray file = text("") + doubleBytes(1.0) + int32Bytes(1) + int32Bytes(0) +
                                text("") + text("") + QByteArray(8, '\0') + "not zlib at all";
        TXFile c;
        try {
            c.LoadFromBytes(file);
            QFAIL("no error raised");
        } catch (const XInflateError& e) {
            // The message reports the whole file's length, not the payload's, and then zlib's own
            // error text.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("解压缓冲区出错! (长度 = %1):\r\nincorrect header check")
                         .arg(file.size()));
        }
        // A stream cut short reports zlib's buffer error.
        QByteArray cut = configContainer(1);
        // Ten bytes cut from a compressed container leave the stream without its end, so loading
        // throws instead of returning part of the payload.
        cut.chop(10);
        QVERIFY_THROWS_EXCEPTION(XInflateError, c.LoadFromBytes(cut));
    }

    // A container of a few hundred KiB that inflates past 256 MiB is refused with the limit it
    // passed, without first taking the memory; one just under the limit still loads.
    void inflatedSizeIsCapped_data()
    {
        QTest::addColumn<qint64>("inflated");
        QTest::addColumn<bool>("loads");
        QTest::newRow("just under 256 MiB") << (qint64(256) << 20) - 1 << true;
        QTest::newRow("300 MiB") << (qint64(300) << 20) << false;
    }
    void inflatedSizeIsCapped()
    {
        QFETCH(qint64, inflated);
        QFETCH(bool, loads);
        // Header for compression 1 with source name "x"; the compressed zeros built below are
        // appended as the payload.
        QByteArray file = text("") + doubleBytes(1.0) + int32Bytes(1) + int32Bytes(0) + text("") +
                          text("x") + QByteArray(8, '\0');
        z_stream zs{};
        QCOMPARE(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
        const QByteArray zeros(1 << 20, '\0');
        char out[65536];
        // Feeds 1 MiB of zeros at a time and finishes on the chunk that brings left to 0: 256 MiB
        // - 1 is 255 full chunks and then one of 1 MiB - 1, while 300 MiB is exactly 300 full
        // chunks. The break ends the loop after that finishing pass, since left stays 0.
        for (qint64 left = inflated; left >= 0;) {
            const qint64 chunk = std::min<qint64>(left, zeros.size());
            left -= chunk;
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            zs.avail_in = uInt(chunk);
            const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            // deflate refills the 64 KiB buffer until it leaves room unused, which means it has no
            // more output for this input.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(out);
                zs.avail_out = sizeof out;
                deflate(&zs, flush);
                file.append(out, qsizetype(sizeof out - zs.avail_out));
            } while (zs.avail_out == 0);
            if (flush == Z_FINISH)
                break;
        }
        deflateEnd(&zs);
        // Zeros deflate about a thousandfold, so even 300 MiB gives under 1 MiB of container; the
        // refusal is about the inflated size, not the file size.
        QVERIFY(file.size() < (1 << 20));
        TXFile c;
        if (loads) {
            // The return is the inflated payload length, one byte short of 256 MiB here.
            QCOMPARE(c.LoadFromBytes(file), inflated);
            return;
        }
        try {
            c.LoadFromBytes(file);
            QFAIL("a payload past the limit was loaded");
        } catch (const XInflateError& e) {
            // Only the limit's mention in the message is checked; QVERIFY2 prints the full message
            // if it is missing.
            QVERIFY2(QString::fromUtf8(e.what()).contains("256 MiB"), e.what());
        }
    }

    void unknownCompressionIsNotWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.bin"));
        TXFile c;
        // Compression 7 is outside 0 to 3, so SaveToFile returns -1 and leaves no file at all at
        // the path.
        c.setPackHeader(7, QString(), QString());
        c.setPayload("abc");
        QCOMPARE(c.SaveToFile(path), qint64(-1));
        QVERIFY(!QFile::exists(path));
    }

    void packAndUnpack()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("民族字典表_学院.XA1"));
        const QByteArray content = randomBytes(5000, 3) + QByteArray(5000, 'z');
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QString packed = dir.filePath(QStringLiteral("packed.bin"));
        // Packs with compression 1 and an empty title; the return is the number of bytes written
        // and must match the file on disk.
        const qint64 written = PackFile(source, false, true, 1, QString(), packed);
        QCOMPARE(written, QFileInfo(packed).size());

        TXFile c;
        c.LoadFromFile(packed);
        QCOMPARE(c.payload(), content);
        QCOMPARE(c.header().compression, 1);
        QCOMPARE(c.header().version, 1.0);
        QCOMPARE(c.header().title, QByteArray());

        // Unpacking into a folder names the file after the source name + "X".
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        // Unpacking returns the payload length, 10000 here: 5000 random bytes and 5000 'z'.
        const qint64 bare =
            PackFile(packed, true, false, 0, QString(), dir.filePath(QStringLiteral("out")));
        QCOMPARE(bare, content.size());
        QFile out(dir.filePath(QStringLiteral("out/民族字典表_学院.XA1X")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), content);

        // A container without a source name unpacks as "TempX" + "X".
        const QByteArray nameless = text("") + doubleBytes(1.0) + int32Bytes(0) + int32Bytes(0) +
                                    text("") + text("") + QByteArray(8, '\0') + "payload";
        const QString namelessPath = dir.filePath(QStringLiteral("nameless.bin"));
        QFile n(namelessPath);
        QVERIFY(n.open(QIODevice::WriteOnly));
        n.write(nameless);
        n.close();
        // The nameless container's payload is the seven bytes of "payload", and that count is what
        // PackFile returns.
        QCOMPARE(
            PackFile(namelessPath, true, false, 0, QString(), dir.filePath(QStringLiteral("out"))),
            qint64(7));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out/TempXX"))));

        // A missing source gives -1.
        QCOMPARE(
            PackFile(dir.filePath(QStringLiteral("missing")), false, true, 1, QString(), packed),
            qint64(-1));
    }

    // Damaged configuration files never crash the reader and give either no rows or exactly
    // the original ones.
    void damagedContainersGiveNoRowsOrTheOriginal_data()
    {
        QTest::addColumn<int>("compression");
        // One row per compression, each with its own seed below, so every format gets the same
        // kind of damage.
        for (int c = 0; c <= 3; ++c)
            QTest::addRow("compression %d", c) << c;
    }
    void damagedContainersGiveNoRowsOrTheOriginal()
    {
        QFETCH(int, compression);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Korvel.XIX"));
        const QByteArray good = configContainer(compression);
        const QList<QVariantList> original = rowsOf(good, path);
        QCOMPARE(original.size(), 5);

        int intact = 0;
        // Every proper prefix, from the empty file up to one byte short, is written and read; the
        // cut length is printed on failure.
        for (qsizetype cut = 0; cut < good.size(); ++cut) {
            const QList<QVariantList> rows = rowsOf(good.left(cut), path);
            QVERIFY2(rows.isEmpty() || rows == original, qPrintable(QString::number(cut)));
            intact += rows.isEmpty() ? 0 : 1;
        }
        QCOMPARE(intact, 0); // every cut loses the checksum or the stream end

        QRandomGenerator rng(1234u + compression);
        // 1500 trials of one to three byte changes; each XOR uses a value from 1 to 255, so it
        // always changes the byte it hits, and the fixed seed lets a failing trial number be
        // reproduced.
        for (int trial = 0; trial < 1500; ++trial) {
            QByteArray bad = good;
            const int flips = 1 + int(rng.bounded(3));
            for (int f = 0; f < flips; ++f)
                bad[rng.bounded(int(bad.size()))] ^= char(1 + rng.bounded(255));
            const QList<QVariantList> rows = rowsOf(bad, path);
            QVERIFY2(rows.isEmpty() || rows == original, qPrintable(QString::number(trial)));
        }
    }
};

// No widgets are used, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestTXFile)
#include "tst_txfile.moc"
