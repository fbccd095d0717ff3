/*
 * Loads a marks sheet into one term's daily or attendance rows, applying the same typed-value
 * checks and scoring as the edit windows, and writes everything in one batch or not at all. Sheet
 * columns are found by field name or caption, and sheet rows are matched to table rows through a
 * KeyIndex on ID. Each sheet row is checked, edited and posted into the Dataset in turn. Any
 * refusal returns before updateBatch is called. Daily weights are read from BZB once, up front,
 * and the counts of changed, unchanged and placeholder rows are gathered into the LoadOutcome.
 */
#include "marks_loader.h"

#include "core/spreadsheet.h"
#include "data/dataset.h"
#include "data/excel_import.h"
#include "data/key_index.h"
#include "engine/mark_scores.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <vector>

namespace Marks {
namespace {
const char* tableName(MarksTable table)
{
    return table == MarksTable::Daily ? "RCCJB" : "BXCQCJB";
}

// The sheet's column for a field, by the field's name or the grid's caption.
qsizetype columnOf(const Sheet& sheet, const char* field, const char* caption)
{
    // A field name matches case-insensitively after trimming, a caption only exactly, and the
    // first matching column wins.
    for (qsizetype c = 0; c < sheet.header.size(); ++c) {
        const QString h = sheet.header[c].trimmed();
        if (h.compare(QLatin1String(field), Qt::CaseInsensitive) == 0 ||
            h == QString::fromUtf8(caption))
            return c;
    }
    return -1;
}

bool isEmptyCell(const QVariant& v)
{
    // Text made only of whitespace counts as empty, the same as NULL.
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// A cell as the window's editor would have it typed.
QString typedText(const QVariant& v)
{
    if (isEmptyCell(v))
        return QString();
    if (v.typeId() == QMetaType::Double)
        // The shortest text that reads back as the same number: 1.1, not 1.1000000000000001.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Other types go through toString, so an integer cell becomes plain digits.
    return v.toString();
}

// BZB read once: weight by category key.
QHash<qint64, double> readWeights(QSqlDatabase db, QString* error)
{
    QHash<qint64, double> weights;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A failed read sets *error, which the caller tests to stop the load; a BZ that is no number
    // is stored as 0 through markValue.
    if (!q.exec(QStringLiteral("SELECT ID, BZ FROM BZB"))) {
        *error = q.lastError().text();
        return weights;
    }
    while (q.next())
        weights.insert(q.value(0).toLongLong(), markValue(q.value(1)));
    return weights;
}
} // namespace

LoadOutcome LoadTermMarks(QSqlDatabase db, const Dialect& dialect, MarksTable table, int term,
                          const Sheet& sheet)
{
    LoadOutcome out;
    const bool daily = table == MarksTable::Daily;
    const qsizetype idCol = columnOf(sheet, "ID", "索引号");
    const qsizetype cjCol = columnOf(sheet, "CJ", "成绩");
    const qsizetype memoCol = columnOf(sheet, "MEMO", "备注");
    // Only the attendance table has JF; -1 keeps the daily load from looking for it.
    const qsizetype jfCol = daily ? -1 : columnOf(sheet, "JF", "减分");
    // CJ, MEMO and JF are optional; only ID is required, since without it no row can be matched.
    if (idCol < 0) {
        out.error = QStringLiteral("表中没有索引号(ID)列");
        return out;
    }

    QHash<qint64, double> weights;
    if (daily) {
        weights = readWeights(db, &out.error);
        if (!out.error.isEmpty())
            return out;
    }
    Dataset rows;
    rows.setConnection(db, &dialect);
    // Only rows of the given term are loaded, so a key from another term is refused as missing.
    rows.setSql(QStringLiteral("SELECT * FROM %1 WHERE XQ = ? ORDER BY ID")
                    .arg(QLatin1String(tableName(table))),
                {term});
    if (!rows.open()) {
        out.error = rows.lastError();
        return out;
    }
    const int fId = rows.fieldIndex(u"ID");
    const int fCj = rows.fieldIndex(u"CJ");
    const int fDf = rows.fieldIndex(u"DF");
    const int fMemo = rows.fieldIndex(u"MEMO");
    const int fJf = rows.fieldIndex(u"JF");
    const int fBz = rows.fieldIndex(u"BZ");
    const int fLbid = rows.fieldIndex(u"LBID");
    const int fNjbz = rows.fieldIndex(u"NJBZ");
    const int fKcmc = rows.fieldIndex(u"KCMC");
    const KeyIndex index(rows, fId);
    const QString missing = daily ? QStringLiteral("学期%1中没有索引号为%2的日常成绩记录")
                                  : QStringLiteral("学期%1中没有索引号为%2的表现出勤成绩记录");

    // touched flags the table rows posted from the sheet, so the change count below skips rows
    // that the sheet did not name.
    std::vector<bool> touched(size_t(rows.rowCount()), false);
    QHash<int, int> sheetRowOf; // the table's row -> the sheet's row that named it first
    // Controls stay disabled through the loop; every early exit inside the loop is a continue, so
    // enableControls is always reached.
    rows.disableControls();
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const QVariantList& cells = sheet.rows[r];
        const QString rowText = QStringLiteral("row %1: ").arg(r + 2); // the header is row 1
        if (isBlankRow(cells))
            continue;
        // A mapped cell that could not be read is never taken as empty.
        QString refused;
        // Unmapped columns (-1) are skipped, and only the first refusal found is reported.
        for (qsizetype c : {idCol, cjCol, memoCol, jfCol}) {
            if (c >= 0 && refused.isEmpty())
                refused = cellRefusal(sheet, r, c);
        }
        if (!refused.isEmpty()) {
            out.refusals << rowText + refused;
            continue;
        }
        const QString key = KeyIndex::keyText(cells.value(idCol));
        const int row = index.find(key);
        if (row < 0) {
            out.refusals << rowText + missing.arg(term).arg(key);
            continue;
        }
        // A key twice would let the later row win unseen.
        if (const auto first = sheetRowOf.constFind(row); first != sheetRowOf.constEnd()) {
            out.refusals << rowText + QStringLiteral("索引号%1与第%2行重复").arg(key).arg(*first);
            continue;
        }
        // The stored number is the sheet row as a user counts it, header included, so the
        // duplicate message names that row.
        sheetRowOf.insert(row, int(r + 2));
        // Checked as the window checks what is typed into the cell.
        std::optional<QVariant> mark, deduction;
        if (cjCol >= 0) {
            QVariant v;
            // NotANumber refuses the row; OutOfRange only adds a warning, and the value is still
            // taken.
            switch (checkTypedMark(typedText(cells.value(cjCol)), &v)) {
            case TypedCheck::NotANumber:
                out.refusals << rowText + notANumberText();
                continue;
            case TypedCheck::OutOfRange:
                out.warnings << rowText + QStringLiteral("warning 成绩超出0-100");
                break;
            default:
                break;
            }
            mark = v;
        }
        if (jfCol >= 0) {
            QVariant v;
            // A negative deduction is refused with the wrong-mark text.
            switch (checkTypedDeduction(typedText(cells.value(jfCol)), &v)) {
            case TypedCheck::NotANumber:
                out.refusals << rowText + notANumberText();
                continue;
            case TypedCheck::Negative:
                out.refusals << rowText + wrongMarkText();
                continue;
            default:
                break;
            }
            deduction = v;
        }
        if (!rows.setCurrentRow(row) || !rows.edit()) {
            out.refusals << rowText + rows.lastError();
            continue;
        }
        // Scored as the windows score: when the mark or the deduction changes.
        const bool rescore = (mark && !Dataset::sameValue(rows.fieldValue(fCj), *mark)) ||
                             (deduction && !Dataset::sameValue(rows.fieldValue(fJf), *deduction));
        if (mark) {
            // A placeholder row carries no mark: any change, a cleared mark too, makes it 0,
            // as the window's cell does.
            if (daily && isPlaceholderCourse(rows.fieldValue(fKcmc).toString()) &&
                !Dataset::sameValue(rows.fieldValue(fCj), *mark)) {
                // For example, a sheet CJ of 80 on a placeholder row stores 0 and counts one,
                // while a cleared cell also stores 0 but counts nothing.
                if (markValue(*mark) != 0)
                    ++out.placeholders;
                mark = QVariant(0.0);
            }
            rows.setFieldValue(fCj, *mark);
        }
        if (deduction)
            rows.setFieldValue(fJf, *deduction);
        if (memoCol >= 0) {
            const QVariant memo = cells.value(memoCol);
            // An empty memo cell clears MEMO to a null string; without a memo column, MEMO is left
            // alone.
            rows.setFieldValue(fMemo, isEmptyCell(memo) ? QVariant(QMetaType::fromType<QString>())
                                                        : QVariant(typedText(memo)));
        }
        if (rescore) {
            double score = 0; // a placeholder row's
            if (!daily) {
                score = attendanceScore(rows.fieldValue(fCj), rows.fieldValue(fJf),
                                        rows.fieldValue(fBz));
            } else if (!isPlaceholderCourse(rows.fieldValue(fKcmc).toString())) {
                const QVariant category = rows.fieldValue(fLbid);
                std::optional<double> weight;
                // A null or unknown category leaves weight empty, so dailyScore gives 0.
                if (!category.isNull()) {
                    const auto it = weights.constFind(category.toLongLong());
                    if (it != weights.constEnd())
                        weight = *it;
                }
                score = dailyScore(rows.fieldValue(fCj), weight, rows.fieldValue(fNjbz).toString());
            }
            // DF is set only when it differs, so an equal score does not count as a change below.
            if (!Dataset::sameValue(rows.fieldValue(fDf), score))
                rows.setFieldValue(fDf, score);
        }
        // A failed post cancels the edit, so the next row starts from an unedited state.
        if (!rows.post()) {
            out.refusals << rowText + rows.lastError();
            rows.cancel();
            continue;
        }
        touched[size_t(row)] = true;
    }
    rows.enableControls();
    // Any refusal returns with written still false, before updateBatch.
    if (!out.refusals.isEmpty())
        return out;

    for (int r = 0; r < rows.rowCount(); ++r) {
        if (!touched[size_t(r)])
            continue;
        bool changed = false;
        // A row counts as changed when any of CJ, JF, MEMO or DF differs from the value read;
        // fields the table lacks (-1) are skipped.
        for (int f : {fCj, fJf, fMemo, fDf}) {
            if (f >= 0 && !Dataset::sameValue(rows.value(r, f), rows.originalValue(r, f)))
                changed = true;
        }
        ++(changed ? out.changed : out.unchanged);
    }
    // The counts are made before the batch; if the batch fails, error is set and written stays
    // false.
    if (!rows.updateBatch()) {
        out.error = rows.batchError().message;
        return out;
    }
    out.written = true;
    return out;
}

LoadOutcome LoadTermMarksFile(QSqlDatabase db, const Dialect& dialect, MarksTable table, int term,
                              const QString& file)
{
    QString error;
    const std::optional<Sheet> sheet =
        readWorkbook(file, QFileInfo(file).completeBaseName(), &error, UnreadableCells::Keep);
    if (!sheet) {
        LoadOutcome out;
        out.error = error;
        return out;
    }
    return LoadTermMarks(db, dialect, table, term, *sheet);
}

QString LoadSummaryLine(MarksTable table, int term, const LoadOutcome& outcome)
{
    // For example, term 200503, daily, 3 changed, 1 unchanged and 0 placeholders give "marks
    // term=200503 table=RCCJB changed=3 unchanged=1 placeholders=0".
    return QStringLiteral("marks term=%1 table=%2 changed=%3 unchanged=%4 placeholders=%5")
        .arg(term)
        .arg(QLatin1String(tableName(table)))
        .arg(outcome.changed)
        .arg(outcome.unchanged)
        .arg(outcome.placeholders);
}

} // namespace Marks
