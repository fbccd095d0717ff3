#pragma once

#include "engine/query_conditions.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <array>
#include <vector>

class Dataset;

// Which students of the graduating class are listed.
enum class GraduationList {
    All,  // 全部
    Pass, // 合格名单: PJCJ 60 or more
    Fail, // 不合格名单: below 60
};

// One student of the graduating class with his graduation average.
struct GraduationRow
{
    QString XH, XM, XB, XY, ZY, X;
    QVariant NJ;
    QString BJ, MZ;
    double PJCJ = 0; // already rounded to two decimals, halves to even on the exact value
};

// The band of a graduation average: 不及格 below 60, 及格 below 75, 良好 below 90, 优秀.
QString GraduationBand(double average);
// The bands in the order the chart and `stats graduation` list them: 不及格, 及格, 良好, 优秀.
const QStringList& GraduationBands();

// 毕业班体标平均成绩查询统计 (and `orvane-admin stats graduation`): per student of one grade and
// level with a fitness total in an earlier school year, half the average of his earlier totals
// plus half the average of his graduation-year totals (an empty total counts 0; a student with
// two graduation-year rows is still one student), rounded to two decimals on the exact value
// (halves to the even neighbour) before it is listed, banded or counted. One statement; no
// temporary table.
class GraduationAverages
{
public:
    enum class Outcome {
        Done,           // rows() may still be empty
        NoGrade,        // "请输入年级"
        NoLevel,        // "请选择层次!"
        BadStudyLength, // fewer than three years between grade and graduation year
        NoStatement,    // the level does not fit the study length, or the operator reads nothing
        Failed,         // the statement failed: error()
    };

    // The boxes: 学院 XY, 专业 ZY, 系 X, 年级 NJ, 班级 BJ, 学号 XH, 性别 XB, 民族 MZ (the
    // conditions, in this order), 层次 CCC and 毕业年份 BY (they choose the statement).
    static QueryConditions conditions();
    static QString studyLengthError();

    GraduationAverages(QueryConditions conditions, GraduationList list, OperatorCondition op);

    // Steps before the query: the grade, the level, the study length (in this order).
    Outcome check() const;
    Outcome run(QSqlDatabase db);
    QString error() const { return m_error; }

    // The listed students in XH order.
    const std::vector<GraduationRow>& rows() const { return m_rows; }
    // Over every student, whatever the list: 60 or more, and all.
    qint64 HGRS() const { return m_hgrs; }
    qint64 ZRS() const { return m_zrs; }
    QString passRate() const { return PassRateText(m_hgrs, m_zrs); }
    // Listed students per band, in the order of GraduationBands().
    const std::array<int, 4>& bandCounts() const { return m_bands; }

    // The rows as the grid shows them: XH, XM, XB, PJCJ, XY, X, ZY, NJ, BJ, MZ.
    bool fill(Dataset& into) const;

    // The statement and its values; empty when check() or the level forbid one.
    QString statement() const;
    QVariantList bindValues() const;

private:
    int graduationYear() const;
    bool levelFits() const;

    QueryConditions m_conditions;
    GraduationList m_list;
    OperatorCondition m_op;
    std::vector<GraduationRow> m_rows;
    qint64 m_hgrs = 0;
    qint64 m_zrs = 0;
    std::array<int, 4> m_bands{};
    QString m_error;
};

// The grid's columns, in order.
const QList<StatsColumn>& GraduationColumns();
// A listed student as `orvane-admin stats graduation` prints him: "row XH pjcj=P band=W".
QString GraduationLine(const GraduationRow& row);
// The pie: "毕业班体标平均成绩统计图".
QString GraduationChartTitle();
// The pass-rate table's title: "[CTitle]体标平均成绩合格率统计表".
QString GraduationRatesTitle(const QString& cTitle);
