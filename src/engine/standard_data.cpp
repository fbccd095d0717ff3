/*
 * Reads the shipped standard tables TZJKB, SGTZB and ZBLBB from CSV files in one folder, converts
 * each cell to the column type the schema declares, and refuses a whole file with a row-numbered
 * message when a header, cell, required field, allowed word, bound pair or primary key is wrong.
 * WriteStandardTables replaces TZJKB and SGTZB entirely, but in ZBLBB it replaces only the rows
 * whose codes the files carry. StandardCoverageLoss lists the interval sets the database holds
 * that the files lack. Both take the StandardTables that ReadStandardTables returns, so a
 * successful read comes first.
 */
#include "standard_data.h"

#include "core/config.h"
#include "core/gbk_text.h"
#include "core/spreadsheet.h"
#include "data/query_rows.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {
// Folder name next to the executable, joined by ShippedStandardFolder.
const char* const kFolderName = "standard-2014";

// A cell of the file as the column's declared type.
bool convertCell(const ColumnDef& column, const QVariant& cell, QVariant* out, QString* why)
{
    // Emptiness is judged on the trimmed text, so a cell of spaces counts as empty. Varchar and
    // Text cells are stored below untrimmed.
    const QString text = cell.toString().trimmed();
    if (cell.isNull() || text.isEmpty()) {
        if (column.notNull) {
            *why = QStringLiteral("is empty");
            return false;
        }
        *out = QVariant();
        return true;
    }
    bool ok = false;
    switch (column.type) {
    case ColumnType::Int:
    case ColumnType::BigInt:
    case ColumnType::Identity:
        *out = text.toLongLong(&ok);
        break;
    case ColumnType::Float:
        // The text as typed; QString::toDouble gives the double nearest to it, as a typed value.
        *out = text.toDouble(&ok);
        ok = ok && std::isfinite(out->toDouble()); // "inf" and "nan" are no bounds
        break;
    case ColumnType::Varchar:
        // A size of 0 or less means no limit. The length comes from gbkLength and is reported in
        // bytes, not characters. The untrimmed text is checked and kept, so inner spaces survive
        // for the word check in checkRow.
        ok = column.size <= 0 || gbkLength(cell.toString()) <= column.size;
        *out = cell.toString();
        if (!ok) {
            *why = QStringLiteral("is longer than %1 bytes").arg(column.size);
            return false;
        }
        break;
    case ColumnType::Text:
    case ColumnType::DateTime:
        *out = cell.toString();
        ok = true;
        break;
    }
    // Only number columns can reach this with ok false, because Varchar returns early and Text and
    // DateTime always succeed.
    if (!ok)
        *why = QStringLiteral("is not a number: %1").arg(text);
    return ok;
}

// What a row needs before the engine can use it; the rest may be empty.
struct TableRules
{
    // Fields that must be columns of the file and non-null in every row.
    QStringList required;
    QList<std::pair<QString, QStringList>> words; // a field and the only texts it may hold
    QList<std::pair<QString, QString>> bounds;    // lower and upper bound fields
};

// Any table other than TZJKB and SGTZB gets the ZBLBB rules. The grade words are matched exactly,
// so "超    重" needs its inner spaces, and a cell with a leading or trailing space fails.
TableRules rulesFor(const QString& table)
{
    const QStringList sexes{QStringLiteral("男"), QStringLiteral("女")};
    if (table == u"TZJKB")
        return {{"ID", "NJBZ", "XB", "GL", "XXZ", "SXZ", "FZ", "BZ", "DJ"},
                {{"XB", sexes}, {"DJ", {"优秀", "良好", "及格", "不及格"}}},
                {{"XXZ", "SXZ"}}};
    if (table == u"SGTZB")
        return {
            {"ID", "XB", "SGXXZ", "SGSXZ", "FZ", "BZ", "DJ"},
            {{"XB", sexes}, {"DJ", {"营养不良", "较低体重", "正常体重", "超    重", "肥    胖"}}},
            {{"SGXXZ", "SGSXZ"}}};
    return {{"ID", "ZBBM", "ZBMC", "XXZ", "SXZ"}, {}, {{"XXZ", "SXZ"}}};
}

// A row the engine would score wrongly (a cut file, a half-typed line) is refused with why.
bool checkRow(const TableRules& rules, const QStringList& fields, const QVariantList& row,
              QString* why)
{
    for (const QString& field : rules.required) {
        const qsizetype at = fields.indexOf(field);
        // A missing column gives index -1, which is caught before value() would quietly return a
        // null.
        if (at < 0 || row.value(at).isNull()) {
            *why = QStringLiteral("%1 is empty (incomplete row)").arg(field);
            return false;
        }
    }
    for (const auto& [field, allowed] : rules.words) {
        const QString text = row.value(fields.indexOf(field)).toString();
        if (!allowed.contains(text)) {
            *why = QStringLiteral("%1 is not one of %2: %3").arg(field, allowed.join(u'/'), text);
            return false;
        }
    }
    for (const auto& [lower, upper] : rules.bounds) {
        // Equal bounds pass, so an interval may be a single value. A null bound reads as 0.
        const double from = row.value(fields.indexOf(lower)).toDouble();
        const double to = row.value(fields.indexOf(upper)).toDouble();
        if (from > to) {
            *why = QStringLiteral("%1 %2 is above %3 %4").arg(lower).arg(from).arg(upper).arg(to);
            return false;
        }
    }
    return true;
}

// Fills out with the schema's spellings of the header names, in file order, so insertRows can use
// them directly in its INSERT. The first problem found ends the read.
bool readTable(const QString& folder, const char* name, StandardTables::Table& out, QString* error)
{
    const TableDef* def = findTable(QString::fromLatin1(name));
    const QString file = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".csv"));
    QString why;
    const std::optional<Sheet> sheet = readWorkbook(file, QString(), &why);
    if (!sheet) {
        *error = why;
        return false;
    }
    out.name = QLatin1String(def->name);
    QList<const ColumnDef*> columns;
    for (const QString& header : sheet->header) {
        // Headers are matched after trimming; unknown or repeated headers are refused rather than
        // skipped.
        const ColumnDef* column = def->column(QStringView(header).trimmed());
        if (!column) {
            *error = QStringLiteral("%1: %2 has no field %3").arg(file, out.name, header);
            return false;
        }
        if (columns.contains(column)) {
            *error = QStringLiteral("%1: field %2 comes twice").arg(file, header);
            return false;
        }
        columns.append(column);
        out.fields.append(QLatin1String(column->name));
    }
    if (!columns.contains(def->column(QString::fromLatin1(def->primaryKey)))) {
        *error = QStringLiteral("%1: no %2 column").arg(file, QLatin1String(def->primaryKey));
        return false;
    }
    const TableRules rules = rulesFor(out.name);
    for (const QString& field : rules.required) {
        if (!out.fields.contains(field)) {
            *error = QStringLiteral("%1: no %2 column").arg(file, field);
            return false;
        }
    }
    QSet<qint64> keys;
    const qsizetype keyColumn = out.fields.indexOf(QLatin1String(def->primaryKey));
    for (qsizetype r = 0; r < sheet->rows.size(); ++r) {
        if (isBlankRow(sheet->rows[r]))
            continue;
        QVariantList row;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            QVariant value;
            // A short row yields a null cell from value(c), so missing trailing cells are treated
            // as empty cells.
            if (!convertCell(*columns[c], sheet->rows[r].value(c), &value, &why)) {
                *error = QStringLiteral("%1, row %2: %3 %4")
                             .arg(file)
                             .arg(r + 2)
                             .arg(QLatin1String(columns[c]->name), why);
                return false;
            }
            row.append(value);
        }
        if (!checkRow(rules, out.fields, row, &why)) {
            *error = QStringLiteral("%1, row %2: %3").arg(file).arg(r + 2).arg(why);
            return false;
        }
        const QVariant key = row.value(keyColumn);
        // Keys are compared as 64-bit integers, so "7" and "07" count as the same repeated key.
        if (key.isNull() || keys.contains(key.toLongLong())) {
            *error = QStringLiteral("%1, row %2: missing or repeated %3")
                         .arg(file)
                         .arg(r + 2)
                         .arg(QLatin1String(def->primaryKey));
            return false;
        }
        keys.insert(key.toLongLong());
        out.rows.append(row);
    }
    return true;
}

bool exec(QSqlQuery& q, const QVariantList& values, QString* error)
{
    // Binds the values positionally, in the order of the table's fields.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

// Prepares one INSERT and reuses it for every row. This function opens no transaction, so rows
// inserted before a failure stay unless the caller rolls back.
bool insertRows(QSqlDatabase db, const StandardTables::Table& table, QString* error)
{
    QSqlQuery q(db);
    const QString marks = QStringList(QList<QString>(table.fields.size(), QStringLiteral("?")))
                              .join(QStringLiteral(", "));
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table.name, table.fields.join(QStringLiteral(", ")), marks))) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariantList& row : table.rows) {
        if (!exec(q, row, error))
            return false;
    }
    return true;
}
} // namespace

// Returns the distinct non-empty ZBBM codes in the order they first appear.
QStringList StandardTables::indicatorCodes() const
{
    QStringList codes;
    const qsizetype code = zblbb.fields.indexOf(QStringLiteral("ZBBM"));
    for (const QVariantList& row : zblbb.rows) {
        const QString c = row.value(code).toString();
        if (!c.isEmpty() && !codes.contains(c))
            codes.append(c);
    }
    return codes;
}

QString ShippedStandardFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kFolderName));
}

// Stops at the first table that fails, and error holds that table's message.
std::optional<StandardTables> ReadStandardTables(const QString& folder, QString* error)
{
    StandardTables t;
    if (!readTable(folder, "TZJKB", t.tzjkb, error) ||
        !readTable(folder, "SGTZB", t.sgtzb, error) || !readTable(folder, "ZBLBB", t.zblbb, error))
        return std::nullopt;
    if (!t.zblbb.fields.contains(QStringLiteral("ZBBM"))) {
        *error = QStringLiteral("%1: no ZBBM column")
                     .arg(QDir(folder).filePath(QStringLiteral("ZBLBB.csv")));
        return std::nullopt;
    }
    return t;
}

// Deletes everything before inserting, so a failure partway leaves the tables emptied or partly
// filled unless the caller's transaction undoes it.
bool WriteStandardTables(QSqlDatabase db, const StandardTables& tables, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DELETE FROM TZJKB")) ||
        !q.exec(QStringLiteral("DELETE FROM SGTZB"))) {
        *error = q.lastError().text();
        return false;
    }
    QSqlQuery del(db);
    if (!del.prepare(QStringLiteral("DELETE FROM ZBLBB WHERE ZBBM = ?"))) {
        *error = del.lastError().text();
        return false;
    }
    // Only indicators whose codes appear in the file are removed; the institution's other ZBLBB
    // rows keep their IDs.
    for (const QString& code : tables.indicatorCodes()) {
        if (!exec(del, {code}, error))
            return false;
    }

    // The institution's other indicators stay; a shipped key one of them holds moves on.
    StandardTables::Table indicators = tables.zblbb;
    QSet<qint64> taken;
    qint64 largest = 0;
    if (!q.exec(QStringLiteral("SELECT ID FROM ZBLBB"))) {
        *error = q.lastError().text();
        return false;
    }
    // Keys missed by a failed read would look free and be given out twice.
    if (!ReadAllRows(
            q,
            [&] {
                taken.insert(q.value(0).toLongLong());
                largest = qMax(largest, q.value(0).toLongLong());
            },
            error))
        return false;
    const qsizetype key = indicators.fields.indexOf(QStringLiteral("ID"));
    // If even one shipped ID is already taken, every shipped row is renumbered above the largest
    // key. For example, with kept keys 1 to 40 and shipped keys 1 to 12, the shipped rows get 41
    // to 52. With no clash, the file's keys are kept.
    bool clash = false;
    for (const QVariantList& row : std::as_const(indicators.rows))
        clash = clash || taken.contains(row.value(key).toLongLong());
    if (clash) {
        for (QVariantList& row : indicators.rows)
            row[key] = ++largest;
    }

    // Stops at the first table whose insert fails; later tables are not written.
    return insertRows(db, tables.tzjkb, error) && insertRows(db, tables.sgtzb, error) &&
           insertRows(db, indicators, error);
}

// Returns nothing lost when the files cover every set. An empty result with error text means a
// query failed, so callers must check error, which is cleared on success.
QStringList StandardCoverageLoss(QSqlDatabase db, const StandardTables& tables, QString* error)
{
    struct Coverage
    {
        const StandardTables::Table& file;
        QStringList fields; // what makes one set of intervals
    };
    // A set is the trimmed values joined by "/". For example, GL "01", XB 男 and NJBZ "12" give
    // "01/男/12", which is matched against the same join of the file's rows.
    const QList<Coverage> coverages{{tables.tzjkb, {"GL", "XB", "NJBZ"}}, {tables.sgtzb, {"XB"}}};
    QStringList lost;
    for (const Coverage& c : coverages) {
        QSet<QString> inFile;
        QList<qsizetype> columns;
        for (const QString& f : c.fields)
            columns.append(c.file.fields.indexOf(f));
        for (const QVariantList& row : c.file.rows) {
            QStringList parts;
            for (qsizetype at : std::as_const(columns))
                parts.append(row.value(at).toString().trimmed());
            inFile.insert(parts.join(u'/'));
        }
        QSqlQuery q(db);
        const QString list = c.fields.join(QStringLiteral(", "));
        if (!q.exec(
                QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(list, c.file.name))) {
            *error = q.lastError().text();
            return {};
        }
        QStringList missing;
        while (q.next()) {
            QStringList parts;
            for (int i = 0; i < c.fields.size(); ++i)
                parts.append(q.value(i).toString().trimmed());
            // Rows without an item, sex or group are never found by the engine: nothing lost.
            const bool usable = !parts.contains(QString());
            const QString key = parts.join(u'/');
            if (usable && !inFile.contains(key))
                missing.append(key);
        }
        // A read error ends next() early, and without this check it would look like a complete
        // scan.
        if (q.lastError().isValid()) {
            *error = q.lastError().text();
            return {};
        }
        if (!missing.isEmpty())
            lost.append(QStringLiteral("%1 %2 (%3)")
                            .arg(c.file.name, missing.join(u' '), c.fields.join(u'/')));
    }
    error->clear();
    return lost;
}
