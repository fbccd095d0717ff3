#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>

class Dialect;

// Writing many rows to the server in a few statements instead of one per row: across a network
// each statement costs a round trip, which dwarfs the work itself. The embedded database has no
// network and keeps one prepared statement per row.
namespace Bulk {

// What a batch the operator stopped reports.
inline QString CancelledMessage()
{
    return QStringLiteral("操作已取消, 没有写入任何数据");
}

// Rows per statement for rows of that many parameters, well under the server's limit.
int RowsPerChunk(int parametersPerRow);

// The server's types of a table's columns by lower-case name, without length or precision: a
// VALUES list needs them spelled out, and a cast to varchar(n) would cut an over-long text
// where the column refuses it.
bool ColumnTypes(QSqlDatabase db, const QString& table, QHash<QString, QString>* types,
                 QString* error);

// "(?::t1, ?::t2), (?::t1, ?::t2)": rows of cast placeholders (an empty cast: none).
QString ValuesRows(const QStringList& casts, int rows);

// Prepared statements of one batch, reused across chunks of the same shape.
class Statements
{
public:
    explicit Statements(const QSqlDatabase& db) : m_db(db) {}
    QSqlQuery* get(const QString& sql);
    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_queries;
    QString m_error;
};

// Runs a batch as chunks inside the caller's transaction. A chunk of several rows that fails is
// rolled back to a savepoint taken before it and run again a row at a time, so that the error
// names its row; the caller's transaction then rolls back as a whole.
class Chunks
{
public:
    enum class Outcome { Done, Failed, Conflict };
    // Writes rows [first, first + count); on Conflict sets *row to the row that conflicts.
    using Writer = std::function<Outcome(int first, int count, int* row, QString* error)>;
    // Told the rows done after each chunk; false stops the batch (nothing is committed).
    using Progress = std::function<bool(int done)>;

    Chunks(QSqlDatabase db, bool savepoints) : m_db(db), m_savepoints(savepoints) {}
    // Done, or the outcome with the row (an index in [0, rows)) and why.
    Outcome run(int rows, int chunk, const Writer& write, const Progress& progress, int* row,
                QString* error);
    // Set when a Progress call stopped the batch.
    bool cancelled() const { return m_cancelled; }

private:
    bool exec(const QString& sql, QString* error);

    QSqlDatabase m_db;
    bool m_savepoints;
    bool m_cancelled = false;
};

// Inserts rows of one column list: multi-row INSERTs on the server, prepared ones on the
// embedded database. value(row, column) gives the cells. False with the failing row in *row
// (or -1) and the driver's words in *error; a cancel through progress leaves *row at -1.
bool InsertRows(QSqlDatabase db, const Dialect& dialect, const QString& table,
                const QStringList& columns, int rows,
                const std::function<QVariant(int row, int column)>& value,
                const Chunks::Progress& progress, int* row, QString* error,
                bool* cancelled = nullptr);

// Sets columns of rows found by their key, without checks: value(row, 0) is the key, then one
// value per column. One statement per chunk on the server, per row on the embedded database.
bool UpdateRows(QSqlDatabase db, const Dialect& dialect, const QString& table,
                const QString& keyColumn, const QStringList& columns, int rows,
                const std::function<QVariant(int row, int column)>& value,
                const Chunks::Progress& progress, int* row, QString* error);

} // namespace Bulk
