/*
 * Wraps one database transaction so that it ends once: the constructor begins it, commit ends it
 * on success, and rollback, which the destructor also runs, ends it otherwise. m_open tells
 * whether an end is still owed.
 */
#include "write_transaction.h"

#include <QSqlDriver>
#include <QSqlQuery>

WriteTransaction::WriteTransaction(QSqlDatabase db) : m_db(db)
{
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        // The driver's commit and rollback end it as they end their own.
        QSqlQuery begin(m_db);
        m_open = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_open)
            m_error = begin.lastError();
        return;
    }
    m_open = m_db.transaction();
    if (!m_open)
        m_error = m_db.lastError();
}

WriteTransaction::~WriteTransaction()
{
    rollback();
}

bool WriteTransaction::commit()
{
    if (!m_open)
        return false;
    if (m_db.commit()) {
        // Cleared so that the destructor's rollback does nothing.
        m_open = false;
        return true;
    }
    m_error = m_db.lastError();
    rollback();
    return false;
}

void WriteTransaction::rollback()
{
    if (m_open)
        m_db.rollback();
    m_open = false;
}
