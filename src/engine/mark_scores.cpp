/*
 * Turns mark cells into numbers and weighted scores for the daily and attendance tables, and
 * checks text typed as a mark or a deduction. markValue is the common reader under every score
 * function, so a NULL, non-numeric or non-finite input adds 0 instead of failing. The install
 * functions attach field hooks to a Dataset, so that editing CJ (and JF for attendance) recomputes
 * DF in the same row. The daily hook queries BZB through categoryWeight on each change.
 * checkTypedMark and checkTypedDeduction share parse and add their own range rule on top of it.
 */
#include "mark_scores.h"

#include "core/strict_number.h"
#include "data/dataset.h"

#include <QSqlQuery>

#include <cmath>

namespace Marks {

double markValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    // Text is parsed by ToFiniteNumber, and text that gives no number is read as 0.
    if (value.typeId() == QMetaType::QString) {
        const std::optional<double> n = ToFiniteNumber(value.toString());
        return n ? *n : 0;
    }
    bool ok = false;
    const double n = value.toDouble(&ok);
    // For other types, a failed conversion or a NaN or infinite value counts as 0.
    return ok && std::isfinite(n) ? n : 0;
}

bool isPlaceholderCourse(const QString& courseName)
{
    const QString name = courseName.trimmed();
    return name == u"体标测验" || name == u"出勤与表现";
}

double dailyScore(const QVariant& mark, std::optional<double> weight, const QString& gradeMark)
{
    // A missing weight gives 0 before the mark is read; for example, CJ 85 with weight 0.3 gives
    // 25.5.
    if (!weight || gradeMark.trimmed() == u"34")
        return 0;
    return markValue(mark) * *weight;
}

std::optional<double> categoryWeight(QSqlDatabase db, const QVariant& categoryKey)
{
    bool ok = false;
    const qint64 key = categoryKey.toLongLong(&ok);
    // A null key is refused even where the conversion reports success, and a key that is no
    // integer returns nothing without a query.
    if (categoryKey.isNull() || !ok)
        return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT BZ FROM BZB WHERE ID = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return markValue(q.value(0));
}

double attendanceScore(const QVariant& mark, const QVariant& deduction, const QVariant& weight)
{
    // For example, CJ 90, JF 5 and BZ 0.2 give (90 − 5) × 0.2 = 17.
    return (markValue(mark) - markValue(deduction)) * markValue(weight);
}

void InstallDailyHooks(Dataset& rows, QSqlDatabase db)
{
    rows.setFieldHook(u"CJ", [db](Dataset& q, int) {
        if (isPlaceholderCourse(q.fieldValue(u"KCMC").toString())) {
            // Such rows carry no mark: whatever was typed goes back to 0.
            q.setFieldValue(u"CJ", 0.0);
            q.setFieldValue(u"DF", 0.0);
            return;
        }
        q.setFieldValue(u"DF",
                        dailyScore(q.fieldValue(u"CJ"), categoryWeight(db, q.fieldValue(u"LBID")),
                                   q.fieldValue(u"NJBZ").toString()));
    });
}

void InstallAttendanceHooks(Dataset& rows)
{
    const auto score = [](Dataset& q, int) {
        q.setFieldValue(
            u"DF", attendanceScore(q.fieldValue(u"CJ"), q.fieldValue(u"JF"), q.fieldValue(u"BZ")));
    };
    rows.setFieldHook(u"CJ", score);
    rows.setFieldHook(u"JF", score);
}

namespace {
TypedCheck parse(const QString& text, QVariant* value, std::optional<double>* number)
{
    // value is preset to a null double, so an empty text leaves a cleared mark and *number stays
    // nullopt, which the callers' range checks then skip.
    if (value)
        *value = QVariant(QMetaType::fromType<double>());
    const QString t = text.trimmed();
    if (t.isEmpty())
        return TypedCheck::Taken;
    *number = ToFiniteNumber(t);
    if (!*number)
        return TypedCheck::NotANumber;
    if (value)
        *value = **number;
    return TypedCheck::Taken;
}
} // namespace

TypedCheck checkTypedMark(const QString& text, QVariant* value)
{
    std::optional<double> n;
    const TypedCheck check = parse(text, value, &n);
    // For example, 105 gives OutOfRange while value already holds 105, so a caller may still take
    // it.
    if (check == TypedCheck::Taken && n && (*n < 0 || *n > 100))
        return TypedCheck::OutOfRange;
    return check;
}

TypedCheck checkTypedDeduction(const QString& text, QVariant* value)
{
    std::optional<double> n;
    const TypedCheck check = parse(text, value, &n);
    if (check == TypedCheck::Taken && n && *n < 0)
        return TypedCheck::Negative;
    return check;
}

QString notANumberText()
{
    return QStringLiteral("录入的成绩中有非法字符!");
}

QString wrongMarkText()
{
    return QStringLiteral("录入的成绩有误!");
}

QString outOfRangeQuestion()
{
    return QStringLiteral("成绩超出0-100,确定吗?");
}

} // namespace Marks
