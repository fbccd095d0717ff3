#pragma once

#include <QString>

#include <chrono>

class TFDM;

// Copies the whole database into the backup folder: SQLite through its online backup (the
// connection stays open, the copy is consistent), PostgreSQL with pg_dump in custom format.
// The new file replaces the previous backup only once it is complete.
struct BackupOutcome
{
    bool ok = false;
    QString file;
    QString error;
};
QString BackupFileName(); // BackupFolder + DatabaseName + ".db" or ".dat"
BackupOutcome BackupDatabase(TFDM& dm);

// Puts a backup back into the database the target names (the program should be closed): the file
// must be a whole backup of that database type, checked before anything is changed, and the
// restore replaces the old content in one transaction or not at all. A database other programs
// keep busy is given up after busyWait. A SQLite file is never restored onto itself.
struct ConnectionSpec;
BackupOutcome RestoreDatabase(const ConnectionSpec& target, const QString& file,
                              std::chrono::milliseconds busyWait = std::chrono::seconds(10));
