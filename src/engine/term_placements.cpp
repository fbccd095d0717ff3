/*
 * Builds, from a term's roster rows (HMCB), in-memory key sets that say which daily, attendance
 * and fitness score rows the roster asks for, then scans the score tables for rows of the term
 * that no roster row asks for any more. TermPlacements::load must run before any lookup; the
 * finders only read its sets through placed and the asks methods. The keys are built by joined
 * from part() of each cell, so a roster cell and a score-table cell compare equal when their
 * values do. Each stale row goes to the caller's list with a flag saying whether anything was
 * typed into it.
 */
#include "term_placements.h"

#include "core/busy_work.h"
#include "core/grid_values.h"
#include "data/dialect.h"
#include "data/query_rows.h"

#include <QSqlQuery>

namespace {

// Each part is followed by a separator, the last one included, so ("12","3") and ("1","23") give
// different keys.
QString joined(std::initializer_list<QVariant> parts)
{
    QString key;
    for (const QVariant& v : parts) {
        key += TermPlacements::part(v);
        key += u'\x02';
    }
    return key;
}

bool blank(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

bool zeroOrNull(const QVariant& v)
{
    return v.isNull() || v.toDouble() == 0.0;
}

const QString kAttendanceCourse = QStringLiteral("出勤与表现");
const QString kFitnessCourse = QStringLiteral("体标测验");

} // namespace

// Non-string numbers become their decimal text, so an int 5 and a qint64 5 match. Strings stay as
// they are, so "05" and 5 do not match. NULL gets a mark of its own, so it is never equal to a
// value.
QString TermPlacements::part(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("\x01");
    bool isInt = false;
    const qint64 n = v.toLongLong(&isInt);
    if (isInt && v.typeId() != QMetaType::QString)
        return QString::number(n);
    return v.toString();
}

bool TermPlacements::load(QSqlDatabase db, const Dialect& dialect, int term, const QString& teacher,
                          QString* error)
{
    // Cleared first so that a second load for another term or teacher does not keep the earlier
    // keys.
    m_pairs.clear();
    m_attendance.clear();
    m_daily.clear();
    m_fitness.clear();
    QString sql = QStringLiteral("SELECT XH, JSID, LBID, NJBZ, KCBZID FROM HMCB WHERE XQ=? AND "
                                 "%1=?")
                      .arg(dialect.substring(QStringLiteral("ID"), 8, 6));
    // The same term is bound twice: as a number for XQ, and as text for the six characters of ID
    // the dialect cuts out.
    QVariantList binds = {term, QString::number(term)};
    if (!teacher.isEmpty()) {
        sql += QStringLiteral(" AND JSID=?");
        binds << teacher.toLongLong();
    }
    QSqlQuery q(db);
    if (!ExecForReading(q, sql, binds, error))
        return false;
    return ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            const QVariant xh = q.value(0), jsid = q.value(1), lbid = q.value(2), njbz = q.value(3);
            m_pairs.insert(joined({xh, jsid}));
            m_attendance.insert(joined({xh, jsid, lbid, njbz}));
            m_fitness.insert(joined({xh, lbid, njbz}));
            // KCBZID holds course keys split by ';'. Pieces that do not parse as integers, such as
            // the empty piece after a trailing ';', are skipped, so "12; 15;" gives keys 12 and
            // 15.
            for (const QString& piece : q.value(4).toString().split(u';')) {
                bool ok = false;
                const qint64 key = piece.trimmed().toLongLong(&ok);
                if (ok)
                    m_daily.insert(joined({xh, jsid, key, njbz}));
            }
        },
        error);
}

bool TermPlacements::placed(const QVariant& xh, const QVariant& jsid) const
{
    return m_pairs.contains(joined({xh, jsid}));
}

bool TermPlacements::asksAttendance(const QVariant& xh, const QVariant& jsid, const QVariant& lbid,
                                    const QVariant& njbz) const
{
    return m_attendance.contains(joined({xh, jsid, lbid, njbz}));
}

bool TermPlacements::asksDaily(const QVariant& xh, const QVariant& jsid, const QVariant& courseKey,
                               const QVariant& njbz) const
{
    return m_daily.contains(joined({xh, jsid, courseKey, njbz}));
}

bool TermPlacements::asksFitness(const QVariant& xh, const QVariant& lbid,
                                 const QVariant& njbz) const
{
    return m_fitness.contains(joined({xh, lbid, njbz}));
}

QString PlacementPairKey(const QVariant& xh, const QVariant& jsid)
{
    return joined({xh, jsid});
}

// The mark is left out when NumberFormat gives it no text, e.g. "2021001 体标测验" for a NULL mark,
// and "2021001 体标测验 85" when the mark is 85.
QString StaleScoreRow::text() const
{
    const QString shown = NumberFormat().text(mark);
    return xh + u' ' + course + (shown.isEmpty() ? QString() : u' ' + shown);
}

bool FindStaleScoreRows(QSqlDatabase db, int term, const TermPlacements& placements,
                        const QSet<QString>* only, QList<StaleScoreRow>& out, QString* error)
{
    // With `only` given, the roster's own pairs are ignored and the caller's set decides alone
    // which student and teacher pairs are scanned.
    const auto considered = [&](const QVariant& xh, const QVariant& jsid) {
        return only ? only->contains(PlacementPairKey(xh, jsid)) : placements.placed(xh, jsid);
    };
    {
        QSqlQuery q(db);
        if (!ExecForReading(
                q,
                QStringLiteral("SELECT ID, XH, JSID, LBID, NJBZ, KCMC, CJ FROM RCCJB WHERE XQ=? "
                               "ORDER BY ID"),
                {term}, error) ||
            !ReadAllRows(
                q,
                [&] {
                    BusyWork::tick();
                    const QVariant xh = q.value(1), jsid = q.value(2);
                    // The daily row's LBID is looked up as the course key among the roster's
                    // KCBZID keys.
                    if (!considered(xh, jsid) ||
                        placements.asksDaily(xh, jsid, q.value(3), q.value(4)))
                        return;
                    out.append({StaleScoreRow::Table::Daily, q.value(0).toString(), xh.toString(),
                                jsid, q.value(5).toString(), q.value(6), !q.value(6).isNull()});
                },
                error))
            return false;
    }
    QSqlQuery q(db);
    if (!ExecForReading(
            q,
            QStringLiteral("SELECT ID, XH, JSID, LBID, NJBZ, CJ, JF, JJFNR, MEMO FROM BXCQCJB "
                           "WHERE XQ=? ORDER BY ID"),
            {term}, error))
        return false;
    return ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            const QVariant xh = q.value(1), jsid = q.value(2);
            if (!considered(xh, jsid) ||
                placements.asksAttendance(xh, jsid, q.value(3), q.value(4)))
                return;
            const QVariant cj = q.value(5);
            // A row counts as untouched only when its mark is exactly 100, its deduction is 0 or
            // NULL and its reasons and note are blank. A NULL mark therefore counts as typed.
            const bool untouched = !cj.isNull() && cj.toDouble() == 100.0 &&
                                   zeroOrNull(q.value(6)) && blank(q.value(7)) && blank(q.value(8));
            out.append({StaleScoreRow::Table::Attendance, q.value(0).toString(), xh.toString(),
                        jsid, kAttendanceCourse, cj, !untouched});
        },
        error);
}

bool FindStaleFitnessRows(QSqlDatabase db, int term, const TermPlacements& placements,
                          const QSet<QString>& students, QList<StaleScoreRow>& out, QString* error)
{
    // What a teacher may have typed into a fitness row: measured values, then the bonus
    // columns, which start at 0.
    constexpr int kFirstBonus = 19;
    // Indexes 0 to 18 count as typed as soon as they are non-NULL. From kFirstBonus on (YTJFCJ to
    // JF), they count only when non-zero, because those columns start at 0.
    static const QStringList measured = {
        QStringLiteral("SG"),     QStringLiteral("TZ"),     QStringLiteral("TJCJ"),
        QStringLiteral("QMCJ"),   QStringLiteral("BBCJ"),   QStringLiteral("FHLCJ"),
        QStringLiteral("WSCJ"),   QStringLiteral("TYCJ"),   QStringLiteral("QQCJ"),
        QStringLiteral("YWCJ"),   QStringLiteral("WLCJ"),   QStringLiteral("SXCJ"),
        QStringLiteral("YTCJ"),   QStringLiteral("TSCJ"),   QStringLiteral("LQCJ"),
        QStringLiteral("ZQCJ"),   QStringLiteral("PQCJ"),   QStringLiteral("ZYSL"),
        QStringLiteral("YYSL"),   QStringLiteral("YTJFCJ"), QStringLiteral("YWJFCJ"),
        QStringLiteral("QMJFCJ"), QStringLiteral("BBJFCJ"), QStringLiteral("JF")};
    QSqlQuery q(db);
    if (!ExecForReading(
            q,
            QStringLiteral("SELECT ID, XH, JSID, LBID, NJBZ, TBZF, MS, JJFNR, MEMO, %1 FROM CJB "
                           "WHERE XQ=? ORDER BY ID")
                .arg(measured.join(QStringLiteral(", "))),
            {term}, error))
        return false;
    // Nine fixed columns come before the measured ones in the SELECT, so measured[i] is result
    // column 9 + i.
    constexpr int kFirstMeasured = 9;
    return ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            const QVariant xh = q.value(1);
            // The caller builds `students` from TermPlacements::part of each XH, so these keys
            // must be formed the same way. The teacher plays no part in this check.
            if (!students.contains(TermPlacements::part(xh)) ||
                placements.asksFitness(xh, q.value(3), q.value(4)))
                return;
            // An exemption mark (MS) counts as typed unless it is blank or 否. The loop stops at
            // the first typed value.
            bool typed = !blank(q.value(7)) || !blank(q.value(8)) ||
                         (!blank(q.value(6)) && q.value(6).toString().trimmed() != u"否");
            for (int i = 0; i < measured.size() && !typed; ++i) {
                const QVariant v = q.value(kFirstMeasured + i);
                typed = i >= kFirstBonus ? !zeroOrNull(v) : !v.isNull();
            }
            out.append({StaleScoreRow::Table::Fitness, q.value(0).toString(), xh.toString(),
                        q.value(2), kFitnessCourse, q.value(5), typed});
        },
        error);
}
