/*
 * Copies the term's score rows of one entry year into a reporting database file. Each student
 * becomes a STU_Main row and each measured item a STU_ObjectData row, all in one exclusive
 * transaction that is rolled back on any error. Destination opens the file on a connection of its
 * own, columnsOf and hasStuId check its layout, and kItems decides which items are written and
 * how. Students too young at entry or with an unreadable birth year are left out and named in the
 * messages.
 */
#include "report_export.h"

#include "core/settings_store.h"
#include "data/dialect.h"
#include "data/query_rows.h"
#include "data/services.h"
#include "engine/report_tables.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace Report {

namespace {

// Lives for the whole process and is shared by TestedDestination and SetTestedDestination; empty
// until set.
QString& testedDestination()
{
    static QString path;
    return path;
}

const QString kStepOne = QStringLiteral(
    "请先测试教育部上报数据库是否连接成功!\r\n如数据上报管理系统正在运行,则请先将其退出...");

// A connection of its own to the destination file, removed with the guard.
class Destination
{
public:
    // A unique connection name per guard, so two guards never share or remove each other's
    // connection. A busy timeout of 0 makes a locked file fail at once instead of waiting.
    Destination(const QString& path, bool readOnly)
        : m_name(QStringLiteral("report-destination-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(readOnly
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        // Qt's driver makes a missing file: only an existing one is opened.
        m_open = QFileInfo(path).isFile() && db.open();
    }
    // The inner scope drops the local handle before removeDatabase, which Qt expects to be called
    // with no handle of the connection still alive.
    ~Destination()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
};

// The column names of a destination table in position order.
QStringList columnsOf(QSqlDatabase db, const QString& table)
{
    QStringList out;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma table_info(%1)").arg(Dialect::quoteIdentifier(table))))
        return out;
    while (q.next())
        out.append(q.value(1).toString());
    return out;
}

bool hasStuId(const QStringList& columns)
{
    // Case-insensitive, as SQLite column names are.
    return columns.contains(QStringLiteral("STU_ID"), Qt::CaseInsensitive);
}

QString quoted(const QString& name)
{
    return Dialect::quoteIdentifier(name);
}

// One measured item: its source column, and the item code and group written with its value.
struct ItemSpec
{
    const char* column;
    int code;
    int group;
    // Always: a row every time, 0 for a missing or non-positive value. Positive: only above 0.
    // NotNull: whenever the source has a value, 0 and negatives included. Run: only above 0,
    // converted with MinSecToSeconds.
    enum Rule { Always, Positive, NotNull, Run } rule;
};

// The rows of STU_ObjectData in their order. Zero and negative sit-and-reach and zero counts
// are measurements: written whenever a value is there.
const ItemSpec kItems[] = {
    {"SG", 1, 1, ItemSpec::Always},      {"TZ", 2, 2, ItemSpec::Always},
    {"FHLCJ", 4, 3, ItemSpec::Always},   {"QMCJ", 11, 5, ItemSpec::Run},
    {"BBCJ", 10, 5, ItemSpec::Run},      {"TJCJ", 3, 5, ItemSpec::Positive},
    {"YTCJ", 14, 6, ItemSpec::NotNull},  {"YWCJ", 12, 6, ItemSpec::NotNull},
    {"SXCJ", 15, 6, ItemSpec::Positive}, {"QQCJ", 7, 6, ItemSpec::NotNull},
    {"WLCJ", 8, 6, ItemSpec::Positive},  {"WSCJ", 5, 7, ItemSpec::Positive},
    {"TYCJ", 6, 7, ItemSpec::Positive},  {"TSCJ", 18, 7, ItemSpec::NotNull},
    {"LQCJ", 19, 7, ItemSpec::Positive}, {"ZQCJ", 20, 7, ItemSpec::Positive},
    {"PQCJ", 21, 7, ItemSpec::NotNull},
};

QString text(const QVariant& v)
{
    // Blanks count as empty, so the fallbacks below take over for them.
    return v.isNull() ? QString() : v.toString().trimmed();
}

QVariant nullInt()
{
    // A null of integer type, bound as SQL NULL.
    return QVariant(QMetaType(QMetaType::LongLong));
}

} // namespace

QString TestedDestination()
{
    return testedDestination();
}

void SetTestedDestination(const QString& path)
{
    testedDestination() = path;
}

QString StoredDestination()
{
    // The key is opened before it is read; an absent value gives an empty path.
    SettingsStore::openKey(SettingsStore::Root::LocalMachine, QString::fromLatin1(kDestinationKey));
    const auto value = SettingsStore::readValue(SettingsStore::Root::LocalMachine,
                                                QString::fromLatin1(kDestinationKey),
                                                QString::fromLatin1(kDestinationValue));
    return value ? QString::fromUtf8(*value).trimmed() : QString();
}

bool StoreDestination(const QString& path)
{
    // False when the key cannot be opened or the value not written; the path is stored trimmed, as
    // UTF-8 bytes.
    return SettingsStore::openKey(SettingsStore::Root::LocalMachine,
                                  QString::fromLatin1(kDestinationKey)) &&
           SettingsStore::writeValue(
               SettingsStore::Root::LocalMachine, QString::fromLatin1(kDestinationKey),
               QString::fromLatin1(kDestinationValue), path.trimmed().toUtf8());
}

QString LeftOutText(const QList<LeftOutStudent>& students)
{
    if (students.isEmpty())
        return QString();
    // With 7 left out for age and 2 for the birth date: 另有9人未转出:, then a line 入学年龄不足17岁7人: with
    // the first five numbers and 等, then 出生日期无法识别2人: with both numbers.
    QString text = QStringLiteral("另有%1人未转出:").arg(students.size());
    const std::pair<LeftOutStudent::Why, QString> reasons[] = {
        {LeftOutStudent::Why::Age, QStringLiteral("入学年龄不足17岁")},
        {LeftOutStudent::Why::BirthDate, QStringLiteral("出生日期无法识别")},
    };
    // At most five student numbers are named per reason, while the count covers them all.
    constexpr int kNamed = 5;
    for (const auto& [why, caption] : reasons) {
        QStringList numbers;
        int count = 0;
        for (const LeftOutStudent& s : students) {
            if (s.why != why)
                continue;
            if (++count <= kNamed)
                numbers << s.xh;
        }
        // A reason nobody has gets no line.
        if (count == 0)
            continue;
        text += QStringLiteral("\r\n%1%2人: %3").arg(caption).arg(count).arg(numbers.join(u','));
        if (count > kNamed)
            text += QStringLiteral("等");
    }
    return text;
}

bool TestDestination(const QString& path, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // A missing file is refused before opening, since Destination would not open it either.
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return fail(QStringLiteral("no such file"));
    // Read-only: the test changes nothing in the file.
    Destination dest(path, true);
    if (!dest.isOpen())
        return fail(DriverMessage(dest.db().lastError()));
    const QStringList main = columnsOf(dest.db(), QStringLiteral("STU_Main"));
    const QStringList data = columnsOf(dest.db(), QStringLiteral("STU_ObjectData"));
    // The counts match the positions ApplyReportData writes: up to 15 in STU_Main and 0 to 3 in
    // STU_ObjectData.
    if (main.size() < 16 || !hasStuId(main))
        return fail(QStringLiteral("STU_Main is missing or has too few columns"));
    if (data.size() < 4 || !hasStuId(data))
        return fail(QStringLiteral("STU_ObjectData is missing or has too few columns"));
    return true;
}

ApplyResult ApplyReportData(QSqlDatabase source, const ApplyRequest& request)
{
    ApplyResult result;
    // Sets status, message and detail and hands back the result, which keeps the left-out counts
    // gathered so far.
    const auto failWith = [&](ApplyResult::Status status, const QString& message,
                              const QString& detail = QString()) {
        result.status = status;
        result.message = message;
        result.detail = detail;
        return result;
    };
    // An empty destination asks for the connection test first.
    if (request.destination.isEmpty())
        return failWith(ApplyResult::Status::NoDestination, kStepOne);
    // Entry 2021 and school year 2023 give n = 2, grade code 42 and default class 0201.
    const int n = request.schoolYear - request.entryYear;
    if (n < 1)
        return failWith(ApplyResult::Status::BadGrade,
                        QStringLiteral("年级不能大于或等于学年!\r\n请重新录入..."));
    const QString gradeText = QStringLiteral("4") + QString::number(n);
    bool gradeOk = false;
    const qint64 gradeCode = gradeText.toLongLong(&gradeOk);
    const QString defaultClass = QStringLiteral("0") + QString::number(n) + QStringLiteral("01");
    // rollback appends the current student number to this text.
    const QString failure = QStringLiteral("转出上报数据失败!\r\n当前学号是:");

    // The dictionaries.
    QHash<QString, qint64> nations;                        // name -> code of its first row
    QHash<QString, std::pair<QVariant, QVariant>> bonuses; // ZDK ID -> (GL, FS)
    {
        QSqlQuery q(source);
        q.setForwardOnly(true);
        QString error;
        if (!q.exec(QStringLiteral("select DM, MC from tNation order by DM")) ||
            !ReadAllRows(
                q,
                [&] {
                    const QString name = q.value(1).toString();
                    // Rows come in DM order, so a name keeps the code of its first row; a code
                    // that is not a number becomes 1.
                    if (nations.contains(name))
                        return;
                    bool ok = false;
                    const qint64 code = q.value(0).toString().trimmed().toLongLong(&ok);
                    nations.insert(name, ok ? code : 1);
                },
                &error))
            return failWith(ApplyResult::Status::Failed, failure,
                            error.isEmpty() ? DriverMessage(q.lastError()) : error);
        QSqlQuery z(source);
        z.setForwardOnly(true);
        if (!z.exec(QStringLiteral("select ID, GL, FS from ZDK")) ||
            !ReadAllRows(
                z,
                [&] {
                    bool ok = false;
                    // A GL that is not an integer becomes a typed null; FS is kept as read. The
                    // key is the trimmed ID.
                    const qint64 gl = z.value(1).toString().trimmed().toLongLong(&ok);
                    bonuses.insert(z.value(0).toString().trimmed(),
                                   {ok ? QVariant(gl) : nullInt(), z.value(2)});
                },
                &error))
            return failWith(ApplyResult::Status::Failed, failure,
                            error.isEmpty() ? DriverMessage(z.lastError()) : error);
    }

    // The source rows in student-number order; the age rule is applied below.
    QSqlQuery q(source);
    q.setForwardOnly(true);
    // CJB rows joined with their XSB student: B.NJ is matched to the entry year and A.XN to the
    // school year, B.BZK only when a level is given, and the bind values follow in that order.
    QString sql = QStringLiteral(
        "select A.*, B.MZ as B_MZ, B.CSNR as B_CSNR, B.XF as B_XF, B.NJ as B_NJ, B.BJ as B_BJ, "
        "B.DQ as B_DQ, B.BH as B_BH from CJB A, XSB B where A.XH=B.ID and B.NJ=? and A.XN=?");
    if (!request.level.isEmpty())
        sql += QStringLiteral(" and B.BZK=?");
    sql += QStringLiteral(" order by A.XH, A.ID");
    if (!q.prepare(sql))
        return failWith(ApplyResult::Status::Failed, failure, DriverMessage(q.lastError()));
    q.addBindValue(request.entryYear);
    q.addBindValue(request.schoolYear);
    if (!request.level.isEmpty())
        q.addBindValue(request.level);
    if (!q.exec())
        return failWith(ApplyResult::Status::Failed, failure, DriverMessage(q.lastError()));
    const QSqlRecord rec = q.record();
    const auto idx = [&rec](const char* name) { return rec.indexOf(QString::fromLatin1(name)); };
    QList<QVariantList> rows;
    QString readError;
    const int csnr = idx("B_CSNR");
    const int sourceXh = idx("XH");
    if (!ReadAllRows(
            q,
            [&] {
                // Left out: a birth year that is not a number, or an entry at 16 or younger.
                const QString birth = text(q.value(csnr));
                bool ok = false;
                // Only the first four characters are read: 2005-03-01 gives 2005, and 2021 minus
                // 2005 is 16, so that student is left out for age; 2004 gives 17 and stays.
                const int born = birth.left(4).toInt(&ok);
                // toInt also takes fewer than four digits, so the length is checked as well.
                const bool readable = ok && birth.left(4).size() == 4;
                if (!readable || request.entryYear - born <= 16) {
                    ++result.leftOut;
                    result.leftOutStudents.append(
                        {text(q.value(sourceXh)),
                         readable ? LeftOutStudent::Why::Age : LeftOutStudent::Why::BirthDate});
                    return;
                }
                // The whole record is copied, so rows keep the column positions idx gives.
                QVariantList values;
                values.reserve(rec.count());
                for (int i = 0; i < rec.count(); ++i)
                    values.append(q.value(i));
                rows.append(std::move(values));
            },
            &readError))
        return failWith(ApplyResult::Status::Failed, failure, readError);
    // Who was left out is said with any outcome that is not a failure.
    const QString leftOutNote = result.leftOutStudents.isEmpty()
                                    ? QString()
                                    : QStringLiteral("\r\n") + LeftOutText(result.leftOutStudents);
    // Nothing is opened for writing when no student remains.
    if (rows.isEmpty())
        return failWith(ApplyResult::Status::NoRows,
                        QStringLiteral("没有相应记录！") + leftOutNote);

    // Writable this time, and the layout is checked again on this connection before anything is
    // written.
    Destination dest(request.destination, false);
    if (!dest.isOpen())
        return failWith(ApplyResult::Status::NoDestination, kStepOne,
                        DriverMessage(dest.db().lastError()));
    QSqlDatabase out = dest.db();
    const QStringList main = columnsOf(out, QStringLiteral("STU_Main"));
    const QStringList data = columnsOf(out, QStringLiteral("STU_ObjectData"));
    if (main.size() < 16 || data.size() < 4 || !hasStuId(main) || !hasStuId(data))
        return failWith(ApplyResult::Status::NoDestination, kStepOne);
    QSqlQuery begin(out);
    // Exclusive: the reporting program must not read or write while we do.
    if (!begin.exec(QStringLiteral("begin exclusive")))
        return failWith(ApplyResult::Status::NoDestination, kStepOne,
                        DriverMessage(begin.lastError()));
    // current is the student being written, so a failure names the student number; rollback ends
    // the transaction before reporting.
    QString current;
    const auto rollback = [&](const QString& detail) {
        QSqlQuery(out).exec(QStringLiteral("rollback"));
        return failWith(ApplyResult::Status::Failed, failure + current, detail);
    };
    // Detail rows whose STU_ID has no STU_Main row are removed first, inside the transaction, so
    // they cannot join the ids handed out below.
    QSqlQuery orphans(out);
    if (!orphans.exec(QStringLiteral("delete from STU_ObjectData where not exists (select 1 from "
                                     "STU_Main B where B.STU_ID=STU_ObjectData.STU_ID)")))
        return rollback(DriverMessage(orphans.lastError()));

    // Rows of this year for these students already there: reporting them again doubles them.
    {
        QSqlQuery there(out);
        there.setForwardOnly(true);
        // main[8] and main[10] receive the student number and the school year in the insert below,
        // so this reads the numbers already reported for the year.
        if (!there.prepare(QStringLiteral("select %1 from STU_Main where %2=?")
                               .arg(quoted(main[8]), quoted(main[10]))))
            return rollback(DriverMessage(there.lastError()));
        there.addBindValue(request.schoolYear);
        if (!there.exec())
            return rollback(DriverMessage(there.lastError()));
        QSet<QString> present;
        while (there.next())
            present.insert(text(there.value(0)));
        there.finish();
        const int xh = idx("XH");
        bool again = false;
        for (const QVariantList& r : std::as_const(rows))
            again = again || present.contains(text(r[xh]));
        // Without a confirmAgain callback, or when it answers false, nothing is written and the
        // status is Declined with no message.
        if (again && !(request.confirmAgain && request.confirmAgain())) {
            QSqlQuery(out).exec(QStringLiteral("rollback"));
            result.status = ApplyResult::Status::Declined;
            return result;
        }
    }

    QSqlQuery maxId(out);
    if (!maxId.exec(QStringLiteral("select max(STU_ID) from STU_Main")))
        return rollback(DriverMessage(maxId.lastError()));
    // New ids continue after the highest STU_ID, from 1 in an empty table; firstId lets the caller
    // find the first row written.
    qint64 id = 1;
    if (maxId.next() && !maxId.value(0).isNull())
        id = maxId.value(0).toLongLong() + 1;
    maxId.finish();
    result.firstId = id;

    // Thirteen columns by position, 11 to 13 skipped; the values below are bound by index in the
    // same order.
    const QList<int> mainPositions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15};
    QStringList mainColumns, marks;
    for (int p : mainPositions) {
        mainColumns.append(quoted(main[p]));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery insertMain(out);
    if (!insertMain.prepare(QStringLiteral("insert into STU_Main (%1) values (%2)")
                                .arg(mainColumns.join(u','), marks.join(u','))))
        return rollback(DriverMessage(insertMain.lastError()));
    QSqlQuery insertData(out);
    // Columns 0 to 3 of STU_ObjectData, by position, take the student id, item code, value and
    // group.
    if (!insertData.prepare(
            QStringLiteral("insert into STU_ObjectData (%1, %2, %3, %4) values "
                           "(?, ?, ?, ?)")
                .arg(quoted(data[0]), quoted(data[1]), quoted(data[2]), quoted(data[3]))))
        return rollback(DriverMessage(insertData.lastError()));

    // Every row of this run carries the same ISO date.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const int xh = idx("XH"), name = idx("XSXM"), sex = idx("XB"), bh = idx("B_BH"),
              bj = idx("B_BJ"), mz = idx("B_MZ"), xf = idx("B_XF"), dq = idx("B_DQ"),
              bonus = idx("JJFNR");
    std::vector<int> itemColumns;
    for (const ItemSpec& item : kItems)
        itemColumns.push_back(idx(item.column));
    int done = 0;
    for (const QVariantList& r : std::as_const(rows)) {
        current = text(r[xh]);
        const QString studentName = text(r[name]);
        const QString classNumber = text(r[bh]);
        const QString className = text(r[bj]);
        const QString sexText = text(r[sex]);
        const std::optional<QDate> born = ReadBirthDate(text(r[csnr]));
        const QString county = text(r[xf]);
        const QString region = text(r[dq]);
        // Fallbacks: the student number for a missing name, 41 when the grade text is no number,
        // the default class for class number and name, 男 for sex, 1988-08-08 for an unreadable
        // birth date, nation code 1 for an unknown nation, and the region for an empty county.
        const QVariantList values = {id,
                                     studentName.isEmpty() ? current : studentName,
                                     gradeOk ? gradeCode : 41,
                                     classNumber.isEmpty() ? defaultClass : classNumber,
                                     className.isEmpty() ? defaultClass : className,
                                     sexText.isEmpty() ? QStringLiteral("男") : sexText,
                                     (born ? *born : QDate(1988, 8, 8)).toString(Qt::ISODate),
                                     nations.value(text(r[mz]), 1),
                                     current,
                                     county.isEmpty() ? region : county,
                                     request.schoolYear,
                                     today,
                                     region};
        for (int i = 0; i < values.size(); ++i)
            insertMain.bindValue(i, values[i]);
        if (!insertMain.exec())
            return rollback(DriverMessage(insertMain.lastError()));
        // Binds by position on the one prepared statement; itemRows counts only rows actually
        // written.
        const auto writeItem = [&](const QVariant& code, const QVariant& value, int group) {
            insertData.bindValue(0, id);
            insertData.bindValue(1, code);
            insertData.bindValue(2, value);
            insertData.bindValue(3, group);
            if (!insertData.exec())
                return false;
            ++result.itemRows;
            return true;
        };
        for (size_t k = 0; k < std::size(kItems); ++k) {
            const ItemSpec& item = kItems[k];
            const QVariant& v = r[itemColumns[k]];
            // A null reads as 0 here; only NotNull looks at the null itself. TJCJ 0 writes nothing
            // under Positive, while YTCJ 0 writes 0 under NotNull.
            const double value = v.isNull() ? 0.0 : v.toDouble();
            QVariant written;
            switch (item.rule) {
            case ItemSpec::Always:
                written = value > 0 ? value : 0.0;
                break;
            case ItemSpec::Positive:
                if (value > 0)
                    written = value;
                break;
            case ItemSpec::NotNull:
                if (!v.isNull())
                    written = value;
                break;
            case ItemSpec::Run:
                if (value > 0)
                    written = MinSecToSeconds(value);
                break;
            }
            // An invalid written value means the rule skipped the item.
            if (written.isValid() && !writeItem(item.code, written, item.group))
                return rollback(DriverMessage(insertData.lastError()));
        }
        const QString bonusText = text(r[bonus]);
        if (!bonusText.isEmpty()) {
            // Only the text before the first semicolon is looked up in ZDK; no semicolon, or an
            // unknown id, still writes a group 9 row with a null code and a null double value.
            const qsizetype semi = bonusText.indexOf(u';');
            const auto entry =
                semi < 0 ? bonuses.cend() : bonuses.constFind(bonusText.left(semi).trimmed());
            const bool found = entry != bonuses.cend();
            if (!writeItem(found ? entry->first : nullInt(),
                           found ? entry->second : QVariant(QMetaType(QMetaType::Double)), 9))
                return rollback(DriverMessage(insertData.lastError()));
        }
        ++result.students;
        ++id;
        ++done;
        // Called after each student with the number done and the total, e.g. 3 of 40.
        if (request.progress)
            request.progress(done, int(rows.size()));
    }
    // Both statements are finished before the commit, so no open statement remains on the
    // connection.
    insertMain.finish();
    insertData.finish();
    QSqlQuery commit(out);
    // A failed commit is rolled back and reported like any other write error.
    if (!commit.exec(QStringLiteral("commit")))
        return rollback(DriverMessage(commit.lastError()));
    result.status = ApplyResult::Status::Done;
    // The success message gives the student count and the left-out note.
    result.message = QStringLiteral("转出上报数据成功!\r\n共") + QString::number(result.students) +
                     QStringLiteral("条记录...") + leftOutNote;
    return result;
}

} // namespace Report
