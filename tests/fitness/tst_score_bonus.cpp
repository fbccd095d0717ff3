/*
 * Drives the bonus/deduction picker from the score window on each engine, with two scripted
 * passes. In the first, the dialog handler ticks every bonus and confirms; the test checks JJFNR,
 * the totals, the hidden box's text and what 确认 writes to CJB. In the second, the handler ticks
 * bonuses on another row and then cancels, and the row must stay untouched.
 */
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "fitness/score_entry_window.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"
#include "window_kit/item_pickers.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The score window's hidden bonus box: its button opens the bonus/deduction picker for the
// current row, whose choice lands in JJFNR and whose totals are recomputed.
class TestScoreBonus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickerFromTheScoreWindow_data() { TestDatabase::addEngineRows(); }
    // S1 already carries code 204002 in JJFNR with item scores 20 and 30; S2 has no codes. ZDK
    // holds two items: 204001 with FS 2 and 204002 with FS -1.
    void pickerFromTheScoreWindow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        // Item scores typed before, totals not yet computed.
        QVERIFY2(q.exec("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XN, XQ, NJBZ, BZ, WSDF, TYDF, "
                        "JJFNR) VALUES ('102001.202603.0001', 'S1', '甲', '男', 102001, 2026, "
                        "202603, '1A', 0.5, 20, 30, '204002;'), ('102001.202603.0002', 'S2', "
                        "'乙', '女', 102001, 2026, 202603, '1A', 0.5, 10, 10, NULL)"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec("INSERT INTO ZDK (ID, ZY, FS, Mark) VALUES (204001, '长跑', 2, '9001'), "
                       "(204002, '代测', -1, '9001')"));
        CurrentOperator& op = currentOperator();
        op.CurOperId = "102001";
        op.CurOperName = "王建国";
        op.CurOperRole = "教师";

        TFtbcjgl w(db.dm());
        w.resize(1200, 800);
        w.show();
        w.RXQ->setText("2026");
        QTest::mouseClick(w.BQuery, Qt::LeftButton);
        QCOMPARE(w.QXZB->rowCount(), 2);
        QVERIFY(!w.EJF->isVisible()); // the box stays hidden
        QVERIFY(w.QXZB->locate(u"XH", "S1"));

        QStringList ticked;
        // The handler records which boxes open ticked, then clicks every bonus and BOK, returning
        // the dialog's result. Dialogs that are not the picker get 0.
        ui.onDialog([&](QDialog& d) {
            auto* picker = qobject_cast<TFSeljjf*>(&d);
            if (!picker)
                return 0;
            picker->show();
            (void)QTest::qWaitForWindowExposed(picker);
            for (QCheckBox* c : picker->deductions() + picker->bonuses()) {
                if (c->isChecked())
                    ticked << c->text();
            }
            for (QCheckBox* c : picker->bonuses())
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
            QTest::mouseClick(picker->BOK, Qt::LeftButton);
            return picker->result();
        });
        w.EJFButton->trigger();
        // Only the code already stored opens ticked, shown as "code|name".
        QCOMPARE(ticked, QStringList{"204002|代测"});
        // The newly chosen code is appended after the existing one, each ended by ';'.
        QCOMPARE(w.QXZB->fieldValue(u"JJFNR").toString(), QString("204002;204001;"));
        // The expected TBZF is the sum of the item scores 20 and 30, and TBDF half of that.
        QCOMPARE(w.QXZB->fieldValue(u"TBZF").toDouble(), 50.0);
        QCOMPARE(w.QXZB->fieldValue(u"TBDF").toDouble(), 25.0);
        QCOMPARE(w.EJF->text(), QString("204002;204001;"));
        QVERIFY(w.BOK->isEnabled());
        QTest::mouseClick(w.BOK, Qt::LeftButton);
        // 确认 posts without any message, and the stored row then shows the same values.
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(q.exec("SELECT JJFNR, TBZF, TBDF FROM CJB WHERE XH = 'S1'") && q.next());
        QCOMPARE(q.value(0).toString(), QString("204002;204001;"));
        QCOMPARE(q.value(1).toDouble(), 50.0);
        QCOMPARE(q.value(2).toDouble(), 25.0);

        // 取消 in the picker changes nothing.
        QVERIFY(w.QXZB->locate(u"XH", "S2"));
        // Bonuses are ticked but the picker is cancelled and returns 0, so S2's JJFNR and TBZF
        // must stay NULL.
        ui.onDialog([](QDialog& d) {
            auto* picker = qobject_cast<TFSeljjf*>(&d);
            if (picker) {
                picker->show();
                (void)QTest::qWaitForWindowExposed(picker);
                for (QCheckBox* c : picker->bonuses())
                    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
                QTest::mouseClick(picker->BCan, Qt::LeftButton);
            }
            return 0;
        });
        w.EJFButton->trigger();
        QVERIFY(w.QXZB->fieldValue(u"JJFNR").isNull());
        QVERIFY(w.QXZB->fieldValue(u"TBZF").isNull());
    }
};

QTEST_MAIN(TestScoreBonus)
#include "tst_score_bonus.moc"
