/*
 * Builds a term's score rows from roster (HMCB) rows: for each requested roster key, one
 * fitness-test row in CJB per school year, one daily row in RCCJB per course and one attendance
 * row in BXCQCJB. Rows that already exist only get their name and sex refreshed instead of being
 * duplicated. Two paths do the same work: BatchedRun reads the roster, the term's existing rows
 * and the weights into memory, plans inserts and renames, then writes them in bulk; PerRowRun
 * issues one statement at a time as the reference the batched path must match. Both run checkRows
 * first and write nothing when it finds a problem. GenerateScoreRows wraps a path and
 * removeStaleRows in one locked transaction, so everything commits together or rolls back
 * together.
 */
#include "term_generation.h"

#include "core/busy_work.h"
#include "core/gbk_text.h"
#include "data/bulk_write.h"
#include "data/course_rules.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/query_rows.h"
#include "data/services.h"
#include "engine/record_keys.h"
#include "engine/term_placements.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>
#include <vector>

namespace {
// A course with either of these names gets no daily row, unless the attendance course is a class's
// only course.
const QString kFitnessCourse = QStringLiteral("体标测验");
const QString kAttendanceCourse = QStringLiteral("出勤与表现");
// Course names are measured in GBK bytes against this limit, so 10 Chinese characters (20 bytes)
// pass and 11 are refused.
constexpr int kDailyNameSize = 20; // RCCJB.KCMC
// Only the first 10 missing students are named, but a single problem is already enough to stop the
// run.
constexpr int kMissingListed = 10; // missing students named in one refusal
// Keeps each IN list in loadRoster and removeStaleRows at 400 bound values or fewer; longer lists
// are sent in several statements.
constexpr int kChunk = 400;        // keys bound in one IN list

QString dbError(const QSqlQuery& q)
{
    return DriverMessage(q.lastError());
}

// A NULL never equals a value, so identities carry it as a mark of its own.
QString part(const QVariant& v)
{
    return TermPlacements::part(v);
}

// Joins the four parts with a \x02 separator. Daily rows pass the course key as the third part and
// attendance rows pass LBID, so two rows share an identity only when teacher, student, that key
// and grade mark all match, NULLs included.
QString identity(const QVariant& jsid, const QVariant& xh, const QVariant& lbid,
                 const QVariant& njbz)
{
    return part(jsid) + u'\x02' + part(xh) + u'\x02' + part(lbid) + u'\x02' + part(njbz);
}

// One requested roster row joined to its student. id is the requested key. found stays false when
// no HMCB row has that key, and studentFound is false when the LEFT JOIN finds no XSB row for the
// XH.
struct RosterRow
{
    QString id;
    bool found = false;
    QVariant xh, xsxm, xzbmc, xq, xn, jsid, lbid, njbz, kcmc, kcbzid;
    bool studentFound = false;
    QVariant sex;
};

// key is the KCBZID piece and becomes the daily row's LBID; name becomes its KCMC.
struct Course
{
    qint64 key = 0;
    QString name;
};

// Splits on ';' and drops empty pieces, so "a;;b;" gives [a, b] and a NULL or empty value gives an
// empty list.
QStringList pieces(const QVariant& list)
{
    QStringList out;
    for (const QString& p : list.toString().split(u';')) {
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

// The class's courses read in parallel by position; nothing when the lists do not pair up.
std::optional<QList<Course>> coursesOf(const RosterRow& r)
{
    // KCMC "篮球;足球" with KCBZID "3;7" gives (3, 篮球) and (7, 足球). "3;x" fails on the key, and one
    // name with two keys fails on the count. Two empty lists pair up and give no courses.
    const QStringList names = pieces(r.kcmc);
    const QStringList keys = pieces(r.kcbzid);
    if (names.size() != keys.size())
        return std::nullopt;
    QList<Course> out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool ok = false;
        const qint64 key = keys[i].trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        out.append({key, names[i]});
    }
    return out;
}

// takeRoster reads these by position, and loadRoster matches column 0 (H.ID) back to the request.
// S.ID is read only to tell whether the LEFT JOIN found a student, so the order must not change.
QString rosterColumns()
{
    return QStringLiteral("H.ID, H.XH, H.XSXM, H.XZBMC, H.XQ, H.XN, H.JSID, H.LBID, H.NJBZ, "
                          "H.KCMC, H.KCBZID, S.ID, S.XB");
}

void takeRoster(const QSqlQuery& q, RosterRow& r)
{
    r.found = true;
    r.xh = q.value(1);
    r.xsxm = q.value(2);
    r.xzbmc = q.value(3);
    r.xq = q.value(4);
    r.xn = q.value(5);
    r.jsid = q.value(6);
    r.lbid = q.value(7);
    r.njbz = q.value(8);
    r.kcmc = q.value(9);
    r.kcbzid = q.value(10);
    // A NULL S.ID means the LEFT JOIN matched no student for this XH.
    r.studentFound = !q.value(11).isNull();
    r.sex = q.value(12);
}

// The checks both paths make before anything is written, in roster order.
void checkRows(const std::vector<RosterRow>& rows, const QString& term, int year,
               QList<GenerationProblem>& problems)
{
    // Counts missing students across all rows, so only the first kMissingListed of them produce a
    // problem.
    int missing = 0;
    for (const RosterRow& r : rows) {
        if (!r.found) {
            problems.append(
                {r.id, QStringLiteral("名册中没有索引号为") + r.id + QStringLiteral("的记录!")});
            continue;
        }
        // The roster row must belong to the term: XQ, trimmed, must equal the term text, and XN
        // must be non-NULL and equal to the school year derived from it.
        if (r.xq.toString().trimmed() != term || r.xn.isNull() || r.xn.toInt() != year)
            problems.append({r.id, RosterTermMismatchText(r.id, term)});
        // The teacher number has to form a record-key prefix with the term, because every new
        // score row's ID is built from that prefix.
        if (!RecordKeyPrefix(r.jsid.toString(), term))
            problems.append({r.id, QStringLiteral("名册记录") + r.id +
                                       QStringLiteral("的教师编号") + r.jsid.toString() +
                                       QStringLiteral("不是六位数字，不能生成记录索引号!")});
        if (!r.studentFound) {
            if (++missing <= kMissingListed)
                problems.append({r.id, MissingStudentText(r.xh.toString())});
        }
        const std::optional<QList<Course>> courses = coursesOf(r);
        // Unpaired lists leave no courses to check, so the name-length test below is skipped for
        // this row.
        if (!courses) {
            problems.append({r.id, UnequalCourseListsText(r.xzbmc.toString())});
            continue;
        }
        for (const Course& c : *courses) {
            if (gbkLength(c.name) > kDailyNameSize)
                problems.append({r.id, QStringLiteral("课程名称\"") + c.name +
                                           QStringLiteral("\"超过日常成绩表的%1个字节,不能生成!")
                                               .arg(kDailyNameSize)});
        }
    }
}

// One BZB row. As this file uses it, Mark "2" carries fitness-test weights and Mark "3" attendance
// weights, keyed by the grade mark NJBZ.
struct Weight
{
    QVariant bz;
    QString mark;
    QVariant njbz;
};

double bzOf(const QVariant& v)
{
    // A NULL weight counts as 0.
    return v.isNull() ? 0.0 : v.toDouble();
}

// The fitness-test weight of a grade mark: its first Mark 2 row (by ID), and only when that
// gives 0, the first Mark 2 row whose mark begins with the same character.
double fitnessWeight(const std::vector<Weight>& weights, const QVariant& njbz)
{
    // weights must be in BZB ID order. Take NJBZ "21": the first Mark 2 row for "21" decides, and
    // if its BZ is nonzero that is the weight. If it is 0, the first Mark 2 row whose NJBZ begins
    // with "2" is used, and that may be the same row, giving 0 again.
    if (njbz.isNull())
        return 0.0;
    const QString n = njbz.toString();
    for (const Weight& w : weights) {
        if (w.mark == u"2" && !w.njbz.isNull() && w.njbz.toString() == n) {
            const double bz = bzOf(w.bz);
            if (bz != 0.0)
                return bz;
            // Only the first exact match is looked at, even when a later exact match has a nonzero
            // weight.
            break;
        }
    }
    // An empty grade mark has no first character to fall back on.
    if (n.isEmpty())
        return 0.0;
    for (const Weight& w : weights) {
        if (w.mark == u"2" && !w.njbz.isNull() && w.njbz.toString().left(1) == n.left(1))
            return bzOf(w.bz);
    }
    return 0.0;
}

// Attendance has no fallback: it takes the first Mark 3 row with exactly this grade mark, or 0
// when there is none or the mark is NULL.
double attendanceWeight(const std::vector<Weight>& weights, const QVariant& njbz)
{
    if (njbz.isNull())
        return 0.0;
    for (const Weight& w : weights) {
        if (w.mark == u"3" && !w.njbz.isNull() && w.njbz.toString() == njbz.toString())
            return bzOf(w.bz);
    }
    return 0.0;
}

// Reads every BZB row in ID order, so the first-match scans above pick the same row that
// PerRowRun::weight picks with its ORDER BY ID queries.
bool loadWeights(QSqlDatabase db, std::vector<Weight>& weights, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT BZ, Mark, NJBZ FROM BZB ORDER BY ID"))) {
        *error = dbError(q);
        return false;
    }
    return ReadAllRows(
        q,
        [&] {
            weights.push_back({q.value(0), q.value(1).toString(), q.value(2)});
        },
        error);
}

// Full attendance earns 100 times the weight, rounded by RoundValue. For example, BZ 0.1 gives 10.
double attendanceScore(double bz)
{
    return RoundValue(2, 0, 100.0 * bz);
}

// The fixed CJB columns followed by the marker columns. fitnessValues fills them in exactly this
// order, so the two must change together.
const QStringList& fitnessColumns()
{
    static const QStringList c = [] {
        QStringList l = {QStringLiteral("ID"),    QStringLiteral("XH"),   QStringLiteral("XSXM"),
                         QStringLiteral("XB"),    QStringLiteral("JSID"), QStringLiteral("MS"),
                         QStringLiteral("XZBMC"), QStringLiteral("XQ"),   QStringLiteral("XN"),
                         QStringLiteral("LBID"),  QStringLiteral("NJBZ"), QStringLiteral("BZ"),
                         QStringLiteral("TBDF"),  QStringLiteral("DJ")};
        l << FitnessMarkerColumns();
        return l;
    }();
    return c;
}
// Positional partner of dailyValues, which puts the course key in LBID and the course name in
// KCMC.
const QStringList& dailyColumns()
{
    static const QStringList c = {
        QStringLiteral("ID"),    QStringLiteral("XH"),   QStringLiteral("XSXM"),
        QStringLiteral("XB"),    QStringLiteral("JSID"), QStringLiteral("LBID"),
        QStringLiteral("XZBMC"), QStringLiteral("NJBZ"), QStringLiteral("KCMC"),
        QStringLiteral("DF"),    QStringLiteral("XQ"),   QStringLiteral("XN")};
    return c;
}
// Positional partner of attendanceValues.
const QStringList& attendanceColumns()
{
    static const QStringList c = {
        QStringLiteral("ID"),   QStringLiteral("XH"),    QStringLiteral("XSXM"),
        QStringLiteral("XB"),   QStringLiteral("JSID"),  QStringLiteral("LBID"),
        QStringLiteral("NJBZ"), QStringLiteral("XZBMC"), QStringLiteral("CJ"),
        QStringLiteral("BZ"),   QStringLiteral("DF"),    QStringLiteral("XQ"),
        QStringLiteral("XN")};
    return c;
}
// Positions that apply uses to patch a pending insert when a later roster row changes name or sex.
// All three column lists keep XSXM at 2 and XB at 3.
constexpr int kNameAt = 2; // XSXM, then XB, in every insert list
constexpr int kSexAt = 3;

// Builds one placeholder per column: table "T" with columns [A, B] gives "INSERT INTO T (A, B)
// VALUES (?, ?)".
QString insertSql(const QString& table, const QStringList& columns)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(u", "), marks.join(u", "));
}

// A new fitness row starts untyped: MS 否, TBDF 0 and DJ 不及格, with the grade's weight in BZ. The
// markers then follow for the roster sex.
QVariantList fitnessValues(const QString& key, const RosterRow& r, const FitnessItems& items,
                           double bz)
{
    QVariantList v = {key,  r.xh,   r.xsxm, r.sex, r.jsid, QStringLiteral("否"),    r.xzbmc, r.xq,
                      r.xn, r.lbid, r.njbz, bz,    0.0,    QStringLiteral("不及格")};
    v << FitnessMarkers(items, r.sex.toString().trimmed());
    return v;
}

// A new daily row starts with DF 0, and its LBID holds the course key.
QVariantList dailyValues(const QString& key, const RosterRow& r, const Course& c)
{
    return {key, r.xh, r.xsxm, r.sex, r.jsid, c.key, r.xzbmc, r.njbz, c.name, 0.0, r.xq, r.xn};
}

// A new attendance row starts at CJ 100, and DF is the score derived from the weight.
QVariantList attendanceValues(const QString& key, const RosterRow& r, double bz)
{
    return {
        key,  r.xh, r.xsxm, r.sex, r.jsid, r.lbid, r.njbz, r.xzbmc, 100.0, bz, attendanceScore(bz),
        r.xq, r.xn};
}

// Indexes kTables, BatchedRun::m_t and the column arrays in both write paths, so the three must
// stay in this order.
enum TableIndex { Fitness = 0, Daily = 1, Attendance = 2 };
const QString kTables[] = {QStringLiteral("CJB"), QStringLiteral("RCCJB"),
                           QStringLiteral("BXCQCJB")};

// The key a window would continue from: the last key of the rows it holds (the
// teacher's rows of the school year for CJB, of the term for the others).
bool heldLastKey(QSqlDatabase db, int table, const QString& term, int year, qint64 teacher,
                 QString& key, QString* error)
{
    // The CJB query filters on XN, the school year, and the others on XQ, the term as a number.
    // With no matching rows MAX gives NULL and key stays empty. failed tells a read error apart
    // from an empty result.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT MAX(ID) FROM %1 WHERE %2=? AND JSID=?")
            .arg(kTables[table], table == Fitness ? QStringLiteral("XN") : QStringLiteral("XQ")));
    q.addBindValue(table == Fitness ? year : term.toInt());
    q.addBindValue(teacher);
    if (!q.exec()) {
        *error = dbError(q);
        return false;
    }
    bool failed = false;
    key.clear();
    if (NextRow(q, &failed, error))
        key = q.value(0).toString();
    return !failed;
}

// The next serial for a teacher's new row in a table, as both paths ask for it.
std::optional<int> freshSerial(QSqlDatabase db, int table, const QString& term, int year,
                               qint64 teacher, QString* error)
{
    // Combines the teacher's last held key and the highest key already under the prefix
    // "teacher.term", and lets NextSerial choose the next serial from the two.
    QString held;
    QString highest;
    if (!heldLastKey(db, table, term, year, teacher, held, error) ||
        !HighestKeyUnder(db, kTables[table], QString::number(teacher) + u'.' + term, highest,
                         error))
        return std::nullopt;
    return NextSerial(held, highest);
}

// ----- the batched path -----

struct Stored
{
    QString id;
    QVariant name;
    QVariant sex;
    QVariant originalName;
    QVariant originalSex;
    int insert = -1; // index of the new row in its table's inserts, or -1 for a row read
};

// The vector indexes stored in the QHash maps point into rows. nextSerial caches each teacher's
// next serial after a single freshSerial query, so a teacher's later keys in the same table are
// counted up in memory.
struct TableState
{
    std::vector<Stored> rows;
    QList<QVariantList> inserts;
    std::map<qint64, int> nextSerial; // per teacher
};

// Call order inside run: loadRoster, checkRows, loadExisting, loadWeights, one planning pass over
// the roster, then write. m_dialect and m_req are held by reference and must outlive the run.
class BatchedRun
{
public:
    BatchedRun(QSqlDatabase db, const Dialect& dialect, const GenerationRequest& req,
               const QString& term, int year)
        : m_db(db), m_dialect(dialect), m_req(req), m_term(term), m_year(year)
    {
    }

    bool run(GenerationResult& result);
    const std::vector<RosterRow>& roster() const { return m_rows; }

private:
    bool loadRoster(std::vector<RosterRow>& rows);
    bool loadExisting();
    bool loadWeights();
    void apply(TableState& t, int ref, const RosterRow& r, GenerationResult& result);
    std::optional<QString> newKey(int table, qint64 teacher, const RosterRow& r,
                                  GenerationResult& result);
    bool write(GenerationResult& result);
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    QSqlDatabase m_db;
    const Dialect& m_dialect;
    const GenerationRequest& m_req;
    QString m_term;
    int m_year;
    QString m_error;

    std::vector<RosterRow> m_rows;
    TableState m_t[3];
    QSet<QString> m_fitnessOfYear;              // XH with a CJB row of the school year
    QHash<QString, QList<int>> m_fitnessOfTerm; // XH -> rows with XQ = term
    QHash<QString, QList<int>> m_daily;         // identity -> rows
    QHash<QString, QList<int>> m_attendance;
    std::vector<Weight> m_weights;

public:
    QString error() const { return m_error; }
};

bool BatchedRun::loadRoster(std::vector<RosterRow>& rows)
{
    // Each key maps to every position it has in the request, so a repeated key fills each of its
    // RosterRow entries from the one fetched row.
    QHash<QString, QList<int>> at; // a key listed twice is processed twice, from the same row
    rows.resize(size_t(m_req.rosterKeys.size()));
    for (qsizetype i = 0; i < m_req.rosterKeys.size(); ++i) {
        rows[size_t(i)].id = m_req.rosterKeys[i];
        at[m_req.rosterKeys[i]].append(int(i));
    }
    // Distinct keys are queried in chunks. QHash order does not matter because every fetched row
    // is placed back by position; positions never returned keep found false.
    const QStringList distinct = at.keys();
    for (qsizetype from = 0; from < distinct.size(); from += kChunk) {
        const QStringList chunk = distinct.mid(from, kChunk);
        QStringList marks;
        for (qsizetype i = 0; i < chunk.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT %1 FROM HMCB H LEFT JOIN XSB S ON S.ID = H.XH "
                                 "WHERE H.ID IN (%2)")
                      .arg(rosterColumns(), marks.join(u',')));
        for (const QString& k : chunk)
            q.addBindValue(k);
        if (!q.exec())
            return fail(dbError(q));
        QString error;
        if (!ReadAllRows(
                q,
                [&] {
                    for (int i : at.value(q.value(0).toString()))
                        takeRoster(q, rows[size_t(i)]);
                },
                &error))
            return fail(error);
    }
    return true;
}

bool BatchedRun::loadExisting()
{
    QString error;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // Rows of the school year feed m_fitnessOfYear, which decides whether a fitness row is
        // needed. Only rows of the term are kept for refreshing.
        q.prepare(QStringLiteral("SELECT ID, XH, XQ, XN, XSXM, XB FROM CJB WHERE XN=? OR XQ=?"));
        q.addBindValue(m_year);
        q.addBindValue(m_term.toInt());
        if (!q.exec())
            return fail(dbError(q));
        TableState& t = m_t[Fitness];
        if (!ReadAllRows(
                q,
                [&] {
                    const QString xh = part(q.value(1));
                    if (!q.value(3).isNull() && q.value(3).toInt() == m_year)
                        m_fitnessOfYear.insert(xh);
                    // A CJB row of the term is stored with its name and sex as both current and
                    // original values, so it is updated only if apply changes it.
                    if (!q.value(2).isNull() && q.value(2).toInt() == m_term.toInt()) {
                        t.rows.push_back({q.value(0).toString(), q.value(4), q.value(5), q.value(4),
                                          q.value(5)});
                        m_fitnessOfTerm[xh].append(int(t.rows.size()) - 1);
                    }
                },
                &error))
            return fail(error);
    }
    // Daily and attendance rows of the term are indexed by identity, so a roster row can find its
    // rows without another query.
    for (int table : {Daily, Attendance}) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ID, JSID, XH, LBID, NJBZ, XSXM, XB FROM %1 WHERE XQ=?")
                      .arg(kTables[table]));
        q.addBindValue(m_term.toInt());
        if (!q.exec())
            return fail(dbError(q));
        TableState& t = m_t[table];
        QHash<QString, QList<int>>& index = table == Daily ? m_daily : m_attendance;
        if (!ReadAllRows(
                q,
                [&] {
                    t.rows.push_back(
                        {q.value(0).toString(), q.value(5), q.value(6), q.value(5), q.value(6)});
                    // For daily rows the LBID column holds the course key, which matches the
                    // identity built from Course::key in run.
                    index[identity(q.value(1), q.value(2), q.value(3), q.value(4))].append(
                        int(t.rows.size()) - 1);
                },
                &error))
            return fail(error);
    }
    return true;
}

bool BatchedRun::loadWeights()
{
    QString error;
    // On failure, fail records the read error as the run's error.
    return ::loadWeights(m_db, m_weights, &error) || fail(error);
}

// Does nothing when name and sex already match. For a row planned in this run, it patches the
// pending insert values, which is not counted as an update. For a row read from the database, each
// change counts as one update and write sends it later.
void BatchedRun::apply(TableState& t, int ref, const RosterRow& r, GenerationResult& result)
{
    Stored& s = t.rows[size_t(ref)];
    if (Dataset::sameValue(s.name, r.xsxm) && Dataset::sameValue(s.sex, r.sex))
        return;
    s.name = r.xsxm;
    s.sex = r.sex;
    if (s.insert >= 0) {
        t.inserts[s.insert][kNameAt] = r.xsxm;
        t.inserts[s.insert][kSexAt] = r.sex;
    } else {
        ++result.updated;
    }
}

// Only the first key for a teacher in a table asks the database. Later ones continue from the
// cache: with 5 cached, this returns RecordKey(prefix, 5) and leaves 6. Past kLastSerial it
// records a problem and returns nothing, and run then stops.
std::optional<QString> BatchedRun::newKey(int table, qint64 teacher, const RosterRow& r,
                                          GenerationResult& result)
{
    TableState& t = m_t[table];
    auto it = t.nextSerial.find(teacher);
    if (it == t.nextSerial.end()) {
        QString error;
        const std::optional<int> serial = freshSerial(m_db, table, m_term, m_year, teacher, &error);
        if (!serial) {
            m_error = error;
            // A database error here ends the run with m_error set. Exhaustion is reported through
            // result.problems instead.
            return std::nullopt;
        }
        it = t.nextSerial.emplace(teacher, *serial).first;
    }
    const QString prefix = QString::number(teacher) + u'.' + m_term;
    if (it->second > kLastSerial) {
        result.problems.append({r.id, SerialsExhaustedText(prefix)});
        return std::nullopt;
    }
    return RecordKey(prefix, it->second++);
}

bool BatchedRun::run(GenerationResult& result)
{
    std::vector<RosterRow>& rows = m_rows;
    if (!loadRoster(rows))
        return false;
    checkRows(rows, m_term, m_year, result.problems);
    // Any problem stops the run before existing rows are read or anything is planned.
    if (!result.problems.isEmpty())
        return false;
    if (!loadExisting() || !loadWeights())
        return false;

    int done = 0;
    for (const RosterRow& r : rows) {
        const qint64 teacher = r.jsid.toLongLong();
        const QString xh = part(r.xh);
        if (m_req.items) {
            TableState& t = m_t[Fitness];
            // A fitness row anywhere in the school year, from any teacher or term, means no new
            // one is made. Only this term's rows for the student are refreshed.
            if (m_fitnessOfYear.contains(xh)) {
                for (int ref : m_fitnessOfTerm.value(xh))
                    apply(t, ref, r, result);
            } else {
                const std::optional<QString> key = newKey(Fitness, teacher, r, result);
                if (!key)
                    return false;
                t.inserts.append(
                    fitnessValues(*key, r, *m_req.items, fitnessWeight(m_weights, r.njbz)));
                t.rows.push_back({*key, r.xsxm, r.sex, r.xsxm, r.sex, int(t.inserts.size()) - 1});
                // Marking the student at once means a repeated key or a second roster row for the
                // same student refreshes this planned row instead of planning another.
                m_fitnessOfYear.insert(xh);
                m_fitnessOfTerm[xh].append(int(t.rows.size()) - 1);
                ++result.fitness;
            }
        }
        // checkRows has already refused rows whose lists do not pair up, so coursesOf yields a
        // value here.
        const QList<Course> courses = *coursesOf(r);
        // A class whose only course is the attendance course still gets one daily row for it.
        // Otherwise the fitness and attendance courses get no daily row.
        const bool placeholderOnly = courses.size() == 1 && courses[0].name == kAttendanceCourse;
        for (const Course& c : courses) {
            TableState& t = m_t[Daily];
            const QString id = identity(r.jsid, r.xh, c.key, r.njbz);
            const QList<int> refs = m_daily.value(id);
            if (!refs.isEmpty()) {
                for (int ref : refs)
                    apply(t, ref, r, result);
            } else if ((c.name != kFitnessCourse && c.name != kAttendanceCourse) ||
                       placeholderOnly) {
                const std::optional<QString> key = newKey(Daily, teacher, r, result);
                if (!key)
                    return false;
                t.inserts.append(dailyValues(*key, r, c));
                t.rows.push_back({*key, r.xsxm, r.sex, r.xsxm, r.sex, int(t.inserts.size()) - 1});
                m_daily[id].append(int(t.rows.size()) - 1);
                ++result.daily;
            }
        }
        {
            TableState& t = m_t[Attendance];
            // The attendance identity uses the roster row's own LBID, not a course key.
            const QString id = identity(r.jsid, r.xh, r.lbid, r.njbz);
            const QList<int> refs = m_attendance.value(id);
            if (!refs.isEmpty()) {
                for (int ref : refs)
                    apply(t, ref, r, result);
            } else {
                const std::optional<QString> key = newKey(Attendance, teacher, r, result);
                if (!key)
                    return false;
                t.inserts.append(attendanceValues(*key, r, attendanceWeight(m_weights, r.njbz)));
                t.rows.push_back({*key, r.xsxm, r.sex, r.xsxm, r.sex, int(t.inserts.size()) - 1});
                m_attendance[id].append(int(t.rows.size()) - 1);
                ++result.attendance;
            }
        }
        ++result.roster;
        // Progress is reported every 500 roster rows, counting rows that only refreshed as well.
        if (m_req.progress && ++done % 500 == 0)
            m_req.progress(done, int(rows.size()));
    }
    return write(result);
}

// For each table the inserts go first and the name/sex updates follow. Progress counts only
// inserts across all three tables, while updates only tick.
bool BatchedRun::write(GenerationResult&)
{
    const QStringList* columns[] = {&fitnessColumns(), &dailyColumns(), &attendanceColumns()};
    int total = 0;
    for (const TableState& t : m_t)
        total += int(t.inserts.size());
    int before = 0;
    // Stopping leaves nothing: the caller rolls the whole generation back.
    const auto progress = [&](int done) { return BusyWork::progress(before + done, total); };
    for (int table : {Fitness, Daily, Attendance}) {
        TableState& t = m_t[table];
        int row = -1;
        QString error;
        if (!Bulk::InsertRows(
                m_db, m_dialect, kTables[table], *columns[table], int(t.inserts.size()),
                [&](int r, int c) { return t.inserts[r][c]; }, progress, &row, &error))
            return fail(error);
        // Planned rows already carry their final values in the insert, so only read rows whose
        // name or sex changed are sent as updates.
        std::vector<const Stored*> renamed;
        for (const Stored& s : t.rows) {
            if (s.insert < 0 && !(Dataset::sameValue(s.name, s.originalName) &&
                                  Dataset::sameValue(s.sex, s.originalSex)))
                renamed.push_back(&s);
        }
        if (!Bulk::UpdateRows(
                m_db, m_dialect, kTables[table], QStringLiteral("ID"),
                {QStringLiteral("XSXM"), QStringLiteral("XB")}, int(renamed.size()),
                [&](int r, int c) {
                    const Stored& s = *renamed[size_t(r)];
                    // Column 0 is the ID key and columns 1 and 2 are XSXM and XB, in the order
                    // passed to UpdateRows.
                    return c == 0 ? QVariant(s.id) : c == 1 ? s.name : s.sex;
                },
                [](int) {
                    BusyWork::tick();
                    return true;
                },
                &row, &error))
            return fail(error);
        // Moves the progress base on, so the count keeps rising across the three tables instead of
        // restarting.
        before += int(t.inserts.size());
    }
    return true;
}

// ----- the per-row reference path: one statement at a time, as the batched path must match -----

class PerRowRun
{
public:
    // Does what BatchedRun does, but with one query per check, insert or update. m_created holds
    // table name plus ID for each row inserted here, so refreshing such a row is not counted as an
    // update, matching apply.
    PerRowRun(QSqlDatabase db, const Dialect& dialect, const GenerationRequest& req,
              const QString& term, int year)
        : m_db(db), m_dialect(dialect), m_req(req), m_term(term), m_year(year)
    {
    }
    bool run(GenerationResult& result);
    QString error() const { return m_error; }
    const std::vector<RosterRow>& roster() const { return m_rows; }

private:
    bool fail(const QSqlQuery& q)
    {
        m_error = dbError(q);
        return false;
    }
    // Prepares, binds the values in order and executes. Any failure records the driver message in
    // m_error.
    bool query(QSqlQuery& q, const QString& sql, const QVariantList& binds);
    // Refreshes name and sex of the matching rows; false on a database error.
    bool refresh(int table, const QString& where, const QVariantList& binds, const RosterRow& r,
                 bool* found, GenerationResult& result);
    bool insert(int table, const QVariantList& values);
    std::optional<QString> newKey(int table, const RosterRow& r, GenerationResult& result);
    std::optional<double> weight(const char* mark, const QVariant& njbz, bool fallback);

    QSqlDatabase m_db;
    const Dialect& m_dialect;
    const GenerationRequest& m_req;
    QString m_term;
    int m_year;
    QString m_error;
    QSet<QString> m_created;
    std::vector<RosterRow> m_rows;
};

bool PerRowRun::query(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(q);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    return q.exec() || fail(q);
}

// Reads the matching rows in ID order and updates each whose name or sex differs. found reports
// whether any row matched, and callers use it to decide whether to insert.
bool PerRowRun::refresh(int table, const QString& where, const QVariantList& binds,
                        const RosterRow& r, bool* found, GenerationResult& result)
{
    QList<std::tuple<QString, QVariant, QVariant>> rows;
    {
        QSqlQuery q(m_db);
        if (!query(q,
                   QStringLiteral("SELECT ID, XSXM, XB FROM %1 WHERE %2 ORDER BY ID")
                       .arg(kTables[table], where),
                   binds))
            return false;
        if (!ReadAllRows(
                q,
                [&] {
                    rows.append({q.value(0).toString(), q.value(1), q.value(2)});
                },
                &m_error))
            return false;
    }
    if (found)
        *found = !rows.isEmpty();
    for (const auto& [id, name, sex] : rows) {
        if (Dataset::sameValue(name, r.xsxm) && Dataset::sameValue(sex, r.sex))
            continue;
        QSqlQuery u(m_db);
        if (!query(u, QStringLiteral("UPDATE %1 SET XSXM=?, XB=? WHERE ID=?").arg(kTables[table]),
                   {r.xsxm, r.sex, id}))
            return false;
        if (!m_created.contains(kTables[table] + id))
            ++result.updated;
    }
    return true;
}

bool PerRowRun::insert(int table, const QVariantList& values)
{
    const QStringList* columns[] = {&fitnessColumns(), &dailyColumns(), &attendanceColumns()};
    QSqlQuery q(m_db);
    if (!query(q, insertSql(kTables[table], *columns[table]), values))
        return false;
    // The key joins table name and ID, because the same ID could exist in two tables.
    m_created.insert(kTables[table] + values[0].toString());
    return true;
}

// Asks freshSerial on every call. Rows inserted earlier in the same transaction are visible to its
// queries, so serials advance as the batched cache does.
std::optional<QString> PerRowRun::newKey(int table, const RosterRow& r, GenerationResult& result)
{
    const qint64 teacher = r.jsid.toLongLong();
    const std::optional<int> serial = freshSerial(m_db, table, m_term, m_year, teacher, &m_error);
    if (!serial)
        return std::nullopt;
    const QString prefix = QString::number(teacher) + u'.' + m_term;
    if (*serial > kLastSerial) {
        result.problems.append({r.id, SerialsExhaustedText(prefix)});
        return std::nullopt;
    }
    return RecordKey(prefix, *serial);
}

// Mirrors fitnessWeight and attendanceWeight with queries. A NULL NJBZ bound to "NJBZ=?" matches
// nothing, so the weight is 0. The first-character fallback runs only when requested, the exact
// weight is 0 and the mark is non-empty.
std::optional<double> PerRowRun::weight(const char* mark, const QVariant& njbz, bool fallback)
{
    double bz = 0.0;
    {
        QSqlQuery q(m_db);
        if (!query(q,
                   QStringLiteral("SELECT BZ FROM BZB WHERE Mark='%1' AND NJBZ=? ORDER BY ID")
                       .arg(QLatin1String(mark)),
                   {njbz}))
            return std::nullopt;
        bool failed = false;
        if (NextRow(q, &failed, &m_error))
            bz = bzOf(q.value(0));
        if (failed)
            return std::nullopt;
    }
    const QString n = njbz.toString();
    if (!fallback || bz != 0.0 || njbz.isNull() || n.isEmpty())
        return bz;
    QSqlQuery q(m_db);
    // The dialect's one-character substring of NJBZ is compared with the mark's first character,
    // and the first Mark 2 row in ID order wins.
    if (!query(q,
               QStringLiteral("SELECT BZ FROM BZB WHERE %1=? AND Mark='2' ORDER BY ID")
                   .arg(m_dialect.substring(QStringLiteral("NJBZ"), 1, 1)),
               {n.left(1)}))
        return std::nullopt;
    bool failed = false;
    if (NextRow(q, &failed, &m_error))
        bz = bzOf(q.value(0));
    if (failed)
        return std::nullopt;
    return bz;
}

bool PerRowRun::run(GenerationResult& result)
{
    // Every check first, row by row.
    std::vector<RosterRow>& rows = m_rows;
    // Reads every roster row before checking any, so checkRows sees the whole request, exactly as
    // in the batched path.
    for (const QString& key : m_req.rosterKeys) {
        RosterRow r;
        r.id = key;
        QSqlQuery q(m_db);
        if (!query(q,
                   QStringLiteral("SELECT %1 FROM HMCB H LEFT JOIN XSB S ON S.ID = H.XH "
                                  "WHERE H.ID=?")
                       .arg(rosterColumns()),
                   {key}))
            return false;
        bool failed = false;
        if (NextRow(q, &failed, &m_error))
            takeRoster(q, r);
        if (failed)
            return false;
        rows.push_back(r);
    }
    checkRows(rows, m_term, m_year, result.problems);
    if (!result.problems.isEmpty())
        return false;

    // Null-safe comparison lets a NULL NJBZ or LBID match stored NULLs, as identity's NULL mark
    // does in the batched path.
    const QString njbzEquals = m_dialect.nullSafeEquals(QStringLiteral("NJBZ"));
    const QString lbidEquals = m_dialect.nullSafeEquals(QStringLiteral("LBID"));
    int done = 0;
    for (const RosterRow& r : rows) {
        // The fitness-test row of the school year, of any teacher.
        if (m_req.items) {
            bool exists = false;
            {
                QSqlQuery q(m_db);
                // Looks for any CJB row of the school year for this student, from any teacher or
                // term.
                if (!query(q, QStringLiteral("SELECT ID FROM CJB WHERE XN=? AND XH=?"),
                           {m_year, r.xh}))
                    return false;
                bool failed = false;
                exists = NextRow(q, &failed, &m_error);
                if (failed)
                    return false;
            }
            if (exists) {
                // Only this term's fitness rows are refreshed, as in the batched path.
                if (!refresh(Fitness, QStringLiteral("XQ=? AND XH=?"), {m_term.toInt(), r.xh}, r,
                             nullptr, result))
                    return false;
            } else {
                const std::optional<double> bz = weight("2", r.njbz, true);
                if (!bz)
                    return false;
                const std::optional<QString> key = newKey(Fitness, r, result);
                if (!key || !insert(Fitness, fitnessValues(*key, r, *m_req.items, *bz)))
                    return false;
                ++result.fitness;
            }
        }
        // A daily row per course.
        const QList<Course> courses = *coursesOf(r);
        const bool placeholderOnly = courses.size() == 1 && courses[0].name == kAttendanceCourse;
        for (const Course& c : courses) {
            bool found = false;
            // The course key is compared with the stored LBID, because daily rows keep the course
            // key there.
            if (!refresh(Daily,
                         QStringLiteral("XQ=? AND JSID=? AND XH=? AND LBID=? AND ") + njbzEquals,
                         {m_term.toInt(), r.jsid, r.xh, c.key, r.njbz}, r, &found, result))
                return false;
            // An existing row is enough. Otherwise the fitness and attendance courses are skipped
            // unless attendance is the only course.
            if (found ||
                ((c.name == kFitnessCourse || c.name == kAttendanceCourse) && !placeholderOnly))
                continue;
            const std::optional<QString> key = newKey(Daily, r, result);
            if (!key || !insert(Daily, dailyValues(*key, r, c)))
                return false;
            ++result.daily;
        }
        // The attendance row.
        bool found = false;
        if (!refresh(Attendance,
                     QStringLiteral("XQ=? AND JSID=? AND XH=? AND ") + lbidEquals +
                         QStringLiteral(" AND ") + njbzEquals,
                     {m_term.toInt(), r.jsid, r.xh, r.lbid, r.njbz}, r, &found, result))
            return false;
        if (!found) {
            const std::optional<double> bz = weight("3", r.njbz, false);
            if (!bz)
                return false;
            const std::optional<QString> key = newKey(Attendance, r, result);
            if (!key || !insert(Attendance, attendanceValues(*key, r, *bz)))
                return false;
            ++result.attendance;
        }
        ++result.roster;
        // This path reports progress every 100 roster rows.
        if (m_req.progress && ++done % 100 == 0)
            m_req.progress(done, int(rows.size()));
    }
    return true;
}
// ----- rows a corrected roster row left behind -----

// A roster row whose grade mark or category was corrected gets new score rows; the rows of its
// old placement would count twice in the term results. Those nobody typed into go; typed ones
// stay for the teacher to look at. The term's fitness row follows the correction when untyped.
bool removeStaleRows(QSqlDatabase db, const Dialect& dialect, const QString& term,
                     const std::vector<RosterRow>& rows, GenerationResult& result, QString* error)
{
    // Loads the term's placements, which FindStaleScoreRows and FindStaleFitnessRows compare the
    // existing score rows against.
    TermPlacements placements;
    if (!placements.load(db, dialect, term.toInt(), QString(), error))
        return false;
    // pairs limits the search to the student/teacher pairs of this run. firstOfStudent keeps each
    // student's first roster row, which supplies the placement a moved fitness row takes.
    QSet<QString> pairs;
    QHash<QString, const RosterRow*> firstOfStudent;
    for (const RosterRow& r : rows) {
        pairs.insert(PlacementPairKey(r.xh, r.jsid));
        const QString xh = TermPlacements::part(r.xh);
        if (!firstOfStudent.contains(xh))
            firstOfStudent.insert(xh, &r);
    }
    QList<StaleScoreRow> stale;
    if (!FindStaleScoreRows(db, term.toInt(), placements, &pairs, stale, error))
        return false;
    QStringList gone[2]; // daily, attendance
    for (const StaleScoreRow& s : std::as_const(stale)) {
        // Typed rows are kept and reported in result.kept. Untyped ones are queued for deletion by
        // table.
        if (s.typed)
            result.kept.append(s);
        else
            gone[s.table == StaleScoreRow::Table::Daily ? 0 : 1].append(s.id);
    }
    // Deletes in chunks of kChunk IDs, and counts all rows deleted from both tables in
    // result.removed.
    for (int t = 0; t < 2; ++t) {
        for (qsizetype from = 0; from < gone[t].size(); from += kChunk) {
            const QStringList chunk = gone[t].mid(from, kChunk);
            QStringList marks;
            for (qsizetype i = 0; i < chunk.size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE ID IN (%2)")
                          .arg(kTables[t == 0 ? Daily : Attendance], marks.join(u',')));
            for (const QString& id : chunk)
                q.addBindValue(id);
            if (!q.exec()) {
                *error = dbError(q);
                return false;
            }
        }
        result.removed += int(gone[t].size());
    }

    QSet<QString> students;
    for (auto it = firstOfStudent.cbegin(); it != firstOfStudent.cend(); ++it)
        students.insert(it.key());
    QList<StaleScoreRow> fitness;
    if (!FindStaleFitnessRows(db, term.toInt(), placements, students, fitness, error))
        return false;
    std::vector<Weight> weights;
    // Weights are read only when some fitness row may have to move.
    if (!fitness.isEmpty() && !loadWeights(db, weights, error))
        return false;
    QList<std::pair<QString, const RosterRow*>> moved;
    // A typed fitness row stays where it is and is reported. An untyped one takes the LBID, NJBZ
    // and matching weight of the student's first roster row in this run.
    for (const StaleScoreRow& f : std::as_const(fitness)) {
        if (f.typed)
            result.kept.append(f);
        else
            moved.append({f.id, firstOfStudent.value(TermPlacements::part(f.xh))});
    }
    int row = -1;
    if (!Bulk::UpdateRows(
            db, dialect, kTables[Fitness], QStringLiteral("ID"),
            {QStringLiteral("LBID"), QStringLiteral("NJBZ"), QStringLiteral("BZ")},
            int(moved.size()),
            [&](int r, int c) -> QVariant {
                const auto& [id, roster] = moved[r];
                switch (c) {
                case 0:
                    return id;
                case 1:
                    return roster->lbid;
                case 2:
                    return roster->njbz;
                default:
                    return fitnessWeight(weights, roster->njbz);
                }
            },
            [](int) {
                BusyWork::tick();
                return true;
            },
            &row, error))
        return false;
    // Counts the fitness rows moved, kept ones not included.
    result.moved = int(moved.size());
    return true;
}

} // namespace

// The first group of controls starts switched on and the second switched off.
FitnessItems PresetFitnessItems()
{
    FitnessItems f;
    for (const char* name :
         {"RQM", "RBB", "RTY1", "RTY2", "RWS1", "RWS2", "RQQ1", "RQQ2", "RYW", "RYT"})
        f.items.insert(QLatin1String(name), true);
    for (const char* name : {"RTJ1", "RTJ2", "RWL1", "RWL2", "RSX1", "RSX2", "RTS1", "RTS2", "RLQ1",
                             "RLQ2", "RZQ1", "RZQ2", "RPQ1", "RPQ2"})
        f.items.insert(QLatin1String(name), false);
    return f;
}

// Must list the columns in the same order as the controls table in FitnessMarkers, row by row.
const QStringList& FitnessMarkerColumns()
{
    static const QStringList c = {
        QStringLiteral("TJPJ"), QStringLiteral("QMPJ"), QStringLiteral("BBPJ"),
        QStringLiteral("TYPJ"), QStringLiteral("WSPJ"), QStringLiteral("QQPJ"),
        QStringLiteral("WLPJ"), QStringLiteral("YWPJ"), QStringLiteral("SXPJ"),
        QStringLiteral("YTPJ"), QStringLiteral("TSPJ"), QStringLiteral("LQPJ"),
        QStringLiteral("ZQPJ"), QStringLiteral("PQPJ")};
    return c;
}

// With sex 男 and RQM switched on, QMPJ gets "-1". Columns with an empty control for that sex, such
// as BBPJ for 男, and every column when the sex is neither 男 nor 女, get a NULL string.
QVariantList FitnessMarkers(const FitnessItems& items, const QString& sex)
{
    // Per column: the control that marks it for a man, for a woman ("" = never).
    static const char* const controls[][2] = {
        {"RTJ1", "RTJ2"}, {"RQM", ""},      {"", "RBB"},      {"RTY1", "RTY2"}, {"RWS1", "RWS2"},
        {"RQQ1", "RQQ2"}, {"RWL1", "RWL2"}, {"", "RYW"},      {"RSX1", "RSX2"}, {"RYT", ""},
        {"RTS1", "RTS2"}, {"RLQ1", "RLQ2"}, {"RZQ1", "RZQ2"}, {"RPQ1", "RPQ2"}};
    const int side = sex == u"男" ? 0 : sex == u"女" ? 1 : -1;
    QVariantList out;
    for (const auto& c : controls) {
        const bool marked = side >= 0 && *c[side] && items.item(QLatin1String(c[side]));
        // A null value typed as a string, so the insert binds a NULL text column value.
        out << (marked ? QVariant(QStringLiteral("-1")) : QVariant(QMetaType(QMetaType::QString)));
    }
    return out;
}

// Joins the problem texts with CRLF, one per line.
QString GenerationResult::reason() const
{
    QStringList lines;
    for (const GenerationProblem& p : problems)
        lines << p.text;
    return lines.join(QStringLiteral("\r\n"));
}

QString GenerationSucceededText()
{
    return QStringLiteral("学生成绩数据表成功生成!");
}

QString GenerationFailedText()
{
    return QStringLiteral("学生成绩数据表生成失败!");
}

QString MissingStudentText(const QString& xh)
{
    return QStringLiteral("学生信息表中没有此学号") + xh + QStringLiteral("\r\n") +
           QStringLiteral("请将该学号的信息在学生表中录入完成");
}

QString RosterTermMismatchText(const QString& rosterKey, const QString& term)
{
    return QStringLiteral("名册记录") + rosterKey + QStringLiteral("的学期或学年与学期") + term +
           QStringLiteral("不符!");
}

QString UnequalCourseListsText(const QString& className)
{
    return QStringLiteral("体育部班级") + className +
           QStringLiteral("的课程比重索引号与课程名称不一致!");
}

QString TeacherNumberText()
{
    return TeacherNumberNotSixDigitsText();
}

// Two header lines come first, then at most 20 rows. With 25 kept rows the text ends with a
// "...共25条" line after the first 20.
QString KeptStaleRowsText(const QList<StaleScoreRow>& kept)
{
    constexpr int kListed = 20;
    QStringList lines = {QStringLiteral("下列成绩记录已录入成绩,与名册不再相符,没有删除,请核对:"),
                         QStringLiteral("学号 课程 成绩")};
    for (qsizetype i = 0; i < kept.size() && i < kListed; ++i)
        lines << kept[i].text();
    if (kept.size() > kListed)
        lines << QStringLiteral("...共%1条").arg(kept.size());
    return lines.join(QStringLiteral("\r\n"));
}

bool RosterKeysOfTerm(QSqlDatabase db, const Dialect& dialect, const QString& term,
                      const QString& teacher, const QString& peClass, QStringList& keys,
                      QString* error)
{
    keys.clear();
    // The term is bound twice: as a number for XQ and as text compared with the six characters the
    // dialect's substring takes from ID at position 8. The teacher and PE class filters are added
    // only when given.
    QString sql = QStringLiteral("SELECT ID FROM HMCB WHERE XQ=? AND %1=?")
                      .arg(dialect.substring(QStringLiteral("ID"), 8, 6));
    QVariantList binds = {term.toInt(), term};
    if (!teacher.isEmpty()) {
        sql += QStringLiteral(" AND JSID=?");
        binds << teacher.toLongLong();
    }
    if (!peClass.isEmpty()) {
        sql += QStringLiteral(" AND XZBID=?");
        binds << peClass.toLongLong();
    }
    sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        if (error)
            *error = dbError(q);
        return false;
    }
    return ReadAllRows(
        q, [&] { keys << q.value(0).toString(); }, error);
}

// On PostgreSQL it opens a transaction and takes an advisory lock held until that transaction
// ends. Otherwise BEGIN IMMEDIATE takes the write lock at the start. If the lock cannot be taken,
// the PostgreSQL transaction is rolled back.
bool BeginLockedTransaction(QSqlDatabase db, const Dialect& dialect, QString* error)
{
    QSqlQuery q(db);
    if (dialect.kind() == Dialect::Kind::PostgreSQL) {
        if (!db.transaction()) {
            if (error)
                *error = DriverMessage(db.lastError());
            return false;
        }
        // One lock for every run that creates roster or score rows: the second waits.
        if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(1602, 0)"))) {
            if (error)
                *error = dbError(q);
            db.rollback();
            return false;
        }
        return true;
    }
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (error)
            *error = dbError(q);
        return false;
    }
    return true;
}

// A failed commit is rolled back here, so the caller never leaves a transaction open.
bool CommitLockedTransaction(QSqlDatabase db, const Dialect& dialect, QString* error)
{
    if (dialect.kind() == Dialect::Kind::PostgreSQL) {
        if (db.commit())
            return true;
        if (error)
            *error = DriverMessage(db.lastError());
        db.rollback();
        return false;
    }
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("COMMIT")))
        return true;
    if (error)
        *error = dbError(q);
    RollbackLockedTransaction(db, dialect);
    return false;
}

// Rollback errors are ignored; nothing is returned.
void RollbackLockedTransaction(QSqlDatabase db, const Dialect& dialect)
{
    if (dialect.kind() == Dialect::Kind::PostgreSQL) {
        db.rollback();
        return;
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
}

GenerationResult GenerateScoreRows(QSqlDatabase db, const Dialect& dialect,
                                   const GenerationRequest& request)
{
    GenerationResult result;
    const QString term = request.term.trimmed();
    // An unreadable term is refused before any transaction is opened.
    const std::optional<int> year = SchoolYearOfTerm(term);
    if (!year) {
        result.problems.append({QString(), TermRefusalText()});
        return result;
    }
    result.year = *year;
    // An empty request is refused before the transaction, with nothing to generate.
    if (request.rosterKeys.isEmpty()) {
        result.problems.append({QString(), QStringLiteral("没有相应的学生记录！")});
        return result;
    }
    QString error;
    if (!BeginLockedTransaction(db, dialect, &error)) {
        result.problems.append({QString(), error});
        return result;
    }
    bool ok = false;
    if (request.perRow) {
        PerRowRun run(db, dialect, request, term, *year);
        ok = run.run(result);
        error = run.error();
        // Stale rows are handled only after a successful run, using the roster rows that run
        // loaded. Its error replaces the run's error.
        ok = ok && removeStaleRows(db, dialect, term, run.roster(), result, &error);
    } else {
        BatchedRun run(db, dialect, request, term, *year);
        ok = run.run(result);
        error = run.error();
        ok = ok && removeStaleRows(db, dialect, term, run.roster(), result, &error);
    }
    if (ok && !CommitLockedTransaction(db, dialect, &error))
        ok = false;
    // Any failure rolls everything back, and the counts are cleared so they do not report
    // rolled-back rows. Only the year and the problems are kept.
    if (!ok) {
        RollbackLockedTransaction(db, dialect);
        // Falls back to the database error when no check produced a problem.
        if (result.problems.isEmpty())
            result.problems.append({QString(), error});
        const int year0 = result.year;
        const QList<GenerationProblem> problems = result.problems;
        result = GenerationResult();
        result.year = year0;
        result.problems = problems;
        return result;
    }
    result.ok = true;
    return result;
}
