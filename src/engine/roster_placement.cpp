/*
 * Places students on the PE-class roster HMCB from a spreadsheet and counts a term's roster,
 * fitness, daily and attendance rows. ReadPlacementSheet turns the sheet into PlacementRow values.
 * PlaceOnRoster then checks every row against XSB, XZBB and BZB inside one locked transaction,
 * caching each lookup. Only when no row has a problem does it update existing roster rows or
 * insert new ones keyed by a per-teacher serial. CountTerm fills TermCounts, and lines() formats
 * them.
 */
#include "roster_placement.h"

#include "core/gbk_text.h"
#include "core/spreadsheet.h"
#include "data/course_rules.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/query_rows.h"
#include "engine/record_keys.h"
#include "engine/term_generation.h"
#include "engine/term_placements.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {
// A student whose name is longer than this in GBK bytes is refused.
constexpr int kRosterNameSize = 10; // HMCB.XSXM

// Whole doubles become integer text, so a sheet cell 20210001.0 reads as "20210001" and matches a
// text key. Other values are converted and trimmed.
QString cellText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::floor(d))
            return QString::number(qint64(d));
    }
    return v.toString().trimmed();
}

// One XZBB row: MC, KCID, KC and JSXM as text, with XQ, XN and JSID kept as read so they are
// written back unchanged.
struct PEClass
{
    QString name, keys, names, teacherName;
    QVariant term, year, teacher;
};
} // namespace

QString ClassOfOtherTermText(const QString& term)
{
    return QStringLiteral("所选体育部班级不属于学期") + term + u'!';
}

QString DuplicateInClassText(const QString& xh, const QString& className)
{
    return QStringLiteral("学号") + xh + QStringLiteral("在体育部班级") + className +
           QStringLiteral("中重复!");
}

bool ReadPlacementSheet(const QString& path, QList<PlacementRow>& rows, QString* error)
{
    // Cleared first. A failure later in the loop leaves the rows read so far in the list.
    rows.clear();
    // The sheet named like the file, else the first, as the other imports read.
    const std::optional<Sheet> sheet =
        readWorkbook(path, QFileInfo(path).completeBaseName(), error, UnreadableCells::Keep);
    if (!sheet)
        return false;
    // The first header cell that, after trimming, equals the field name in any case or the exact
    // caption.
    const auto column = [&](const char* field, const char* caption) -> int {
        for (qsizetype i = 0; i < sheet->header.size(); ++i) {
            const QString h = sheet->header[i].trimmed();
            if (h.compare(QLatin1String(field), Qt::CaseInsensitive) == 0 ||
                h == QString::fromUtf8(caption))
                return int(i);
        }
        return -1;
    };
    const int xh = column("XH", "学号");
    const int cls = column("XZBID", "体育系内部班级索引号");
    const int cat = column("LBID", "课程索引");
    if (xh < 0 || cls < 0 || cat < 0) {
        *error = QStringLiteral("%1: the header must name XH, XZBID and LBID "
                                "(or 学号, 体育系内部班级索引号, 课程索引)")
                     .arg(path);
        return false;
    }
    for (qsizetype r = 0; r < sheet->rows.size(); ++r) {
        const QVariantList& cells = sheet->rows[r];
        for (int c : {xh, cls, cat}) {
            if (const QString refused = cellRefusal(*sheet, r, c); !refused.isEmpty()) {
                *error = QStringLiteral("%1: %2").arg(path, refused);
                return false;
            }
        }
        PlacementRow row;
        // The header is row 1, so the first data row (index 0) is file row 2.
        row.fileRow = int(r) + 2;
        row.xh = cellText(cells.value(xh));
        row.peClass = cellText(cells.value(cls));
        row.category = cellText(cells.value(cat));
        // Only rows blank in all three cells are skipped. A row with any one of them filled is
        // kept and checked.
        if (row.xh.isEmpty() && row.peClass.isEmpty() && row.category.isEmpty())
            continue;
        rows.append(row);
    }
    return true;
}

PlacementResult PlaceOnRoster(QSqlDatabase db, const Dialect& dialect, const QString& termText,
                              const QList<PlacementRow>& rows)
{
    PlacementResult result;
    const QString term = termText.trimmed();
    const std::optional<int> year = SchoolYearOfTerm(term);
    if (!year) {
        result.problems.append({0, TermRefusalText()});
        return result;
    }
    QString error;
    if (!BeginLockedTransaction(db, dialect, &error)) {
        result.problems.append({0, error});
        return result;
    }
    // Used for database errors: rolls back and reports at row 0.
    const auto failWith = [&](const QString& why) {
        RollbackLockedTransaction(db, dialect);
        result.problems.append({0, why});
        return result;
    };

    // Every row is checked before anything is written.
    QHash<QString, QVariant> names; // student -> XM
    QHash<qint64, PEClass> classes;
    QHash<qint64, QVariant> categories; // key -> NJBZ
    QSet<QString> pairs;
    for (const PlacementRow& row : rows) {
        const auto problem = [&](const QString& text) {
            result.problems.append({row.fileRow, text});
        };
        // Only found students are cached, so a missing student is queried again on each of its
        // rows.
        if (!names.contains(row.xh)) {
            QSqlQuery q(db);
            if (!ExecForReading(q, QStringLiteral("SELECT XM FROM XSB WHERE ID=?"), {row.xh},
                                &error))
                return failWith(error);
            bool failed = false;
            if (NextRow(q, &failed, &error))
                names.insert(row.xh, q.value(0));
            if (failed)
                return failWith(error);
        }
        if (!names.contains(row.xh))
            problem(MissingStudentText(row.xh));
        else if (gbkLength(names.value(row.xh).toString()) > kRosterNameSize)
            problem(QStringLiteral("学生姓名") + names.value(row.xh).toString() +
                    QStringLiteral("超过名册的%1个字节!").arg(kRosterNameSize));

        bool numeric = false;
        const qint64 cls = row.peClass.toLongLong(&numeric);
        // Text that is not a number, or a class missing from XZBB, becomes a problem below. Only
        // found classes are cached.
        if (numeric && !classes.contains(cls)) {
            QSqlQuery q(db);
            if (!ExecForReading(q,
                                QStringLiteral("SELECT MC, KCID, KC, XQ, XN, JSID, JSXM FROM XZBB "
                                               "WHERE ID=?"),
                                {cls}, &error))
                return failWith(error);
            bool failed = false;
            if (NextRow(q, &failed, &error))
                classes.insert(cls,
                               {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(6).toString(), q.value(3), q.value(4), q.value(5)});
            if (failed)
                return failWith(error);
        }
        if (!numeric || !classes.contains(cls)) {
            problem(QStringLiteral("体育部班级表中没有此班级") + row.peClass);
        } else {
            const PEClass& c = classes[cls];
            // The class's XQ must equal the trimmed term and its XN the term's school year; a null
            // XN fails.
            if (c.term.toString().trimmed() != term || c.year.isNull() || c.year.toInt() != *year)
                problem(ClassOfOtherTermText(term));
            // When RecordKeyPrefix gives nothing, no key can be made. Because of this check, the
            // dereference in the writing pass only runs on a prefix that exists.
            if (!RecordKeyPrefix(c.teacher.toString(), term))
                problem(QStringLiteral("体育部班级") + c.name + QStringLiteral("的教师编号") +
                        c.teacher.toString() + QStringLiteral("不是六位数字，不能生成记录索引号!"));
            // Student and class joined with \x01. A second row of the same pair is a problem even
            // when its category differs.
            const QString pair = row.xh + u'\x01' + QString::number(cls);
            if (pairs.contains(pair))
                problem(DuplicateInClassText(row.xh, c.name));
            pairs.insert(pair);
        }

        const qint64 cat = row.category.toLongLong(&numeric);
        if (numeric && !categories.contains(cat)) {
            QSqlQuery q(db);
            if (!ExecForReading(q, QStringLiteral("SELECT NJBZ FROM BZB WHERE ID=?"), {cat},
                                &error))
                return failWith(error);
            bool failed = false;
            if (NextRow(q, &failed, &error))
                categories.insert(cat, q.value(0));
            if (failed)
                return failWith(error);
        }
        if (!numeric || !categories.contains(cat))
            problem(QStringLiteral("课程比重库中没有此课程类别") + row.category);
    }
    // Any problem rolls back with every problem and its file row; nothing is written.
    if (!result.problems.isEmpty()) {
        RollbackLockedTransaction(db, dialect);
        return result;
    }

    // The part of HMCB.ID that dialect.substring takes from position 8, six characters long. It is
    // compared with the term text so that only rows keyed for this term match.
    const QString keyTerm = dialect.substring(QStringLiteral("ID"), 8, 6);
    QHash<qint64, int> serials; // per class teacher
    for (const PlacementRow& row : rows) {
        // Already checked as numeric and present in the first pass.
        const qint64 cls = row.peClass.toLongLong();
        const qint64 cat = row.category.toLongLong();
        const PEClass& c = classes[cls];
        const QVariant njbz = categories.value(cat);
        QList<std::pair<QString, QVariant>> present; // ID, LBID
        {
            QSqlQuery q(db);
            if (!ExecForReading(
                    q,
                    QStringLiteral("SELECT ID, LBID FROM HMCB WHERE XQ=? AND %1=? AND XH=? "
                                   "AND XZBID=? ORDER BY ID")
                        .arg(keyTerm),
                    {term.toInt(), term, row.xh, cls}, &error) ||
                !ReadAllRows(
                    q,
                    [&] {
                        present.append({q.value(0).toString(), q.value(1)});
                    },
                    &error))
                return failWith(error);
        }
        // The student already holds rows in this class and term. Each row whose LBID differs gets
        // the new LBID and NJBZ, and the sheet row counts once as changed, or as unchanged when
        // none differed. No row is added.
        if (!present.isEmpty()) {
            bool changed = false;
            for (const auto& [id, lbid] : present) {
                if (Dataset::sameValue(lbid, cat))
                    continue;
                QSqlQuery u(db);
                if (!ExecForReading(u, QStringLiteral("UPDATE HMCB SET LBID=?, NJBZ=? WHERE ID=?"),
                                    {cat, njbz, id}, &error))
                    return failWith(error);
                changed = true;
            }
            ++(changed ? result.changed : result.unchanged);
            continue;
        }
        const qint64 teacher = c.teacher.toLongLong();
        const QString prefix = *RecordKeyPrefix(c.teacher.toString(), term);
        // Computed once per class teacher from his highest ID this term and the highest key under
        // the prefix, then incremented. If NextSerial gives 5, his three new rows take 5, 6 and 7.
        if (!serials.contains(teacher)) {
            // As if the class teacher had placed the student: his roster of the term.
            QString held;
            QString highest;
            {
                QSqlQuery q(db);
                if (!ExecForReading(
                        q,
                        QStringLiteral("SELECT MAX(ID) FROM HMCB WHERE JSID=? AND XQ=? AND "
                                       "%1=?")
                            .arg(keyTerm),
                        {teacher, term.toInt(), term}, &error))
                    return failWith(error);
                bool failed = false;
                if (NextRow(q, &failed, &error))
                    held = q.value(0).toString();
                if (failed)
                    return failWith(error);
            }
            if (!HighestKeyUnder(db, QStringLiteral("HMCB"), prefix, highest, &error))
                return failWith(error);
            serials.insert(teacher, NextSerial(held, highest));
        }
        const int serial = serials[teacher]++;
        // Rolls back every row written so far, so none of the sheet is kept.
        if (serial > kLastSerial) {
            RollbackLockedTransaction(db, dialect);
            result.problems.append({row.fileRow, SerialsExhaustedText(prefix)});
            return result;
        }
        QSqlQuery ins(db);
        if (!ExecForReading(
                ins,
                QStringLiteral("INSERT INTO HMCB (ID, XH, XSXM, XZBID, XZBMC, KCBZID, KCMC, "
                               "XQ, XN, JSID, JSXM, LBID, NJBZ) VALUES (?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?)"),
                {RecordKey(prefix, serial), row.xh, names.value(row.xh), cls, c.name, c.keys,
                 c.names, c.term, c.year, c.teacher, c.teacherName, cat, njbz},
                &error))
            return failWith(error);
        ++result.added;
    }
    // A failed commit keeps nothing, so the counts are reset.
    if (!CommitLockedTransaction(db, dialect, &error)) {
        result.problems.append({0, error});
        result.added = result.changed = result.unchanged = 0;
        return result;
    }
    result.ok = true;
    return result;
}

QStringList TermCounts::lines() const
{
    // Rounds to two decimals before formatting: 7.125 becomes 712.5, then 713, then "7.13".
    const auto money = [](double v) { return QString::number(std::round(v * 100) / 100, 'f', 2); };
    return {QStringLiteral("term=%1 year=%2").arg(term).arg(year),
            QStringLiteral("roster rows=%1 students=%2 incomplete=%3")
                .arg(rosterRows)
                .arg(students)
                .arg(incomplete),
            QStringLiteral("fitness rows=%1 missing=%2 duplicates=%3")
                .arg(fitnessRows)
                .arg(fitnessMissing)
                .arg(fitnessDuplicates),
            QStringLiteral("daily rows=%1 marked=%2 duplicates=%3 df_sum=%4")
                .arg(dailyRows)
                .arg(dailyMarked)
                .arg(dailyDuplicates)
                .arg(money(dailySum)),
            QStringLiteral("attendance rows=%1 duplicates=%2 without_daily=%3 df_sum=%4")
                .arg(attendanceRows)
                .arg(attendanceDuplicates)
                .arg(withoutDaily)
                .arg(money(attendanceSum))};
}

bool CountTerm(QSqlDatabase db, const Dialect& dialect, const QString& termText,
               const QString& teacher, TermCounts& out, QString* error)
{
    out = TermCounts();
    out.term = termText.trimmed();
    const std::optional<int> year = SchoolYearOfTerm(out.term);
    if (!year) {
        *error = TermRefusalText();
        return false;
    }
    out.year = *year;
    const int term = out.term.toInt();
    // With a teacher, each query gets " AND JSID=?" at its end, and binds appends the teacher
    // number last to match.
    const QString mine = teacher.isEmpty() ? QString() : QStringLiteral(" AND JSID=?");
    const auto binds = [&](QVariantList b) {
        if (!teacher.isEmpty())
            b << teacher.toLongLong();
        return b;
    };
    const auto blank = [](const QVariant& v) {
        return v.isNull() || v.toString().trimmed().isEmpty();
    };

    QSet<QString> students;
    {
        QSqlQuery q(db);
        if (!ExecForReading(q,
                            QStringLiteral("SELECT XH, XZBID, LBID FROM HMCB WHERE XQ=? AND %1=?")
                                    .arg(dialect.substring(QStringLiteral("ID"), 8, 6)) +
                                mine,
                            binds({term, out.term}), error) ||
            !ReadAllRows(
                q,
                [&] {
                    ++out.rosterRows;
                    if (!blank(q.value(0)))
                        students.insert(q.value(0).toString());
                    // A roster row is incomplete when its XH is blank or its XZBID or LBID is
                    // null; a blank XH is not counted as a student.
                    if (blank(q.value(0)) || q.value(1).isNull() || q.value(2).isNull())
                        ++out.incomplete;
                },
                error))
            return false;
    }
    out.students = int(students.size());
    {
        QSqlQuery q(db);
        QSet<QString> with;
        if (!ExecForReading(q, QStringLiteral("SELECT XH FROM CJB WHERE XN=?"), {*year}, error) ||
            !ReadAllRows(
                q,
                [&] {
                    const QString xh = q.value(0).toString();
                    // Only roster students count. With 3 students, rows for 2 of them and one of
                    // those with 2 rows: 3 rows, 1 missing, 1 duplicate.
                    if (!students.contains(xh))
                        return;
                    ++out.fitnessRows;
                    with.insert(xh);
                },
                error))
            return false;
        out.fitnessMissing = out.students - int(with.size());
        out.fitnessDuplicates = out.fitnessRows - int(with.size());
    }
    // A row of a placed student and teacher that no roster row of theirs asks for is left from
    // a corrected placement: a duplicate too. Two teachers' rows of one student are not.
    TermPlacements placements;
    if (!placements.load(db, dialect, term, teacher, error))
        return false;
    QSet<QString> dailyPairs; // XH, JSID
    {
        QSqlQuery q(db);
        QSet<QString> identities;
        int kept = 0;
        if (!ExecForReading(
                q,
                QStringLiteral("SELECT JSID, XH, LBID, NJBZ, CJ, DF FROM RCCJB WHERE XQ=?") + mine,
                binds({term}), error) ||
            !ReadAllRows(
                q,
                [&] {
                    ++out.dailyRows;
                    if (!q.value(4).isNull())
                        ++out.dailyMarked;
                    out.dailySum += q.value(5).toDouble();
                    // Null becomes "\x01" so it differs from empty text in the keys, and parts are
                    // joined with "\x02".
                    const auto p = [](const QVariant& v) {
                        return v.isNull() ? QStringLiteral("\x01") : v.toString();
                    };
                    // Every daily row's student and teacher, duplicates included, so attendance
                    // rows can be checked against them.
                    dailyPairs.insert(p(q.value(1)) + u'\x02' + p(q.value(0)));
                    if (placements.placed(q.value(1), q.value(0)) &&
                        !placements.asksDaily(q.value(1), q.value(0), q.value(2), q.value(3))) {
                        ++out.dailyDuplicates;
                        return;
                    }
                    ++kept;
                    identities.insert(p(q.value(0)) + u'\x02' + p(q.value(1)) + u'\x02' +
                                      p(q.value(2)) + u'\x02' + p(q.value(3)));
                },
                error))
            return false;
        // Among the kept rows, each repeat of the same JSID, XH, LBID and NJBZ is a duplicate: 5
        // kept rows with 4 distinct keys add 1.
        out.dailyDuplicates += kept - int(identities.size());
    }
    {
        QSqlQuery q(db);
        QSet<QString> identities;
        int kept = 0;
        if (!ExecForReading(
                q, QStringLiteral("SELECT JSID, XH, LBID, NJBZ, DF FROM BXCQCJB WHERE XQ=?") + mine,
                binds({term}), error) ||
            !ReadAllRows(
                q,
                [&] {
                    ++out.attendanceRows;
                    out.attendanceSum += q.value(4).toDouble();
                    const auto p = [](const QVariant& v) {
                        return v.isNull() ? QStringLiteral("\x01") : v.toString();
                    };
                    // An attendance row whose student and teacher have no daily row at all.
                    if (!dailyPairs.contains(p(q.value(1)) + u'\x02' + p(q.value(0))))
                        ++out.withoutDaily;
                    if (placements.placed(q.value(1), q.value(0)) &&
                        !placements.asksAttendance(q.value(1), q.value(0), q.value(2),
                                                   q.value(3))) {
                        ++out.attendanceDuplicates;
                        return;
                    }
                    ++kept;
                    identities.insert(p(q.value(0)) + u'\x02' + p(q.value(1)) + u'\x02' +
                                      p(q.value(2)) + u'\x02' + p(q.value(3)));
                },
                error))
            return false;
        out.attendanceDuplicates += kept - int(identities.size());
    }
    return true;
}
