/*
 * Runs the administrator tool's score and rescore commands against a demo installation built with
 * no students, since only the shipped scoring standard is needed. Each data row gives the command
 * arguments with the exact trimmed output line or an error fragment, so any change in rounding,
 * capping, bonus or grade wording shows up as a mismatch. Refused input must exit with 2 and print
 * nothing on standard output.
 */
#include "support/admin_process.h"

#include <QTemporaryDir>
#include <QtTest>

// The published examples of the national standard, scored by the administrator's tool against
// the standard the demo installation ships.
class TestAdminScore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    AdminRun score(const QStringList& args)
    {
        // Every call points the tool at the fixture's installation directory and a home directory
        // inside the same temporary directory.
        return runAdmin(QStringList{"score", "--dir", m_dir.path()} + args, m_dir.filePath("home"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const AdminRun demo =
            runAdmin({"demo", "--dir", m_dir.path(), "--students", "0"}, m_dir.filePath("home"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }

    void publishedExamples_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        // Times are minutes.seconds, so 7.0 prints back as value=7.
        QTest::newRow("男 12 50米跑 7.0")
            << QStringList{"--sex", "男", "--group", "12", "--item", "05", "--value", "7.0"}
            << "score=17 grade=良好 value=7 bonus_value=0 bonus_points=0";
        QTest::newRow("女 34 800米跑 3.16")
            << QStringList{"--sex", "女", "--group", "34", "--item", "10", "--value", "3.16"}
            << "score=20 grade=优秀 value=3.16 bonus_value=0 bonus_points=0";
        // One second slower than the 3.16 row drops the score from 20 to 19 while the grade stays
        // the same.
        QTest::newRow("女 34 800米跑 3.17")
            << QStringList{"--sex", "女", "--group", "34", "--item", "10", "--value", "3.17"}
            << "score=19 grade=优秀 value=3.17 bonus_value=0 bonus_points=0";
        // The counted value is capped at 56; the 2 above it become bonus_value and earn 1 bonus
        // point.
        QTest::newRow("女 12 仰卧起坐 58")
            << QStringList{"--sex", "女", "--group", "12", "--item", "12", "--value", "58"}
            << "score=10 grade=优秀 value=56 bonus_value=2 bonus_points=1";
        // 3.11 is faster than the 3.15 that earns full marks; the 0.04 difference is the bonus and
        // earns 1 point.
        QTest::newRow("男 34 1000米跑 3.11")
            << QStringList{"--sex", "男", "--group", "34", "--item", "11", "--value", "3.11"}
            << "score=20 grade=优秀 value=3.15 bonus_value=0.04 bonus_points=1";
        QTest::newRow("男 12 坐位体前屈 0")
            << QStringList{"--sex", "男", "--group", "12", "--item", "07", "--value", "0"}
            << "score=2 grade=不及格 value=0 bonus_value=0 bonus_points=0";
        // 60 / 1.80² = 18.518…, printed rounded to two places as 18.52.
        QTest::newRow("男 BMI 1.80 60")
            << QStringList{"--sex", "男", "--bmi", "--height", "1.80", "--weight", "60"}
            << "bmi=18.52 score=15 grade=正常体重";
        // 61.312 / 1.60² = 23.95 exactly; the grade text contains inner blanks that the exact
        // comparison must match.
        QTest::newRow("女 BMI 23.95 is overweight")
            << QStringList{"--sex", "女", "--bmi", "--height", "1.60", "--weight", "61.312"}
            << "bmi=23.95 score=12 grade=超    重";
    }
    void publishedExamples()
    {
        QFETCH(QStringList, args);
        const AdminRun r = score(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // QTEST compares against the row's line column, so the whole output must match, not just a
        // prefix.
        QTEST(r.out.trimmed(), "line");
    }

    void refusedInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The seconds part of 3.65 is 65, which is refused rather than carried into minutes.
        QTest::newRow("seconds of 60")
            << QStringList{"--sex", "男", "--group", "12", "--item", "11", "--value", "3.65"}
            << "录入的成绩有误!";
        QTest::newRow("not a number")
            << QStringList{"--sex", "男", "--group", "12", "--item", "05", "--value", "7,0"}
            << "录入的成绩中有非法字符!";
        QTest::newRow("unknown item")
            << QStringList{"--sex", "男", "--group", "12", "--item", "99", "--value", "1"}
            << "unknown item code 99";
        QTest::newRow("other group")
            << QStringList{"--sex", "男", "--group", "56", "--item", "05", "--value", "7"}
            << "the group is 12 or 34";
    }
    void refusedInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const AdminRun r = score(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // A school year is four digits; anything else is a typo, not a year without rows.
    void rescoreRefusesAYearThatIsNone_data()
    {
        QTest::addColumn<QString>("year");
        QTest::newRow("five digits") << "20266";
        QTest::newRow("two digits") << "26";
        QTest::newRow("a letter") << "2o26";
    }
    void rescoreRefusesAYearThatIsNone()
    {
        QFETCH(QString, year);
        // Calls rescore directly, without the score prefix, and expects the refused year echoed in
        // the error.
        const AdminRun r =
            runAdmin({"rescore", "--dir", m_dir.path(), "--year", year}, m_dir.filePath("home"));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(year), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_MAIN(TestAdminScore)
#include "tst_admin_score.moc"
