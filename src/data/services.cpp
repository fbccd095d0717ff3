/*
 * Wraps the data module's datasets and connection so that queries open, and statements run, under
 * a busy notice, and field edits and row deletions are written through the dataset. Next keys and
 * codes come from the largest whole-number key among a dataset's rows, not from a query on the
 * table. Also holds number, date and text helpers for rounding, minute.second values, padding,
 * date parsing and score limits. The indicator limits reuse the module's shared QADO dataset, so
 * reading one replaces whatever QADO held.
 */
#include "services.h"

#include "core/busy_work.h"
#include "core/current_operator.h"
#include "core/messages.h"
#include "core/strict_number.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
double limitOf(const char* column, const QString& code)
{
    // No data module, a failed query or no row for the code all give 0, so a limit of 0 cannot be
    // told apart from a missing one.
    TFDM* dm = TFDM::instance();
    if (!dm)
        return 0;
    if (!OpenBoundQuery(
            *dm->QADO,
            QStringLiteral("Select %1 from ZBLBB where ZBBM=?").arg(QLatin1String(column)),
            QVariantList{code}) ||
        dm->QADO->isEmpty())
        return 0;
    dm->QADO->first();
    return dm->QADO->fieldValue(0).toDouble();
}
} // namespace

bool OpenQuery(Dataset& query, const QString& sql, const QString& waitText)
{
    return OpenBoundQuery(query, sql, QVariantList(), waitText);
}

bool OpenBoundQuery(Dataset& query, const QString& sql, const QVariantList& binds,
                    const QString& waitText)
{
    const QString text = sql.trimmed();
    if (text.isEmpty())
        return false;
    // The notice lives until the function returns, so it covers the open.
    const BusyWork notice(waitText, BusyWork::Notice::AtOnce);
    query.close();
    // Clears any update table left by an earlier statement on this reused dataset before the new
    // SQL is set.
    query.setUpdateTable(QString());
    query.setSql(text, binds);
    return query.open();
}

bool ExecQuery(Dataset& query, const QString& sql, const QString& waitText)
{
    const QString text = sql.trimmed();
    if (text.isEmpty())
        return false;
    // The dataset only records the statement text. The statement runs on the module's connection
    // with no bound values, and false is returned when there is no module.
    query.close();
    query.setSql(text);
    TFDM* dm = TFDM::instance();
    return dm && ExecCommand(dm->DBConn(), text, waitText);
}

bool ExecCommand(QSqlDatabase db, const QString& sql, const QString& waitText,
                 const QVariantList& binds)
{
    const QString text = sql.trimmed();
    if (text.isEmpty())
        return false;
    const BusyWork notice(waitText, BusyWork::Notice::AtOnce);
    // Each call uses a new query on the given connection, so nothing from a previous statement
    // carries over.
    QSqlQuery q(db);
    if (!q.prepare(text))
        return false;
    for (const QVariant& v : binds)
        q.addBindValue(v);
    return q.exec();
}

bool ExecCommandList(QSqlDatabase db, const QStringList& statements, const QString& errorText)
{
    for (const QString& statement : statements) {
        // Stops at the first statement that fails. Statements already run are not undone here.
        if (!ExecCommand(db, statement)) {
            if (!errorText.isEmpty())
                ShowErrorMessage(errorText);
            return false;
        }
    }
    return true;
}

bool SetFieldValueByName(Dataset& query, const QString& field, const QVariant& value)
{
    const bool wasEditing =
        query.state() == Dataset::State::Edit || query.state() == Dataset::State::Insert;
    if (!wasEditing && !query.edit())
        return false;
    // Inside an edit or insert already begun, the value is only set. Posting is left to whoever
    // began it.
    if (wasEditing)
        return query.setFieldValue(field, value);
    // Otherwise the single change is posted at once, and a failed set or post cancels the edit.
    if (query.setFieldValue(field, value) && query.post())
        return true;
    query.cancel(); // lastError keeps the reason
    return false;
}

QString FieldValuesRefusal(const Dataset& dataset,
                           const QList<std::pair<QString, QVariant>>& values)
{
    // The caption for the refusal comes from the schema label of the dataset's update table, when
    // the table and column are known. The first refused value decides the message.
    const TableDef* table = findTable(dataset.updateTable());
    for (const auto& [name, value] : values) {
        const int field = dataset.fieldIndex(name);
        if (field < 0)
            return QStringLiteral("没有字段 %1").arg(name);
        const ColumnDef* column = table ? table->column(dataset.field(field).name) : nullptr;
        const QString caption =
            column && column->label ? QString::fromUtf8(column->label) : QString();
        if (QString why = dataset.valueRefusal(field, value, caption); !why.isEmpty())
            return why;
    }
    return QString();
}

bool DeleteRowsAndWrite(Dataset& dataset, const std::vector<int>& rows, QString* why)
{
    // The keys as read: the rows are found by them again if the write fails.
    const int key = dataset.fieldIndex(dataset.keyField());
    // Original values are used, not current ones, so rows edited before the delete are still found
    // by the key they were read with.
    QVariantList keys;
    for (int r : rows)
        keys.append(dataset.originalValue(r, key));
    dataset.disableControls();
    const int deleted = dataset.deleteRows(rows);
    dataset.enableControls();
    if (deleted < 0) {
        *why = dataset.lastError();
        return false;
    }
    // A failed batch write brings the deleted rows back by those keys, so the dataset matches the
    // database again.
    if (dataset.updateBatch())
        return true;
    *why = dataset.batchError().message;
    dataset.restoreDeleted(keys);
    return false;
}

int SetFieldValue(Dataset* dataset, const QString& field, const QVariant& value)
{
    if (!dataset)
        return -1;
    // Maps success to 1 and failure to -1, which callers test against 1.
    return SetFieldValueByName(*dataset, field, value) ? 1 : -1;
}

QString LookupFieldText(const QVariant& value, const Dataset& dataset, const QString& resultField,
                        const QString& keyField)
{
    const int key = dataset.fieldIndex(keyField);
    const int result = dataset.fieldIndex(resultField);
    if (key < 0 || result < 0)
        return QString();
    // Linear scan; the first matching row wins, and no match gives an empty text.
    for (int r = 0; r < dataset.rowCount(); ++r) {
        if (Dataset::sameValue(dataset.value(r, key), value))
            return dataset.value(r, result).toString();
    }
    return QString();
}

namespace {
// A key as a whole number: integer columns, whole doubles, and texts of digits.
bool wholeKey(const QVariant& value, qint64& number, int& width)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        number = value.toLongLong();
        // The width is the digit count of the number, so integer columns never contribute leading
        // zeros.
        width = int(QString::number(number).size());
        return true;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Fractions, infinities and values of 9e18 or more are refused, so the cast to qint64
        // cannot overflow.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) >= 9e18)
            return false;
        number = qint64(d);
        width = int(QString::number(number).size());
        return true;
    }
    default: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        number = text.toLongLong(&ok);
        // For text the width counts the trimmed text, leading zeros included. "00042" gives 42
        // with width 5.
        width = int(text.size());
        return ok;
    }
    }
}
} // namespace

bool LargestKeyValue(const Dataset& dataset, int field, qint64& largest, int* width)
{
    bool found = false;
    int widest = 0;
    for (int r = 0; field >= 0 && r < dataset.rowCount(); ++r) {
        qint64 number = 0;
        int w = 0;
        if (!wholeKey(dataset.cell(r, field), number, w))
            continue;
        // Cells that are not whole keys are skipped. When none is found, largest is left as the
        // caller passed it, and false is returned.
        largest = found ? std::max(largest, number) : number;
        widest = std::max(widest, w);
        found = true;
    }
    if (width)
        *width = widest;
    return found;
}

int RowWithLargestKey(const Dataset& dataset, int field)
{
    int best = -1;
    qint64 bestNumber = 0;
    bool bestWhole = false;
    for (int r = 0; field >= 0 && r < dataset.rowCount(); ++r) {
        const QVariant& cell = dataset.cell(r, field);
        if (!cell.isValid() || cell.isNull())
            continue;
        qint64 number = 0;
        int width = 0;
        const bool whole = wholeKey(cell, number, width);
        bool larger = best < 0;
        // Two whole keys compare as numbers, so 10 beats 9. If either is not whole, trimmed texts
        // compare instead, where "9" beats "10".
        if (!larger && whole && bestWhole)
            larger = number > bestNumber;
        else if (!larger)
            larger = cell.toString().trimmed() > dataset.cell(best, field).toString().trimmed();
        if (larger) {
            best = r;
            bestNumber = number;
            bestWhole = whole;
        }
    }
    return best;
}

qint64 NextKeyValue(Dataset& dataset, const QString& field, qint64 firstValue)
{
    if (!dataset.isOpen())
        return 0;
    // An open, empty dataset gives firstValue. Rows with no whole key give 0.
    if (dataset.isEmpty())
        return firstValue;
    qint64 largest = 0;
    if (!LargestKeyValue(dataset, dataset.fieldIndex(field), largest))
        return 0;
    return largest + 1;
}

QString NextCodeValue(Dataset& dataset, const QString& field, const QString& firstValue)
{
    if (!dataset.isOpen())
        return QString();
    qint64 largest = 0;
    int width = 0;
    if (!LargestKeyValue(dataset, dataset.fieldIndex(field), largest, &width))
        return firstValue;
    // Keeps the widest width seen, so "00042" is followed by "00043". Without any whole key,
    // firstValue is returned.
    return PadNumber(largest + 1, width, u'0', false);
}

qint64 NextOperIntId(Dataset& dataset, const QString& field, const QString& operNo,
                     qint64 firstValue)
{
    if (!dataset.isOpen())
        return 0;
    const int f = dataset.fieldIndex(field);
    if (f < 0)
        return 0;
    qint64 largest = 0;
    // Once a key of 200000 or more exists, keys simply continue from it.
    if (LargestKeyValue(dataset, f, largest) && largest >= 200000)
        return largest + 1;
    if (operNo.isEmpty())
        return firstValue;
    bool ok = false;
    const qint64 number = operNo.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    // Teacher numbers have six digits: the product needs more than 32 bits.
    return number * 10000 + firstValue;
}

bool NextOperRecordId(Dataset& dataset, const QString& middle, QString& key)
{
    // key is set to the bare prefix first, so it holds something on every failure path.
    const QString prefix = currentOperator().CurOperId + u'.' + middle;
    key = prefix;
    if (!dataset.isOpen())
        return false;
    int next = 1;
    if (!dataset.isEmpty()) {
        const int row = RowWithLargestKey(dataset, dataset.fieldIndex(u"ID"));
        const QString id = dataset.value(row, dataset.fieldIndex(u"ID")).toString();
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // The serial is taken as the four characters from position 14 of the largest ID. Anything
        // other than digits there stops with false.
        const QString serial = id.mid(14, 4);
        if (!digits.match(serial).hasMatch())
            return false;
        next = serial.toInt() + 1;
    }
    if (next > 9999) {
        ShowErrorMessage(
            QStringLiteral("记录编号已用完!\r\n编号 %1 之下已有 9999 条记录, 不能再增加.")
                .arg(prefix));
        return false;
    }
    // The serial is zero-padded to four digits, so serial 7 becomes "0007", and the new row is
    // appended.
    key = prefix + u'.' + QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
    return dataset.append();
}

double RoundValue(int digits, int mode, double value)
{
    const double p = digits <= 0 ? 1.0 : std::pow(10.0, digits);
    // Ties go to the even value: with 0 digits, 2.5 gives 2.
    if (mode == 0)
        return std::nearbyint(value * p) / p; // the default rounding mode ties to even
    if (mode == 1) {
        // Truncates toward zero through the text: digits 2 and value 3.14159 give "314.159", then
        // "314", then 3.14. Without a dot, value is returned unchanged.
        const QString text = QString::number(value * p, 'g', 15);
        const qsizetype dot = text.indexOf(u'.');
        if (dot < 0)
            return value;
        return text.left(dot).toDouble() / p;
    }
    // Any other mode rounds up to a whole number, and digits is not used.
    return std::ceil(value);
}

int MinSecToSeconds(double value)
{
    if (!(value > 0) || !std::isfinite(value))
        return 0;
    // The value is read as minutes.seconds: 3.25 gives 3 minutes 25 seconds, 205. 3.5 becomes
    // "3.50", which gives 50 seconds, 230.
    const QString text = QString::number(value, 'f', 2);
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return 0;
    bool okMin = false, okSec = false;
    const qint64 minutes = text.left(dot).toLongLong(&okMin);
    const int seconds = text.mid(dot + 1, 2).toInt(&okSec);
    // Minutes above INT_MAX/60 would overflow the int result, so they give 0.
    if (!okMin || !okSec || minutes > std::numeric_limits<int>::max() / 60)
        return 0;
    return int(minutes * 60 + seconds);
}

QDate ParseDateText(const QString& text)
{
    const QDate fallback(1988, 8, 8);
    if (text.contains(u'-')) {
        // Text with both a dash and the month character is refused before the pattern is tried.
        if (text.contains(u'月'))
            return fallback;
        static const QRegularExpression ymd(
            QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
        const QRegularExpressionMatch m = ymd.match(text);
        if (!m.hasMatch())
            return fallback;
        // The pattern accepts 1 to 4 year digits and 1 to 2 month and day digits. Impossible days
        // fall back to the fixed date.
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return date.isValid() ? date : fallback;
    }
    // Without a dash, only exactly eight digits (yyyyMMdd) are parsed.
    if (text.size() == 8) {
        static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
        if (!eight.match(text).hasMatch())
            return fallback;
        const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
        return date.isValid() ? date : fallback;
    }
    return fallback;
}

QString PadText(const QString& text, int width, QChar fill, bool cut)
{
    if (width < 0)
        return text;
    // Padding goes on the left: "42" with width 5 and fill '0' gives "00042".
    if (text.size() < width)
        return QString(width - text.size(), fill) + text;
    // With cut, longer text is not shortened but replaced by width fill characters: "12345" with
    // width 3 gives "000".
    if (text.size() > width && cut)
        return QString(width, fill);
    return text;
}

QString PadNumber(qint64 number, int width, QChar fill, bool cut)
{
    return PadText(QString::number(number), width, fill, cut);
}

double IndicatorLowerLimit(const QString& code)
{
    return limitOf("XXZ", code);
}

double IndicatorUpperLimit(const QString& code)
{
    return limitOf("SXZ", code);
}

QString ScoreEditRefusal(const QString& text, double lower, double upper, const QString& detail)
{
    // An empty entry is accepted.
    if (text.isEmpty())
        return QString();
    const std::optional<double> value = ToFiniteNumber(text);
    if (!value)
        return QStringLiteral("录入的成绩中有非法字符!");
    // Both limits are inclusive. detail, when given, follows the message on a new line.
    if (*value < lower || *value > upper)
        return detail.isEmpty() ? QStringLiteral("录入的成绩有误!")
                                : QStringLiteral("录入的成绩有误!\r\n") + detail;
    return QString();
}
