#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class Dialect;

// A registrar's sheet placed on a term's roster the way the roster window's three moves place
// students: each (student, PE class, course category) row becomes a roster row keyed with the
// class teacher's number, or refreshes the category of the student's row in that class.

struct PlacementRow
{
    int fileRow = 0; // the row in the file, the header being row 1
    QString xh;
    QString peClass;  // XZBID
    QString category; // LBID
};

struct PlacementProblem
{
    int fileRow = 0;
    QString text;
};

struct PlacementResult
{
    bool ok = false;
    int added = 0;
    int changed = 0;
    int unchanged = 0;
    QList<PlacementProblem> problems; // nothing was written when there are any
};

// Reads the rows of a .csv/.xlsx/.xls sheet whose header names XH, XZBID and LBID (or the
// roster's captions 学号, 体育系内部班级索引号, 课程索引). False with the reason otherwise.
bool ReadPlacementSheet(const QString& path, QList<PlacementRow>& rows, QString* error);

// Checks every row first (student, PE class of the term, category, class teacher, repeats),
// then writes all rows in one transaction under the write lock of generation.
PlacementResult PlaceOnRoster(QSqlDatabase db, const Dialect& dialect, const QString& term,
                              const QList<PlacementRow>& rows);

// The figures `orvane-admin term counts` prints about a term.
struct TermCounts
{
    QString term;
    int year = 0;
    int rosterRows = 0, students = 0, incomplete = 0;
    int fitnessRows = 0, fitnessMissing = 0, fitnessDuplicates = 0;
    int dailyRows = 0, dailyMarked = 0, dailyDuplicates = 0;
    double dailySum = 0;
    int attendanceRows = 0, attendanceDuplicates = 0, withoutDaily = 0;
    double attendanceSum = 0;

    QStringList lines() const; // the five lines as printed
};

// The roster as the roster's query selects it, the fitness rows of the year of its students
// (of any teacher), the daily and attendance rows of the term; `teacher` narrows the roster,
// daily and attendance rows to his.
bool CountTerm(QSqlDatabase db, const Dialect& dialect, const QString& term, const QString& teacher,
               TermCounts& out, QString* error);

// Texts shared with the roster window.
QString ClassOfOtherTermText(const QString& term); // "所选体育部班级不属于学期" + T + "!"
QString DuplicateInClassText(const QString& xh, const QString& className);
