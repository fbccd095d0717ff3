/*
 * Checks the course-rule helpers: turning a term into a school year, choosing courses and refusing
 * choices too long to save, matching keys in semicolon lists, the SQL chosen for each position,
 * and generating class keys. Most tests are plain function calls on fixed data. classKeys runs
 * once per engine against a real schema: it opens a Dataset on one teacher's XZBB rows and calls
 * NextPEClassKey as rows are added to the table and to the dataset.
 */
#include "data/course_rules.h"
#include "data/dataset.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QSqlQuery>
#include <QtTest>

class TestCourseRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void schoolYears_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("year"); // 0: refused
        // Terms are six digits, year then month: 200509 and 200603 both give school year 2006,
        // while month 07 and any malformed text are refused.
        QTest::newRow("autumn") << "200509" << 2006;
        QTest::newRow("spring") << "200603" << 2006;
        QTest::newRow("July") << "200507" << 0;
        QTest::newRow("five digits") << "20059" << 0;
        QTest::newRow("seven digits") << "2005090" << 0;
        QTest::newRow("letters") << "20a509" << 0;
        QTest::newRow("spaces") << " 200509" << 0;
    }
    void schoolYears()
    {
        QFETCH(QString, term);
        QFETCH(int, year);
        // value_or(0) turns a refusal, an empty optional, into the 0 the data rows expect.
        QCOMPARE(SchoolYearOfTerm(term).value_or(0), year);
    }

    void chooser()
    {
        const std::vector<CourseCategory> all = {
            {203001, "出勤与表现", "1A"}, {203002, "出勤与表现", "34"},
            {203003, "出勤与表现", "34"}, {203005, "基础篮球", "1A"},
            {203006, "网球", "34"},       {203010, "体标测验", "1A"}};
        // Indices 3 and 5 pick 203005 and 203010; keys and names each end with a semicolon.
        CourseChoice c = ChooseCourses(all, {3, 5});
        QCOMPARE(c.keys, QString("203005;203010;"));
        QCOMPARE(c.names, QString("基础篮球;体标测验;"));
        QVERIFY(!c.onlyAttendance);
        // Selection order, not key order.
        QCOMPARE(ChooseCourses(all, {5, 3}).keys, QString("203010;203005;"));
        // A grade-34 row first: the first 出勤与表现 of mark 34 alone.
        c = ChooseCourses(all, {4, 3, 5});
        QCOMPARE(c.keys, QString("203002;"));
        QCOMPARE(c.names, QString("出勤与表现;"));
        QVERIFY(c.onlyAttendance);
        // A grade-34 row not first is taken like any other.
        QCOMPARE(ChooseCourses(all, {3, 4}).keys, QString("203005;203006;"));
        // Without an attendance row of mark 34 the selection stands.
        const std::vector<CourseCategory> none = {{1, "网球", "34"}};
        QCOMPARE(ChooseCourses(none, {0}).keys, QString("1;"));
        // An empty selection gives empty keys.
        QCOMPARE(ChooseCourses(all, {}).keys, QString());

        // Four keys fit KCID, five do not; KC counts GBK bytes (40).
        QCOMPARE(CourseChoiceRefusal({"203001;203002;203003;203004;", "a;", false}), QString());
        QCOMPARE(CourseChoiceRefusal({"203001;203002;203003;203004;203005;", "a;", false}),
                 QString("所选项目太多,无法保存!"));
        // Each name is nine two-byte characters plus a one-byte semicolon, 19 bytes, twice makes
        // 38; with ten characters it is 21 twice, 42, over the limit.
        QCOMPARE(CourseChoiceRefusal({"1;", QString("一二三四五六七八九;").repeated(2), false}),
                 QString()); // 38 bytes
        QCOMPARE(CourseChoiceRefusal({"1;", QString("一二三四五六七八九十;").repeated(2), false}),
                 QString("所选项目太多,无法保存!")); // 42 bytes

        QString names;
        // Success returns an empty string and fills names in the order of the keys given, not the
        // order of the list.
        QCOMPARE(CheckCourseKeys(all, "203010;203005;", &names), QString());
        QCOMPARE(names, QString("体标测验;基础篮球;"));
        // Checking stops at the first key not in the list, 20300 here, and names it; non-numeric
        // text is reported the same way.
        QCOMPARE(CheckCourseKeys(all, "203005;20300;", &names),
                 QString("课程比重索引号有误: 20300"));
        QCOMPARE(CheckCourseKeys(all, "abc;", &names), QString("课程比重索引号有误: abc"));
    }

    void keyLists()
    {
        // Matching is by whole key between semicolons: a prefix such as 2040 does not match,
        // surrounding spaces are ignored, and an empty list contains nothing.
        QVERIFY(KeyListContains("204001;204002;", "204002"));
        QVERIFY(!KeyListContains("204001;204002;", "2040"));
        QVERIFY(!KeyListContains("2040;", "204001"));
        QVERIFY(KeyListContains(" 204003; ", "204003"));
        QVERIFY(!KeyListContains("", "204003"));
    }

    void rowsByPosition()
    {
        // A teacher sees only his own XZBB rows; the 主任 position and SuperOper see all rows; the
        // 办公室 position gets an empty string.
        QCOMPARE(PEClassRowsSql("教师", "王建国", "102001"),
                 QString("Select * from XZBB where JSID=102001 order by ID"));
        QCOMPARE(PEClassRowsSql("主任", "张志强", "102003"),
                 QString("Select * from XZBB order by ID"));
        QCOMPARE(PEClassRowsSql("教师", "SuperOper", "-1"),
                 QString("Select * from XZBB order by ID"));
        QCOMPARE(PEClassRowsSql("办公室", "刘芳", "102004"), QString());
        // For 2026, 专科 classes are listed from year 2022 on and 本科 classes from 2021, one year
        // further back.
        QCOMPARE(ClassNameListSql(false, 2026),
                 QString("Select Distinct BJ from XSB where BZK='专科' and NJ>=2022 order by BJ"));
        QCOMPARE(ClassNameListSql(true, 2026),
                 QString("Select Distinct BJ from XSB where BZK='本科' and NJ>=2021 order by BJ"));
    }

    void classKeys_data() { TestDatabase::addEngineRows(); }
    void classKeys()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        rows.setSql("Select * from XZBB where JSID=102001 order by ID");
        QVERIFY(rows.open());
        QString refusal;
        // Keys are the teacher number times 10000 plus a sequence: 102001 gives 1020010001 first.
        QCOMPARE(NextPEClassKey(rows, db.dm().DBConn(), "102001", &refusal).value_or(0),
                 1020010001LL);
        // Another teacher's higher keys are not his; the table's rows of his range count
        // even when his window does not hold them.
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO XZBB (ID, JSID) VALUES (1020020007, 102002), "
                       "(1020010004, 102003)"));
        // 1020010004 belongs to teacher 102003 yet lies in 102001's range, so the next key is
        // 1020010005; 1020020007 lies outside that range.
        QCOMPARE(NextPEClassKey(rows, db.dm().DBConn(), "102001", &refusal).value_or(0),
                 1020010005LL);
        // Pending rows of the window count too.
        QVERIFY(rows.append() && rows.setFieldValue(u"ID", 1020010009LL) && rows.post());
        // The posted 1020010009 exists only in the dataset, yet the next key becomes 1020010010.
        QCOMPARE(NextPEClassKey(rows, db.dm().DBConn(), "102001", &refusal).value_or(0),
                 1020010010LL);
        // 64-bit keys; the range's end is refused, never wrapped.
        QCOMPARE(NextPEClassKey(rows, db.dm().DBConn(), "999999", &refusal).value_or(0),
                 9999990001LL);
        // 9999999999 is the last key of 999999's range, so a further key is refused with a message
        // containing 用完.
        QVERIFY(q.exec("INSERT INTO XZBB (ID, JSID) VALUES (9999999999, 999999)"));
        QVERIFY(!NextPEClassKey(rows, db.dm().DBConn(), "999999", &refusal));
        QVERIFY(refusal.contains("用完"));
        // Teacher numbers that are not six digits (negative, five or seven digits, empty) are
        // refused with one fixed message.
        for (const char* id : {"-1", "12345", "1234567", ""}) {
            QVERIFY(!NextPEClassKey(rows, db.dm().DBConn(), id, &refusal));
            QCOMPARE(refusal, QString("当前操作员的教师编号不是六位数字，不能生成记录索引号!"));
        }
    }
};

QTEST_MAIN(TestCourseRules)
#include "tst_course_rules.moc"
