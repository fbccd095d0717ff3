/*
 * Checks ScrambleText, the byte scrambling applied to stored application values, and the settings
 * store behind WriteAppRegString and ReadAppRegString. Mode 1 encodes and appends the key byte,
 * mode 0 decodes, and other modes give an empty array. The store tests each create a
 * TestEnvironment before touching settings, write through the registry functions, then inspect the
 * backing registry.ini or the SettingsStore roots directly.
 */
#include "core/app_registry.h"
#include "core/config.h"
#include "core/settings_store.h"
#include "support/test_environment.h"

#include <QRandomGenerator>
#include <QtTest>

class TestAppRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrambleEdges()
    {
        // Empty input in mode 1 still yields one byte, the key, so an encoded result is always one
        // byte longer than its input.
        QCOMPARE(ScrambleText(QByteArray(), 1, RegKeyByte), QByteArray(1, char(RegKeyByte)));
        // Decoding a single byte in mode 0 gives nothing back.
        QCOMPARE(ScrambleText(QByteArray(1, 'q'), 0, RegKeyByte), QByteArray());
        QCOMPARE(ScrambleText(QByteArray(), 0, RegKeyByte), QByteArray());
        // Modes other than 0 and 1 give an empty array whatever the text. In the mode-1 check
        // below, 'A' (0x41) at position 1 gives 0x41^0x01^0x10 = 0x50, and 'B' (0x42) at position
        // 2 gives 0x42^0x02^0x10 = 0x50.
        QCOMPARE(ScrambleText("abc", 2, RegKeyByte), QByteArray());
        QCOMPARE(ScrambleText("abc", -1, RegKeyByte), QByteArray());
        // (position XOR byte XOR key), then the key byte.
        QCOMPARE(ScrambleText("AB", 1, 0x10), QByteArray("\x50\x50\x10", 3));
    }

    // Rows cross six lengths, on both sides of 256 where positions wrap, with four keys including
    // 0 and 0xFF.
    void scrambleRoundTrips_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("key");
        for (int length : {0, 1, 255, 256, 257, 1000})
            for (int key : {0, 0x5A, int(RegKeyByte), 0xFF})
                QTest::addRow("len %d key %d", length, key) << length << key;
    }
    void scrambleRoundTrips()
    {
        QFETCH(int, length);
        QFETCH(int, key);
        // The seed comes from the row, so the random text is the same on every run and a failing
        // row reproduces.
        QRandomGenerator rng(quint32(length * 131 + key));
        QByteArray text(length, Qt::Uninitialized);
        for (char& c : text)
            c = char(rng.bounded(256));
        const QByteArray scrambled = ScrambleText(text, 1, quint8(key));
        QCOMPARE(scrambled.size(), length + 1);
        // Decoding in mode 0 must restore every byte, zero bytes included.
        QCOMPARE(ScrambleText(scrambled, 0, quint8(key)), text);
    }

    void positionWrapsAt256()
    {
        const QByteArray text(258, 'A');
        const QByteArray s = ScrambleText(text, 1, 0x33);
        // s[i] holds the byte at position i+1, so index 254 is position 255; positions are taken
        // modulo 256.
        QCOMPARE(quint8(s[254]), quint8('A' ^ 255 ^ 0x33)); // position 255
        QCOMPARE(quint8(s[255]), quint8('A' ^ 0 ^ 0x33));   // position 256 counts as 0
        QCOMPARE(quint8(s[256]), quint8('A' ^ 1 ^ 0x33));   // position 257 counts as 1
    }

    void storedValuesSurviveWhole()
    {
        TestEnvironment env;
        // Set before writing, since what can be read back depends on it, as the end of this test
        // shows.
        mutableAppSettings().DatabaseName = QStringLiteral("Orvane");
        // 'a' at position 198 scrambles to a zero byte with the key 0xA7.
        QString login(200, u'x');
        login[197] = u'a';
        // Guards the setup: without a real zero byte the round trip below would not prove that
        // stored values survive past a zero.
        QVERIFY(ScrambleText(login.toLatin1(), 1, RegKeyByte).contains('\0'));

        // The values cover a scrambled zero byte, non-Latin-1 text with both quote kinds, and an
        // empty string, each of which must read back unchanged.
        const QList<std::pair<QString, QString>> values = {
            {QStringLiteral("Login"), login},
            {QStringLiteral("User ID"), QStringLiteral("sa")},
            {QStringLiteral("Password"), QStringLiteral("密码 with ' and \"")},
            {QStringLiteral("Data Source"), QString()},
        };
        for (const auto& [name, value] : values)
            WriteAppRegString(name, value);
        for (const auto& [name, value] : values)
            QCOMPARE(ReadAppRegString(name), value);
        // A name never written reads as an empty QString, the same as a value written empty.
        QCOMPARE(ReadAppRegString(QStringLiteral("Absent")), QString());

        // Stored scrambled, never in clear.
        QFile store(SettingsStore::folder(SettingsStore::Root::LocalMachine) + "/registry.ini");
        QVERIFY(store.open(QIODevice::ReadOnly));
        const QByteArray raw = store.readAll();
        // Neither the short clear value nor the long login may appear in the file's raw bytes.
        QVERIFY(!raw.contains("sa\n") && !raw.contains(login.toLatin1()));
        QVERIFY(raw.contains("Halvek"));

        // Another database name is another key.
        mutableAppSettings().DatabaseName = QStringLiteral("Other");
        QCOMPARE(ReadAppRegString(QStringLiteral("User ID")), QString());
    }

    void unopenableStoreReadsEmptyAndSkipsWrites()
    {
        TestEnvironment env;
        // "blocker" is made a plain file, so folders configured beneath it cannot be created:
        // OpenAppRegKey fails, the write is dropped without throwing, and the read gives an empty
        // string.
        QFile blocker(env.path("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore::configure(env.path("blocker/local"), env.path("blocker/user"));
        QVERIFY(!OpenAppRegKey(QString()));
        WriteAppRegString(QStringLiteral("User ID"), QStringLiteral("sa"));
        QCOMPARE(ReadAppRegString(QStringLiteral("User ID")), QString());
    }

    void bothRootsAreSeparate()
    {
        TestEnvironment env;
        using Root = SettingsStore::Root;
        // An empty value still counts as present: readValue returns an engaged but empty optional,
        // unlike the lookup under LocalMachine.
        QVERIFY(SettingsStore::writeValue(Root::CurrentUser, "Sabrel", "管理员", QByteArray()));
        const auto marker = SettingsStore::readValue(Root::CurrentUser, "Sabrel", "管理员");
        QVERIFY(marker && marker->isEmpty());
        QVERIFY(!SettingsStore::readValue(Root::LocalMachine, "Sabrel", "管理员"));
        // Embedded zero bytes and a path with backslashes and a trailing separator must
        // round-trip; value_or("?") makes an absent value fail the compare instead of matching.
        const QByteArray zeros("\0a\0", 3);
        QVERIFY(SettingsStore::writeValue(Root::LocalMachine, "Software\\X\\", "v", zeros));
        QCOMPARE(SettingsStore::readValue(Root::LocalMachine, "Software\\X\\", "v").value_or("?"),
                 zeros);
    }
};

QTEST_GUILESS_MAIN(TestAppRegistry)
#include "tst_app_registry.moc"
