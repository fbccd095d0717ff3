#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class Dialect;

// PE classes written the way the PE-class window writes them, for orvane-admin.

struct PEClassRow
{
    qint64 id = 0;
    QString name;
    QString teacher;
    QString teacherName;
    QString courseKeys;
    QString courseNames;
    QString term;
    QString year;
};
// "class ID=… MC=… JSID=… JSXM=… XQ=… XN=… KCID=… KC=…"
QString PEClassLine(const PEClassRow& row);

// Whether a course-category list names categories of BZB; `infos` gets the grade-34 notice
// when the choice was narrowed to the attendance category.
struct PEClassOutcome
{
    std::optional<PEClassRow> row; // nothing when refused
    QString refusal;               // the window's message
    QString info;                  // the grade-34 information, when shown
};

// Adds a class as 增加 does for that teacher logged in: key from his range, JSXM from JSB, XN
// from the term, the course list the chooser gives for the categories selected in that order.
PEClassOutcome AddPEClass(QSqlDatabase db, const Dialect& dialect, const QString& teacher,
                          const QString& name, const QString& term,
                          const QList<qint64>& categories);
// Replaces a class's course list.
PEClassOutcome SetPEClassCourses(QSqlDatabase db, const Dialect& dialect, qint64 classId,
                                 const QList<qint64>& categories);
// Classes in key order, of one teacher and/or term when given.
bool ListPEClasses(QSqlDatabase db, const Dialect& dialect, const QString& teacher,
                   const QString& term, QList<PEClassRow>& out, QString* error);
