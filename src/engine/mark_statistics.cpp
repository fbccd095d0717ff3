#include "mark_statistics.h"

#include "data/dataset.h"
#include "data/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

MarkFigures MarkFigures::ofRows(const Dataset& rows)
{
    MarkFigures f;
    const int cj = rows.fieldIndex(u"CJ");
    double sum = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        ++f.rows;
        if (cj < 0 || rows.cell(r, cj).isNull()) {
            ++f.WCRS;
            continue;
        }
        const double mark = rows.cell(r, cj).toDouble();
        ++f.marked;
        sum += mark;
        if (mark >= 60)
            ++f.HGRS;
        if (mark > 0)
            ++f.SCRS;
        if (mark == 0)
            ++f.WCRS;
    }
    f.YCRS = f.rows;
    f.average = f.marked > 0 ? sum / double(f.marked) : 0;
    return f;
}

MarkStatistics::MarkStatistics(Table table, QueryConditions conditions, CourseKind kind,
                               OperatorCondition op)
    : m_table(table), m_conditions(std::move(conditions)), m_kind(kind), m_op(std::move(op))
{
}

QString MarkStatistics::fromWhere() const
{
    return QStringLiteral(" from %1 A join XSB B on A.XH = B.ID where 1 = 1")
               .arg(m_table == Table::Daily ? QStringLiteral("RCCJB")
                                            : QStringLiteral("BXCQCJB")) +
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
        QStringLiteral("select count(A.XH), count(A.CJ), avg(A.CJ), "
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
    if (!ok || !NextRow(q, &failed, &readError)) {
        if (error)
            *error = ok ? (failed ? readError : QStringLiteral("没有返回的数据"))
                        : DriverMessage(q.lastError());
        return std::nullopt;
    }
    MarkFigures f;
    f.rows = q.value(0).toLongLong();
    f.YCRS = f.rows;
    f.marked = q.value(1).toLongLong();
    f.average = q.value(2).isNull() ? 0 : q.value(2).toDouble();
    f.HGRS = q.value(3).toLongLong();
    f.SCRS = q.value(4).toLongLong();
    f.WCRS = q.value(5).toLongLong();
    return f;
}
