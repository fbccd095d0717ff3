#include "core/interaction.h"
#include "support/scripted_interaction.h"
#include "window_kit/grid_services.h"

#include <QLineEdit>
#include <QtTest>

class TestGridServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkScoreEdit()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        QLineEdit box;
        QVERIFY(CheckScoreEdit(&box, 0, 0)); // empty
        box.setText("3.5");
        QVERIFY(!CheckScoreEdit(&box, 0, 0)); // no indicator row: limits 0 and 0
        QCOMPARE(ui.messageTexts().last(), QString("录入的成绩有误!"));
        QCOMPARE(box.selectedText(), QString("3.5"));
        box.setText("0");
        QVERIFY(CheckScoreEdit(&box, 0, 0));
        box.setText("3,5");
        QVERIFY(!CheckScoreEdit(&box, 0, 10));
        QCOMPARE(ui.messageTexts().last(), QString("录入的成绩中有非法字符!"));
        box.setText("10");
        QVERIFY(CheckScoreEdit(&box, 0, 10)); // limits allowed
        // Text that Qt reads as a non-finite number is no number.
        for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"}) {
            box.setText(text);
            QVERIFY2(!CheckScoreEdit(&box, -1e300, 1e300), text);
            QCOMPARE(ui.messageTexts().last(), QString("录入的成绩中有非法字符!"));
        }
        // A range refusal names the item and its range on a second line when the caller can.
        box.setText("175");
        QVERIFY(!CheckScoreEdit(&box, 1, 2.5, "身高: 1.00 – 2.50 米"));
        QCOMPARE(ui.messageTexts().last(), QString("录入的成绩有误!\r\n身高: 1.00 – 2.50 米"));
        box.setReadOnly(true);
        box.setText("abc");
        QVERIFY(CheckScoreEdit(&box, 0, 10));
    }
};

QTEST_MAIN(TestGridServices)
#include "tst_grid_services.moc"
