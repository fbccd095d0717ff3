/*
 * Checks how mark changes turn into scores and how term marks are loaded into the daily table
 * RCCJB and the attendance table BXCQCJB. The hook cases open a Dataset over one table, install
 * the Marks hooks, change a field and read the recomputed DF; in the daily case, updateBatch then
 * writes it to the table. The load cases feed LoadTermMarks a Sheet, or LoadTermMarksFile a
 * workbook, and check the refusals, the change count and what was stored; a load refused for any
 * row writes nothing. Each case gets a fresh schema and keeps a TestEnvironment alive for its
 * duration, and most run on SQLite and, when reachable, PostgreSQL.
 */
#include "core/spreadsheet.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/mark_scores.h"
#include "engine/marks_loader.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Runs one statement on the test connection and logs the SQL with the driver's error on failure,
// so a failing QVERIFY(exec(...)) shows why.
bool exec(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql)) {
        qWarning() << sql << q.lastError().text();
        return false;
    }
    return true;
}

// Returns a null value typed as double, used for a cleared cell or a stored NULL, as opposed to an
// invalid QVariant.
QVariant none()
{
    return QVariant(QMetaType::fromType<double>());
}
} // namespace

class TestMarkScores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The daily score of a change of CJ, through the window's hook on stored rows.
    void dailyHook_data()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<double>("mark");
        QTest::addColumn<double>("score");
        // R1's category 203005 weighs 0.3, so 85 gives 25.5. R7 uses 203006's 0.7 although its
        // NJBZ '2B' differs from the category's '1A', and the product is compared without
        // rounding. R2's NJBZ '34' scores 0, and R3 and R4 are placeholder courses whose mark
        // becomes 0.
        const QList<std::tuple<const char*, const char*, QVariant, double, double>> cases = {
            {"85 x 0.3", "R1", 85.0, 85, 25.5},
            {"90 x 0.7 unrounded", "R7", 90.0, 90, 90 * 0.7},
            {"grade mark 34", "R2", 85.0, 85, 0},
            {"cleared mark", "R1", none(), 0, 0},
            {"placeholder 出勤与表现", "R3", 90.0, 0, 0},
            {"placeholder 体标测验", "R4", 70.0, 0, 0},
            {"no such category", "R5", 85.0, 85, 0},
            {"category deleted after reading", "R6", 85.0, 85, 0},
        };
        // PostgreSQL rows are added only when a server is reachable, so a run without one still
        // covers SQLite.
        for (Dialect::Kind engine : {Dialect::Kind::SQLite, Dialect::Kind::PostgreSQL}) {
            if (engine == Dialect::Kind::PostgreSQL && !TestDatabase::postgresAvailable())
                continue;
            const char* name = engine == Dialect::Kind::SQLite ? "sqlite" : "postgresql";
            for (const auto& [what, key, typed, mark, score] : cases)
                QTest::addRow("%s %s", name, what) << engine << key << typed << mark << score;
        }
    }
    void dailyHook()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, key);
        QFETCH(QVariant, typed);
        QFETCH(double, mark);
        QFETCH(double, score);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // BZ is the category's weight. 203009 exists only until the dataset has been read.
        QVERIFY(exec(db, "INSERT INTO BZB (ID, NR, BZ, NJBZ) VALUES (203005, '篮球', 0.3, '1A'), "
                         "(203006, '武术', 0.7, '1A'), (203009, '旧课', 0.5, '1A')"));
        // The stored DF values (18, 30, 1) are old scores, and each case expects its row's DF to
        // be replaced after the change.
        QVERIFY(exec(db,
                     "INSERT INTO RCCJB (ID, LBID, KCMC, NJBZ, CJ, DF) VALUES "
                     "('R1', 203005, '篮球', '1A', 60, 18), ('R2', 203005, '篮球', '34', 1, 0), "
                     "('R3', 203005, '出勤与表现', '34', 0, 0), "
                     "('R4', 203005, '体标测验', NULL, NULL, NULL), "
                     "('R5', 203999, '篮球', '1A', NULL, NULL), "
                     "('R6', 203009, '旧课', '1A', 60, 30), ('R7', 203006, '武术', '2B', 1, 1)"));
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        rows.setSql("Select * from RCCJB order by ID");
        QVERIFY(rows.open());
        // The hooks go on after open and the delete comes after that, so R6's category disappears
        // between reading and the change, and its score comes out 0. R5 names a category that
        // never existed.
        Marks::InstallDailyHooks(rows, db.dm().DBConn());
        // Read once the category existed; the change finds it gone.
        QVERIFY(exec(db, "DELETE FROM BZB WHERE ID = 203009"));
        QVERIFY(rows.locate(u"ID", key));
        QVERIFY(rows.edit());
        QVERIFY(rows.setFieldValue(u"CJ", typed));
        // The row is checked in memory after post, then again in the table after updateBatch, so
        // the score must survive the write.
        QVERIFY(rows.post());
        // markValue turns CJ into a number, and a cleared CJ reads as 0.
        QCOMPARE(Marks::markValue(rows.fieldValue(u"CJ")), mark);
        QCOMPARE(rows.fieldValue(u"DF").toDouble(), score);
        QVERIFY(rows.updateBatch());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("SELECT DF FROM RCCJB WHERE ID = '" + key + "'") && q.next());
        QCOMPARE(q.value(0).toDouble(), score);
    }

    // (CJ − JF) × BZ of the row: a change of either column.
    void attendanceHook_data()
    {
        // DF is (CJ − JF) × BZ, with a missing JF taken as 0 and no clamping. So 100 × 0.2 = 20,
        // (90 − 5) × 0.2 = 17, (100 − 5) × 0.2 = 19 and (100 − 120) × 0.2 = −4, and a cleared CJ
        // with JF 5 gives (0 − 5) × 0.2 = −1.
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<double>("score");
        QTest::newRow("generated: 100, no deduction") << 0.2 << "CJ" << QVariant(100.0) << 20.0;
        QTest::newRow("mark 90 with JF 5") << 0.2 << "CJ" << QVariant(90.0) << 17.0;
        QTest::newRow("JF 5 on 100") << 0.2 << "JF" << QVariant(5.0) << 19.0;
        QTest::newRow("no weight") << 0.0 << "JF" << QVariant(5.0) << 0.0;
        QTest::newRow("deduction above the mark") << 0.2 << "JF" << QVariant(120.0) << -4.0;
        QTest::newRow("cleared mark") << 0.2 << "CJ" << none() << -1.0;
    }
    void attendanceHook()
    {
        QFETCH(double, weight);
        QFETCH(QString, field);
        QFETCH(QVariant, typed);
        QFETCH(double, score);
        TestEnvironment env;
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        // CJ 100 as generated; the JF case stores 5 first when the mark is the one changed.
        const QString jf = field == u"CJ" && typed.toDouble() == 90 ? "5" : "NULL";
        // DF starts at weight × 100, so a hook that did nothing would pass only the first case and
        // "no weight".
        QVERIFY(exec(db, QString("INSERT INTO BXCQCJB (ID, CJ, JF, BZ, DF) VALUES ('A1', 100, %1, "
                                 "%2, %3)")
                             .arg(jf)
                             .arg(weight)
                             .arg(weight * 100)));
        // The cleared-mark case stores JF 5 directly, so the deduction is in the row when CJ is
        // cleared.
        if (typed.isNull())
            QVERIFY(exec(db, "UPDATE BXCQCJB SET JF = 5"));
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        rows.setSql("Select * from BXCQCJB");
        QVERIFY(rows.open());
        Marks::InstallAttendanceHooks(rows);
        QVERIFY(rows.edit());
        QVERIFY(rows.setFieldValue(field, typed));
        // There is no post: DF is read right after setFieldValue, so the score must follow the
        // field change itself.
        QCOMPARE(rows.fieldValue(u"DF").toDouble(), score);
    }

    // A placeholder row loaded from a sheet ends as the window's cell leaves it: any change of
    // its mark makes it 0 (a cleared one too); no change leaves it alone.
    void loadedPlaceholder_data()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<QString>("loaded");
        // stored is D1's CJ before loading, cell is the sheet's CJ (an invalid QVariant for an
        // empty cell), and loaded is the CJ expected afterwards. Clearing a stored 0 counts as a
        // change and stores 0, while an empty cell over an empty CJ is no change and stays NULL.
        const QList<std::tuple<const char*, QVariant, QVariant, const char*>> cases = {
            {"0 cleared", 0.0, QVariant(), "0"},
            {"0 given 90", 0.0, QString("90"), "0"},
            {"empty given 90", none(), QString("90"), "0"},
            {"empty left empty", none(), QVariant(), "NULL"},
        };
        for (Dialect::Kind engine : {Dialect::Kind::SQLite, Dialect::Kind::PostgreSQL}) {
            if (engine == Dialect::Kind::PostgreSQL && !TestDatabase::postgresAvailable())
                continue;
            const char* name = engine == Dialect::Kind::SQLite ? "sqlite" : "postgresql";
            for (const auto& [what, stored, cell, loaded] : cases)
                QTest::addRow("%s %s", name, what) << engine << stored << cell << QString(loaded);
        }
    }
    void loadedPlaceholder()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, cell);
        QFETCH(QString, loaded);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(exec(db, "INSERT INTO BZB (ID, NR, BZ, NJBZ) VALUES (203002, '出勤与表现', 0.2, "
                         "'34')"));
        QSqlQuery insert(db.dm().DBConn());
        // DF starts at 0 and is expected to stay 0 in every case.
        QVERIFY(insert.prepare("INSERT INTO RCCJB (ID, XH, LBID, KCMC, NJBZ, XQ, CJ, DF) VALUES "
                               "('D1', 'S1', 203002, '出勤与表现', '34', 202609, ?, 0)"));
        insert.addBindValue(stored);
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        // The sheet has an empty first field, ID and CJ columns, and one row keyed by D1. Term
        // 202609 matches the row's XQ.
        const Marks::LoadOutcome out =
            Marks::LoadTermMarks(db.dm().DBConn(), db.dm().dialect(), Marks::MarksTable::Daily,
                                 202609, {"", {"ID", "CJ"}, {{"D1", cell}}});
        QVERIFY2(out.written, qPrintable(out.refusals.join('\n') + out.error));
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("SELECT CJ, DF FROM RCCJB"));
        QVERIFY(q.next());
        // A NULL CJ prints as "NULL" to match the expected text; any other value prints as a
        // number, so 0.0 gives "0".
        QCOMPARE(q.value(0).isNull() ? QString("NULL") : QString::number(q.value(0).toDouble()),
                 loaded);
        QCOMPARE(q.value(1).toDouble(), 0.0);
    }

    // A student's term result as the term results define it, from rows loaded here: daily
    // 85 and 68 weighed 0.3 (25.5 + 20.4), attendance 100 less 2 + 3 weighed 0.2 (19), the
    // fitness score 18.7: 45, 19 and 45 + 18 + 19 = 82.
    void termResultOfOneStudent_data() { TestDatabase::addEngineRows(); }
    void termResultOfOneStudent()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(exec(db, "INSERT INTO BZB (ID, NR, BZ, NJBZ) VALUES (203005, '篮球', 0.3, '1A'), "
                         "(203006, '排球', 0.3, '1A')"));
        QVERIFY(exec(db, "INSERT INTO RCCJB (ID, XH, LBID, KCMC, NJBZ, XQ) VALUES "
                         "('D1', 'S1', 203005, '篮球', '1A', 202609), "
                         "('D2', 'S1', 203006, '排球', '1A', 202609)"));
        QVERIFY(exec(db, "INSERT INTO BXCQCJB (ID, XH, NJBZ, CJ, BZ, DF, XQ) VALUES "
                         "('A1', 'S1', '1A', 100, 0.2, 20, 202609)"));
        QVERIFY(exec(db, "INSERT INTO CJB (ID, XH, XQ, TBDF) VALUES ('C1', 'S1', 202609, 18.7)"));
        // A load counts only if it wrote and changed exactly one row per sheet row.
        const auto load = [&](Marks::MarksTable table, const Sheet& sheet) {
            const Marks::LoadOutcome out =
                Marks::LoadTermMarks(db.dm().DBConn(), db.dm().dialect(), table, 202609, sheet);
            return out.written && out.changed == int(sheet.rows.size());
        };
        QVERIFY(load(Marks::MarksTable::Daily, {"", {"ID", "CJ"}, {{"D1", 85.0}, {"D2", 68.0}}}));
        // With headers 索引号 and 减分, the text "5" lands as the deduction of A1, giving (100 − 5) ×
        // 0.2 = 19.
        QVERIFY(load(Marks::MarksTable::Attendance, {"", {"索引号", "减分"}, {{"A1", "5"}}}));

        // The query truncates toward zero, with trunc on PostgreSQL and a CAST to INTEGER on
        // SQLite. So 45.9 gives 45 and 18.7 gives 18, and the total is 45 + 18 + 19 = 82, not the
        // 83.6 of the raw sum.
        const QString cut =
            engine == Dialect::Kind::PostgreSQL ? "trunc(%1)" : "CAST(%1 AS INTEGER)";
        // Rows with NJBZ C, X or B are left out. COALESCE keeps rows with a NULL NJBZ, which NOT
        // IN alone would drop.
        const QString basic = "COALESCE(%1.NJBZ,'') NOT IN ('C','X','B')";
        QSqlQuery q(db.dm().DBConn());
        QVERIFY2(q.exec(QString("SELECT A.XH, %1, COALESCE(C.TBDF, 0), %2, %1 + %3 + %2 "
                                "FROM BXCQCJB A "
                                "JOIN (SELECT XH, SUM(DF) AS S FROM RCCJB R WHERE XQ = 202609 AND "
                                "%4 GROUP BY XH) D ON D.XH = A.XH "
                                "LEFT JOIN CJB C ON C.XH = A.XH AND C.XQ = 202609 "
                                "WHERE A.XQ = 202609 AND %5")
                            .arg(cut.arg("D.S"), cut.arg("A.DF"), cut.arg("COALESCE(C.TBDF, 0)"),
                                 basic.arg("R"), basic.arg("A"))),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("S1"));
        QCOMPARE(q.value(1).toInt(), 45);
        QCOMPARE(q.value(2).toDouble(), 18.7);
        QCOMPARE(q.value(3).toInt(), 19);
        QCOMPARE(q.value(4).toInt(), 82);
        // Exactly one student row is expected.
        QVERIFY(!q.next());
    }

    // The same key twice in a sheet is refused naming both rows (the last would win
    // unseen otherwise), and nothing is written.
    void sameKeyTwiceRefused_data() { TestDatabase::addEngineRows(); }
    void sameKeyTwiceRefused()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(exec(db, "INSERT INTO BXCQCJB (ID, XH, NJBZ, BZ, XQ) VALUES "
                         "('A1', 'S1', '1A', 0.2, 202609), ('A2', 'S2', '1A', 0.2, 202609)"));
        // Sheet row numbers count the header as row 1, so the first data row is row 2 and the
        // fourth is row 5. The empty third row draws no refusal but is still counted.
        const Sheet sheet{
            "", {"ID", "CJ"}, {{"A1", 85.0}, {"A2", 70.0}, {QVariant(), QVariant()}, {"A1", 90.0}}};
        const Marks::LoadOutcome out = Marks::LoadTermMarks(
            db.dm().DBConn(), db.dm().dialect(), Marks::MarksTable::Attendance, 202609, sheet);
        QVERIFY(!out.written);
        QCOMPARE(out.refusals, QStringList{"row 5: 索引号A1与第2行重复"});
        QSqlQuery q(db.dm().DBConn());
        // Not even A2's 70 is stored: one refusal stops the whole load.
        QVERIFY(q.exec("SELECT COUNT(*) FROM BXCQCJB WHERE CJ IS NOT NULL"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A number cell in a text column is stored as the shortest text that reads back the same,
    // not with the 17 digits of its binary value.
    void numberInATextColumn_data() { TestDatabase::addEngineRows(); }
    void numberInATextColumn()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(exec(db, "INSERT INTO BXCQCJB (ID, XH, NJBZ, BZ, XQ) VALUES "
                         "('A1', 'S1', '1A', 0.2, 202609), ('A2', 'S2', '1A', 0.2, 202609)"));
        // 1.1 and 0.3 have no exact binary form. The expected text is the short decimal, e.g.
        // "1.1" and not "1.1000000000000001".
        const Sheet sheet{"", {"ID", "CJ", "MEMO"}, {{"A1", 90.0, 1.1}, {"A2", 80.0, 0.3}}};
        const Marks::LoadOutcome out = Marks::LoadTermMarks(
            db.dm().DBConn(), db.dm().dialect(), Marks::MarksTable::Attendance, 202609, sheet);
        QVERIFY2(out.written, qPrintable(out.refusals.join('\n') + out.error));
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("SELECT MEMO FROM BXCQCJB ORDER BY ID"));
        QStringList memos;
        while (q.next())
            memos << q.value(0).toString();
        QCOMPARE(memos, (QStringList{"1.1", "0.3"}));
    }

    // Marks saved as .xls by LibreOffice and gnumeric: the formula mark =70+2 loads 72 and is
    // scored, rich-text and formula memos load their text; the error value in the unmapped
    // NOTE column does not block the load, one in the mark column refuses it whole.
    void marksFromSpreadsheetPrograms_data()
    {
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("program");
        for (Dialect::Kind engine : {Dialect::Kind::SQLite, Dialect::Kind::PostgreSQL}) {
            if (engine == Dialect::Kind::PostgreSQL && !TestDatabase::postgresAvailable())
                continue;
            for (const char* program : {"libreoffice", "gnumeric"})
                QTest::addRow("%s %s", engine == Dialect::Kind::SQLite ? "sqlite" : "postgresql",
                              program)
                    << engine << program;
        }
    }
    void marksFromSpreadsheetPrograms()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, program);
        TestEnvironment env;
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(exec(db, "INSERT INTO BZB (ID, NR, BZ, NJBZ) VALUES (203005, '篮球', 0.3, '1A')"));
        QVERIFY(exec(db, "INSERT INTO RCCJB (ID, XH, LBID, KCMC, NJBZ, XQ, CJ, DF) VALUES "
                         "('D1', 'S1', 203005, '篮球', '1A', 202609, 60, 18), "
                         "('D2', 'S2', 203005, '篮球', '1A', 202609, 60, 18), "
                         "('D3', 'S3', 203005, '篮球', '1A', 202609, 60, 18)"));
        // Each program has its own fixture folder, and both workbooks are read from it.
        const QString dir = QStringLiteral(ORVANE_FIXTURES "/workbooks/") + program;
        // Lists every RCCJB row as "ID CJ DF MEMO", with "-" for a NULL memo. A query failure
        // comes back as the only line, so the comparison shows it.
        const auto stored = [&] {
            QStringList rows;
            QSqlQuery q(db.dm().DBConn());
            if (!q.exec("SELECT ID, CJ, DF, MEMO FROM RCCJB ORDER BY ID"))
                return QStringList{q.lastError().text()};
            while (q.next())
                rows << QString("%1 %2 %3 %4")
                            .arg(q.value(0).toString())
                            .arg(q.value(1).toDouble())
                            .arg(q.value(2).toDouble())
                            .arg(q.value(3).isNull() ? "-" : q.value(3).toString());
            return rows;
        };

        Marks::LoadOutcome out =
            Marks::LoadTermMarksFile(db.dm().DBConn(), db.dm().dialect(), Marks::MarksTable::Daily,
                                     202609, dir + "/marks.xls");
        QVERIFY2(out.written, qPrintable(out.error + out.refusals.join('\n')));
        QCOMPARE(out.changed, 3);
        // DF is CJ × 0.3: 72 gives 21.6, 85.5 gives 25.65 and 90 gives 27. D3's memo stays NULL.
        const QStringList loaded{"D1 72 21.6 “补考”", "D2 85.5 25.65 缓考", "D3 90 27 -"};
        QCOMPARE(stored(), loaded);

        // The second workbook has an error value in the mark column. The refusal must name the
        // sheet, row 3 and column B along with the error text.
        out = Marks::LoadTermMarksFile(db.dm().DBConn(), db.dm().dialect(),
                                       Marks::MarksTable::Daily, 202609, dir + "/marks_error.xls");
        QVERIFY(!out.written);
        QVERIFY2(out.refusals.join('\n').contains("工作表“marks_error”第 3 行 B 列") &&
                     out.refusals.join('\n').contains("#DIV/0!"),
                 qPrintable(out.error + out.refusals.join('\n')));
        // The rows are compared with the first load's result, so the refused load wrote nothing.
        QCOMPARE(stored(), loaded);
    }

    void typedValues_data()
    {
        // A mark must lie in 0..100 after spaces are trimmed, and empty text is taken as a clear.
        // An out-of-range mark is reported with the parsed value still set. Text that is not a
        // finite number, including "nan" and the overflowing "1e999", gives a null value.
        QTest::addColumn<bool>("deduction");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("check");
        QTest::addColumn<QVariant>("value");
        using C = Marks::TypedCheck;
        QTest::newRow("85") << false << "85" << int(C::Taken) << QVariant(85.0);
        QTest::newRow("bounds") << false << " 100 " << int(C::Taken) << QVariant(100.0);
        QTest::newRow("empty clears") << false << "" << int(C::Taken) << none();
        QTest::newRow("101 asks") << false << "101" << int(C::OutOfRange) << QVariant(101.0);
        QTest::newRow("-1 asks") << false << "-1" << int(C::OutOfRange) << QVariant(-1.0);
        QTest::newRow("8五") << false << "8五" << int(C::NotANumber) << none();
        QTest::newRow("nan") << false << "nan" << int(C::NotANumber) << none();
        QTest::newRow("1e999") << false << "1e999" << int(C::NotANumber) << none();
        // A deduction has no upper bound (250 is taken) but must not be negative.
        QTest::newRow("JF 5") << true << "5" << int(C::Taken) << QVariant(5.0);
        QTest::newRow("JF 250") << true << "250" << int(C::Taken) << QVariant(250.0);
        QTest::newRow("JF -1") << true << "-1" << int(C::Negative) << QVariant(-1.0);
        QTest::newRow("JF x") << true << "x" << int(C::NotANumber) << none();
    }
    void typedValues()
    {
        QFETCH(bool, deduction);
        QFETCH(QString, text);
        QFETCH(int, check);
        QFETCH(QVariant, value);
        QVariant got;
        const Marks::TypedCheck result =
            deduction ? Marks::checkTypedDeduction(text, &got) : Marks::checkTypedMark(text, &got);
        QCOMPARE(int(result), check);
        // Nullness is compared first, and the number only when one is expected, since a null
        // double would read as 0.
        QCOMPARE(got.isNull(), value.isNull());
        if (!value.isNull())
            QCOMPARE(got.toDouble(), value.toDouble());
    }
};

QTEST_MAIN(TestMarkScores)
#include "tst_mark_scores.moc"
