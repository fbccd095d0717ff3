/*
 * Checks GraduationAverages, which lists each graduating student's average total with a band and
 * counts passes over the class, on SQLite and also on PostgreSQL when a server is reachable. The
 * averages helper turns box values into QueryConditions and builds the object from a list choice
 * and an operator scope. check() reports stops found from the conditions alone. run() queries and
 * returns an Outcome, after which rows(), bandCounts(), HGRS(), ZRS(), passRate() and fill() read
 * the result. summary flattens one result into one line, so each case is a single string
 * comparison.
 */
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/graduation_averages.h"
#include "support/graduation_fixture.h"
#include "support/test_database.h"

#include <QtTest>

namespace {

using Boxes = QList<std::pair<QString, QString>>;

GraduationAverages averages(const Boxes& boxes, GraduationList list, OperatorScope scope,
                            const QString& teacher = QStringLiteral("102001"))
{
    QueryConditions c = GraduationAverages::conditions();
    for (const auto& [box, value] : boxes) {
        // A refused box aborts the whole test binary through qFatal, so a mistyped case cannot
        // pass quietly as an empty result.
        if (!c.setValue(box, value))
            qFatal("box %s refused %s", qPrintable(box), qPrintable(value));
    }
    return GraduationAverages(c, list, OperatorCondition(scope, teacher));
}

// "XH:PJCJ:band ... | HGRS ZRS rate | bands".
QString summary(const GraduationAverages& g)
{
    // PJCJ is printed with two decimals, and the band is taken from the same stored value. A case
    // therefore shows whether rounding and banding agree.
    QStringList rows;
    for (const GraduationRow& r : g.rows())
        rows << QStringLiteral("%1:%2:%3")
                    .arg(r.XH, QString::number(r.PJCJ, 'f', 2), GraduationBand(r.PJCJ));
    // The expected strings show the counts in the order 不及格, 及格, 良好, 优秀, e.g. 2,1,4,1 for the
    // whole class. With no rows the line starts with " | ".
    const auto& b = g.bandCounts();
    return rows.join(u' ') + QStringLiteral(" | %1 %2 %3 | %4,%5,%6,%7")
                                 .arg(g.HGRS())
                                 .arg(g.ZRS())
                                 .arg(g.passRate())
                                 .arg(b[0])
                                 .arg(b[1])
                                 .arg(b[2])
                                 .arg(b[3]);
}

// Grade 2004, level 本科, graduating 2008: four years, which check() accepts.
const Boxes kClass2008 = {{"NJ", "2004"}, {"CCC", QStringLiteral("本科")}, {"BY", "2008"}};

} // namespace

class TestGraduationAverages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bands_data()
    {
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("band");
        // The thresholds are 60, 75 and 90, each an inclusive lower bound, and just below each one
        // stays in the lower band.
        QTest::newRow("59.99") << 59.99 << QStringLiteral("不及格");
        QTest::newRow("60") << 60.0 << QStringLiteral("及格");
        QTest::newRow("74.99") << 74.99 << QStringLiteral("及格");
        QTest::newRow("75 (not the card's 80)") << 75.0 << QStringLiteral("良好");
        QTest::newRow("89.99") << 89.99 << QStringLiteral("良好");
        QTest::newRow("90") << 90.0 << QStringLiteral("优秀");
    }
    void bands()
    {
        QFETCH(double, average);
        QFETCH(QString, band);
        QCOMPARE(GraduationBand(average), band);
    }

    // The stops before the query, in the window's order, and the caption in its own order.
    void checksAndCaption()
    {
        const auto outcome = [](const Boxes& boxes) {
            // check() needs no database. It works from the conditions alone.
            return ::averages(boxes, GraduationList::All, OperatorScope::All).check();
        };
        using O = GraduationAverages::Outcome;
        // A missing grade is reported before a missing level, and both before the study length is
        // judged.
        QCOMPARE(outcome({{"CCC", QStringLiteral("本科")}, {"BY", "2008"}}), O::NoGrade);
        QCOMPARE(outcome({{"NJ", "2004"}, {"BY", "2008"}}), O::NoLevel);
        // NJ 2006 to BY 2008 is too short for 本科. NJ 2009 with BY 2008 graduates before entry and
        // is refused as well.
        QCOMPARE(outcome({{"NJ", "2006"}, {"CCC", QStringLiteral("本科")}, {"BY", "2008"}}),
                 O::BadStudyLength);
        QCOMPARE(outcome({{"NJ", "2009"}, {"CCC", QStringLiteral("专科")}, {"BY", "2008"}}),
                 O::BadStudyLength);
        QCOMPARE(outcome(kClass2008), O::Done);
        // A grade that is not a plain value is refused by setValue, so it never reaches a
        // statement.
        QVERIFY(!GraduationAverages::conditions().setValue("NJ", "2004 or 1=1"));

        QueryConditions c = GraduationAverages::conditions();
        for (const auto& [box, value] : Boxes{{"XB", QStringLiteral("女")},
                                              {"MZ", QStringLiteral("回族")},
                                              {"BJ", QStringLiteral("中文04")},
                                              {"CCC", QStringLiteral("本科")},
                                              {"ZY", QStringLiteral("汉语言文学")},
                                              {"X", QStringLiteral("中文系")},
                                              {"XY", QStringLiteral("文学院")},
                                              {"NJ", "2004"},
                                              {"BY", "2008"}})
            QVERIFY(c.setValue(box, value));
        // The description shows every box, BY and CCC included, in its own order. conditionText
        // holds only placeholders, in the order XY, ZY, X, NJ, BJ, XB, MZ, and the values must be
        // bound in that same order.
        QCOMPARE(c.description(),
                 QStringLiteral("2008毕业班2004级文学院'中文系'系'汉语言文学'专业'本科'中文04班--"
                                "民族为'回族'性别为'女'"));
        QCOMPARE(c.conditionText(), " and B.XY = ? and B.ZY = ? and B.X = ? and B.NJ = ? and "
                                    "B.BJ = ? and B.XB = ? and B.MZ = ?");
    }

    // The cases of the graduating class on both engines: what each list and each operator gets.
    void averages_data() { TestDatabase::addEngineRows(); }
    void averages()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        const QString fixture = InsertGraduatingClass(db.dm().DBConn());
        // InsertGraduatingClass returns an error text, which is empty on success.
        QVERIFY2(fixture.isEmpty(), qPrintable(fixture));

        struct Case
        {
            const char* name;
            Boxes boxes;
            GraduationList list;
            OperatorScope scope;
            QString teacher;
            GraduationAverages::Outcome outcome;
            QString expected;
        };
        using O = GraduationAverages::Outcome;
        const QString all = QStringLiteral(
            "200401:82.50:良好 200402:40.00:不及格 200403:80.00:良好 200404:82.50:良好 "
            "200405:60.00:及格 200406:75.00:良好 200408:93.00:优秀 200411:45.00:不及格");
        // Full class: 6 of 8 averages are at 60 or more, so 75.00%. In the Pass and Fail lists
        // HGRS, ZRS and the rate stay over everyone, while the band counts cover only the listed
        // rows. For teacher 102001, student 200408 drops out and the rate becomes 5/7=71.43%. 专科
        // over four years passes check() but run() yields NoStatement. For 本科 with BY 2009,
        // student 200402 averages 90.00 instead of 40.00.
        const QList<Case> cases = {
            {"director, 全部", kClass2008, GraduationList::All, OperatorScope::All, "102003",
             O::Done, all + QStringLiteral(" | 6 8 75.00% | 2,1,4,1")},
            {"director, 合格名单: rates over everyone", kClass2008, GraduationList::Pass,
             OperatorScope::All, "102003", O::Done,
             QStringLiteral("200401:82.50:良好 200403:80.00:良好 200404:82.50:良好 "
                            "200405:60.00:及格 200406:75.00:良好 200408:93.00:优秀 | 6 8 75.00% "
                            "| 0,1,4,1")},
            {"office, 不合格名单", kClass2008, GraduationList::Fail, OperatorScope::All, "102004",
             O::Done,
             QStringLiteral("200402:40.00:不及格 200411:45.00:不及格 | 6 8 75.00% | 2,0,0,0")},
            {"teacher 102001: another's earlier row is not his", kClass2008, GraduationList::All,
             OperatorScope::Own, "102001", O::Done,
             QStringLiteral("200401:82.50:良好 200402:40.00:不及格 200403:80.00:良好 "
                            "200404:82.50:良好 200405:60.00:及格 200406:75.00:良好 "
                            "200411:45.00:不及格 | 5 7 71.43% | 2,1,4,0")},
            {"teacher 102002: without his graduation row, half", kClass2008, GraduationList::All,
             OperatorScope::Own, "102002", O::Done,
             QStringLiteral("200408:45.00:不及格 | 0 1 0.00% | 1,0,0,0")},
            {"super operator: nothing", kClass2008, GraduationList::All, OperatorScope::None,
             QString(), O::NoStatement, QStringLiteral(" | 0 0 - | 0,0,0,0")},
            {"专科 with four years: nothing",
             {{"NJ", "2004"}, {"CCC", QStringLiteral("专科")}, {"BY", "2008"}},
             GraduationList::All,
             OperatorScope::All,
             "102003",
             O::NoStatement,
             QStringLiteral(" | 0 0 - | 0,0,0,0")},
            {"专科 with three years",
             {{"NJ", "2004"}, {"CCC", QStringLiteral("专科")}, {"BY", "2007"}},
             GraduationList::All,
             OperatorScope::All,
             "102003",
             O::Done,
             QStringLiteral("200409:40.00:不及格 | 0 1 0.00% | 1,0,0,0")},
            {"本科 with five years: 2008 is an earlier year",
             {{"NJ", "2004"}, {"CCC", QStringLiteral("本科")}, {"BY", "2009"}, {"XH", "200402"}},
             GraduationList::All,
             OperatorScope::All,
             "102003",
             O::Done,
             QStringLiteral("200402:90.00:优秀 | 1 1 100.00% | 0,0,0,1")},
            {"boxes bound: sex and nation",
             {{"NJ", "2004"},
              {"CCC", QStringLiteral("本科")},
              {"BY", "2008"},
              {"XB", QStringLiteral("女")},
              {"MZ", QStringLiteral("回族")}},
             GraduationList::All,
             OperatorScope::All,
             "102003",
             O::Done,
             QStringLiteral("200411:45.00:不及格 | 0 1 0.00% | 1,0,0,0")},
            {"a quote in a box finds nothing and breaks nothing",
             {{"NJ", "2004"},
              {"CCC", QStringLiteral("本科")},
              {"BY", "2008"},
              {"BJ", QStringLiteral("中文'04")}},
             GraduationList::All,
             OperatorScope::All,
             "102003",
             O::Done,
             QStringLiteral(" | 0 0 - | 0,0,0,0")},
        };
        for (const Case& c : cases) {
            GraduationAverages g = ::averages(c.boxes, c.list, c.scope, c.teacher);
            QCOMPARE(g.run(db.dm().DBConn()), c.outcome);
            // Even the NoStatement cases leave the error text empty.
            QVERIFY2(g.error().isEmpty(), qPrintable(g.error()));
            QVERIFY2(summary(g) == c.expected,
                     qPrintable(QStringLiteral("%1:\n got %2\nwant %3")
                                    .arg(QString::fromUtf8(c.name), summary(g), c.expected)));
        }

        // The grid's rows are the service's, PJCJ as the rounded number.
        GraduationAverages g =
            ::averages(kClass2008, GraduationList::All, OperatorScope::All, "102003");
        QCOMPARE(g.run(db.dm().DBConn()), O::Done);
        Dataset grid;
        // fill copies the listed rows into the grid in the same order. Index 4 is therefore the
        // fifth row, 200405 at 60.0, with its grade 2004.
        QVERIFY(g.fill(grid));
        QCOMPARE(grid.rowCount(), 8);
        QCOMPARE(grid.value(4, grid.fieldIndex(u"XH")).toString(), "200405");
        QCOMPARE(grid.value(4, grid.fieldIndex(u"PJCJ")).toDouble(), 60.0);
        QCOMPARE(grid.value(4, grid.fieldIndex(u"NJ")).toInt(), 2004);
    }

    // The average is rounded on its exact value, halves to the even neighbour, and listed,
    // banded and counted as it prints.
    void averagesOnTheExactValue_data() { TestDatabase::addEngineRows(); }
    void averagesOnTheExactValue()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        const QString error =
            InsertYearTotals(db.dm().DBConn(), 2010,
                             {
                                 {"201001", {61.68, 58.55, 59.05, 60.23}}, // 59.995
                                 {"201002", {80.95, 91, 94, 92.5}},        // 90.575
                                 {"201003", {60.25, 60.25, 60.25, 60}},    // 60.125
                             });
        // InsertYearTotals returns an error text, which is empty on success.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Boxes boxes = {{"NJ", "2010"}, {"CCC", QStringLiteral("本科")}, {"BY", "2014"}};
        // Going by the averages noted above, 59.995 prints 60.00 and 90.575 prints 90.58: the odd
        // digit before the half rounds up. 60.125 prints 60.12 because the 2 is even. So 201001 is
        // banded 及格 and counted as a pass, and the Fail list is empty.
        const QList<std::pair<GraduationList, QString>> lists = {
            {GraduationList::All, "201001:60.00:及格 201002:90.58:优秀 201003:60.12:及格"},
            {GraduationList::Pass, "201001:60.00:及格 201002:90.58:优秀 201003:60.12:及格"},
            {GraduationList::Fail, ""},
        };
        for (const auto& [list, rows] : lists) {
            GraduationAverages g = ::averages(boxes, list, OperatorScope::All, "102003");
            QCOMPARE(g.run(db.dm().DBConn()), GraduationAverages::Outcome::Done);
            // Nothing is listed for Fail, so its band counts are all zero even though the rates
            // stay at 3 of 3.
            const QString bands = list == GraduationList::Fail ? "0,0,0,0" : "0,2,0,1";
            QCOMPARE(summary(g), rows + " | 3 3 100.00% | " + bands);
        }
    }

    // 30 of 40 students at 60 or more: 30, 40 and 75.00% whichever list is chosen.
    void passRateWhicheverList_data() { TestDatabase::addEngineRows(); }
    void passRateWhicheverList()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // The fixture makes 40 students of grade 2010, 30 of them at 60 or more.
        const QString fixture = InsertPassingClass(db.dm().DBConn(), 2010, 40, 30);
        QVERIFY2(fixture.isEmpty(), qPrintable(fixture));
        const Boxes boxes = {{"NJ", "2010"}, {"CCC", QStringLiteral("本科")}, {"BY", "2014"}};
        // Only the number of listed rows changes (40, 30 and 10). HGRS, ZRS and the rate stay at
        // 30, 40 and 75.00% for every list.
        for (auto [list, listed] : {std::pair{GraduationList::All, 40},
                                    {GraduationList::Pass, 30},
                                    {GraduationList::Fail, 10}}) {
            GraduationAverages g = ::averages(boxes, list, OperatorScope::All, "102003");
            QCOMPARE(g.run(db.dm().DBConn()), GraduationAverages::Outcome::Done);
            QCOMPARE(int(g.rows().size()), listed);
            QCOMPARE(g.HGRS(), 30);
            QCOMPARE(g.ZRS(), 40);
            QCOMPARE(g.passRate(), "75.00%");
        }
    }
};

QTEST_GUILESS_MAIN(TestGraduationAverages)
#include "tst_graduation_averages.moc"
