#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class Dataset;

// The rules of course categories and PE classes that the windows and orvane-admin share.

// The refusal of a term that is not six digits ending in 03 or 09.
QString TermRefusalText();
// The school year of a term: the year of a spring term (03), the next year of an autumn term
// (09); nothing when the term is not in that form.
std::optional<int> SchoolYearOfTerm(const QString& term);

// The column sizes (GBK bytes) a course list and a picker's key list must fit.
inline constexpr int kCourseKeysSize = 30;  // XZBB.KCID
inline constexpr int kCourseNamesSize = 40; // XZBB.KC
inline constexpr int kItemKeysSize = 30;    // JJFNR
QString ListTooLongText();                  // "所选项目太多,无法保存!"

// One course category (a BZB row) as the chooser and the course-list check read it.
struct CourseCategory
{
    qint64 id = 0;
    QString name;      // NR
    QString gradeMark; // NJBZ
};
// Every course category in key order; false with the reason when reading failed.
bool ReadCourseCategories(QSqlDatabase db, std::vector<CourseCategory>& out, QString* error);
std::vector<CourseCategory> CourseCategoriesOf(const Dataset& bzb);

// What the course chooser returns for the selected categories (indexes into `all`, in the
// order they were selected): each key and name followed by ";". When the first selected one
// has grade mark 34 and there is an 出勤与表现 category of mark 34, only the first such one
// (in key order) is taken and `onlyAttendance` is set.
struct CourseChoice
{
    QString keys;
    QString names;
    bool onlyAttendance = false;
};
CourseChoice ChooseCourses(const std::vector<CourseCategory>& all, const QList<int>& selected);
QString Grade34Text(); // "三四年级只显示'出勤与表现'..."
// Why a choice does not fit the PE-class columns; empty when it does.
QString CourseChoiceRefusal(const CourseChoice& choice);

// A typed course-key list checked against the categories: every key must be a category key.
// On success `names` gets their names in the same order; otherwise the refusal names the key.
QString CheckCourseKeys(const std::vector<CourseCategory>& all, const QString& keys,
                        QString* names);

// The key of a new PE class for the operator: the highest key of his range (teacher number
// times 10000 plus 1 .. plus 9999) in the table and the cached rows, plus 1; the first of the
// range when it is empty. Nothing, with the refusal in `refusal`, when the operator's number is
// not six digits, the range is used up or the table cannot be read.
std::optional<qint64> NextPEClassKey(const Dataset& rows, QSqlDatabase db, const QString& operId,
                                     QString* refusal);

// The statement of the PE-class window's rows by position; empty for a position that sees none.
QString PEClassRowsSql(const QString& role, const QString& operName, const QString& operId);
// The distinct administrative classes of a level of recent grades, as the class-name list.
QString ClassNameListSql(bool undergraduate, int currentYear);

// A picker's key list contains the key as a whole key ("204001;204002;").
bool KeyListContains(const QString& list, const QString& key);
