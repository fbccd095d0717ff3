/*
 * Tests reading the Korvel.XIX configuration through TXIni, loading it into the application
 * settings with ReadConfig, strict integer parsing with StrToInt, and creation of the working
 * folders. writeConfigFile builds a file from key/value rows; setFileName loads it and returns the
 * row count or -1, after which ReadValue looks keys up. ReadConfig reads from the TestEnvironment
 * program folder and reports to the user through the interaction installed by ScopedInteraction. A
 * missing or damaged file makes it return false with one message, while a bad unit code throws
 * XConvertError.
 */
#include "core/config.h"
#include "core/strict_number.h"
#include "core/txini.h"
#include "core/xerrors.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"

#include <QDir>
#include <QtTest>

using Rows = QList<std::pair<QString, QString>>;

class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows cover key case in both directions, a key repeated with different case, blanks around
    // and inside a value, value case, an absent key and an empty file.
    void keysMatchIgnoringCaseFirstRowWinsBlanksKept_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower-case keys")
            << Rows{{"xdbname", "Orvane"}, {"dbtype", "SQLite"}} << "XDBName"
            << "Orvane";
        QTest::newRow("upper-case keys")
            << Rows{{"XDBNAME", "Orvane"}, {"DBTYPE", "SQLite"}} << "DBType"
            << "SQLite";
        // "SQL7" comes first and must win; a lookup where the last row wins would give "SQLite".
        QTest::newRow("doubled key: first wins")
            << Rows{{"DBType", "SQL7"}, {"dbtype", "SQLite"}} << "DBType"
            << "SQL7";
        QTest::newRow("blanks kept")
            << Rows{{"DanWeiMingCheng", "  示范 学院 "}} << "DanWeiMingCheng"
            << "  示范 学院 ";
        QTest::newRow("value case kept") << Rows{{"DBType", "sql2000"}} << "DBType"
                                         << "sql2000";
        QTest::newRow("absent key") << Rows{{"DBType", "SQLite"}} << "XDBName"
                                    << "";
        QTest::newRow("no rows") << Rows{} << "XDBName"
                                 << "";
    }
    void keysMatchIgnoringCaseFirstRowWinsBlanksKept()
    {
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        QVERIFY(writeConfigFile(dir.path(), rows));
        TXIni ini;
        // setFileName returns the number of rows loaded, so it must equal the rows written, 0 for
        // the empty file.
        QCOMPARE(ini.setFileName(QDir(dir.path()).filePath("Korvel.XIX")), rows.size());
        QFETCH(QString, key);
        QTEST(ini.ReadValue(key), "expected");
    }

    void unreadableFilesLoadNothing()
    {
        QTemporaryDir dir;
        TXIni ini;
        // ReadValue before any file has been loaded returns empty instead of failing.
        QCOMPARE(ini.ReadValue("XDBName"), QString()); // never loaded
        QCOMPARE(ini.setFileName(dir.filePath("absent.XIX")), -1);
        QVERIFY(!ini.isOpen());

        QFile garbage(dir.filePath("garbage.XIX"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a configuration file at all");
        garbage.close();
        // A file that exists but does not parse also gives -1 and leaves nothing to read.
        QCOMPARE(ini.setFileName(garbage.fileName()), -1);
        QCOMPARE(ini.ReadValue("XDBName"), QString());
    }

    void readConfigFillsTheFiveSettings()
    {
        TestEnvironment env;
        // The unit code is written as text and must come back as the int 10001; the trailing blank
        // in the name must survive.
        QVERIFY(writeConfigFile(env.programFolder(), {{"XDBName", "Orvane"},
                                                      {"DanWeiDaiMa", "10001"},
                                                      {"DanWeiMingCheng", "示范学院 "},
                                                      {"DBType", "SQL2000"},
                                                      {"SuperOperPassword", "p@ss"}}));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        QVERIFY(ReadConfig());
        const AppSettings& s = appSettings();
        QCOMPARE(s.DatabaseName, QString("Orvane"));
        QCOMPARE(s.UnitCode, 10001);
        QCOMPARE(s.InstitutionName, QString("示范学院 "));
        QCOMPARE(s.DatabaseType, QString("SQL2000"));
        QCOMPARE(s.SuperPassword, QString("p@ss"));
        // A successful read shows nothing to the user.
        QVERIFY(ui.systemMessages.isEmpty());
        QVERIFY(ui.messages.isEmpty());
    }

    void missingConfigShowsTheMessageBox()
    {
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        QVERIFY(!ReadConfig());
        // Exactly one message, with its text, caption and error icon all compared exactly.
        QCOMPARE(ui.systemMessages.size(), 1);
        QCOMPARE(ui.systemMessages[0].text, QString("缺少配置文件,请与管理员联系..."));
        QCOMPARE(ui.systemMessages[0].caption, QString("错误"));
        QCOMPARE(ui.systemMessages[0].icon, SystemMessageIcon::Error);
    }

    // Every row has XDBName, so only the unit code is at fault; an absent key reads as empty text
    // and fails conversion the same way as an empty value.
    void badUnitCodeIsAConversionError_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::newRow("not a number") << Rows{{"XDBName", "Orvane"}, {"DanWeiDaiMa", "abc"}};
        QTest::newRow("empty") << Rows{{"XDBName", "Orvane"}, {"DanWeiDaiMa", ""}};
        QTest::newRow("absent") << Rows{{"XDBName", "Orvane"}};
    }
    void badUnitCodeIsAConversionError()
    {
        QFETCH(Rows, rows);
        TestEnvironment env;
        QVERIFY(writeConfigFile(env.programFolder(), rows));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // A bad number throws rather than returning false, unlike a missing or damaged file.
        QVERIFY_THROWS_EXCEPTION(XConvertError, ReadConfig());
    }

    // A damaged file says so, instead of reading on as empty and failing on the first number.
    void damagedConfigSaysItIsDamaged()
    {
        TestEnvironment env;
        QFile f(env.programFolder() + "Korvel.XIX");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Forty 0x7f bytes, which cannot be parsed as a configuration.
        f.write(QByteArray(40, '\x7f'));
        f.close();
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        QVERIFY(!ReadConfig());
        QCOMPARE(ui.systemMessages.size(), 1);
        // The message begins with fixed text and then names the file, so it is checked by prefix
        // and by contains rather than compared whole.
        QVERIFY(ui.systemMessages[0].text.startsWith("配置文件已损坏,请与管理员联系..."));
        QVERIFY(ui.systemMessages[0].text.contains("Korvel.XIX"));
    }

    // Rows pin the accepted syntax: optional sign, leading blanks, a '$' hex prefix and the full
    // 32-bit int range; trailing blanks, fractions, empty text, a bare sign, values out of range
    // and full-width digits are refused.
    void strictWholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "10001" << true << 10001;
        QTest::newRow("leading blanks") << "  42" << true << 42;
        QTest::newRow("signs") << "-17" << true << -17;
        QTest::newRow("plus") << "+8" << true << 8;
        QTest::newRow("hex") << "$1F" << true << 31;
        // Written through long long and cast, since 2147483648 alone does not fit an int.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // One past the int maximum must be refused rather than wrap.
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("full-width digits") << "１２" << false << 0;
    }
    void strictWholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Only valid rows use the value column; invalid rows must throw XConvertError.
        if (valid) {
            QTEST(StrToInt(text), "value");
        } else {
            QVERIFY_THROWS_EXCEPTION(XConvertError, StrToInt(text));
        }
    }

    void workingFoldersAreCreated()
    {
        TestEnvironment env;
        prepareWorkingFolders();
        for (const char* name : {"Temp", "Trans", "Backup", "MainImg", "Excel"})
            QVERIFY2(QDir(env.programFolder() + name).exists(), name);
        // TransFolder has no trailing slash while BackupFolder and ExcelFolder end in one; these
        // checks fix that difference.
        QCOMPARE(TransFolder(), env.programFolder() + "Trans");
        QCOMPARE(BackupFolder(), env.programFolder() + "Backup/");
        QCOMPARE(ExcelFolder(), env.programFolder() + "Excel/");
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
