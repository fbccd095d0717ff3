/*
 * Computes the fitness statistics for the query panel and builds the statement for its grid of
 * score rows, all over the CJB (A) and XSB (B) tables. FitnessStats joins its QueryConditions, an
 * OperatorCondition and an optional date range into one from/where clause, and fromWhere and
 * bindValues must stay in step because the clause's placeholders are filled in order. figures runs
 * one aggregate query over that clause, then runs a grouped query for each rating column holding
 * unexpected words, and files the counts under the FitnessCharts entries by column. The *Lines
 * functions turn rows, figures and cross tables into plain text lines of the form "key=value".
 */
#include "fitness_stats.h"

#include "core/gbk_text.h"
#include "core/grid_values.h"
#include "data/dataset.h"
#include "data/query_rows.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// These lists are passed to conditions() as the fixed choices for sex (XB), grade (DJ) and level
// (CC).
const QStringList kSexes = {QStringLiteral("男"), QStringLiteral("女")};
const QStringList kGrades = {QStringLiteral("优秀"), QStringLiteral("良好"), QStringLiteral("及格"),
                             QStringLiteral("不及格")};
const QStringList kLevels = {QStringLiteral("本科"), QStringLiteral("专科")};

// The rating columns the figures count, in this order.
const QStringList& ratingColumns()
{
    // Each name here must match the column of exactly one FitnessCharts entry, because figures
    // files a column's counts under that chart through tabOf.
    static const QStringList columns = {"SGTZPJ", "QMPJ", "BBPJ", "FHLPJ", "WSPJ",
                                        "TYPJ",   "QQPJ", "YWPJ", "YTPJ",  "DJ"};
    return columns;
}

// The words the scoring gives, in the order slices and table columns show them.
const QStringList& knownWords()
{
    // The first four words are the grades every item except BMI uses, and the last five are BMI's
    // words. figures splits the list at index 4, so that boundary must hold. The inner spaces in
    // two words are part of the stored values.
    static const QStringList order = {
        QStringLiteral("优秀"),     QStringLiteral("良好"),     QStringLiteral("及格"),
        QStringLiteral("不及格"),   QStringLiteral("正常体重"), QStringLiteral("较低体重"),
        QStringLiteral("超    重"), QStringLiteral("肥    胖"), QStringLiteral("营养不良"),
    };
    return order;
}

int knownRank(const QString& rating)
{
    const qsizetype i = knownWords().indexOf(rating);
    // A word not in the list ranks after all known words. For example, "优秀" ranks 0 and any
    // unknown word ranks 9.
    return i < 0 ? int(knownWords().size()) : int(i);
}

} // namespace

const std::array<FitnessChart, kFitnessChartCount>& FitnessCharts()
{
    // Entries without a column get no counts from figures, so their charts stay empty. The fourth
    // field marks items where "-1" means not tested, and the last is the item's name in the cross
    // table.
    static const std::array<FitnessChart, kFitnessChartCount> charts = {{
        {"BMI", "BMI评价分析图", "SGTZPJ", false, "BMI"},
        {"台阶试验", "台阶试验评价分析图", nullptr, false, nullptr},
        {"1000米跑(男)", "1000米跑评价分析图", "QMPJ", true, "1000米"},
        {"800米跑(女)", "800米跑评价分析图", "BBPJ", true, "800米"},
        {"肺活量", "肺活量评价分析图", "FHLPJ", false, "肺活量"},
        {"50米跑", "50米跑评价分析图", "WSPJ", true, "50米"},
        {"立定跳远", "立定跳远评价分析图", "TYPJ", true, "跳远"},
        {"坐位体前屈", "坐位体前屈评价分析图", "QQPJ", true, "坐位体前屈"},
        {"仰卧起坐(女)", "仰卧起坐评价分析图", "YWPJ", true, "仰卧起坐"},
        {"握力", "握力评价分析图", nullptr, false, nullptr},
        {"掷实心球", "掷实心球评价分析图", nullptr, false, nullptr},
        {"引体向上(男)", "引体向上评价分析图", "YTPJ", true, "引体向上"},
        {"跳绳", "跳绳评价分析图", nullptr, false, nullptr},
        {"篮球运球", "篮球运球评价分析图", nullptr, false, nullptr},
        {"足球运球", "足球运球评价分析图", nullptr, false, nullptr},
        {"排球垫球", "排球垫球评价分析图", nullptr, false, nullptr},
        {"视力", "视力评价分析图", nullptr, false, nullptr},
        {"总评价", "总评价分析图", "DJ", false, " 总评价 "},
    }};
    return charts;
}

bool RatingBefore(const QString& a, const QString& b)
{
    const int ra = knownRank(a);
    const int rb = knownRank(b);
    if (ra != rb)
        return ra < rb;
    // Two words of equal rank, which can only happen for unknown words, are ordered by their toGbk
    // values.
    return toGbk(a) < toGbk(b);
}

QList<ItemRatingCount> FitnessFigures::tableCells() const
{
    // The table's items: the order of its union statement.
    static const int order[] = {0, 2, 3, 4, 5, 6, 7, 8, 11, 17};
    QList<ItemRatingCount> cells;
    for (int tab : order) {
        for (const RatingCount& c : charts[size_t(tab)])
            cells.append(
                {QString::fromUtf8(FitnessCharts()[size_t(tab)].tableItem), c.rating, c.count});
    }
    return cells;
}

QueryConditions FitnessStats::conditions()
{
    // The first list ties each condition key to a column of A or B, matching the aliases in
    // fromWhere. The second list holds only some of the keys; XH, DJ and XZB appear only in the
    // first.
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    return QueryConditions(
        {
            {s("XY"), s("B.XY")},
            {s("ZY"), s("B.ZY")},
            {s("X"), s("B.X")},
            {s("NJ"), s("B.NJ"), true},
            {s("BJ"), s("B.BJ")},
            {s("CC"), s("B.BZK"), false, kLevels, true}, // 层次 takes a typed word too
            {s("XN"), s("A.XN"), true},
            {s("XQ"), s("A.XQ"), true},
            {s("XH"), s("A.XH")},
            {s("XB"), s("A.XB"), false, kSexes},
            {s("MZ"), s("B.MZ")},
            {s("DJ"), s("A.DJ"), false, kGrades},
            {s("XZB"), s("A.XZBMC")},
        },
        {
            {s("XN"), {}, s("学年")},
            {s("XQ"), {}, s("学期--")},
            {s("NJ"), {}, s("级")},
            {s("XY"), {}, {}},
            {s("X"), s("'"), s("'系")},
            {s("ZY"), s("'"), s("'专业")},
            {s("CC"), s("'"), s("'")},
            {s("BJ"), {}, s("班--")},
            {s("MZ"), s("民族为'"), s("'")},
            {s("XB"), s("性别为'"), s("'")},
        });
}

FitnessStats::FitnessStats(QueryConditions conditions, OperatorCondition op,
                           std::optional<std::pair<QDate, QDate>> dates)
    : m_conditions(std::move(conditions)), m_op(std::move(op)), m_dates(std::move(dates))
{
}

QString FitnessStats::dateError() const
{
    // Reversed dates give a message, and so does nothing else. No dates and equal dates both pass.
    if (m_dates && m_dates->first > m_dates->second)
        return QStringLiteral("结束日期不能小于开始日期！");
    return QString();
}

QString FitnessStats::dateCaption() const
{
    if (!m_dates)
        return QString();
    return QStringLiteral("日期从%1至%2")
        .arg(m_dates->first.toString(Qt::ISODate), m_dates->second.toString(Qt::ISODate));
}

QString FitnessStats::fromWhere(bool sqlite) const
{
    // Whole days: the end date's day is included up to its last moment.
    QString dates;
    // SQLite compares ISO day strings taken with date(). Other drivers compare timestamps against
    // a half-open range from the start of the first day to the start of the day after the last.
    if (m_dates)
        dates = sqlite ? QStringLiteral(" and (date(B.SJ) >= ? and date(B.SJ) <= ?)")
                       : QStringLiteral(" and (B.SJ >= ? and B.SJ < ?)");
    // "where 1 = 1" lets every condition start with " and". rowsStatement and yearTableRows also
    // search this exact text, so changing it breaks both.
    return QStringLiteral(" from CJB A join XSB B on A.XH = B.ID where 1 = 1") + dates +
           m_conditions.conditionText() +
           QStringLiteral(" and B.ZX = '是' and (A.MS is null or A.MS <> '是')") +
           m_op.text(QStringLiteral("A"));
}

QVariantList FitnessStats::bindValues(bool sqlite) const
{
    QVariantList values;
    if (m_dates) {
        // The binds follow the order of the placeholders in fromWhere: dates first, then the
        // conditions, then the operator.
        if (sqlite)
            values << m_dates->first.toString(Qt::ISODate) << m_dates->second.toString(Qt::ISODate);
        else
            values << m_dates->first.startOfDay() << m_dates->second.addDays(1).startOfDay();
    }
    return values + m_conditions.bindValues() + m_op.bindValues();
}

QString FitnessStats::rowsStatement(bool sqlite) const
{
    // NJBH from each row's own school year; tNation left-joined (one code per name) so that a
    // student with a missing or unlisted nation is listed as he is counted.
    return QStringLiteral(
               "Select A.*, 40 + A.XN - B.NJ as NJBH, "
               "case when B.BH is null then cast(B.NJ as varchar(4)) || '01' else B.BH end as BH, "
               "case A.XB when '男' then 1 else 2 end as XBDM, "
               "B.XY, B.ZY, B.X, B.NJ, B.BJ, B.MZ, B.BZK, B.SFZH, B.CSNR, B.XF, B.DQ, C.DM") +
           fromWhere(sqlite).replace(
               QStringLiteral(" where 1 = 1"),
               QStringLiteral(" left join (select MC, min(DM) as DM from tNation group "
                              "by MC) C on C.MC = B.MZ where 1 = 1")) +
           QStringLiteral(" order by A.XH, A.ID");
}

bool FitnessStats::openRows(Dataset& into, const QSqlDatabase& db) const
{
    if (!hasStatement())
        return false;
    // The driver name chooses both the date syntax and the kind of date bind value, so both calls
    // are given the same flag.
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    into.setSql(rowsStatement(sqlite), bindValues(sqlite));
    return into.open();
}

std::optional<QList<QSqlRecord>>
FitnessStats::yearTableRows(QSqlDatabase db, int xn, std::optional<int> xq, const QString& peClass,
                            const OperatorCondition& op, QString* error)
{
    // Without an operator statement the result is nullopt with an empty error. This tells the
    // caller there was nothing to run, as opposed to a failure.
    if (!op.hasStatement()) {
        if (error)
            error->clear();
        return std::nullopt;
    }
    QueryConditions year = conditions();
    year.setValue(QStringLiteral("XN"), QString::number(xn));
    if (xq)
        year.setValue(QStringLiteral("XQ"), QString::number(*xq));
    year.setValue(QStringLiteral("XZB"), peClass);
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    // The grid's statement on these conditions only: neither the panel's other boxes nor the
    // fixed ones.
    QString sql = FitnessStats(year, op).rowsStatement(sqlite);
    // The text removed here must match the fixed conditions in fromWhere exactly. If it does not,
    // those conditions stay in the statement.
    sql.replace(QStringLiteral(" and B.ZX = '是' and (A.MS is null or A.MS <> '是')"), QString());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : year.bindValues() + op.bindValues())
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        if (error)
            *error = DriverMessage(q.lastError());
        return std::nullopt;
    }
    QList<QSqlRecord> rows;
    QString readError;
    // A failure while reading rows returns nullopt with the read error, so the caller never gets a
    // partial list.
    if (!ReadAllRows(
            q, [&] { rows.append(q.record()); }, &readError)) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    return rows;
}

std::optional<FitnessFigures> FitnessStats::figures(QSqlDatabase db, QString* error) const
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!hasStatement())
        return fail(QString());
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    const QStringList& columns = ratingColumns();
    const qsizetype n = columns.size();
    // tabOf maps a rating column's index to the index of its chart. Every column in ratingColumns
    // has a chart, so no entry keeps its default of 0 by mistake.
    std::array<int, 10> tabOf{};
    for (qsizetype c = 0; c < n; ++c) {
        for (int t = 0; t < kFitnessChartCount; ++t) {
            const char* col = FitnessCharts()[size_t(t)].column;
            if (col && columns[c] == QLatin1String(col))
                tabOf[size_t(c)] = t;
        }
    }
    // The words a column is expected to hold: BMI its five, every other item the four grades.
    const auto wordsOf = [&](qsizetype c) {
        return columns[c] == QLatin1String("SGTZPJ") ? knownWords().mid(4) : knownWords().first(4);
    };
    const auto quotedOf = [&](qsizetype c) {
        QStringList quoted;
        for (const QString& w : wordsOf(c))
            quoted << QLatin1Char('\'') + w + QLatin1Char('\'');
        return quoted.join(QStringLiteral(", "));
    };

    // One pass over the rows: the pass-rate counts, a count per rating column and known word,
    // and per column a count of any other word. Only a column that holds other words (a
    // padded or unexpected rating) is grouped in a statement of its own.
    QStringList parts = {
        QStringLiteral("count(*)"), QStringLiteral("sum(case when A.ZF >= 60 then 1 else 0 end)"),
        QStringLiteral("sum(case when A.ZF > 0 then 1 else 0 end)"),
        QStringLiteral("sum(case when A.ZF is null or A.ZF = 0 then 1 else 0 end)")};
    // Each column adds one sum per known word, then its non-null count, then its count of ignored
    // values. BMI gives 5+2 values and every other column 4+2, so 65 values in all. The reading
    // loop below must walk the same order.
    for (qsizetype c = 0; c < n; ++c) {
        for (const QString& w : wordsOf(c))
            parts << QStringLiteral("sum(case when A.%1 = '%2' then 1 else 0 end)")
                         .arg(columns[c], w);
        // Any other word: the column's words less the known ones and those never counted
        // (empty, and "-1" where it marks an item not tested yet).
        const bool skipUntested = FitnessCharts()[size_t(tabOf[size_t(c)])].skipUntested;
        // count() skips NULLs, so NULL ratings are never counted as other words.
        parts << QStringLiteral("count(A.%1)").arg(columns[c])
              << QStringLiteral("sum(case when A.%1 = ''%2 then 1 else 0 end)")
                     .arg(columns[c], skipUntested
                                          ? QStringLiteral(" or A.%1 = '-1'").arg(columns[c])
                                          : QString());
    }
    const QVariantList binds = bindValues(sqlite);
    const auto run = [&](QSqlQuery& q, const QString& sql) {
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return false;
        for (const QVariant& v : binds)
            q.addBindValue(v);
        return q.exec();
    };
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("select ") + parts.join(QStringLiteral(", ")) + fromWhere(sqlite)))
        return fail(DriverMessage(q.lastError()));
    if (!q.next())
        return fail(DriverMessage(q.lastError()));

    FitnessFigures f;
    f.YCRS = q.value(0).toLongLong();
    f.HGRS = q.value(1).toLongLong();
    f.SCRS = q.value(2).toLongLong();
    f.WCRS = q.value(3).toLongLong();
    std::array<QHash<QString, qint64>, kFitnessChartCount> counts;
    QList<qsizetype> withOthers;
    // at starts after the four rate values and walks the columns in the same order the parts were
    // built.
    int at = 4;
    for (qsizetype c = 0; c < n; ++c) {
        QHash<QString, qint64>& into = counts[size_t(tabOf[size_t(c)])];
        for (const QString& w : wordsOf(c)) {
            // Zero counts add no entry, so a word nobody holds makes no slice.
            if (const qint64 count = q.value(at++).toLongLong(); count > 0)
                into[w] += count;
        }
        const qint64 words = q.value(at++).toLongLong();
        const qint64 ignored = q.value(at++).toLongLong();
        qint64 known = 0;
        for (const QString& w : wordsOf(c))
            known += into.value(w);
        // For example, 100 non-null values with 5 empty and 90 known words leave 95 > 90. Five
        // other words exist, so this column gets its own grouped query.
        if (words - ignored > known)
            withOthers << c;
    }
    q.finish();

    // Each of these queries repeats the full where clause, so it uses the same binds as the main
    // query.
    for (const qsizetype c : withOthers) {
        const FitnessChart& chart = FitnessCharts()[size_t(tabOf[size_t(c)])];
        QSqlQuery other(db);
        const QString sql =
            QStringLiteral("select A.%1, count(*)").arg(columns[c]) + fromWhere(sqlite) +
            QStringLiteral(" and A.%1 not in (%2) group by A.%1").arg(columns[c], quotedOf(c));
        if (!run(other, sql))
            return fail(DriverMessage(other.lastError()));
        QString readError;
        const bool complete = ReadAllRows(
            other,
            [&] {
                // Stored words may carry the padding of a fixed-width column.
                QString rating = other.value(0).toString();
                // Only trailing spaces are cut, so a padded "优秀  " is added to the count of "优秀",
                // while the inner spaces of words like "超    重" stay.
                while (rating.endsWith(u' '))
                    rating.chop(1);
                if (rating.trimmed().isEmpty() ||
                    (chart.skipUntested && rating.trimmed() == QLatin1String("-1")))
                    return;
                counts[size_t(tabOf[size_t(c)])][rating] += other.value(1).toLongLong();
            },
            &readError);
        if (!complete)
            return fail(readError);
    }

    // A QHash has no useful order, so each chart's slices are sorted with RatingBefore: known
    // words in list order, then the rest.
    for (int t = 0; t < kFitnessChartCount; ++t) {
        QList<RatingCount>& slices = f.charts[size_t(t)];
        for (auto it = counts[size_t(t)].cbegin(); it != counts[size_t(t)].cend(); ++it)
            slices.append({it.key(), it.value()});
        std::sort(slices.begin(), slices.end(), [](const RatingCount& a, const RatingCount& b) {
            return RatingBefore(a.rating, b.rating);
        });
    }
    return f;
}

const QList<StatsColumn>& FitnessColumns()
{
    // Each entry pairs a result field with its column caption; fields come from the A.* and B.*
    // columns of rowsStatement or from its computed NJBH, BH, XBDM and DM.
    static const QList<StatsColumn> columns = {
        {"ID", "成绩索引号"},
        {"XH", "学号"},
        {"XSXM", "姓名"},
        {"XB", "性别"},
        {"BZK", "层次"},
        {"JSID", "教师编号"},
        {"XZBMC", "体育部班级名称"},
        {"SG", "身高"},
        {"TZ", "体重"},
        {"SGTZCJ", "BMI"},
        {"FHLCJ", "肺活量"},
        {"TYCJ", "立定跳远"},
        {"QQCJ", "坐位体前屈"},
        {"WSCJ", "50米跑"},
        {"YTCJ", "引体向上"},
        {"YTJFCJ", "引体加分成绩"},
        {"YWCJ", "一分钟仰卧起坐"},
        {"YWJFCJ", "仰卧加分成绩"},
        {"QMCJ", "1000米跑"},
        {"QMJFCJ", "1000米加分成绩"},
        {"BBCJ", "800米跑"},
        {"BBJFCJ", "800米加分成绩"},
        {"DJ", "评价等级"},
        {"TBZF", "体标得分"},
        {"JF", "加分"},
        {"ZF", "总分"},
        {"XN", "学年"},
        {"XQ", "学期"},
        {"XY", "学院"},
        {"X", "系"},
        {"ZY", "专业"},
        {"NJ", "年级"},
        {"BJ", "班级名称"},
        {"MZ", "民族"},
        {"MEMO", "备注"},
        {"DM", "民族代码"},
        {"CSNR", "出生日期"},
        {"XF", "家庭住址"},
        {"XBDM", "性别代码"},
        {"NJBH", "年级编号"},
        {"BH", "班级编号"},
        {"DQ", "学生来源"},
        {"SFZH", "身份证号"},
        // Hidden, offered in the column chooser (加分 is shown above already: a second column of
        // the same field could never be shown).
        {"LQCJ", "篮球运球"},
        {"ZQCJ", "足球运球"},
        {"PQCJ", "排球垫球"},
    };
    return columns;
}

// A field missing from the rows gives an empty value rather than a failure. NumberFormat writes
// the numeric fields, and the text fields are trimmed of padding.
QString FitnessRowLine(const Dataset& rows, int row)
{
    const NumberFormat asStored;
    const auto v = [&](const char* field) {
        const int i = rows.fieldIndex(QString::fromLatin1(field));
        return i < 0 ? QVariant() : rows.value(row, i);
    };
    const auto text = [&](const char* field) {
        const QVariant value = v(field);
        return value.isNull() ? QString() : asStored.text(value);
    };
    return QStringLiteral("row %1 xh=%2 njbh=%3 bh=%4 xbdm=%5 dm=%6 zf=%7 dj=%8")
        .arg(v("ID").toString().trimmed(), v("XH").toString().trimmed(), text("NJBH"),
             v("BH").toString().trimmed(), text("XBDM"), v("DM").toString().trimmed(), text("ZF"),
             v("DJ").toString().trimmed());
}

QStringList FitnessFiguresLines(const FitnessFigures& figures)
{
    // The four counts are followed by dueRate and testedRate.
    QStringList lines = {QStringLiteral("rates HGRS=%1 YCRS=%2 SCRS=%3 WCRS=%4 due=%5 tested=%6")
                             .arg(figures.HGRS)
                             .arg(figures.YCRS)
                             .arg(figures.SCRS)
                             .arg(figures.WCRS)
                             .arg(figures.dueRate(), figures.testedRate())};
    // Only charts with a column ever get slices, so each line is keyed by that column's name.
    for (int t = 0; t < kFitnessChartCount; ++t) {
        for (const RatingCount& c : figures.charts[size_t(t)])
            lines << QStringLiteral("slice %1|%2=%3")
                         .arg(QString::fromLatin1(FitnessCharts()[size_t(t)].column), c.rating)
                         .arg(c.count);
    }
    return lines;
}

QStringList FitnessTableLines(const RatingCrossTable& table)
{
    QStringList lines;
    for (qsizetype i = 0; i < table.items.size(); ++i) {
        const QString item = table.items[i].trimmed();
        for (qsizetype j = 0; j < table.ratings.size(); ++j) {
            // Empty cells write no line, but every item still writes its total.
            if (const std::optional<qint64> n = table.cells[i][j])
                lines << QStringLiteral("cell %1|%2=%3").arg(item, table.ratings[j]).arg(*n);
        }
        lines << QStringLiteral("cell %1|测试人数合计=%2").arg(item).arg(table.totals[i]);
    }
    return lines;
}
