/*
 * Shared rules for course categories and PE classes, as free functions. They check terms and read
 * categories from the BZB table or a loaded dataset, in ascending id. They build and check the
 * ';'-terminated course key and name lists, and CourseChoiceRefusal sizes a built list against the
 * PE-class columns. They also issue new PE-class keys and build the row statements for the
 * PE-class window and the class-name list.
 */
#include "course_rules.h"

#include "core/gbk_text.h"
#include "data/dataset.h"
#include "data/services.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

QString TermRefusalText()
{
    return QStringLiteral("学期录入不规范，请重新录入!\r\n如学期为上半年,则输入年份+03,如200503\r\n"
                          "如学期为下半年,则输入年份+09,如200509");
}

// Only six digits ending in 03 or 09 pass, and an autumn term counts toward the next school year:
// 000109 gives 2 and 000103 gives 1.
std::optional<int> SchoolYearOfTerm(const QString& term)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}(03|09)$"));
    if (!form.match(term).hasMatch())
        return std::nullopt;
    const int year = term.left(4).toInt();
    return term.endsWith(QLatin1String("09")) ? year + 1 : year;
}

QString ListTooLongText()
{
    return QStringLiteral("所选项目太多,无法保存!");
}

QString Grade34Text()
{
    return QStringLiteral("三四年级只显示'出勤与表现'...");
}

bool ReadCourseCategories(QSqlDatabase db, std::vector<CourseCategory>& out, QString* error)
{
    // The list is cleared first, so a failed query leaves the caller an empty list rather than
    // stale rows.
    out.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, NR, NJBZ FROM BZB ORDER BY ID"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return true;
}

std::vector<CourseCategory> CourseCategoriesOf(const Dataset& bzb)
{
    std::vector<CourseCategory> out;
    const int id = bzb.fieldIndex(u"ID");
    const int nr = bzb.fieldIndex(u"NR");
    const int mark = bzb.fieldIndex(u"NJBZ");
    // Any missing column gives an empty list rather than a partial one.
    if (id < 0 || nr < 0 || mark < 0)
        return out;
    for (int r = 0; r < bzb.rowCount(); ++r)
        out.push_back({bzb.value(r, id).toLongLong(), bzb.value(r, nr).toString(),
                       bzb.value(r, mark).toString()});
    // Sorts by ascending id, matching the ORDER BY of ReadCourseCategories; stable_sort keeps the
    // dataset's order among equal ids.
    std::stable_sort(out.begin(), out.end(),
                     [](const CourseCategory& a, const CourseCategory& b) { return a.id < b.id; });
    return out;
}

CourseChoice ChooseCourses(const std::vector<CourseCategory>& all, const QList<int>& selected)
{
    CourseChoice choice;
    if (selected.isEmpty())
        return choice;
    // Indexes outside `all` are ignored, both in the grade-34 test and in the ordinary loop.
    const auto valid = [&](int i) { return i >= 0 && size_t(i) < all.size(); };
    // Only the first selected index decides the grade-34 case. If no 出勤与表现 category of mark 34
    // exists, the ordinary loop below runs instead.
    if (valid(selected.first()) && all[size_t(selected.first())].gradeMark.trimmed() == u"34") {
        for (const CourseCategory& c : all) {
            if (c.name.trimmed() == u"出勤与表现" && c.gradeMark.trimmed() == u"34") {
                choice.keys = QString::number(c.id) + u';';
                choice.names = QStringLiteral("出勤与表现;");
                choice.onlyAttendance = true;
                return choice;
            }
        }
    }
    // Ordinary case: with selected {2, 0} and ids 7 and 5 at those positions, keys become "7;5;",
    // in selection order with duplicates kept.
    for (int i : selected) {
        if (!valid(i))
            continue;
        choice.keys += QString::number(all[size_t(i)].id) + u';';
        choice.names += all[size_t(i)].name.trimmed() + u';';
    }
    return choice;
}

QString CourseChoiceRefusal(const CourseChoice& choice)
{
    if (gbkLength(choice.keys) > kCourseKeysSize || gbkLength(choice.names) > kCourseNamesSize)
        return ListTooLongText();
    return QString();
}

QString CheckCourseKeys(const std::vector<CourseCategory>& all, const QString& keys, QString* names)
{
    QString built;
    // Empty pieces between semicolons are skipped. A piece of only spaces trims to an empty key,
    // which fails to parse and is refused.
    const QStringList parts = keys.split(u';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString key = part.trimmed();
        bool ok = false;
        const qint64 id = key.toLongLong(&ok);
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const CourseCategory& c) { return ok && c.id == id; });
        if (found == all.end())
            return QStringLiteral("课程比重索引号有误: ") + key;
        built += found->name.trimmed() + u';';
    }
    // names is written only when every key matched; an empty key list succeeds with empty names.
    if (names)
        *names = built;
    return QString();
}

std::optional<qint64> NextPEClassKey(const Dataset& rows, QSqlDatabase db, const QString& operId,
                                     QString* refusal)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString id = operId.trimmed();
    if (!sixDigits.match(id).hasMatch()) {
        if (refusal)
            *refusal = QStringLiteral("当前操作员的教师编号不是六位数字，不能生成记录索引号!");
        return std::nullopt;
    }
    // The range is the teacher number times 10000: for 123456, keys run from 1234560001 to
    // 1234569999. largest starts one below the range, so an empty range yields 1234560001.
    const qint64 low = id.toLongLong() * 10000 + 1;
    const qint64 high = low + 9998;
    qint64 largest = low - 1;
    const int key = rows.fieldIndex(u"ID");
    for (int r = 0; key >= 0 && r < rows.rowCount(); ++r) {
        bool ok = false;
        const qint64 k = rows.value(r, key).toLongLong(&ok);
        if (ok && k >= low && k <= high)
            largest = std::max(largest, k);
    }
    // Rows another operator's window holds (a director sees them all, a teacher only his).
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT MAX(ID) FROM XZBB WHERE ID >= ? AND ID <= ?"));
    q.addBindValue(low);
    q.addBindValue(high);
    if (!q.exec()) {
        if (refusal)
            *refusal = QStringLiteral("读取体育部班级表失败!\r\n") + q.lastError().text();
        return std::nullopt;
    }
    if (q.next() && !q.value(0).isNull())
        largest = std::max(largest, q.value(0).toLongLong());
    // Once 1234569999 is taken the range counts as used up, even if lower keys in it are free.
    if (largest >= high) {
        if (refusal)
            *refusal = QStringLiteral("教师 %1 的班级索引号已用完(最大 %2), 不能再增加!")
                           .arg(id)
                           .arg(high);
        return std::nullopt;
    }
    return largest + 1;
}

QString PEClassRowsSql(const QString& role, const QString& operName, const QString& operId)
{
    // SuperOper sees every row whatever its role, and a teacher sees only the rows with his own
    // number. Any other role, or a teacher whose number does not parse, gets an empty statement.
    const bool super = operName == u"SuperOper";
    if (role == u"主任" || super)
        return QStringLiteral("Select * from XZBB order by ID");
    if (role == u"教师") {
        bool ok = false;
        const qint64 id = operId.trimmed().toLongLong(&ok);
        if (ok)
            return QStringLiteral("Select * from XZBB where JSID=%1 order by ID").arg(id);
    }
    return QString();
}

QString ClassNameListSql(bool undergraduate, int currentYear)
{
    // Undergraduate classes take grades from five years back and junior-college classes from four,
    // both as NJ >= the computed year.
    return undergraduate ? QStringLiteral("Select Distinct BJ from XSB where BZK='本科' and NJ>=%1 "
                                          "order by BJ")
                               .arg(currentYear - 5)
                         : QStringLiteral("Select Distinct BJ from XSB where BZK='专科' and NJ>=%1 "
                                          "order by BJ")
                               .arg(currentYear - 4);
}

bool KeyListContains(const QString& list, const QString& key)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return false;
    // Matches whole keys after trimming: in "204001;204002;" the key 2040 is not found, and an
    // empty key never is.
    const QStringList parts = list.split(u';', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QString& p) { return p.trimmed() == k; });
}
