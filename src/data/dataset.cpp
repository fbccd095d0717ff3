/*
 * Holds the rows of one SQL SELECT in memory, with a current row, a Browse, Edit or Insert state,
 * and per-row change marks kept for a later batch write. After setConnection and setSql, open()
 * runs the statement, builds the field list (taking names and varchar sizes from the schema where
 * the table is known), reads every row and hands them to adoptRows. Visible positions reach the
 * stored rows only through m_order, so sorting and deleting rearrange that vector while m_rows
 * keeps each row's identity. Edits go to m_buffer and reach the row only at post(), which keeps
 * the values as read in the row's Pending record. Deferred columns are left out of the statement
 * and read one row at a time by key when first needed.
 */
#include "dataset.h"

#include "core/busy_work.h"
#include "core/gbk_text.h"
#include "core/grid_values.h"
#include "data/dialect.h"
#include "data/query_rows.h"
#include "data/schema.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using GridValues::isNull;

bool isNumeric(const QVariant& v)
{
    return GridValues::isNumber(v);
}

// Equality used both to decide whether a posted edit changed a cell and by locate. Two nulls are
// equal, and a null never equals a value. Numbers compare as doubles. A value of another type uses
// QVariant equality, and anything else is compared by its string.
bool sameValueImpl(const QVariant& a, const QVariant& b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    if (isNumeric(a) && isNumeric(b))
        return a.toDouble() == b.toDouble();
    // A number against a non-number parses the trimmed text of the other side, so 5 matches " 5.0
    // " while 5 and "abc" do not match.
    if (isNumeric(a) != isNumeric(b)) {
        bool ok = false;
        const double other = (isNumeric(a) ? b : a).toString().trimmed().toDouble(&ok);
        return ok && other == (isNumeric(a) ? a : b).toDouble();
    }
    if (a.metaType() == b.metaType())
        return a == b;
    return a.toString() == b.toString();
}

// Lexicographic byte order that returns -1, 0 or 1. memcmp compares the common prefix as unsigned
// bytes, and a tie goes to the shorter array, so "ab" comes before "abc".
int compareBytes(const QByteArray& x, const QByteArray& y)
{
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Texts in the order of their GBK bytes. GBK keeps ASCII as it is and starts every other
// character with a byte above 0x7F, so both orders agree up to the first pair of differing
// characters that are both not ASCII; only then are the rest of the two texts converted.
int compareGbkText(QStringView a, QStringView b)
{
    // The first position where the texts differ; if one text ends there, it is a prefix of the
    // other and goes first.
    const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (pa == a.end() || pb == b.end())
        return pa != a.end() ? 1 : (pb != b.end() ? -1 : 0);
    // If either differing character is ASCII, its code unit and its GBK byte both stay below 0x80
    // while the other side's are at or above it, so the code units decide.
    if (pa->unicode() < 0x80 || pb->unicode() < 0x80)
        return *pa < *pb ? -1 : 1;
    // The shared prefix encodes to the same bytes on both sides, so only the tails from the first
    // difference are converted.
    qsizetype i = pa - a.begin();
    if (i > 0 && a[i - 1].isHighSurrogate())
        --i; // the pair differs in its second half: convert it whole
    return compareBytes(toGbk(a.mid(i)), toGbk(b.mid(i)));
}

// Whether a text is a whole number written in digits only ("07", "2026000001").
bool isDigitText(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A cell as the sort sees it: NULL first, numbers by value, date-times by time, the rest by
// their GBK bytes (which puts common Chinese characters in pinyin order). A text column whose
// every text is digits sorts by the numbers they write ("9" before "10").
class SortValue
{
public:
    // Classifies the cell once, testing in this order, so a text in a digits column becomes Digits
    // before the number test. A value that fits no test stays Other. Only a pointer to the
    // QVariant is kept, so the cell must outlive this object.
    explicit SortValue(const QVariant& value, bool digits = false) : m_value(&value)
    {
        if (isNull(value)) {
            m_kind = Kind::Null;
        } else if (digits && value.metaType().id() == QMetaType::QString) {
            m_kind = Kind::Digits;
            m_text = *static_cast<const QString*>(value.constData());
            // Drops leading zeros but keeps the last character, so "007" becomes "7" and "000"
            // becomes "0", and equal numbers end up with equal texts.
            while (m_text.size() > 1 && m_text.front() == u'0')
                m_text = m_text.mid(1);
        } else if (isNumeric(value)) {
            m_kind = Kind::Number;
            m_number = value.toDouble();
        } else if (value.metaType().id() == QMetaType::QDateTime) {
            m_kind = Kind::DateTime;
        } else if (value.metaType().id() == QMetaType::QString) {
            m_kind = Kind::Text;
            m_text = *static_cast<const QString*>(value.constData());
        }
    }

    // Null sorts below everything and equals only null. Each same-kind pair uses its own order.
    // Any mixed pair falls back to the GBK bytes of both strings, so the number 10 against the
    // text "9" compares "10" with "9" and goes first.
    int compare(const SortValue& other) const
    {
        if (m_kind == Kind::Null || other.m_kind == Kind::Null)
            return m_kind == other.m_kind ? 0 : (m_kind == Kind::Null ? -1 : 1);
        if (m_kind == Kind::Number && other.m_kind == Kind::Number)
            return m_number < other.m_number ? -1 : (m_number > other.m_number ? 1 : 0);
        if (m_kind == Kind::DateTime && other.m_kind == Kind::DateTime) {
            const QDateTime x = m_value->toDateTime(), y = other.m_value->toDateTime();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        if (m_kind == Kind::Text && other.m_kind == Kind::Text)
            return compareGbkText(m_text, other.m_text);
        if (m_kind == Kind::Digits && other.m_kind == Kind::Digits) {
            // Without leading zeros, a longer number is the larger one.
            if (m_text.size() != other.m_text.size())
                return m_text.size() < other.m_text.size() ? -1 : 1;
            // At equal length, character order is numeric order: "12" comes before "19".
            const int c = m_text.compare(other.m_text);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return compareBytes(toGbk(m_value->toString()), toGbk(other.m_value->toString()));
    }

private:
    enum class Kind : quint8 { Null, Number, DateTime, Text, Digits, Other };

    // The cell itself, read again for date-times and for mixed pairs instead of being stored in
    // another form.
    const QVariant* m_value;
    QStringView m_text; // into the cell's own text, which outlives the sort
    Kind m_kind = Kind::Other;
    double m_number = 0;
};

// Takes the first name after a FROM keyword, allowing an opening bracket, so "select * from
// [stock] s" gives "stock". Returns an empty text when no FROM matches. Only the first match
// counts.
QString tableOfSelect(const QString& sql)
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

Dataset::Dataset(QObject* parent) : QObject(parent) {}

bool Dataset::sameValue(const QVariant& a, const QVariant& b)
{
    return sameValueImpl(a, b);
}

Dataset::~Dataset() = default;

void Dataset::setConnection(const QSqlDatabase& db, const Dialect* dialect)
{
    m_db = db;
    m_dialect = dialect;
}

// Takes effect at the next open(); the values are bound by position in list order.
void Dataset::setSql(const QString& sql, const QVariantList& bindValues)
{
    m_sql = sql;
    m_binds = bindValues;
}

// Leaving either value empty lets open() fill it in: the table from the statement's FROM and the
// key from the schema's primary key.
void Dataset::setUpdateTable(const QString& table, const QString& keyField)
{
    m_updateTable = table;
    m_keyField = keyField;
}

// Keeps the message and returns false, so each failing path can end with return fail(...).
bool Dataset::fail(const QString& message)
{
    m_lastError = message;
    return false;
}

// Emits stateChanged only on a real change and only while emitting() allows it.
void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (emitting())
        Q_EMIT stateChanged(state);
}

// Closes first, so on any failure below the dataset stays closed with the message kept. On
// success, the update table and key it filled stay set and are reused by the next open, because
// close() leaves them alone.
bool Dataset::open()
{
    close();
    m_lastError.clear();
    if (!m_db.isOpen())
        return fail(QStringLiteral("数据库没有连接"));
    if (m_updateTable.isEmpty())
        m_updateTable = tableOfSelect(m_sql);
    const TableDef* table = findTable(m_updateTable);
    if (m_keyField.isEmpty() && table && table->primaryKey)
        m_keyField = QLatin1String(table->primaryKey);
    // The columns the statement leaves out, as the table has them; asked before the rows are
    // read, while the connection has no other result pending.
    QSqlRecord whole;
    if (!m_deferredNames.isEmpty()) {
        if (m_updateTable.isEmpty() || m_keyField.isEmpty())
            return fail(QStringLiteral("数据集没有可更新的表或主键"));
        QSqlQuery columns(m_db);
        // The table is our own constant, never typed text.
        if (!columns.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(m_updateTable)))
            return fail(DriverMessage(columns.lastError()));
        whole = columns.record();
    }

    QSqlQuery q(m_db);
    // The rows are read once, front to back.
    q.setForwardOnly(true);
    if (!q.prepare(m_sql))
        return fail(DriverMessage(q.lastError()));
    for (const QVariant& v : std::as_const(m_binds))
        q.addBindValue(v);
    if (!q.exec())
        return fail(DriverMessage(q.lastError()));
    // A statement that ran but returned no result set, such as an UPDATE, is refused.
    if (!q.isSelect())
        return fail(QStringLiteral("没有返回的数据"));

    const QSqlRecord record = q.record();
    const int n = record.count();
    m_fields.clear();
    m_fields.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Field f;
        f.name = record.fieldName(i);
        f.type = record.field(i).metaType();
        // When the table is in the schema, its columns override the driver's spelling of the name
        // and supply the varchar byte limit and the identity flag. Other columns keep size 0,
        // which valueRefusal treats as having no limit.
        if (const ColumnDef* c = table ? table->column(f.name) : nullptr) {
            f.name = QLatin1String(c->name); // the declared spelling, whatever the engine folds to
            f.size = c->type == ColumnType::Varchar ? c->size : 0;
            f.autoNumbered = c->type == ColumnType::Identity;
        }
        m_fields.push_back(std::move(f));
    }
    // Where each column of the statement goes among the fields.
    std::vector<int> columnOf(static_cast<size_t>(n));
    // columnOf starts as the identity, and addDeferredFields shifts it as it inserts fields, so
    // statement column i lands in field columnOf[i]. For example, statement columns a and c with a
    // deferred b between them in the table give {0, 2}.
    for (int i = 0; i < n; ++i)
        columnOf[size_t(i)] = i;
    const bool deferred = !m_deferredNames.isEmpty();
    if (deferred && !addDeferredFields(whole, &columnOf)) {
        m_fields.clear();
        return false;
    }
    // The width counts the deferred fields as well as the statement's columns.
    const size_t width = m_fields.size();
    // Adopts the field list's spelling of the key, so the SQL and the lookups that follow use it.
    // A key that matches no field is left as given.
    for (Field& f : m_fields) {
        if (f.name.compare(m_keyField, Qt::CaseInsensitive) == 0)
            m_keyField = f.name;
    }
    resolveHooks();

    // All rows or none: a read that fails part way must not pass for the whole table. Read
    // before the views hear of the reset: long reading keeps the windows painted, and they
    // still show the empty dataset meanwhile.
    std::vector<Row> rows;
    QString readError;
    const bool complete = ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            Row row;
            // Deferred rows are made full width, with the deferred cells left null and the row
            // marked unread until fetchInto fills it.
            if (deferred) {
                row.values.resize(width);
                for (int i = 0; i < n; ++i)
                    row.values[size_t(columnOf[size_t(i)])] = q.value(i);
                row.unread = true;
            } else {
                row.values.reserve(size_t(n));
                for (int i = 0; i < n; ++i)
                    row.values.push_back(q.value(i));
            }
            rows.push_back(std::move(row));
        },
        &readError);
    // Nothing read is kept: the fields are cleared and no rows are adopted.
    if (!complete) {
        m_fields.clear();
        return fail(readError);
    }
    adoptRows(std::move(rows));
    return true;
}

// Inserts each deferred column into m_fields at its place in the table's order and keeps columnOf
// pointing at the statement's columns. It fails if a name is missing from the table or is already
// read by the statement; in that case open() clears the fields.
bool Dataset::addDeferredFields(const QSqlRecord& whole, std::vector<int>* columnOf)
{
    // Case-insensitive lookup in the table's own column record; returns -1 when the name is
    // absent.
    const auto position = [&whole](const QString& name) {
        for (int i = 0; i < whole.count(); ++i) {
            if (whole.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    const TableDef* table = findTable(m_updateTable);
    for (const QString& name : std::as_const(m_deferredNames)) {
        const int at = position(name);
        if (at < 0)
            return fail(QStringLiteral("没有字段 %1").arg(name));
        if (fieldIndex(name) >= 0)
            return fail(QStringLiteral("字段 %1 不能既读又缓读").arg(name));
        Field f;
        f.name = whole.fieldName(at);
        f.type = whole.field(at).metaType();
        f.deferred = true;
        if (const ColumnDef* c = table ? table->column(f.name) : nullptr) {
            f.name = QLatin1String(c->name);
            f.size = c->type == ColumnType::Varchar ? c->size : 0;
        }
        // After the last field that comes before it in the table, so the fields keep the
        // table's order (exchange files, "Select *").
        size_t insertAt = 0;
        // With fields a and c and table order a, b, c, deferring b sets insertAt to 1, after a, so
        // c moves to index 2.
        for (size_t k = 0; k < m_fields.size(); ++k) {
            const int p = position(m_fields[k].name);
            if (p >= 0 && p < at)
                insertAt = k + 1;
        }
        m_fields.insert(m_fields.begin() + qsizetype(insertAt), std::move(f));
        // Statement columns at or after the insertion point move one place to the right.
        for (int& c : *columnOf) {
            if (c >= int(insertAt))
                ++c;
        }
    }
    return true;
}

// A row outside the visible range counts as fetched, so callers do nothing for it. The row is a
// visible position, mapped through m_order.
bool Dataset::isFetched(int row) const
{
    return row < 0 || row >= rowCount() || !m_rows[size_t(m_order[size_t(row)])].unread;
}

bool Dataset::fetchDeferred(int row)
{
    if (isFetched(row))
        return true;
    QSqlQuery query(m_db);
    return fetchInto(query, row);
}

// One query object is reused, so fetchInto prepares the statement only once for all rows. The loop
// stops at the first failure and leaves the rows after it unread.
bool Dataset::fetchAllDeferred()
{
    QSqlQuery query(m_db);
    for (int r = 0; r < rowCount(); ++r) {
        if (isFetched(r))
            continue;
        BusyWork::tick();
        if (!fetchInto(query, r))
            return false;
    }
    return true;
}

bool Dataset::fetchInto(QSqlQuery& query, int row)
{
    // Collects the deferred fields in field order; result column k of the query belongs to field
    // fields[k].
    std::vector<size_t> fields;
    QStringList names;
    for (size_t f = 0; f < m_fields.size(); ++f) {
        if (m_fields[f].deferred) {
            fields.push_back(f);
            names << m_fields[f].name;
        }
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(names.join(QStringLiteral(", ")), m_updateTable, m_keyField);
    // Prepares only when the text changes, so a reused query keeps its prepared statement from row
    // to row.
    if (query.lastQuery() != sql) {
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            return fail(DriverMessage(query.lastError()));
    }
    Row& r = m_rows[size_t(m_order[size_t(row)])];
    // By the key the row was read with: a key changed in the window is not in the table yet.
    query.addBindValue(originalsOf(r)[size_t(fieldIndex(m_keyField))]);
    if (!query.exec())
        return fail(DriverMessage(query.lastError()));
    bool failed = false;
    QString readError;
    // found is false when no row has the key; failed means the read itself went wrong.
    const bool found = NextRow(query, &failed, &readError);
    if (failed) {
        // Finishing releases the result, so the same query can run again for the next row.
        query.finish();
        return fail(readError);
    }
    // A row another user deleted meanwhile reads as NULL; writing it will tell.
    std::vector<QVariant> values(fields.size());
    for (size_t k = 0; found && k < fields.size(); ++k)
        values[k] = query.value(int(k));
    query.finish();
    // The current row in Edit shows the buffer, so the buffer gets the fetched values too. Rows
    // added by append() are never unread, so Insert needs no such case.
    const bool editing = row == m_current && m_state == State::Edit;
    for (size_t k = 0; k < fields.size(); ++k) {
        const size_t f = fields[k];
        // Unread values are never changed (setting one reads it first): all take the read one.
        if (r.pending)
            r.pending->original[f] = values[k];
        r.values[f] = values[k];
        if (editing)
            m_buffer[f] = values[k];
    }
    r.unread = false;
    return true;
}

// Opens on rows the caller supplies instead of a statement, with no table, key or SQL. Every row
// must have exactly one value per field. The first mismatch clears the fields and fails, and none
// of the rows are kept.
bool Dataset::openOnRows(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows)
{
    close();
    m_lastError.clear();
    m_fields = std::move(fields);
    m_keyField.clear();
    m_updateTable.clear();
    m_sql.clear();
    m_binds.clear();
    resolveHooks();
    std::vector<Row> adopted(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size() != m_fields.size()) {
            m_fields.clear();
            return fail(QStringLiteral("行的字段数不对"));
        }
        adopted[i].values = std::move(rows[i]);
    }
    adoptRows(std::move(adopted));
    return true;
}

// Replaces all rows in one reset. The order starts as the identity, a stored sort is applied
// again, and the first row becomes current with bof set. Views get aboutToReset, reset,
// stateChanged and currentChanged, in that order.
void Dataset::adoptRows(std::vector<Row> rows)
{
    if (emitting())
        Q_EMIT aboutToReset();
    m_rows = std::move(rows);
    m_order.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_order[i] = int(i);
    m_state = State::Browse;
    // The sort sends no signals of its own here: the reset that follows covers the new order.
    if (!m_sort.isEmpty())
        applySort(false);
    m_current = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    if (emitting()) {
        Q_EMIT reset();
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(m_current);
    }
}

// Does nothing when already closed and empty, so repeated closes send no signals. The sort, hooks,
// guards, statement, update table and key all survive a close.
void Dataset::close()
{
    if (m_state == State::Inactive && m_rows.empty())
        return;
    if (emitting())
        Q_EMIT aboutToReset();
    m_rows.clear();
    m_order.clear();
    m_fields.clear();
    m_buffer.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    if (emitting()) {
        Q_EMIT reset();
        Q_EMIT stateChanged(m_state);
    }
}

bool Dataset::refresh()
{
    if (hasPendingChanges())
        return fail(QStringLiteral("有未保存的修改, 不能刷新"));
    return open();
}

// Linear, case-insensitive search where the first match wins; returns -1 when no field has the
// name.
int Dataset::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const Field& f : m_fields)
        names << f.name;
    return names;
}

QVariant Dataset::value(int row, int field) const
{
    return cell(row, field);
}

// Returns a reference. Out of range, it is a static null. For the current row in Edit or Insert,
// it is the buffer, so views show edits not yet posted. Otherwise it is the stored row found
// through m_order. The reference lasts only until the buffer or the rows change.
const QVariant& Dataset::cell(int row, int field) const
{
    static const QVariant none;
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return none;
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        return m_buffer[size_t(field)];
    return m_rows[size_t(m_order[size_t(row)])].values[size_t(field)];
}

// Before any posted change this is the stored value; after one, it is the value as read, kept in
// Pending. Inserted rows have no Pending, so their current values are returned.
QVariant Dataset::originalValue(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return QVariant();
    return originalsOf(m_rows[size_t(m_order[size_t(row)])])[size_t(field)];
}

// Deleted rows are no longer in m_order, so a visible row never reports Deleted here.
Dataset::RowStatus Dataset::rowStatus(int row) const
{
    if (row < 0 || row >= rowCount())
        return RowStatus::Unchanged;
    return m_rows[size_t(m_order[size_t(row)])].status;
}

const std::vector<QVariant>& Dataset::originalsOf(const Row& row) const
{
    return row.pending ? row.pending->original : row.values;
}

void Dataset::setCurrentInternal(int row)
{
    if (m_current == row)
        return;
    m_current = row;
    if (emitting())
        Q_EMIT currentChanged(row);
}

// The callback returns an empty text to allow the move; any other text refuses it and becomes the
// error. Staying on the same row is never checked.
bool Dataset::mayScrollTo(int row)
{
    if (!m_beforeScroll || row == m_current)
        return true;
    const QString refusal = m_beforeScroll();
    return refusal.isEmpty() || fail(refusal);
}

// Clamps the target, so -5 goes to row 0 and a row past the end goes to the last row. The steps
// run in order: row guards (only when the row would change), staying put while editing, the scroll
// callback, then posting the edit. A failed step leaves the current row where it was.
bool Dataset::setCurrentRow(int row)
{
    if (!isOpen() || m_order.empty())
        return false;
    if (std::clamp(row, 0, rowCount() - 1) != m_current && !passRowGuards())
        return false;
    if (m_state == State::Edit || m_state == State::Insert) {
        if (row == m_current)
            return true;
    }
    row = std::clamp(row, 0, rowCount() - 1);
    if (!mayScrollTo(row))
        return false;
    if ((m_state == State::Edit || m_state == State::Insert) && !post())
        return false;
    // bof and eof are cleared on every successful move, even to the first or last row. Only next
    // and prior running off an end, or a reset, set them.
    m_bof = m_eof = false;
    setCurrentInternal(row);
    return true;
}

bool Dataset::next()
{
    // At the last row, or with no rows, sets eof and returns false without moving.
    if (m_order.empty() || m_current >= rowCount() - 1) {
        m_eof = true;
        return false;
    }
    if (!setCurrentRow(m_current + 1))
        return false;
    return true;
}

bool Dataset::prior()
{
    // At the first row, or with no rows, sets bof and returns false without moving.
    if (m_order.empty() || m_current <= 0) {
        m_bof = true;
        return false;
    }
    return setCurrentRow(m_current - 1);
}

QVariant Dataset::fieldValue(QStringView name) const
{
    return fieldValue(fieldIndex(name));
}

QVariant Dataset::fieldValue(int field) const
{
    return value(m_current, field);
}

// Copies the stored row into the buffer. When already editing or inserting it returns true without
// copying, so earlier buffer changes are kept.
bool Dataset::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return true;
    if (!isOpen())
        return fail(QStringLiteral("数据集没有打开"));
    if (m_current < 0)
        return fail(QStringLiteral("没有可修改的记录"));
    m_buffer = m_rows[size_t(m_order[size_t(m_current)])].values;
    setState(State::Edit);
    return true;
}

// Runs the guards, posts any edit, then adds an all-null Inserted row at the end of the visible
// order whatever the sort is. The new row becomes current and the state becomes Insert; cancel()
// removes it again.
bool Dataset::append()
{
    if (!isOpen())
        return fail(QStringLiteral("数据集没有打开"));
    if (!passRowGuards())
        return false;
    if ((m_state == State::Edit || m_state == State::Insert) && !post())
        return false;
    Row row;
    row.values.resize(m_fields.size());
    row.status = RowStatus::Inserted;
    const int visible = rowCount();
    if (emitting())
        Q_EMIT rowAboutToBeInserted(visible);
    m_rows.push_back(std::move(row));
    m_order.push_back(int(m_rows.size()) - 1);
    if (emitting())
        Q_EMIT rowInserted(visible);
    m_buffer = m_rows.back().values;
    m_bof = m_eof = false;
    setCurrentInternal(visible);
    setState(State::Insert);
    return true;
}

bool Dataset::setFieldValue(QStringView name, const QVariant& value)
{
    const int index = fieldIndex(name);
    if (index < 0)
        return fail(QStringLiteral("没有字段 %1").arg(name));
    return setFieldValue(index, value);
}

// Writes only to the buffer; post() moves the buffer into the row.
bool Dataset::setFieldValue(int field, const QVariant& value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        return fail(QStringLiteral("数据集不在编辑状态"));
    if (field < 0 || field >= fieldCount())
        return fail(QStringLiteral("没有这个字段"));
    // An unread value is read before it is replaced: the update checks it against what it was.
    if (m_fields[size_t(field)].deferred && !fetchDeferred(m_current))
        return false;
    m_buffer[size_t(field)] = value;
    if (emitting())
        Q_EMIT rowChanged(m_current);
    // The hook list can be shorter than the fields before hooks are resolved; a missing entry
    // means no hook.
    const FieldHook hook = size_t(field) < m_hooks.size() ? m_hooks[size_t(field)] : FieldHook();
    if (hook && !m_inHook) {
        // A hook may set other fields; their hooks do not fire again from inside it.
        m_inHook = true;
        hook(*this, field);
        m_inHook = false;
    }
    return true;
}

// Returns an empty text to accept the value. Nulls and fields out of range are accepted at once. A
// text with a NUL is refused next. A field with no size accepts anything else. Otherwise the
// value's GBK length must not exceed the size: with size 10, a text measured at 12 bytes is
// refused. An empty name puts the field's own name in the message.
QString Dataset::valueRefusal(int field, const QVariant& value, const QString& name) const
{
    if (field < 0 || field >= fieldCount() || isNull(value))
        return QString();
    const Field& f = m_fields[size_t(field)];
    const QString& shown = name.isEmpty() ? f.name : name;
    // PostgreSQL refuses a NUL in text and SQLite cuts the text there: refused alike.
    if (value.typeId() == QMetaType::QString &&
        static_cast<const QString*>(value.constData())->contains(QChar(0)))
        return QStringLiteral("“%1”的内容含有空字符(NUL), 不能保存").arg(shown);
    if (f.size <= 0)
        return QString();
    const qsizetype bytes = gbkLength(value.toString());
    if (bytes <= f.size)
        return QString();
    return QStringLiteral("“%1”的内容太长: %2 字节, 最多 %3 字节")
        .arg(shown)
        .arg(bytes)
        .arg(f.size);
}

// Stops at the first refused field and leaves its message; on success the message ends empty.
// values must hold at least one entry per field.
bool Dataset::checkSizes(const std::vector<QVariant>& values, QString* message) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        *message = valueRefusal(int(i), values[i]);
        if (!message->isEmpty())
            return false;
    }
    return true;
}

// Checks sizes first, so a refused value leaves the dataset in Edit or Insert with the buffer
// intact. Inserted rows simply take the buffer. The other row kinds are handled below.
bool Dataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return true;
    QString message;
    if (!checkSizes(m_buffer, &message))
        return fail(message);
    Row& row = m_rows[size_t(m_order[size_t(m_current)])];
    // An unchanged row moves its old values into Pending as the originals, with a per-column
    // changed mask, but only if sameValue finds some difference. An edit that changes nothing,
    // such as "5" over a stored 5, leaves the row Unchanged.
    if (row.status == RowStatus::Unchanged) {
        std::vector<bool> changed(m_buffer.size());
        bool any = false;
        for (size_t i = 0; i < m_buffer.size(); ++i) {
            changed[i] = !sameValue(m_buffer[i], row.values[i]);
            any = any || changed[i];
        }
        if (any) {
            row.pending = std::make_unique<Row::Pending>(
                Row::Pending{std::move(row.values), std::move(changed)});
            row.status = RowStatus::Modified;
        }
    } else if (row.status == RowStatus::Modified) {
        // Which columns the batch writes (and checks): those that differ from what was read.
        for (size_t i = 0; i < m_buffer.size(); ++i)
            row.pending->changed[i] = !sameValue(m_buffer[i], row.pending->original[i]);
    }
    row.values = std::move(m_buffer);
    m_buffer.clear();
    setState(State::Browse);
    if (emitting())
        Q_EMIT rowChanged(m_current);
    return true;
}

// In Edit the buffer is dropped and the row is untouched. In Insert the new row is removed from
// both m_order and m_rows, each later m_rows index in m_order moves down by one, and the next row
// becomes current (or the last one, when it was at the end). This assumes the current row is the
// inserted one.
void Dataset::cancel()
{
    if (m_state == State::Edit) {
        m_buffer.clear();
        setState(State::Browse);
        if (emitting())
            Q_EMIT rowChanged(m_current);
    } else if (m_state == State::Insert) {
        m_buffer.clear();
        const int visible = m_current;
        const int index = m_order[size_t(visible)];
        if (emitting())
            Q_EMIT rowAboutToBeRemoved(visible);
        m_order.erase(m_order.begin() + visible);
        m_rows.erase(m_rows.begin() + index);
        for (int& o : m_order) {
            if (o > index)
                --o;
        }
        if (emitting())
            Q_EMIT rowRemoved(visible);
        m_state = State::Browse;
        // Resetting to -1 first makes setCurrentInternal emit even when the new position equals
        // the old one.
        m_current = -1;
        setCurrentInternal(m_order.empty() ? -1 : std::min(visible, rowCount() - 1));
        if (emitting())
            Q_EMIT stateChanged(m_state);
    }
}

// A row being inserted is only cancelled. Otherwise an edit is cancelled, not posted, and the row
// leaves the visible order. A row inserted since reading is removed outright; any other stays in
// m_rows as Deleted for the batch.
bool Dataset::deleteRow()
{
    if (!isOpen() || m_current < 0)
        return fail(QStringLiteral("没有可删除的记录"));
    if (m_state == State::Insert) {
        cancel();
        return true;
    }
    if (m_state == State::Edit)
        cancel();
    const int visible = m_current;
    const int index = m_order[size_t(visible)];
    if (emitting())
        Q_EMIT rowAboutToBeRemoved(visible);
    m_order.erase(m_order.begin() + visible);
    Row& row = m_rows[size_t(index)];
    if (row.status == RowStatus::Inserted) {
        m_rows.erase(m_rows.begin() + index);
        for (int& o : m_order) {
            if (o > index)
                --o;
        }
    } else {
        row.status = RowStatus::Deleted;
    }
    if (emitting())
        Q_EMIT rowRemoved(visible);
    m_current = -1;
    setCurrentInternal(m_order.empty() ? -1 : std::min(visible, rowCount() - 1));
    m_eof = m_order.empty();
    return true;
}

// Takes visible positions in any order and skips entries out of range or repeated. Returns the
// number of rows deleted, or -1 when closed or when the edit cannot be posted. Unlike deleteRow,
// it posts an edit first. Views get one reset. For example, {3, 1, 3, 9} on 5 rows deletes 1 and
// 3, returns 2, and makes row 1 (the old row 2) current.
int Dataset::deleteRows(const std::vector<int>& rows)
{
    if (!isOpen()) {
        fail(QStringLiteral("没有可删除的记录"));
        return -1;
    }
    if ((m_state == State::Edit || m_state == State::Insert) && !post())
        return -1;
    std::vector<bool> doomed(m_order.size(), false);
    int first = rowCount();
    int count = 0;
    for (int r : rows) {
        if (r < 0 || r >= rowCount() || doomed[size_t(r)])
            continue;
        doomed[size_t(r)] = true;
        first = std::min(first, r);
        ++count;
    }
    if (count == 0)
        return 0;
    if (emitting())
        Q_EMIT aboutToReset();
    // Rows added since reading disappear; the others stay as deletions for the batch.
    std::vector<bool> dropped(m_rows.size(), false);
    std::vector<int> kept;
    kept.reserve(m_order.size() - size_t(count));
    for (size_t v = 0; v < m_order.size(); ++v) {
        const int index = m_order[v];
        if (!doomed[v]) {
            kept.push_back(index);
        } else if (m_rows[size_t(index)].status == RowStatus::Inserted) {
            dropped[size_t(index)] = true;
        } else {
            m_rows[size_t(index)].status = RowStatus::Deleted;
        }
    }
    // Compacts m_rows and rewrites kept from old to new indices, since dropped rows shift the ones
    // after them.
    dropRows(dropped, kept);
    m_order = std::move(kept);
    m_current = m_order.empty() ? -1 : std::min(first, rowCount() - 1);
    m_eof = m_order.empty();
    if (emitting()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(m_current);
    }
    return count;
}

// Searches the visible rows from the top in the current order, and the first match becomes
// current; with no match it returns false without moving. With either flag set, two non-null
// values compare as text (partial means a prefix). Otherwise, or when either side is null,
// sameValue decides, so 7 finds "7". The search reads stored values, and the edit is posted before
// it so they agree with what is shown.
bool Dataset::locate(QStringView field, const QVariant& value, bool caseInsensitive, bool partial)
{
    const int f = fieldIndex(field);
    if (f < 0 || !isOpen())
        return false;
    if (!passRowGuards())
        return false;
    if ((m_state == State::Edit || m_state == State::Insert) && !post())
        return false;
    const bool textual = caseInsensitive || partial;
    const QString wanted = value.toString();
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant& v = m_rows[size_t(m_order[size_t(r)])].values[size_t(f)];
        bool match;
        if (textual && !isNull(v) && !isNull(value)) {
            const QString have = v.toString();
            const Qt::CaseSensitivity cs =
                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            match = partial ? have.startsWith(wanted, cs) : have.compare(wanted, cs) == 0;
        } else {
            match = sameValue(v, value);
        }
        if (match) {
            if (!mayScrollTo(r))
                return false;
            m_bof = m_eof = false;
            setCurrentInternal(r);
            return true;
        }
    }
    return false;
}

// Keeps the text even when closed, so the next open applies it. The text is a comma list of field
// names, each optionally followed by DESC, as in "name, total desc".
bool Dataset::setSort(const QString& sort)
{
    m_sort = sort.trimmed();
    if (!isOpen())
        return true;
    if (!passRowGuards())
        return false;
    if ((m_state == State::Edit || m_state == State::Insert) && !post())
        return false;
    if (m_sort.isEmpty())
        return true; // keeps the rows where they are, as a cleared sort does
    applySort();
    return true;
}

// Rearranges only m_order, so stored rows, their change marks and the current row keep their
// identity; the current row follows its data to its new position. Unknown field names are skipped,
// and with no usable key nothing changes and no signal is sent.
void Dataset::applySort(bool notify)
{
    struct Key
    {
        int field;
        bool descending;
        bool digits; // every text of the column is digits
    };
    std::vector<Key> keys;
    for (const QString& part : m_sort.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(u' ');
        const int f = fieldIndex(words.value(0));
        if (f < 0)
            continue;
        // A column sorts as digits only if it is declared as text and every value in m_rows,
        // deleted rows included, is null or digits-only text. One "12a" makes the whole column
        // sort as text.
        bool digits = m_fields[size_t(f)].type.id() == QMetaType::QString;
        for (size_t r = 0; digits && r < m_rows.size(); ++r) {
            const QVariant& v = m_rows[r].values[size_t(f)];
            digits = isNull(v) || (v.metaType().id() == QMetaType::QString &&
                                   isDigitText(*static_cast<const QString*>(v.constData())));
        }
        keys.push_back(
            {f, words.size() > 1 && words[1].compare(u"DESC", Qt::CaseInsensitive) == 0, digits});
    }
    if (keys.empty())
        return;
    notify = notify && emitting();
    if (notify)
        Q_EMIT orderAboutToChange();
    const int currentIndex = m_current >= 0 ? m_order[size_t(m_current)] : -1;
    std::vector<int> before = m_order;
    // Whether row a (an index into m_rows) goes before row b; cell(k, row) is its cell of key k.
    const auto byKeys = [&keys](auto cell) {
        return [&keys, cell](int a, int b) {
            for (size_t k = 0; k < keys.size(); ++k) {
                const int c = cell(k, a).compare(cell(k, b));
                if (c != 0)
                    return keys[k].descending ? c > 0 : c < 0;
            }
            return false;
        };
    };
    // Rows read in the wanted order (the query's ORDER BY) need one pass, not a sort.
    const auto cellAt = [this, &keys](size_t k, int row) {
        return SortValue(m_rows[size_t(row)].values[size_t(keys[k].field)], keys[k].digits);
    };
    // When the rows are already in order, the sort and the building of every cell's sort value are
    // both skipped.
    if (!std::is_sorted(m_order.begin(), m_order.end(), byKeys(cellAt))) {
        // Each cell's sort value made once, not once per comparison.
        std::vector<std::vector<SortValue>> cells(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            cells[k].reserve(m_rows.size());
            for (const Row& row : m_rows)
                cells[k].emplace_back(row.values[size_t(keys[k].field)], keys[k].digits);
        }
        const auto madeCell = [&cells](size_t k, int row) -> const SortValue& {
            return cells[k][size_t(row)];
        };
        std::stable_sort(m_order.begin(), m_order.end(), byKeys(madeCell));
    }
    // oldToNew gives each old visible position its new one. For example, before {2, 0, 1} and
    // after {0, 1, 2} give {2, 0, 1}.
    std::vector<int> newPosition(m_rows.size(), -1);
    for (size_t i = 0; i < m_order.size(); ++i)
        newPosition[size_t(m_order[i])] = int(i);
    std::vector<int> oldToNew(before.size());
    for (size_t i = 0; i < before.size(); ++i)
        oldToNew[i] = newPosition[size_t(before[i])];
    if (currentIndex >= 0)
        m_current = newPosition[size_t(currentIndex)];
    if (notify) {
        Q_EMIT orderChanged(oldToNew);
        Q_EMIT currentChanged(m_current);
    }
}

// Deleted rows count too, even though they are no longer visible.
bool Dataset::hasPendingChanges() const
{
    return pendingCount() > 0 || m_state == State::Edit || m_state == State::Insert;
}

int Dataset::pendingCount() const
{
    int n = 0;
    for (const Row& row : m_rows)
        n += row.status != RowStatus::Unchanged ? 1 : 0;
    return n;
}

// Hooks are kept by name and resolved again after each open, because the fields change. Among
// hooks on the same name, the one added last wins.
void Dataset::setFieldHook(QStringView field, FieldHook hook)
{
    m_namedHooks.emplace_back(field.toString(), std::move(hook));
    resolveHooks();
}

void Dataset::clearFieldHooks()
{
    m_namedHooks.clear();
    m_hooks.clear();
}

void Dataset::resolveHooks()
{
    m_hooks.assign(m_fields.size(), FieldHook());
    for (const auto& [name, hook] : m_namedHooks) {
        const int f = fieldIndex(name);
        if (f >= 0)
            m_hooks[size_t(f)] = hook;
    }
}

// Guards are kept under their owner, so removeRowGuards drops all of one owner's guards at once.
void Dataset::addRowGuard(const QObject* owner, RowGuard guard)
{
    m_rowGuards.emplace_back(owner, std::move(guard));
}

void Dataset::removeRowGuards(const QObject* owner)
{
    std::erase_if(m_rowGuards, [owner](const auto& g) { return g.first == owner; });
}

// Runs the guards in order and stops at the first one that returns false, because &&
// short-circuits. A call made while guards are running passes at once.
bool Dataset::passRowGuards()
{
    if (m_guarding || m_rowGuards.empty())
        return true;
    // A guard writes through the model, which comes back here: once is enough.
    m_guarding = true;
    bool ok = true;
    const auto guards = m_rowGuards; // a guard may remove itself
    for (const auto& g : guards)
        ok = ok && g.second();
    m_guarding = false;
    return ok;
}

// Calls nest: each one needs a matching enableControls.
void Dataset::disableControls()
{
    ++m_disabled;
}

// Extra calls are ignored. Only the last matching call emits, and it sends a full reset along with
// the state and the current row, because views missed every signal while disabled.
void Dataset::enableControls()
{
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0) {
        Q_EMIT aboutToReset();
        Q_EMIT reset();
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(m_current);
    }
}

// Compacts m_rows in place, keeping the kept rows in their relative order, and rewrites order from
// old to new indices; order must hold no dropped index. Returns old-to-new with -1 for dropped
// rows: dropping {false, true, false} gives {0, -1, 1}.
std::vector<int> Dataset::dropRows(const std::vector<bool>& drop, std::vector<int>& order)
{
    std::vector<int> newIndex(m_rows.size(), -1);
    size_t next = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (drop[i])
            continue;
        newIndex[i] = int(next);
        if (next != i)
            m_rows[next] = std::move(m_rows[i]);
        ++next;
    }
    m_rows.resize(next);
    for (int& index : order)
        index = newIndex[size_t(index)];
    return newIndex;
}
