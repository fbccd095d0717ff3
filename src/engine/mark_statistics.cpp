/*
 * Computes the counts and the average shown under a daily or attendance mark list, either from
 * rows already loaded into a Dataset or with one aggregate SQL statement, and builds the listing
 * query. Both SQL paths share fromWhere and bindValues. These join the marks table to XSB and
 * append the operator, box and course-kind conditions in that order, and the bind values follow
 * that same order; the course-kind condition binds nothing. When hasStatement is false, neither
 * openRows nor figures runs a query.
 */
#include "mark_statistics.h"

#include "core/exact_decimal.h"
#include "data/dataset.h"
#include "data/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

MarkFigures MarkFigures::ofRows(const Dataset& rows)
{
    MarkFigures f;
    const int cj = rows.fieldIndex(u"CJ");
    ExactSum sum;
    for (int r = 0; r < rows.rowCount(); ++r) {
        ++f.rows;
        // When there is no CJ column, every row counts as untested; a null mark counts as untested
        // and is left out of the average's divisor.
        if (cj < 0 || rows.cell(r, cj).isNull()) {
            ++f.WCRS;
            continue;
        }
        const double mark = rows.cell(r, cj).toDouble();
        ++f.marked;
        sum.add(mark);
        if (mark >= 60)
            ++f.HGRS;
        if (mark > 0)
            ++f.SCRS;
        // A typed 0 counts both in marked (and so in the average) and in WCRS, matching the SQL
        // counts in figures.
        if (mark == 0)
            ++f.WCRS;
    }
    f.YCRS = f.rows;
    // With no marked rows the average stays 0; for example, marks 60, 61 and null give marked 2,
    // average 60.5, HGRS 2 and WCRS 1.
    f.average = sum.average().value_or(ExactDecimal()).rounded(2, HalfRule::Up);
    return f;
}

MarkStatistics::MarkStatistics(Table table, QueryConditions conditions, CourseKind kind,
                               OperatorCondition op)
    : m_table(table), m_conditions(std::move(conditions)), m_kind(kind), m_op(std::move(op))
{
}

const QList<StatsColumn>& MarkStatistics::columns(Table table)
{
    static const QList<StatsColumn> daily = {
        {"ID", "索引号"},
        {"XH", "学号"},
        {"XSXM", "学生姓名"},
        {"XB", "性别"},
        {"NJBZ", "年级标志"},
        {"JSID", "教师索引号"},
        {"XZBMC", "体育部班级名称"},
        {"LBID", "课程类别索引"},
        {"KCMC", "课程名称"},
        {"CJ", "成绩"},
        {"DF", "得分"},
        {"XQ", "学期"},
        {"XN", "学年"},
        {"XY", "学院"},
        {"X", "系"},
        {"ZY", "专业"},
        {"NJ", "年级"},
        {"BJ", "班级"},
        {"MZ", "民族"},
        {"MEMO", "备注"},
    };
    static const QList<StatsColumn> attendance = {
        {"ID", "索引号"},         {"XH", "学号"},         {"XSXM", "学生姓名"},
        {"XB", "性别"},           {"JSID", "教师索引号"}, {"XZBMC", "体育部班级名称"},
        {"LBID", "课程类别索引"}, {"CJ", "成绩"},         {"JF", "减分"},
        {"BZ", "比重"},           {"DF", "得分"},         {"XQ", "学期"},
        {"XN", "学年"},           {"XY", "学院"},         {"X", "系"},
        {"ZY", "专业"},           {"NJ", "年级"},         {"BJ", "班级"},
        {"MZ", "民族"},           {"MEMO", "备注"},
    };
    // Any table other than Daily gets the attendance list, which has JF and BZ but no NJBZ or
    // KCMC.
    return table == Table::Daily ? daily : attendance;
}

QString MarkStatistics::reportTitle(Table table, const QString& institution,
                                    const QString& description)
{
    return institution + description +
           (table == Table::Daily ? QStringLiteral("日常成绩合格率统计表")
                                  : QStringLiteral("表现出勤成绩合格率统计表"));
}

QString MarkStatistics::fromWhere() const
{
    // The "where 1 = 1" lets every following condition begin with " and ".
    return QStringLiteral(" from %1 A join XSB B on A.XH = B.ID where 1 = 1")
               .arg(m_table == Table::Daily ? QStringLiteral("RCCJB") : QStringLiteral("BXCQCJB")) +
           m_op.text(QStringLiteral("A")) + m_conditions.conditionText() +
           CourseKindCondition(m_kind, QStringLiteral("A"));
}

QVariantList MarkStatistics::bindValues() const
{
    return m_op.bindValues() + m_conditions.bindValues();
}

bool MarkStatistics::openRows(Dataset& into) const
{
    if (!hasStatement())
        return false;
    // The student columns come from XSB (alias B), and ordering by A.ID gives key order.
    into.setSql(QStringLiteral("Select A.*, B.XY, B.ZY, B.X, B.NJ, B.BJ, B.MZ") + fromWhere() +
                    QStringLiteral(" order by A.ID"),
                bindValues());
    return into.open();
}

std::optional<MarkFigures> MarkStatistics::figures(QSqlDatabase db, QString* error) const
{
    if (!hasStatement())
        return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql =
        // The marks summed as whole millionths, so that the average is exact.
        QStringLiteral("select count(A.XH), count(A.CJ), "
                       "sum(cast(round(A.CJ * 1000000) as bigint)), "
                       "sum(case when A.CJ >= 60 then 1 else 0 end), "
                       "sum(case when A.CJ > 0 then 1 else 0 end), "
                       "sum(case when A.CJ is null or A.CJ = 0 then 1 else 0 end)") +
        fromWhere();
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : bindValues())
            q.addBindValue(v);
        ok = q.exec();
    }
    bool failed = false;
    QString readError;
    // A query that executed but returned no row, or whose row could not be read, gets its own
    // message, distinct from the driver's message for a prepare or exec failure.
    if (!ok || !NextRow(q, &failed, &readError)) {
        if (error)
            *error = ok ? (failed ? readError : QStringLiteral("没有返回的数据"))
                        : DriverMessage(q.lastError());
        return std::nullopt;
    }
    MarkFigures f;
    // count(A.CJ) skips NULL marks, so marked matches ofRows's divisor, and WCRS counts NULL and 0
    // alike.
    f.rows = q.value(0).toLongLong();
    f.YCRS = f.rows;
    f.marked = q.value(1).toLongLong();
    f.average = ExactDecimal(q.value(2).toLongLong(), f.marked).rounded(2, HalfRule::Up);
    f.HGRS = q.value(3).toLongLong();
    f.SCRS = q.value(4).toLongLong();
    f.WCRS = q.value(5).toLongLong();
    return f;
}
