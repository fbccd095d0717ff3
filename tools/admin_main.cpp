// orvane-admin: the administrator's command-line tool. It uses the same code as the program.

#include "admin_common.h"

#include "core/interaction.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

// Walks the words once. A value option takes the next word verbatim, even one starting with "--";
// a flag stands alone; any other "--" word is an error; everything else is positional. Parsing
// stops at the first error, and later words are ignored. Example: with value option --dir and flag
// --all, the words "--dir d x --all" give the value (--dir, d), the positional word x and the flag
// --all.
AdminArgs::AdminArgs(const QStringList& words, const QStringList& valueOptions,
                     const QStringList& flagOptions)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (valueOptions.contains(word)) {
            // A value option given as the last word has nothing to take.
            if (i + 1 >= words.size()) {
                m_error = QStringLiteral("option %1 needs a value").arg(word);
                return;
            }
            // Repeats are kept in order, but value() returns the first, so "--dir a --dir b"
            // yields a.
            m_values.append({word, words[++i]});
        } else if (flagOptions.contains(word)) {
            m_flags.append(word);
        } else if (word.startsWith(QLatin1String("--"))) {
            m_error = QStringLiteral("unknown option %1").arg(word);
            return;
        } else {
            m_positional.append(word);
        }
    }
}

// Linear search; the first occurrence of the option wins, and an absent option gives nullopt.
std::optional<QString> AdminArgs::value(const QString& option) const
{
    for (const auto& [name, value] : m_values) {
        if (name == option)
            return value;
    }
    return std::nullopt;
}

// "-" means read one line from stdin; any other value is the password itself. Bytes are read up to
// the newline, which is dropped, and a trailing '\r' is removed for CRLF input. nullopt comes only
// when stdin gives no byte at all; a bare newline gives an empty password. The bytes are decoded
// as UTF-8.
std::optional<QString> passwordArgument(const QString& value)
{
    if (value != QLatin1String("-"))
        return value;
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// Results go to stdout as UTF-8 with a newline, while messages use printErr, so stdout carries
// only results.
void printOut(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void printErr(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

namespace {
// Printed to stdout with exit 0 when help is asked for; printed to stderr with exit 2 when the
// arguments are wrong.
QString usageText()
{
    return QStringLiteral("usage: orvane-admin COMMAND ...\n"
                          "  config write --dir DIR [--compression 0|1|2|3] KEY=VALUE...\n"
                          "  config show --dir DIR\n"
                          "  db init --dir DIR\n"
                          "  login --dir DIR --server HOST[:PORT] --user U --password P|-\n"
                          "  demo --dir DIR [--students N] [--results]\n"
                          "  passwd --dir DIR --oper JSID --password P|-\n"
                          "  oper add --dir DIR --teacher JSID --level 教师|主任|办公室 "
                          "--password P|- [--rights C1,C2,...] [--parent ID]\n"
                          "  oper rights --dir DIR --oper JSID --rights C1,C2,...\n"
                          "  oper list --dir DIR\n"
                          "  oper login --dir DIR [--oper JSID|super] --password P|-\n"
                          "  restore --dir DIR FILE\n"
                          "  export --dir DIR --table T --out FILE.xlsx|FILE.XA1\n"
                          "  import --dir DIR --table T --key K FILE.xls|.xlsx|.csv|.XA1\n"
                          "  score --dir DIR --sex 男|女 --group 12|34 --item CODE --value V\n"
                          "  score --dir DIR --sex 男|女 --bmi --height H --weight W\n"
                          "  rescore --dir DIR --year XN\n"
                          "  standard import --dir DIR [--from FOLDER] [--partial] --yes\n"
                          "  teacher add --dir DIR --name XM [--sex 男|女] [--id N]\n"
                          "  students list --dir DIR (--all|--grade N|--id XH) [--level 本科|专科] "
                          "[--class BJ]\n"
                          "  students set --dir DIR (--all|--grade N|--id XH) [--level 本科|专科] "
                          "[--class BJ] FIELD=VALUE...\n"
                          "  regions list --dir DIR\n"
                          "  report classes|items|apply|national --dir DIR --year YYYY ...\n"
                          "  weights list --dir DIR\n"
                          "  class add --dir DIR --teacher JSID --name MC --term XQ "
                          "[--courses K1,K2,...]\n"
                          "  class courses --dir DIR --class ID --courses K1,K2,...\n"
                          "  class list --dir DIR [--teacher JSID] [--term XQ]\n"
                          "  term place --dir DIR --term T FILE.csv|.xlsx|.xls\n"
                          "  term generate --dir DIR --term T [--teacher JSID] [--class XZBID] "
                          "[--no-fitness] [--per-row]\n"
                          "  term counts --dir DIR --term T [--teacher JSID]\n"
                          "  stats term --dir DIR --oper JSID|super --xq TERM [--kind K] [BOXES] "
                          "[--group-by F[,F]] [--print chart --out DIR] [--png FILE]\n"
                          "  stats daily|attendance --dir DIR --oper JSID|super [--xq TERM] "
                          "[--kind K] [BOXES] [--group-by F[,F]] [--print rates --out DIR]\n"
                          "  stats fitness --dir DIR --oper JSID|super [BOXES] [--from D --to D] "
                          "[--group-by F[,F]] [--print table|rates|charts|cards|year --out DIR] "
                          "[--png DIR]\n"
                          "  stats graduation --dir DIR --oper JSID|super --nj GRADE --cc 本科|专科 "
                          "--by YEAR [--list all|pass|fail] [BOXES] [--group-by F[,F]] "
                          "[--print rates|chart|cards --out DIR] [--png FILE]\n"
                          "  term marks --dir DIR --term T (--daily FILE | --attendance FILE)\n"
                          "  doc add --dir DIR --kind law|rule --oper JSID|super --body FILE "
                          "[--title T] [--number WH] [--date yyyy-mm-dd] [--item XM] [--path WZ]\n"
                          "  doc show --dir DIR --kind law|rule --id N [--as text|html]\n"
                          "exit codes: 0 done, 1 refused or failed (reason on stderr), "
                          "2 wrong arguments");
}
} // namespace

int main(int argc, char** argv)
{
    // The statistics draw charts and print: they need the widgets (on the offscreen platform).
    const std::unique_ptr<QCoreApplication> app =
        argc > 1 && qstrcmp(argv[1], "stats") == 0 ? makeStatsApplication(argc, argv)
                                                   : std::make_unique<QCoreApplication>(argc, argv);
    // mid(1) drops the program name. The application type was already chosen from the raw argv[1],
    // before any Qt argument handling.
    QStringList words = app->arguments().mid(1);
    if (words.isEmpty()) {
        printErr(usageText());
        return kExitUsage;
    }
    // Help is recognised only as the first word; "config --help" goes to the config command
    // instead.
    if (words.first() == QLatin1String("--help") || words.first() == QLatin1String("-h") ||
        words.first() == QLatin1String("help")) {
        printOut(usageText());
        return kExitOk;
    }
    // Messages of the shared code go to stderr; questions are answered No.
    ConsoleInteraction console;
    // Kept alive until main returns, so it covers every command dispatched below, including one
    // that throws.
    ScopedInteraction installed(console);

    // The command word is removed; each handler receives only the words after it.
    const QString command = words.takeFirst();
    try {
        if (command == QLatin1String("config"))
            return runConfigCommand(words);
        if (command == QLatin1String("db"))
            return runDbCommand(words);
        if (command == QLatin1String("login"))
            return runLoginCommand(words);
        if (command == QLatin1String("demo"))
            return runDemoCommand(words);
        if (command == QLatin1String("passwd"))
            return runPasswdCommand(words);
        if (command == QLatin1String("restore"))
            return runRestoreCommand(words);
        if (command == QLatin1String("export"))
            return runExportCommand(words);
        if (command == QLatin1String("import"))
            return runImportCommand(words);
        if (command == QLatin1String("score"))
            return runScoreCommand(words);
        if (command == QLatin1String("rescore"))
            return runRescoreCommand(words);
        if (command == QLatin1String("standard"))
            return runStandardCommand(words);
        if (command == QLatin1String("teacher"))
            return runTeacherCommand(words);
        if (command == QLatin1String("students"))
            return runStudentsCommand(words);
        if (command == QLatin1String("regions"))
            return runRegionsCommand(words);
        if (command == QLatin1String("report"))
            return runReportCommand(words);
        if (command == QLatin1String("weights"))
            return runWeightsCommand(words);
        if (command == QLatin1String("class"))
            return runClassCommand(words);
        if (command == QLatin1String("oper"))
            return runOperCommand(words);
        if (command == QLatin1String("stats"))
            return runStatsCommand(words);
        // This test must come before the plain "term" test, or "term marks" would go to
        // runTermCommand; "marks" is stripped so the handler sees only its own options.
        if (command == QLatin1String("term") && words.value(0) == QLatin1String("marks"))
            return runTermMarksCommand(words.mid(1));
        if (command == QLatin1String("term"))
            return runTermCommand(words);
        if (command == QLatin1String("doc"))
            return runDocCommand(words);
    } catch (const std::exception& e) {
        // Any std::exception escaping a command becomes its message on stderr and exit code
        // kExitFailed.
        printErr(QString::fromUtf8(e.what()));
        return kExitFailed;
    }
    // An unknown command name reaches this point and is a usage error.
    printErr(usageText());
    return kExitUsage;
}
