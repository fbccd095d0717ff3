/*
 * Tests class-table generation, test-item generation and birth-date parsing, running each database
 * case once per engine that TestDatabase::addEngineRows supplies. A database case creates a fresh
 * schema, seeds XSB students and CJB score rows through the helpers in the anonymous namespace,
 * then calls GenerateClassTable or GenerateTestItems and compares BJB, XSB.BH and CSXMB with fixed
 * expected lists. Each database case also holds a ScriptedInteraction through a ScopedInteraction.
 * The seeding helpers log with qWarning and return false on failure, so the cases wrap them in
 * QVERIFY. birthDates uses no database and checks only how ReadBirthDate reads a series of text
 * forms.
 */
#include "data/data_module.h"
#include "engine/report_tables.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Report;

namespace {

struct Student
{
    // Bound by insertStudents to both ID and XM, so each student's name equals its id.
    const char* id;
    // Bound to NJ. The comment above kStudents reads these values as entry years.
    int nj;
    const char* bj; // nullptr: no class name
    const char* bh; // class number before generation
};

// Logs the failing statement next to the driver's error, so a failed QVERIFY(exec(...)) shows why
// it failed.
bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Prepares once and rebinds for every student. Calling exec resets the positional bind index, so
// each student's five values fill the placeholders from the first one again. Stops at the first
// insert that fails.
bool insertStudents(QSqlDatabase db, const QList<Student>& students)
{
    QSqlQuery q(db);
    if (!q.prepare("insert into XSB (ID, XM, NJ, BJ, BH) values (?, ?, ?, ?, ?)"))
        return false;
    for (const Student& s : students) {
        q.addBindValue(QString::fromUtf8(s.id));
        q.addBindValue(QString::fromUtf8(s.id));
        q.addBindValue(s.nj);
        // A null pointer binds a typed null QString, which stores SQL NULL and not an empty
        // string.
        q.addBindValue(s.bj ? QVariant(QString::fromUtf8(s.bj))
                            : QVariant(QMetaType(QMetaType::QString)));
        q.addBindValue(s.bh ? QVariant(QString::fromUtf8(s.bh))
                            : QVariant(QMetaType(QMetaType::QString)));
        if (!q.exec()) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// The prepare result is not checked here. A failed prepare shows up as a failed exec and its
// logged error.
bool insertScore(QSqlDatabase db, const QString& id, const QString& xh, int year, int teacher)
{
    QSqlQuery q(db);
    q.prepare("insert into CJB (ID, XH, XN, JSID) values (?, ?, ?, ?)");
    q.addBindValue(id);
    q.addBindValue(xh);
    q.addBindValue(year);
    q.addBindValue(teacher);
    if (q.exec())
        return true;
    qWarning("%s", qPrintable(q.lastError().text()));
    return false;
}

// Every student's class number, "id=BH" in student order.
QStringList classNumbers(QSqlDatabase db)
{
    QSqlQuery q(db);
    QStringList out;
    // Ordering by ID makes the list comparable with kExpectedNumbers. A NULL BH prints as "NULL"
    // so it can be told apart from an empty string.
    q.exec("select ID, BH from XSB order by ID");
    while (q.next())
        out.append(q.value(0).toString() + u'=' +
                   (q.value(1).isNull() ? QStringLiteral("NULL") : q.value(1).toString()));
    return out;
}

// Gives BJB as "BJBH|NJBH|BJMC", ordered by grade and then by code, in the layout of
// kExpectedClasses.
QStringList classRows(QSqlDatabase db)
{
    QSqlQuery q(db);
    QStringList out;
    q.exec("select BJBH, NJBH, BJMC from BJB order by NJBH, BJBH");
    while (q.next())
        out.append(QStringLiteral("%1|%2|%3")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()));
    return out;
}

// School year 2008: grades 41 (entered 2007) to 44 (2004); 2003 is grade 45.
const QList<Student> kStudents = {
    {"A01", 2005, "数学051", nullptr},   {"A02", 2005, "中文051", nullptr},
    {"A03", 2005, "O'Brien班", nullptr}, {"A04", 2005, "中文051", nullptr},
    {"A05", 2006, "体育1班", nullptr},   {"A06", 2007, "体育1班", nullptr},
    {"A07", 2003, "老班", nullptr},      {"A08", 2005, nullptr, "9999"},
    {"A09", 2005, "数学051", "1"},      // no score row of the year: still his class's code
    {"A10", 2007, "没测班", "2007001"}, // class without score rows: no class, number cleared
};

// A01 to A08 each get one 2008 score row, with ids S1 to S8 and teacher 102001. A09 gets none, and
// A10 gets only a 2007 row, so neither is tested in 2008.
bool seedClasses(QSqlDatabase db)
{
    if (!insertStudents(db, kStudents))
        return false;
    const QStringList tested = {"A01", "A02", "A03", "A04", "A05", "A06", "A07", "A08"};
    int n = 0;
    for (const QString& xh : tested) {
        if (!insertScore(db, QStringLiteral("S%1").arg(++n), xh, 2008, 102001))
            return false;
    }
    return insertScore(db, "S99", "A10", 2007, 102001); // another year
}

// Each code is the entry year times 1000 plus a running number within the grade. In this data the
// grade is 40 plus the school year minus the entry year, so 2008 − 2005 + 40 = 43. The same name
// 体育1班 gives two classes because it appears in two grades. A07 (grade 45) and the nameless A08 are
// left out.
const QStringList kExpectedClasses = {
    "2007001|41|体育1班", "2006001|42|体育1班",
    // grade 43 in GBK byte order: Latin first, then 数 (CAFD) before 中 (D6D0)
    "2005001|43|O'Brien班", "2005002|43|数学051", "2005003|43|中文051"};
// A09 has no 2008 row but still gets 2005002, the code of 数学051 that A01 brings in. His old BH "1"
// is replaced. A07, A08 and A10 are cleared to NULL, and A08's old "9999" goes too.
const QStringList kExpectedNumbers = {"A01=2005002", "A02=2005003", "A03=2005001", "A04=2005003",
                                      "A05=2006001", "A06=2007001", "A07=NULL",    "A08=NULL",
                                      "A09=2005002", "A10=NULL"};

// The `when` argument is pasted in verbatim as an SQL condition, and `table` as the trigger's
// event clause, for example "update on XSB". SQLite gets a conditional trigger that aborts. The
// other engine gets a plpgsql function and a row trigger. Both raise the text "refused by
// trigger", which the failure test looks for.
bool addFailingTrigger(TestDatabase& db, const QString& table, const QString& when)
{
    QSqlQuery q(db.dm().DBConn());
    if (db.kind() == Dialect::Kind::SQLite)
        return exec(q, QStringLiteral("create trigger refuse before %1 when %2 begin select "
                                      "raise(abort, 'refused by trigger'); end")
                           .arg(table, when));
    return exec(q, QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                  "$$ begin if %1 then raise exception 'refused by trigger'; "
                                  "end if; return new; end $$")
                       .arg(when)) &&
           exec(q, QStringLiteral("create trigger refuse before %1 for each row execute function "
                                  "refuse()")
                       .arg(table));
}

} // namespace

class TestReportTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Codes across grades, one name in two grades, grade 45 and nameless students left out, a
    // quote in a name; the same codes when generated again.
    void classTable_data() { TestDatabase::addEngineRows(); }
    // The BJB row inserted before generation (code 1, 'old') must be gone afterwards. The second
    // pass shows that generating again gives the same rows and codes. students is 7 because A01 to
    // A06 and A09 get a code. noClassName is 1 because of A08.
    void classTable()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedClasses(db.dm().DBConn()));
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(exec(q, "insert into BJB (BJBH, NJBH, BJMC) values (1, 41, 'old')"));

        // Both passes check the whole result, so any drift between runs fails.
        for (int run = 0; run < 2; ++run) {
            const ClassTableResult r = GenerateClassTable(db.dm().DBConn(), 2008);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(classRows(db.dm().DBConn()), kExpectedClasses);
            QCOMPARE(classNumbers(db.dm().DBConn()), kExpectedNumbers);
            QCOMPARE(r.classes.size(), 5);
            QCOMPARE(r.classes.first().code, 2007001);
            QCOMPARE(r.students, 7);
            QCOMPARE(r.noClassName, 1);
        }
    }

    // More than 999 classes in a grade: the running number keeps all its digits. On the
    // server the classes and the students' numbers cross a chunk of the batch write.
    void longRunningNumber_data() { TestDatabase::addEngineRows(); }
    // Uses 1001 classes in one entry year. The 999th class (index 998) is 2020999, and the 1001st
    // is 20201001: the running number is appended whole, so it does not spill into the year's
    // digits.
    void longRunningNumber()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlDatabase c = db.dm().DBConn();
        // The 2002 inserts run inside one transaction, which is committed before generation.
        QVERIFY(c.transaction());
        for (int i = 0; i < 1001; ++i) {
            // The zero-padded ids X0000 to X1000 sort as text in numeric order, so X1000 is the
            // last class.
            const QString id = QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'));
            // The Student struct holds raw pointers. Keeping the UTF-8 name in a QByteArray keeps
            // the pointer valid while insertStudents runs.
            const QByteArray name = QStringLiteral("班%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
            QVERIFY(insertStudents(c, {{qPrintable(id), 2020, name.constData(), nullptr}}));
            QVERIFY(insertScore(c, id, id, 2021, 1));
        }
        QVERIFY(c.commit());
        const ClassTableResult r = GenerateClassTable(c, 2021);
        QVERIFY(r.ok);
        QCOMPARE(r.classes.size(), 1001);
        QCOMPARE(r.classes[998].code, 2020999);
        QCOMPARE(r.classes[1000].code, 20201001);
        QCOMPARE(r.students, 1001);
        QSqlQuery q(c);
        // Checks the stored table as well as the returned list: the smallest and largest codes
        // bracket the run.
        QVERIFY(exec(q, "select count(*), min(BJBH), max(BJBH) from BJB"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1001);
        QCOMPARE(q.value(1).toLongLong(), 2020001);
        QCOMPARE(q.value(2).toLongLong(), 20201001);
        QVERIFY(exec(q, "select BH from XSB where ID in ('X0000', 'X1000') order by ID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("2020001"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("20201001"));
    }

    // A statement refused half-way leaves BJB and every class number as they were.
    void classTableFailureChangesNothing_data() { TestDatabase::addEngineRows(); }
    // The 2008 table is generated successfully first. The 2009 run has score rows only for A05 and
    // A06, so it would clear A01's number, and the trigger aborts that update. The error must
    // carry the trigger's text, and BJB and every BH must still match the 2008 expectations.
    void classTableFailureChangesNothing()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedClasses(db.dm().DBConn()));
        QVERIFY(GenerateClassTable(db.dm().DBConn(), 2008).ok);
        QSqlQuery q(db.dm().DBConn());
        // Next year's table holds only two classes; A01 refuses to lose his number.
        QVERIFY(insertScore(db.dm().DBConn(), "T1", "A05", 2009, 1));
        QVERIFY(insertScore(db.dm().DBConn(), "T2", "A06", 2009, 1));
        // Refuses only the update of A01, partway through the run's writes.
        QVERIFY(addFailingTrigger(db, "update on XSB", "new.ID='A01'"));
        const ClassTableResult r = GenerateClassTable(db.dm().DBConn(), 2009);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("refused by trigger"), qPrintable(r.error));
        QCOMPARE(classRows(db.dm().DBConn()), kExpectedClasses);
        QCOMPARE(classNumbers(db.dm().DBConn()), kExpectedNumbers);
    }

    // Unticked items left out, an empty method is 1, an empty date NULL; the first teacher by
    // number tests a class of two teachers; a class counts by any row, not by 身高.
    void testItems_data() { TestDatabase::addEngineRows(); }
    // A02's score row is moved to teacher 102002, so class 2005003 (A02, A04) has teachers 102001
    // and 102002. The expected CSLS, 王建国, belongs to 102001, the lower number. CZYB supplies the
    // teacher names, including one with a quote. Forty-five rows over five classes means nine
    // ticked items for each class.
    void testItems()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedClasses(db.dm().DBConn()));
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(exec(q, "insert into CZYB (ID, ZW, JSID, JSXM) values (501001, '教师', 102002, "
                        "'李秀英'), (501002, '教师', 102001, '王建国'), (501003, '教师', 102003, "
                        "'O''Neil')"));
        // Class 中文051 (A02, A04): teachers 102002 and 102001; O'Brien班 (A03): 102003.
        QVERIFY(exec(q, "update CJB set JSID=102002 where XH='A02'"));
        QVERIFY(exec(q, "update CJB set JSID=102003 where XH='A03'"));
        QVERIFY(GenerateClassTable(db.dm().DBConn(), 2008).ok);
        // This stray CSXMB row for an unticked item must not survive or add a class. The result
        // must still show 5 classes and no 身高 rows.
        QVERIFY(exec(q, "insert into CSXMB (BJBH, NJBH, BJMC, XMMC) values (1, 41, 'x', '身高')"));

        QList<TestItemChoice> items = DefaultTestItemChoices();
        // Unticks two items, which must leave no rows at all.
        for (TestItemChoice& c : items)
            c.ticked = c.name != "身高" && c.name != "视力";
        // These settings are read back below on the first row of class 2007001, the 体重 item. The
        // next item, 肺活量, is left empty and is expected with a NULL date and method 1.
        items[1].date = "2008-10-09";
        items[1].place = "体育馆";
        items[1].method = "2";
        const TestItemResult r = GenerateTestItems(db.dm().DBConn(), 2008, items);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.classes, 5);
        QCOMPARE(r.rows, 45);
        QVERIFY(exec(q, "select count(*) from CSXMB where XMMC in ('身高', '视力')"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(exec(q, "select distinct CSLS from CSXMB where BJBH=2005003"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("王建国"));
        QVERIFY(!q.next());
        QVERIFY(exec(q, "select CSLS, BJMC from CSXMB where BJBH=2005001 and XMMC='体重'"));
        QVERIFY(q.next());
        // The quote in both the teacher's and the class's name is stored unchanged.
        QCOMPARE(q.value(0).toString(), QString("O'Neil"));
        QCOMPARE(q.value(1).toString(), QString("O'Brien班"));
        QVERIFY(exec(q, "select XMMC, CSSJ, CSDD, CSFS from CSXMB where BJBH=2007001 order by ID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("体重"));
        QCOMPARE(q.value(1).toDate(), QDate(2008, 10, 9));
        QCOMPARE(q.value(2).toString(), QString("体育馆"));
        QCOMPARE(q.value(3).toInt(), 2);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("肺活量"));
        QVERIFY(q.value(1).isNull());
        QCOMPARE(q.value(3).toInt(), 1);
    }

    // Full dates are read as given. Year-and-month forms with any of these separators become the
    // first of the month. An impossible month or day, a year alone, free text and an unfinished
    // Chinese form give no date.
    void birthDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("iso") << "1990-03-15" << QDate(1990, 3, 15);
        QTest::newRow("eight") << "19900315" << QDate(1990, 3, 15);
        QTest::newRow("yyyymm") << "199003" << QDate(1990, 3, 1);
        QTest::newRow("dash") << "1990-3" << QDate(1990, 3, 1);
        QTest::newRow("dot") << "1990.03" << QDate(1990, 3, 1);
        QTest::newRow("slash") << "1990/03" << QDate(1990, 3, 1);
        QTest::newRow("chinese") << "1990年3月" << QDate(1990, 3, 1);
        QTest::newRow("bad month") << "1990-13" << QDate();
        QTest::newRow("bad day") << "19900231" << QDate();
        QTest::newRow("year only") << "1990" << QDate();
        QTest::newRow("text") << "不详" << QDate();
        QTest::newRow("half chinese") << "1990年3" << QDate();
    }
    void birthDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const auto read = ReadBirthDate(text);
        // value_or maps an empty optional to an invalid QDate, so a failed parse matches the
        // QDate() rows.
        QCOMPARE(read.value_or(QDate()), date);
    }
};

QTEST_MAIN(TestReportTables)
#include "tst_report_tables.moc"
