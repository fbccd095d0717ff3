#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

class QSqlError;
class QSqlQuery;

// Reading the rows of a query. QSqlQuery::next() returns false both after the last row and when
// the read fails (a damaged page, a server connection lost mid-read); these helpers tell the
// two apart, so that a failed read is never taken for the end of the data.

// The driver's own words for an error (its text when it has none of its own); the system's
// message when the embedded database stayed busy past the connection's wait.
QString DriverMessage(const QSqlError& error);
// SQLite busy or locked: another program held the database for the whole wait.
bool IsBusyDatabase(const QSqlError& error);
QString BusyDatabaseText();

// Calls onRow for every remaining row of an executed query. False when the read ended on an
// error instead of after the last row, with the driver's message in *error: the rows seen so
// far are only part of the data, and the caller must not act on them.
bool ReadAllRows(QSqlQuery& query, const std::function<void()>& onRow, QString* error = nullptr);

// Moves to the next row of an executed query: true on a row, false at the end or on an error;
// *failed tells which (with the driver's message in *error).
bool NextRow(QSqlQuery& query, bool* failed, QString* error = nullptr);

// Prepares a forward-only read, binds the values in order and executes it; false with the
// driver's message in *error when any step fails.
bool ExecForReading(QSqlQuery& query, const QString& sql, const QVariantList& binds,
                    QString* error);
