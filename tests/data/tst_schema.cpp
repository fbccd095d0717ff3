/*
 * Exercises TFDM::CreateTablesAndKeys, which adds any missing tables, keys and indexes and records
 * each step's name and outcome in schemaSteps. The list is rebuilt on each call, which lets a
 * second call be checked on its own. Most tests run once per engine from
 * TestDatabase::addEngineRows and install a ScriptedInteraction to capture error messages. They
 * cover a full first build, a rerun that finds everything present, filling in only what was
 * dropped, widening old 32-bit key columns, stopping at the first failed table, column defaults
 * and constraints, and a query that differs by dialect. The stepsWith helper is the common way to
 * read the outcome of the latest call.
 */
#include "data/data_module.h"
#include "data/schema.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Keeps schemaSteps' order, so the result lists names in the order the steps ran.
QStringList stepsWith(const TFDM& dm, SchemaStep::Outcome outcome)
{
    QStringList names;
    for (const SchemaStep& s : dm.schemaSteps()) {
        if (s.outcome == outcome)
            names.append(s.name);
    }
    return names;
}
} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsEverythingOnceThenNothing_data() { TestDatabase::addEngineRows(); }
    void createsEverythingOnceThenNothing()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.isOpen());
        // Returns 1 when the pass succeeds and 0 when a table fails, as the test of the failed
        // table shows.
        QCOMPARE(db.dm().CreateTablesAndKeys(), 1);
        QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Failed), QStringList());
        // Taking mid(0, 28) and expecting size 28 checks that at least 28 steps were created.
        QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Created).mid(0, 28).size(), 28);
        // The first run must have exactly 60 steps, the same number the rerun reports as existing.
        QCOMPARE(int(db.dm().schemaSteps().size()), 28 + 32);
        // Every index that exists only through its statement was created.
        for (const char* ix : {"IX_HMCB", "IX1_HMCB", "IX_CJB", "IX1_CJB", "IX_RCCJB", "IX1_RCCJB",
                               "IX_BXCQCJB", "IX1_BXCQCJB", "ISFZB"})
            QVERIFY2(stepsWith(db.dm(), SchemaStep::Outcome::Created).contains(ix), ix);

        // The second pass must find all 60 steps present, create nothing and show no message. The
        // shared datasets must then open on the finished schema.
        QCOMPARE(db.dm().CreateTablesAndKeys(), 1);
        QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Created), QStringList());
        QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Failed), QStringList());
        QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Existed).size(), 60);
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(db.dm().OpenSharedDatasets());
    }

    void createsOnlyWhatIsMissing_data() { TestDatabase::addEngineRows(); }
    // SYB is dropped, and XZBB is replaced by a table spelled in lower case. Among the created
    // steps, only SYB may name a table; findTable tells table steps apart from key and index
    // steps.
    void createsOnlyWhatIsMissing()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("DROP TABLE SYB"));
        // A table spelled in lower case counts as present.
        QVERIFY(q.exec("DROP TABLE XZBB"));
        QVERIFY(q.exec("CREATE TABLE xzbb (ID INTEGER NOT NULL PRIMARY KEY, MC VARCHAR(30))"));

        QCOMPARE(db.dm().CreateTablesAndKeys(), 1);
        QStringList createdTables;
        for (const QString& name : stepsWith(db.dm(), SchemaStep::Outcome::Created)) {
            if (findTable(name))
                createdTables.append(name);
        }
        QCOMPARE(createdTables, QStringList{"SYB"});
        // Either outcome is accepted for PK_SYB, since an engine may build the key together with
        // the table.
        QVERIFY(stepsWith(db.dm(), SchemaStep::Outcome::Created).contains("PK_SYB") ||
                stepsWith(db.dm(), SchemaStep::Outcome::Existed).contains("PK_SYB"));
    }

    // Keys built from a teacher number times 10000 need 64 bits: a new database has them, an
    // older one is widened by the add-missing-tables pass.
    void operatorRangedKeysAre64Bit_data() { TestDatabase::addEngineRows(); }
    // 302001 × 10000 + 1 = 3020010001, which is above 2147483647, the largest 32-bit signed value.
    // Such keys therefore need 64-bit columns.
    void operatorRangedKeysAre64Bit()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        // These inserts run twice: first against the fresh schema, then against the rebuilt
        // old-style one.
        const QStringList inserts = {"INSERT INTO XZBB (ID) VALUES (3020010001)",
                                     "INSERT INTO HMCB (ID, XZBID) VALUES ('a', 3020010001)",
                                     "INSERT INTO FLWJB (ID) VALUES (3020010001)"};
        for (const QString& sql : inserts)
            QVERIFY2(q.exec(sql), qPrintable(sql + ": " + q.lastError().text()));

        // A database made with 32-bit columns, one table missing.
        for (const char* sql :
             {"DROP TABLE XZBB", "DROP TABLE HMCB", "DROP TABLE FLWJB",
              "CREATE TABLE XZBB (ID INTEGER NOT NULL PRIMARY KEY, MC VARCHAR(30))",
              "CREATE TABLE HMCB (ID VARCHAR(18) NOT NULL PRIMARY KEY, XH VARCHAR(15), XZBID "
              "INTEGER, JSID INTEGER, XQ INTEGER)"})
            QVERIFY2(q.exec(sql), sql);
        // The pass recreates the dropped FLWJB and widens the INTEGER columns. Only PostgreSQL is
        // checked for Widened steps, which must be exactly HMCB.XZBID and XZBB.ID, in that order.
        // On every engine the repeated inserts must then succeed.
        QCOMPARE(db.dm().CreateTablesAndKeys(), 1);
        QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Failed), QStringList());
        if (engine == Dialect::Kind::PostgreSQL)
            QCOMPARE(stepsWith(db.dm(), SchemaStep::Outcome::Widened),
                     (QStringList{"HMCB.XZBID", "XZBB.ID"}));
        for (const QString& sql : inserts)
            QVERIFY2(q.exec(sql), qPrintable(sql + ": " + q.lastError().text()));
        QVERIFY(q.exec("SELECT XZBID FROM HMCB"));
        QVERIFY(q.next());
        // The value is read back whole, which proves the column was not truncated to 32 bits.
        QCOMPARE(q.value(0).toLongLong(), Q_INT64_C(3020010001));
    }

    void aFailedTableStopsTheRest_data() { TestDatabase::addEngineRows(); }
    // No createSchema is called here, so this CreateTablesAndKeys call is the first build.
    void aFailedTableStopsTheRest()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QSqlQuery q(db.dm().DBConn());
        // A view is not a table, so CJB counts as missing and its creation fails.
        QVERIFY(q.exec("CREATE VIEW CJB AS SELECT 1 AS ID"));
        // One failed table makes the whole call return 0.
        QCOMPARE(db.dm().CreateTablesAndKeys(), 0);
        QCOMPARE(ui.messageTexts(), QStringList{"创建成绩表失败!\r\n请检查数据库..."});
        // The failure must be reported with message kind 1.
        QCOMPARE(ui.messages[0].kind, 1);
        // CJB is the last recorded step, so nothing after the failed table was attempted.
        QCOMPARE(db.dm().schemaSteps().back().name, QString("CJB"));
        // zblbb must exist and cpgz must not, which shows that tables before CJB were created and
        // those after it were not.
        QVERIFY(!db.dm().DBConn().tables().contains("cpgz", Qt::CaseInsensitive));
        QVERIFY(db.dm().DBConn().tables().contains("zblbb", Qt::CaseInsensitive));
    }

    void operatorKeyDefaultAndUniqueness_data() { TestDatabase::addEngineRows(); }
    void operatorKeyDefaultAndUniqueness()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        // Inserting without an ID relies on the column default, which is expected to be 501001.
        QVERIFY(q.exec("INSERT INTO CZYB (JSXM) VALUES ('甲')"));
        QVERIFY(q.exec("SELECT ID FROM CZYB"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 501001);
        // A second insert without an ID would repeat 501001, and the column's uniqueness refuses
        // it.
        QVERIFY(!q.exec("INSERT INTO CZYB (JSXM) VALUES ('乙')"));
        // Bonus columns default to 0; the identity column numbers itself.
        QVERIFY(q.exec("INSERT INTO CJB (ID) VALUES ('x')"));
        QVERIFY(q.exec("SELECT SGTZCJ FROM CJB"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 0.0);
        QVERIFY(q.exec("INSERT INTO CSXMB (BJBH) VALUES ('1')"));
        QVERIFY(q.exec("INSERT INTO CSXMB (BJBH) VALUES ('2')"));
        QVERIFY(q.exec("SELECT ID FROM CSXMB ORDER BY ID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void gradeCategoryQueryPerDialect_data() { TestDatabase::addEngineRows(); }
    void gradeCategoryQueryPerDialect()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // The dialect decides how the second character of BM is extracted: Substring on
        // PostgreSQL, substr elsewhere.
        const QString sql = db.dm().gradeCategorySql();
        QVERIFY(sql.contains(engine == Dialect::Kind::PostgreSQL ? "Substring(BM,2,1)"
                                                                 : "substr(BM,2,1)"));
        QSqlQuery q(db.dm().DBConn());
        int id = 0;
        for (const char* bm : {"1", "1A", "12", "2B", "34"}) {
            // Prepared again on each pass, with the two values bound positionally in column order.
            q.prepare("INSERT INTO NJB (ID, BM) VALUES (?, ?)");
            q.addBindValue(++id);
            q.addBindValue(QString::fromLatin1(bm));
            QVERIFY2(q.exec(), bm);
        }
        QVERIFY(q.exec(sql));
        QStringList found;
        while (q.next())
            found.append(q.value("BM").toString());
        // Sorted because the query's row order is not what is being checked. The expected set
        // keeps codes whose second character is missing or a letter ("1", "1A", "2B") and drops
        // those whose second character is a digit ("12", "34").
        found.sort();
        QCOMPARE(found, (QStringList{"1", "1A", "2B"}));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
