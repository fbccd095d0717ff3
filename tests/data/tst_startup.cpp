/*
 * Runs Qt Test cases that start the data module (`TFDM::create`) under different configurations:
 * no configuration file, an embedded SQLite database created only after a yes answer, an
 * unreadable database file, an unknown type, and a PostgreSQL first run that uses a login dialog
 * hook. Each case builds a fresh `TestEnvironment`, writes the configuration rows to the program
 * folder and installs a `ScriptedInteraction` for its scope. Answers are queued on that
 * interaction before `create` runs. Afterwards the case checks the return value, the recorded
 * message texts and which tables are open. The first-run dialog hook is static state, so `cleanup`
 * clears it after every case.
 */
#include "core/app_registry.h"
#include "core/config.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QFile>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

using Rows = QList<std::pair<QString, QString>>;

namespace {
// The five rows written as the configuration file. The default name makes the embedded cases look
// for `OrvaneTest.db` in the program folder.
Rows config(const QString& type, const QString& name = QStringLiteral("OrvaneTest"))
{
    return {{"XDBName", name},
            {"DanWeiDaiMa", "1"},
            {"DanWeiMingCheng", "示范学院"},
            {"DBType", type},
            {"SuperOperPassword", "x"}};
}

// Connects with the test login and no database name, so the named database itself can be dropped.
// `WITH (FORCE)` ends sessions that are still attached to it. If the connection fails, nothing is
// dropped.
void dropServerDatabase(const QString& name)
{
    TFDM admin;
    if (admin.OpenConnection({Dialect::Kind::PostgreSQL, {}, TestDatabase::postgresLogin(), {}})) {
        QSqlQuery q(admin.DBConn());
        q.exec("DROP DATABASE IF EXISTS " + Dialect::quoteIdentifier(name) + " WITH (FORCE)");
    }
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `serverFirstRun` installs hooks that capture its locals by reference. Clearing the hook here
    // keeps a later case from calling a lambda whose captured variables are gone.
    void cleanup() { TFDM::setFirstRunDialog({}); }

    void missingConfiguration()
    {
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        // Without a configuration file, `create` fails after exactly one system message and asks
        // no question.
        QVERIFY(!dm.create());
        QCOMPARE(ui.systemMessages.size(), 1);
        QCOMPARE(ui.systemMessages[0].text, QString("缺少配置文件,请与管理员联系..."));
    }

    void embeddedDatabaseIsCreatedAfterTheQuestion()
    {
        TestEnvironment env;
        QVERIFY(writeConfigFile(env.programFolder(), config("SQLite")));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        {
            TFDM dm;
            // The no answer is queued before `create` asks, so the creation question is refused
            // and no `.db` file may appear.
            ui.answerNo();
            QVERIFY(!dm.create());
            QCOMPARE(ui.messageTexts(), QStringList{"主数据库不存在,是否创建?"});
            QCOMPARE(ui.messages[0].kind, 6); // focus on 不是
            QVERIFY(!QFile::exists(env.programFolder() + "OrvaneTest.db"));
        }
        ui.clear();
        {
            TFDM dm;
            ui.answerYes();
            QVERIFY(dm.create());
            QCOMPARE(ui.messageTexts(), QStringList{"主数据库不存在,是否创建?"});
            QVERIFY(dm.CZYB->isOpen() && dm.QGL->isOpen() && dm.NJB->isOpen());
            QVERIFY(dm.QLB->isOpen());
            QVERIFY(dm.QLB->sql().contains("substr(BM,2,1)"));
            const auto marker =
                SettingsStore::readValue(SettingsStore::Root::CurrentUser, "Sabrel", "管理员");
            QVERIFY(marker && marker->isEmpty());
            // A table lost later is created again without a question.
            QSqlQuery q(dm.DBConn());
            // Dropping `JSB` sets up the next block, where `create` must rebuild the table with no
            // message at all.
            QVERIFY(q.exec("DROP TABLE JSB"));
        }
        ui.clear();
        {
            TFDM dm;
            QVERIFY(dm.create());
            QVERIFY(ui.messages.isEmpty());
            QVERIFY(dm.JSB->isOpen());
        }
        // The legacy spelling of the embedded type opens the same file.
        QVERIFY(writeConfigFile(env.programFolder(), config("Access")));
        TFDM legacy;
        QVERIFY(legacy.create());
        QVERIFY(ui.messages.isEmpty());
    }

    void unusableEmbeddedFileAndUnknownType()
    {
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // 4096 bytes of `j` make a file that exists but cannot be opened as a database. The
        // expected message therefore names the file and carries the driver's error text instead of
        // the creation question.
        QFile junk(env.programFolder() + "OrvaneTest.db");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'j'));
        junk.close();
        QVERIFY(writeConfigFile(env.programFolder(), config("SQLite")));
        {
            TFDM dm;
            QVERIFY(!dm.create());
            // Says what is wrong with the file, not that it is missing.
            QCOMPARE(ui.messages.size(), 1);
            QVERIFY(
                ui.messages[0].text.startsWith("数据库文件无法打开,可能已损坏或不是数据库文件!"));
            QVERIFY(ui.messages[0].text.contains("OrvaneTest.db"));
            QVERIFY(ui.messages[0].text.contains("not a database"));
        }
        ui.clear();
        // Only upper-case `SQL2000` succeeds in the server rows, so this lower-case spelling fails
        // as an unknown type with the two messages below.
        QVERIFY(writeConfigFile(env.programFolder(), config("sql2000")));
        TFDM dm;
        QVERIFY(!dm.create());
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"创建数据表失败!\r\n请与管理员联系...", "数据表打开有误,退出程序!"}));
    }

    void serverFirstRun_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("SQL2000") << "SQL2000";
        QTest::newRow("SQL7") << "SQL7";
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }
    void serverFirstRun()
    {
        QFETCH(QString, type);
        // Skips all three data rows when no PostgreSQL server is reachable.
        if (!TestDatabase::postgresAvailable())
            QSKIP("no PostgreSQL server for this run");
        TestEnvironment env;
        // A mixed-case name: created and connected with the same spelling.
        const QString name = "Orvane_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        QVERIFY(writeConfigFile(env.programFolder(), config(type, name)));
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        int dialogs = 0;
        // Each call counts one dialog and returns the test login, as if the user had typed it in.
        TFDM::setFirstRunDialog([&]() -> std::optional<ServerLogin> {
            ++dialogs;
            return TestDatabase::postgresLogin();
        });
        {
            TFDM dm;
            ui.answerYes();
            QVERIFY(dm.create());
            QCOMPARE(dialogs, 1);
            QCOMPARE(ui.messageTexts(), QStringList{"主数据库不存在,是否创建?"});
            QVERIFY(dm.CZYB->isOpen());
            QCOMPARE(dm.DBConn().databaseName(), name);
            // Server types build `QLB` with `Substring`, where the embedded database used
            // `substr`.
            QVERIFY(dm.QLB->sql().contains("Substring(BM,2,1)"));
        }
        // The dialog's login is stored by the dialog; here the test stores it as it would.
        const ServerLogin login = TestDatabase::postgresLogin();
        // Stores the database name and login where the next `create` looks for a stored login.
        mutableAppSettings().DatabaseName = name;
        WriteAppRegString("Data Source", login.server);
        WriteAppRegString("User ID", login.user);
        WriteAppRegString("Password", login.password);
        ui.clear();
        {
            TFDM dm;
            QVERIFY(dm.create());
            QCOMPARE(dialogs, 1); // a working stored login shows no dialog
            QVERIFY(ui.messages.isEmpty());
        }
        // A stored login that fails shows the dialog; cancelling ends the start.
        WriteAppRegString("Password", "wrong");
        // Returning `nullopt` acts as cancelling the dialog.
        TFDM::setFirstRunDialog([&]() -> std::optional<ServerLogin> {
            ++dialogs;
            return std::nullopt;
        });
        {
            TFDM dm;
            QVERIFY(!dm.create());
            QCOMPARE(dialogs, 2);
        }
        dropServerDatabase(name);
    }
};

// Runs without a GUI application, since these cases open no widgets.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
