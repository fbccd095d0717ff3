/*
 * Writes many rows with few statements. On PostgreSQL, rows are grouped into chunks sized by
 * RowsPerChunk, and each chunk becomes one multi-row INSERT or UPDATE ... FROM (VALUES ...) whose
 * placeholders are cast to the column types that ColumnTypes reads. On SQLite each row is its own
 * execution of one prepared statement. Chunks::run drives the chunks, taking a savepoint around
 * each on the server and narrowing a failed chunk down to its row, while Statements prepares each
 * distinct SQL text once per batch.
 */
#include "data/bulk_write.h"

#include "data/dialect.h"
#include "data/query_rows.h"

#include <QSqlError>

#include <algorithm>

namespace Bulk {
namespace {
// The server refuses more than 65535; fewer keeps each statement's text and plan small.
constexpr int kMaxParameters = 20000;
// Caps rows per statement even when rows carry few parameters.
constexpr int kMaxRows = 1000;

QString errorOf(const QSqlQuery& q)
{
    return DriverMessage(q.lastError());
}
} // namespace

int RowsPerChunk(int parametersPerRow)
{
    // Example: 7 parameters per row give 20000 / 7 = 2857, clamped to 1000; 30 give 666; more than
    // 20000 give 0, raised to 1; zero is treated as one.
    return std::clamp(kMaxParameters / std::max(parametersPerRow, 1), 1, kMaxRows);
}

bool ColumnTypes(QSqlDatabase db, const QString& table, QHash<QString, QString>* types,
                 QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // to_regclass yields NULL for an unknown table, which gives no rows, an empty map and true;
    // attnum > 0 skips system columns, attisdropped skips dropped ones, and a NULL type modifier
    // leaves out lengths.
    if (!q.prepare(QStringLiteral("SELECT a.attname, format_type(a.atttypid, NULL) "
                                  "FROM pg_attribute a WHERE a.attrelid = to_regclass(?) "
                                  "AND a.attnum > 0 AND NOT a.attisdropped")) ||
        (q.addBindValue(table), !q.exec())) {
        *error = errorOf(q);
        return false;
    }
    types->clear();
    return ReadAllRows(
        q, [&] { types->insert(q.value(0).toString().toLower(), q.value(1).toString()); }, error);
}

QString ValuesRows(const QStringList& casts, int rows)
{
    QStringList cells;
    cells.reserve(casts.size());
    for (const QString& cast : casts)
        cells.append(cast.isEmpty() ? QStringLiteral("?")
                                    : QStringLiteral("CAST(? AS %1)").arg(cast));
    const QString row = QLatin1Char('(') + cells.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList all(rows, row);
    return all.join(QStringLiteral(", "));
}

QSqlQuery* Statements::get(const QString& sql)
{
    // Cached by exact SQL text; a failed prepare is not cached, leaves its message in m_error and
    // returns null, so the next call with that text tries again.
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        auto query = std::make_unique<QSqlQuery>(m_db);
        if (!query->prepare(sql)) {
            m_error = errorOf(*query);
            return nullptr;
        }
        it = m_queries.emplace(sql, std::move(query)).first;
    }
    return it->second.get();
}

bool Chunks::exec(const QString& sql, QString* error)
{
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    *error = errorOf(q);
    return false;
}

Chunks::Outcome Chunks::run(int rows, int chunk, const Writer& write, const Progress& progress,
                            int* row, QString* error)
{
    *row = -1;
    m_cancelled = false;
    chunk = std::max(chunk, 1);
    for (int first = 0; first < rows; first += chunk) {
        const int count = std::min(chunk, rows - first);
        // Every chunk gets a savepoint of the same name, so a failing chunk can be undone without
        // aborting the caller's transaction.
        if (m_savepoints && !exec(QStringLiteral("SAVEPOINT orvane_chunk"), error))
            return Outcome::Failed;
        Outcome outcome = write(first, count, row, error);
        if (outcome == Outcome::Failed && m_savepoints) {
            // Back to before the chunk: the caller's transaction can still be rolled back
            // cleanly, and the statements freed.
            QString ignored;
            if (!exec(QStringLiteral("ROLLBACK TO SAVEPOINT orvane_chunk"), &ignored))
                return Outcome::Failed;
            // A one-row chunk already names its row.
            if (count == 1) {
                *row = first;
                return outcome;
            }
            // Which row failed: the same statement a row at a time.
            for (int r = first; r < first + count; ++r) {
                outcome = write(r, 1, row, error);
                if (outcome != Outcome::Done) {
                    if (outcome == Outcome::Failed) {
                        *row = r;
                        exec(QStringLiteral("ROLLBACK TO SAVEPOINT orvane_chunk"), &ignored);
                    }
                    return outcome;
                }
            }
            // Written a row at a time after all (the chunk as a whole was too much).
            outcome = Outcome::Done;
        }
        // Without savepoints, a failed chunk is reported at its first row; a Conflict keeps the
        // row the writer set.
        if (outcome == Outcome::Failed)
            *row = first;
        if (outcome != Outcome::Done)
            return outcome;
        // Rolling back to a savepoint keeps it, so the release also follows a successful
        // row-by-row retry and savepoints do not pile up.
        if (m_savepoints && !exec(QStringLiteral("RELEASE SAVEPOINT orvane_chunk"), error))
            return Outcome::Failed;
        // Progress gets the running total: 2500 rows in chunks of 1000 report 1000, 2000 and 2500.
        if (progress && !progress(first + count)) {
            m_cancelled = true;
            *error = CancelledMessage();
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

bool InsertRows(QSqlDatabase db, const Dialect& dialect, const QString& table,
                const QStringList& columns, int rows,
                const std::function<QVariant(int row, int column)>& value,
                const Chunks::Progress& progress, int* row, QString* error, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    *row = -1;
    // With no rows, nothing is prepared and no catalog query is sent.
    if (rows == 0)
        return true;
    const bool server = dialect.kind() == Dialect::Kind::PostgreSQL;
    QStringList casts;
    if (server) {
        QHash<QString, QString> types;
        if (!ColumnTypes(db, table, &types, error))
            return false;
        for (const QString& c : columns)
            casts.append(types.value(c.toLower()));
    } else {
        casts = QStringList(columns.size(), QString());
    }
    Statements statements(db);
    QHash<int, QSqlQuery*> byCount;
    const auto write = [&](int first, int count, int* failed, QString* why) {
        Q_UNUSED(failed);
        // Cached per row count: 2500 rows in chunks of 1000 prepare counts 1000 and 500, plus 1
        // when a failed chunk is retried. A failed prepare leaves the slot null, so the next call
        // tries again.
        QSqlQuery*& q = byCount[count];
        if (!q)
            q = statements.get(
                QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                    .arg(table, columns.join(QStringLiteral(", ")), ValuesRows(casts, count)));
        if (!q) {
            *why = statements.error();
            return Chunks::Outcome::Failed;
        }
        int b = 0;
        // Placeholders are numbered across rows: row r, column c goes to (r - first) * columns +
        // c.
        for (int r = first; r < first + count; ++r) {
            for (int c = 0; c < columns.size(); ++c)
                q->bindValue(b++, value(r, c));
        }
        if (!q->exec()) {
            *why = errorOf(*q);
            return Chunks::Outcome::Failed;
        }
        return Chunks::Outcome::Done;
    };
    Chunks chunks(db, server);
    // On SQLite a chunk is one row, and with no savepoints a failed row stops the batch at once.
    const int chunk = server ? RowsPerChunk(int(columns.size())) : 1;
    const bool ok = chunks.run(rows, chunk, write, progress, row, error) == Chunks::Outcome::Done;
    if (cancelled)
        *cancelled = chunks.cancelled();
    // A cancel is not a failing row, so the row is cleared to -1.
    if (chunks.cancelled())
        *row = -1;
    return ok;
}

bool UpdateRows(QSqlDatabase db, const Dialect& dialect, const QString& table,
                const QString& keyColumn, const QStringList& columns, int rows,
                const std::function<QVariant(int row, int column)>& value,
                const Chunks::Progress& progress, int* row, QString* error)
{
    *row = -1;
    if (rows == 0)
        return true;
    const bool server = dialect.kind() == Dialect::Kind::PostgreSQL;
    QStringList set;
    QString sql;
    if (server) {
        QHash<QString, QString> types;
        if (!ColumnTypes(db, table, &types, error))
            return false;
        QStringList casts{types.value(keyColumn.toLower())}, names{QStringLiteral("k")};
        for (qsizetype c = 0; c < columns.size(); ++c) {
            casts.append(types.value(columns[c].toLower()));
            names.append(QStringLiteral("n%1").arg(c));
            set.append(QStringLiteral("%1 = v.n%2").arg(columns[c]).arg(c));
        }
        // QString::arg with several arguments substitutes in one pass, so the "%1" passed third
        // survives for the VALUES rows. Example: columns {a, b} and key id give SET a = v.n0, b =
        // v.n1 FROM (VALUES %1) AS v(k,n0,n1) WHERE t.id = v.k.
        sql = QStringLiteral("UPDATE %1 AS t SET %2 FROM (VALUES %3) AS v(%4) WHERE t.%5 = v.k")
                  .arg(table, set.join(QStringLiteral(", ")), QStringLiteral("%1"),
                       names.join(u','), keyColumn);
        // %1 is left for the VALUES rows, as many as the chunk has.
        Statements statements(db);
        const auto write = [&](int first, int count, int*, QString* why) {
            // The text depends on the count, so full chunks share one cached statement and a
            // shorter last chunk gets its own.
            QSqlQuery* q = statements.get(QString(sql).arg(ValuesRows(casts, count)));
            if (!q) {
                *why = statements.error();
                return Chunks::Outcome::Failed;
            }
            int b = 0;
            for (int r = first; r < first + count; ++r) {
                // Inclusive bound: the key at column 0 plus one value per column, matching v(k,
                // n0, ...).
                for (int c = 0; c <= columns.size(); ++c)
                    q->bindValue(b++, value(r, c));
            }
            if (!q->exec()) {
                *why = errorOf(*q);
                return Chunks::Outcome::Failed;
            }
            return Chunks::Outcome::Done;
        };
        Chunks chunks(db, true);
        // Each row also binds its key, hence one more parameter than there are columns.
        return chunks.run(rows, RowsPerChunk(int(columns.size()) + 1), write, progress, row,
                          error) == Chunks::Outcome::Done;
    }
    for (const QString& c : columns)
        set.append(c + QStringLiteral(" = ?"));
    QSqlQuery q(db);
    // One prepared UPDATE serves every row: value(r, c + 1) fills the SET placeholders and
    // value(r, 0) the key, bound last.
    if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                       .arg(table, set.join(QStringLiteral(", ")), keyColumn))) {
        *error = errorOf(q);
        return false;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns.size(); ++c)
            q.bindValue(c, value(r, c + 1));
        q.bindValue(int(columns.size()), value(r, 0));
        // Stops at the failing row without undoing earlier rows; the caller's transaction decides
        // their fate.
        if (!q.exec()) {
            *row = r;
            *error = errorOf(q);
            return false;
        }
        // A stop reports the cancel message and leaves *row at -1.
        if (progress && !progress(r + 1)) {
            *error = CancelledMessage();
            return false;
        }
    }
    return true;
}

} // namespace Bulk
