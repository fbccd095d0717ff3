#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The two tables a college reports upward: the class table BJB (with every student's class
// code in XSB.BH) and the test-item table CSXMB. Each generation is one transaction: a failure
// leaves both tables and every student as they were.
namespace Report {

// "40 + year − year of entry": 41 to 44 for the four years of study.
inline int GradeCode(int schoolYear, int entryYear)
{
    return 40 + schoolYear - entryYear;
}

// A four-digit year typed in a year box, or nothing (anything else counts as empty).
std::optional<int> YearFromBox(const QString& text);

struct ReportClass
{
    qint64 code = 0; // year of entry followed by the running number, at least three digits
    int grade = 0;
    QString name;
};

struct ClassTableResult
{
    bool ok = false;
    bool refused = false;       // no student to place, or a busy database: error says which
    QString error;              // the driver's words when nothing was written
    QList<ReportClass> classes; // grade, then code order
    int students = 0;           // students given a class code
    int noClassName = 0;        // students of the year's grades with a score row but no class name
};

// Replaces BJB with the classes of the school year's tested students (grades 41-44), numbered
// per grade by class name in GBK byte order, and gives every student of such a class its code.
// A year without any class to place (a mistyped year) is refused and changes nothing.
ClassTableResult GenerateClassTable(QSqlDatabase db, int schoolYear);

// The eleven test items in their order.
const QStringList& TestItemNames();

struct TestItemChoice
{
    QString name;
    bool ticked = true;
    QString date; // yyyy-mm-dd or empty
    QString place;
    QString equipment;
    QString method; // "1", "2" or empty (1)
};
// All eleven items ticked with empty boxes.
QList<TestItemChoice> DefaultTestItemChoices();

struct TestItemResult
{
    bool ok = false;
    bool refused = false; // an over-long text, no class of BJB tested that year or a busy
                          // database: error says which
    QString error;
    int rows = 0;
    int classes = 0;
};

// Replaces CSXMB: one row per ticked item for every class of BJB whose students have score rows
// of the year, the tester being the first teacher by grade code, class code, teacher number.
// Refused, changing nothing, when a ticked item's place or equipment is longer than its column
// or no class of BJB has score rows of the year.
TestItemResult GenerateTestItems(QSqlDatabase db, int schoolYear,
                                 const QList<TestItemChoice>& items);

// A birth-date text: yyyy-mm-dd, yyyymmdd, or a year and month (yyyymm, yyyy-mm, yyyy.mm,
// yyyy/mm, yyyy年mm月) read as the first of that month; nothing when it is none of these.
std::optional<QDate> ReadBirthDate(const QString& text);

// Orders texts by their bytes in the Chinese code page, the same on every engine.
bool GbkLess(const QString& a, const QString& b);

} // namespace Report
