#pragma once

#include "data/dialect.h"
#include "support/admin_process.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An installation that orvane-admin makes and works on, on one engine: the embedded database in
// a temporary folder, or a new database on the test server (dropped afterwards). The test reads
// it through a connection of its own, as another program would.
class AdminInstallation
{
public:
    explicit AdminInstallation(Dialect::Kind engine);
    ~AdminInstallation();
    AdminInstallation(const AdminInstallation&) = delete;
    AdminInstallation& operator=(const AdminInstallation&) = delete;

    QString dir() const { return m_dir.path(); }
    // The demo installation (demo --dir DIR, then the extra arguments); on PostgreSQL the folder
    // is set up for the server database first.
    AdminRun makeDemo(const QStringList& extra);
    // A command of the tool, with DIR in the arguments replaced by the folder.
    AdminRun admin(QStringList args, const QByteArray* input = nullptr) const;

    // Every row of a statement, cells joined by "|", NULL shown as "-"; the error text when it
    // fails.
    QStringList rows(const QString& sql);
    // The first cell of a statement, "(none)" without a row.
    QString value(const QString& sql);

private:
    QSqlDatabase connection();

    Dialect::Kind m_engine;
    QTemporaryDir m_dir;
    QString m_database;
    QString m_connectionName;
};
