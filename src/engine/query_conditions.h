#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct CurrentOperator;

// Whose rows a statistics window reads, by the operator's position.
enum class OperatorScope {
    Own,  // 教师: the rows carrying his teacher number
    All,  // 主任, 办公室
    None, // any other position, the super operator included: no statement at all
};
OperatorScope ScopeOfPosition(const QString& position);

// The course kind of the radio buttons, told by a row's grade mark (NJBZ).
enum class CourseKind { All, Basic, Retake, Elective, Health };
// 全部, 基础课, 重修课, 选修课, 保健课; nullopt for any other word.
std::optional<CourseKind> CourseKindFromWord(const QString& word);
QString CourseKindWord(CourseKind kind);
// " and (...)" on the grade mark of `alias` ("A" gives A.NJBZ); empty for 全部. A missing grade
// mark counts as 基础课.
QString CourseKindCondition(CourseKind kind, const QString& alias);
// The prefix of printed titles and Excel names: "基础课_", "重修课_", "选修课_"; empty otherwise.
QString CourseKindPrefix(CourseKind kind);

// One filter box of a statistics window and the column it narrows.
struct ConditionBox
{
    QString name;   // the box's field name, upper case: "XY", "NJ", "XZB"
    QString column; // "B.XY"; empty for a box that narrows no statement (the term, the grade)
    bool number = false;
    QStringList items = {}; // a fixed list (性别, 等级, 层次); empty: free text
    bool anyWord = false;   // the items are offered, any other word is taken as well
};

// A piece of the description text: shown only when its box is filled.
struct DescriptionPiece
{
    QString box;
    QString before;
    QString after;
};

// The filled boxes of a statistics window as a condition with bound values, and as the
// description text its titles carry. Values are trimmed; nothing typed is ever spliced into
// the statement.
class QueryConditions
{
public:
    QueryConditions(QList<ConditionBox> boxes, QList<DescriptionPiece> description);

    // The boxes of the term results (学期学年成绩查询统计) and of the daily and attendance
    // statistics, in the order their conditions are written.
    static QueryConditions termResults();
    static QueryConditions markStatistics();

    bool hasBox(const QString& name) const;
    const QList<ConditionBox>& boxes() const { return m_boxes; }
    // False, and the box left as it was, when the box does not exist, a number box gets
    // anything but digits (or more than 64 bits hold), or a fixed list box a word not in its
    // list.
    bool setValue(const QString& name, const QString& text);
    QString value(const QString& name) const;
    void clear();

    // " and B.XY = ? and A.XN = ? ..." for the filled boxes that have a column, in box order,
    // and their values (numbers as numbers).
    QString conditionText() const;
    QVariantList bindValues() const;
    // The description text of the filled boxes.
    QString description() const;

private:
    int indexOf(const QString& name) const;

    QList<ConditionBox> m_boxes;
    QList<DescriptionPiece> m_description;
    QStringList m_values;
};

// The operator part of a statement: " and A.JSID = ?" with his number for a teacher, nothing for
// the others; hasStatement() false for a position that gets no rows.
class OperatorCondition
{
public:
    explicit OperatorCondition(const CurrentOperator& op);
    OperatorCondition(OperatorScope scope, const QString& teacherId);

    OperatorScope scope() const { return m_scope; }
    bool hasStatement() const { return m_scope != OperatorScope::None; }
    QString text(const QString& alias) const;
    QVariantList bindValues() const;
    QString teacherId() const { return m_teacherId; }

private:
    OperatorScope m_scope;
    QString m_teacherId;
};

// A rate of two counts as the reports print it: the percentage with two decimals, halves away
// from zero, computed from the integers ("90.63%" for 29 of 32); "-" when the divisor is 0.
QString PassRateText(qint64 count, qint64 of);

// The term prompt of every window of the term's scores.
QString TermPrompt();

// A column of a statistics list: field and caption (UTF-8 literals).
struct StatsColumn
{
    const char* field;
    const char* caption;
};

// The messages of the statistics windows.
QString NoRecordsText();    // "没有相应记录！"
QString LargeQueryNotice(); // "查询数据量较大,请等待..."
