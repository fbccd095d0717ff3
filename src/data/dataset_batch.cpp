// Writing a dataset's pending changes: one transaction, deletes, then updates, then inserts,
// each checked against the values the row had when it was read.

#include "core/busy_work.h"
#include "data/bulk_write.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/key_index.h"
#include "data/query_rows.h"
#include "data/schema.h"
#include "data/write_transaction.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Prepared statements of one batch, reused across rows of the same shape.
class StatementCache
{
public:
    explicit StatementCache(const QSqlDatabase& db) : m_db(db) {}
    QSqlQuery* get(const QString& sql)
    {
        auto it = m_queries.find(sql);
        if (it == m_queries.end()) {
            auto query = std::make_unique<QSqlQuery>(m_db);
            if (!query->prepare(sql)) {
                m_error = query->lastError();
                return nullptr;
            }
            it = m_queries.emplace(sql, std::move(query)).first;
        }
        return it->second.get();
    }
    QSqlError error() const { return m_error; }

private:
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_queries;
    QSqlError m_error;
};

QString errorText(const QSqlError& e)
{
    return DriverMessage(e);
}

} // namespace

// Steps run in a fixed order. First the batch error is reset and the row guards run, so a value
// still in a cell editor reaches the row. Then a pending edit is posted, so it is counted as a
// pending change. Only then are the table and key checked, and only then is a transaction opened.
// When nothing is pending, it returns true without opening a transaction.
bool Dataset::updateBatch()
{
    m_batchError = BatchError();
    if (!isOpen())
        return fail(QStringLiteral("数据集没有打开"));
    // A refusing guard has already put its reason in lastError; it is copied into the batch error
    // against the current row.
    if (!passRowGuards()) {
        m_batchError.row = m_current;
        m_batchError.message = m_lastError;
        return false;
    }
    // Posting turns the edit or insert buffer into a pending row; if post refuses (a value too
    // long, for example), the batch stops before any write.
    if ((m_state == State::Edit || m_state == State::Insert) && !post()) {
        m_batchError.row = m_current;
        m_batchError.message = m_lastError;
        return false;
    }
    if (pendingCount() == 0)
        return true;
    // Every delete and update binds the key's original value, so without a key field present in
    // the dataset there is nothing to match rows by.
    if (m_updateTable.isEmpty() || m_keyField.isEmpty() || fieldIndex(m_keyField) < 0) {
        m_batchError.message = QStringLiteral("数据集没有可更新的表或主键");
        return fail(m_batchError.message);
    }
    // Sizes were checked when each row was posted; nothing reaches a row another way.
    WriteTransaction transaction(m_db);
    if (!transaction.isOpen()) {
        m_batchError.message = errorText(transaction.error());
        return fail(m_batchError.message);
    }
    std::vector<std::pair<size_t, QVariant>> numbered;
    // runBatch fills m_batchError itself (row, key, conflict or cancel). Returning here skips
    // commit and acceptBatch, so every row keeps its pending status and values.
    if (!runBatch(numbered))
        return false;
    // A failed commit also skips acceptBatch: the rows stay pending, and new numbers collected in
    // `numbered` are never written into the cache.
    if (!transaction.commit()) {
        m_batchError.message = errorText(transaction.error());
        return fail(m_batchError.message);
    }
    // Statuses are cleared and issued numbers stored only after the commit succeeded.
    acceptBatch(numbered);
    return true;
}

// Writes all pending rows inside the caller's transaction. `numbered` receives one (cell index,
// new number) pair per autonumbered insert. The cell index is row index times field count plus
// field index. On PostgreSQL, deletes, updates and unnumbered inserts go through runServerBatch.
// Any numbered inserts then still run here one row at a time.
bool Dataset::runBatch(std::vector<std::pair<size_t, QVariant>>& numbered)
{
    // Without a dialect set, a default-constructed one supplies the null-safe comparison text.
    const Dialect fallback;
    const Dialect& dialect = m_dialect ? *m_dialect : fallback;
    const int key = fieldIndex(m_keyField);
    StatementCache cache(m_db);

    // Maps an m_rows index to its position in the visible order by linear search; -1 when the row
    // is not visible, as for a deleted row.
    const auto visibleRowOf = [this](size_t index) {
        const auto it = std::find(m_order.begin(), m_order.end(), int(index));
        return it == m_order.end() ? -1 : int(it - m_order.begin());
    };
    // The key reported is the one the row was read with, so a row whose key was itself edited is
    // named by its stored key.
    const auto failRow = [&](size_t index, const QString& message, bool conflict) {
        m_batchError.row = visibleRowOf(index);
        m_batchError.key = originalsOf(m_rows[index])[size_t(key)];
        m_batchError.conflict = conflict;
        m_batchError.message = message;
        return fail(message);
    };
    const auto conflictText = [&](size_t index) {
        return QStringLiteral("记录 %1 已被其他用户修改或删除")
            .arg(originalsOf(m_rows[index])[size_t(key)].toString());
    };

    // On the server a row costs a round trip: deletes, updates and (without a number the server
    // issues) inserts go there in chunks.
    const bool server = dialect.kind() == Dialect::Kind::PostgreSQL;
    // When any field is autonumbered, runServerBatch drops its inserts, and the loop below writes
    // them with RETURNING to learn each new number.
    const bool numberedInserts = std::any_of(m_fields.begin(), m_fields.end(),
                                             [](const Field& f) { return f.autoNumbered; });
    // runServerBatch sets the batch error itself, so a false result is passed straight up.
    if (server && !runServerBatch(numbered))
        return false;
    if (server && !numberedInserts)
        return true;

    // The rows a row at a time: the embedded database, and the server's numbered inserts.
    int done = 0;
    // The progress total counts every changed row on the embedded database, but only inserted rows
    // on the server, whose other changes were already written. Example: 3 deletes, 2 updates and 4
    // inserts give 9 embedded, 4 on the server.
    int total = 0;
    for (const Row& row : m_rows)
        total +=
            (row.status != RowStatus::Unchanged && (!server || row.status == RowStatus::Inserted));
    // A false answer from progress stops the batch: the error is marked cancelled, and returning
    // false leaves the transaction uncommitted.
    const auto stopped = [&] {
        m_batchError.cancelled = true;
        m_batchError.message = Bulk::CancelledMessage();
        return fail(m_batchError.message);
    };

    // Deletes: every read value must still be there.
    for (size_t i = 0; i < m_rows.size() && !server; ++i) {
        const Row& row = m_rows[i];
        if (row.status != RowStatus::Deleted)
            continue;
        if (!BusyWork::progress(++done, total))
            return stopped();
        const std::vector<QVariant>& orig = originalsOf(row);
        // The WHERE holds the key, then a null-safe equality for each other column. For fields id,
        // name and qty with key id: key = ? AND name matches AND qty matches. The binds are the
        // original id, name and qty in that order.
        QStringList where{m_fields[size_t(key)].name + QStringLiteral(" = ?")};
        QVariantList binds{orig[size_t(key)]};
        for (size_t f = 0; f < m_fields.size(); ++f) {
            // A value never read has nothing to be checked against.
            if (int(f) == key || (row.unread && m_fields[f].deferred))
                continue;
            where.append(dialect.nullSafeEquals(m_fields[f].name));
            binds.append(orig[f]);
        }
        // The statement text differs only by whether deferred columns are skipped, so the cache
        // holds at most two delete statements per batch.
        QSqlQuery* q = cache.get(QStringLiteral("DELETE FROM %1 WHERE %2")
                                     .arg(m_updateTable, where.join(QStringLiteral(" AND "))));
        if (!q)
            return failRow(i, errorText(cache.error()), false);
        for (qsizetype b = 0; b < binds.size(); ++b)
            q->bindValue(int(b), binds[b]);
        if (!q->exec())
            return failRow(i, errorText(q->lastError()), false);
        // Zero rows affected means either the row is gone or a checked column no longer holds the
        // read value; the lookup below tells which.
        if (q->numRowsAffected() != 1) {
            // Gone already is what the delete wanted; changed by someone else is a conflict.
            QSqlQuery* exists = cache.get(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                              .arg(m_updateTable, m_fields[size_t(key)].name));
            if (!exists)
                return failRow(i, errorText(cache.error()), false);
            exists->bindValue(0, orig[size_t(key)]);
            if (!exists->exec())
                return failRow(i, errorText(exists->lastError()), false);
            bool failed = false;
            QString readError;
            // NextRow is true when a row came back, with `failed` and `readError` set when reading
            // itself failed.
            const bool stillThere = NextRow(*exists, &failed, &readError);
            // Releases the result so the cached lookup can run again for a later row.
            exists->finish();
            if (failed)
                return failRow(i, readError, false);
            // Still present under its key means a compared column changed: a conflict. Absent
            // means another user already deleted it, and the delete counts as done.
            if (stillThere)
                return failRow(i, conflictText(i), true);
        }
    }

    // Updates: the changed columns must still hold what was read. Rows changing the same
    // columns share one prepared statement.
    std::unordered_map<std::vector<bool>, QSqlQuery*> byColumns;
    // Concurrency columns other than the key are compared in every update's WHERE, even when the
    // row did not change them.
    std::vector<bool> checked(m_fields.size(), false);
    for (const QString& name : m_concurrencyFields) {
        const int f = fieldIndex(name);
        if (f >= 0 && f != key)
            checked[size_t(f)] = true;
    }
    // Consecutive rows with the same mask reuse the last statement without a hash lookup.
    std::vector<bool> lastMask;
    QSqlQuery* lastQuery = nullptr;
    for (size_t i = 0; i < m_rows.size() && !server; ++i) {
        const Row& row = m_rows[i];
        if (row.status != RowStatus::Modified)
            continue;
        if (!BusyWork::progress(++done, total))
            return stopped();
        // Autonumbered columns are never written, even when edited; a row whose only changes were
        // to such columns is skipped below without any check.
        std::vector<bool> mask = row.pending->changed;
        for (size_t f = 0; f < m_fields.size(); ++f)
            mask[f] = mask[f] && !m_fields[f].autoNumbered;
        if (std::find(mask.begin(), mask.end(), true) == mask.end())
            continue;
        // operator[] leaves a null entry for a new mask. The entry is filled once the statement is
        // prepared, or the batch fails before it is used again.
        QSqlQuery* q = mask == lastMask ? lastQuery : byColumns[mask];
        if (!q) {
            // Example: fields id, name, price and total; key id; concurrency field price. A row
            // that changed only total gives: SET total = ? WHERE id = ? AND price matches AND
            // total matches.
            QStringList set, where{m_fields[size_t(key)].name + QStringLiteral(" = ?")};
            for (size_t f = 0; f < m_fields.size(); ++f) {
                if (!mask[f])
                    continue;
                set.append(m_fields[f].name + QStringLiteral(" = ?"));
            }
            for (size_t f = 0; f < m_fields.size(); ++f) {
                if ((mask[f] || checked[f]) && int(f) != key)
                    where.append(dialect.nullSafeEquals(m_fields[f].name));
            }
            q = cache.get(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                              .arg(m_updateTable, set.join(QStringLiteral(", ")),
                                   where.join(QStringLiteral(" AND "))));
            if (!q)
                return failRow(i, errorText(cache.error()), false);
            byColumns[mask] = q;
        }
        lastQuery = q;
        lastMask = mask;
        // Modified rows always carry pending originals, which the WHERE binds come from.
        const std::vector<QVariant>& orig = row.pending->original;
        // Bind order follows the placeholders: new values of the SET columns, then the original
        // key, then the originals of the changed and checked columns. In the example above: new
        // total, id, price, total.
        int b = 0;
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (mask[f])
                q->bindValue(b++, row.values[f]);
        }
        q->bindValue(b++, orig[size_t(key)]);
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if ((mask[f] || checked[f]) && int(f) != key)
                q->bindValue(b++, orig[f]);
        }
        if (!q->exec())
            return failRow(i, errorText(q->lastError()), false);
        // Anything but exactly one row means the key is gone or a compared column no longer holds
        // the read value; both are reported as a conflict.
        if (q->numRowsAffected() != 1)
            return failRow(i, conflictText(i), true);
    }

    // Inserts: the columns that hold a value; the rest take their defaults.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.status != RowStatus::Inserted)
            continue;
        if (!BusyWork::progress(++done, total))
            return stopped();
        QStringList columns, marks;
        QVariantList binds;
        // Autonumbered fields are never inserted; if there are several, the last one found is the
        // one whose number is collected.
        int autoField = -1;
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (m_fields[f].autoNumbered) {
                autoField = int(f);
                continue;
            }
            // NULL or invalid values are left out, so the column takes its default; a value
            // explicitly set to NULL also gets the default.
            if (isNull(row.values[f]))
                continue;
            columns.append(m_fields[f].name);
            marks.append(QStringLiteral("?"));
            binds.append(row.values[f]);
        }
        // A row with no values at all inserts a row of defaults.
        QString sql = columns.isEmpty()
                          ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_updateTable)
                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_updateTable, columns.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")));
        // PostgreSQL hands the new number back through RETURNING. Other databases give it through
        // lastInsertId after the insert.
        const bool returning = autoField >= 0 && dialect.kind() == Dialect::Kind::PostgreSQL;
        if (returning)
            sql += QStringLiteral(" RETURNING ") + m_fields[size_t(autoField)].name;
        QSqlQuery* q = cache.get(sql);
        if (!q)
            return failRow(i, errorText(cache.error()), false);
        for (qsizetype b = 0; b < binds.size(); ++b)
            q->bindValue(int(b), binds[b]);
        if (!q->exec())
            return failRow(i, errorText(q->lastError()), false);
        if (autoField >= 0) {
            // A row whose new number could not be read would stay in the cache without a key.
            bool failed = false;
            QString readError;
            if (returning && !NextRow(*q, &failed, &readError))
                return failRow(i, failed ? readError : QStringLiteral("没有返回新记录的编号"),
                               false);
            // Example: 5 fields, row index 7, autonumbered field 0 gives cell 35. acceptBatch
            // recovers row 35 / 5 = 7 and field 35 % 5 = 0.
            numbered.emplace_back(i * m_fields.size() + size_t(autoField),
                                  returning ? q->value(0) : q->lastInsertId());
        }
    }
    return true;
}

// Runs after a successful commit. It stores the issued numbers, drops deleted rows, clears every
// status and pending copy, and renumbers m_order to the compacted m_rows.
void Dataset::acceptBatch(const std::vector<std::pair<size_t, QVariant>>& numbered)
{
    for (const auto& [cell, id] : numbered)
        m_rows[cell / m_fields.size()].values[cell % m_fields.size()] = id;

    // Deleted rows map to -1. m_order holds only visible rows, so each entry gets a real new
    // index.
    std::vector<int> newIndex(m_rows.size(), -1);
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (row.status == RowStatus::Deleted)
            continue;
        row.status = RowStatus::Unchanged;
        row.pending.reset();
        newIndex[i] = int(kept.size());
        kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    for (int& o : m_order)
        o = newIndex[size_t(o)];
    // A reset is sent only when new numbers changed shown values; otherwise the visible values are
    // the same as before.
    if (emitting() && !numbered.empty()) {
        Q_EMIT aboutToReset();
        Q_EMIT reset();
    }
}

// Drops every pending change without touching the database. Inserted rows leave, while modified
// and deleted rows return to their read values. The visible order is rebuilt from scratch.
void Dataset::cancelBatch()
{
    // An open edit is cancelled first, so its buffer is discarded rather than kept as a pending
    // change.
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    if (pendingCount() == 0)
        return;
    if (emitting())
        Q_EMIT aboutToReset();
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    // Deleted rows are kept and become visible again with their original values, because the order
    // below lists every kept row.
    for (Row& row : m_rows) {
        if (row.status == RowStatus::Inserted)
            continue;
        if (row.pending)
            row.values = std::move(row.pending->original);
        row.pending.reset();
        row.status = RowStatus::Unchanged;
        kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    // The order is rebuilt as reading order; the sort, if any, is applied afterwards.
    m_order.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_order[i] = int(i);
    // Before the sort reads it: the current row may have been one of the rows dropped.
    m_current = m_order.empty() ? -1 : std::clamp(m_current, 0, rowCount() - 1);
    // The sort runs without its own signals, because the reset below covers the new order.
    if (!m_sort.isEmpty())
        applySort(false);
    if (emitting()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(m_current);
    }
}

// Restores deleted rows by key. Their current values are read in chunks first; then rows still in
// the database rejoin the order, and rows gone there leave the cache.
bool Dataset::restoreDeleted(const QVariantList& keys)
{
    const int key = fieldIndex(m_keyField);
    if (!isOpen() || key < 0)
        return fail(QStringLiteral("数据集没有可更新的表或主键"));
    // Deleted rows are indexed by the text of their read key. Each one is erased once matched, so
    // a key repeated in `keys` restores its row only once.
    QHash<QString, size_t> deleted;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].status == RowStatus::Deleted)
            deleted.insert(KeyIndex::keyText(originalsOf(m_rows[i])[size_t(key)]), i);
    }
    std::vector<size_t> restored;
    for (const QVariant& k : keys) {
        const auto it = deleted.find(KeyIndex::keyText(k));
        if (it != deleted.end()) {
            restored.push_back(it.value());
            deleted.erase(it);
        }
    }
    if (restored.empty())
        return true;

    // Their values now: the columns of the table read with every row, by key, in chunks.
    const TableDef* table = findTable(m_updateTable);
    std::vector<size_t> read;
    QStringList names;
    for (size_t f = 0; f < m_fields.size(); ++f) {
        if (!m_fields[f].deferred && (!table || table->column(m_fields[f].name))) {
            read.push_back(f);
            names << m_fields[f].name;
        }
    }
    // -1 when the key is not among the columns read (deferred, or unknown to the table). Then
    // nothing read can be matched, and readOk becomes false.
    const qsizetype keyColumn = names.indexOf(m_fields[size_t(key)].name);
    QHash<QString, std::vector<QVariant>> now;
    QString error;
    // At most 500 keys per IN list; 1200 keys take three statements of 500, 500 and 200.
    constexpr size_t kChunk = 500;
    for (size_t first = 0; first < restored.size() && error.isEmpty(); first += kChunk) {
        const size_t count = std::min(kChunk, restored.size() - first);
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // Table and column names are our own constants, never typed text.
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                .arg(names.join(QStringLiteral(", ")), m_updateTable, m_fields[size_t(key)].name,
                     QStringList(qsizetype(count), QStringLiteral("?")).join(u','));
        if (!q.prepare(sql)) {
            error = DriverMessage(q.lastError());
            break;
        }
        for (size_t r = first; r < first + count; ++r)
            q.addBindValue(originalsOf(m_rows[restored[r]])[size_t(key)]);
        if (!q.exec()) {
            error = DriverMessage(q.lastError());
            break;
        }
        // Each result row is stored under its key's text, the same form used to look rows up
        // below.
        ReadAllRows(
            q,
            [&] {
                std::vector<QVariant> values(read.size());
                for (size_t c = 0; c < read.size(); ++c)
                    values[c] = q.value(int(c));
                now.insert(KeyIndex::keyText(values[size_t(keyColumn)]), std::move(values));
            },
            &error);
    }
    const bool readOk = error.isEmpty() && keyColumn >= 0;
    const bool hasDeferred =
        std::any_of(m_fields.begin(), m_fields.end(), [](const Field& f) { return f.deferred; });

    if (emitting())
        Q_EMIT aboutToReset();
    // The current row is remembered by its m_rows index, because restoring and dropping rows shift
    // both the order and the indexes.
    const int currentIndex = m_current >= 0 ? m_order[size_t(m_current)] : -1;
    std::vector<bool> gone(m_rows.size(), false);
    for (size_t i : restored) {
        Row& row = m_rows[i];
        std::vector<QVariant> values = originalsOf(row);
        // When the read failed, rows come back with the values they were read with, and none is
        // treated as gone.
        if (readOk) {
            const auto it = now.constFind(KeyIndex::keyText(values[size_t(key)]));
            if (it == now.cend()) {
                gone[i] = true; // deleted by someone else meanwhile
                continue;
            }
            for (size_t c = 0; c < read.size(); ++c)
                values[read[c]] = it.value()[c];
            // Deferred values are cleared and the row marked unread, so they are fetched again on
            // demand instead of showing stale text.
            if (hasDeferred) {
                for (size_t f = 0; f < m_fields.size(); ++f) {
                    if (m_fields[f].deferred)
                        values[f] = QVariant();
                }
                row.unread = true;
            }
        }
        row.values = std::move(values);
        row.pending.reset();
        row.status = RowStatus::Unchanged;
        // Back among the rows it was read with.
        const auto at = std::find_if(m_order.begin(), m_order.end(),
                                     [i](int index) { return size_t(index) > i; });
        m_order.insert(at, int(i));
    }
    // Rows absent from the database leave m_rows; newIndex maps each old index to its new one, or
    // -1.
    const std::vector<int> newIndex = dropRows(gone, m_order);
    if (!m_sort.isEmpty())
        applySort(false);
    m_current = -1;
    // The previous current row is found again if it survived; otherwise the first row becomes
    // current.
    if (currentIndex >= 0 && newIndex[size_t(currentIndex)] >= 0) {
        const auto it = std::find(m_order.begin(), m_order.end(), newIndex[size_t(currentIndex)]);
        m_current = it == m_order.end() ? -1 : int(it - m_order.begin());
    }
    if (m_current < 0 && !m_order.empty())
        m_current = 0;
    m_bof = m_current <= 0;
    m_eof = m_order.empty();
    if (emitting()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(m_current);
    }
    // A read that returned no error but lacked the key column fails with its own message, after
    // the cache was already updated.
    return readOk || fail(error.isEmpty() ? QStringLiteral("没有主键") : error);
}

// Writes the server batch in chunks, with one statement per chunk of rows of the same shape:
// deletes first, then updates, then inserts. Rows are matched through a VALUES list joined on the
// key, and RETURNING shows which rows each statement reached.
bool Dataset::runServerBatch(std::vector<std::pair<size_t, QVariant>>& numbered)
{
    Q_UNUSED(numbered); // rows the server numbers are written a row at a time
    const int key = fieldIndex(m_keyField);
    const QString& keyName = m_fields[size_t(key)].name;
    QHash<QString, QString> types;
    QString error;
    // Column types, by lower-cased name, become the casts of the VALUES columns; a failure here
    // stops the batch before any write.
    if (!Bulk::ColumnTypes(m_db, m_updateTable, &types, &error)) {
        m_batchError.message = error;
        return fail(error);
    }
    const auto castOf = [&](size_t f) { return types.value(m_fields[f].name.toLower()); };
    // A conflict gets the standard conflict text naming the read key, in place of the message
    // passed in.
    const auto failRow = [&](size_t index, const QString& message, bool conflict) {
        const auto it = std::find(m_order.begin(), m_order.end(), int(index));
        m_batchError.row = it == m_order.end() ? -1 : int(it - m_order.begin());
        m_batchError.key = originalsOf(m_rows[index])[size_t(key)];
        m_batchError.conflict = conflict;
        m_batchError.message =
            conflict
                ? QStringLiteral("记录 %1 已被其他用户修改或删除").arg(m_batchError.key.toString())
                : message;
        return fail(m_batchError.message);
    };

    // Rows whose deferred values were never read are not checked on those.
    std::vector<size_t> readDeletes, unreadDeletes;
    // Updates are grouped by written-columns mask, wherever the rows lie. Inserts form runs of
    // equal masks in adding order; masks A, A, B, A give runs A(2), B(1), A(1).
    std::vector<std::pair<std::vector<bool>, std::vector<size_t>>> updates; // by changed columns
    std::vector<std::pair<std::vector<bool>, std::vector<size_t>>>
        inserts; // runs by filled columns
    std::vector<bool> checked(m_fields.size(), false);
    for (const QString& name : m_concurrencyFields) {
        const int f = fieldIndex(name);
        if (f >= 0 && f != key)
            checked[size_t(f)] = true;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.status == RowStatus::Deleted) {
            (row.unread ? unreadDeletes : readDeletes).push_back(i);
        } else if (row.status == RowStatus::Modified) {
            std::vector<bool> mask = row.pending->changed;
            for (size_t f = 0; f < m_fields.size(); ++f)
                mask[f] = mask[f] && !m_fields[f].autoNumbered;
            if (std::find(mask.begin(), mask.end(), true) == mask.end())
                continue;
            auto it = std::find_if(updates.begin(), updates.end(),
                                   [&](const auto& u) { return u.first == mask; });
            if (it == updates.end())
                it = updates.insert(updates.end(), {mask, {}});
            it->second.push_back(i);
        } else if (row.status == RowStatus::Inserted) {
            std::vector<bool> mask(m_fields.size());
            for (size_t f = 0; f < m_fields.size(); ++f)
                mask[f] = !m_fields[f].autoNumbered && !isNull(row.values[f]);
            // Runs keep the order the rows were added in.
            if (inserts.empty() || inserts.back().first != mask)
                inserts.push_back({mask, {}});
            inserts.back().second.push_back(i);
        }
    }
    const bool numberedInserts = std::any_of(m_fields.begin(), m_fields.end(),
                                             [](const Field& f) { return f.autoNumbered; });
    // Numbered inserts are left to runBatch, which writes them one at a time to learn each number.
    if (numberedInserts)
        inserts.clear();

    int total = int(readDeletes.size() + unreadDeletes.size());
    for (const auto& group : updates)
        total += int(group.second.size());
    for (const auto& group : inserts)
        total += int(group.second.size());
    // Counts the rows of the groups already run, so progress covers the whole batch and not just
    // one group.
    int before = 0;
    const auto progress = [&](int done) { return BusyWork::progress(before + done, total); };

    Bulk::Statements statements(m_db);
    Bulk::Chunks chunks(m_db, true);
    // Runs one kind of change over its rows; false with the batch error set.
    const auto runGroup = [&](const std::vector<size_t>& rows, int parametersPerRow,
                              const Bulk::Chunks::Writer& write) {
        int at = -1;
        QString why;
        const Bulk::Chunks::Outcome outcome = chunks.run(
            int(rows.size()), Bulk::RowsPerChunk(parametersPerRow), write, progress, &at, &why);
        before += int(rows.size());
        if (outcome == Bulk::Chunks::Outcome::Done)
            return true;
        if (chunks.cancelled() || at < 0) {
            m_batchError.message = why;
            m_batchError.cancelled = chunks.cancelled();
            return fail(why);
        }
        return failRow(rows[size_t(at)], why, outcome == Bulk::Chunks::Outcome::Conflict);
    };
    // The keys a statement's RETURNING handed back, as text.
    const auto returnedKeys = [](QSqlQuery& q, QSet<QString>* keys, QString* why) {
        keys->clear();
        return ReadAllRows(
            q, [&] { keys->insert(q.value(0).toString()); }, why);
    };
    const auto keyText = [&](size_t index) {
        return originalsOf(m_rows[index])[size_t(key)].toString();
    };

    // Deletes: every read value must still be there; a row gone already is what was wanted.
    for (const bool unread : {false, true}) {
        const std::vector<size_t>& deletes = unread ? unreadDeletes : readDeletes;
        if (deletes.empty())
            continue;
        QStringList casts, names, where{QStringLiteral("t.%1 = v.o%2").arg(keyName).arg(key)};
        for (size_t f = 0; f < m_fields.size(); ++f) {
            casts.append(castOf(f));
            names.append(QStringLiteral("o%1").arg(f));
            if (int(f) != key && !(unread && m_fields[f].deferred))
                where.append(
                    QStringLiteral("t.%1 IS NOT DISTINCT FROM v.o%2").arg(m_fields[f].name).arg(f));
        }
        const auto write = [&](int first, int count, int* at, QString* why) {
            QSqlQuery* q = statements.get(
                QStringLiteral("DELETE FROM %1 AS t USING (VALUES %2) AS v(%3) WHERE %4 "
                               "RETURNING v.o%5")
                    .arg(m_updateTable, Bulk::ValuesRows(casts, count), names.join(u','),
                         where.join(QStringLiteral(" AND ")))
                    .arg(key));
            if (!q) {
                *why = statements.error();
                return Bulk::Chunks::Outcome::Failed;
            }
            // Binds are row-major over all fields, which is why the group is run with field count
            // parameters per row.
            int b = 0;
            for (int r = first; r < first + count; ++r) {
                for (const QVariant& v : originalsOf(m_rows[deletes[size_t(r)]]))
                    q->bindValue(b++, v);
            }
            QSet<QString> gone;
            if (!q->exec() || !returnedKeys(*q, &gone, why)) {
                if (why->isEmpty())
                    *why = DriverMessage(q->lastError());
                return Bulk::Chunks::Outcome::Failed;
            }
            // Rows the DELETE did not reach are either gone already or changed; the lookup below
            // separates them.
            std::vector<int> missing;
            for (int r = first; r < first + count; ++r) {
                if (!gone.contains(keyText(deletes[size_t(r)])))
                    missing.push_back(r);
            }
            if (missing.empty())
                return Bulk::Chunks::Outcome::Done;
            QSqlQuery* there = statements.get(
                QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3)")
                    .arg(keyName, m_updateTable,
                         QStringList(qsizetype(missing.size()), QStringLiteral("?")).join(u',')));
            if (!there) {
                *why = statements.error();
                return Bulk::Chunks::Outcome::Failed;
            }
            for (size_t m = 0; m < missing.size(); ++m)
                there->bindValue(int(m),
                                 originalsOf(m_rows[deletes[size_t(missing[m])]])[size_t(key)]);
            QSet<QString> present;
            if (!there->exec() || !returnedKeys(*there, &present, why)) {
                if (why->isEmpty())
                    *why = DriverMessage(there->lastError());
                return Bulk::Chunks::Outcome::Failed;
            }
            // The first missing row that still exists is a conflict; missing rows that are gone
            // count as deleted.
            for (int r : missing) {
                if (present.contains(keyText(deletes[size_t(r)]))) {
                    *at = r;
                    return Bulk::Chunks::Outcome::Conflict;
                }
            }
            return Bulk::Chunks::Outcome::Done;
        };
        if (!runGroup(deletes, int(m_fields.size()), write))
            return false;
    }

    // Updates: one statement per chunk of rows changing the same columns; the changed (and
    // concurrency) columns must still hold what was read.
    for (const auto& [mask, rows] : updates) {
        // Each VALUES row is k (the read key), then n<f> for each written column, then o<f> for
        // each changed or checked non-key column. Example (total changed, price checked): k, n3,
        // o2, o3.
        QStringList casts{castOf(size_t(key))}, names{QStringLiteral("k")}, set,
            where{QStringLiteral("t.%1 = v.k").arg(keyName)};
        std::vector<size_t> newCols, oldCols;
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (!mask[f])
                continue;
            newCols.push_back(f);
            casts.append(castOf(f));
            names.append(QStringLiteral("n%1").arg(f));
            set.append(QStringLiteral("%1 = v.n%2").arg(m_fields[f].name).arg(f));
        }
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (!(mask[f] || checked[f]) || int(f) == key)
                continue;
            oldCols.push_back(f);
            casts.append(castOf(f));
            names.append(QStringLiteral("o%1").arg(f));
            where.append(
                QStringLiteral("t.%1 IS NOT DISTINCT FROM v.o%2").arg(m_fields[f].name).arg(f));
        }
        const auto write = [&](int first, int count, int* at, QString* why) {
            QSqlQuery* q = statements.get(
                QStringLiteral("UPDATE %1 AS t SET %2 FROM (VALUES %3) AS v(%4) WHERE %5 "
                               "RETURNING v.k")
                    .arg(m_updateTable, set.join(QStringLiteral(", ")),
                         Bulk::ValuesRows(casts, count), names.join(u','),
                         where.join(QStringLiteral(" AND "))));
            if (!q) {
                *why = statements.error();
                return Bulk::Chunks::Outcome::Failed;
            }
            // Bind order per row matches those names: original key, new values, then originals.
            int b = 0;
            for (int r = first; r < first + count; ++r) {
                const Row& row = m_rows[rows[size_t(r)]];
                const std::vector<QVariant>& orig = row.pending->original;
                q->bindValue(b++, orig[size_t(key)]);
                for (size_t f : newCols)
                    q->bindValue(b++, row.values[f]);
                for (size_t f : oldCols)
                    q->bindValue(b++, orig[f]);
            }
            QSet<QString> written;
            if (!q->exec() || !returnedKeys(*q, &written, why)) {
                if (why->isEmpty())
                    *why = DriverMessage(q->lastError());
                return Bulk::Chunks::Outcome::Failed;
            }
            // A row missing from RETURNING did not match its key and compared columns, so the
            // first such row is reported as a conflict.
            for (int r = first; r < first + count; ++r) {
                if (!written.contains(keyText(rows[size_t(r)]))) {
                    *at = r;
                    return Bulk::Chunks::Outcome::Conflict;
                }
            }
            return Bulk::Chunks::Outcome::Done;
        };
        // Parameters per row equal the VALUES columns: one key, plus the new values, plus the
        // compared originals.
        if (!runGroup(rows, int(casts.size()), write))
            return false;
    }

    // Inserts: multi-row, the columns that hold a value; the rest take their defaults.
    for (const auto& [mask, rows] : inserts) {
        QStringList columns, casts;
        std::vector<size_t> cols;
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (!mask[f])
                continue;
            cols.push_back(f);
            columns.append(m_fields[f].name);
            casts.append(castOf(f));
        }
        // Inserts carry no conflict check, so no failing row is reported and an error fails the
        // whole group.
        const auto write = [&](int first, int count, int*, QString* why) {
            // A run with no filled columns inserts `count` rows of defaults with no parameters;
            // the column list of the SELECT is empty.
            QSqlQuery* q = statements.get(
                columns.isEmpty()
                    ? QStringLiteral("INSERT INTO %1 SELECT FROM generate_series(1, %2)")
                          .arg(m_updateTable)
                          .arg(count)
                    : QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                          .arg(m_updateTable, columns.join(QStringLiteral(", ")),
                               Bulk::ValuesRows(casts, count)));
            if (!q) {
                *why = statements.error();
                return Bulk::Chunks::Outcome::Failed;
            }
            int b = 0;
            for (int r = first; r < first + count; ++r) {
                for (size_t f : cols)
                    q->bindValue(b++, m_rows[rows[size_t(r)]].values[f]);
            }
            if (!q->exec()) {
                *why = DriverMessage(q->lastError());
                return Bulk::Chunks::Outcome::Failed;
            }
            return Bulk::Chunks::Outcome::Done;
        };
        // The defaults-only form binds nothing, so at least one parameter per row is assumed when
        // sizing its chunks.
        if (!runGroup(rows, std::max(int(cols.size()), 1), write))
            return false;
    }
    return true;
}
