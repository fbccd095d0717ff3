#pragma once

#include <QSqlDatabase>
#include <QString>

// A graduating class for the graduation-average tests: grade 2004, 本科, graduating 2008,
// teachers 102001 and 102002, with the cases of the averages (see the .cpp). Empty on
// success, else what failed.
QString InsertGraduatingClass(QSqlDatabase db);
// `students` students of grade `grade`, 本科, one earlier row (school year grade+1) and one
// graduation row (grade+4) each, teacher 102001; the first `passing` average 60 or more.
QString InsertPassingClass(QSqlDatabase db, int grade, int students, int passing);
