#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The export of one grade's fitness results into the reporting program's SQLite file: one
// STU_Main row per student and one STU_ObjectData row per measured item, written by column
// position into the destination's own tables, in one exclusive transaction.
namespace Report {

inline constexpr char kDestinationKey[] = "Software\\Morvet\\Dorwin\\CSDataCon";
inline constexpr char kDestinationValue[] = "Data Source";

// The destination tested in this run (empty until a test passed); lives until the program ends.
QString TestedDestination();
void SetTestedDestination(const QString& path);
// The path kept in the settings store (local machine), or empty.
QString StoredDestination();
bool StoreDestination(const QString& path);

// Whether the file is a destination: an existing SQLite file with STU_Main (16 columns or more,
// one named STU_ID) and STU_ObjectData (4 or more, one named STU_ID). Never creates a file.
bool TestDestination(const QString& path, QString* why = nullptr);

struct ApplyRequest
{
    int schoolYear = 0;
    int entryYear = 0;
    QString level;       // BZK, or empty for every level
    QString destination; // a tested destination
    // Asked when STU_Main already holds rows of this year for these students; false stops.
    std::function<bool()> confirmAgain;
    std::function<void(int done, int all)> progress;
};

// A student whose row was not exported, and why.
struct LeftOutStudent
{
    enum class Why {
        Age,      // entered at 16 or younger (entry year less birth year)
        BirthDate // no readable birth year
    };
    QString xh;
    Why why = Why::Age;
};

// The note that follows the export's message: how many were left out and why, with the first
// five student numbers of each reason; empty when nobody was.
QString LeftOutText(const QList<LeftOutStudent>& students);

struct ApplyResult
{
    enum class Status {
        Done,
        NoDestination, // not tested, or held by another program (the destination refusal)
        BadGrade,      // study year below 1
        NoRows,        // no source row
        Declined,      // the duplicate question answered No
        Failed         // nothing written; message names the student reached
    };
    Status status = Status::Failed;
    QString message; // the system's message for every status but Done
    QString detail;  // the driver's words on a failure
    int students = 0;
    int itemRows = 0;
    qint64 firstId = 0;
    int leftOut = 0; // rows left out by the age rule (or without a readable birth year)
    QList<LeftOutStudent> leftOutStudents; // the same rows, in student-number order
};

ApplyResult ApplyReportData(QSqlDatabase source, const ApplyRequest& request);

} // namespace Report
