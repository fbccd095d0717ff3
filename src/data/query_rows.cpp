#include "data/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

QString BusyDatabaseText()
{
    return QStringLiteral("数据库正被其他程序使用,等待 10 秒后仍无法完成;请关闭使用它的程序后重试,"
                          "数据库未被改动");
}

bool IsBusyDatabase(const QSqlError& error)
{
    // SQLite's result code, extended codes included (SQLITE_BUSY 5, SQLITE_LOCKED 6); a server's
    // code is a five-character state and never matches.
    const QString code = error.nativeErrorCode();
    bool number = false;
    const int value = code.size() < 5 ? code.toInt(&number) : 0;
    return number && ((value & 0xff) == 5 || (value & 0xff) == 6);
}

QString DriverMessage(const QSqlError& error)
{
    if (IsBusyDatabase(error))
        return BusyDatabaseText();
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
