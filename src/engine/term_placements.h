#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class Dialect;

// The placements a term's roster asks for: per student and teacher, the (category, grade mark)
// of each roster row and the (course key, grade mark) of each of its courses. A score row of
// the term that none of its student and teacher's roster rows asks for is stale: it was made
// for a placement since corrected (a new grade mark or category) or for a row since changed.
class TermPlacements
{
public:
    // Reads the term's roster rows as the roster's query selects them; `teacher` (a number, or
    // empty for all) narrows them to his.
    bool load(QSqlDatabase db, const Dialect& dialect, int term, const QString& teacher,
              QString* error);

    // Whether the roster places the student with the teacher at all.
    bool placed(const QVariant& xh, const QVariant& jsid) const;
    // Whether a roster row of the student and teacher asks for the attendance row / daily row.
    bool asksAttendance(const QVariant& xh, const QVariant& jsid, const QVariant& lbid,
                        const QVariant& njbz) const;
    bool asksDaily(const QVariant& xh, const QVariant& jsid, const QVariant& courseKey,
                   const QVariant& njbz) const;
    // Whether a roster row of the student, with any teacher, has the category and grade mark.
    bool asksFitness(const QVariant& xh, const QVariant& lbid, const QVariant& njbz) const;

    // A cell as the index compares it: NULL is a mark of its own, numbers by value.
    static QString part(const QVariant& v);

private:
    QSet<QString> m_pairs;      // XH, JSID
    QSet<QString> m_attendance; // XH, JSID, LBID, NJBZ
    QSet<QString> m_daily;      // XH, JSID, course key, NJBZ
    QSet<QString> m_fitness;    // XH, LBID, NJBZ
};

// What a stale score row is shown as: the student, the course and the mark typed into it.
struct StaleScoreRow
{
    enum class Table { Fitness, Daily, Attendance };
    Table table = Table::Daily;
    QString id;
    QString xh;
    QVariant jsid;
    QString course;
    QVariant mark;
    bool typed = false;
    // "学号 课程 成绩" as the teacher is told it.
    QString text() const;
};

// The stale daily and attendance rows of the term among students and teachers the roster
// places (all of them, or only the pairs in `only` when given), in key order per table: daily
// rows first. A daily row is typed when its mark is set; an attendance row when its mark is
// not 100 or a deduction, its reasons or a note is set.
bool FindStaleScoreRows(QSqlDatabase db, int term, const TermPlacements& placements,
                        const QSet<QString>* only, QList<StaleScoreRow>& out, QString* error);

// The key FindStaleScoreRows' `only` holds for a student and teacher.
QString PlacementPairKey(const QVariant& xh, const QVariant& jsid);

// The term's fitness rows of these students whose category and grade mark no roster row of the
// student has; typed when any measured value, bonus or note is set (or the student is exempted).
bool FindStaleFitnessRows(QSqlDatabase db, int term, const TermPlacements& placements,
                          const QSet<QString>& students, QList<StaleScoreRow>& out, QString* error);
