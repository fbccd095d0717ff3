#pragma once

#include "engine/term_placements.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dialect;

// Score-row generation: for saved roster rows of a term, one fitness-test row per student and
// school year (CJB), one daily row per course (RCCJB) and one attendance row (BXCQCJB). Rows
// that exist are refreshed (name, sex), never created twice. Rows of the same students and
// teachers that no roster row of the term asks for any more (a corrected grade mark or
// category) are deleted when nothing was typed into them and listed otherwise. All or nothing,
// in one transaction that holds the write lock from the first existence query to the commit.

// The test-item chooser's answer: one yes/no per item control (RTJ1, RQM, RWS1, ...).
struct FitnessItems
{
    QHash<QString, bool> items;
    bool item(const QString& name) const { return items.value(name, false); }
};
// What the chooser's 确认 always returns (its controls cannot be changed).
FitnessItems PresetFitnessItems();
// The fourteen item grade columns of CJB, in the order FitnessMarkers gives their values.
const QStringList& FitnessMarkerColumns();
// "-1" where the item applies to a student of that sex, NULL elsewhere; all NULL for a sex
// that is neither 男 nor 女.
QVariantList FitnessMarkers(const FitnessItems& items, const QString& sex);

struct GenerationRequest
{
    QString term;                      // as typed; trimmed here
    QStringList rosterKeys;            // HMCB.ID, in the order they are processed
    std::optional<FitnessItems> items; // nothing: no fitness-test rows
    bool perRow = false;               // the reference path, one statement at a time
    std::function<void(int done, int total)> progress = {};
};

struct GenerationProblem
{
    QString rosterKey; // the roster row concerned; empty for the run as a whole
    QString text;      // the system's message
};

struct GenerationResult
{
    bool ok = false;
    int year = 0;
    int roster = 0;  // roster rows processed
    int fitness = 0; // rows added
    int daily = 0;
    int attendance = 0;
    int updated = 0;                   // rows that existed before the run whose XSXM or XB changed
    int removed = 0;                   // untyped daily and attendance rows of old placements
    int moved = 0;                     // untyped fitness rows that took the new LBID/NJBZ/BZ
    QList<StaleScoreRow> kept;         // typed rows of old placements, left for the teacher
    QList<GenerationProblem> problems; // why nothing was written
    // The problems as the operator is told them, one per line.
    QString reason() const;
};

GenerationResult GenerateScoreRows(QSqlDatabase db, const Dialect& dialect,
                                   const GenerationRequest& request);

// Texts of the run.
QString GenerationSucceededText(); // "学生成绩数据表成功生成!"
QString GenerationFailedText();    // "学生成绩数据表生成失败!"
QString MissingStudentText(const QString& xh);
QString RosterTermMismatchText(const QString& rosterKey, const QString& term);
QString UnequalCourseListsText(const QString& className);
QString TeacherNumberText(); // a number that is not six digits cannot key rows
// The typed rows of old placements a run kept, one "学号 课程 成绩" line each (the first 20).
QString KeptStaleRowsText(const QList<StaleScoreRow>& kept);

// Roster rows of a term as the roster's query selects them (XQ and the key's term equal to the
// term), of one teacher and/or one PE class when given, in key order.
bool RosterKeysOfTerm(QSqlDatabase db, const Dialect& dialect, const QString& term,
                      const QString& teacher, const QString& peClass, QStringList& keys,
                      QString* error);

// Takes the write lock of score-row generation and placement for the transaction just begun
// on PostgreSQL; SQLite is locked by BEGIN IMMEDIATE. Begins the transaction.
bool BeginLockedTransaction(QSqlDatabase db, const Dialect& dialect, QString* error);
bool CommitLockedTransaction(QSqlDatabase db, const Dialect& dialect, QString* error);
void RollbackLockedTransaction(QSqlDatabase db, const Dialect& dialect);
