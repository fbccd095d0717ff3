/*
 * Builds the national platform's upload sheet from score rows. ReadUploadDefinition turns a
 * definition workbook into UploadColumns, checking each source against the CJB and XSB table
 * definitions and checking each format, bound and sex. BuildNationalSheet first reads the tNation
 * and SYB dictionaries, then reads the school year's CJB rows left-joined to their XSB student. It
 * converts each source value into a cell by its column's format and records problems per column.
 * It then either returns a new sheet sorted by grade code, class code and student number, or
 * writes the cells into the matching rows of a sheet downloaded from the platform.
 * WriteNationalSheet saves either result as an xlsx file.
 */
#include "upload_sheet.h"

#include "core/spreadsheet.h"
#include "data/query_rows.h"
#include "data/schema.h"
#include "data/services.h"
#include "engine/report_tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Report {

namespace {

// Sources a definition may name that are no table column; BuildNationalSheet derives each of them
// from the joined XSB fields and the dictionaries it reads.
const QStringList kComputed = {QStringLiteral("grade_code"), QStringLiteral("class_code"),
                               QStringLiteral("class_name"), QStringLiteral("nation_code"),
                               QStringLiteral("birth_date"), QStringLiteral("address")};

// Maps the format cell of a definition line to its Format. An unknown name, the empty text
// included, gives nothing, so the reader refuses any line that does not name one of the seven
// formats.
std::optional<UploadColumn::Format> formatNamed(const QString& name)
{
    using F = UploadColumn::Format;
    static const QHash<QString, F> formats = {
        {QStringLiteral("text"), F::Text},     {QStringLiteral("int"), F::Int},
        {QStringLiteral("num1"), F::Num1},     {QStringLiteral("m_to_cm"), F::MToCm},
        {QStringLiteral("minsec"), F::MinSec}, {QStringLiteral("sex_code"), F::SexCode},
        {QStringLiteral("date"), F::Date}};
    const auto it = formats.constFind(name);
    if (it == formats.cend())
        return std::nullopt;
    return *it;
}

// "2'00" for run times, else a number; nothing for an empty text; false when unreadable.
bool readBound(const QString& text, bool minsec, std::optional<double>& out)
{
    const QString t = text.trimmed();
    // An empty bound leaves out as it was, so the column has no limit on that side.
    if (t.isEmpty())
        return true;
    // A run time needs the apostrophe, whole minutes and whole seconds below 60: "2'00" gives 120
    // seconds, while "3'75" and a bare "120" are refused.
    if (minsec) {
        const qsizetype q = t.indexOf(u'\'');
        bool okM = false, okS = false;
        const int m = t.left(q).toInt(&okM);
        const int s = q < 0 ? 0 : t.mid(q + 1).toInt(&okS);
        if (q < 0 || !okM || !okS || s >= 60)
            return false;
        out = m * 60.0 + s;
        return true;
    }
    // Other formats take any number; an infinite or NaN result is refused as unreadable.
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The alias under which an XSB column is selected, so it cannot clash with a CJB column of the
// same name in A.*; sourceField finds the field again by the same alias.
QString xsbAlias(const QString& column)
{
    return QStringLiteral("X_") + column;
}

// Null gives an empty text, anything else its trimmed text form.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A cell counts as empty when it is null or a text of only blanks; a number 0 or a date is never
// empty.
bool isEmptyCell(const QVariant& v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// One score row as it will be written: its sort keys, one cell per definition column in order, and
// the problems found while filling them.
struct Record
{
    // GradeCode's result, or 0 when the student has no XSB NJ, which sorts such rows first.
    int grade = 0;
    QString classCode;
    QString xh;
    QVariantList cells;
    QList<std::pair<int, QString>> issues; // column, reason
};

} // namespace

// The definition that ships with the program, looked for in the executable's folder.
QString ShippedUploadTemplate()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("upload-template/university.csv"));
}

// Keeps two decimals and puts an apostrophe in place of the point; more decimals are rounded
// first, so 3.456 becomes "3.46" and then "3'46".
QString MinSecText(double value)
{
    const QString t = QString::number(value, 'f', 2);
    const qsizetype dot = t.indexOf(u'.');
    return t.left(dot) + u'\'' + t.mid(dot + 1, 2);
}

std::optional<UploadDefinition> ReadUploadDefinition(const QString& path, QString* error)
{
    QString readError;
    const auto sheet = readWorkbook(path, QString(), &readError);
    if (!sheet) {
        *error = readError;
        return std::nullopt;
    }
    UploadDefinition def;
    const TableDef* cjb = findTable(u"CJB");
    const TableDef* xsb = findTable(u"XSB");
    // Blank rows are skipped and every other row is one column, in order. The first bad line ends
    // the read with its reason, so a definition is only returned when every line passed.
    for (qsizetype i = 0; i < sheet->rows.size(); ++i) {
        const QVariantList& r = sheet->rows[i];
        if (isBlankRow(r))
            continue;
        // A short row reads its missing cells as empty text.
        const auto cell = [&r](int c) { return c < r.size() ? text(r[c]) : QString(); };
        UploadColumn col;
        col.line = int(i) + 2;
        const auto refuse = [&](const QString& why) {
            *error = QStringLiteral("上报表定义第%1行: %2").arg(col.line).arg(why);
            return std::nullopt;
        };
        col.header = cell(0);
        col.source = cell(1);
        if (col.header.isEmpty())
            return refuse(QStringLiteral("列名为空"));
        // A source is known when it is computed, when after an "XSB." prefix (any case) it names
        // an XSB column, or when it is a non-empty CJB column name.
        const bool known = kComputed.contains(col.source) ||
                           (col.source.startsWith(QLatin1String("XSB."), Qt::CaseInsensitive)
                                ? xsb->column(QStringView(col.source).mid(4)) != nullptr
                                : (!col.source.isEmpty() && cjb->column(col.source) != nullptr));
        if (!known)
            return refuse(QStringLiteral("未知的来源 %1").arg(col.source));
        const auto format = formatNamed(cell(2));
        if (!format)
            return refuse(QStringLiteral("未知的格式 %1").arg(cell(2)));
        col.format = *format;
        const QString required = cell(3);
        // The required cell accepts 是, 否 or nothing; only 是 makes the column required.
        if (required != QStringLiteral("是") && required != QStringLiteral("否") &&
            !required.isEmpty())
            return refuse(QStringLiteral("必填应为是或否: %1").arg(required));
        col.required = required == QStringLiteral("是");
        const bool minsec = col.format == UploadColumn::Format::MinSec;
        // Bounds of a minsec column are written as run times and kept in seconds, the unit the
        // range check compares.
        if (!readBound(cell(4), minsec, col.lower) || !readBound(cell(5), minsec, col.upper))
            return refuse(QStringLiteral("下限或上限无法识别"));
        col.sex = cell(6);
        // An empty sex means both sexes have the column.
        if (!col.sex.isEmpty() && col.sex != QStringLiteral("男") &&
            col.sex != QStringLiteral("女"))
            return refuse(QStringLiteral("性别应为男或女: %1").arg(col.sex));
        // The first column fed by XH, in any case, becomes the key that matches rows when filling
        // a downloaded sheet; a later XH column is an ordinary column.
        if (col.source.compare(QLatin1String("XH"), Qt::CaseInsensitive) == 0 && def.keyColumn < 0)
            def.keyColumn = int(def.columns.size());
        def.columns.append(col);
    }
    // A file holding only blank rows is refused too.
    if (def.columns.isEmpty()) {
        *error = QStringLiteral("上报表定义没有列");
        return std::nullopt;
    }
    return def;
}

NationalResult BuildNationalSheet(QSqlDatabase db, const UploadDefinition& definition,
                                  const NationalRequest& request)
{
    // Every early return leaves ok false.
    NationalResult result;
    // Dictionaries of the computed sources.
    QHash<QString, QString> nations;
    QHash<QString, QString> regions;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Nation names map to their DM code; rows come in DM order and a name already present is
        // not replaced, so a repeated name keeps its first code.
        if (!q.exec(QStringLiteral("select DM, MC from tNation order by DM")) ||
            !ReadAllRows(
                q,
                [&] {
                    if (!nations.contains(q.value(1).toString()))
                        nations.insert(q.value(1).toString(), text(q.value(0)));
                },
                &result.error)) {
            // When ReadAllRows left no message, the query's own error is reported.
            if (result.error.isEmpty())
                result.error = DriverMessage(q.lastError());
            return result;
        }
        QSqlQuery s(db);
        s.setForwardOnly(true);
        // Region names keyed by ID, used to spell out DQ in the address.
        if (!s.exec(QStringLiteral("select ID, MC from SYB")) ||
            !ReadAllRows(
                s, [&] { regions.insert(text(s.value(0)), text(s.value(1))); }, &result.error)) {
            if (result.error.isEmpty())
                result.error = DriverMessage(s.lastError());
            return result;
        }
    }

    QStringList extra;
    // Each XSB column the definition names is selected once, under its alias, spelled as the table
    // definition spells it.
    for (const UploadColumn& c : definition.columns) {
        if (c.source.startsWith(QLatin1String("XSB."), Qt::CaseInsensitive)) {
            const QString column =
                QString::fromLatin1(findTable(u"XSB")->column(QStringView(c.source).mid(4))->name);
            const QString part = QStringLiteral("B.%1 as %2").arg(column, xsbAlias(column));
            if (!extra.contains(part))
                extra.append(part);
        }
    }
    // The XSB fields the computed sources need come under B_ aliases; the left join keeps score
    // rows whose student has no XSB row, their B_ fields then NULL.
    QString sql = QStringLiteral(
        "select A.*, B.NJ as B_NJ, B.BH as B_BH, B.BJ as B_BJ, B.MZ as B_MZ, B.CSNR as B_CSNR, "
        "B.SF as B_SF, B.DQ as B_DQ, B.XF as B_XF");
    for (const QString& e : std::as_const(extra))
        sql += QStringLiteral(", ") + e;
    sql += QStringLiteral(" from CJB A left join XSB B on A.XH=B.ID where A.XN=?");
    // Binds follow the order the placeholders are appended: school year, then the optional entry
    // year, then the teacher.
    QVariantList binds = {request.schoolYear};
    if (request.entryYear) {
        sql += QStringLiteral(" and B.NJ=?");
        binds.append(*request.entryYear);
    }
    if (!request.teacherId.isEmpty()) {
        sql += QStringLiteral(" and A.JSID=?");
        // The teacher number binds as an integer; a text that is no number binds 0.
        binds.append(request.teacherId.toLongLong());
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        result.error = DriverMessage(q.lastError());
        return result;
    }
    for (const QVariant& b : std::as_const(binds))
        q.addBindValue(b);
    if (!q.exec()) {
        result.error = DriverMessage(q.lastError());
        return result;
    }
    const QSqlRecord rec = q.record();
    // Field positions looked up once, not per cell.
    const auto pos = [&rec](const QString& name) { return rec.indexOf(name); };
    const int f_B_BH = pos(QStringLiteral("B_BH"));
    const int f_B_BJ = pos(QStringLiteral("B_BJ"));
    const int f_B_CSNR = pos(QStringLiteral("B_CSNR"));
    const int f_B_DQ = pos(QStringLiteral("B_DQ"));
    const int f_B_MZ = pos(QStringLiteral("B_MZ"));
    const int f_B_NJ = pos(QStringLiteral("B_NJ"));
    const int f_B_SF = pos(QStringLiteral("B_SF"));
    const int f_B_XF = pos(QStringLiteral("B_XF"));
    const int f_MS = pos(QStringLiteral("MS"));
    const int f_XB = pos(QStringLiteral("XB"));
    const int f_XH = pos(QStringLiteral("XH"));
    // Field position of each definition column's source, parallel to columns; a computed source
    // finds no field and is not read through it.
    std::vector<int> sourceField;
    for (const UploadColumn& c : definition.columns)
        sourceField.push_back(c.source.startsWith(QLatin1String("XSB."), Qt::CaseInsensitive)
                                  ? pos(xsbAlias(c.source.mid(4)))
                                  : pos(c.source));
    QList<Record> records;
    const auto& columns = definition.columns;
    if (!ReadAllRows(
            q,
            [&] {
                // Exempt rows (MS 是) are only counted, never written.
                if (text(q.value(f_MS)) == QStringLiteral("是")) {
                    ++result.leftOut;
                    return;
                }
                Record r;
                const QVariant nj = q.value(f_B_NJ);
                // Without NJ the grade code is 0 and a grade_code cell stays NULL.
                r.grade = nj.isNull() ? 0 : GradeCode(request.schoolYear, nj.toInt());
                const QString bh = text(q.value(f_B_BH));
                // Class code: the student's BH, else his entry year followed by 01 (NJ 2023 gives
                // "202301"), else empty.
                r.classCode = !bh.isEmpty() ? bh
                              : nj.isNull() ? QString()
                                            : QString::number(nj.toInt()) + QStringLiteral("01");
                r.xh = text(q.value(f_XH));
                const QString sex = text(q.value(f_XB));
                for (int ci = 0; ci < columns.size(); ++ci) {
                    const UploadColumn& c = columns[ci];
                    QVariant raw;
                    // Computed sources are matched by exact name; any other source is read from
                    // its field.
                    if (c.source == QLatin1String("grade_code"))
                        raw = nj.isNull() ? QVariant() : QVariant(r.grade);
                    else if (c.source == QLatin1String("class_code"))
                        raw = r.classCode;
                    else if (c.source == QLatin1String("class_name"))
                        raw = q.value(f_B_BJ);
                    else if (c.source == QLatin1String("nation_code"))
                        raw = nations.value(text(q.value(f_B_MZ)));
                    else if (c.source == QLatin1String("birth_date")) {
                        // An unreadable birth date leaves the cell NULL.
                        const auto d = ReadBirthDate(text(q.value(f_B_CSNR)));
                        raw = d ? QVariant(*d) : QVariant();
                    } else if (c.source == QLatin1String("address")) {
                        // Address: the SF text, then the region's name from SYB (the DQ text
                        // itself when SYB has no such ID), then the XF text, joined without
                        // separators.
                        const QString dq = text(q.value(f_B_DQ));
                        raw = text(q.value(f_B_SF)) + regions.value(dq, dq) + text(q.value(f_B_XF));
                    } else if (c.source.startsWith(QLatin1String("XSB."), Qt::CaseInsensitive))
                        raw = q.value(sourceField[size_t(ci)]);
                    else
                        raw = q.value(sourceField[size_t(ci)]);

                    QVariant cell;
                    double measure = 0; // what the range is checked against
                    bool numeric = false;
                    // number: the raw value has content. Only the measured formats read it as a
                    // double, and ok stays false when it is no number, which leaves their cell
                    // empty.
                    const bool number = !raw.isNull() && !isEmptyCell(raw);
                    bool ok = false;
                    const bool measured = c.format != UploadColumn::Format::Text &&
                                          c.format != UploadColumn::Format::SexCode &&
                                          c.format != UploadColumn::Format::Date;
                    const double v = number && measured ? raw.toDouble(&ok) : 0.0;
                    switch (c.format) {
                    case UploadColumn::Format::Text:
                        if (raw.typeId() == QMetaType::QDate)
                            cell = raw.toDate().toString(Qt::ISODate);
                        else if (number)
                            cell = raw.toString().trimmed();
                        break;
                    // Rounded half away from zero: 12.5 gives 13, and the range is checked on the
                    // rounded value.
                    case UploadColumn::Format::Int:
                        if (number && ok)
                            cell = qint64(std::llround(v)), measure = double(std::llround(v)),
                            numeric = true;
                        break;
                    case UploadColumn::Format::Num1:
                        if (number && ok)
                            cell = measure = RoundValue(1, 0, v), numeric = true;
                        break;
                    // Metres become centimetres before rounding: 1.755 is passed on as 175.5.
                    case UploadColumn::Format::MToCm:
                        if (number && ok)
                            cell = measure = RoundValue(1, 0, v * 100.0), numeric = true;
                        break;
                    // A run time of 0 or less is left empty, as if not taken; the range is checked
                    // in seconds.
                    case UploadColumn::Format::MinSec:
                        if (number && ok && v > 0)
                            cell = MinSecText(v), measure = MinSecToSeconds(v), numeric = true;
                        break;
                    // 男 gives 1, 女 gives 2, any other text an empty cell.
                    case UploadColumn::Format::SexCode: {
                        const QString s = text(raw);
                        if (s == QStringLiteral("男"))
                            cell = qint64(1);
                        else if (s == QStringLiteral("女"))
                            cell = qint64(2);
                        break;
                    }
                    // A value already read as a date is kept and text goes through ReadBirthDate;
                    // either is written in ISO form, such as 2005-09-01.
                    case UploadColumn::Format::Date: {
                        const auto d = raw.typeId() == QMetaType::QDate
                                           ? std::optional<QDate>(raw.toDate())
                                           : ReadBirthDate(text(raw));
                        if (d)
                            cell = d->toString(Qt::ISODate);
                        break;
                    }
                    }
                    // A column limited to one sex is emptied for the other sex and flagged only
                    // when it held a value, so a 男 column holding 12 on a 女 row gives 本性别无此项目. An
                    // empty required cell is flagged. An out-of-range number is flagged but kept.
                    if (!c.sex.isEmpty() && sex != c.sex) {
                        if (!isEmptyCell(cell))
                            r.issues.append({ci, QStringLiteral("本性别无此项目")});
                        cell = QVariant();
                    } else if (isEmptyCell(cell)) {
                        if (c.required)
                            r.issues.append({ci, QStringLiteral("必填项为空")});
                        cell = QVariant();
                    } else if (numeric && ((c.lower && measure < *c.lower) ||
                                           (c.upper && measure > *c.upper))) {
                        r.issues.append({ci, QStringLiteral("超出范围")});
                    }
                    r.cells.append(cell);
                }
                records.append(std::move(r));
            },
            &result.error))
        return result;
    // Stable, so rows tying on all three keys keep the order the statement returned them in.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.grade != b.grade)
            return a.grade < b.grade;
        if (a.classCode != b.classCode)
            return a.classCode < b.classCode;
        return a.xh < b.xh;
    });

    // Adds a row's problems under the sheet row it lands on. seen is shared across rows, so a
    // student number is flagged as repeated on its second and later rows, not on its first.
    const auto problemsOf = [&](const Record& r, int sheetRow, QSet<QString>& seen) {
        for (const auto& [ci, reason] : r.issues)
            result.problems.append({sheetRow, r.xh, columns[ci].header, reason});
        if (seen.contains(r.xh))
            result.problems.append({sheetRow, r.xh,
                                    definition.keyColumn >= 0 ? columns[definition.keyColumn].header
                                                              : QStringLiteral("学籍号"),
                                    QStringLiteral("学籍号重复")});
        seen.insert(r.xh);
    };
    QSet<QString> seen;
    // Without a sheet to fill: the definition's headers, then one row per record in sorted order,
    // with the header as row 1.
    if (request.into.isEmpty()) {
        for (const UploadColumn& c : columns)
            result.header.append(c.header);
        for (int i = 0; i < records.size(); ++i) {
            problemsOf(records[i], i + 2, seen);
            result.rows.append(records[i].cells);
        }
        result.ok = true;
        return result;
    }

    // Filling the platform's sheet: its header, rows and order stay; matched rows take our
    // cells in the columns of the same name; other cells are untouched.
    QString readError;
    const auto sheet = readWorkbook(request.into, QString(), &readError);
    if (!sheet) {
        result.error = readError;
        return result;
    }
    if (definition.keyColumn < 0) {
        result.error = QStringLiteral("上报表定义没有学籍号(XH)列");
        return result;
    }
    // The downloaded sheet must have a column headed like the definition's key column.
    const int sheetKey = int(sheet->header.indexOf(columns[definition.keyColumn].header));
    if (sheetKey < 0) {
        result.error =
            QStringLiteral("下载的表中没有\"%1\"列").arg(columns[definition.keyColumn].header);
        return result;
    }
    // Only the first record of a repeated student number can be matched; the others end up counted
    // as missing.
    QHash<QString, int> byXh;
    for (int i = 0; i < records.size(); ++i) {
        if (!byXh.contains(records[i].xh))
            byXh.insert(records[i].xh, i);
    }
    QList<int> target; // sheet column of each definition column, or -1
    for (const UploadColumn& c : columns)
        target.append(int(sheet->header.indexOf(c.header)));
    result.header = sheet->header;
    QSet<int> used;
    for (qsizetype i = 0; i < sheet->rows.size(); ++i) {
        QVariantList row = sheet->rows[i];
        if (isBlankRow(row)) {
            // A gap stays where it is; it is no row the platform failed to match.
            result.rows.append(row);
            continue;
        }
        const QVariant keyCell = row.value(sheetKey);
        // A key read as a number is written without decimals, so 2023001 stored as 2023001.0 still
        // matches the record's text.
        const QString xh = keyCell.typeId() == QMetaType::Double
                               ? QString::number(keyCell.toDouble(), 'f', 0)
                               : text(keyCell);
        const auto found = byXh.constFind(xh);
        // An empty key, or one without a record, counts as unmatched and keeps its cells.
        if (found == byXh.cend() || xh.isEmpty()) {
            ++result.unmatched;
        } else {
            used.insert(*found);
            const Record& r = records[*found];
            for (int ci = 0; ci < columns.size(); ++ci) {
                // Columns the sheet lacks are skipped, and the key cell is never overwritten.
                if (target[ci] >= 0 && ci != definition.keyColumn)
                    row[target[ci]] = r.cells[ci];
            }
            // Problems name the downloaded sheet's row, not the record's place in the sorted list.
            problemsOf(r, int(i) + 2, seen);
        }
        result.rows.append(row);
    }
    // Records no sheet row asked for, later duplicates of a student number included.
    result.missing = int(records.size() - used.size());
    result.ok = true;
    return result;
}

// Header first, then the rows with the cell types BuildNationalSheet gave them.
bool WriteNationalSheet(const QString& path, const NationalResult& sheet, QString* error)
{
    return writeXlsx(path, QStringLiteral("Sheet1"), sheet.header, sheet.rows, error);
}

} // namespace Report
