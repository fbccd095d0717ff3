#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TFDM;

// Arguments of one orvane-admin command: options "--name value" and the remaining words.
class AdminArgs
{
public:
    // Options that take a value, and flags that do not.
    AdminArgs(const QStringList& words, const QStringList& valueOptions,
              const QStringList& flagOptions = {});

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    std::optional<QString> value(const QString& option) const;
    bool flag(const QString& option) const { return m_flags.contains(option); }
    const QStringList& positional() const { return m_positional; }

private:
    QList<std::pair<QString, QString>> m_values;
    QStringList m_flags;
    QStringList m_positional;
    QString m_error;
};

// The value of --password: "-" reads one line from standard input, so that the password does
// not show in the process list; nothing when "-" finds standard input empty.
std::optional<QString> passwordArgument(const QString& value);

void printOut(const QString& line);
void printErr(const QString& line);

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int runConfigCommand(const QStringList& words);
int runDbCommand(const QStringList& words);
int runLoginCommand(const QStringList& words);
int runDemoCommand(const QStringList& words);
int runPasswdCommand(const QStringList& words);
int runRestoreCommand(const QStringList& words);
int runExportCommand(const QStringList& words);
int runImportCommand(const QStringList& words);
int runScoreCommand(const QStringList& words);
int runRescoreCommand(const QStringList& words);
int runStandardCommand(const QStringList& words);
int runTeacherCommand(const QStringList& words);
int runStudentsCommand(const QStringList& words);
int runRegionsCommand(const QStringList& words);
int runReportCommand(const QStringList& words);
int runNationalCommand(const QStringList& words);
int runWeightsCommand(const QStringList& words);
int runClassCommand(const QStringList& words);
int runOperCommand(const QStringList& words);
int runStatsCommand(const QStringList& words);
// The application of the stats command: widgets on the offscreen platform, so that charts are
// drawn and documents printed without a display.
class QCoreApplication;
std::unique_ptr<QCoreApplication> makeStatsApplication(int& argc, char** argv);
// term marks (the words after "marks").
int runTermMarksCommand(const QStringList& words);
int runTermCommand(const QStringList& words);
int runDocCommand(const QStringList& words);

// Replaces the standard tables (TZJKB, SGTZB, the shipped ZBLBB codes) with those of a folder,
// inside the caller's transaction; a summary of what was written, or why not.
class QSqlDatabase;
bool loadShippedStandard(QSqlDatabase db, const QString& folder, QString* summary, QString* error);

// Points the program folder and the settings stores at an installation folder.
bool useInstallation(const QString& dir);
// The same, then the data module of the installation; nullptr after saying why. Only db init
// and demo create a missing database: a mistyped name must not leave an empty one behind.
std::unique_ptr<TFDM> openInstallation(const QString& dir, bool createMissing = false);
