#include "data/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

QString DriverMessage(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

bool NextRow(QSqlQuery& query, bool* failed, QString* error)
{
    if (query.next()) {
        *failed = false;
        return true;
    }
    // The drivers leave the error of the failed fetch on the query; the end of the rows sets none.
    *failed = query.lastError().isValid();
    if (*failed && error)
        *error = DriverMessage(query.lastError());
    return false;
}

bool ReadAllRows(QSqlQuery& query, const std::function<void()>& onRow, QString* error)
{
    bool failed = false;
    while (NextRow(query, &failed, error))
        onRow();
    return !failed;
}

bool ExecForReading(QSqlQuery& query, const QString& sql, const QVariantList& binds, QString* error)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        *error = DriverMessage(query.lastError());
        return false;
    }
    for (const QVariant& b : binds)
        query.addBindValue(b);
    if (!query.exec()) {
        *error = DriverMessage(query.lastError());
        return false;
    }
    return true;
}
