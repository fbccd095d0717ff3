/*
 * Tests the generation engine directly on test databases: GenerateScoreRows, RosterKeysOfTerm and
 * CountTerm, on SQLite and, when a server is reachable, on PostgreSQL, and on both the batched and
 * per-row paths. Each slot creates a schema, writes categories (BZB), students (XSB) and roster
 * rows (HMCB) through the Term helper, and calls generate() with a list of roster keys. The three
 * score tables CJB, RCCJB and BXCQCJB are then read back as "a|b|c" strings, so whole rows, keys
 * included, are compared. pathsAgree builds the same large fixture twice and requires both paths
 * to leave identical tables.
 */
#include "data/course_rules.h"
#include "data/data_module.h"
#include "engine/record_keys.h"
#include "engine/roster_placement.h"
#include "engine/term_generation.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "term_fixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Binds the values by position. On a failed prepare or exec it logs the statement with the
// driver's error and returns false, so a QVERIFY around it shows which statement failed.
bool exec(QSqlDatabase db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Every row of the statement, each "a|b|c" (NULL written as "∅").
QStringList rows(QSqlDatabase db, const QString& sql, const QVariantList& binds = {})
{
    // A failed statement gives a one-element list "error: ..."; any comparison then fails with the
    // driver's message in it.
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    QStringList out;
    if (!q.exec())
        return {QStringLiteral("error: ") + q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                cells << QStringLiteral("∅");
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                cells << QString::number(v.toDouble());
            else
                cells << v.toString();
        }
        out << cells.join(u'|');
    }
    return out;
}

// A failed count reads as 0, because the error line does not parse as a number.
int count(QSqlDatabase db, const QString& table)
{
    const QStringList r = rows(db, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return r.value(0).toInt();
}

// The three score tables whole, every column, in key order.
QStringList scoreTables(QSqlDatabase db)
{
    QStringList out;
    // All three tables in one list, so a single comparison shows whether a run wrote anything.
    for (const char* t : {"CJB", "RCCJB", "BXCQCJB"})
        out << rows(db, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(QLatin1String(t)));
    return out;
}

// A small term written row by row.
class Term
{
public:
    explicit Term(QSqlDatabase db) : m_db(db) {}
    // KB and SSNJ are fixed. mark goes into the Mark column, njbz is the grade mark and bz the
    // weight. In these tests "1" marks a course category, "2" a fitness weight and "3" attendance.
    bool category(int id, const QString& name, const QString& mark, const QString& njbz, double bz)
    {
        return exec(m_db,
                    "INSERT INTO BZB (ID, KB, NR, BZ, SSNJ, Mark, NJBZ) VALUES (?, '基础课', ?, ?, "
                    "'1-4年级', ?, ?)",
                    {id, name, bz, mark, njbz});
    }
    // The sex is a QVariant, so a null value can be stored (S3 below).
    bool student(const QString& xh, const QString& name, const QVariant& sex)
    {
        return exec(m_db, "INSERT INTO XSB (ID, XM, XB) VALUES (?, ?, ?)", {xh, name, sex});
    }
    // A saved roster row of the term; `term` and `year` as the class gave them.
    bool roster(const QString& key, const QString& xh, const QString& name, int teacher,
                const QString& keys, const QString& names, int lbid, const QVariant& njbz, int term,
                int year, const QString& className = QStringLiteral("体育1班"))
    {
        return exec(m_db,
                    "INSERT INTO HMCB (ID, XH, XSXM, XZBID, XZBMC, KCBZID, KCMC, XQ, XN, JSID, "
                    "JSXM, LBID, NJBZ) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, '教师', ?, ?)",
                    {key, xh, name, className, keys, names, term, year, teacher, lbid, njbz});
    }

private:
    QSqlDatabase m_db;
};

// Collects the arguments into a GenerationRequest and runs it on the database's own connection and
// dialect.
GenerationResult generate(TestDatabase& db, const QString& term, const QStringList& keys,
                          std::optional<FitnessItems> items, bool perRow)
{
    GenerationRequest request;
    request.term = term;
    request.rosterKeys = keys;
    request.items = std::move(items);
    request.perRow = perRow;
    return GenerateScoreRows(db.dm().DBConn(), db.dm().dialect(), request);
}

// In rules(), the male S1 gets -1 in TJPJ, the female S2 gets -1 in BBPJ, and S3 with no sex gets
// neither.
FitnessItems stepTestAndRuns()
{
    FitnessItems items;
    items.items.insert(QStringLiteral("RTJ1"), true); // 台阶实验, men's group
    items.items.insert(QStringLiteral("RBB"), true);  // 800米跑, women's group
    return items;
}

} // namespace

class TestTermGeneration : public QObject
{
    Q_OBJECT

private:
    // Four rows at most: SQLite batched and per-row, and PostgreSQL for each path only when a
    // server is available; the names read like "sqlite/batched".
    void addPathRows()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<bool>("perRow");
        for (bool perRow : {false, true}) {
            const char* path = perRow ? "per-row" : "batched";
            QTest::newRow(qPrintable(QStringLiteral("sqlite/%1").arg(QLatin1String(path))))
                << Dialect::Kind::SQLite << perRow;
            if (TestDatabase::postgresAvailable())
                QTest::newRow(qPrintable(QStringLiteral("postgresql/%1").arg(QLatin1String(path))))
                    << Dialect::Kind::PostgreSQL << perRow;
        }
    }

private Q_SLOTS:
    // The rules of one run, case by case, on both paths.
    void rules_data() { addPathRows(); }
    void rules()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(bool, perRow);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlDatabase c = db.dm().DBConn();
        Term t(c);
        // Fitness weight 0.3 for 1A and 0.2 for 1B; attendance weight 0.2 for 1A and 1.0 for grade
        // mark 34; category 10 is the only course.
        QVERIFY(t.category(1, "体标测验", "2", "1A", 0.3));
        QVERIFY(t.category(2, "体标测验", "2", "1B", 0.2));
        QVERIFY(t.category(3, "出勤与表现", "3", "1A", 0.2));
        QVERIFY(t.category(10, "篮球", "1", "1A", 0.3));
        QVERIFY(t.category(12, "出勤与表现", "3", "34", 1.0));
        const QString keys = QStringLiteral("10;1;");
        const QString names = QStringLiteral("篮球;体标测验;");
        QVERIFY(t.student("S1", "甲", "男"));
        QVERIFY(t.student("S2", "乙", "女"));
        // A null string as sex: this student's fitness row gets no sex and no item marker.
        QVERIFY(t.student("S3", "丙", QVariant(QMetaType(QMetaType::QString))));
        QVERIFY(t.student("S4", "丁", "男"));
        QVERIFY(t.student("S5", "戊", "女"));
        QVERIFY(t.student("S6", "己", "男"));
        QVERIFY(t.student("S7", "庚", "女"));
        // The apostrophe checks that names reach the score tables intact on both paths.
        QVERIFY(t.student("S8", "O'Brien", "男"));
        QVERIFY(t.student("S9", "辛", "男"));
        // S5: a fitness row of 2006 from another teacher in this term; S6: in the other term.
        QVERIFY(exec(c, "INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XQ, XN) VALUES "
                        "('102009.200509.0001', 'S5', '旧名', '女', 102009, 200509, 2006), "
                        "('102009.200603.0001', 'S6', '旧名', '男', 102009, 200603, 2006)"));
        const int a = 102001;
        const int b = 102002;
        QVERIFY(t.roster("102001.200509.0001", "S1", "甲", a, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0002", "S2", "乙", a, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0003", "S3", "丙", a, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0004", "S4", "丁", a, keys, names, 3, "1B", 200509, 2006));
        QVERIFY(
            t.roster("102002.200509.0001", "S5", "新名", b, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(
            t.roster("102002.200509.0002", "S6", "新名", b, keys, names, 3, "1A", 200509, 2006));
        // S7's class lists only the attendance category 12, so its daily row is the attendance
        // placeholder rather than a course.
        QVERIFY(t.roster("102002.200509.0003", "S7", "庚", b, "12;", "出勤与表现;", 12, "34",
                         200509, 2006));
        QVERIFY(
            t.roster("102002.200509.0004", "S8", "O'Brien", b, keys, names, 3, "1A", 200509, 2006));
        // S9 twice in one class: one set of score rows.
        QVERIFY(t.roster("102002.200509.0005", "S9", "辛", b, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102002.200509.0006", "S9", "辛", b, keys, names, 3, "1A", 200509, 2006));
        QStringList all;
        QString error;
        // Empty filters return every roster key of the term: the ten rows above.
        QVERIFY(
            RosterKeysOfTerm(c, db.dm().dialect(), "200509", QString(), QString(), all, &error));
        QCOMPARE(all.size(), 10);

        // A director's run over both teachers' rows.
        const GenerationResult first = generate(db, " 200509 ", all, stepTestAndRuns(), perRow);
        QVERIFY2(first.ok, qPrintable(first.reason()));
        // Autumn term 200509 belongs to year 2006.
        QCOMPARE(first.year, 2006);
        QCOMPARE(first.roster, 10);
        QCOMPARE(first.fitness, 7); // S1-S4, S7, S8, S9 (S5 and S6 have theirs)
        QCOMPARE(first.daily, 9);   // 篮球 for eight students, the placeholder for S7
        QCOMPARE(first.attendance, 9);
        QCOMPARE(first.updated, 1); // S5's row of this term

        // Item marker columns of CJB; a marked item shows -1 and any other stays null.
        const QString markers = QStringLiteral("TJPJ, QMPJ, BBPJ, TYPJ, WSPJ, YWPJ, YTPJ");
        // Each fitness row takes its roster row's key, and S4 (1B) gets weight 0.2 instead of 0.3.
        QCOMPARE(rows(c, "SELECT ID, XN, XQ, JSID, BZ, MS, DJ, TBDF, XB, " + markers +
                             " FROM CJB WHERE XH IN ('S1', 'S2', 'S3', 'S4') ORDER BY XH"),
                 QStringList(
                     {"102001.200509.0001|2006|200509|102001|0.3|否|不及格|0|男|-1|∅|∅|∅|∅|∅|∅",
                      "102001.200509.0002|2006|200509|102001|0.3|否|不及格|0|女|∅|∅|-1|∅|∅|∅|∅",
                      "102001.200509.0003|2006|200509|102001|0.3|否|不及格|0|∅|∅|∅|∅|∅|∅|∅|∅",
                      "102001.200509.0004|2006|200509|102001|0.2|否|不及格|0|男|-1|∅|∅|∅|∅|∅|∅"}));
        // Another teacher's row of the year: refreshed in this term, left alone in the other.
        QCOMPARE(rows(c, "SELECT ID, XSXM FROM CJB WHERE XH IN ('S5', 'S6') ORDER BY XH"),
                 QStringList({"102009.200509.0001|新名", "102009.200603.0001|旧名"}));
        // The apostrophe survives in the stored name.
        QCOMPARE(rows(c, "SELECT XSXM FROM CJB WHERE XH='S8'"), QStringList{"O'Brien"});
        // S9's two roster rows in one class give a single fitness row.
        QCOMPARE(rows(c, "SELECT COUNT(*) FROM CJB WHERE XH='S9'"), QStringList{"1"});
        // 篮球;体标测验; gives one daily row; the placeholder class one 出勤与表现 row.
        QCOMPARE(rows(c, "SELECT ID, LBID, KCMC, DF, CJ, NJBZ FROM RCCJB WHERE XH IN ('S1', 'S7') "
                         "ORDER BY XH"),
                 QStringList({"102001.200509.0001|10|篮球|0|∅|1A",
                              "102002.200509.0003|12|出勤与表现|0|∅|34"}));
        // Attendance: weight of the grade mark, 0 where there is none (1B).
        QCOMPARE(rows(c, "SELECT XH, CJ, BZ, DF FROM BXCQCJB WHERE XH IN ('S1', 'S4', 'S7') "
                         "ORDER BY XH"),
                 QStringList({"S1|100|0.2|20", "S4|100|0|0", "S7|100|1|100"}));
        // Keys in each class teacher's range, in roster order.
        QCOMPARE(rows(c, "SELECT ID FROM BXCQCJB WHERE JSID=102002 ORDER BY ID").join(u' '),
                 QStringLiteral("102002.200509.0001 102002.200509.0002 102002.200509.0003 "
                                "102002.200509.0004 102002.200509.0005"));

        // The same run again adds nothing.
        const QStringList before = scoreTables(c);
        // Same keys, term without spaces: every count is zero and the tables match byte for byte.
        const GenerationResult second = generate(db, "200509", all, stepTestAndRuns(), perRow);
        QVERIFY2(second.ok, qPrintable(second.reason()));
        QCOMPARE(second.fitness + second.daily + second.attendance + second.updated, 0);
        QCOMPARE(scoreTables(c), before);

        // Fitness weight: the first character's row when the mark has none; 0 when neither.
        QVERIFY(exec(c, "DELETE FROM BZB WHERE ID=2"));
        QVERIFY(t.student("S10", "壬", "男"));
        QVERIFY(t.student("S11", "癸", "男"));
        QVERIFY(t.roster("102001.200509.0005", "S10", "壬", a, keys, names, 3, "1B", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0006", "S11", "癸", a, keys, names, 3, "X", 200509, 2006));
        const GenerationResult weights =
            generate(db, "200509", {"102001.200509.0005", "102001.200509.0006"},
                     PresetFitnessItems(), perRow);
        QVERIFY2(weights.ok, qPrintable(weights.reason()));
        // S10 (1B) takes 0.3 from the 1A row; S11 (X) finds no row and gets 0.
        QCOMPARE(rows(c, "SELECT XH, BZ FROM CJB WHERE XH IN ('S10', 'S11') ORDER BY XH"),
                 QStringList({"S10|0.3", "S11|0"}));

        // A spring term belongs to its own calendar year; without items no fitness row.
        QVERIFY(t.roster("102001.200503.0001", "S1", "甲", a, keys, names, 3, "1A", 200503, 2005));
        const GenerationResult spring =
            generate(db, "200503", {"102001.200503.0001"}, PresetFitnessItems(), perRow);
        QVERIFY2(spring.ok, qPrintable(spring.reason()));
        // Spring term 200503 gets year 2005; the male S1 is marked in QMPJ, not BBPJ.
        QCOMPARE(rows(c, "SELECT ID, XN, QMPJ, BBPJ FROM CJB WHERE XQ=200503"),
                 QStringList{"102001.200503.0001|2005|-1|∅"});
    }

    // A roster row corrected after its rows were made: a new grade mark (S1 untyped, S2 typed),
    // a new category only (S3); S4 is placed with two teachers and keeps both sets of rows.
    void correctedPlacement_data() { addPathRows(); }
    void correctedPlacement()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(bool, perRow);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlDatabase c = db.dm().DBConn();
        Term t(c);
        // Category 4 gives 1B attendance weight 0.25; category 6 is a second 1A attendance
        // category with the same 0.2.
        QVERIFY(t.category(1, "体标测验", "2", "1A", 0.3));
        QVERIFY(t.category(2, "体标测验", "2", "1B", 0.2));
        QVERIFY(t.category(3, "出勤与表现", "3", "1A", 0.2));
        QVERIFY(t.category(4, "出勤与表现", "3", "1B", 0.25));
        QVERIFY(t.category(6, "出勤与表现", "3", "1A", 0.2));
        QVERIFY(t.category(10, "篮球", "1", "1A", 0.3));
        // Only category 10 is a course, so the first run makes one daily row per roster row: 5 for
        // five rows.
        const QString keys = QStringLiteral("10;1;3;");
        const QString names = QStringLiteral("篮球;体标测验;出勤与表现;");
        for (const char* xh : {"S1", "S2", "S3", "S4"})
            QVERIFY(t.student(xh, xh, "男"));
        const int a = 102001;
        const int b = 102002;
        QVERIFY(t.roster("102001.200509.0001", "S1", "S1", a, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0002", "S2", "S2", a, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0003", "S3", "S3", a, keys, names, 3, "1A", 200509, 2006));
        QVERIFY(t.roster("102001.200509.0004", "S4", "S4", a, keys, names, 3, "1A", 200509, 2006));
        // S4 is on two teachers' rosters, so each teacher keeps a full set of rows.
        QVERIFY(t.roster("102002.200509.0001", "S4", "S4", b, keys, names, 3, "1A", 200509, 2006));
        QStringList all;
        QString error;
        QVERIFY(
            RosterKeysOfTerm(c, db.dm().dialect(), "200509", QString(), QString(), all, &error));
        const GenerationResult first = generate(db, "200509", all, stepTestAndRuns(), perRow);
        QVERIFY2(first.ok, qPrintable(first.reason()));
        QCOMPARE(first.daily, 5);
        QCOMPARE(first.attendance, 5);
        QCOMPARE(first.removed, 0);

        // S2's teacher typed a daily mark, a deduction and a height.
        QVERIFY(exec(c, "UPDATE RCCJB SET CJ=80, DF=24 WHERE XH='S2'"));
        QVERIFY(exec(c, "UPDATE BXCQCJB SET JF=5, DF=19 WHERE XH='S2'"));
        QVERIFY(exec(c, "UPDATE CJB SET SG=170 WHERE XH='S2'"));
        // The corrections.
        QVERIFY(exec(c, "UPDATE HMCB SET NJBZ='1B', LBID=4 WHERE XH IN ('S1', 'S2')"));
        QVERIFY(exec(c, "UPDATE HMCB SET LBID=6 WHERE XH='S3'"));

        // Before the new run the old rows count as duplicates; two teachers' rows do not.
        TermCounts counts;
        QVERIFY2(CountTerm(c, db.dm().dialect(), "200509", QString(), counts, &error),
                 qPrintable(error));
        // Rows still under the old grade mark or category count as duplicates of the corrected
        // roster row.
        QCOMPARE(counts.dailyDuplicates, 2);      // S1, S2
        QCOMPARE(counts.attendanceDuplicates, 3); // S1, S2, S3

        const GenerationResult second = generate(db, "200509", all, stepTestAndRuns(), perRow);
        QVERIFY2(second.ok, qPrintable(second.reason()));
        QCOMPARE(second.daily, 2);      // S1 and S2 under 1B
        QCOMPARE(second.attendance, 3); // S1, S2 under 1B; S3 under category 6
        QCOMPARE(second.removed, 3);    // S1's daily and attendance rows, S3's attendance row
        QCOMPARE(second.moved, 2);      // S1's and S3's fitness rows
        QStringList kept;
        for (const StaleScoreRow& s : second.kept)
            kept << s.text();
        // Each kept row reads student, category and typed value; the fitness row has no value.
        QCOMPARE(kept, QStringList({"S2 篮球 80", "S2 出勤与表现 100", "S2 体标测验"}));
        QVERIFY(KeptStaleRowsText(second.kept).contains("S2 篮球 80"));

        // S1's old 1A daily row is gone and S2's typed 80 stays beside its new 1B row; S4's two
        // rows belong to two teachers.
        QCOMPARE(rows(c, "SELECT XH, LBID, NJBZ, CJ FROM RCCJB ORDER BY XH, NJBZ, JSID"),
                 QStringList({"S1|10|1B|∅", "S2|10|1A|80", "S2|10|1B|∅", "S3|10|1A|∅", "S4|10|1A|∅",
                              "S4|10|1A|∅"}));
        QCOMPARE(rows(c, "SELECT XH, LBID, NJBZ, BZ, JF FROM BXCQCJB ORDER BY XH, NJBZ, JSID"),
                 QStringList({"S1|4|1B|0.25|∅", "S2|3|1A|0.2|5", "S2|4|1B|0.25|∅", "S3|6|1A|0.2|∅",
                              "S4|3|1A|0.2|∅", "S4|3|1A|0.2|∅"}));
        // Moved fitness rows take the new category and weight (S1: 4, 1B, 0.2; S3: 6). S2's row,
        // which has a typed height, stays under 3 and 1A.
        QCOMPARE(rows(c, "SELECT XH, LBID, NJBZ, BZ FROM CJB ORDER BY XH"),
                 QStringList({"S1|4|1B|0.2", "S2|3|1A|0.3", "S3|6|1A|0.3", "S4|3|1A|0.3"}));

        // Only S2's typed rows remain as duplicates; a third run changes nothing.
        QVERIFY(CountTerm(c, db.dm().dialect(), "200509", QString(), counts, &error));
        // Only S2's kept daily and attendance rows remain as duplicates after the second run.
        QCOMPARE(counts.dailyDuplicates, 1);
        QCOMPARE(counts.attendanceDuplicates, 1);
        const QStringList before = scoreTables(c);
        const GenerationResult third = generate(db, "200509", all, stepTestAndRuns(), perRow);
        QVERIFY2(third.ok, qPrintable(third.reason()));
        QCOMPARE(third.removed + third.moved + third.daily + third.attendance, 0);
        // The kept rows are reported again on every run, though nothing is written.
        QCOMPARE(third.kept.size(), 3);
        QCOMPARE(scoreTables(c), before);
    }

    // Every refusal is made before anything is written, names included.
    void refusals_data() { addPathRows(); }
    void refusals()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(bool, perRow);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlDatabase c = db.dm().DBConn();
        Term t(c);
        QVERIFY(t.category(1, "体标测验", "2", "1A", 0.3));
        QVERIFY(t.category(10, "篮球", "1", "1A", 0.3));
        QVERIFY(t.category(3, "出勤与表现", "3", "1A", 0.2));
        QVERIFY(t.student("S1", "甲", "男"));
        // S1's existing fitness row carries the old name, so any write would show as a changed
        // XSXM.
        QVERIFY(exec(c, "INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XQ, XN) VALUES "
                        "('102001.200509.0001', 'S1', '旧名', '男', 102001, 200509, 2006)"));
        const int a = 102001;
        // S1 renamed on the roster, so a run that went ahead would refresh his name.
        QVERIFY(t.roster("102001.200509.0001", "S1", "新名", a, "10;1;", "篮球;体标测验;", 3, "1A",
                         200509, 2006));
        // Each roster row below carries one fault: an unknown student; fewer course keys than
        // names in class "乙班"; year 2007 in term 200509; a five-digit teacher number; and a course
        // name too long for the daily table.
        QVERIFY(t.roster("102001.200509.0002", "NOPE", "无", a, "10;1;", "篮球;体标测验;", 3, "1A",
                         200509, 2006));
        QVERIFY(t.roster("102001.200509.0003", "S1", "甲", a, "10;", "篮球;体标测验;", 3, "1A",
                         200509, 2006, "乙班"));
        QVERIFY(t.roster("102001.200509.0004", "S1", "甲", a, "10;1;", "篮球;体标测验;", 3, "1A",
                         200509, 2007));
        QVERIFY(t.roster("10200.200509.0005", "S1", "甲", 10200, "10;1;", "篮球;体标测验;", 3, "1A",
                         200509, 2006));
        QVERIFY(t.roster("102001.200509.0006", "S1", "甲", a, "10;", "一二三四五六七八九十一;", 3,
                         "1A", 200509, 2006));
        const QStringList before = scoreTables(c);

        struct Case
        {
            QString key;
            QString text;
        };
        const Case cases[] = {
            {"102001.200509.0002", MissingStudentText("NOPE")},
            {"102001.200509.0003", UnequalCourseListsText("乙班")},
            {"102001.200509.0004", RosterTermMismatchText("102001.200509.0004", "200509")},
            {"10200.200509.0005",
             "名册记录10200.200509.0005的教师编号10200不是六位数字，不能生成记录索引号!"},
            {"102001.200509.0006",
             "课程名称\"一二三四五六七八九十一\"超过日常成绩表的20个字节,不能生成!"},
            {"102001.200509.0099", "名册中没有索引号为102001.200509.0099的记录!"},
        };
        // Each faulty key is paired with S1's valid key; the run is refused as a whole and S1's
        // name is not refreshed.
        for (const Case& k : cases) {
            const GenerationResult r =
                generate(db, "200509", {"102001.200509.0001", k.key}, PresetFitnessItems(), perRow);
            QVERIFY(!r.ok);
            QCOMPARE(r.reason(), k.text);
            // The problem names the roster key it came from, including a key with no roster row at
            // all.
            QCOMPARE(r.problems.value(0).rosterKey, k.key);
            QCOMPARE(scoreTables(c), before);
        }
        // Missing students are listed, up to ten.
        QStringList many = {"102001.200509.0001"};
        // Twelve unknown students X0 to X11 at serials 0010 to 0021; with S1 first, the problems
        // stop at ten and the last is X9.
        for (int i = 0; i < 12; ++i) {
            const QString key =
                QStringLiteral("102001.200509.%1").arg(10 + i, 4, 10, QLatin1Char('0'));
            QVERIFY(t.roster(key, QStringLiteral("X%1").arg(i), "无", a, "10;1;", "篮球;体标测验;",
                             3, "1A", 200509, 2006));
            many << key;
        }
        const GenerationResult missing = generate(db, "200509", many, PresetFitnessItems(), perRow);
        QCOMPARE(missing.problems.size(), 10);
        QCOMPARE(missing.problems.last().text, MissingStudentText("X9"));
        QCOMPARE(scoreTables(c), before);

        // A malformed term, and the serials of a teacher used up.
        QCOMPARE(generate(db, "200507", {"102001.200509.0001"}, std::nullopt, perRow).reason(),
                 TermRefusalText());
        // A daily row already at serial 9999 leaves teacher 102001 no four-digit serial in 200509,
        // so the run stops before writing.
        QVERIFY(exec(c, "INSERT INTO RCCJB (ID, XH, JSID, XQ, XN, LBID, NJBZ) VALUES "
                        "('102001.200509.9999', 'Z', 102001, 200509, 2006, 99, '1A')"));
        const GenerationResult full =
            generate(db, "200509", {"102001.200509.0001"}, PresetFitnessItems(), perRow);
        QVERIFY(!full.ok);
        QCOMPARE(full.reason(), SerialsExhaustedText("102001.200509"));
        // S1's old name is still in place and no attendance row exists.
        QCOMPARE(rows(c, "SELECT XSXM FROM CJB"), QStringList{"旧名"});
        QCOMPARE(count(c, "BXCQCJB"), 0);
    }

    // A term of every kind of class through both paths: every column of the three tables equal,
    // keys included; a second run of either adds nothing; the counts see no duplicate.
    void pathsAgree_data() { TestDatabase::addEngineRows(); }
    void pathsAgree()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // 2100 students; the fixture's other figures, 30 and 5, are passed to TermFixture::Build
        // as they stand.
        constexpr int kStudents = 2100;
        TestDatabase batched(engine);
        TestDatabase perRow(engine);
        QString error;
        // Both databases get the same fixture, so their tables can be compared column for column.
        for (TestDatabase* db : {&batched, &perRow}) {
            QVERIFY(db->createSchema());
            QVERIFY2(TermFixture::Build(db->dm().DBConn(), kStudents, 30, 5, &error),
                     qPrintable(error));
        }
        QStringList keys;
        QVERIFY(RosterKeysOfTerm(batched.dm().DBConn(), batched.dm().dialect(), "202609", QString(),
                                 QString(), keys, &error));
        // 2100 + 2100 / 50 = 2142 roster keys: some students have more than one roster row.
        QCOMPARE(keys.size(), kStudents + kStudents / 50);
        // Rows of the grid's order need not be key order.
        std::reverse(keys.begin(), keys.begin() + 300);

        const GenerationResult a = generate(batched, "202609", keys, PresetFitnessItems(), false);
        const GenerationResult b = generate(perRow, "202609", keys, PresetFitnessItems(), true);
        QVERIFY2(a.ok, qPrintable(a.reason()));
        QVERIFY2(b.ok, qPrintable(b.reason()));
        // 2100 - 210 = 1890 new fitness rows, and 105 rows of another teacher updated.
        QCOMPARE(a.fitness, kStudents - kStudents / 10);
        QCOMPARE(a.attendance, kStudents);
        QCOMPARE(a.updated, kStudents / 20); // this term's rows of another teacher, renamed
        QCOMPARE(QList<int>({a.fitness, a.daily, a.attendance, a.updated}),
                 QList<int>({b.fitness, b.daily, b.attendance, b.updated}));
        const QStringList tablesA = scoreTables(batched.dm().DBConn());
        const QStringList tablesB = scoreTables(perRow.dm().DBConn());
        QCOMPARE(tablesA.size(), tablesB.size());
        // Compared row by row, so a failure names the first differing row.
        for (qsizetype i = 0; i < tablesA.size(); ++i)
            QCOMPARE(tablesA[i], tablesB[i]);

        // Each database is run again on the other path, so each path must accept the other's
        // output as complete.
        for (auto [db, path] : {std::pair{&batched, true}, std::pair{&perRow, false}}) {
            const GenerationResult again =
                generate(*db, "202609", keys, PresetFitnessItems(), path);
            QVERIFY2(again.ok, qPrintable(again.reason()));
            QCOMPARE(again.fitness + again.daily + again.attendance + again.updated, 0);
            QCOMPARE(scoreTables(db->dm().DBConn()), tablesA);
        }
        TermCounts counts;
        QVERIFY(CountTerm(batched.dm().DBConn(), batched.dm().dialect(), "202609", QString(),
                          counts, &error));
        // mid(1) skips the term line. The attendance line is compared with itself here, and only
        // its start is checked below.
        QCOMPARE(
            counts.lines().mid(1),
            QStringList({QStringLiteral("roster rows=%1 students=%2 incomplete=0")
                             .arg(keys.size())
                             .arg(kStudents),
                         QStringLiteral("fitness rows=%1 missing=0 duplicates=0").arg(kStudents),
                         QStringLiteral("daily rows=%1 marked=0 duplicates=0 df_sum=0.00")
                             .arg(count(batched.dm().DBConn(), "RCCJB")),
                         counts.lines().at(4)}));
        QVERIFY(counts.lines().at(4).startsWith(
            QStringLiteral("attendance rows=%1 duplicates=0 without_daily=0 ").arg(kStudents)));
    }
};

QTEST_MAIN(TestTermGeneration)
#include "tst_term_generation.moc"
