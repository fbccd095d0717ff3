/*
 * Computes each graduating student's fitness average from one grouped statement and keeps the
 * figures the window or the command line shows. run() clears earlier results, repeats check(),
 * builds statement() and binds bindValues() by position, so both must keep one placeholder order.
 * Each returned group becomes an exactly rounded average, counted toward the pass figures and,
 * when the chosen list keeps it, stored with its band. fill() then hands the stored rows to a
 * Dataset; the free functions give bands, columns, the printed line and titles.
 */
#include "graduation_averages.h"

#include "core/busy_work.h"
#include "core/exact_decimal.h"
#include "data/dataset.h"
#include "data/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

// The bounds are tested on the already rounded average, so 59.99 is 不及格 and 75.00 is already 良好;
// the four words are exactly those of GraduationBands(), which run() needs to find a band's index.
QString GraduationBand(double average)
{
    if (average < 60)
        return QStringLiteral("不及格");
    if (average < 75)
        return QStringLiteral("及格");
    if (average < 90)
        return QStringLiteral("良好");
    return QStringLiteral("优秀");
}

const QStringList& GraduationBands()
{
    static const QStringList bands = {QStringLiteral("不及格"), QStringLiteral("及格"),
                                      QStringLiteral("良好"), QStringLiteral("优秀")};
    return bands;
}

// CCC and BY carry no column here; they reach the statement only through bindValues(), where CCC
// is bound to B.BZK, and through graduationYear().
QueryConditions GraduationAverages::conditions()
{
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    return QueryConditions(
        {
            {s("XY"), s("B.XY")},
            {s("ZY"), s("B.ZY")},
            {s("X"), s("B.X")},
            {s("NJ"), s("B.NJ"), true},
            {s("BJ"), s("B.BJ")},
            {s("XH"), s("B.ID")},
            {s("XB"), s("B.XB"), false, {s("男"), s("女")}},
            {s("MZ"), s("B.MZ")},
            {s("CCC"), QString(), false, {s("本科"), s("专科")}},
            {s("BY"), QString(), true},
        },
        {
            {s("BY"), {}, s("毕业班")},
            {s("NJ"), {}, s("级")},
            {s("XY"), {}, {}},
            {s("X"), s("'"), s("'系")},
            {s("ZY"), s("'"), s("'专业")},
            {s("CCC"), s("'"), s("'")},
            {s("BJ"), {}, s("班--")},
            {s("MZ"), s("民族为'"), s("'")},
            {s("XB"), s("性别为'"), s("'")},
        });
}

QString GraduationAverages::studyLengthError()
{
    return QStringLiteral("年级或毕业年份录入有误,\r\n毕业年份不能小于年级,且毕业年份必须大于年级"
                          "二年以上!\r\n请重新输入或选择...");
}

GraduationAverages::GraduationAverages(QueryConditions conditions, GraduationList list,
                                       OperatorCondition op)
    : m_conditions(std::move(conditions)), m_list(list), m_op(std::move(op))
{
}

int GraduationAverages::graduationYear() const
{
    return m_conditions.value(QStringLiteral("BY")).toInt();
}

// The order matters: a missing grade is reported before a missing level. An empty BY reads as 0,
// so 0 minus the grade is negative and ends in BadStudyLength; NJ 2020 with BY 2022 gives 2, also
// BadStudyLength.
GraduationAverages::Outcome GraduationAverages::check() const
{
    if (m_conditions.value(QStringLiteral("NJ")).isEmpty())
        return Outcome::NoGrade;
    if (m_conditions.value(QStringLiteral("CCC")).isEmpty())
        return Outcome::NoLevel;
    // The grade box takes digits only; the number is compared, never spliced.
    if (graduationYear() - m_conditions.value(QStringLiteral("NJ")).toInt() < 3)
        return Outcome::BadStudyLength;
    return Outcome::Done;
}

// Passing check() is not enough: 本科 needs four or five years and 专科 exactly three, so 专科 with NJ
// 2020 and BY 2024 fits nothing and statement() comes back empty.
bool GraduationAverages::levelFits() const
{
    const int years = graduationYear() - m_conditions.value(QStringLiteral("NJ")).toInt();
    const QString level = m_conditions.value(QStringLiteral("CCC"));
    return (level == QStringLiteral("本科") && (years == 4 || years == 5)) ||
           (level == QStringLiteral("专科") && years == 3);
}

// Placeholders run: four year values in the select list, one in WHERE, the operator's fragment,
// the level for B.BZK, the boxes' condition text, then one year in HAVING. WHERE drops later
// years; HAVING drops students with only graduation-year rows. An empty return makes run() report
// NoStatement.
QString GraduationAverages::statement() const
{
    if (check() != Outcome::Done || !levelFits() || !m_op.hasStatement())
        return QString();
    // Each student's earlier and graduation-year totals (as whole millionths, so that the
    // average is exact) and their counts from one pass over his rows; he is listed only with
    // an earlier row.
    return QStringLiteral("SELECT B.ID, B.XM, B.XB, B.XY, B.ZY, B.X, B.NJ, B.BJ, B.MZ, "
                          "SUM(CASE WHEN A.XN < ? THEN "
                          "CAST(ROUND(COALESCE(A.ZF, 0) * 1000000) AS BIGINT) END), "
                          "COUNT(CASE WHEN A.XN < ? THEN 1 END), "
                          "SUM(CASE WHEN A.XN = ? THEN "
                          "CAST(ROUND(COALESCE(A.ZF, 0) * 1000000) AS BIGINT) END), "
                          "COUNT(CASE WHEN A.XN = ? THEN 1 END) "
                          "FROM CJB A JOIN XSB B ON B.ID = A.XH "
                          "WHERE A.XN <= ?") +
           m_op.text(QStringLiteral("A")) + QStringLiteral(" AND B.BZK = ?") +
           m_conditions.conditionText() +
           QStringLiteral(" GROUP BY B.ID, B.XM, B.XB, B.XY, B.ZY, B.X, B.NJ, B.BJ, B.MZ "
                          "HAVING COUNT(CASE WHEN A.XN < ? THEN 1 END) > 0 ORDER BY B.ID");
}

// Five year copies come first because the four select-list placeholders and the WHERE bound
// precede everything else; the last one belongs to HAVING.
QVariantList GraduationAverages::bindValues() const
{
    const int year = graduationYear();
    QVariantList values{year, year, year, year, year};
    values += m_op.bindValues();
    values.append(m_conditions.value(QStringLiteral("CCC")));
    values += m_conditions.bindValues();
    values.append(year);
    return values;
}

GraduationAverages::Outcome GraduationAverages::run(QSqlDatabase db)
{
    // Everything is cleared first, so an early stop or a failure leaves no rows or counts from a
    // previous call; new figures are moved in only after every row was read.
    m_rows.clear();
    m_hgrs = m_zrs = 0;
    m_bands = {};
    m_error.clear();
    if (const Outcome before = check(); before != Outcome::Done)
        return before;
    const QString sql = statement();
    if (sql.isEmpty())
        return Outcome::NoStatement;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        m_error = DriverMessage(q.lastError());
        return Outcome::Failed;
    }
    for (const QVariant& v : bindValues())
        q.addBindValue(v);
    if (!q.exec()) {
        m_error = DriverMessage(q.lastError());
        return Outcome::Failed;
    }
    std::vector<GraduationRow> rows;
    qint64 hgrs = 0, zrs = 0;
    std::array<int, 4> bands{};
    const auto text = [&q](int i) { return q.value(i).toString(); };
    const bool complete = ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            // Half the earlier average plus half the graduation-year one, E/n/2 + G/m/2, as
            // one exact fraction, rounded as RoundValue does: listed, banded and counted as
            // it prints.
            const qint64 earlier = q.value(9).toLongLong();
            // HAVING already keeps the earlier count above zero; the floor of 1 still keeps 2 * n
            // nonzero. Example: earlier totals 70 and 80 (n 2, E 150,000,000) and one
            // graduation-year 90 (m 1, G 90,000,000) give (150,000,000 + 180,000,000) / 4 =
            // 82,500,000 millionths, 82.50. With m 0 the graduation half counts 0: E / (2n).
            const qint64 n = qMax<qint64>(q.value(10).toLongLong(), 1);
            const qint64 last = q.value(11).toLongLong();
            const qint64 m = q.value(12).toLongLong();
            const ExactDecimal exact = m > 0 ? ExactDecimal(earlier * m + last * n, 2 * n * m)
                                             : ExactDecimal(earlier, 2 * n);
            const double average = exact.rounded(2, HalfRule::ToEven);
            // The totals are taken before the list filter, so HGRS and ZRS cover every student
            // while rows and bands hold only the listed ones.
            ++zrs;
            const bool passed = average >= 60;
            if (passed)
                ++hgrs;
            if ((m_list == GraduationList::Pass && !passed) ||
                (m_list == GraduationList::Fail && passed))
                return;
            GraduationRow r;
            r.XH = text(0);
            r.XM = text(1);
            r.XB = text(2);
            r.XY = text(3);
            r.ZY = text(4);
            r.X = text(5);
            r.NJ = q.value(6);
            r.BJ = text(7);
            r.MZ = text(8);
            r.PJCJ = average;
            ++bands[size_t(GraduationBands().indexOf(GraduationBand(average)))];
            rows.push_back(std::move(r));
        },
        &m_error);
    if (!complete)
        return Outcome::Failed;
    m_rows = std::move(rows);
    m_hgrs = hgrs;
    m_zrs = zrs;
    m_bands = bands;
    return Outcome::Done;
}

const QList<StatsColumn>& GraduationColumns()
{
    static const QList<StatsColumn> columns = {
        {"XH", "学号"}, {"XM", "学生姓名"}, {"XB", "性别"}, {"PJCJ", "平均成绩"}, {"XY", "学院"},
        {"X", "系"},    {"ZY", "专业"},     {"NJ", "年级"}, {"BJ", "班级"},       {"MZ", "民族"},
    };
    return columns;
}

// PJCJ is typed Double, NJ LongLong and every other column QString; a null NJ stays a null
// QVariant rather than 0. Values are pushed in GraduationColumns() order.
bool GraduationAverages::fill(Dataset& into) const
{
    std::vector<Dataset::Field> fields;
    for (const StatsColumn& c : GraduationColumns()) {
        const QByteArray f(c.field);
        fields.push_back(
            {QString::fromLatin1(c.field), QMetaType(f == "PJCJ" ? QMetaType::Double
                                                     : f == "NJ" ? QMetaType::LongLong
                                                                 : QMetaType::QString)});
    }
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(m_rows.size());
    for (const GraduationRow& r : m_rows)
        rows.push_back({r.XH, r.XM, r.XB, r.PJCJ, r.XY, r.X, r.ZY,
                        r.NJ.isNull() ? QVariant() : QVariant(r.NJ.toLongLong()), r.BJ, r.MZ});
    return into.openOnRows(std::move(fields), std::move(rows));
}

QString GraduationLine(const GraduationRow& row)
{
    return QStringLiteral("row %1 pjcj=%2 band=%3")
        .arg(row.XH, QString::number(row.PJCJ, 'f', 2), GraduationBand(row.PJCJ));
}

QString GraduationChartTitle()
{
    return QStringLiteral("毕业班体标平均成绩统计图");
}

QString GraduationRatesTitle(const QString& cTitle)
{
    return cTitle + QStringLiteral("体标平均成绩合格率统计表");
}
