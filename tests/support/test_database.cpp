/*
 * Gives each test its own database on SQLite or PostgreSQL. The constructor either creates a
 * UUID-named temp folder holding test.db, or creates a UUID-named database over an admin
 * connection, and then opens it through a TFDM. The destructor releases that TFDM first, then
 * deletes the folder or drops the database. The PostgreSQL engine is offered only when
 * ORVANE_TEST_PG_SERVER is set, and its login comes from the ORVANE_TEST_PG_* variables.
 * createSchema, secondConnection and firstRowText all work on the database already opened.
 */
#include "test_database.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

void TestDatabase::addEngineRows()
{
    // Tests using these rows fetch the engine column and build a TestDatabase from it. Without a
    // server the PostgreSQL row is left out instead of failing.
    QTest::addColumn<Dialect::Kind>("engine");
    QTest::newRow("sqlite") << Dialect::Kind::SQLite;
    if (postgresAvailable())
        QTest::newRow("postgresql") << Dialect::Kind::PostgreSQL;
}

bool TestDatabase::postgresAvailable()
{
    return !qEnvironmentVariable("ORVANE_TEST_PG_SERVER").isEmpty();
}

ServerLogin TestDatabase::postgresLogin()
{
    return {qEnvironmentVariable("ORVANE_TEST_PG_SERVER"),
            qEnvironmentVariable("ORVANE_TEST_PG_USER", QStringLiteral("postgres")),
            qEnvironmentVariable("ORVANE_TEST_PG_PASSWORD")};
}

TestDatabase::TestDatabase(Dialect::Kind kind) : m_dm(std::make_unique<TFDM>())
{
    m_spec.kind = kind;
    if (kind == Dialect::Kind::SQLite) {
        m_dir = QDir::temp().filePath(QStringLiteral("orvane-test-") +
                                      QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(m_dir);
        m_spec.file = QDir(m_dir).filePath(QStringLiteral("test.db"));
    } else {
        m_spec.login = postgresLogin();
        m_spec.database =
            QStringLiteral("orvane_test_") + QUuid::createUuid().toString(QUuid::Id128);
        // The admin connection names no database. If it or CREATE DATABASE fails, the constructor
        // returns with m_open still false, which isOpen reports.
        if (!m_dm->OpenConnection({kind, {}, m_spec.login, {}}))
            return;
        QSqlQuery q(m_dm->DBConn());
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + Dialect::quoteIdentifier(m_spec.database)))
            return;
    }
    m_open = m_dm->OpenConnection(m_spec);
}

TestDatabase::~TestDatabase()
{
    m_dm.reset();
    if (!m_secondName.isEmpty())
        QSqlDatabase::removeDatabase(m_secondName);
    if (m_spec.kind == Dialect::Kind::SQLite) {
        QDir(m_dir).removeRecursively();
        return;
    }
    // A separate admin connection is opened because PostgreSQL cannot drop the database a
    // connection is using.
    TFDM admin;
    if (admin.OpenConnection({m_spec.kind, {}, m_spec.login, {}})) {
        QSqlQuery q(admin.DBConn());
        // WITH (FORCE) ends remaining sessions, such as one from secondConnection, so the drop is
        // not refused.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") +
               Dialect::quoteIdentifier(m_spec.database) + QStringLiteral(" WITH (FORCE)"));
    }
}

bool TestDatabase::createSchema()
{
    // CreateTablesAndKeys must return exactly 1. Every recorded step is then checked, and the
    // first failed one is logged with its name and error.
    if (m_dm->CreateTablesAndKeys() != 1)
        return false;
    for (const SchemaStep& step : m_dm->schemaSteps()) {
        if (step.outcome == SchemaStep::Outcome::Failed) {
            qWarning("schema step %s failed: %s", qPrintable(step.name), qPrintable(step.error));
            return false;
        }
    }
    return true;
}

QSqlDatabase TestDatabase::secondConnection()
{
    // A UUID name keeps this connection apart from the data module's, and the destructor removes
    // it by this name.
    m_secondName = QStringLiteral("second-") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db = QSqlDatabase::addDatabase(Dialect(m_spec.kind).driverName(), m_secondName);
    if (m_spec.kind == Dialect::Kind::SQLite) {
        db.setDatabaseName(m_spec.file);
        // Lets this connection wait up to 10000 ms for the other connection's lock instead of
        // failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(m_spec.login.host());
        db.setPort(m_spec.login.port());
        db.setUserName(m_spec.login.user);
        db.setPassword(m_spec.login.password);
        db.setDatabaseName(m_spec.database);
    }
    db.open();
    return db;
}

QString firstRowText(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql))
        return q.lastError().text();
    if (!q.next())
        return QStringLiteral("(no row)");
    QStringList cells;
    // Exactly four columns are read. A query with fewer columns gives empty strings for the
    // missing ones, since value() then returns an invalid QVariant.
    for (int c = 0; c < 4; ++c)
        cells << q.value(c).toString();
    return cells.join(u'|');
}
