// orvane-admin weights and class: the course weights and the PE classes of a new term, written
// by the same rules as the PE-class window.

#include "admin_common.h"

#include "data/course_rules.h"
#include "data/data_module.h"
#include "data/pe_classes.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kWeightsUsage = QStringLiteral("usage: orvane-admin weights list --dir DIR");
const QString kClassUsage =
    QStringLiteral("usage: orvane-admin class add --dir DIR --teacher JSID --name MC --term XQ "
                   "[--courses K1,K2,...]\n"
                   "       orvane-admin class courses --dir DIR --class ID --courses K1,K2,...\n"
                   "       orvane-admin class list --dir DIR [--teacher JSID] [--term XQ]");

// Accepts 1 to 18 ASCII digits only: no sign and no spaces, and short enough that toLongLong
// cannot overflow a qint64.
bool isNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

// "K1,K2,..." as keys; nothing when one is not a number.
std::optional<QList<qint64>> courseKeys(const QString& text)
{
    QList<qint64> keys;
    // Empty parts are skipped and spaces trimmed. Example: "203005, 203001," gives [203005,
    // 203001], while "203005,x" gives nothing.
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        if (!isNumber(part.trimmed()))
            return std::nullopt;
        keys << part.trimmed().toLongLong();
    }
    // A text of only commas yields no keys and is refused like a bad key.
    if (keys.isEmpty())
        return std::nullopt;
    return keys;
}

// A NULL column prints as an empty cell.
QString cell(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Any information text is printed first; then comes either the refusal (kExitFailed) or the
// resulting class as one line (kExitOk).
int report(const PEClassOutcome& outcome)
{
    if (!outcome.info.isEmpty())
        printErr(outcome.info);
    if (!outcome.row) {
        printErr(outcome.refusal);
        return kExitFailed;
    }
    printOut(PEClassLine(*outcome.row));
    return kExitOk;
}
} // namespace

int runWeightsCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir")});
    const auto dir = args.value(QStringLiteral("--dir"));
    // Exactly one positional word, "list", is accepted.
    if (!args.ok() || !dir || args.positional() != QStringList{QStringLiteral("list")}) {
        printErr(args.ok() ? kWeightsUsage : args.error());
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    QSqlQuery q(dm->DBConn());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, KB, NR, BZ, SSNJ, Mark, NJBZ FROM BZB ORDER BY ID"))) {
        printErr(q.lastError().text());
        return kExitFailed;
    }
    printOut(QStringLiteral("ID\tKB\tNR\tBZ\tSSNJ\tMark\tNJBZ"));
    int n = 0;
    while (q.next()) {
        QStringList cells;
        // Seven columns, in the order of the SELECT list and the header line.
        for (int c = 0; c < 7; ++c)
            cells << cell(q.value(c));
        printOut(cells.join(u'\t'));
        ++n;
    }
    // An error while stepping ends the loop like the end of the rows; it is checked here so a
    // cut-off listing is not reported with a count.
    if (q.lastError().isValid()) {
        printErr(q.lastError().text());
        return kExitFailed;
    }
    printOut(QStringLiteral("共%1个").arg(n));
    return kExitOk;
}

int runClassCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--teacher"),
                                 QStringLiteral("--name"), QStringLiteral("--term"),
                                 QStringLiteral("--courses"), QStringLiteral("--class")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const QString action = args.positional().value(0);
    // Exactly one action word; an unknown word passes this check and is refused at the end.
    if (!args.ok() || !dir || args.positional().size() != 1) {
        printErr(args.ok() ? kClassUsage : args.error());
        return kExitUsage;
    }
    const auto teacher = args.value(QStringLiteral("--teacher"));
    const auto name = args.value(QStringLiteral("--name"));
    const auto term = args.value(QStringLiteral("--term"));
    const auto courses = args.value(QStringLiteral("--courses"));
    const auto classId = args.value(QStringLiteral("--class"));
    // Arguments not in their form are wrong usage, told before the database is opened.
    if (teacher && !isNumber(*teacher)) {
        printErr(QStringLiteral("--teacher must be a teacher number: %1").arg(*teacher));
        return kExitUsage;
    }
    // A term SchoolYearOfTerm cannot place is refused with the text TermRefusalText gives.
    if (term && !SchoolYearOfTerm(*term)) {
        printErr(TermRefusalText());
        return kExitUsage;
    }
    std::optional<QList<qint64>> keys;
    if (courses) {
        keys = courseKeys(*courses);
        if (!keys) {
            printErr(QStringLiteral("--courses must be course-category keys K1,K2,...: %1")
                         .arg(*courses));
            return kExitUsage;
        }
    }
    if (classId && !isNumber(*classId)) {
        printErr(QStringLiteral("--class must be a PE class key: %1").arg(*classId));
        return kExitUsage;
    }

    if (action == u"add") {
        // add needs --teacher, --name and --term and forbids --class; without --courses the class
        // gets an empty key list.
        if (!teacher || !name || !term || classId) {
            printErr(kClassUsage);
            return kExitUsage;
        }
        const auto dm = openInstallation(*dir);
        if (!dm)
            return kExitFailed;
        return report(AddPEClass(dm->DBConn(), dm->dialect(), *teacher, *name, *term,
                                 keys.value_or(QList<qint64>())));
    }
    if (action == u"courses") {
        // courses needs --class and --courses and accepts no teacher, name or term.
        if (!classId || !keys || teacher || name || term) {
            printErr(kClassUsage);
            return kExitUsage;
        }
        const auto dm = openInstallation(*dir);
        if (!dm)
            return kExitFailed;
        return report(SetPEClassCourses(dm->DBConn(), dm->dialect(), classId->toLongLong(), *keys));
    }
    if (action == u"list") {
        // list takes only --teacher and --term, each passed as an empty string when absent.
        if (name || courses || classId) {
            printErr(kClassUsage);
            return kExitUsage;
        }
        const auto dm = openInstallation(*dir);
        if (!dm)
            return kExitFailed;
        QList<PEClassRow> rows;
        QString error;
        if (!ListPEClasses(dm->DBConn(), dm->dialect(), teacher.value_or(QString()),
                           term.value_or(QString()), rows, &error)) {
            printErr(error);
            return kExitFailed;
        }
        for (const PEClassRow& row : std::as_const(rows))
            printOut(PEClassLine(row));
        printOut(QStringLiteral("共%1个").arg(rows.size()));
        return kExitOk;
    }
    printErr(kClassUsage);
    return kExitUsage;
}
