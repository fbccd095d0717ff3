/*
 * Computes each student's term result from an attendance row, the summed daily scores of the same
 * teacher and grade mark and, except for electives, one fitness-test row. It also counts the
 * results per grade and feeds them to a dataset, a detail view and a chart. A TermResults object
 * is built with its conditions. run then prepares and executes statement() with bindValues(),
 * whose order must follow the statement's placeholders, and fills m_rows and m_counts. fill and
 * the chart helpers only read what the last run left.
 */
#include "term_results.h"

#include "core/busy_work.h"
#include "core/grid_values.h"
#include "data/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

// Rounding to nine decimals before truncating keeps floating error from dropping a whole point:
// 84.99999999999 becomes 85, while 85.7 becomes 85.
qint64 TruncatedScore(double value)
{
    return qint64(std::trunc(std::round(value * 1e9) / 1e9));
}

// Bands are inclusive at their lower bound: 86 gives 优秀, 85 gives 良好, 76 gives 良好, 75 gives 及格 and
// 59 gives 不及格.
QString GradeOfTotal(qint64 total)
{
    if (total >= 86)
        return QStringLiteral("优秀");
    if (total >= 76)
        return QStringLiteral("良好");
    if (total >= 60)
        return QStringLiteral("及格");
    return QStringLiteral("不及格");
}

const QStringList& TermGrades()
{
    // The order, from lowest to highest, is the index into the grade counts and the order of the
    // chart rows.
    static const QStringList grades = {QStringLiteral("不及格"), QStringLiteral("及格"),
                                       QStringLiteral("良好"), QStringLiteral("优秀")};
    return grades;
}

QString TermResultRow::grade() const
{
    return ZF.isNull() ? QString() : GradeOfTotal(ZF.toLongLong());
}

TermResults::TermResults(QueryConditions conditions, CourseKind kind, OperatorCondition op)
    : m_conditions(std::move(conditions)), m_kind(kind), m_op(std::move(op))
{
}

QString TermResults::statement() const
{
    const bool fitness = m_kind != CourseKind::Elective;
    // NULL-safe without a bound value, the same on both engines.
    const auto same = [](const char* column) {
        return QStringLiteral("(R.%1 = A.%1 OR (R.%1 IS NULL AND A.%1 IS NULL))")
            .arg(QLatin1String(column));
    };
    // The daily sum is an inner join, so an attendance row with no daily row of its teacher and
    // grade mark in the term gives no result row. Electives select a constant 0 and a NULL FID in
    // place of the fitness columns.
    QString sql =
        QStringLiteral(
            "SELECT A.ID, A.XH, A.XSXM, A.XB, A.JSID, A.XZBMC, R.RCSUM, A.DF, A.XQ, A.XN, "
            "B.XY, B.X, B.ZY, B.NJ, B.BJ, B.MZ, %1, A.NJBZ "
            "FROM BXCQCJB A JOIN XSB B ON B.ID = A.XH "
            "JOIN (SELECT R.XH, R.JSID, R.NJBZ, SUM(R.DF) AS RCSUM FROM RCCJB R "
            "WHERE R.XQ = ?%2%3 GROUP BY R.XH, R.JSID, R.NJBZ) R "
            "ON R.XH = A.XH AND %4 AND %5 ")
            .arg(fitness ? QStringLiteral("C.TBDF, F.FID") : QStringLiteral("0, NULL"),
                 m_op.text(QStringLiteral("R")), CourseKindCondition(m_kind, QStringLiteral("R")),
                 same("JSID"), same("NJBZ"));
    // Takes only the fitness row with the smallest ID of each student in the term, so duplicate
    // CJB rows never multiply the result rows.
    if (fitness)
        sql +=
            QStringLiteral("LEFT JOIN (SELECT F.XH, MIN(F.ID) AS FID FROM CJB F WHERE F.XQ = ?%1 "
                           "GROUP BY F.XH) F ON F.XH = A.XH "
                           "LEFT JOIN CJB C ON C.ID = F.FID ")
                .arg(m_op.text(QStringLiteral("F")));
    sql += QStringLiteral("WHERE A.XQ = ?") + m_op.text(QStringLiteral("A")) +
           CourseKindCondition(m_kind, QStringLiteral("A")) + m_conditions.conditionText() +
           QStringLiteral(" ORDER BY A.XH, A.ID");
    return sql;
}

// Bind order follows the statement: term and operator values for the daily subquery, then again
// for the fitness subquery when it is present, then again for the outer WHERE, and finally the
// condition values.
QVariantList TermResults::bindValues() const
{
    const QVariant term = m_conditions.value(QStringLiteral("XQ")).toLongLong();
    QVariantList values{term};
    values += m_op.bindValues();
    if (m_kind != CourseKind::Elective) {
        values.append(term);
        values += m_op.bindValues();
    }
    values.append(term);
    values += m_op.bindValues();
    values += m_conditions.bindValues();
    return values;
}

TermResults::Outcome TermResults::run(QSqlDatabase db)
{
    m_rows.clear();
    m_counts = {};
    m_error.clear();
    if (m_conditions.value(QStringLiteral("XQ")).isEmpty())
        return Outcome::NoTerm;
    if (!m_op.hasStatement())
        return Outcome::NoStatement;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement())) {
        m_error = DriverMessage(q.lastError());
        return Outcome::Failed;
    }
    for (const QVariant& v : bindValues())
        q.addBindValue(v);
    if (!q.exec()) {
        m_error = DriverMessage(q.lastError());
        return Outcome::Failed;
    }
    const QString gradeFilter = m_conditions.value(QStringLiteral("DJ"));
    const auto text = [&q](int i) { return q.value(i).toString(); };
    const auto truncated = [&q](int i) {
        const QVariant v = q.value(i);
        return v.isNull() ? QVariant() : QVariant(TruncatedScore(v.toDouble()));
    };
    // Rows are collected locally and moved into m_rows only after every row was read, so a failed
    // read leaves m_rows empty.
    std::vector<TermResultRow> rows;
    const bool complete = ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            TermResultRow r;
            r.attendanceId = text(0);
            r.XH = text(1);
            r.XSXM = text(2);
            r.XB = text(3);
            r.JSID = q.value(4);
            r.XZBMC = text(5);
            r.RCDF = truncated(6);
            r.CQDF = truncated(7);
            r.XQ = q.value(8);
            r.XN = q.value(9);
            r.XY = text(10);
            r.X = text(11);
            r.ZY = text(12);
            r.NJ = q.value(13);
            r.BJ = text(14);
            r.MZ = text(15);
            r.NJBZ = q.value(18);
            // No fitness-test row of the term (or 选修课): 0; a row's NULL stays NULL.
            const bool hasFitnessRow = !q.value(17).isNull();
            // Column 17 is the fitness row's ID. When it is NULL there was no fitness row, and the
            // score counts as 0. A fitness row whose TBDF is NULL leaves ZF NULL.
            r.TBDF = hasFitnessRow ? q.value(16) : QVariant(0.0);
            if (!r.TBDF.isNull())
                r.TBDF = r.TBDF.toDouble();
            // Each part is truncated on its own before adding: RCDF 30.6, TBDF 25.4 and CQDF 19.9
            // give 30 + 25 + 19 = 74, which is 及格.
            if (!r.RCDF.isNull() && !r.CQDF.isNull() && !r.TBDF.isNull())
                r.ZF =
                    r.RCDF.toLongLong() + TruncatedScore(r.TBDF.toDouble()) + r.CQDF.toLongLong();
            // With a grade filter set, rows without a total are also dropped, because their grade
            // is empty.
            if (!gradeFilter.isEmpty() && r.grade() != gradeFilter)
                return;
            // Only rows with a total are counted. grade() then always returns one of TermGrades,
            // so indexOf is never -1 here.
            if (!r.ZF.isNull())
                ++m_counts[size_t(TermGrades().indexOf(r.grade()))];
            rows.push_back(std::move(r));
        },
        &m_error);
    if (!complete) {
        m_counts = {};
        return Outcome::Failed;
    }
    m_rows = std::move(rows);
    return Outcome::Done;
}

const QList<StatsColumn>& TermResultColumns()
{
    static const QList<StatsColumn> columns = {
        {"XH", "学号"},
        {"XSXM", "学生姓名"},
        {"XB", "性别"},
        {"JSID", "教师索引号"},
        {"XZBMC", "体育部班级名称"},
        {"RCDF", "日常成绩得分"},
        {"TBDF", "体标得分"},
        {"CQDF", "出勤与表现得分"},
        {"ZF", "总分"},
        {"XQ", "学期"},
        {"XN", "学年"},
        {"XY", "学院"},
        {"X", "系"},
        {"ZY", "专业"},
        {"NJ", "年级"},
        {"BJ", "班级"},
        {"MZ", "民族"},
    };
    return columns;
}

bool TermResults::fill(Dataset& into) const
{
    std::vector<Dataset::Field> fields;
    // ID and NJBZ are added after the shown columns. The values pushed for each row must follow
    // this order exactly, with attendanceId in the ID position.
    QList<StatsColumn> columns = TermResultColumns();
    columns.append(StatsColumn{"ID", "索引号"});
    columns.append(StatsColumn{"NJBZ", "年级标志"});
    for (const StatsColumn& c : columns) {
        const QByteArray f(c.field);
        // Fields not listed here are typed as qint64, except TBDF, which is a double so that the
        // fitness score keeps its fraction.
        const bool text = f == "XH" || f == "XSXM" || f == "XB" || f == "XZBMC" || f == "XY" ||
                          f == "X" || f == "ZY" || f == "BJ" || f == "MZ" || f == "ID" ||
                          f == "NJBZ";
        fields.push_back(
            {QString::fromLatin1(c.field), QMetaType(text          ? QMetaType::QString
                                                     : f == "TBDF" ? QMetaType::Double
                                                                   : QMetaType::LongLong)});
    }
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(m_rows.size());
    for (const TermResultRow& r : m_rows)
        rows.push_back({r.XH, r.XSXM, r.XB, r.JSID, r.XZBMC, r.RCDF, r.TBDF, r.CQDF, r.ZF, r.XQ,
                        r.XN, r.XY, r.X, r.ZY, r.NJ, r.BJ, r.MZ, r.attendanceId, r.NJBZ});
    return into.openOnRows(std::move(fields), std::move(rows));
}

bool OpenDailyDetail(Dataset& into, int term, const TermResultRow& placement, CourseKind kind,
                     const OperatorCondition& op)
{
    if (!op.hasStatement())
        return false;
    // The operator's values come first, because its condition text is placed before the XQ and XH
    // placeholders.
    QVariantList values = op.bindValues();
    values << term << placement.XH;
    QString sql = QStringLiteral("Select * from RCCJB A where 1 = 1") +
                  op.text(QStringLiteral("A")) + QStringLiteral(" and A.XQ = ? and A.XH = ?");
    // A NULL teacher or grade mark matches NULL only.
    for (const auto& [column, value] : {std::pair{QStringLiteral("JSID"), placement.JSID},
                                        std::pair{QStringLiteral("NJBZ"), placement.NJBZ}}) {
        // A NULL value gets IS NULL instead of a bound value, because `= ?` bound to NULL matches
        // no row.
        if (value.isNull()) {
            sql += QStringLiteral(" and A.%1 is null").arg(column);
        } else {
            sql += QStringLiteral(" and A.%1 = ?").arg(column);
            values << value;
        }
    }
    into.setSql(sql + CourseKindCondition(kind, QStringLiteral("A")) +
                    QStringLiteral(" Order by A.ID"),
                values);
    return into.open();
}

QString TermResultLine(const TermResultRow& row)
{
    const NumberFormat asStored;
    return QStringLiteral("row %1 rcdf=%2 tbdf=%3 cqdf=%4 zf=%5 grade=%6 jsid=%7")
        .arg(row.XH, asStored.text(row.RCDF), asStored.text(row.TBDF), asStored.text(row.CQDF),
             asStored.text(row.ZF), row.grade(), asStored.text(row.JSID));
}

QString TermChartTitle()
{
    return QStringLiteral("学期学年成绩统计图");
}

QString TermChartAxisTitle()
{
    return QStringLiteral("人数");
}

QList<std::pair<QString, int>> TermChartRows(const std::array<int, 4>& counts)
{
    QList<std::pair<QString, int>> rows;
    // Pairs each grade label with its count in the lowest-to-highest order of TermGrades.
    for (int i = 0; i < 4; ++i)
        rows.append({TermGrades()[i], counts[size_t(i)]});
    return rows;
}
