/*
 * Exercises a Dataset, a row cache over one SQL query, against each engine that
 * TestDatabase::addEngineRows lists, checking the database afterwards with plain queries through
 * cell. Each test creates the schema, seeds CJB with seedScores and opens a Dataset with
 * openScores (connection, then SQL, then open). It then changes rows in the cache with edit,
 * setFieldValue, post, append and delete, and writes them with updateBatch. Until updateBatch
 * succeeds, a change lives only in the cache, and cancelBatch drops it. A second connection plays
 * another user who changes rows underneath the cache, which produces the conflict cases. With
 * --child-batch, main instead runs childBatch, which killedBatchLeavesNoTrace starts as a
 * subprocess and kills partway through a batch.
 */
#include "core/busy_work.h"
#include "core/gbk_text.h"
#include "data/dataset.h"
#include "data/dataset_model.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {
// Fills CJB with n rows keyed 501001.200609.0001 and up.
bool seedScores(QSqlDatabase db, int n)
{
    // Runs the n inserts in one transaction, committed at the end; the function returns false if
    // the transaction cannot start or any insert fails.
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    // MEMO is written as NULL on every seeded row, and columns missing from the list are left to
    // the table.
    q.prepare("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XZBMC, SG, TZ, MEMO) VALUES (?, ?, ?, ?, "
              "?, ?, ?, ?, NULL)");
    // With n = 0 the loop does nothing and only the empty transaction is committed.
    for (int i = 1; i <= n; ++i) {
        // The key is built from i: for i = 2 it is "50100" + (1 + 2/10000 = 1) + ".200609." +
        // "0002", giving 501001.200609.0002. For i = 10000 the prefix becomes 501002 and the
        // suffix becomes 0000.
        q.addBindValue(QStringLiteral("50100%1.200609.%2")
                           .arg(1 + i / 10000)
                           .arg(i % 10000, 4, 10, QLatin1Char('0')));
        // XH is "2006" followed by i padded to five digits, so i = 7 gives 200600007.
        q.addBindValue(QStringLiteral("2006%1").arg(i, 5, 10, QLatin1Char('0')));
        // Odd i gives 张三, even i gives 李四, so the rows with keys 0001, 0003, 0005, … hold 张三, and
        // the sorting tests depend on this.
        q.addBindValue(i % 2 ? QStringLiteral("张三") : QStringLiteral("李四"));
        q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        q.addBindValue(501001);
        q.addBindValue(QStringLiteral("体育1班"));
        // SG grows by 0.001 per row, so row i = 2 (cache row 1) starts at 1.702.
        q.addBindValue(1.70 + i * 0.001);
        q.addBindValue(60.5);
        if (!q.exec())
            return false;
    }
    return db.commit();
}

// Returns the first column of the first result row, or the text "<no row>" when the query fails or
// returns nothing.
QVariant cell(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
}

// Opens the whole table in key order. The caller owns the result and checks isOpen or lastError
// itself.
std::unique_ptr<Dataset> openScores(QSqlDatabase db, const Dialect* dialect,
                                    QObject* parent = nullptr)
{
    auto ds = std::make_unique<Dataset>(parent);
    ds->setConnection(db, dialect);
    ds->setSql("SELECT * FROM CJB ORDER BY ID");
    ds->open();
    return ds;
}
} // namespace

// Each slot with a matching _data slot runs once for each engine row added by
// TestDatabase::addEngineRows, and each run gets a fresh TestDatabase.
class TestDataset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editPostCancelAndWriteBack_data() { TestDatabase::addEngineRows(); }
    // Covers the full cycle: edit then cancel, then a modify, an insert and a delete kept pending,
    // then one updateBatch that writes all three.
    void editPostCancelAndWriteBack()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedScores(db.dm().DBConn(), 3));
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        QVERIFY2(ds->isOpen(), qPrintable(ds->lastError()));
        QCOMPARE(ds->rowCount(), 3);
        QCOMPARE(ds->keyField(), QString("ID"));
        // The field is found by its lowercase name, while name keeps the spelling the table
        // declares.
        QCOMPARE(ds->field(ds->fieldIndex(u"xsxm")).name, QString("XSXM")); // declared spelling

        // Edit, cancel: nothing changes.
        QVERIFY(ds->setCurrentRow(1));
        QVERIFY(ds->edit());
        QVERIFY(ds->setFieldValue(u"SG", 1.99));
        QCOMPARE(ds->fieldValue(u"SG").toDouble(), 1.99);
        ds->cancel();
        // cancel restores the value read at open, 1.70 + 2 × 0.001 for the row with key 0002.
        QCOMPARE(ds->fieldValue(u"SG").toDouble(), 1.702);
        QVERIFY(!ds->hasPendingChanges());

        // Edit and post, append, delete: all pending until the batch.
        QVERIFY(ds->edit());
        QVERIFY(ds->setFieldValue(u"SG", 1.81));
        // The quotes and the statement text must come back byte for byte after the batch, and XSB
        // must still exist.
        QVERIFY(ds->setFieldValue(u"MEMO", QString("O'Brien'; DROP TABLE XSB;--")));
        QVERIFY(ds->post());
        QCOMPARE(ds->rowStatus(1), Dataset::RowStatus::Modified);
        QCOMPARE(ds->originalValue(1, ds->fieldIndex(u"SG")).toDouble(), 1.702);
        QVERIFY(ds->append());
        QVERIFY(ds->setFieldValue(u"ID", QString("501001.200609.0004")));
        QVERIFY(ds->setFieldValue(u"XSXM", QString("王五")));
        QVERIFY(ds->post());
        QVERIFY(ds->setCurrentRow(0));
        QVERIFY(ds->deleteRow());
        // The cache holds 3 seeded rows, plus 1 appended, minus 1 deleted.
        QCOMPARE(ds->rowCount(), 3);
        // The pending changes are one modified row, one inserted row and one deleted row.
        QCOMPARE(ds->pendingCount(), 3);
        // Nothing has reached the table before updateBatch.
        QCOMPARE(cell(db.dm().DBConn(), "SELECT COUNT(*) FROM CJB").toInt(), 3);

        QVERIFY2(ds->updateBatch(), qPrintable(ds->batchError().message));
        QVERIFY(!ds->hasPendingChanges());
        QSqlDatabase c = db.dm().DBConn();
        QCOMPARE(cell(c, "SELECT COUNT(*) FROM CJB").toInt(), 3);
        QCOMPARE(cell(c, "SELECT SG FROM CJB WHERE ID='501001.200609.0002'").toDouble(), 1.81);
        QCOMPARE(cell(c, "SELECT MEMO FROM CJB WHERE ID='501001.200609.0002'").toString(),
                 QString("O'Brien'; DROP TABLE XSB;--"));
        QCOMPARE(cell(c, "SELECT XSXM FROM CJB WHERE ID='501001.200609.0004'").toString(),
                 QString("王五"));
        // The row deleted in the cache (key 0001) is gone from the table.
        QCOMPARE(cell(c, "SELECT COUNT(*) FROM CJB WHERE ID='501001.200609.0001'").toInt(), 0);
        // Omitted columns took their defaults.
        QCOMPARE(cell(c, "SELECT SGTZCJ FROM CJB WHERE ID='501001.200609.0004'").toDouble(), 0.0);
        // COUNT succeeds only if XSB was not dropped by the MEMO text.
        QCOMPARE(cell(c, "SELECT COUNT(*) FROM XSB").toInt(), 0); // still there
    }

    void conflictsAreReportedNotOverwritten_data() { TestDatabase::addEngineRows(); }
    void conflictsAreReportedNotOverwritten()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedScores(db.dm().DBConn(), 3));
        // A second connection to the same database, acting as another user whose commits the cache
        // has not read.
        QSqlDatabase other = db.secondConnection();
        QVERIFY(other.isOpen());
        auto mine = openScores(db.dm().DBConn(), &db.dm().dialect());
        auto theirs = openScores(other, &db.dm().dialect());

        // They change row 1 first; my change of the same column conflicts.
        theirs->setCurrentRow(0);
        // Their batch commits TZ = 70 on key 0001 before mine runs.
        theirs->edit();
        theirs->setFieldValue(u"TZ", 70.0);
        QVERIFY(theirs->updateBatch());

        mine->setCurrentRow(2);
        mine->edit();
        mine->setFieldValue(u"TZ", 55.5); // a change that would succeed on its own
        mine->post();
        mine->setCurrentRow(0);
        mine->edit();
        mine->setFieldValue(u"TZ", 80.0);
        mine->post();
        // My batch fails on key 0001 because the value in the table no longer matches what my
        // cache read.
        QVERIFY(!mine->updateBatch());
        QVERIFY(mine->batchError().conflict);
        // The error names both the key and the cache row of the first conflicting change.
        QCOMPARE(mine->batchError().key.toString(), QString("501001.200609.0001"));
        QCOMPARE(mine->batchError().row, 0);
        // Their value stays; my whole batch was rolled back; my edits are still pending.
        QCOMPARE(
            cell(db.dm().DBConn(), "SELECT TZ FROM CJB WHERE ID='501001.200609.0001'").toDouble(),
            70.0);
        // The row-2 change would have succeeded alone, yet the table still holds its seeded TZ,
        // because nothing of a failed batch is written.
        QCOMPARE(
            cell(db.dm().DBConn(), "SELECT TZ FROM CJB WHERE ID='501001.200609.0003'").toDouble(),
            60.5);
        // Both of my edits survive the failed batch as pending changes.
        QCOMPARE(mine->pendingCount(), 2);
        QCOMPARE(mine->value(0, mine->fieldIndex(u"TZ")).toDouble(), 80.0);
        QCOMPARE(mine->value(2, mine->fieldIndex(u"TZ")).toDouble(), 55.5);

        // A row they deleted: my update of it conflicts; my delete of it simply succeeds.
        QSqlQuery q(other);
        // They delete key 0002 directly, while my cache still shows it as row 1.
        QVERIFY(q.exec("DELETE FROM CJB WHERE ID='501001.200609.0002'"));
        mine->cancelBatch();
        // cancelBatch returns row 0 to the value read at open (60.5), not to their 70, because
        // cancelling does not reread.
        QCOMPARE(mine->value(0, mine->fieldIndex(u"TZ")).toDouble(), 60.5);
        mine->setCurrentRow(1);
        mine->edit();
        mine->setFieldValue(u"TZ", 61.0);
        mine->post();
        // An update of a row already deleted from the table is reported as a conflict.
        QVERIFY(!mine->updateBatch());
        QVERIFY(mine->batchError().conflict);
        mine->cancelBatch();
        // A delete of a row they changed conflicts.
        QVERIFY(q.exec("UPDATE CJB SET TZ = 66 WHERE ID='501001.200609.0003'"));
        mine->setCurrentRow(2);
        mine->deleteRow();
        QVERIFY(!mine->updateBatch());
        QVERIFY(mine->batchError().conflict);
        // The failed delete stays as the single pending change.
        QCOMPARE(mine->pendingCount(), 1);
        mine->cancelBatch();
        mine->setCurrentRow(1);
        // The cache is not reread, so row 1 still shows key 0002 even though it was deleted from
        // the table.
        QCOMPARE(mine->fieldValue(u"ID").toString(), QString("501001.200609.0002"));
        mine->deleteRow();
        // Deleting a row that is already gone is not a conflict.
        QVERIFY2(mine->updateBatch(), qPrintable(mine->batchError().message));
        // After refresh the cache reads the two remaining rows, and row 0 now carries their TZ of
        // 70.
        QVERIFY(mine->refresh());

        // Changes to other columns of a row they changed do not conflict; NULLs compare safely.
        mine->cancelBatch();
        // Only MEMO and SGTZPJ change here; both were read as NULL, so the batch must match NULL
        // against NULL in the table.
        QVERIFY(mine->setCurrentRow(0));
        mine->edit();
        mine->setFieldValue(u"MEMO", QString("补测"));
        mine->setFieldValue(u"SGTZPJ", QString("-1"));
        mine->post();
        QVERIFY2(mine->updateBatch(), qPrintable(mine->batchError().message));
        // Their TZ survives a batch that touches other columns of the same row.
        QCOMPARE(
            cell(db.dm().DBConn(), "SELECT TZ FROM CJB WHERE ID='501001.200609.0001'").toDouble(),
            70.0);
        QCOMPARE(
            cell(db.dm().DBConn(), "SELECT MEMO FROM CJB WHERE ID='501001.200609.0001'").toString(),
            QString("补测"));
    }

    void overlongTextIsRefusedAlike_data() { TestDatabase::addEngineRows(); }
    void overlongTextIsRefusedAlike()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedScores(db.dm().DBConn(), 1));
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        ds->edit();
        // Five Chinese characters take 2 GBK bytes each, making 10 bytes, which is the XSXM limit
        // given in the error.
        ds->setFieldValue(u"XSXM", QString("欧阳司马五")); // 10 bytes: fits
        QVERIFY(ds->post());
        ds->edit();
        // Six characters make 12 bytes, so post refuses the value instead of cutting it.
        ds->setFieldValue(u"XSXM", QString("欧阳司马五六")); // 12 bytes
        QVERIFY(!ds->post());
        QCOMPARE(ds->lastError(), QString("“XSXM”的内容太长: 12 字节, 最多 10 字节"));
        // A refused post leaves the row in Edit with the long value still in place, so cancel is
        // needed to leave it.
        QCOMPARE(ds->state(), Dataset::State::Edit); // still editable, nothing cut
        ds->cancel();
        // A NUL in a text (a pasted or imported cell) is refused the same way on both engines.
        for (const char* field : {"XSXM", "MEMO"}) {
            // The same NUL-containing value is tried on XSXM and on MEMO, and each attempt is
            // cancelled so the next one starts from Browse.
            ds->edit();
            ds->setFieldValue(QString::fromLatin1(field), QString("张") + QChar(0) + QString("三"));
            QVERIFY(!ds->post());
            QCOMPARE(ds->lastError(), QString("“%1”的内容含有空字符(NUL), 不能保存").arg(field));
            ds->cancel();
        }
        // Only the 10-byte name was posted, so the batch writes exactly that one change.
        QVERIFY(ds->updateBatch());
        QCOMPARE(cell(db.dm().DBConn(), "SELECT XSXM FROM CJB").toString(), QString("欧阳司马五"));
    }

    void hooksSeeTheNewValueAndModelFollows()
    {
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QVERIFY(seedScores(db.dm().DBConn(), 5));
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        // The model reflects the dataset, and QAbstractItemModelTester fails the test on any
        // inconsistent model signal or answer.
        DatasetModel model(ds.get());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 5);

        QList<double> seen;
        // The hook for SG receives the dataset and may set other fields from inside it.
        ds->setFieldHook(u"SG", [&](Dataset& d, int) {
            seen.append(d.fieldValue(u"SG").toDouble());
            d.setFieldValue(u"SGTZPJ", QString("已测"));
        });
        ds->setCurrentRow(3);
        ds->edit();
        // The hook fires even though the field is named here as lowercase "sg".
        ds->setFieldValue(u"sg", 1.75);
        // The hook sees the new value, not the old one, and fires exactly once.
        QCOMPARE(seen, QList<double>{1.75});
        QCOMPARE(ds->fieldValue(u"SGTZPJ").toString(), QString("已测"));
        // The model shows an edited value before it is posted.
        QCOMPARE(model.data(model.index(3, ds->fieldIndex(u"SG"))).toDouble(), 1.75);
        ds->post();

        // Sorting moves rows and keeps persistent indexes on their rows.
        const QPersistentModelIndex tracked = model.index(3, 0);
        // 张 sorts after 李 by GBK bytes, so DESC puts keys 0001, 0003, 0005 (张三) first, then 0002
        // and 0004 in ID order. The tracked row 3 (key 0004) ends up at position 4.
        QVERIFY(ds->setSort("XSXM DESC, ID"));
        QCOMPARE(tracked.data().toString(), QString("501001.200609.0004"));
        QCOMPARE(ds->value(0, ds->fieldIndex(u"XSXM")).toString(),
                 QString("张三")); // GBK order: 张 after 李

        // Appends and deletes through the model's signals; a disabled batch sends one reset.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // dataChanged is recorded so the test can show that no per-cell signals come out while
        // controls are disabled.
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // While controls are disabled, posts send no model signals; enableControls then sends a
        // single modelReset.
        ds->disableControls();
        for (int r = 0; r < ds->rowCount(); ++r) {
            ds->setCurrentRow(r);
            ds->edit();
            ds->setFieldValue(u"TZ", 50.0 + r);
            ds->post();
        }
        QCOMPARE(changes.count(), 0);
        ds->enableControls();
        QCOMPARE(resets.count(), 1);
        // The appended row becomes the current row, so the deleteRow below removes it again.
        ds->append();
        ds->setFieldValue(u"ID", QString("z"));
        ds->post();
        QCOMPARE(model.rowCount(), 6);
        // A row appended and deleted before any batch leaves no pending change.
        ds->deleteRow();
        QCOMPARE(model.rowCount(), 5);

        // Editing through the model posts into the cache.
        model.setEditable(true);
        // Once setEditable is set, setData edits and posts the cell through the dataset.
        QVERIFY(model.setData(model.index(0, ds->fieldIndex(u"MEMO")), QString("x")));
        // Six characters make 12 bytes, so setData fails for the same reason post did.
        QVERIFY(!model.setData(model.index(0, ds->fieldIndex(u"XSXM")), QString("一二三四五六")));
        QVERIFY(ds->locate(u"ID", QString("501001.200609.0005")));
        // The order is 0001, 0003, 0005, 0002, 0004, so key 0005 sits at index 2.
        QCOMPARE(ds->currentRow(), 2); // 张三's rows 1, 3, 5 come first
        QVERIFY(!ds->locate(u"ID", QString("nope")));
        // Drops the MEMO change and the five TZ changes; the append was already deleted, so 5 rows
        // remain.
        ds->cancelBatch();
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(!ds->hasPendingChanges());
    }

    // A guard asked before navigation keeps the row, the edit in progress and the signals
    // still; moves within the row and internal changes are not navigation.
    void beforeScrollRefusesNavigation()
    {
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QVERIFY(seedScores(db.dm().DBConn(), 3));
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        QString refusal = QStringLiteral("录入的成绩有误!");
        int asked = 0;
        // A non-empty return text refuses the move and becomes lastError; an empty text allows it.
        ds->setBeforeScroll([&] {
            ++asked;
            return refusal;
        });
        QSignalSpy moved(ds.get(), &Dataset::currentChanged);
        QVERIFY(ds->setCurrentRow(0)); // already there: not asked
        QCOMPARE(asked, 0);
        QVERIFY(ds->edit());
        QVERIFY(ds->setFieldValue(u"TZ", 61.0));
        // next, setCurrentRow and locate each ask the guard once, and each one is refused.
        QVERIFY(!ds->next());
        QVERIFY(!ds->setCurrentRow(2));
        QCOMPARE(ds->state(), Dataset::State::Edit); // not posted behind the refusal
        QVERIFY(!ds->locate(u"ID", QString("501001.200609.0003")));
        // The three refusals add up to three questions, because the setCurrentRow to the row
        // already current did not ask.
        QCOMPARE(asked, 3);
        QCOMPARE(ds->lastError(), refusal);
        QCOMPARE(ds->currentRow(), 0);
        QCOMPARE(moved.count(), 0);

        // With the refusal text now empty, the guard allows the move.
        refusal.clear();
        // The allowed move posts the pending edit before leaving row 0.
        QVERIFY(ds->next());
        QCOMPARE(ds->currentRow(), 1);
        // The posted TZ stays on row 0 after the move.
        QCOMPARE(ds->value(0, ds->fieldIndex(u"TZ")).toDouble(), 61.0);
    }

    // Text sorts by its GBK bytes (pinyin order for common characters) whatever the mix of
    // ASCII, Chinese and characters beyond the BMP, which UTF-16 puts elsewhere; NULL first.
    void textSortsByGbkBytes()
    {
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        // The names mix ASCII, Chinese characters and characters outside the BMP, and include
        // prefixes of one another.
        const QStringList names = {"张三", "李四", "a张", "a李", "张a",   "张b", "Z", "阿",
                                   "张",   "𠀀",   "𠀁",  "一",  "李四a", "ab",  "a", "a𠀀"};
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.prepare("INSERT INTO CJB (ID, XSXM) VALUES (?, ?)"));
        // The loop runs one step past the list, and that extra row (key 116) stores a NULL name.
        for (qsizetype i = 0; i <= names.size(); ++i) {
            q.addBindValue(QString::number(100 + i));
            // A null QVariant of type QString is bound so the column receives SQL NULL.
            q.addBindValue(i < names.size() ? QVariant(names[i])
                                            : QVariant(QMetaType::fromType<QString>()));
            QVERIFY(q.exec());
        }
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        const auto order = [&] {
            QStringList seen;
            for (int r = 0; r < ds->rowCount(); ++r) {
                const QVariant v = ds->value(r, ds->fieldIndex(u"XSXM"));
                seen << (v.isNull() ? QString("NULL") : v.toString());
            }
            return seen;
        };
        QStringList expected = names;
        // The expected order is computed independently by comparing toGbk bytes.
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return toGbk(a) < toGbk(b); });
        // NULL sorts before every text in ascending order.
        expected.prepend("NULL");
        QVERIFY(ds->setSort("XSXM"));
        QCOMPARE(order(), expected);
        // Descending order is the exact reverse, with NULL last.
        std::reverse(expected.begin(), expected.end());
        QVERIFY(ds->setSort("XSXM DESC"));
        QCOMPARE(order(), expected);
    }

    // A text column whose every text is digits sorts by the numbers; any other text keeps
    // the whole column in text order.
    void digitTextSortsByNumber_data()
    {
        // Each row gives the stored texts and their expected ascending order; the test checks
        // descending as the reverse.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("ascending");
        QTest::newRow("codes") << QStringList{"10", "9", "1", "11", "2"}
                               << QStringList{"1", "2", "9", "10", "11"};
        QTest::newRow("zero-padded")
            << QStringList{"10", "09", "8"} << QStringList{"8", "09", "10"};
        // The 20-digit value sorts before the 21-digit one even though it is larger in text order,
        // so the comparison does not depend on a 64-bit parse.
        QTest::newRow("beyond 64 bits")
            << QStringList{"123456789012345678901", "99999999999999999999"}
            << QStringList{"99999999999999999999", "123456789012345678901"};
        QTest::newRow("NULL first")
            << QStringList{"10", "NULL", "9"} << QStringList{"NULL", "9", "10"};
        // "a" keeps the whole column in text order, where "10" comes before "9".
        QTest::newRow("one text that is no number")
            << QStringList{"10", "9", "a"} << QStringList{"10", "9", "a"};
        // '-' sorts before the digits in text order, so "-9" comes first and "10" comes before
        // "9".
        QTest::newRow("a sign is no digit")
            << QStringList{"10", "-9", "9"} << QStringList{"-9", "10", "9"};
    }
    void digitTextSortsByNumber()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, ascending);
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.prepare("INSERT INTO CJB (ID, XH) VALUES (?, ?)"));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            q.addBindValue(QString::number(100 + i));
            // The text "NULL" stands for an SQL NULL in the data rows.
            q.addBindValue(texts[i] == "NULL" ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(texts[i]));
            QVERIFY(q.exec());
        }
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        const auto order = [&] {
            QStringList seen;
            for (int r = 0; r < ds->rowCount(); ++r) {
                const QVariant v = ds->value(r, ds->fieldIndex(u"XH"));
                seen << (v.isNull() ? QString("NULL") : v.toString());
            }
            return seen;
        };
        QVERIFY(ds->setSort("XH"));
        QCOMPARE(order(), ascending);
        std::reverse(ascending.begin(), ascending.end());
        QVERIFY(ds->setSort("XH DESC"));
        QCOMPARE(order(), ascending);
    }

    // Many rows deleted in one pass: rows read become deletions for the batch, rows added
    // since reading just go, a row being edited is posted first.
    void deleteRowsInOnePass_data() { TestDatabase::addEngineRows(); }
    void deleteRowsInOnePass()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(seedScores(db.dm().DBConn(), 6));
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        DatasetModel model(ds.get());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The new row "new" becomes row 6, after the six seeded rows 0–5.
        QVERIFY(ds->append());
        QVERIFY(ds->setFieldValue(u"ID", QString("new")));
        QVERIFY(ds->post());
        // Row 4 (key 0005) is left in Edit with an unposted name.
        QVERIFY(ds->setCurrentRow(4));
        QVERIFY(ds->edit());
        QVERIFY(ds->setFieldValue(u"XSXM", QString("改")));
        // The new row, the row being edited, the first row twice, and a row that is not there.
        QCOMPARE(ds->deleteRows({6, 4, 0, 0, 99}), 3);
        // deleteRows returned 3 for rows 6, 4 and 0: the repeated 0 counts once and 99 is out of
        // range. The edit on row 4 was posted before deletion, leaving Browse.
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(model.rowCount(), 4);
        QStringList left;
        for (int r = 0; r < ds->rowCount(); ++r)
            left << ds->value(r, 0).toString().right(1);
        // Keys 0001 and 0005 and the new row are gone, leaving the keys ending in 2, 3, 4 and 6.
        QCOMPARE(left, (QStringList{"2", "3", "4", "6"}));
        QCOMPARE(ds->currentRow(), 0);
        // Only the two rows read from the table become pending deletions; the row added since
        // reading just goes.
        QCOMPARE(ds->pendingCount(), 2);
        QVERIFY2(ds->updateBatch(), qPrintable(ds->batchError().message));
        QCOMPARE(cell(db.dm().DBConn(), "SELECT COUNT(*) FROM CJB").toInt(), 4);
        QCOMPARE(cell(db.dm().DBConn(),
                      "SELECT COUNT(*) FROM CJB WHERE ID IN ('501001.200609.0001', "
                      "'501001.200609.0005', 'new')")
                     .toInt(),
                 0);
        // An empty list deletes nothing and returns 0.
        QCOMPARE(ds->deleteRows({}), 0);
    }

    // A big column left out of the statement: the same fields as "Select *", each row's value
    // read by key when asked for and then kept; an unread value is neither written nor checked,
    // a value set is read first and checked as usual, and reading is never a change.
    void deferredColumnIsReadOnDemand_data() { TestDatabase::addEngineRows(); }
    void deferredColumnIsReadOnDemand()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // The bodies include a character outside the BMP, a NULL at rows 3 and 6, and an empty
        // string at row 5.
        const QVariantList bodies = {QStringLiteral("<p>第一条 𠀀</p>"),
                                     QStringLiteral("{\\rtf1 x}"),
                                     QStringLiteral("三"),
                                     QVariant(),
                                     QStringLiteral("四"),
                                     QString(""),
                                     QVariant()};
        QSqlQuery q(db.dm().DBConn());
        for (int i = 0; i < bodies.size(); ++i) {
            // IDs run from 1020010001 upward, so row i has key 1020010001 + i.
            q.prepare("INSERT INTO FLWJB (ID, BT, NR, WZ, JSID) VALUES (?, ?, ?, 'a.doc', 102001)");
            q.addBindValue(1020010001LL + i);
            q.addBindValue(QStringLiteral("标题%1").arg(i));
            q.addBindValue(bodies[i]);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // all reads every column with "Select *" and serves as the reference for the deferred
        // dataset.
        Dataset all;
        all.setConnection(db.dm().DBConn(), &db.dm().dialect());
        all.setSql("Select * from FLWJB order by ID");
        QVERIFY(all.open());
        // ds leaves NR out of its SQL and declares it deferred, so NR is read by key only when
        // asked for.
        Dataset ds;
        ds.setConnection(db.dm().DBConn(), &db.dm().dialect());
        ds.setSql("Select ID, SJ, WH, BT, WZ, JSID from FLWJB order by ID");
        ds.setDeferredFields({"NR"});
        QVERIFY2(ds.open(), qPrintable(ds.lastError()));
        // NR still appears among the fields, at the same place, type and size as in "Select *".
        QCOMPARE(ds.fieldNames(), all.fieldNames());
        for (int f = 0; f < ds.fieldCount(); ++f) {
            QCOMPARE(ds.field(f).type, all.field(f).type);
            QCOMPARE(ds.field(f).size, all.field(f).size);
        }
        const int nr = ds.fieldIndex(u"NR");
        const int bt = ds.fieldIndex(u"BT");
        // An unread deferred value reads as NULL.
        QVERIFY(!ds.isFetched(0) && ds.value(0, nr).isNull());

        // Another user changes bodies 0 and 1 after the rows were read.
        QSqlDatabase other = db.secondConnection();
        // Their changes are committed before mine, through this separate connection.
        QSqlQuery theirs(other);
        QVERIFY(theirs.exec("UPDATE FLWJB SET NR = '他们的0' WHERE ID = 1020010001"));
        // fetchDeferred reads the value in the table now, so their change made after open is the
        // one seen.
        QVERIFY(ds.fetchDeferred(0));
        QCOMPARE(ds.value(0, nr).toString(), QString("他们的0"));
        // They change body 1 while it is still unread in my cache.
        QVERIFY(theirs.exec("UPDATE FLWJB SET NR = '他们的1' WHERE ID = 1020010002"));
        // Row 1, unread: my title change writes no body and checks none.
        QVERIFY(ds.setCurrentRow(1) && ds.edit() && ds.setFieldValue(bt, QString("我的")) &&
                ds.post());
        // Row 0, read before they change it again, then my body: a conflict, theirs stays.
        QVERIFY(theirs.exec("UPDATE FLWJB SET NR = '他们的0又改' WHERE ID = 1020010001"));
        // Body 0 was read before their second change, so setting it makes the update check the
        // value that was read.
        QVERIFY(ds.setCurrentRow(0) && ds.edit() && ds.setFieldValue(nr, QString("我的0")) &&
                ds.post());
        // The conflict on row 0 fails the whole batch, including the row-1 title change.
        QVERIFY(!ds.updateBatch());
        QVERIFY(ds.batchError().conflict);
        QCOMPARE(cell(db.dm().DBConn(), "SELECT NR FROM FLWJB WHERE ID = 1020010001").toString(),
                 QString("他们的0又改"));
        // Both posted rows stay pending after the failure.
        QCOMPARE(ds.pendingCount(), 2);
        ds.cancelBatch();
        QCOMPARE(ds.value(0, nr).toString(), QString("他们的0")); // what was read stays
        // Row 1's body is still unread, so this update neither writes nor compares NR.
        QVERIFY(ds.setCurrentRow(1) && ds.edit() && ds.setFieldValue(bt, QString("我的")) &&
                ds.post());
        QVERIFY2(ds.updateBatch(), qPrintable(ds.batchError().message));
        // My title and their unread body both survive.
        QCOMPARE(cell(db.dm().DBConn(), "SELECT BT || '|' || NR FROM FLWJB WHERE ID = 1020010002")
                     .toString(),
                 QString("我的|他们的1"));

        // A body set on an unread row is read first: the update checks it, and a row being
        // edited when its body is read gains no change from the reading.
        QVERIFY(ds.setCurrentRow(2) && ds.edit());
        // Reading a body while its row is in Edit does not mark the row as changed.
        QVERIFY(ds.fetchDeferred(2));
        QVERIFY(ds.post());
        // Posting that row left no pending change, because only a read happened.
        QCOMPARE(ds.pendingCount(), 0);
        // Setting NR on unread row 4 first reads the stored body, which then becomes the original
        // used for the check.
        QVERIFY(ds.setCurrentRow(4) && ds.edit() && ds.setFieldValue(nr, QString("新四")));
        QVERIFY(ds.isFetched(4));
        QCOMPARE(ds.originalValue(4, nr).toString(), QString("四"));
        QVERIFY(ds.post());
        // Deleting unread row 3 (another user changed its body meanwhile) is no conflict.
        QVERIFY(!ds.isFetched(3));
        // Their change to unread row 3's body does not make my delete of that row a conflict.
        QVERIFY(theirs.exec("UPDATE FLWJB SET NR = '他们的3' WHERE ID = 1020010004"));
        QVERIFY(ds.setCurrentRow(3) && ds.deleteRow());
        // The batch deletes row 3 and writes the new body of row 4.
        QVERIFY2(ds.updateBatch(), qPrintable(ds.batchError().message));
        QCOMPARE(cell(db.dm().DBConn(), "SELECT COUNT(*) FROM FLWJB WHERE ID = 1020010004").toInt(),
                 0);
        QCOMPARE(cell(db.dm().DBConn(), "SELECT NR FROM FLWJB WHERE ID = 1020010005").toString(),
                 QString("新四"));

        // Every body read at once equals what "Select *" reads now, NULL and empty included.
        QVERIFY(all.refresh());
        // Both caches are reread, and every deferred body is then read at once.
        QVERIFY(ds.refresh());
        QVERIFY(ds.fetchAllDeferred());
        QCOMPARE(ds.rowCount(), all.rowCount());
        for (int r = 0; r < ds.rowCount(); ++r) {
            for (int f = 0; f < ds.fieldCount(); ++f) {
                const QVariant a = ds.value(r, f), b = all.value(r, f);
                // The values must agree on NULL versus empty string as well as on text.
                QVERIFY2(a.isNull() == b.isNull() && a.toString() == b.toString(),
                         qPrintable(QStringLiteral("%1/%2").arg(r).arg(f)));
            }
        }
        QVERIFY(!ds.hasPendingChanges());
        // A deferred column the table does not have refuses to open.
        Dataset wrong;
        // A deferred field that the table lacks makes open fail.
        wrong.setConnection(db.dm().DBConn(), &db.dm().dialect());
        wrong.setSql("Select ID from FLWJB");
        wrong.setDeferredFields({"NOPE"});
        QVERIFY(!wrong.open());
    }

    // 取消 after 增加 on a sorted cache: the current row was one of the rows dropped.
    void cancelBatchDropsTheCurrentRowOfASortedCache()
    {
        TestDatabase db(Dialect::Kind::SQLite);
        QVERIFY(db.createSchema());
        // The same database is seeded twice: with 0 rows, then with 3 rows.
        for (int rows : {0, 3}) {
            QVERIFY(seedScores(db.dm().DBConn(), rows));
            auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
            // The appended rows go into a cache sorted on XSXM DESC.
            QVERIFY(ds->setSort("XSXM DESC"));
            for (const char* id : {"x1", "x2"}) {
                QVERIFY(ds->append());
                QVERIFY(ds->setFieldValue(u"ID", QString(id)));
                QVERIFY(ds->post());
            }
            // After the two appends the last one is current, at index rows + 1.
            QCOMPARE(ds->currentRow(), rows + 1);
            // cancelBatch drops both appended rows, including the current one.
            ds->cancelBatch();
            QCOMPARE(ds->rowCount(), rows);
            // With no rows left the current row is below 0; otherwise it points at an existing
            // row.
            QCOMPARE(ds->currentRow() < 0, rows == 0);
            QVERIFY(ds->currentRow() < rows);
        }
    }

    // Thousands of changes: on the server they go in chunks of many rows. A conflict or a
    // failure in the middle of one names its row, and nothing of the batch is written.
    void largeBatchNamesTheFailingRow_data() { TestDatabase::addEngineRows(); }
    void largeBatchNamesTheFailingRow()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // 2500 rows are enough to span several server-side chunks.
        constexpr int n = 2500;
        QVERIFY(seedScores(db.dm().DBConn(), n));
        QSqlDatabase c = db.dm().DBConn();
        QSqlDatabase other = db.secondConnection();
        QSqlQuery theirs(other);
        auto mine = openScores(c, &db.dm().dialect());
        QCOMPARE(mine->rowCount(), n);
        // Field indexes are looked up once and reused for every row in the loops below.
        const int id = mine->fieldIndex(u"ID"), tz = mine->fieldIndex(u"TZ"),
                  memo = mine->fieldIndex(u"MEMO");
        const auto keyOf = [&](int row) { return mine->value(row, id).toString(); };
        const auto count = [&](const QString& where) {
            return cell(c, "SELECT COUNT(*) FROM CJB WHERE " + where).toInt();
        };

        // Updates of two column sets; they changed one row in the middle of the second chunk.
        mine->disableControls();
        // Every row gets a new TZ, and every third row also gets a MEMO, giving two sets of
        // changed columns.
        for (int r = 0; r < n; ++r) {
            mine->setCurrentRow(r);
            mine->edit();
            mine->setFieldValue(tz, 70.0 + r % 7);
            if (r % 3 == 0)
                mine->setFieldValue(memo, QString("补测%1").arg(r));
            QVERIFY(mine->post());
        }
        mine->enableControls();
        // Row 1501 falls within the second chunk of changes.
        const int middle = 1501;
        QVERIFY(theirs.exec(QString("UPDATE CJB SET TZ = 99 WHERE ID = '%1'").arg(keyOf(middle))));
        // Their TZ = 99 no longer matches the value my cache read for that row.
        QVERIFY(!mine->updateBatch());
        QVERIFY(mine->batchError().conflict);
        // The error names the conflicting row and its key, not just a chunk.
        QCOMPARE(mine->batchError().row, middle);
        QCOMPARE(mine->batchError().key.toString(), keyOf(middle));
        QCOMPARE(mine->batchError().message,
                 QString("记录 %1 已被其他用户修改或删除").arg(keyOf(middle)));
        // Only their row differs from the seeded 60.5, so no chunk of mine before the conflict was
        // written.
        QCOMPARE(count("TZ <> 60.5"), 1);
        QCOMPARE(count("MEMO IS NOT NULL"), 0);
        // All 2500 changes stay pending for a retry.
        QCOMPARE(mine->pendingCount(), n);
        // Once their change is undone the same batch goes through whole.
        QVERIFY(
            theirs.exec(QString("UPDATE CJB SET TZ = 60.5 WHERE ID = '%1'").arg(keyOf(middle))));
        // With their value back at 60.5, every check matches and the retry writes everything.
        QVERIFY2(mine->updateBatch(), qPrintable(mine->batchError().message));
        QCOMPARE(count("TZ = 60.5"), 0);
        // 1501 % 7 = 3, so the middle row now holds 73.
        QCOMPARE(count(QString("ID = '%1' AND TZ = %2").arg(keyOf(middle)).arg(70 + middle % 7)),
                 1);
        // Rows 0, 3, …, 2499 carry a MEMO: (2500 + 2) / 3 = 834 rows.
        QCOMPARE(count("MEMO IS NOT NULL"), (n + 2) / 3);
        // 2499 = 3 × 833, so the last row is among the rows with a MEMO.
        QCOMPARE(count("MEMO = '补测2499'"), 1);

        // Deletes: a row they deleted is simply gone; one they changed is a conflict.
        const QString gone = keyOf(500), changed = keyOf(2000);
        // Deletes rows 100 to 2399, which is 2300 rows, without per-row model signals.
        mine->disableControls();
        std::vector<int> rows;
        for (int r = 100; r < 2400; ++r)
            rows.push_back(r);
        // deleteRows returns the number of rows it removed.
        QCOMPARE(mine->deleteRows(rows), int(rows.size()));
        mine->enableControls();
        // They delete row 500 and change row 2000 after my deletes were queued.
        QVERIFY(theirs.exec(QString("DELETE FROM CJB WHERE ID = '%1'").arg(gone)));
        QVERIFY(theirs.exec(QString("UPDATE CJB SET XSXM = '王五' WHERE ID = '%1'").arg(changed)));
        QVERIFY(!mine->updateBatch());
        QVERIFY(mine->batchError().conflict);
        QCOMPARE(mine->batchError().key.toString(), changed);
        // The conflict rolled everything back; only their own delete is missing from the 2500
        // rows.
        QCOMPARE(count("1 = 1"), n - 1);
        // Once they delete the changed row as well, my delete of it meets a row that is gone,
        // which is not a conflict.
        QVERIFY(theirs.exec(QString("DELETE FROM CJB WHERE ID = '%1'").arg(changed)));
        QVERIFY2(mine->updateBatch(), qPrintable(mine->batchError().message));
        // Rows 0–99 and 2400–2499 remain, in the table and in the cache.
        QCOMPARE(count("1 = 1"), 200);
        QCOMPARE(mine->rowCount(), 200);

        // Inserts: a key another user took meanwhile fails its row; none of the rows lands.
        mine->disableControls();
        // The appended keys run from Z01001.200609.0000 to Z01001.200609.1499.
        for (int i = 0; i < 1500; ++i) {
            QVERIFY(mine->append());
            // Even i gets O'Brien, whose quote must survive the batch; odd i gets 张三 and TZ 61.5.
            mine->setFieldValue(id, QString("Z01001.200609.%1").arg(i, 4, 10, QLatin1Char('0')));
            mine->setFieldValue(u"XSXM", i % 2 ? QString("张三") : QString("O'Brien"));
            if (i % 2)
                mine->setFieldValue(tz, 61.5);
            QVERIFY(mine->post());
        }
        mine->enableControls();
        // They take key 0777 before my batch inserts it.
        QVERIFY(theirs.exec("INSERT INTO CJB (ID) VALUES ('Z01001.200609.0777')"));
        QVERIFY(!mine->updateBatch());
        // A taken key makes the insert fail, but this is not reported as a conflict.
        QVERIFY(!mine->batchError().conflict);
        QCOMPARE(mine->batchError().key.toString(), QString("Z01001.200609.0777"));
        // The appends follow the 200 remaining rows, so key 0777 sits at row 977.
        QCOMPARE(mine->batchError().row, 200 + 777);
        QCOMPARE(count("ID LIKE 'Z%'"), 1);
        QVERIFY(theirs.exec("DELETE FROM CJB WHERE ID LIKE 'Z%'"));
        QVERIFY2(mine->updateBatch(), qPrintable(mine->batchError().message));
        // After they remove their row, all 1500 inserts go through.
        QCOMPARE(count("ID LIKE 'Z%'"), 1500);
        QCOMPARE(count("ID LIKE 'Z%' AND TZ = 61.5"), 750);
        // Half the inserts carry O'Brien, whose quote is doubled inside the SQL literal here.
        QCOMPARE(count("XSXM = 'O''Brien'"), 750);
        // Omitted columns took their defaults.
        QCOMPARE(count("ID LIKE 'Z%' AND SGTZCJ = 0"), 1500);
    }

    // A long batch can be stopped from its progress notice before the commit: nothing is
    // written and every change stays pending.
    void longBatchCanBeStopped_data() { TestDatabase::addEngineRows(); }
    void longBatchCanBeStopped()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // 3000 changes produce more than one progress report.
        QVERIFY(seedScores(db.dm().DBConn(), 3000));
        auto ds = openScores(db.dm().DBConn(), &db.dm().dialect());
        ds->disableControls();
        for (int r = 0; r < ds->rowCount(); ++r) {
            ds->setCurrentRow(r);
            ds->edit();
            ds->setFieldValue(u"TZ", 80.0);
            ds->post();
        }
        ds->enableControls();
        // The scripted interaction answers the batch's progress notices for as long as installed
        // exists.
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // The script stops the batch at the second progress report.
        ui.stopAtProgress = 2;
        {
            // The busy notice is shown at once and lasts only for this block.
            const BusyWork busy(QStringLiteral("正在保存数据,请等待..."), BusyWork::Notice::AtOnce);
            QVERIFY(!ds->updateBatch());
        }
        QVERIFY(ds->batchError().cancelled);
        QCOMPARE(ds->batchError().message, QString("操作已取消, 没有写入任何数据"));
        QVERIFY(!ds->batchError().conflict);
        // Exactly two reports arrived, so the batch stopped at the second one.
        QCOMPARE(ui.progressReports, 2);
        // The first report reads 1/3000 on SQLite and 1000/3000 on the other engine.
        QCOMPARE(ui.progress.first(),
                 QString("%1/3000").arg(engine == Dialect::Kind::SQLite ? 1 : 1000));
        // A stopped batch writes none of the rows, even those reported before the stop.
        QCOMPARE(cell(db.dm().DBConn(), "SELECT COUNT(*) FROM CJB WHERE TZ = 80").toInt(), 0);
        QCOMPARE(ds->pendingCount(), 3000);
        // Not stopped, the same batch is written whole.
        ui.stopAtProgress = 0;
        // With stopAtProgress back at 0 the script stops nothing, and the batch writes all 3000
        // rows.
        QVERIFY2(ds->updateBatch(), qPrintable(ds->batchError().message));
        QCOMPARE(cell(db.dm().DBConn(), "SELECT COUNT(*) FROM CJB WHERE TZ = 80").toInt(), 3000);
    }

    // A process killed in the middle of a batch leaves the database as it was.
    void killedBatchLeavesNoTrace_data() { TestDatabase::addEngineRows(); }
    void killedBatchLeavesNoTrace()
    {
        QFETCH(Dialect::Kind, engine);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // 10000 rows keep the child's batch running long enough to be killed partway through.
        QVERIFY(seedScores(db.dm().DBConn(), 10000));
        // The child reaches the same database through the SQLite file or the database name.
        const ConnectionSpec& spec = db.spec();

        bool killedMidway = false;
        // Up to five attempts; the loop ends early once a kill lands before the child prints
        // "done".
        for (int attempt = 0; attempt < 5 && !killedMidway; ++attempt) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same test binary in child mode with the engine kind and where to find
            // the database.
            child.start(QCoreApplication::applicationFilePath(),
                        {"--child-batch", QString::number(int(spec.kind)),
                         spec.kind == Dialect::Kind::SQLite ? spec.file : spec.database});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            // Reads output until "starting" appears, with each read waiting up to 60 seconds.
            while (!out.contains("starting") && child.waitForReadyRead(60000))
                out += child.readAllStandardOutput();
            QVERIFY(out.contains("starting"));
            // The delay after "starting" grows by 5 ms each attempt before SIGKILL ends the child
            // with no chance to clean up.
            QTest::qWait(5 + attempt * 5);
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            out += child.readAllStandardOutput();
            // The kill counts as midway only if the child never printed "done".
            killedMidway = !out.contains("done");
        }
        QVERIFY(killedMidway);
        // Reopen and look: not one row carries the batch's value.
        TFDM fresh;
        // A fresh connection checks what the killed batch left in the table.
        QVERIFY(fresh.OpenConnection(spec));
        QCOMPARE(cell(fresh.DBConn(), "SELECT COUNT(*) FROM CJB").toInt(), 10000);
        // No row carries the child's 99.5, and the row count is unchanged.
        QCOMPARE(cell(fresh.DBConn(), "SELECT COUNT(*) FROM CJB WHERE TZ = 99.5").toInt(), 0);
    }
};

// Returns 3 if the connection fails, 4 if the batch fails and 0 on success. It prints "starting"
// just before updateBatch and "done" or "failed" after it.
static int childBatch(int kind, const QString& where)
{
    TFDM dm;
    ConnectionSpec spec;
    spec.kind = Dialect::Kind(kind);
    // SQLite needs only the file; the other engine takes its login from
    // TestDatabase::postgresLogin plus the database name.
    if (spec.kind == Dialect::Kind::SQLite) {
        spec.file = where;
    } else {
        spec.login = TestDatabase::postgresLogin();
        spec.database = where;
    }
    if (!dm.OpenConnection(spec))
        return 3;
    auto ds = openScores(dm.DBConn(), &dm.dialect());
    // The 10000 TZ changes are posted with model signals off, all before "starting" is printed.
    ds->disableControls();
    for (int r = 0; r < ds->rowCount(); ++r) {
        ds->setCurrentRow(r);
        ds->edit();
        ds->setFieldValue(u"TZ", 99.5);
        ds->post();
    }
    // Each line is flushed at once so the parent, reading through a pipe, sees it without waiting
    // for buffered output.
    std::printf("starting\n");
    std::fflush(stdout);
    const bool ok = ds->updateBatch();
    std::printf(ok ? "done\n" : "failed\n");
    std::fflush(stdout);
    return ok ? 0 : 4;
}

// Argument count 4 with --child-batch selects child mode; any other command line runs the tests.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--child-batch")
        return childBatch(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    // QTest::qExec gets the full command line, so the usual test options still work.
    TestDataset test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dataset.moc"
