/*
 * Merges spreadsheet rows into a Dataset, matching rows by key. SheetKeyText turns a key cell into
 * comparison text, with "-1" marking a row without a key. SheetCellForField fits a cell to a
 * field's type. MergeRows resolves the key column and the mapping pairs, sorts the rows with
 * keyless ones last, and indexes the target's keys. It then edits or appends each row, posting it
 * once and counting failures, with the dataset's controls disabled for the loop. MergeFailureText
 * formats the negative result for the message.
 */
#include "excel_import.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "core/spreadsheet.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/key_index.h"
#include "data/services.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

QString SheetKeyText(const QVariant& cell)
{
    // Not "-1": a key that could not be read must not pass as a row without one.
    if (isUnreadableCell(cell))
        return cell.value<UnreadableCell>().shown;
    // An empty key text becomes "-1", the marker that the rest of the merge tests for keyless
    // rows.
    const QString text = KeyIndex::keyText(cell);
    return text.isEmpty() ? QStringLiteral("-1") : text;
}

QVariant SheetCellForField(const QVariant& cell, const QMetaType& fieldType)
{
    if (!cell.isValid() || cell.isNull())
        return QVariant();
    if (fieldType.id() == QMetaType::QString) {
        // A numeric cell going into a text field takes the key-text form rather than toString, so
        // it reads the same as the keys the index compares.
        if (cell.metaType().id() == QMetaType::Double ||
            cell.metaType().id() == QMetaType::LongLong)
            return SheetKeyText(cell);
        return cell.toString();
    }
    // Fields of other types take the cell unchanged and leave conversion to the dataset.
    return cell;
}

int MergeRows(Dataset& target, const Sheet& source, const QString& keyField,
              const QStringList& mapping, const QString& middle, bool textKey, qint64 firstKey,
              QString* firstFailure, const std::function<qint64()>& newKey)
{
    if (!target.isOpen())
        return 0;
    const int key = target.fieldIndex(keyField);
    if (key < 0) {
        if (firstFailure)
            *firstFailure = QStringLiteral("没有字段 %1").arg(keyField);
        // Without the key field every row counts as failed, and at least one, so the result is
        // negative even for an empty sheet.
        return -qMax<int>(1, int(source.rows.size()));
    }
    qsizetype sourceKey = -1;
    for (qsizetype c = 0; c < source.header.size(); ++c) {
        // Headers match case-insensitively, and the last matching column wins because the loop
        // does not stop.
        if (source.header[c].compare(keyField, Qt::CaseInsensitive) == 0)
            sourceKey = c;
    }
    struct Pair
    {
        int field;
        qsizetype column;
        QString why; // set when the pair names what does not exist
    };
    QList<Pair> pairs;
    for (const QString& pair : mapping) {
        // A mapping entry reads field, then '<', then something, then '>', then column. A pair
        // naming a missing field or column is kept with its reason, so it fails each row that
        // reaches it.
        const QString field = pair.left(pair.indexOf(u'<'));
        const QString column = pair.mid(pair.indexOf(u'>') + 1);
        qsizetype c = -1;
        for (qsizetype i = 0; i < source.header.size(); ++i) {
            if (source.header[i].compare(column, Qt::CaseInsensitive) == 0)
                c = i;
        }
        const int f = target.fieldIndex(field);
        QString why;
        if (f < 0)
            why = QStringLiteral("没有字段 %1").arg(field);
        else if (c < 0)
            why = QStringLiteral("Excel表中没有“%1”列").arg(column);
        pairs.append({f, c, why});
    }

    target.disableControls();
    // Each row's key text, made once: the sort compares them many times over.
    QStringList keys;
    keys.reserve(source.rows.size());
    for (const QVariantList& row : source.rows)
        keys.append(SheetKeyText(sourceKey >= 0 ? row.value(sourceKey) : QVariant()));
    const auto keyless = [&keys](int r) { return keys[r] == QLatin1String("-1"); };
    QList<int> order(source.rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Rows without a key go last, so that a record key made for one follows the keys the sheet
    // brings.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Keyless rows sort after keyed ones; keyed rows compare as text, and stable_sort keeps
        // sheet order among equal keys and among keyless rows.
        if (keyless(a) != keyless(b))
            return keyless(b);
        return keys[a] < keys[b];
    });
    target.setSort(keyField);

    KeyIndex index(target, key);
    const bool textField = target.field(key).type.id() == QMetaType::QString;
    // New keys go above every key of the table and of the sheet: a later sheet row carrying
    // that key explicitly must not land on a row made here.
    qint64 largest = 0;
    int width = 0;
    bool anyKey = LargestKeyValue(target, key, largest, &width);
    for (const QString& k : std::as_const(keys)) {
        bool ok = false;
        const qint64 number = k.toLongLong(&ok);
        if (ok && k != QLatin1String("-1")) {
            // The first key found replaces the initial 0 instead of being compared with it, so
            // negative keys are kept.
            largest = anyKey ? std::max(largest, number) : number;
            width = std::max(width, int(k.size()));
            anyKey = true;
        }
    }
    qint64 nextKey = anyKey ? largest + 1 : firstKey;

    int failed = 0;
    int processed = 0;
    for (int r : std::as_const(order)) {
        BusyWork::tick();
        const QVariantList& row = source.rows[r];
        if (isBlankRow(row))
            continue;
        QString k = keys[r];
        QString why;
        bool ok = true;
        // A cell the import takes but that could not be read fails its row.
        QString refused = sourceKey >= 0 ? cellRefusal(source, r, sourceKey) : QString();
        for (const Pair& p : std::as_const(pairs)) {
            if (refused.isEmpty() && p.column >= 0)
                refused = cellRefusal(source, r, p.column);
        }
        if (!refused.isEmpty()) {
            if (++failed == 1 && firstFailure)
                *firstFailure = QStringLiteral("第%1行: %2").arg(r + 2).arg(refused);
            ++processed;
            continue;
        }
        // Keyless rows are never looked up and are always added.
        const int found = keyless(r) ? -1 : index.find(k);
        const bool adding = found < 0;
        // The whole row goes into one edit (or insert) and is posted once: any refusal cancels
        // it whole, a new row included.
        if (!adding) {
            ok = target.setCurrentRow(found) && target.edit();
        } else if (keyless(r) && textKey) {
            // NextOperRecordId appends the row itself.
            ok = NextOperRecordId(target, middle, k) && target.setFieldValue(key, k);
            if (!ok)
                why = QStringLiteral("不能生成新的索引号");
        } else {
            // A newKey callback takes precedence over nextKey; a 0 from it fails the row below.
            if (keyless(r) && newKey)
                k = QString::number(newKey());
            else if (keyless(r))
                k = textField ? PadNumber(nextKey, width, u'0', false) : QString::number(nextKey);
            bool whole = textField;
            // A text field skips parsing (whole stays true); a numeric field fails the row when
            // the key text is not an integer.
            const qint64 number = textField ? 0 : k.toLongLong(&whole);
            if (!whole)
                why = QStringLiteral("%1 不是整数").arg(k);
            if (whole && number == 0 && keyless(r) && newKey) {
                whole = false;
                why = QStringLiteral("不能生成新的索引号");
            }
            ok = whole && target.append() &&
                 target.setFieldValue(key, textField ? QVariant(k) : QVariant(number));
        }
        for (const Pair& p : std::as_const(pairs)) {
            if (!ok)
                break;
            if (!p.why.isEmpty()) {
                ok = false;
                why = p.why;
                break;
            }
            // The key field was written above, so a mapping pair for it is skipped.
            if (p.field == key)
                continue;
            const QVariant value =
                SheetCellForField(row.value(p.column), target.field(p.field).type);
            // Only changed values are written, so a row that already matches the sheet posts with
            // no changes.
            if (!Dataset::sameValue(value, target.fieldValue(p.field)))
                ok = target.setFieldValue(p.field, value);
        }
        // A refused post cancels the whole row, an appended one included, and the dataset's
        // lastError becomes the reason. r + 2 turns the zero-based data row into the sheet line
        // under the header row.
        ok = ok && target.post();
        if (ok && adding) {
            index.add(k, target.currentRow());
            if (keyless(r) && !textKey)
                ++nextKey;
        }
        if (!ok) {
            if (why.isEmpty())
                why = target.lastError();
            target.cancel();
            if (++failed == 1 && firstFailure)
                *firstFailure = QStringLiteral("第%1行: %2").arg(r + 2).arg(why);
        }
        ++processed;
    }
    // The sort set for the merge is cleared before controls are enabled again.
    target.setSort(QString());
    target.enableControls();
    // Success returns processed + 1, so a sheet of blank rows still gives a positive result,
    // distinct from the 0 of an unopened target. For example, 10 rows with 2 blank and none
    // failing give 9.
    return failed > 0 ? -failed : processed + 1;
}

QString MergeFailureText(int failed, const QString& firstFailure)
{
    return QStringLiteral("%1 行没有导入, 第一处: %2").arg(failed).arg(firstFailure);
}
