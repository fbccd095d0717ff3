/*
 * Runs the admin tool named by ORVANE_ADMIN as a separate process for its config subcommands, and
 * checks exit codes, output and the Korvel.XIX file it writes. The cases cover a write and show
 * round trip at each compression level, and the program's ReadConfig reading a file the tool
 * wrote. They also cover merges into an existing file, refusals that must leave the file byte for
 * byte unchanged, and plain argument failures. The refusal rows pair each rejected input with the
 * exit code expected for it.
 */
#include "core/config.h"
#include "core/txfile.h"
#include "support/admin_process.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"

#include <QProcess>
#include <QtTest>

class TestAdminConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every case needs the tool, so the whole run fails early when ORVANE_ADMIN does not name an
    // existing file.
    void initTestCase() { QVERIFY(QFileInfo::exists(qEnvironmentVariable("ORVANE_ADMIN"))); }

    void writeThenShowInFileOrder_data()
    {
        QTest::addColumn<QString>("compression");
        // One row per compression level, 0 to 3; level 4 is rejected in failuresExitNonZero.
        for (const char* c : {"0", "1", "2", "3"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void writeThenShowInFileOrder()
    {
        QFETCH(QString, compression);
        QTemporaryDir dir;
        // These pairs check that a value keeps its surrounding blanks and that only the first =
        // splits key from value, as in SuperOperPassword=a=b.
        const QStringList pairs = {"XDBName=Orvane", "DanWeiDaiMa=10001",
                                   "DanWeiMingCheng= 示范学院 ", "DBType=SQLite",
                                   "SuperOperPassword=a=b"};
        AdminRun r = runAdmin(
            QStringList{"config", "write", "--dir", dir.path(), "--compression", compression} +
            pairs);
        QCOMPARE(r.exitCode, 0);
        r = runAdmin({"config", "show", "--dir", dir.path()});
        QCOMPARE(r.exitCode, 0);
        // show must print the pairs in the order written, one per line, each ending with a
        // newline.
        QCOMPARE(r.out, pairs.join(u'\n') + u'\n');
    }

    void theProgramReadsWhatTheToolWrites()
    {
        TestEnvironment env;
        // Keys given in other cases must still reach the right settings once the program reads the
        // file.
        QCOMPARE(runAdmin({"config", "write", "--dir", env.programFolder(), "xdbname=Demo",
                           "DANWEIDAIMA=77", "DanWeiMingCheng=示范学院", "DBType=SQLite"})
                     .exitCode,
                 0);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        QVERIFY(ReadConfig());
        QCOMPARE(appSettings().DatabaseName, QString("Demo"));
        // UnitCode is compared as the number 77, not as text.
        QCOMPARE(appSettings().UnitCode, 77);
        QCOMPARE(appSettings().DatabaseType, QString("SQLite"));
    }

    // A write changes the keys it is given, in place, and keeps every other row and the
    // file's compression.
    void writeMergesIntoTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(writeConfigFile(dir.path(),
                                {{"XDBName", "Orvane"},
                                 {"DanWeiDaiMa", "10001"},
                                 {"DanWeiMingCheng", "示范学院"},
                                 {"dbtype", "SQLite"},
                                 {"SuperOperPassword", "old"},
                                 {"Legacy", "kept"}},
                                0));
        AdminRun r = runAdmin(
            {"config", "write", "--dir", dir.path(), "superoperpassword=x", "DBTYPE=PostgreSQL"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = runAdmin({"config", "show", "--dir", dir.path()});
        // Changed rows keep their positions but show the key in its usual spelling, whatever case
        // the file or the command used. The unknown Legacy row survives at the end.
        QCOMPARE(r.out, QString("XDBName=Orvane\nDanWeiDaiMa=10001\nDanWeiMingCheng=示范学院\n"
                                "DBType=PostgreSQL\nSuperOperPassword=x\nLegacy=kept\n"));
        const QString file = dir.filePath("Korvel.XIX");
        TXFile container;
        QVERIFY(container.LoadFromFile(file) > 0);
        // The merge kept the file's compression 0 because the command gave none.
        QCOMPARE(container.header().compression, 0);

        // An explicit --compression does change the level on a later write, while the rows keep
        // their order.
        r = runAdmin(
            {"config", "write", "--dir", dir.path(), "--compression", "3", "DanWeiDaiMa=10002"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(container.LoadFromFile(file) > 0);
        QCOMPARE(container.header().compression, 3);
        r = runAdmin({"config", "show", "--dir", dir.path()});
        QVERIFY2(r.out.startsWith("XDBName=Orvane\nDanWeiDaiMa=10002\nDanWeiMingCheng"),
                 qPrintable(r.out));
    }

    // Refused writes leave the file byte for byte as it was (or create none).
    void writeRefusals_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<int>("exitCode");
        // Each row names the exit code its refusal must give. The last row starts from an empty
        // folder, so no file may appear.
        QTest::newRow("unknown key") << true << QStringList{"Bogus=1"} << 2;
        QTest::newRow("DBType in the wrong case") << true << QStringList{"DBType=sqlite"} << 2;
        QTest::newRow("DBType outside its set") << true << QStringList{"DBType=SQL2000"} << 2;
        QTest::newRow("unit code not a number") << true << QStringList{"DanWeiDaiMa=abc"} << 2;
        QTest::newRow("unit code beyond 32 bits")
            << true << QStringList{"DanWeiDaiMa=99999999999"} << 2;
        // Keys match regardless of case, so XDBName and xdbname count as one key given twice.
        QTest::newRow("a key given twice") << true << QStringList{"XDBName=a", "xdbname=b"} << 2;
        QTest::newRow("database name cleared") << true << QStringList{"XDBName="} << 1;
        // A value made only of blanks counts as blank.
        QTest::newRow("institution left blank") << true << QStringList{"DanWeiMingCheng=  "} << 1;
        QTest::newRow("new folder without the unit")
            << false << QStringList{"XDBName=a", "DBType=SQLite", "DanWeiMingCheng=b"} << 1;
    }
    void writeRefusals()
    {
        QFETCH(bool, existing);
        QFETCH(QStringList, pairs);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString file = dir.filePath("Korvel.XIX");
        QByteArray before;
        // The existing file's bytes are captured so the check below requires an unchanged file,
        // not just a readable one.
        if (existing) {
            QVERIFY(writeConfigFile(dir.path(),
                                    {{"XDBName", "Orvane"},
                                     {"DanWeiDaiMa", "10001"},
                                     {"DanWeiMingCheng", "示范学院"},
                                     {"DBType", "SQLite"}},
                                    1));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        const AdminRun r = runAdmin(QStringList{"config", "write", "--dir", dir.path()} + pairs);
        QCOMPARE(r.exitCode, exitCode);
        // Every refusal must explain itself on stderr.
        QVERIFY(!r.err.isEmpty());
        // When no file existed beforehand, the refused write must not create one.
        QCOMPARE(QFileInfo::exists(file), existing);
        if (existing) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    void failuresExitNonZero()
    {
        QTemporaryDir dir;
        // show on a folder without the file fails and names the file in its error.
        AdminRun r = runAdmin({"config", "show", "--dir", dir.path()});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains("Korvel.XIX"));

        QFile broken(dir.filePath("Korvel.XIX"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // A file of 100 'Z' bytes is not a valid container, so show must fail and print nothing.
        broken.write(QByteArray(100, 'Z'));
        broken.close();
        r = runAdmin({"config", "show", "--dir", dir.path()});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.out.isEmpty());

        // Argument errors give 2: a pair without =, compression 4, write without --dir, and an
        // unknown command.
        QCOMPARE(runAdmin({"config", "write", "--dir", dir.path(), "novalue"}).exitCode, 2);
        QCOMPARE(runAdmin({"config", "write", "--dir", dir.path(), "--compression", "4", "A=1"})
                     .exitCode,
                 2);
        QCOMPARE(runAdmin({"config", "write", "A=1"}).exitCode, 2);
        QCOMPARE(runAdmin({"nonsense"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestAdminConfig)
#include "tst_admin_config.moc"
