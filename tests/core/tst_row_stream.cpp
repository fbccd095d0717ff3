/*
 * Checks that encodeRowTable and decodeRowTable undo each other for every field type and for NULL
 * values, and that any damaged or oversized stream decodes to an empty optional instead of a
 * partial table. The last test builds a stream by hand from an encoded, row-less header. It drops
 * the trailing eight bytes, appends its own little-endian row count and one zero byte per NULL
 * value, then appends a fresh zlib crc32 over all bytes before it. Only the decoder's cap on the
 * number of values can then refuse the stream.
 */
#include "core/row_stream.h"

#include <QDateTime>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

class TestRowStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsTypesAndNulls()
    {
        RowTable table;
        table.fields = {{QStringLiteral("XH"), RowFieldType::Text, 12},
                        {QStringLiteral("ID"), RowFieldType::Integer, 0},
                        {QStringLiteral("DF"), RowFieldType::Float, 0},
                        {QStringLiteral("MS"), RowFieldType::Boolean, 0},
                        {QStringLiteral("CSRQ"), RowFieldType::Date, 0},
                        {QStringLiteral("LRSJ"), RowFieldType::DateTime, 0},
                        {QStringLiteral("ZP"), RowFieldType::Bytes, 0}};
        // Text with spaces around it and non-ASCII characters, a negative integer, a time with
        // milliseconds and bytes that contain a zero byte. Row 0 is compared whole, so each value
        // must come back with the same QVariant type and value.
        table.rows.append({QStringLiteral("0012 张三 "), qint64(-5), 59.995, true,
                           QDate(2006, 2, 28), QDateTime(QDate(2026, 9, 1), QTime(8, 30, 15, 7)),
                           QByteArray("\0\x01\xff", 3)});
        // One NULL per field; the loop below requires each one to decode as null whatever the
        // field type.
        table.rows.append(
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        // Zero, false and empty values, which must stay apart from the NULL row above.
        table.rows.append({QString(""), qint64(0), 0.0, false, QDate(1900, 1, 1),
                           QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QByteArray("")});

        const auto decoded = decodeRowTable(encodeRowTable(table));
        QVERIFY(decoded);
        QCOMPARE(decoded->fields.size(), table.fields.size());
        for (qsizetype f = 0; f < table.fields.size(); ++f) {
            QCOMPARE(decoded->fields[f].name, table.fields[f].name);
            QCOMPARE(decoded->fields[f].type, table.fields[f].type);
            QCOMPARE(decoded->fields[f].size, table.fields[f].size);
        }
        QCOMPARE(decoded->rows.size(), 3);
        QCOMPARE(decoded->rows[0], table.rows[0]);
        for (const QVariant& v : decoded->rows[1])
            QVERIFY(v.isNull());
        // An empty text is a value, not NULL.
        QVERIFY(!decoded->rows[2][0].isNull());
        QCOMPARE(decoded->rows[2][0].toString(), QString());
        // Field names match without regard to case, and an unknown name gives -1.
        QCOMPARE(decoded->fieldIndex(u"csrq"), 4);
        QCOMPARE(decoded->fieldIndex(u"nope"), -1);
    }

    void damagedStreamsDecodeToNothing()
    {
        RowTable table;
        table.fields = {{QStringLiteral("IDX"), RowFieldType::Text, 0},
                        {QStringLiteral("X"), RowFieldType::Text, 0}};
        table.rows.append({QStringLiteral("XDBName"), QStringLiteral("Orvane")});
        const QByteArray good = encodeRowTable(table);

        // Every proper prefix, the empty stream included, must be refused.
        for (qsizetype cut = 0; cut < good.size(); ++cut)
            QVERIFY2(!decodeRowTable(good.left(cut)), qPrintable(QString::number(cut)));
        for (qsizetype i = 0; i < good.size(); ++i) {
            QByteArray bad = good;
            // Flips bit 4 of each byte in turn; a change at any single position must be caught.
            bad[i] = char(bad[i] ^ 0x10);
            QVERIFY2(!decodeRowTable(bad), qPrintable(QString::number(i)));
        }
        // One extra byte after the CRC is refused too, so the stream has to end exactly where the
        // decoder expects.
        QVERIFY(!decodeRowTable(good + QByteArray(1, '\0')));
    }

    // One byte per NULL in the stream would be 32 in memory: a stream of more values than any
    // school's table holds decodes to nothing instead of to gigabytes.
    void valueCountIsCapped_data()
    {
        QTest::addColumn<quint32>("rows");
        QTest::addColumn<bool>("decodes");
        // Two fields per row, so 5,000,000 rows make exactly 10,000,000 values, the largest count
        // accepted; one row more is refused.
        QTest::newRow("10,000,000 values") << quint32(5'000'000) << true;
        QTest::newRow("10,000,002 values") << quint32(5'000'001) << false;
    }
    void valueCountIsCapped()
    {
        QFETCH(quint32, rows);
        QFETCH(bool, decodes);
        RowTable header;
        header.fields = {{QStringLiteral("A"), RowFieldType::Text, 0},
                         {QStringLiteral("B"), RowFieldType::Integer, 0}};
        QByteArray bytes = encodeRowTable(header);
        bytes.chop(8); // the row count 0 and the CRC
        char raw[4];
        // raw is reused: first for the row count, then for the CRC.
        qToLittleEndian(rows, raw);
        bytes.append(raw, 4);
        // Two zero bytes per row, one per field, each standing for a NULL value.
        bytes.append(QByteArray(qsizetype(rows) * 2, '\0')); // every value NULL
        // The CRC covers every byte before it, so it is computed only after the row data is in
        // place.
        qToLittleEndian(quint32(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()),
                                      uInt(bytes.size()))),
                        raw);
        bytes.append(raw, 4);
        const std::optional<RowTable> table = decodeRowTable(bytes);
        QCOMPARE(bool(table), decodes);
        if (table)
            QCOMPARE(table->rows.size(), qsizetype(rows));
    }
};

QTEST_GUILESS_MAIN(TestRowStream)
#include "tst_row_stream.moc"
