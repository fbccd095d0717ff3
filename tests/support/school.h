#pragma once

#include <QSqlDatabase>

// A generated school for the statistics benchmarks: `students` students (XSB) in 4 grades,
// 6 colleges and 60 classes, and for the autumn term of the school year (term (year-1)09 as the
// score rows carry it, year*100+9) one fitness-test row (InsertScoreYear, values typed, not yet
// scored: run the rescore batch over `year`), two daily rows and one attendance row each, with
// marks as teachers leave them (some empty, some 0, some deductions). Student numbers are those
// of InsertScoreYear, so every score row has its student.
bool InsertSchool(QSqlDatabase db, int year, int students, quint32 seed);

// The three school years before `year` for the oldest grade of that school (grade year-4, the
// students whose index i has i % 60 >= 45: a quarter of them, 9,990 of 40,000): one scored
// fitness row (ZF, TBDF and DJ as the engine leaves them) per student and year, some with an
// empty total, so that the grade graduates with `year`.
bool InsertEarlierYears(QSqlDatabase db, int year, int students, quint32 seed);
