#pragma once

#include "engine/query_conditions.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

// The student's XSB row as a card's header shows it.
struct CardStudent
{
    QString id, xm, xb, mz, csnr, xy, zy, x, bj, sf, dq, xf, ic, bzk;
    int nj = 0;
};

struct HealthCard
{
    CardStudent student;
    // The student's rated rows (DJ <> '') of study years 1..7, i.e. XN = NJ + k; index k-1.
    // CJB columns plus JSXM (teacher name, JSB left-joined: empty when the teacher is gone).
    // Several rows in one year: the first by ID.
    std::array<std::optional<QSqlRecord>, 7> years;
    // Study years with a rated row the operator may not see (another teacher's); index k-1.
    std::array<bool, 7> withheld{};
};

// The four-year card's 毕业成绩: ((ZF1+ZF2+ZF3)/3)*0.5 + ZF4*0.5, a year without a row counts 0,
// computed exactly on the decimal totals and rounded to two decimals, halves up, before it is
// banded and printed (59.995 is 60.00 and 及格); both empty when ZF4 is 0 or missing, or when a
// row of years 1 to 3 is withheld from the operator. Bands: 不及格 <60, 及格 <80, 良好 <90, 优秀.
struct GraduationScore
{
    QString score;
    QString rating;
};
GraduationScore FourYearGraduationScore(const HealthCard& card);

// The cards' data, read in a few statements whatever the number of students.
class HealthCards
{
public:
    // The students of grade `grade` with a rated row matching `condition` (a " and ..." text
    // over aliases A = CJB, B = XSB with `values` bound: the window's fragment without the date
    // range and the two fixed conditions), in XH order, with years 1..7. A teacher's JSID
    // condition applies to both the student list and the year rows. An operator without a
    // statement gets no cards. nullopt and the driver's message on failure.
    static std::optional<QList<HealthCard>>
    forGrade(QSqlDatabase db, int grade, const QString& condition, const QVariantList& values,
             const OperatorCondition& op, QString* error = nullptr);
    // The listed students (in the given order) of grade `grade`, each once; a number without
    // an XSB row is left out.
    static std::optional<QList<HealthCard>> forStudents(QSqlDatabase db, int grade,
                                                        const QStringList& studentIds,
                                                        const OperatorCondition& op,
                                                        QString* error = nullptr);
};
