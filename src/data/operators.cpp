/*
 * Checks and prepares the rows of the operator table before they are written. CheckOperatorRows
 * looks only at inserted or modified rows. It tests them against the teacher table's numbers and
 * against a count of how often each number appears across all operator rows. HashClearPasswords
 * turns any clear password in such rows into a hash, computing every hash before it changes any
 * row.
 */
#include "operators.h"

#include "core/passwords.h"
#include "data/dataset.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

QStringList OperatorLevels()
{
    return {QStringLiteral("主任"), QStringLiteral("教师"), QStringLiteral("办公室")};
}

QString CheckOperatorRows(const Dataset& czyb, const Dataset& teachers, int* row)
{
    const int jsid = czyb.fieldIndex(u"JSID"), zw = czyb.fieldIndex(u"ZW");
    const int teacherId = teachers.fieldIndex(u"ID");
    if (jsid < 0 || zw < 0 || teacherId < 0)
        return QStringLiteral("操作员表或教师表不完整!");
    // Used only as a set of trimmed teacher numbers.
    QHash<QString, int> teacherNumbers;
    for (int r = 0; r < teachers.rowCount(); ++r)
        teacherNumbers.insert(teachers.value(r, teacherId).toString().trimmed(), r);
    // The count covers every row, unchanged ones too. If 501001 appears in two rows, any changed
    // row with that number is refused.
    QHash<QString, int> operators; // teacher number -> how many rows name him
    for (int r = 0; r < czyb.rowCount(); ++r)
        ++operators[czyb.value(r, jsid).toString().trimmed()];

    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QStringList levels = OperatorLevels();
    for (int r = 0; r < czyb.rowCount(); ++r) {
        const Dataset::RowStatus status = czyb.rowStatus(r);
        if (status != Dataset::RowStatus::Inserted && status != Dataset::RowStatus::Modified)
            continue;
        // This is set before the checks, so on a refusal it names the refused row; it becomes -1
        // once every row passes.
        if (row)
            *row = r;
        const QString number = czyb.value(r, jsid).toString().trimmed();
        if (!sixDigits.match(number).hasMatch() || !teacherNumbers.contains(number))
            return QStringLiteral("教师编号必须是教师表中的六位编号!");
        if (operators.value(number) > 1)
            return QStringLiteral("该教师已是操作员!");
        if (!levels.contains(czyb.value(r, zw).toString().trimmed()))
            return QStringLiteral("级别必须是主任、教师或办公室!");
    }
    if (row)
        *row = -1;
    return QString();
}

bool HashClearPasswords(Dataset& czyb, QString* refusal)
{
    const int kl = czyb.fieldIndex(u"KL");
    if (kl < 0)
        return true;
    // Every hash first: a failure must leave all rows as they were.
    QList<std::pair<int, QString>> hashes;
    for (int r = 0; r < czyb.rowCount(); ++r) {
        const Dataset::RowStatus status = czyb.rowStatus(r);
        const QString stored = czyb.value(r, kl).toString();
        if ((status != Dataset::RowStatus::Inserted && status != Dataset::RowStatus::Modified) ||
            stored.isEmpty() || IsPasswordHash(stored))
            continue;
        const std::optional<QString> hash = HashPassword(stored);
        if (!hash) {
            *refusal = QStringLiteral("口令加密失败(内存不足?),口令未修改");
            return false;
        }
        hashes.append({r, *hash});
    }
    // The current row is restored only after every hash has been written.
    const int current = czyb.currentRow();
    for (const auto& [r, hash] : std::as_const(hashes)) {
        if (!czyb.setCurrentRow(r) || !czyb.edit() || !czyb.setFieldValue(kl, hash) ||
            !czyb.post()) {
            czyb.cancel();
            *refusal = czyb.lastError();
            return false;
        }
    }
    if (current >= 0 && current < czyb.rowCount())
        czyb.setCurrentRow(current);
    return true;
}
