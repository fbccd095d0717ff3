/*
 * Builds the SQL conditions, bind values and report description from the query boxes of the
 * term-result and mark-statistics lists, and maps the operator's position and the course kind to
 * conditions. A QueryConditions holds a fixed list of boxes and a parallel list of values of the
 * same length. setValue validates a value before storing it. conditionText and bindValues walk the
 * boxes in the same order with the same skip rule, so each "?" meets its value. OperatorCondition
 * adds a teacher restriction only for the Own scope, and the remaining functions return fixed
 * prompts and messages.
 */
#include "query_conditions.h"

#include "core/current_operator.h"
#include "core/percent_text.h"

namespace {
const QStringList kSexes = {QStringLiteral("男"), QStringLiteral("女")};
const QStringList kGrades = {QStringLiteral("优秀"), QStringLiteral("良好"), QStringLiteral("及格"),
                             QStringLiteral("不及格")};
const QStringList kLevels = {QStringLiteral("本科"), QStringLiteral("专科")};

bool allDigits(const QString& text)
{
    for (QChar c : text) {
        // Only ASCII 0 to 9 pass; an empty text passes too, but setValue calls this only for
        // non-empty values.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
} // namespace

OperatorScope ScopeOfPosition(const QString& position)
{
    const QString p = position.trimmed();
    // Any other position, an empty one included, gives None.
    if (p == QStringLiteral("教师"))
        return OperatorScope::Own;
    if (p == QStringLiteral("主任") || p == QStringLiteral("办公室"))
        return OperatorScope::All;
    return OperatorScope::None;
}

std::optional<CourseKind> CourseKindFromWord(const QString& word)
{
    for (CourseKind k : {CourseKind::All, CourseKind::Basic, CourseKind::Retake,
                         CourseKind::Elective, CourseKind::Health}) {
        // The word must equal CourseKindWord exactly, so untrimmed or other spellings give
        // nullopt.
        if (CourseKindWord(k) == word)
            return k;
    }
    return std::nullopt;
}

QString CourseKindWord(CourseKind kind)
{
    switch (kind) {
    case CourseKind::All:
        return QStringLiteral("全部");
    case CourseKind::Basic:
        return QStringLiteral("基础课");
    case CourseKind::Retake:
        return QStringLiteral("重修课");
    case CourseKind::Elective:
        return QStringLiteral("选修课");
    case CourseKind::Health:
        return QStringLiteral("保健课");
    }
    return QString();
}

QString CourseKindCondition(CourseKind kind, const QString& alias)
{
    // An empty alias gives the bare column; for example, alias A with Retake gives " and A.NJBZ =
    // 'C'".
    const QString column =
        alias.isEmpty() ? QStringLiteral("NJBZ") : alias + QStringLiteral(".NJBZ");
    switch (kind) {
    case CourseKind::All:
        return QString();
    case CourseKind::Basic:
        // coalesce keeps rows whose NJBZ is NULL, since NULL not in (...) is not true in SQL and
        // would drop them.
        return QStringLiteral(" and (coalesce(%1, '') not in ('C', 'X', 'B'))").arg(column);
    case CourseKind::Retake:
        return QStringLiteral(" and %1 = 'C'").arg(column);
    case CourseKind::Elective:
        return QStringLiteral(" and %1 = 'X'").arg(column);
    case CourseKind::Health:
        return QStringLiteral(" and %1 = 'B'").arg(column);
    }
    return QString();
}

QString CourseKindPrefix(CourseKind kind)
{
    switch (kind) {
    case CourseKind::Basic:
    case CourseKind::Retake:
    case CourseKind::Elective:
        // For example, Retake gives its course word followed by '_'; All and Health give an empty
        // prefix.
        return CourseKindWord(kind) + u'_';
    case CourseKind::All:
    case CourseKind::Health:
        break;
    }
    return QString();
}

QueryConditions::QueryConditions(QList<ConditionBox> boxes, QList<DescriptionPiece> description)
    : m_boxes(std::move(boxes)), m_description(std::move(description))
{
    // Values start empty, one per box, so an index into m_values matches m_boxes.
    m_values.resize(m_boxes.size());
}

// XQ and DJ have no column, so conditionText and bindValues skip them; their values are read back
// only through value().
QueryConditions QueryConditions::termResults()
{
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    return QueryConditions(
        {
            {s("XY"), s("B.XY")},
            {s("ZY"), s("B.ZY")},
            {s("X"), s("B.X")},
            {s("NJ"), s("B.NJ"), true},
            {s("BJ"), s("B.BJ")},
            {s("MZ"), s("B.MZ")},
            {s("CC"), s("B.BZK"), false, kLevels},
            {s("XN"), s("A.XN"), true},
            {s("XH"), s("A.XH")},
            {s("XB"), s("A.XB"), false, kSexes},
            {s("XZB"), s("A.XZBMC")},
            {s("XQ"), QString(), true}, // the term the results are of
            {s("DJ"), QString(), false, kGrades},
        },
        {
            {s("XN"), {}, s("学年")},
            {s("XQ"), {}, s("学期--")},
            {s("NJ"), {}, s("级")},
            {s("XY"), {}, {}},
            {s("X"), s("'"), s("'系")},
            {s("ZY"), s("'"), s("'专业")},
            {s("BJ"), {}, s("班--")},
            {s("MZ"), s("民族为'"), s("'")},
            {s("XB"), s("性别为'"), s("'")},
            {s("CC"), s("层次为'"), s("'")},
        });
}

QueryConditions QueryConditions::markStatistics()
{
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    return QueryConditions(
        {
            {s("XY"), s("B.XY")},
            {s("ZY"), s("B.ZY")},
            {s("X"), s("B.X")},
            {s("NJ"), s("B.NJ"), true},
            {s("BJ"), s("B.BJ")},
            {s("XN"), s("A.XN"), true},
            {s("XQ"), s("A.XQ"), true},
            {s("XH"), s("A.XH")},
            {s("XB"), s("A.XB"), false, kSexes},
            {s("MZ"), s("B.MZ")},
            {s("XZB"), s("A.XZBMC")},
        },
        {
            {s("XN"), {}, s("学年")},
            {s("XQ"), {}, s("学期--")},
            {s("NJ"), {}, s("级")},
            {s("XY"), {}, {}},
            {s("X"), s("'"), s("'系")},
            {s("ZY"), s("'"), s("'专业")},
            {s("XZB"), s("'"), s("'")},
            {s("BJ"), {}, s("班--")},
            {s("MZ"), s("民族为'"), s("'")},
            {s("XB"), s("性别为'"), s("'")},
        });
}

int QueryConditions::indexOf(const QString& name) const
{
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool QueryConditions::hasBox(const QString& name) const
{
    return indexOf(name) >= 0;
}

bool QueryConditions::setValue(const QString& name, const QString& text)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    const QString value = text.trimmed();
    const ConditionBox& box = m_boxes[i];
    if (!value.isEmpty()) {
        // Digits beyond 64 bits would be bound as 0: refused, not read as another number.
        bool fits = false;
        // For example, NJ "2005" passes, while "20a5" or a 20-digit number is refused and the
        // previous value is kept.
        if (box.number && (!allDigits(value) || (value.toLongLong(&fits), !fits)))
            return false;
        // A box with items accepts only one of them unless anyWord is set; an empty value skips
        // both checks and clears the box.
        if (!box.items.isEmpty() && !box.anyWord && !box.items.contains(value))
            return false;
    }
    m_values[i] = value;
    return true;
}

QString QueryConditions::value(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QString() : m_values[i];
}

void QueryConditions::clear()
{
    for (QString& v : m_values)
        v.clear();
}

QString QueryConditions::conditionText() const
{
    QString text;
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        // A box adds a condition only when it has both a value and a column, and bindValues below
        // keeps this same rule.
        if (!m_values[i].isEmpty() && !m_boxes[i].column.isEmpty())
            text += QStringLiteral(" and %1 = ?").arg(m_boxes[i].column);
    }
    return text;
}

QVariantList QueryConditions::bindValues() const
{
    QVariantList values;
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        if (m_values[i].isEmpty() || m_boxes[i].column.isEmpty())
            continue;
        // Number boxes bind as integers; setValue has already made sure the digits fit in 64 bits.
        if (m_boxes[i].number)
            values.append(m_values[i].toLongLong());
        else
            values.append(m_values[i]);
    }
    return values;
}

QString QueryConditions::description() const
{
    QString text;
    for (const DescriptionPiece& piece : m_description) {
        // Pieces look up their box by name, so a piece with an empty box adds nothing; for
        // example, XB "男" adds 性别为'男'.
        const QString v = value(piece.box);
        if (!v.isEmpty())
            text += piece.before + v + piece.after;
    }
    return text;
}

OperatorCondition::OperatorCondition(const CurrentOperator& op)
    : OperatorCondition(ScopeOfPosition(op.CurOperRole), op.CurOperId)
{
}

OperatorCondition::OperatorCondition(OperatorScope scope, const QString& teacherId)
    : m_scope(scope), m_teacherId(teacherId.trimmed())
{
}

QString OperatorCondition::text(const QString& alias) const
{
    // Only Own adds the JSID condition, whose value comes from bindValues below.
    if (m_scope != OperatorScope::Own)
        return QString();
    return QStringLiteral(" and %1.JSID = ?").arg(alias);
}

QVariantList OperatorCondition::bindValues() const
{
    if (m_scope != OperatorScope::Own)
        return {};
    // The teacher id binds as an integer, and an id that is no number converts to 0.
    return {m_teacherId.toLongLong()};
}

QString PassRateText(qint64 count, qint64 of)
{
    return PercentText(count, of);
}

QString TermPrompt()
{
    return QStringLiteral("请输入学期\r\n如学期为上半年,则输入年份+03,如200503\r\n"
                          "如学期为下半年,则输入年份+09,如200509");
}

QString NoRecordsText()
{
    return QStringLiteral("没有相应记录！");
}

QString LargeQueryNotice()
{
    return QStringLiteral("查询数据量较大,请等待...");
}
