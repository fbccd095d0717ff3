/*
 * Builds and reads the teacher.term.serial record keys and picks the next free serial.
 * RecordKeyPrefix checks the teacher number, HighestKeyUnder asks a table for its largest key
 * under the prefix, and NextSerial weighs that against the last key a window holds.
 */
#include "record_keys.h"

#include "data/query_rows.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

std::optional<QString> RecordKeyPrefix(const QString& teacher, const QString& term)
{
    static const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
    const QString t = teacher.trimmed();
    if (!six.match(t).hasMatch())
        return std::nullopt;
    return t + u'.' + term.trimmed();
}

QString RecordKey(const QString& prefix, int serial)
{
    // Serial 7 gives prefix.0007; the padding keeps text order equal to serial order up to 9999.
    return prefix + u'.' + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
}

int SerialOfKey(const QString& key)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4}$"));
    // Characters 14 to 17 counted from 0: the serial when the term has six characters, as in
    // 102001.202609.0007.
    const QString serial = key.mid(14, 4);
    return digits.match(serial).hasMatch() ? serial.toInt() : 0;
}

bool HighestKeyUnder(QSqlDatabase db, const QString& table, const QString& prefix, QString& key,
                     QString* error)
{
    key.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Keys are ASCII digits and dots: every collation orders them alike.
    if (!q.prepare(QStringLiteral("SELECT MAX(ID) FROM %1 WHERE ID LIKE ?").arg(table))) {
        if (error)
            *error = DriverMessage(q.lastError());
        return false;
    }
    // Each underscore matches one character, so only keys with exactly four characters after the
    // prefix's dot count.
    q.addBindValue(prefix + QStringLiteral(".____"));
    if (!q.exec()) {
        if (error)
            *error = DriverMessage(q.lastError());
        return false;
    }
    bool failed = false;
    // MAX gives one row even when nothing matches, its value null, and a null reads as an empty
    // key.
    if (NextRow(q, &failed, error))
        key = q.value(0).toString();
    return !failed;
}

int NextSerial(const QString& heldLastKey, const QString& highestUnderPrefix)
{
    // Held ...0007 and highest ...0012 give max(8, 13) = 13; with both empty the serial is 1.
    const int held = heldLastKey.isEmpty() ? 1 : SerialOfKey(heldLastKey) + 1;
    const int free = highestUnderPrefix.isEmpty() ? 1 : SerialOfKey(highestUnderPrefix) + 1;
    return std::max(held, free);
}

QString LastKey(const QStringList& keys)
{
    QString last;
    for (const QString& k : keys) {
        if (k > last)
            last = k;
    }
    return last;
}

QString SerialsExhaustedText(const QString& prefix)
{
    return QStringLiteral("记录编号已用完!\r\n编号 %1 之下已有 9999 条记录, 不能再增加.")
        .arg(prefix);
}

QString TeacherNumberNotSixDigitsText()
{
    return QStringLiteral("当前操作员的教师编号不是六位数字，不能生成记录索引号!");
}
