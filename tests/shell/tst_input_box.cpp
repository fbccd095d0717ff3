/*
 * Tests the input box in two ways. Shown directly, TFXInput is driven with keys and the mouse to
 * check its geometry, focus, Enter and Escape handling, masks, upper case and dragging by the top
 * strip. ShowInputBox is tested under the interaction installed by ScopedInteraction. With the
 * real DialogInteraction the box runs modally, so whenBoxShows queues the driving code on the
 * event loop before ShowInputBox is called. With ScriptedInteraction the answers are queued in
 * advance and the requests are recorded. ShowInputBox writes to its value only on OK.
 */
#include "core/input_box.h"
#include "shell/dialog_interaction.h"
#include "shell/input_box_dialog.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
// Builds a request with a fixed caption and title; the mask, the upper-case flag and the initial
// text vary per test.
InputRequest request(const QString& mask = QString(), bool upper = false,
                     const QString& initial = QString())
{
    InputRequest r;
    r.caption = "请输入年级";
    r.title = "年级录入";
    r.mask = mask;
    r.upperCase = upper;
    r.initial = initial;
    return r;
}

// Drives the input box once it is up (modal, so from the event loop).
void whenBoxShows(const std::function<void(TFXInput&)>& drive)
{
    // The zero timer runs inside the modal loop started by ShowInputBox. It checks for an active
    // modal TFXInput up to 200 times, waiting 10 ms between checks (about two seconds), and does
    // nothing if none appears. A failed QVERIFY here only leaves the lambda.
    QTimer::singleShot(0, [drive] {
        for (int i = 0; i < 200; ++i) {
            if (auto* box = qobject_cast<TFXInput*>(QApplication::activeModalWidget())) {
                QVERIFY(QTest::qWaitForWindowExposed(box));
                drive(*box);
                return;
            }
            QTest::qWait(10);
        }
    });
}
} // namespace

class TestInputBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutAndStart()
    {
        TFXInput box(request(QString(), false, "2026"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowTitle(), QString("请输入年级"));
        QCOMPARE(box.PANT->text(), QString("年级录入"));
        // The box has a fixed size of 308 by 156 and a strip 29 pixels high; it has no frame and
        // stays above other windows.
        QCOMPARE(box.size(), QSize(308, 156));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(box.PANT->height(), 29);
        QCOMPARE(box.BTOK->text(), QString("确定(&Y)"));
        QCOMPARE(box.BTCAN->text(), QString("取消(&C)"));
        // The entry box has the focus with its whole text selected: typing replaces it.
        QTRY_COMPARE(QApplication::focusWidget(), box.Edit1);
        QCOMPARE(box.Edit1->selectedText(), QString("2026"));
        QTest::keyClicks(box.Edit1, "2027");
        QCOMPARE(box.Edit1->text(), QString("2027"));
        // A caption left empty is the box's own.
        InputRequest plain = request();
        plain.caption.clear();
        // An empty caption falls back to the box's default window title.
        QCOMPARE(TFXInput(plain).windowTitle(), QString("输入..."));
    }

    void enterMovesToOkThenConfirms()
    {
        TFXInput box(request());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_COMPARE(QApplication::focusWidget(), box.Edit1);
        QTest::keyClicks(box.Edit1, "2026");
        QTest::keyClick(box.Edit1, Qt::Key_Return);
        QVERIFY(box.isVisible()); // the first Enter only moves on
        // The first Return only moves the focus to OK; a Return on OK accepts and hides the box.
        QCOMPARE(QApplication::focusWidget(), box.BTOK);
        QTest::keyClick(box.BTOK, Qt::Key_Return);
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
    }

    void escapeCancels()
    {
        TFXInput box(request());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(box.Edit1, "abc");
        // Escape rejects even when text has been typed.
        QTest::keyClick(box.Edit1, Qt::Key_Escape);
        QCOMPARE(box.result(), int(QDialog::Rejected));
    }

    // A mask of "*" means password echo with no input mask, and any other non-empty mask becomes
    // the input mask. So "9999" drops the x from "20x27" and keeps "2027". Upper case applies to
    // passwords too.
    void masksAndCase_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("password");
        QTest::newRow("no mask: anything") << "" << false << "ab 1-x"
                                           << "ab 1-x" << false;
        QTest::newRow("password") << "*" << false << "Secret"
                                  << "Secret" << true;
        QTest::newRow("upper case") << "" << true << "abc1x"
                                    << "ABC1X" << false;
        QTest::newRow("upper-case password") << "*" << true << "ab"
                                             << "AB" << true;
        QTest::newRow("edit mask: four digits") << "9999" << false << "20x27"
                                                << "2027" << false;
    }
    void masksAndCase()
    {
        QFETCH(QString, mask);
        QFETCH(bool, upper);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, password);
        TFXInput box(request(mask, upper));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(box.Edit1, typed);
        QCOMPARE(box.Edit1->text(), text);
        QCOMPARE(box.Edit1->echoMode() == QLineEdit::Password, password);
        // inputMask is empty both when there is no mask and when the mask is "*".
        QCOMPARE(box.Edit1->inputMask().isEmpty(), mask.isEmpty() || mask == "*");
        // The characters show as "*", whatever the style would draw.
        QCOMPARE(box.Edit1->displayText(), password ? QString(text.size(), u'*') : text);
    }

    void stripDragsTheBox()
    {
        TFXInput box(request());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint start = box.pos();
        const QPoint grip(40, 10);
        // Pressing the left button on the strip at (40, 10) starts a drag.
        QTest::mousePress(box.PANT, Qt::LeftButton, {}, grip);
        QVERIFY(box.dragging());
        // The move event is built by hand so it carries the held left button and a global position
        // 30 pixels right and 20 down; the box then moves by the same offset.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)),
                         QPointF(box.PANT->mapToGlobal(grip + QPoint(30, 20))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.PANT, &move);
        QCOMPARE(box.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(box.PANT, Qt::LeftButton, {}, grip + QPoint(30, 20));
        QVERIFY(!box.dragging());
        // Another button does not drag.
        QTest::mousePress(box.PANT, Qt::RightButton, {}, grip);
        // A right-button press on the strip does not start a drag.
        QVERIFY(!box.dragging());
    }

    void showInputBoxThroughTheRealDialog()
    {
        DialogInteraction real;
        ScopedInteraction installed(real);
        QString value = "old";
        // Queued before ShowInputBox, so it runs once the modal box is up: it types, presses
        // Return to reach OK, then Return to accept.
        whenBoxShows([](TFXInput& box) {
            QTest::keyClicks(box.Edit1, "2026");
            QTest::keyClick(box.Edit1, Qt::Key_Return);
            QTest::keyClick(box.BTOK, Qt::Key_Return);
        });
        QCOMPARE(ShowInputBox("请输入年级", "年级录入", "", value), kInputBoxOk);
        QCOMPARE(value, QString("2026"));

        whenBoxShows([](TFXInput& box) {
            // The box starts with the current value. Cancelling after typing leaves value at
            // "2026".
            QCOMPARE(box.Edit1->text(), QString("2026")); // starts with the value
            QTest::keyClicks(box.Edit1, "x");
            box.BTCAN->click();
        });
        QCOMPARE(ShowInputBox("请输入年级", "年级录入", "", value), kInputBoxCancel);
        QCOMPARE(value, QString("2026")); // cancel leaves it alone
    }

    void showInputBoxScripted()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        QString value = "keep";
        // With no scripted answer queued, the box counts as cancelled and value stays unchanged.
        // The request still records the "*" mask, upper case, and value as its initial text.
        QCOMPARE(ShowInputBox("请输入年级", "年级录入", "*", value, true), kInputBoxCancel);
        QCOMPARE(value, QString("keep"));
        // inputNext queues the next answer, which comes back as OK and is written to value.
        ui.inputNext(QString("2027"));
        QCOMPARE(ShowInputBox("请输入年级", "年级录入", "", value), kInputBoxOk);
        QCOMPARE(value, QString("2027"));
        QCOMPARE(ui.inputRequests.size(), 2);
        QCOMPARE(ui.inputRequests[0].mask, QString("*"));
        QVERIFY(ui.inputRequests[0].upperCase);
        QCOMPARE(ui.inputRequests[0].initial, QString("keep"));
        QCOMPARE(ui.inputRequests[1].caption, QString("请输入年级"));
        QCOMPARE(ui.inputRequests[1].title, QString("年级录入"));
    }

    void errorWhileShownIsCancel()
    {
        struct Throwing : ScriptedInteraction
        {
            // An exception thrown while the box is up is caught inside ShowInputBox: the result is
            // cancel, value is unchanged and no message is shown.
            std::optional<QString> inputText(const InputRequest&) override
            {
                throw std::runtime_error("gone");
            }
        } ui;
        ScopedInteraction installed(ui);
        QString value = "as it was";
        QCOMPARE(ShowInputBox("c", "t", "", value), kInputBoxCancel);
        QCOMPARE(value, QString("as it was"));
        QVERIFY(ui.messages.isEmpty()); // silently
    }
};

QTEST_MAIN(TestInputBox)
#include "tst_input_box.moc"
