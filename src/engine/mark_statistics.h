#pragma once

#include "engine/query_conditions.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class Dataset;

// The figures of a list of daily or attendance marks: the rows, the average of the marks
// (every row with a mark; NULL is none, a typed 0 is one) as the footer prints it (two
// decimals, halves up on the exact value) and the pass-rate counts.
struct MarkFigures
{
    qint64 rows = 0;
    qint64 marked = 0; // rows with a mark, the average's divisor
    double average = 0;
    qint64 HGRS = 0; // 合格人数: CJ >= 60
    qint64 YCRS = 0; // 应测人数: every row
    qint64 SCRS = 0; // 实测人数: CJ > 0
    qint64 WCRS = 0; // 未测人数: CJ NULL or 0

    QString dueRate() const { return PassRateText(HGRS, YCRS); }    // 应测合格率
    QString testedRate() const { return PassRateText(HGRS, SCRS); } // 实测合格率

    // The figures of rows already read (a field CJ).
    static MarkFigures ofRows(const Dataset& rows);
};

// The statistics of 日常成绩查询统计 (RCCJB) and 出勤表现成绩查询统计 (BXCQCJB), and of
// `orvane-admin stats daily|attendance`: the marks the operator may see under the boxes and the
// course kind, each with the student's XY, ZY, X, NJ, BJ, MZ.
class MarkStatistics
{
public:
    enum class Table { Daily, Attendance };

    MarkStatistics(Table table, QueryConditions conditions, CourseKind kind, OperatorCondition op);

    // The list's columns, in order.
    static const QList<StatsColumn>& columns(Table table);
    // The pass-rate report's title: the institution, the description text and the table's
    // name ("日常成绩合格率统计表", "表现出勤成绩合格率统计表").
    static QString reportTitle(Table table, const QString& institution, const QString& description);

    bool hasStatement() const { return m_op.hasStatement(); }
    // The listed rows, in key order, into `into` (on its connection).
    bool openRows(Dataset& into) const;
    // The figures in one aggregate statement; nullopt with the driver's message on failure.
    std::optional<MarkFigures> figures(QSqlDatabase db, QString* error = nullptr) const;

    // " from <table> A join XSB B on ... where ..." and its values.
    QString fromWhere() const;
    QVariantList bindValues() const;

private:
    Table m_table;
    QueryConditions m_conditions;
    CourseKind m_kind;
    OperatorCondition m_op;
};
