#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <utility>

// A graduating class for the graduation-average tests: grade 2004, 本科, graduating 2008,
// teachers 102001 and 102002, with the cases of the averages (see the .cpp). Empty on
// success, else what failed.
QString InsertGraduatingClass(QSqlDatabase db);
// `students` students of grade `grade`, 本科, one earlier row (school year grade+1) and one
// graduation row (grade+4) each, teacher 102001; the first `passing` average 60 or more.
QString InsertPassingClass(QSqlDatabase db, int grade, int students, int passing);
// Students of grade `grade`, 本科, each with rows of teacher 102001 holding his totals of
// the school years grade+1, grade+2, ... in turn.
QString InsertYearTotals(QSqlDatabase db, int grade,
                         const QList<std::pair<QString, QList<double>>>& students);
