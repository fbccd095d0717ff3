/*
 * Builds a throwaway installation for the admin tool and reads its database through a private Qt
 * connection. On PostgreSQL each instance gets a database with a unique name, which the destructor
 * drops through a separate connection to the postgres maintenance database. On SQLite the database
 * is a file with a fixed name inside the instance's temporary folder. Commands run through admin,
 * which fills in the folder and a per-installation config home. The rows and value helpers reopen
 * the connection lazily and flatten results to text.
 */
#include "admin_installation.h"

#include "support/test_database.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

AdminInstallation::AdminInstallation(Dialect::Kind engine)
    : m_engine(engine),
      m_database(engine == Dialect::Kind::PostgreSQL
                     ? QStringLiteral("orvane_admin_") + QUuid::createUuid().toString(QUuid::Id128)
                     : QStringLiteral("OrvaneDemo")),
      m_connectionName(QStringLiteral("installation-") + QUuid::createUuid().toString())
{
}

AdminInstallation::~AdminInstallation()
{
    // The reading connection is closed and removed before the drop, so it does not hold the
    // database open.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (m_engine != Dialect::Kind::PostgreSQL)
        return;
    const QString admin = m_connectionName + QStringLiteral("-drop");
    {
        const ServerLogin login = TestDatabase::postgresLogin();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
        db.setHostName(login.host());
        db.setPort(login.port());
        db.setUserName(login.user);
        db.setPassword(login.password);
        db.setDatabaseName(QStringLiteral("postgres"));
        // WITH (FORCE) ends other sessions still attached to the database. If the server
        // connection fails, the drop is skipped without an error.
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS ") +
                               Dialect::quoteIdentifier(m_database) +
                               QStringLiteral(" WITH (FORCE)"));
    }
    QSqlDatabase::removeDatabase(admin);
}

AdminRun AdminInstallation::admin(QStringList args, const QByteArray* input) const
{
    // Only arguments that are exactly DIR are replaced, and DIR inside a longer argument is left
    // alone.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^DIR$")), dir());
    // The tool's config home lies inside the temporary folder, so its settings do not outlive the
    // installation.
    const QString home = m_dir.filePath(QStringLiteral("home"));
    return input ? runAdminReading(args, *input, home) : runAdmin(args, home);
}

AdminRun AdminInstallation::makeDemo(const QStringList& extra)
{
    if (m_engine == Dialect::Kind::PostgreSQL) {
        const ServerLogin login = TestDatabase::postgresLogin();
        for (const QStringList& args :
             {QStringList{"config", "write", "--dir", "DIR", "XDBName=" + m_database,
                          "DanWeiDaiMa=10001", "DanWeiMingCheng=示范学院", "DBType=PostgreSQL"},
              QStringList{"login", "--dir", "DIR", "--server", login.server, "--user", login.user,
                          "--password", login.password}}) {
            // Setup stops at the first command with a nonzero exit, and that run is returned in
            // place of the demo run.
            const AdminRun r = admin(args);
            if (r.exitCode != 0)
                return r;
        }
    }
    return admin(QStringList{"demo", "--dir", "DIR"} + extra);
}

QSqlDatabase AdminInstallation::connection()
{
    // One named connection is reused for all queries of this installation.
    if (QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase::database(m_connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(Dialect(m_engine).driverName(), m_connectionName);
    if (m_engine == Dialect::Kind::PostgreSQL) {
        const ServerLogin login = TestDatabase::postgresLogin();
        db.setHostName(login.host());
        db.setPort(login.port());
        db.setUserName(login.user);
        db.setPassword(login.password);
        db.setDatabaseName(m_database);
    } else {
        db.setDatabaseName(QDir(dir()).filePath(m_database + QStringLiteral(".db")));
        // The busy timeout lets reads wait up to 10 seconds while the tool still holds a write
        // lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    // A failed open is not reported here; it shows up as the error text returned by rows.
    db.open();
    return db;
}

QStringList AdminInstallation::rows(const QString& sql)
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        return {q.lastError().text()};
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << (q.value(c).isNull() ? QStringLiteral("-") : q.value(c).toString());
        out << cells.join(u'|');
    }
    return out;
}

QString AdminInstallation::value(const QString& sql)
{
    const QStringList all = rows(sql);
    // Only the text before the first "|" of the first row is returned, and an error text comes
    // back whole unless it contains "|".
    return all.isEmpty() ? QStringLiteral("(none)") : all.first().section(u'|', 0, 0);
}
