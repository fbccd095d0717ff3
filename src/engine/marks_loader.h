#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class Dialect;
struct Sheet;

// Loading a teacher's marks sheet (the window's own Excel export, or an exported table) into
// the daily or attendance rows of one term, as orvane-admin term marks does.
namespace Marks {

enum class MarksTable { Daily, Attendance };

struct LoadOutcome
{
    bool written = false;
    int changed = 0;      // rows whose CJ, JF, MEMO or DF changed
    int unchanged = 0;    // rows of the sheet that stayed as they were
    int placeholders = 0; // placeholder rows the sheet gave a mark (it became 0)
    QStringList refusals; // "row N: ..." each; nothing was written when there is one
    QStringList warnings; // "row N: warning ..."
    QString error;        // a failure that is no row's (the file, the database)
};

// The sheet's rows matched by 索引号 among the table's rows of the term, checked as the windows
// check typed values, scored, and written in one batch; all or nothing.
LoadOutcome LoadTermMarks(QSqlDatabase db, const Dialect& dialect, MarksTable table, int term,
                          const Sheet& sheet);
// The same, reading the sheet from a .csv, .xlsx or .xls file first.
LoadOutcome LoadTermMarksFile(QSqlDatabase db, const Dialect& dialect, MarksTable table, int term,
                              const QString& file);

// "marks term=T table=RCCJB changed=C unchanged=U placeholders=P"
QString LoadSummaryLine(MarksTable table, int term, const LoadOutcome& outcome);

} // namespace Marks
