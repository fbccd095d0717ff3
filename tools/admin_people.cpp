// People and places: teacher add, students list / set, regions list. The same rules as the
// windows (keys, selections, the batch change by key list).

#include "admin_common.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/key_index.h"
#include "data/people_rules.h"
#include "data/services.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Goes to stderr when a selection matches no student; the command still exits with kExitOk.
const QString kNoRows = QStringLiteral("没有查到相应记录!");

// Prints the given usage text when the words parsed, otherwise the parser's own error, and always
// returns kExitUsage.
int usage(const AdminArgs& args, const QString& text)
{
    printErr(args.ok() ? text : args.error());
    return kExitUsage;
}

// Binds a new Dataset to the installation's connection and dialect and opens the SQL with its bind
// values. On failure it prints the dataset's last error and returns null, so a caller only has to
// map null to kExitFailed.
std::unique_ptr<Dataset> openRows(TFDM& dm, const QString& sql, const QVariantList& binds = {})
{
    auto rows = std::make_unique<Dataset>();
    rows->setConnection(dm.DBConn(), &dm.dialect());
    if (!OpenBoundQuery(*rows, sql, binds)) {
        printErr(rows->lastError());
        return nullptr;
    }
    return rows;
}

QString cellText(const Dataset& rows, int row, const char* field)
{
    // A column the table does not have (index below zero) and a null cell both give an empty
    // string. Any other value comes back as trimmed text.
    const int f = rows.fieldIndex(QString::fromLatin1(field));
    if (f < 0 || rows.cell(row, f).isNull())
        return QString();
    return rows.cell(row, f).toString().trimmed();
}

QString countFooter(int n)
{
    // The English locale groups thousands with commas, so 1234 prints as 共1,234个 and 0 as 共0个.
    return QStringLiteral("共%1个").arg(QLocale(QLocale::English).toString(n));
}

int teacherAdd(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--name"),
                                 QStringLiteral("--sex"), QStringLiteral("--id")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto name = args.value(QStringLiteral("--name"));
    const auto sex = args.value(QStringLiteral("--sex"));
    const auto id = args.value(QStringLiteral("--id"));
    // Matches only 100000 to 999999 as text: the first digit is 1 to 9, then exactly five digits.
    // So "012345" and "1234567" are both refused.
    static const QRegularExpression sixDigits(QStringLiteral("^[1-9]\\d{5}$"));
    // --sex, when given, must be exactly 男 or 女, and no positional words are allowed.
    if (!args.ok() || !dir || !name || !args.positional().isEmpty() ||
        (sex && *sex != QStringLiteral("男") && *sex != QStringLiteral("女")))
        return usage(args, QStringLiteral("usage: orvane-admin teacher add --dir DIR --name XM "
                                          "[--sex 男|女] [--id N]"));
    // A name made only of spaces is refused, but the untrimmed name is what gets stored.
    if (name->trimmed().isEmpty()) {
        printErr(QStringLiteral("教师姓名不能为空!"));
        return kExitUsage;
    }
    if (id && !sixDigits.match(*id).hasMatch()) {
        printErr(QStringLiteral("教师编号必须是六位数字!"));
        return kExitUsage;
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    // The whole JSB table is opened, so the generated key and the duplicate check both see every
    // teacher.
    const auto rows = openRows(*dm, QStringLiteral("Select * from JSB order by ID"));
    if (!rows)
        return kExitFailed;
    // The key 增加 gives, unless one is named.
    const qint64 key = id ? id->toLongLong() : NextKeyValue(*rows, QStringLiteral("ID"), 102001);
    // Only a generated key can fail this check, because a named one already passed the pattern. A
    // generated key past 999999 stops the command before anything is written.
    if (key < 100000 || key > 999999) {
        printErr(QStringLiteral("教师编号必须是六位数字!"));
        return kExitFailed;
    }
    // The lookup uses the key's decimal text in the ID column, and a non-negative index means a
    // teacher with that key already exists.
    if (KeyIndex(*rows, rows->fieldIndex(u"ID")).find(QString::number(key)) >= 0) {
        printErr(QStringLiteral("教师编号%1已存在!").arg(key));
        return kExitFailed;
    }
    // The steps short-circuit: append, ID, XM, then XB only when --sex is given (otherwise that
    // step counts as true), then post. The first failure stops the chain, and its lastError is
    // printed.
    const bool ok = rows->append() && rows->setFieldValue(u"ID", key) &&
                    rows->setFieldValue(u"XM", *name) &&
                    (!sex || rows->setFieldValue(u"XB", *sex)) && rows->post();
    if (!ok) {
        printErr(rows->lastError());
        return kExitFailed;
    }
    // The posted row stays pending in the dataset until this batch write sends it to the database.
    if (!rows->updateBatch()) {
        printErr(rows->batchError().message);
        return kExitFailed;
    }
    printOut(
        QStringLiteral("teacher ID=%1 XM=%2 XB=%3").arg(key).arg(*name, sex.value_or(QString())));
    return kExitOk;
}

// The selection options of students list and set; false (after the usage text) when wrong.
struct StudentArgs
{
    // The selection kind plus its grade, id and level, which StudentSelectionSql turns into SQL
    // and bind values.
    StudentSelection selection;
    // The trimmed --class value, compared exactly with each student's trimmed BJ text.
    QString className;
    // Set whenever --class is present, even with an empty value. In that case only students whose
    // BJ is empty or null are kept.
    bool byClass = false;
};

// These are the value options shared by students list and set; --all is passed to AdminArgs
// separately as a flag.
const QStringList kSelectionOptions = {QStringLiteral("--dir"), QStringLiteral("--grade"),
                                       QStringLiteral("--id"), QStringLiteral("--level"),
                                       QStringLiteral("--class")};

bool parseSelection(const AdminArgs& args, StudentArgs* out)
{
    const auto grade = args.value(QStringLiteral("--grade"));
    const auto id = args.value(QStringLiteral("--id"));
    const auto level = args.value(QStringLiteral("--level"));
    const auto cls = args.value(QStringLiteral("--class"));
    // Exactly one of --all, --grade and --id is allowed. For example, --all together with --grade
    // counts 2 and is refused, and giving none counts 0.
    const int kinds = int(args.flag(QStringLiteral("--all"))) + int(bool(grade)) + int(bool(id));
    if (kinds != 1)
        return false;
    if (level && *level != QStringLiteral("本科") && *level != QStringLiteral("专科"))
        return false;
    // --id names a single student, so combining it with --level is refused.
    if (id && level)
        return false;
    StudentSelection& s = out->selection;
    if (args.flag(QStringLiteral("--all"))) {
        s.kind = StudentSelection::Kind::All;
    } else if (grade) {
        // --grade must be 1 to 9 digits, so "2023" passes and "20a3" is refused.
        static const QRegularExpression number(QStringLiteral("^\\d{1,9}$"));
        if (!number.match(*grade).hasMatch())
            return false;
        s.kind = StudentSelection::Kind::Grade;
        s.grade = *grade;
    } else {
        s.kind = StudentSelection::Kind::Id;
        s.id = *id;
    }
    // An absent --level is passed on as an empty string.
    s.level = level.value_or(QString());
    out->byClass = bool(cls);
    out->className = cls.value_or(QString()).trimmed();
    return true;
}

// The rows 查询 gives, then only those of the class; in 学号 order.
std::unique_ptr<Dataset> selectStudents(TFDM& dm, const StudentArgs& a, std::vector<int>* rows)
{
    QString sql;
    QVariantList binds;
    // When StudentSelectionSql refuses the selection, null comes back and nothing is printed here.
    if (!StudentSelectionSql(a.selection, &sql, &binds))
        return nullptr;
    auto students = openRows(dm, sql, binds);
    if (!students)
        return nullptr;
    // The sort is set before the row indexes are collected, so the indexes in rows follow ID
    // order.
    students->setSort(QStringLiteral("ID"));
    for (int r = 0; r < students->rowCount(); ++r) {
        // Without --class every row is kept. With it, only rows whose trimmed BJ equals the class
        // name are kept.
        if (!a.byClass || cellText(*students, r, "BJ") == a.className)
            rows->push_back(r);
    }
    return students;
}

const QString kSelectionUsage = QStringLiteral("(--all | --grade N | --id XH) [--level 本科|专科] "
                                               "[--class BJ]");

int studentsList(const QStringList& words)
{
    const AdminArgs args(words, kSelectionOptions, {QStringLiteral("--all")});
    StudentArgs a;
    const auto dir = args.value(QStringLiteral("--dir"));
    // list takes no positional words; any stray word shows the usage.
    if (!args.ok() || !dir || !args.positional().isEmpty() || !parseSelection(args, &a))
        return usage(args, QStringLiteral("usage: orvane-admin students list --dir DIR ") +
                               kSelectionUsage);
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    std::vector<int> rows;
    const auto students = selectStudents(*dm, a, &rows);
    if (!students)
        return kExitFailed;
    // This header has the same eight tab-separated columns, in the same order, as each student
    // line below.
    printOut(QStringLiteral("学号\t姓名\t性别\t入学年度\t层次\t学院\t班级\t是否在校"));
    for (int r : rows) {
        QStringList cells;
        for (const char* f : {"ID", "XM", "XB", "NJ", "BZK", "XY", "BJ", "ZX"})
            cells << cellText(*students, r, f);
        printOut(cells.join(u'\t'));
    }
    // An empty result still prints the header and 共0个, and the no-rows message goes to stderr.
    if (rows.empty())
        printErr(kNoRows);
    printOut(countFooter(int(rows.size())));
    return kExitOk;
}

int studentsSet(const QStringList& words)
{
    const AdminArgs args(words, kSelectionOptions, {QStringLiteral("--all")});
    StudentArgs a;
    const auto dir = args.value(QStringLiteral("--dir"));
    // The usage lists the field names from StudentBatchFields, separated by spaces.
    const QString usageText = QStringLiteral("usage: orvane-admin students set --dir DIR ") +
                              kSelectionUsage + QStringLiteral(" FIELD=VALUE...  (fields: ") +
                              StudentBatchFields().join(u' ') + u')';
    // set needs at least one positional FIELD=VALUE word.
    if (!args.ok() || !dir || args.positional().isEmpty() || !parseSelection(args, &a))
        return usage(args, usageText);
    QHash<QString, QVariant> values;
    for (const QString& word : args.positional()) {
        const qsizetype eq = word.indexOf(u'=');
        QVariant value;
        QString error;
        // A word without '=' gives -1, and one starting with '=' gives 0. Both are refused, as in
        // "XM" or "=5".
        if (eq <= 0) {
            printErr(usageText);
            return kExitUsage;
        }
        // StudentFieldValue checks the field name and converts the text, and its error text is
        // printed as given.
        if (!StudentFieldValue(word.left(eq), word.mid(eq + 1), &value, &error)) {
            printErr(error);
            return kExitUsage;
        }
        // The key is the upper-cased field name, so "dq=" and "DQ=" land on the same entry. A
        // field given twice keeps its last value.
        values.insert(word.left(eq).toUpper(), value);
    }
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    // A DQ value must be an ID in the region table (SYB), checked before any student row is read.
    if (values.contains(QStringLiteral("DQ"))) {
        const auto regions = openRows(*dm, QStringLiteral("select * from SYB order by ID"));
        if (!regions)
            return kExitFailed;
        if (KeyIndex(*regions, regions->fieldIndex(u"ID"))
                .find(values.value(QStringLiteral("DQ")).toString()) < 0) {
            printErr(QStringLiteral("地区编码%1不在省份地区表中!")
                         .arg(values.value(QStringLiteral("DQ")).toString()));
            return kExitFailed;
        }
    }
    std::vector<int> rows;
    const auto students = selectStudents(*dm, a, &rows);
    if (!students)
        return kExitFailed;
    // When nothing matches, the command prints changed=0 and exits with kExitOk, and no write is
    // attempted.
    if (rows.empty()) {
        printErr(kNoRows);
        printOut(QStringLiteral("changed=0"));
        return kExitOk;
    }
    // The keys are the ID texts of the selected rows only. The class filter has already removed
    // the rest.
    QStringList keys;
    const int id = students->fieldIndex(u"ID");
    for (int r : rows)
        keys << KeyIndex::keyText(students->cell(r, id));
    // The window's order of calls, all pending until the one batch write; a value a column
    // refuses changes nothing.
    QList<std::pair<QString, QVariant>> chosen;
    // Fields are applied in StudentBatchFields order, not command-line order. A value whose name
    // is not in that list is left out here.
    for (const QString& field : StudentBatchFields()) {
        if (values.contains(field))
            chosen.append({field, values.value(field)});
    }
    // Every chosen value is checked before any is set. A non-empty reason means no row has been
    // changed.
    if (const QString why = FieldValuesRefusal(*students, chosen); !why.isEmpty()) {
        printErr(why);
        return kExitFailed;
    }
    for (const auto& [field, value] : std::as_const(chosen))
        SetFieldForKeys(*students, QStringLiteral("ID"), keys, value, field);
    // This counts every dataset row marked Modified after the changes and before the write. It is
    // what changed= reports.
    int changed = 0;
    for (int r = 0; r < students->rowCount(); ++r)
        changed += students->rowStatus(r) == Dataset::RowStatus::Modified ? 1 : 0;
    // One batch write sends every pending change, so all changes are written together or the error
    // is printed.
    if (!students->updateBatch()) {
        printErr(students->batchError().message);
        return kExitFailed;
    }
    printOut(QStringLiteral("changed=%1").arg(changed));
    return kExitOk;
}

int regionsList(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir")});
    const auto dir = args.value(QStringLiteral("--dir"));
    if (!args.ok() || !dir || !args.positional().isEmpty())
        return usage(args, QStringLiteral("usage: orvane-admin regions list --dir DIR"));
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    const auto regions = openRows(*dm, QStringLiteral("select * from SYB order by ID"));
    if (!regions)
        return kExitFailed;
    // RegionListLines formats the region rows, and the footer counts every row of SYB.
    for (const QString& line : RegionListLines(*regions))
        printOut(line);
    printOut(countFooter(regions->rowCount()));
    return kExitOk;
}

// Runs the handler whose name matches the first word and passes it the remaining words. An unknown
// or missing word prints the known names joined by '|', such as "usage: orvane-admin students
// list|set ...".
int subcommand(const QStringList& words, const QString& name,
               const QList<std::pair<QString, int (*)(const QStringList&)>>& commands)
{
    QStringList rest = words;
    // With no words, sub is empty, matches no name, and leads to the usage.
    const QString sub = rest.isEmpty() ? QString() : rest.takeFirst();
    for (const auto& [word, run] : commands) {
        if (sub == word)
            return run(rest);
    }
    QStringList known;
    for (const auto& c : commands)
        known << c.first;
    printErr(QStringLiteral("usage: orvane-admin %1 %2 ...").arg(name, known.join(u'|')));
    return kExitUsage;
}
} // namespace

int runTeacherCommand(const QStringList& words)
{
    return subcommand(words, QStringLiteral("teacher"), {{QStringLiteral("add"), &teacherAdd}});
}

int runStudentsCommand(const QStringList& words)
{
    return subcommand(
        words, QStringLiteral("students"),
        {{QStringLiteral("list"), &studentsList}, {QStringLiteral("set"), &studentsSet}});
}

int runRegionsCommand(const QStringList& words)
{
    return subcommand(words, QStringLiteral("regions"), {{QStringLiteral("list"), &regionsList}});
}
