/*
 * Checks how health cards are gathered from the CJB rating rows of a grade or of a listed set of
 * students, how a card's four-year graduation score and band are derived, and how rating counts
 * are laid out in a cross table. Each database case builds a fresh schema, on SQLite and also on
 * PostgreSQL when a server is reachable. It fills the schema through CardSchool, then calls
 * HealthCards::forGrade or forStudents with an OperatorCondition that limits whose rows the caller
 * may see. Cards are flattened by cardLines into one text line per student, so whole results
 * compare as string lists. graduationScore and crossTable need no database and feed hand-built
 * records and triples straight in.
 */
#include "engine/health_cards.h"
#include "engine/rating_cross_table.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Builds one INSERT with a "?" per value and binds the values in the map's iteration order.
// QVariantMap iterates by sorted key, just as keys() lists them, so each column lines up with its
// value. Returns an empty string on success, otherwise the table name and the driver's error,
// which callers use as their failure flag.
QString insert(QSqlDatabase db, const QString& table, const QVariantMap& values)
{
    QSqlQuery q(db);
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    q.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(table, values.keys().join(u','), marks.join(u',')));
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() ? QString() : table + QStringLiteral(": ") + q.lastError().text();
}

// A card's years as "k:ZF/JSXM" for the years it holds.
QString yearsText(const HealthCard& card)
{
    QStringList parts;
    // Slot k holds year k + 1 of the grade, and empty slots are skipped, so a card without rows
    // gives an empty string. The JSXM part is empty when the teacher has no JSB row, as in "2:66/"
    // for 102009.
    for (size_t k = 0; k < card.years.size(); ++k) {
        if (card.years[k])
            parts << QStringLiteral("%1:%2/%3")
                         .arg(k + 1)
                         .arg(card.years[k]->value("ZF").toString(),
                              card.years[k]->value("JSXM").toString());
    }
    return parts.join(u' ');
}

// Joins each card's student id and its years with one space, so a card with no years still
// appears, as "23004 " with a trailing space. The list keeps the order the cards came in.
QStringList cardLines(const QList<HealthCard>& cards)
{
    QStringList lines;
    for (const HealthCard& c : cards)
        lines << c.student.id + u' ' + yearsText(c);
    return lines;
}

// Builds a record with one double column ZF set to zf. A null double QVariant gives a row whose
// total is NULL, which the graduationScore cases treat differently from an empty year slot.
QSqlRecord totalRow(const QVariant& zf)
{
    QSqlRecord r;
    r.append(QSqlField(QStringLiteral("ZF"), QMetaType(QMetaType::Double)));
    r.setValue(0, zf);
    return r;
}

// Grade 2023: students 23001..23005 with rows of school years 2024..2027 by teachers 102001
// (王建国) and 102002 (李秀英); teacher 102009 is no longer in JSB.
class CardSchool
{
public:
    // Inserts in a fixed order and stops at the first failure, so error() reports that one, and
    // callers must check it before relying on any row.
    explicit CardSchool(QSqlDatabase db) : m_db(db)
    {
        add("JSB", {{"ID", 102001}, {"XM", QStringLiteral("王建国")}});
        add("JSB", {{"ID", 102002}, {"XM", QStringLiteral("李秀英")}});
        // Students are inserted out of id order (23003 first), so the ascending-id order the
        // forGrade cases expect does not come from insertion order.
        for (const char* id : {"23003", "23001", "23002", "23004", "23005"})
            student(QString::fromLatin1(id), 2023, QStringLiteral("2301"));
        student(QStringLiteral("22001"), 2022, QStringLiteral("2201"));
        // 23001: four years by 102001, year 2 by 102002 as well, a year-3 row not rated yet
        // (with the lowest key of that year).
        row("102001.202309.0001", "23001", 102001, 2024, "良好", 70);
        row("102001.202409.0001", "23001", 102001, 2025, "良好", 80);
        row("102002.202409.0001", "23001", 102002, 2025, "优秀", 91);
        row("102001.202509.0001", "23001", 102001, 2026, "优秀", 90);
        // DJ is NULL here. The expected year 3 is 90 from ...0001, so this unrated row is skipped
        // even though its ID sorts first.
        row("102001.202509.0000", "23001", 102001, 2026, QVariant(), 0);
        row("102001.202609.0001", "23001", 102001, 2027, "良好", 85);
        // 23002: two rated rows in year 1 (the first by ID counts), a row of a teacher gone.
        row("102001.202309.0012", "23002", 102001, 2024, "及格", 61);
        row("102001.202309.0011", "23002", 102001, 2024, "及格", 60);
        // 102009 has no JSB row, so this year prints with an empty teacher name: "2:66/".
        row("102009.202409.0002", "23002", 102009, 2025, "及格", 66);
        // 23003: only 102002's rows; 23004: only an unrated row; 23005: class 2302.
        row("102002.202309.0003", "23003", 102002, 2024, "不及格", 40);
        // An empty DJ string is also unrated, like the NULL of 23001's row. As a result, 23004
        // gets no card from forGrade and an empty one from forStudents.
        row("102001.202309.0004", "23004", 102001, 2024, "", 0);
        row("102001.202309.0005", "23005", 102001, 2024, "优秀", 95);
        // The class is changed after insertion, so the class case excludes 23005 while 23005 stays
        // in grade 2023.
        m_db.exec(QStringLiteral("update XSB set BJ = '2302' where ID = '23005'"));
        // 22001: another grade, in year 2 of grade 2023's years.
        row("102001.202309.0006", "22001", 102001, 2024, "良好", 80);
    }

    QString error() const { return m_error; }

private:
    // Once an insert fails, every later add is skipped, so error() keeps the first failure's text.
    void add(const char* table, const QVariantMap& values)
    {
        if (m_error.isEmpty())
            m_error = insert(m_db, QString::fromLatin1(table), values);
    }
    void student(const QString& id, int nj, const QString& bj)
    {
        add("XSB", {{"ID", id},
                    {"XM", QStringLiteral("学生") + id},
                    {"XB", QStringLiteral("男")},
                    {"MZ", QStringLiteral("汉族")},
                    {"NJ", nj},
                    {"BJ", bj},
                    {"XY", QStringLiteral("文学院")},
                    {"SF", QStringLiteral("河北")},
                    {"DQ", QStringLiteral("保定")},
                    {"XF", QStringLiteral("清苑")},
                    {"IC", QStringLiteral("IC") + id},
                    {"CSNR", QStringLiteral("2005-03")},
                    {"BZK", QStringLiteral("本科")}});
    }
    // XQ is derived as (xn − 1) * 100 + 9, so XN 2024 gives 202309. An invalid dj becomes a null
    // string-typed value, which stores NULL rather than an empty string. XSXM is filled so a case
    // can check that CJB columns beyond the totals reach the card.
    void row(const char* id, const char* xh, int jsid, int xn, const QVariant& dj, double zf)
    {
        add("CJB", {{"ID", QString::fromLatin1(id)},
                    {"XH", QString::fromLatin1(xh)},
                    {"XSXM", QStringLiteral("学生") + QString::fromLatin1(xh)},
                    {"XB", QStringLiteral("男")},
                    {"JSID", jsid},
                    {"XN", xn},
                    {"XQ", (xn - 1) * 100 + 9},
                    {"DJ", dj.isValid() ? dj : QVariant(QMetaType(QMetaType::QString))},
                    {"ZF", zf}});
    }

    QSqlDatabase m_db;
    QString m_error;
};

} // namespace

class TestHealthCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case runs on SQLite and, when a server is reachable, on PostgreSQL. The row name is
    // prefixed with the engine so failures tell the two apart.
    void cardsOfAGrade_data()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("cards");
        // This is the director's full result in ascending student id. 23004 is absent because its
        // only row is unrated, and 22001 because it is another grade. Later cases pick from this
        // list by index.
        const QStringList all = {
            QStringLiteral("23001 1:70/王建国 2:80/王建国 3:90/王建国 4:85/王建国"),
            QStringLiteral("23002 1:60/王建国 2:66/"), QStringLiteral("23003 1:40/李秀英"),
            QStringLiteral("23005 1:95/王建国")};
        QList<std::pair<const char*, Dialect::Kind>> engines = {{"sqlite", Dialect::Kind::SQLite}};
        if (TestDatabase::postgresAvailable())
            engines.append({"postgresql", Dialect::Kind::PostgreSQL});
        for (const auto& [engine, kind] : engines) {
            // Starts a data row named "<engine> <case>" and streams the engine kind, so each call
            // appends only the remaining four columns.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(engine, name))) << kind;
            };
            row("主任, no condition") << "主任"
                                      << "" << QVariantList{} << all;
            // A teacher's cards hold only his rows: 23002's year 2 (a teacher gone) is not
            // his, 23003 (only 李秀英's rows) has no card.
            row("教师 102001") << "教师"
                               << "" << QVariantList{}
                               << QStringList{all[0], "23002 1:60/王建国", all[3]};
            // The condition picks the students, not their years.
            row("a class") << "主任"
                           << " and B.BJ = ?" << QVariantList{"2301"} << all.mid(0, 3);
            // XN 2027 matches only 23001's year-4 row, yet the expected line still has years 1 to
            // 3.
            row("a school year") << "主任"
                                 << " and A.XN = ?" << QVariantList{2027} << all.mid(0, 1);
            // 及格 matches 23002's rows (60, 61, 66) only. 23003's 不及格 is a different value and does
            // not match.
            row("a rating") << "主任"
                            << " and A.DJ = ?" << QVariantList{"及格"} << QStringList{all[1]};
            // A condition matching nothing still succeeds, with an empty list rather than a
            // failure.
            row("nobody") << "主任"
                          << " and A.XH = ?" << QVariantList{"99999"} << QStringList{};
            // An empty position is expected to give no cards and still succeed, since
            // cardsOfAGrade requires found to hold a value.
            row("super operator") << ""
                                  << "" << QVariantList{} << QStringList{};
        }
    }
    // The condition text is appended as given, with A for the CJB rows and B for the student rows,
    // and its values are bound in order. The operator id 102001 matters only where the position
    // limits rows to the operator's own.
    void cardsOfAGrade()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, position);
        QFETCH(QString, condition);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, cards);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        CardSchool school(db.dm().DBConn());
        QVERIFY2(school.error().isEmpty(), qPrintable(school.error()));

        QString error;
        const OperatorCondition op(ScopeOfPosition(position), QStringLiteral("102001"));
        const auto found =
            HealthCards::forGrade(db.dm().DBConn(), 2023, condition, values, op, &error);
        // found is empty on failure, and error then holds the reason.
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(cardLines(*found), cards);
    }

    void studentHeaderAndFailure_data() { TestDatabase::addEngineRows(); }
    // Checks that the card's student part is read from XSB, with NJ kept as a number. It also
    // checks that a bad condition fails with a message instead of returning an empty list.
    void studentHeaderAndFailure()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        CardSchool school(db.dm().DBConn());
        QVERIFY2(school.error().isEmpty(), qPrintable(school.error()));
        const OperatorCondition director(OperatorScope::All, QString());

        const auto cards = HealthCards::forGrade(db.dm().DBConn(), 2023, QString(), {}, director);
        QVERIFY(cards && !cards->isEmpty());
        // 23001 comes first because cards are in ascending student id.
        const CardStudent& s = cards->first().student;
        QCOMPARE(QStringList(
                     {s.id, s.xm, s.xb, s.mz, s.csnr, s.xy, s.bj, s.sf, s.dq, s.xf, s.ic, s.bzk}),
                 QStringList({"23001", "学生23001", "男", "汉族", "2005-03", "文学院", "2301",
                              "河北", "保定", "清苑", "IC23001", "本科"}));
        QCOMPARE(s.nj, 2023);
        // Every CJB column comes along (the card prints many of them).
        QCOMPARE(cards->first().years[0]->value("XSXM").toString(), QString("学生23001"));

        QString error;
        // A column that does not exist makes the query fail: forGrade returns no value and fills
        // error.
        QVERIFY(!HealthCards::forGrade(db.dm().DBConn(), 2023, " and A.NOSUCH = ?", {1}, director,
                                       &error));
        QVERIFY(!error.isEmpty());
    }

    // The graduating list's students: in the list's order, each once, only rows of the grade.
    void listedStudents_data() { TestDatabase::addEngineRows(); }
    // 99999 has no XSB row and is dropped, and the repeated 23003 appears once, at its first
    // position. 23004 (only an unrated row) and 22001 (another grade) still get cards, with no
    // years.
    void listedStudents()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        CardSchool school(db.dm().DBConn());
        QVERIFY2(school.error().isEmpty(), qPrintable(school.error()));
        const QStringList listed = {"23003", "23001", "99999", "23003", "23004", "22001"};

        const auto all = HealthCards::forStudents(db.dm().DBConn(), 2023, listed,
                                                  OperatorCondition(OperatorScope::All, {}));
        QVERIFY(all);
        QCOMPARE(cardLines(*all),
                 QStringList({"23003 1:40/李秀英",
                              "23001 1:70/王建国 2:80/王建国 3:90/王建国 4:85/王建国", "23004 ",
                              "22001 "}));
        // With Own scope for 102002, 23001's card shows only year 2, from 102002's row of 91, and
        // 23003 keeps its 李秀英 row.
        const auto own = HealthCards::forStudents(db.dm().DBConn(), 2023, listed,
                                                  OperatorCondition(OperatorScope::Own, "102002"));
        QVERIFY(own);
        QCOMPARE(cardLines(*own),
                 QStringList({"23003 1:40/李秀英", "23001 2:91/李秀英", "23004 ", "22001 "}));
        // None scope still succeeds, with an empty list.
        const auto none = HealthCards::forStudents(db.dm().DBConn(), 2023, listed,
                                                   OperatorCondition(OperatorScope::None, {}));
        QVERIFY(none && none->isEmpty());
    }

    // The score is the mean of years 1 to 3, halved, plus half of year 4, printed with two
    // decimals. It is banded as 不及格 below 60, 及格 from 60, 良好 from 80 and 优秀 from 90. For example,
    // (70 + 80 + 90) / 3 / 2 + 85 / 2 = 40 + 42.5 = 82.50.
    void graduationScore_data()
    {
        QTest::addColumn<QVariantList>("totals"); // years 1..4; invalid: no row of that year
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("rating");
        QTest::newRow("70 80 90 85") << QVariantList{70, 80, 90, 85} << "82.50"
                                     << "良好";
        // 30 + 49.8 = 79.80, just under the 80 band.
        QTest::newRow("60 60 60 99.6") << QVariantList{60, 60, 60, 99.6} << "79.80"
                                       << "及格";
        // A year-4 total of 0, a missing year-4 row and a NULL year-4 total all leave score and
        // rating empty, while a 0 in years 1 to 3 counts.
        QTest::newRow("year 4 total 0") << QVariantList{70, 80, 90, 0} << ""
                                        << "";
        QTest::newRow("no year-4 row") << QVariantList{70, 80, 90, {}} << ""
                                       << "";
        QTest::newRow("year-4 total NULL")
            << QVariantList{70, 80, 90, QVariant(QMetaType(QMetaType::Double))} << ""
            << "";
        // A missing year counts 0, as the printed card has always done: (80 + 0 + 90) / 3 / 2
        // + 42.5.
        QTest::newRow("year 2 missing") << QVariantList{80, {}, 90, 85} << "70.83"
                                        << "及格";
        // Years 1 to 3 give 0, and 90 / 2 = 45.00.
        QTest::newRow("only year 4") << QVariantList{{}, {}, {}, 90} << "45.00"
                                     << "不及格";
        // The blend is 59.99999999999999 before rounding.
        QTest::newRow("noise") << QVariantList{60.73, 58.66, 60.58, 60.01} << "60.00"
                               << "及格";
        // Bands include their lower bound: exactly 80.00 is 良好 and exactly 90.00 is 优秀.
        QTest::newRow("band 80") << QVariantList{80, 80, 80, 80} << "80.00"
                                 << "良好";
        QTest::newRow("band 90") << QVariantList{90, 90, 90, 90} << "90.00"
                                 << "优秀";
        // 30 + 29.99 = 59.99, which stays under 60.
        QTest::newRow("below 60") << QVariantList{60, 60, 60, 59.98} << "59.99"
                                  << "不及格";
        // Computed on the decimal totals, halves up as "##0.00" prints, banded as printed.
        QTest::newRow("59.995") << QVariantList{61.68, 58.55, 59.05, 60.23} << "60.00"
                                << "及格";
        // (80.95 + 91 + 94) / 3 / 2 = 44.325 and 92.5 / 2 = 46.25, which give exactly 90.575 in
        // decimal, printed 90.58. The 59.995 case above is 179.28 / 3 / 2 + 30.115 = 59.995, which
        // rounds to 60.00 and is then banded 及格 from the rounded value.
        QTest::newRow("90.575") << QVariantList{80.95, 91, 94, 92.5} << "90.58"
                                << "优秀";
        // 180.75 / 3 / 2 + 30 = 60.125, rounded half up to 60.13.
        QTest::newRow("60.125 goes up") << QVariantList{60.25, 60.25, 60.25, 60} << "60.13"
                                        << "及格";
        // (0 + 58.8 + 60.1) / 3 / 2 + 65.5 / 2 = 19.8167 + 32.75 = 52.5667, printed 52.57. The
        // shown 0 is averaged in like any other total.
        QTest::newRow("a shown total of 0 counts 0") << QVariantList{0, 58.8, 60.1, 65.5} << "52.57"
                                                     << "不及格";
    }
    // Fills only the slots whose total is valid, so {} leaves a year empty while a null double
    // still puts a row there. Score and rating are compared as exact strings, so formatting
    // matters as much as the value.
    void graduationScore()
    {
        QFETCH(QVariantList, totals);
        QFETCH(QString, score);
        QFETCH(QString, rating);
        HealthCard card;
        for (int k = 0; k < 4; ++k) {
            if (totals[k].isValid())
                card.years[size_t(k)] = totalRow(totals[k]);
        }
        const GraduationScore g = FourYearGraduationScore(card);
        QCOMPARE(g.score, score);
        QCOMPARE(g.rating, rating);
    }

    // A teacher's card hides the years of other teachers; its 毕业成绩 is then left empty
    // rather than computed with them as 0. Unrated rows are on nobody's card.
    void withheldYears_data() { TestDatabase::addEngineRows(); }
    // Uses grade 2020 with no JSB rows, so the teacher part of each year prints empty. IDs are
    // "<jsid>.<serial>" so each is distinct, and XQ is (2019 + year) * 100 + 9, e.g. 202009 for
    // year 1.
    void withheldYears()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlDatabase conn = db.dm().DBConn();
        QString error;
        const auto student = [&](const QString& xh) {
            if (error.isEmpty())
                error = insert(conn, "XSB", {{"ID", xh}, {"XM", xh}, {"NJ", 2020}});
        };
        int serial = 0;
        const auto row = [&](const QString& xh, int jsid, int year, const QString& dj, double zf) {
            if (error.isEmpty())
                error = insert(conn, "CJB",
                               {{"ID", QStringLiteral("%1.%2").arg(jsid).arg(++serial)},
                                {"XH", xh},
                                {"JSID", jsid},
                                {"XN", 2020 + year},
                                {"XQ", (2019 + year) * 100 + 9},
                                {"DJ", dj},
                                {"ZF", zf}});
        };
        // 20001: years 1 to 3 by 102002, year 4 by 102001: 60.32 on the whole record.
        student("20001");
        // The director's score is (46.5 + 58.8 + 60.1) / 3 / 2 + 65.5 / 2 = 27.5667 + 32.75 =
        // 60.3167, printed 60.32.
        row("20001", 102002, 1, "不及格", 46.5);
        row("20001", 102002, 2, "不及格", 58.8);
        row("20001", 102002, 3, "及格", 60.1);
        row("20001", 102001, 4, "及格", 65.5);
        // 20002: all by 102001, and an unrated year-2 row of 102002.
        student("20002");
        row("20002", 102001, 1, "及格", 70);
        row("20002", 102001, 2, "良好", 80);
        // DJ "" makes this row unrated: it changes nothing for the director and puts 20002 on no
        // card of 102002's.
        row("20002", 102002, 2, "", 0);
        row("20002", 102001, 3, "优秀", 90);
        row("20002", 102001, 4, "良好", 85);
        // 20003: a rated year-1 total of 0 is shown and counts 0.
        student("20003");
        row("20003", 102001, 1, "不及格", 0);
        row("20003", 102001, 2, "良好", 80);
        row("20003", 102001, 3, "优秀", 90);
        row("20003", 102001, 4, "良好", 85);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // Formats each card as "<id> <score> <rating>", so an empty score and rating leave two
        // trailing spaces.
        const auto scores = [](const std::optional<QList<HealthCard>>& cards) {
            QStringList lines;
            for (const HealthCard& c : *cards) {
                const GraduationScore g = FourYearGraduationScore(c);
                lines << QStringLiteral("%1 %2 %3").arg(c.student.id, g.score, g.rating);
            }
            return lines;
        };
        const OperatorCondition director(OperatorScope::All, QString());
        const OperatorCondition teacher(OperatorScope::Own, "102001");
        const OperatorCondition other(OperatorScope::Own, "102002");
        const auto grade = [&](const OperatorCondition& op) {
            return HealthCards::forGrade(conn, 2020, QString(), {}, op);
        };
        QCOMPARE(scores(grade(director)),
                 QStringList({"20001 60.32 及格", "20002 82.50 良好", "20003 70.83 及格"}));
        // 102001 sees only 20001's year 4, and the score is empty. A card with year 4 alone in
        // graduationScore gets a number (65.5 / 2 = 32.75), so withheld years are kept apart from
        // missing ones.
        QCOMPARE(scores(grade(teacher)),
                 QStringList({"20001  ", "20002 82.50 良好", "20003 70.83 及格"}));
        // The teacher's card of 20002 lacks the unrated 102002 row, and 20003's rated 0 shows as
        // "1:0/".
        QCOMPARE(cardLines(*grade(teacher)),
                 QStringList({"20001 4:65.5/", "20002 1:70/ 2:80/ 3:90/ 4:85/",
                              "20003 1:0/ 2:80/ 3:90/ 4:85/"}));
        // Without a year-4 row there is no score, as for everyone.
        QCOMPARE(scores(grade(other)), QStringList({"20001  "}));
        const QStringList listed = {"20002", "20001"};
        // forStudents keeps the listed order, 20002 before 20001, and withholds in the same way.
        QCOMPARE(scores(HealthCards::forStudents(conn, 2020, listed, teacher)),
                 QStringList({"20002 82.50 良好", "20001  "}));
        QCOMPARE(scores(HealthCards::forStudents(conn, 2020, listed, director)),
                 QStringList({"20002 82.50 良好", "20001 60.32 及格"}));
    }

    // of takes (item, rating, count) triples. Items and known ratings come in a fixed order, not
    // input order. Ratings outside that order follow them, here 另类 then 一般, and only ratings that
    // occur get a column.
    void crossTable()
    {
        // The union's rows come in no order; 2 lines for one cell are summed.
        const RatingCrossTable t = RatingCrossTable::of({{"跳远", "及格", 3},
                                                         {" 总评价 ", "良好", 4},
                                                         {"BMI", "正常体重", 5},
                                                         {"1000米", "优秀", 1},
                                                         {"坐位体前屈", "不及格", 2},
                                                         {"50米", "及格", 6},
                                                         {"800米", "较低体重", 1},
                                                         {"BMI", "肥    胖", 1},
                                                         {"BMI", "超    重", 2},
                                                         {"肺活量", "优秀", 7},
                                                         {"仰卧起坐", "良好", 1},
                                                         {"引体向上", "及格", 2},
                                                         {"跳远", "另类", 1},
                                                         {"跳远", "及格", 2},
                                                         {"跳远", "一般", 1},
                                                         {" 总评价 ", "营养不良", 1}});
        QCOMPARE(t.items, QStringList({"坐位体前屈", "引体向上", "仰卧起坐", "跳远", "肺活量",
                                       "BMI", "800米", "50米", "1000米", " 总评价 "}));
        QCOMPARE(t.ratings, QStringList({"优秀", "良好", "及格", "不及格", "正常体重", "较低体重",
                                         "超    重", "肥    胖", "营养不良", "另类", "一般"}));
        // cells is indexed [item][rating column]. 跳远's 及格 is 3 + 2 = 5. Its 优秀 (column 0) has no
        // line, so the cell is empty rather than 0. Column 9 is 另类.
        const qsizetype jump = t.items.indexOf("跳远");
        QCOMPARE(t.cells[jump][2], std::optional<qint64>(5));
        QCOMPARE(t.cells[jump][0], std::optional<qint64>());
        QCOMPARE(t.cells[jump][9], std::optional<qint64>(1));
        // Row totals add a row's cells: 跳远 5 + 1 + 1 = 7, BMI 5 + 1 + 2 = 8, and the last row,
        // 总评价, 4 + 1 = 5.
        QCOMPARE(t.totals[jump], qint64(7));
        QCOMPARE(t.totals[t.items.indexOf("BMI")], qint64(8));
        QCOMPARE(t.totals.last(), qint64(5));

        // Two items rated 优秀 and 及格 only: two rating columns.
        const RatingCrossTable two =
            RatingCrossTable::of({{"跳远", "及格", 3}, {"肺活量", "优秀", 2}, {"跳远", "优秀", 1}});
        // With only 优秀 and 及格 present, the columns keep the fixed order, 优秀 before 及格, although 及格
        // came first in the input.
        QCOMPARE(two.ratings, QStringList({"优秀", "及格"}));
        QCOMPARE(two.items, QStringList({"跳远", "肺活量"}));
        // 肺活量 has no 及格 line, so its cell is empty. The totals are 跳远 3 + 1 = 4 and 肺活量 2.
        QCOMPARE(two.cells[1][1], std::optional<qint64>());
        QCOMPARE(two.totals, QList<qint64>({4, 2}));

        // No input gives no rows, columns or cells.
        const RatingCrossTable empty = RatingCrossTable::of({});
        QVERIFY(empty.items.isEmpty() && empty.ratings.isEmpty() && empty.cells.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHealthCards)
#include "tst_health_cards.moc"
