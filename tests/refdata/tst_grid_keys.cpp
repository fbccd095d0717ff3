// 增加 in a standard grid window as a user drives it: a header click has sorted the rows, the
// new row's key and copied fields must still follow the row with the largest key.

#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "refdata/dictionary_windows.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/std_grid_window.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

#include <memory>

class TestGridKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ethnicity codes: the next code is padded like the others and the code column orders
    // by number.
    void ethnicityCodes_data() { TestDatabase::addEngineRows(); }
    void ethnicityCodes()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        for (int i = 1; i <= 8; ++i)
            QVERIFY(q.exec(QString("INSERT INTO tNation (DM, MC) VALUES ('%1', '族%2')")
                               .arg(i, 2, 10, QLatin1Char('0'))
                               .arg(i)));
        {
            std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));
            w->resize(600, 400);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            typeIntoLastRow(w->DBG, "民族", "柯尔克孜族");
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            QCOMPARE(ui.messageTexts(), QStringList());
            w->close();
        }
        QCOMPARE(firstRowText(db, "SELECT DM, MC, 0, 0 FROM tNation WHERE MC = '柯尔克孜族'"),
                 QString("09|柯尔克孜族|0|0"));

        // Codes written without zeros, as older installations have them.
        QVERIFY(q.exec("DELETE FROM tNation"));
        for (int i : {1, 2, 9, 10, 11})
            QVERIFY(q.exec(QString("INSERT INTO tNation (DM, MC) VALUES ('%1', 'x')").arg(i)));
        std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));
        w->resize(600, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QStringList ascending = {"1", "2", "9", "10", "11"};
        QCOMPARE(shownColumn(w->DBG, "编码"), ascending);
        clickHeader(w->DBG, "编码");
        QCOMPARE(shownColumn(w->DBG, "编码"), ascending);
        clickHeader(w->DBG, "编码");
        QCOMPARE(shownColumn(w->DBG, "编码"), (QStringList{"11", "10", "9", "2", "1"}));
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"DM").toString(), QString("12"));
        QTest::mouseClick(w->BCan, Qt::LeftButton);
        w->close();
    }
};

QTEST_MAIN(TestGridKeys)
#include "tst_grid_keys.moc"
