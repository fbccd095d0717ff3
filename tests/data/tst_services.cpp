/*
 * Tests shared helpers: rounding, exact decimal averages, minute-and-second conversion, date
 * parsing and padding; key generators that read an open Dataset's rows; and SQL and field helpers
 * that bind values and raise notices. Database tests run once per engine and install a
 * ScriptedInteraction that records messages and notice events. The key generators that build
 * record keys take the operator from currentOperator().CurOperId, so a test sets it first. The
 * last tests check that a refused value or a failed deletion leaves the dataset's pending changes
 * consistent.
 */
#include "core/current_operator.h"
#include "core/exact_decimal.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/people_rules.h"
#include "data/services.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TestServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundValue_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Mode 0 rounds halves to even (0.125 → 0.12, 0.375 → 0.38, -2.5 → -2). Mode 1 truncates
        // toward zero (-1.27 → -1.2). Mode 2 rounds up to a whole number even with 2 digits (3.01
        // → 4.0).
        QTest::newRow("tie to even down") << 2 << 0 << 0.125 << 0.12;
        QTest::newRow("tie to even up") << 2 << 0 << 0.375 << 0.38;
        QTest::newRow("59.995 is not a tie") << 2 << 0 << 59.995 << 60.0;
        QTest::newRow("negative tie") << 0 << 0 << -2.5 << -2.0;
        QTest::newRow("no digits") << 0 << 0 << 3.5 << 4.0;
        QTest::newRow("truncate") << 2 << 1 << 3.999 << 3.99;
        QTest::newRow("truncate whole") << 2 << 1 << 4.0 << 4.0;
        QTest::newRow("truncate negative") << 1 << 1 << -1.27 << -1.2;
        QTest::newRow("other mode is ceiling") << 2 << 2 << 3.01 << 4.0;
    }
    void roundValue()
    {
        QFETCH(int, digits);
        QFETCH(int, mode);
        QFETCH(double, value);
        QTEST(RoundValue(digits, mode, value), "expected");
    }

    // Figures rounded on the decimal values the stored reals stand for, with either half rule.
    void exactRounding_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("average");
        // The rule is stored as an int in the row data and cast back to HalfRule in the test.
        const int even = int(HalfRule::ToEven);
        const int up = int(HalfRule::Up);
        QList<double> daily(27, 75.0);
        daily += QList<double>(13, 74.0);
        // 27 × 75 + 13 × 74 = 2025 + 962 = 2987, and 2987 / 40 = 74.675 exactly, so rounding half
        // up gives 74.68.
        QTest::newRow("2987 over 40 is 74.675") << daily << up << "74.68";
        QTest::newRow("halves to even, down") << QList<double>{0.125} << even << "0.12";
        QTest::newRow("halves to even, up") << QList<double>{0.375} << even << "0.38";
        QTest::newRow("halves up") << QList<double>{0.125} << up << "0.13";
        QTest::newRow("negative half up") << QList<double>{-0.125} << up << "-0.13";
        QTest::newRow("negative half to even") << QList<double>{-0.125} << even << "-0.12";
        QTest::newRow("stored noise is no half") << QList<double>{74.675} << up << "74.68";
        // 1/3 has no exact decimal form, yet it must still round to 0.33.
        QTest::newRow("a third") << QList<double>{1, 0, 0} << up << "0.33";
        QTest::newRow("below the half") << QList<double>{0.12499} << up << "0.12";
    }
    void exactRounding()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, rule);
        QFETCH(QString, average);
        ExactSum sum;
        // std::as_const keeps the range-for from detaching the QList.
        for (double v : std::as_const(values))
            sum.add(v);
        QVERIFY(sum.average());
        // The text form and the double form must agree on the same rounded figure.
        QCOMPARE(sum.average()->text(2, HalfRule(rule)), average);
        QCOMPARE(sum.average()->rounded(2, HalfRule(rule)), average.toDouble());
        // An empty sum has no average, so average() yields an empty result rather than zero.
        QVERIFY(!ExactSum().average());
    }

    void minSecDatesAndPadding()
    {
        // The fraction holds seconds: 3.5 is 3 min 50 s = 230, and 3.45 is 3 × 60 + 45 = 225.
        // Negative and NaN inputs give 0.
        QCOMPARE(MinSecToSeconds(3.5), 230);
        QCOMPARE(MinSecToSeconds(3.45), 225);
        QCOMPARE(MinSecToSeconds(0), 0);
        QCOMPARE(MinSecToSeconds(-1.2), 0);
        QCOMPARE(MinSecToSeconds(qQNaN()), 0);

        const QDate fallback(1988, 8, 8);
        // Compact yyyyMMdd and dash-separated dates with or without leading zeros are accepted.
        // Any other shape, an impossible date or an empty string returns the fixed fallback date.
        QCOMPARE(ParseDateText("20070915"), QDate(2007, 9, 15));
        QCOMPARE(ParseDateText("2007-9-15"), QDate(2007, 9, 15));
        QCOMPARE(ParseDateText("2007-09-15"), QDate(2007, 9, 15));
        QCOMPARE(ParseDateText("2007-9月-15"), fallback);
        QCOMPARE(ParseDateText(""), fallback);
        QCOMPARE(ParseDateText("20071345"), fallback);
        QCOMPARE(ParseDateText("2007-02-30"), fallback);
        QCOMPARE(ParseDateText("15.09.2007"), fallback);

        // With the last flag false, padding only widens text: longer text comes back unchanged.
        // With it true, text longer than the width is replaced by width copies of the fill
        // character. A negative width leaves the text as it is.
        QCOMPARE(PadNumber(7, 4, u'0', false), QString("0007"));
        QCOMPARE(PadText("abcde", 3, u'*', false), QString("abcde"));
        QCOMPARE(PadText("abcde", 3, u'*', true), QString("***"));
        QCOMPARE(PadText("ab", -1, u'0', true), QString("ab"));
    }

    void keys_data() { TestDatabase::addEngineRows(); }
    void keys()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        TFDM& dm = db.dm();

        Dataset& teachers = *dm.JSB;
        QVERIFY(teachers.open());
        // On an empty table the next key is the base value itself. Once 102007 exists it is
        // 102008, the largest key plus one.
        QCOMPARE(NextKeyValue(teachers, "ID", 102001), 102001);
        QSqlQuery q(dm.DBConn());
        QVERIFY(q.exec("INSERT INTO JSB (ID, XM) VALUES (102007, '甲')"));
        QVERIFY(teachers.refresh());
        QCOMPARE(NextKeyValue(teachers, "ID", 102001), 102008);
        Dataset closed;
        // A default-constructed dataset has never been opened, so the generator returns 0.
        QCOMPARE(NextKeyValue(closed, "ID", 102001), 0);

        Dataset& classes = *dm.XZBB;
        QVERIFY(classes.open());
        // The prefix is multiplied by 10000 and the start is added: 12 → 120001, -1 → -10000 + 1 =
        // -9999. An empty prefix returns the start alone.
        QCOMPARE(NextOperIntId(classes, "ID", "12", 1), 120001);
        QCOMPARE(NextOperIntId(classes, "ID", "-1", 1), -9999);
        QCOMPARE(NextOperIntId(classes, "ID", "", 7), 7);
        QVERIFY(q.exec("INSERT INTO XZBB (ID) VALUES (120001)"));
        QVERIFY(classes.refresh());
        QCOMPARE(NextOperIntId(classes, "ID", "12", 1), 120001);
        QVERIFY(q.exec("INSERT INTO XZBB (ID) VALUES (250003)"));
        QVERIFY(classes.refresh());
        // 250003 lies outside the "12" range, yet the next value continues from it as the largest
        // key present.
        QCOMPARE(NextOperIntId(classes, "ID", "12", 1), 250004);

        currentOperator().CurOperId = "501001";
        Dataset& roster = *dm.HMCB;
        QVERIFY(roster.open());
        QString key;
        // The key is operator, prefix and a four-digit sequence joined by dots. The call also
        // appends a row, which leaves the dataset in Insert state.
        QVERIFY(NextOperRecordId(roster, "200601", key));
        QCOMPARE(key, QString("501001.200601.0001"));
        QCOMPARE(roster.state(), Dataset::State::Insert);
        roster.setFieldValue(u"ID", QString("501001.200601.0009"));
        QVERIFY(roster.post());
        // After 0009 is posted the sequence continues from it, giving 0010.
        QVERIFY(NextOperRecordId(roster, "200601", key));
        QCOMPARE(key, QString("501001.200601.0010"));
        roster.setFieldValue(u"ID", QString("501001.200601.9999"));
        QVERIFY(roster.post());
        const int rows = roster.rowCount();
        // At 9999 the sequence is exhausted. The call fails, leaves key without a sequence,
        // appends no row and shows one message that mentions 9999.
        QVERIFY(!NextOperRecordId(roster, "200601", key));
        QCOMPARE(key, QString("501001.200601"));
        QCOMPARE(roster.rowCount(), rows);
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(ui.messages[0].text.contains("9999"));
        // Drops the rows posted above so the next part starts from the stored table.
        roster.cancelBatch();

        currentOperator().CurOperId = "-1";
        roster.append();
        roster.setFieldValue(u"ID", QString("-1.200601.0001"));
        roster.post();
        // For operator -1 the call fails in the same way, leaving key without a sequence and
        // adding no row.
        QVERIFY(!NextOperRecordId(roster, "200601", key));
        QCOMPARE(key, QString("-1.200601"));
        QCOMPARE(roster.rowCount(), 1);
    }

    // Keys continue from the largest key, whatever the cache's order, in 64 bits.
    void keysFromTheLargestKey_data() { TestDatabase::addEngineRows(); }
    void keysFromTheLargestKey()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        TFDM& dm = db.dm();
        QSqlQuery q(dm.DBConn());

        // Twelve-digit student numbers, sorted away from their key order.
        QVERIFY(q.exec("INSERT INTO XSB (ID, XM) VALUES ('300601010101', '乙'), "
                       "('300601010099', '甲')"));
        Dataset& students = *dm.XSB;
        QVERIFY(students.open());
        QVERIFY(students.setSort("XM DESC"));
        // The rows are sorted by name, not by key, yet the next key follows 300601010101, the
        // largest of the two.
        QCOMPARE(NextKeyValue(students, "ID", 0), Q_INT64_C(300601010102));
        // A row being added counts too.
        QVERIFY(students.append());
        QVERIFY(students.setFieldValue(u"ID", QString("300601010200")));
        // The unposted appended row counts, so the next key follows 300601010200.
        QCOMPARE(NextKeyValue(students, "ID", 0), Q_INT64_C(300601010201));
        // RowWithLargestKey finds the appended row, which is the current one.
        QCOMPARE(RowWithLargestKey(students, students.fieldIndex(u"ID")), students.currentRow());
        // Discards the appended row so it is never written.
        students.cancel();

        // Teacher 302001's classes: the first key needs more than 32 bits, and so does the
        // column that stores it.
        Dataset& classes = *dm.XZBB;
        QVERIFY(classes.open());
        const qint64 first = NextOperIntId(classes, "ID", "302001", 1);
        // 302001 × 10000 + 1 = 3020010001 exceeds the 32-bit range, so the generator must return a
        // 64-bit value.
        QCOMPARE(first, Q_INT64_C(3020010001));
        QVERIFY(classes.append());
        QVERIFY(classes.setFieldValue(u"ID", first));
        QVERIFY(classes.post());
        QVERIFY2(classes.updateBatch(), qPrintable(classes.batchError().message));
        QVERIFY(classes.refresh());
        // Read back after updateBatch and refresh, so the stored column must hold the full 64-bit
        // value.
        QCOMPARE(classes.value(0, classes.fieldIndex(u"ID")).toLongLong(), first);
        QCOMPARE(NextOperIntId(classes, "ID", "302001", 1), Q_INT64_C(3020010002));
        for (const char* sql : {"INSERT INTO HMCB (ID, XZBID) VALUES ('0', 3020010001)",
                                "INSERT INTO FLWJB (ID) VALUES (3020010001)"})
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));

        // Record keys continue from the largest key, not from the last row shown.
        currentOperator().CurOperId = "501001";
        QVERIFY(q.exec("INSERT INTO HMCB (ID, XSXM) VALUES ('501001.200601.0007', '甲'), "
                       "('501001.200601.0003', '乙')"));
        Dataset& roster = *dm.HMCB;
        QVERIFY(roster.open());
        QVERIFY(roster.setSort("XSXM DESC"));
        QString key;
        QVERIFY(NextOperRecordId(roster, "200601", key));
        // Row 0007 is the largest sequence even though the sort shows it in another position, so
        // the next key ends in 0008.
        QCOMPARE(key, QString("501001.200601.0008"));
        roster.cancel();
    }

    void nextCode_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty") << QStringList() << "1";
        // The next code keeps the width of the existing codes (08 → 09) and follows the largest
        // code, not the last one (56 → 57). It grows past that width when needed (99 → 100). When
        // there are no codes, or none is a number, it is the given start "1".
        QTest::newRow("padded") << QStringList{"01", "02", "08"} << "09";
        QTest::newRow("past 56") << QStringList{"01", "56", "09"} << "57";
        QTest::newRow("unpadded") << QStringList{"1", "9", "10"} << "11";
        QTest::newRow("unpadded below ten") << QStringList{"1", "8"} << "9";
        QTest::newRow("outgrows the width") << QStringList{"01", "99"} << "100";
        QTest::newRow("no number") << QStringList{"x"} << "1";
    }
    void nextCode()
    {
        QFETCH(QStringList, codes);
        // Each data row gets its own fresh SQLite schema, so the codes of one row never leak into
        // the next.
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        for (const QString& code : std::as_const(codes)) {
            q.prepare("INSERT INTO tNation (DM, MC) VALUES (?, 'x')");
            q.addBindValue(code);
            QVERIFY(q.exec());
        }
        Dataset nations;
        nations.setConnection(db.dm().DBConn(), &db.dm().dialect());
        nations.setSql("SELECT * FROM tNation ORDER BY DM");
        QVERIFY(nations.open());
        QTEST(NextCodeValue(nations, "DM", "1"), "next");
    }

    void sqlHelpersBindUserText_data() { TestDatabase::addEngineRows(); }
    void sqlHelpersBindUserText()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        TFDM& dm = db.dm();
        // Stored and looked up only through bound parameters, so it must come back intact and XSB
        // must still exist.
        const QString nasty = "x';DROP TABLE XSB;--"; // fits ZBMC's 20 bytes

        QVERIFY(ExecCommand(dm.DBConn(),
                            "INSERT INTO ZBLBB (ID, ZBBM, ZBMC, XXZ, SXZ) VALUES (1, ?, ?, 0.5, 3)",
                            "正在写入...", {QString("01"), nasty}));
        // ExecCommand shows the given notice while it runs and closes it afterwards.
        QCOMPARE(ui.events, (QStringList{"notice:正在写入...", "close-notice"}));
        QCOMPARE(IndicatorLowerLimit("01"), 0.5);
        QCOMPARE(IndicatorUpperLimit("01"), 3.0);
        // A code with no matching row gives 0.0.
        QCOMPARE(IndicatorUpperLimit(nasty), 0.0);
        QVERIFY(OpenBoundQuery(*dm.QADO, "SELECT ZBMC FROM ZBLBB WHERE ZBMC = ?", {nasty}));
        QCOMPARE(dm.QADO->rowCount(), 1);
        QCOMPARE(dm.QADO->fieldValue(0).toString(), nasty);
        QVERIFY(dm.DBConn().tables().contains("xsb", Qt::CaseInsensitive));

        // Blank SQL fails. A failing query also fails, and the test expects its notice to be
        // closed.
        QVERIFY(!OpenQuery(*dm.QADO, "   "));
        QVERIFY(!OpenQuery(*dm.QADO, "SELECT * FROM NO_SUCH_TABLE", "请稍候..."));
        QVERIFY(!ui.noticeOpen()); // closed on failure too
        ui.clear();

        // A failing statement in the list makes the call fail and show the given message once.
        // With an empty message the failure shows nothing, so the message count stays at 1.
        QVERIFY(!ExecCommandList(dm.DBConn(), {"UPDATE ZBLBB SET XXZ = 1", "bogus statement"},
                                 "保存失败!"));
        QCOMPARE(ui.messageTexts(), QStringList{"保存失败!"});
        QVERIFY(!ExecCommandList(dm.DBConn(), {"bogus"}, QString()));
        QCOMPARE(ui.messages.size(), 1);

        // Field helpers.
        QVERIFY(OpenQuery(*dm.QADO, "SELECT * FROM ZBLBB ORDER BY ID"));
        QVERIFY(SetFieldValueByName(*dm.QADO, "ZBMC", QString("肺活量")));
        // SetFieldValueByName posts its edit, returning the dataset to Browse.
        QCOMPARE(dm.QADO->state(), Dataset::State::Browse);
        // LookupFieldText finds the row whose ZBBM equals the value and returns its ZBMC, or an
        // empty string when no row matches.
        QCOMPARE(LookupFieldText(QString("01"), *dm.QADO, "ZBMC", "ZBBM"), QString("肺活量"));
        QCOMPARE(LookupFieldText(QString("02"), *dm.QADO, "ZBMC", "ZBBM"), QString());
        // Both a null dataset and an unknown field give -1.
        QCOMPARE(SetFieldValue(nullptr, "ZBMC", 1), -1);
        QCOMPARE(SetFieldValue(dm.QADO, "NOPE", 1), -1);
        QVERIFY(dm.QADO->updateBatch());
        QCOMPARE(LookupFieldText(QString("01"), *dm.QADO, "ZBMC", "ZBBM"), QString("肺活量"));
    }

    // A value its column refuses leaves no row half-edited: the row is cancelled, so the other
    // rows can still be changed and nothing of the refused value is pending.
    void refusedValueCancelsTheRow_data() { TestDatabase::addEngineRows(); }
    void refusedValueCancelsTheRow()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO XSB (ID, BJ, ZX) VALUES ('1', '甲班', '是'), "
                       "('2', '甲班', '是'), ('3', '甲班', '是')"));
        Dataset students;
        students.setConnection(db.dm().DBConn(), &db.dm().dialect());
        students.setSql("SELECT * FROM XSB ORDER BY ID");
        QVERIFY(students.open());
        const QString tooLong = "中文系汉语言文学261班"; // 21 bytes, BJ holds 18

        // The refused edit is cancelled, so the row is back in Browse with its old BJ.
        QVERIFY(!SetFieldValueByName(students, "BJ", tooLong));
        QCOMPARE(students.state(), Dataset::State::Browse);
        QCOMPARE(students.fieldValue(u"BJ").toString(), QString("甲班"));
        int missing = -1;
        // It returns the number of rows changed. All three keys are found, so missing is 0, but
        // every value is refused and nothing is pending.
        QCOMPARE(SetFieldForKeys(students, "ID", {"1", "2", "3"}, tooLong, "BJ", &missing), 0);
        QCOMPARE(missing, 0);
        QCOMPARE(students.state(), Dataset::State::Browse);
        QCOMPARE(students.pendingCount(), 0);
        // A value the column accepts changes all three rows. The earlier refusals left BJ as it
        // was, which the count query confirms.
        QCOMPARE(SetFieldForKeys(students, "ID", {"1", "2", "3"}, QString("否"), "ZX"), 3);
        QVERIFY2(students.updateBatch(), qPrintable(students.batchError().message));
        QVERIFY(q.exec("SELECT COUNT(*) FROM XSB WHERE BJ = '甲班' AND ZX = '否'") && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }

    // A deletion whose write fails is taken back: nothing is deleted, each row returns in its
    // place as the database now holds it (one another user deleted leaves), and a change pending
    // before stays pending.
    void failedDeletionComesBack_data() { TestDatabase::addEngineRows(); }
    void failedDeletionComesBack()
    {
        QFETCH(Dialect::Kind, engine);
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("INSERT INTO ZDB (ID, DJ) VALUES (205001, 'a'), (205002, 'b'), "
                       "(205003, 'c'), (205004, 'd')"));
        Dataset rows;
        rows.setConnection(db.dm().DBConn(), &db.dm().dialect());
        rows.setSql("SELECT * FROM ZDB ORDER BY ID");
        QVERIFY(rows.open());
        // With the sort descending, rows 0 to 3 are 205004, 205003, 205002 and 205001.
        QVERIFY(rows.setSort("ID DESC"));
        // Pairs each row's ID with its third column, which holds DJ.
        const auto shown = [&rows] {
            QStringList out;
            for (int r = 0; r < rows.rowCount(); ++r)
                out << rows.value(r, 0).toString() + ":" + rows.value(r, 2).toString();
            return out;
        };
        // Leaves one pending change, on 205004, before the deletion is tried.
        QVERIFY(rows.setCurrentRow(0) && SetFieldValueByName(rows, "DJ", QString("x")));
        // The second connection plays another user: it changes 205002 and deletes 205003 behind
        // the dataset.
        QSqlQuery other(db.secondConnection());
        QVERIFY(other.exec("UPDATE ZDB SET DJ = 'B' WHERE ID = 205002"));
        QVERIFY(other.exec("DELETE FROM ZDB WHERE ID = 205003"));

        QString why;
        QVERIFY(!DeleteRowsAndWrite(rows, {1, 2}, &why)); // 205003 and 205002
        QCOMPARE(why, QString("记录 205002 已被其他用户修改或删除"));
        // 205003 is gone because the other user deleted it, 205002 shows the other user's B, and
        // 205004 keeps its pending x.
        QCOMPARE(shown(), (QStringList{"205004:x", "205002:B", "205001:a"}));
        QCOMPARE(rows.pendingCount(), 1);
        // The returned row carries no pending delete or edit of its own.
        QCOMPARE(rows.rowStatus(1), Dataset::RowStatus::Unchanged);

        QVERIFY2(DeleteRowsAndWrite(rows, {1}, &why), qPrintable(why));
        QVERIFY(q.exec("SELECT ID, DJ FROM ZDB ORDER BY ID"));
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString() + ":" + q.value(1).toString();
        // Writing the deletion also wrote the pending x on 205004.
        QCOMPARE(stored, (QStringList{"205001:a", "205004:x"}));
    }
};

// QTEST_MAIN creates the application object that the linked Qt modules call for, unlike the
// GUI-less main used for the other two test classes.
QTEST_MAIN(TestServices)
#include "tst_services.moc"
