#pragma once

#include "data/dataset.h"
#include "engine/query_conditions.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <array>
#include <vector>

// A score as the term results count it: the binary noise of a sum removed (rounded to nine
// decimals), then the fraction dropped toward zero. 62.99999999999999 gives 63, 45.9 gives 45.
qint64 TruncatedScore(double value);

// The grade of a term total: 优秀 86 and more, 良好 76 to 85, 及格 60 to 75, 不及格 below.
QString GradeOfTotal(qint64 total);
// The grades in the order the chart lists them: 不及格, 及格, 良好, 优秀.
const QStringList& TermGrades();

// One placement's term result, computed from one attendance row: a student placed with two
// teachers, or kept under an old grade mark beside a new one, has a row per placement. The
// parts are NULL where a stored value they come from is NULL (and then so is the total).
struct TermResultRow
{
    QString attendanceId;
    QString XH, XSXM, XB;
    QVariant JSID;
    QVariant NJBZ; // the placement's grade mark; its daily rows carry the same
    QString XZBMC;
    QVariant RCDF; // sum of the placement's daily scores, truncated
    QVariant TBDF; // the first fitness-test row's TBDF as stored; 0 without one
    QVariant CQDF; // the attendance score, truncated
    QVariant ZF;   // RCDF + truncated TBDF + CQDF
    QVariant XQ, XN;
    QString XY, X, ZY;
    QVariant NJ;
    QString BJ, MZ;

    QString grade() const; // empty when ZF is NULL
};

// The term results of 学期学年成绩查询统计 (and of `orvane-admin stats term`): one row per
// attendance row of the term that the operator may see and the boxes and course kind allow,
// for placements with at least one daily row of the term of that kind; ordered by student
// number, then the attendance row's key. A placement's daily rows are the student's rows of the
// term with the attendance row's teacher and grade mark (NULL matching NULL): a daily row's
// LBID is its course's, so it cannot tell placements apart. Computed by one statement; the
// truncation and the totals in C++, so that both engines give the same numbers.
class TermResults
{
public:
    enum class Outcome { Done, NoTerm, NoStatement, Failed };

    // The term comes from the conditions' XQ box, the grade filter from its DJ box.
    TermResults(QueryConditions conditions, CourseKind kind, OperatorCondition op);

    Outcome run(QSqlDatabase db);
    QString error() const { return m_error; }

    const std::vector<TermResultRow>& rows() const { return m_rows; }
    // Rows per grade, in the order of TermGrades().
    const std::array<int, 4>& gradeCounts() const { return m_counts; }

    // The rows as the grid shows them: XH, XSXM, XB, JSID, XZBMC, RCDF, TBDF, CQDF, ZF, XQ, XN,
    // XY, X, ZY, NJ, BJ, MZ, then the hidden ID (the attendance row's key) and NJBZ. Nothing to
    // write back.
    bool fill(Dataset& into) const;

    // The statement and its values (the benchmark compares against them).
    QString statement() const;
    QVariantList bindValues() const;

private:
    QueryConditions m_conditions;
    CourseKind m_kind;
    OperatorCondition m_op;
    std::vector<TermResultRow> m_rows;
    std::array<int, 4> m_counts{};
    QString m_error;
};

// The daily rows behind one result (the double-click detail): the placement's rows of the term
// (its student, teacher and grade mark) with the course kind, for a teacher only his own, in
// key order, into `into`.
bool OpenDailyDetail(Dataset& into, int term, const TermResultRow& placement, CourseKind kind,
                     const OperatorCondition& op);

// The columns of the results list, in order.
const QList<StatsColumn>& TermResultColumns();

// A result as `orvane-admin stats term` prints it:
// "row XH rcdf=N tbdf=V cqdf=N zf=N grade=W jsid=N" (an empty value for NULL).
QString TermResultLine(const TermResultRow& row);

// The chart of the results: its title, axis title and one (grade, rows) pair per grade.
QString TermChartTitle();     // "学期学年成绩统计图"
QString TermChartAxisTitle(); // "人数"
QList<std::pair<QString, int>> TermChartRows(const std::array<int, 4>& counts);
