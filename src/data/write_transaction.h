#pragma once

#include <QSqlDatabase>
#include <QSqlError>

// One write transaction, rolled back unless committed. On SQLite it takes the write lock when
// it begins: a transaction that read first and then wants to write is refused at once while
// another program writes, without the wait every other statement gets.
class WriteTransaction
{
public:
    explicit WriteTransaction(QSqlDatabase db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool isOpen() const { return m_open; }
    // Why the transaction could not begin or commit.
    QSqlError error() const { return m_error; }
    // A failed commit rolls back.
    bool commit();
    // At once, while failed statements still exist: PostgreSQL refuses to free them in an
    // aborted transaction.
    void rollback();

private:
    QSqlDatabase m_db;
    QSqlError m_error;
    bool m_open = false;
};
