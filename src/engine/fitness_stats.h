#pragma once

#include "engine/query_conditions.h"
#include "engine/rating_cross_table.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

class Dataset;

// One tab of the fitness charts: caption, chart title, the rating column it counts (none for
// the tabs 查询 never fills), whether "-1" (chosen but not yet tested) is left out, and the
// item text of its line in the statistics table.
struct FitnessChart
{
    const char* tab;
    const char* title;
    const char* column; // nullptr: always empty
    bool skipUntested;
    const char* tableItem;
};
constexpr int kFitnessChartCount = 18;
const std::array<FitnessChart, kFitnessChartCount>& FitnessCharts();
// The tab index of 总评价 and BMI (the tab switch of 查询).
constexpr int kOverallChartTab = 17;
constexpr int kBmiChartTab = 0;

struct RatingCount
{
    QString rating;
    qint64 count = 0;
    bool operator==(const RatingCount&) const = default;
};

// The order ratings are listed in: 优秀, 良好, 及格, 不及格, 正常体重, 较低体重, "超    重",
// "肥    胖", 营养不良, then any other word in GBK order.
bool RatingBefore(const QString& a, const QString& b);

// Every figure of one 查询: the pass-rate counts, and per chart tab its slices (rating order;
// empty for the tabs never filled).
struct FitnessFigures
{
    qint64 HGRS = 0; // 合格人数: ZF >= 60
    qint64 YCRS = 0; // 应测人数: every row
    qint64 SCRS = 0; // 实测人数: ZF > 0
    qint64 WCRS = 0; // 未测人数: ZF NULL or 0
    std::array<QList<RatingCount>, kFitnessChartCount> charts;

    QString dueRate() const { return PassRateText(HGRS, YCRS); }    // 应测合格率
    QString testedRate() const { return PassRateText(HGRS, SCRS); } // 实测合格率

    // The statistics table's counts: the filled charts' slices in the table's item order, each
    // item as its statement names it (' 总评价 ' with a blank on each side).
    QList<ItemRatingCount> tableCells() const;
};

// 体标测验成绩查询统计 (and `orvane-admin stats fitness`): the fitness-test rows the operator may
// see under the boxes and the date range, of students still at school and not exempt (MS NULL
// counts as not exempt), with the student's columns; and their figures. The rows and the
// figures read the same rows: the grid lists exactly what the figures count.
class FitnessStats
{
public:
    // The fourteen boxes, in the order their conditions are written.
    static QueryConditions conditions();

    FitnessStats(QueryConditions conditions, OperatorCondition op,
                 std::optional<std::pair<QDate, QDate>> dates = std::nullopt);

    bool hasStatement() const { return m_op.hasStatement(); }
    // "结束日期不能小于开始日期！" when the range is reversed; empty when fine.
    QString dateError() const;

    // The grid's rows into `into` (already on the connection `db`), ordered by student number
    // then key: CJB's columns, then NJBH, BH, XBDM, XY, ZY, X, NJ, BJ, MZ, BZK, SFZH, CSNR, XF,
    // DQ, DM.
    bool openRows(Dataset& into, const QSqlDatabase& db) const;
    // Every figure in one grouped statement; nullopt with the driver's message on failure.
    std::optional<FitnessFigures> figures(QSqlDatabase db, QString* error = nullptr) const;

    // " from CJB A join XSB B on ... where ..." and its values (the benchmark uses them).
    QString fromWhere(bool sqlite) const;
    QVariantList bindValues(bool sqlite) const;
    // The main statement of the grid.
    QString rowsStatement(bool sqlite) const;

    // 打印学年体标成绩: a teacher's rows of one PE class in school year `xn` (and term `xq` when
    // given), with the grid's columns, by student number; nullopt and the driver's message on
    // failure. The panel's other conditions do not apply to the table.
    static std::optional<QList<QSqlRecord>>
    yearTableRows(QSqlDatabase db, int xn, std::optional<int> xq, const QString& peClass,
                  const OperatorCondition& op, QString* error = nullptr);

    // The captions of print-outs: the condition caption and "日期从yyyy-MM-dd至yyyy-MM-dd".
    QString conditionCaption() const { return m_conditions.description(); }
    QString dateCaption() const;

private:
    QueryConditions m_conditions;
    OperatorCondition m_op;
    std::optional<std::pair<QDate, QDate>> m_dates;
};

// The columns of the grid, in order (hidden ones flagged by the window).
const QList<StatsColumn>& FitnessColumns();

// A grid row as `orvane-admin stats fitness` prints it:
// "row ID xh=XH njbh=N bh=T xbdm=N dm=T zf=V dj=W".
QString FitnessRowLine(const Dataset& rows, int row);

// The statistics table as `orvane-admin stats fitness` prints it, in printed order: per item
// (trimmed) "cell ITEM|W=N" for each non-empty cell, then "cell ITEM|测试人数合计=N".
QStringList FitnessTableLines(const RatingCrossTable& table);

// The figures as `orvane-admin stats fitness` prints them: "rates HGRS=N YCRS=N SCRS=N WCRS=N
// due=R tested=R", then "slice COL|W=N" per slice of each filled chart in tab order.
QStringList FitnessFiguresLines(const FitnessFigures& figures);
