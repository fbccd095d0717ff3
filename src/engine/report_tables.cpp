/*
 * Builds the class table BJB and the test-item table CSXMB from XSB and CJB, and reads year and
 * birth-date texts. Each generator opens one WriteTransaction, reads what it needs, deletes the
 * target table, then rebuilds it through BulkWrites. BulkWrites counts progress across every write
 * of one generation and rolls back when a bulk write fails. The run and prepare helpers roll back
 * when a statement fails, so callers only return. The public wrappers pass each result through
 * sayBusyAlone, and class codes come from classCode over names ordered by GbkLess.
 */
#include "report_tables.h"

#include "core/busy_work.h"
#include "core/gbk_text.h"
#include "data/bulk_write.h"
#include "data/dialect.h"
#include "data/query_rows.h"
#include "data/schema.h"
#include "data/write_transaction.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>

namespace Report {

namespace {

// Executes an already prepared query. On failure it stores the driver's message in *error and
// rolls the transaction back, so the caller only has to return; error must point somewhere.
bool run(WriteTransaction& tx, QSqlQuery& q, QString* error)
{
    if (q.exec())
        return true;
    *error = DriverMessage(q.lastError());
    tx.rollback();
    return false;
}

// The same for preparing: a refused statement sets *error and rolls back before returning false.
bool prepare(WriteTransaction& tx, QSqlQuery& q, const QString& sql, QString* error)
{
    if (q.prepare(sql))
        return true;
    *error = DriverMessage(q.lastError());
    tx.rollback();
    return false;
}

// The rows a generation writes, a few statements per table on a server (each statement there is
// a round trip). Progress counts across the whole generation; a stop leaves nothing written.
class BulkWrites
{
public:
    // m_total is the row count of the whole generation, across every insert and update, and is the
    // denominator of every progress report.
    BulkWrites(QSqlDatabase db, qint64 total) : m_db(db), m_dialect(Dialect::of(db)), m_total(total)
    {
    }
    // Each row's values follow the order of columns. The index is passed for the bulk writer to
    // fill and is not read afterwards. On success the row count is added to m_done, so the next
    // call's progress continues from there.
    bool insert(WriteTransaction& tx, const QString& table, const QStringList& columns,
                const QList<QVariantList>& rows, QString* error)
    {
        int row = -1;
        return finish(tx,
                      Bulk::InsertRows(
                          m_db, m_dialect, table, columns, int(rows.size()),
                          [&](int r, int c) { return rows[r][c]; }, progress(), &row, error),
                      rows.size());
    }
    // rows: the key, then one value per column.
    bool update(WriteTransaction& tx, const QString& table, const QString& key,
                const QStringList& columns, const QList<QVariantList>& rows, QString* error)
    {
        int row = -1;
        return finish(tx,
                      Bulk::UpdateRows(
                          m_db, m_dialect, table, key, columns, int(rows.size()),
                          [&](int r, int c) { return rows[r][c]; }, progress(), &row, error),
                      rows.size());
    }

private:
    // Offsets the count within the current call by the rows done in earlier calls. With a total of
    // 30 and a first insert of 10 rows, the update's fifth row reports 15 of 30. BusyWork's answer
    // is handed back unchanged.
    Bulk::Chunks::Progress progress() const
    {
        return [this](int done) { return BusyWork::progress(m_done + done, m_total); };
    }
    // A failed bulk write rolls the whole generation back; only a success advances m_done.
    bool finish(WriteTransaction& tx, bool written, qsizetype rows)
    {
        if (!written) {
            tx.rollback();
            return false;
        }
        m_done += rows;
        return true;
    }

    QSqlDatabase m_db;
    Dialect m_dialect;
    qint64 m_total;
    qint64 m_done = 0;
};

// The entry year followed by the number padded to three digits: 2021 and 7 give "2021007". A
// number above 999 keeps all its digits, so 1000 gives "20211000".
QString classCode(int entryYear, int number)
{
    return QString::number(entryYear) + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

} // namespace

std::optional<int> YearFromBox(const QString& text)
{
    // Exactly four digits after trimming: " 2023 " gives 2023, while "23" or "2023年" give nothing.
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    const QString t = text.trimmed();
    if (!year.match(t).hasMatch())
        return std::nullopt;
    return t.toInt();
}

bool GbkLess(const QString& a, const QString& b)
{
    // Compares the GBK byte strings, so every engine numbers the same classes in the same order.
    return toGbk(a) < toGbk(b);
}

namespace {
// A database another program held past the wait is said in the system's words alone.
template <typename Result>
Result sayBusyAlone(Result result)
{
    // Only a failed result whose error is exactly BusyDatabaseText() becomes refused; other
    // failures stay plain errors.
    if (!result.ok && result.error == BusyDatabaseText())
        result.refused = true;
    return result;
}

ClassTableResult generateClassTable(QSqlDatabase db, int schoolYear)
{
    ClassTableResult result;
    WriteTransaction tx(db);
    if (!tx.isOpen()) {
        result.error = DriverMessage(tx.error());
        return result;
    }
    // The distinct classes of the students tested this year in grades 41-44.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!prepare(tx, q,
                 QStringLiteral("select distinct A.NJ, A.BJ from XSB A, CJB B where A.ID=B.XH "
                                "and B.XN=? and A.NJ>=? and A.NJ<=?"),
                 &result.error))
        return result;
    q.addBindValue(schoolYear);
    // Entry years from four years back to one year back. With 2024 that is 2020 to 2023, which
    // GradeCode maps to 44 down to 41.
    q.addBindValue(schoolYear - 4);
    q.addBindValue(schoolYear - 1);
    if (!run(tx, q, &result.error))
        return result;
    // grade -> class names in GBK byte order
    std::map<int, QStringList> names;
    if (!ReadAllRows(
            q,
            [&] {
                const QString name = q.value(1).toString();
                // A blank class name gets no code. Its students are counted in noClassName below.
                if (name.trimmed().isEmpty())
                    return;
                names[GradeCode(schoolYear, q.value(0).toInt())].append(name);
            },
            &result.error))
        return result;
    if (names.empty()) {
        // An empty table and every class number cleared is never what a year is typed for.
        result.refused = true;
        result.error =
            QStringLiteral("%1学年没有可编入班级信息表的学生,班级信息表未生成!").arg(schoolYear);
        return result;
    }
    QHash<QPair<int, QString>, QString> codes; // (year of entry, class name) -> code
    // std::map visits grades in ascending order, so result.classes is in grade order and then in
    // code order.
    for (auto& [grade, list] : names) {
        std::sort(list.begin(), list.end(), GbkLess);
        // Inverts GradeCode: for 2024 and grade 42 this gives 2022. Names "2班" and "1班", sorted by
        // GBK bytes, become 2022001 and 2022002.
        const int entryYear = schoolYear + 40 - grade;
        for (int i = 0; i < list.size(); ++i) {
            const QString code = classCode(entryYear, i + 1);
            result.classes.append({code.toLongLong(), grade, list[i]});
            codes.insert({entryYear, list[i]}, code);
        }
    }

    // Counts students of the same grades with a score row this year but a null or blank class
    // name. The distinct count keeps a student with several score rows at one.
    QSqlQuery count(db);
    if (!prepare(tx, count,
                 QStringLiteral("select count(distinct A.ID) from XSB A, CJB B where A.ID=B.XH "
                                "and B.XN=? and A.NJ>=? and A.NJ<=? and "
                                "(A.BJ is null or trim(A.BJ)='')"),
                 &result.error))
        return result;
    count.addBindValue(schoolYear);
    count.addBindValue(schoolYear - 4);
    count.addBindValue(schoolYear - 1);
    if (!run(tx, count, &result.error))
        return result;
    // With no result row, noClassName stays 0.
    if (count.next())
        result.noClassName = count.value(0).toInt();

    // BJB is emptied inside the transaction, so a later rollback keeps the old table.
    QSqlQuery del(db);
    if (!prepare(tx, del, QStringLiteral("delete from BJB"), &result.error) ||
        !run(tx, del, &result.error))
        return result;
    QList<QVariantList> classRows;
    classRows.reserve(result.classes.size());
    for (const ReportClass& c : std::as_const(result.classes))
        classRows.append({c.code, c.grade, c.name});

    // Every student once: the class code of its (year of entry, class name), else none. Only
    // the students whose number changes are written, each by its key.
    QSqlQuery students(db);
    students.setForwardOnly(true);
    if (!prepare(tx, students, QStringLiteral("select ID, NJ, BJ, BH from XSB"), &result.error) ||
        !run(tx, students, &result.error))
        return result;
    QList<QVariantList> changes;
    if (!ReadAllRows(
            students,
            [&] {
                // A null NJ gives no code. Otherwise the lookup uses NJ and the class name exactly
                // as read, so students outside the tested grades, or untested this year, get an
                // empty code and have their BH cleared.
                const QString code =
                    students.value(1).isNull()
                        ? QString()
                        : codes.value({students.value(1).toInt(), students.value(2).toString()});
                if (!code.isEmpty())
                    ++result.students;
                const QVariant old = students.value(3);
                // A null old value matches only an empty code, and a non-null one only the same
                // code text. An old empty-string BH with no new code therefore counts as a change
                // and is set to null.
                const bool same =
                    old.isNull() ? code.isEmpty() : !code.isEmpty() && old.toString() == code;
                // A typed null string, so the bulk update writes NULL into the text column.
                if (!same)
                    changes.append({students.value(0).toString(),
                                    code.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                   : QVariant(code)});
            },
            &result.error))
        return result;
    // Ends the read query so its result set is released before the bulk writes run on the same
    // connection.
    students.finish();
    // Class rows plus changed students, so progress runs across both writes of this generation.
    BulkWrites writes(db, classRows.size() + changes.size());
    if (!writes.insert(tx, QStringLiteral("BJB"),
                       {QStringLiteral("BJBH"), QStringLiteral("NJBH"), QStringLiteral("BJMC")},
                       classRows, &result.error) ||
        !writes.update(tx, QStringLiteral("XSB"), QStringLiteral("ID"), {QStringLiteral("BH")},
                       changes, &result.error))
        return result;
    if (!tx.commit()) {
        result.error = DriverMessage(tx.error());
        return result;
    }
    // ok is set only after the commit succeeds.
    result.ok = true;
    return result;
}

} // namespace

ClassTableResult GenerateClassTable(QSqlDatabase db, int schoolYear)
{
    return sayBusyAlone(generateClassTable(db, schoolYear));
}

const QStringList& TestItemNames()
{
    // This order decides the order of each class's rows in CSXMB.
    static const QStringList names = {
        QStringLiteral("身高"),    QStringLiteral("体重"),          QStringLiteral("肺活量"),
        QStringLiteral("50米跑"),  QStringLiteral("立定跳远"),      QStringLiteral("坐位体前屈"),
        QStringLiteral("视力"),    QStringLiteral("1000米跑"),      QStringLiteral("引体向上"),
        QStringLiteral("800米跑"), QStringLiteral("一分钟仰卧起坐")};
    return names;
}

QList<TestItemChoice> DefaultTestItemChoices()
{
    QList<TestItemChoice> out;
    for (const QString& name : TestItemNames())
        out.append({name, true, {}, {}, {}, {}});
    return out;
}

namespace {
TestItemResult generateTestItems(QSqlDatabase db, int schoolYear,
                                 const QList<TestItemChoice>& items)
{
    TestItemResult result;
    // Checked as every typed text is, before anything changes: SQLite would keep an over-long
    // text whole and PostgreSQL refuse it with its own words.
    const TableDef* csxmb = findTable(u"CSXMB");
    // Only ticked items are checked, since only they are written. The size comes from the schema's
    // CSXMB definition. gbkLength counts GBK bytes, so four Chinese characters are 8 bytes, and
    // against a 6-byte column that is refused before any transaction opens.
    for (const TestItemChoice& item : items) {
        if (!item.ticked)
            continue;
        for (const auto& [column, text] :
             {std::pair{"CSDD", &item.place}, std::pair{"CSQC", &item.equipment}}) {
            const int size = csxmb->column(QString::fromLatin1(column))->size;
            const qsizetype bytes = gbkLength(*text);
            if (bytes > size) {
                result.refused = true;
                result.error = QStringLiteral("“%1”的内容太长: %2 字节, 最多 %3 字节")
                                   .arg(QLatin1String(column))
                                   .arg(bytes)
                                   .arg(size);
                return result;
            }
        }
    }
    WriteTransaction tx(db);
    if (!tx.isOpen()) {
        result.error = DriverMessage(tx.error());
        return result;
    }
    // A BJB row's grade and name, keyed below by its BJBH.
    struct ClassRow
    {
        int grade = 0;
        QString name;
    };
    std::map<qint64, ClassRow> classes;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!prepare(tx, q, QStringLiteral("select BJBH, NJBH, BJMC from BJB"), &result.error) ||
        !run(tx, q, &result.error) ||
        !ReadAllRows(
            q,
            [&] {
                classes[q.value(0).toLongLong()] = {q.value(1).toInt(), q.value(2).toString()};
            },
            &result.error))
        return result;

    // The teachers with score rows of each class this year, matched in code: BH is text.
    QSqlQuery t(db);
    t.setForwardOnly(true);
    if (!prepare(tx, t,
                 QStringLiteral("select distinct C.BH, A.JSID, A.JSXM from CZYB A, CJB B, XSB C "
                                "where A.JSID=B.JSID and B.XH=C.ID and B.XN=? and C.BH is not "
                                "null"),
                 &result.error))
        return result;
    t.addBindValue(schoolYear);
    if (!run(tx, t, &result.error))
        return result;
    // (grade, class code) -> (teacher number, name) of the first teacher
    std::map<std::pair<int, qint64>, std::pair<qint64, QString>> testers;
    if (!ReadAllRows(
            t,
            [&] {
                bool ok = false;
                // BH is trimmed and parsed. Text that is not a number, or a code missing from BJB,
                // adds no tester.
                const qint64 code = t.value(0).toString().trimmed().toLongLong(&ok);
                const auto c = ok ? classes.find(code) : classes.end();
                if (c == classes.end())
                    return;
                // The map orders rows by grade and then by class code.
                const std::pair<int, qint64> key{c->second.grade, code};
                const std::pair<qint64, QString> teacher{t.value(1).toLongLong(),
                                                         t.value(2).toString()};
                const auto found = testers.find(key);
                // Keeps the smallest (teacher number, name) pair per class: of teachers 120 and
                // 105 it keeps 105, and equal numbers fall back to the name.
                if (found == testers.end() || teacher < found->second)
                    testers[key] = teacher;
            },
            &result.error))
        return result;
    if (testers.empty()) {
        result.refused = true;
        result.error = QStringLiteral("%1学年班级信息表中没有参加体测的班级,测试项目信息表未生成!")
                           .arg(schoolYear);
        return result;
    }

    QSqlQuery del(db);
    if (!prepare(tx, del, QStringLiteral("delete from CSXMB"), &result.error) ||
        !run(tx, del, &result.error))
        return result;
    QList<QVariantList> rows;
    for (const auto& [key, teacher] : testers) {
        // Present for every key, since testers holds only codes found in classes.
        const ClassRow& c = classes[key.second];
        for (const QString& item : TestItemNames()) {
            // The first choice with this item's name. Choices with names outside TestItemNames are
            // never written.
            const auto choice =
                std::find_if(items.cbegin(), items.cend(),
                             [&](const TestItemChoice& i) { return i.name == item; });
            if (choice == items.cend() || !choice->ticked)
                continue;
            // A trimmed ISO date such as "2024-05-10" is written as the start of that day.
            // Anything else, empty included, is written as a typed null date-time.
            const QDate date = QDate::fromString(choice->date.trimmed(), Qt::ISODate);
            rows.append({key.second, key.first, c.name, teacher.second, item,
                         date.isValid() ? QVariant(date.startOfDay())
                                        : QVariant(QMetaType(QMetaType::QDateTime)),
                         choice->place, choice->equipment,
                         choice->method.trimmed() == QLatin1String("2") ? 2 : 1});
        }
        // Counts every class with a tester, even when no item is ticked and the class adds no row.
        ++result.classes;
    }
    BulkWrites writes(db, rows.size());
    if (!writes.insert(tx, QStringLiteral("CSXMB"),
                       {QStringLiteral("BJBH"), QStringLiteral("NJBH"), QStringLiteral("BJMC"),
                        QStringLiteral("CSLS"), QStringLiteral("XMMC"), QStringLiteral("CSSJ"),
                        QStringLiteral("CSDD"), QStringLiteral("CSQC"), QStringLiteral("CSFS")},
                       rows, &result.error))
        return result;
    result.rows = int(rows.size());
    if (!tx.commit()) {
        result.error = DriverMessage(tx.error());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

TestItemResult GenerateTestItems(QSqlDatabase db, int schoolYear,
                                 const QList<TestItemChoice>& items)
{
    return sayBusyAlone(generateTestItems(db, schoolYear, items));
}

std::optional<QDate> ReadBirthDate(const QString& text)
{
    // Parsed by hand: the export reads one per student.
    const QString t = text.trimmed();
    // Reads count ASCII digits starting at from. It fails if the text is too short or holds any
    // other character.
    const auto digits = [&t](qsizetype from, qsizetype count, int* value) {
        if (from + count > t.size())
            return false;
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const QChar c = t[i];
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c.unicode() - u'0');
        }
        *value = v;
        return true;
    };
    const auto date = [](int y, int m, int d) {
        const QDate result(y, m, d);
        // Invalid dates give nothing, so "19990230" is rejected and not moved to March.
        return result.isValid() ? std::optional<QDate>(result) : std::nullopt;
    };
    int year = 0, month = 0, day = 0;
    if (!digits(0, 4, &year))
        return std::nullopt;
    const qsizetype n = t.size();
    // yyyymmdd, yyyymm
    if (n == 8 && digits(4, 2, &month) && digits(6, 2, &day))
        return date(year, month, day);
    if (n == 6 && digits(4, 2, &month))
        return date(year, month, 1);
    if (n < 6)
        return std::nullopt;
    const QChar sep = t[4];
    // the month: one or two digits after the separator
    qsizetype end = 5;
    // At most two characters are scanned. isDigit also accepts non-ASCII digits, but digits() then
    // rejects them.
    while (end < n && end < 7 && t[end].isDigit())
        ++end;
    if (end == 5 || !digits(5, end - 5, &month))
        return std::nullopt;
    if (sep == u'-') {
        if (end == n)
            return date(year, month, 1);
        const qsizetype rest = n - end - 1;
        // The day needs a second '-' and one or two digits to end the text: "2001-03-" and
        // "2001-03-005" give nothing.
        if (t[end] != u'-' || rest < 1 || rest > 2 || !digits(end + 1, rest, &day))
            return std::nullopt;
        return date(year, month, day);
    }
    // '.' and '/' take only a year and month: "2001.3" gives 2001-03-01, but "2001/03/05" gives
    // nothing.
    if ((sep == u'.' || sep == u'/') && end == n)
        return date(year, month, 1);
    // The month must be followed by 月 as the last character: "2001年3月" gives 2001-03-01.
    if (sep == u'年' && end == n - 1 && t[end] == u'月')
        return date(year, month, 1);
    return std::nullopt;
}

} // namespace Report
