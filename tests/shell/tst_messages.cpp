/*
 * Tests the message layer the program's wrappers use to ask the operator. A ScriptedInteraction
 * installed by ScopedInteraction records each request as a message with kind, buttons, text and
 * modality, and plays back answers queued beforehand. The real TFXDias dialog and
 * DialogInteraction are checked for captions, layout, keyboard defaults, the blinking title, the
 * single notice and its painting. BusyWork guards are checked for progress with a stop button, and
 * for a notice that appears only after a delay while events keep being served.
 */
#include "core/busy_work.h"
#include "core/gbk_text.h"
#include "core/messages.h"
#include "shell/dialog_interaction.h"
#include "shell/message_dialog.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest>

class TestMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theThreeWrappersAskForTheRightDialog()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);

        // With no scripted answer queued, an error message returns 1; answerNext(2) makes only the
        // next one return 2.
        QCOMPARE(ShowErrorMessage("导出失败!"), 1);
        ui.answerNext(2);
        QCOMPARE(ShowErrorMessage("导出失败!"), 2);
        QCOMPARE(ShowInfoMessage("成功完成导出...", true), qint64(1));
        ui.answerYes();
        // The second argument true records kind 6 instead of 2; the real dialog below treats kind
        // 6 as default-no, giving focus to the Cancel side.
        QVERIFY(AskYesNo("主数据库不存在,是否创建?", true));
        ui.answerNo();
        QVERIFY(!AskYesNo("是否退出?"));

        // Five calls, five records; index 1, the second error, has the same shape as index 0 and
        // is not checked again.
        QCOMPARE(ui.messages.size(), 5);
        const auto check = [&](int i, int kind, int buttons, const QString& text) {
            QCOMPARE(ui.messages[i].kind, kind);
            QCOMPARE(ui.messages[i].buttons, buttons);
            QCOMPARE(ui.messages[i].text, text);
            QVERIFY(ui.messages[i].modal);
        };
        check(0, 1, 4, "导出失败!");
        check(2, 2, 4, "成功完成导出...");
        // Buttons 24 is 8 + 16, the pair the real dialog shows as 是的 and 不是.
        check(3, 6, 24, "主数据库不存在,是否创建?");
        check(4, 2, 24, "是否退出?");
        // Every queued answer was used by a question, so none is left over.
        QCOMPARE(ui.unansweredQuestions, 0);
    }

    void noticesAndTheirClosing()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);

        // A non-modal info message opens a notice and returns the scripted notice handle 4242
        // instead of an answer.
        QCOMPARE(ShowInfoMessage("正在导入,请稍候...", false), qint64(4242));
        QVERIFY(ui.noticeOpen());
        QCOMPARE(ui.messages.last().buttons, 0);
        QVERIFY(!ui.messages.last().modal);

        // Blank text closes the notice and shows nothing.
        QCOMPARE(ShowInfoMessage("  \r\n ", false), qint64(1));
        // Whitespace-only text counts as blank, so nothing new is recorded and the count stays at
        // 1.
        QVERIFY(!ui.noticeOpen());
        QCOMPARE(ui.messages.size(), 1);

        // A modal message while a notice is open closes the notice and is shown.
        ShowInfoMessage("正在导入,请稍候...", false);
        ui.answerYes();
        QVERIFY(AskYesNo("继续?"));
        // Each notice opening and closing is logged as an event, so this order proves the notice
        // closed before the modal question appeared.
        QCOMPARE(ui.events,
                 (QStringList{"notice:正在导入,请稍候...", "close-notice",
                              "notice:正在导入,请稍候...", "close-notice", "message:2:继续?"}));
    }

    void exportedEntryTakesGbkText()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        const QByteArray gbk = toGbk(u"导出失败!");
        // Four Chinese characters take two bytes each in GBK and the exclamation mark one, so 4 ×
        // 2 + 1 = 9.
        QCOMPARE(gbk.size(), 9);
        // The arguments follow the message's fields in order: text, kind, buttons, the zero field
        // and modality.
        QCOMPARE(ShowXDiaFromGbk(gbk.constData(), 1, 4, 0, 1), 1);
        QCOMPARE(ui.messages.last().text, QString("导出失败!"));
        // A null text with modality 0 still goes through as a notice and returns its handle.
        QCOMPARE(ShowXDiaFromGbk(nullptr, 2, 0, 0, 0), 4242);
    }

    void realDialogShowsAnErrorMessage()
    {
        TFXDias dialog;
        QCOMPARE(dialog.objectName(), QString("FXDias"));
        dialog.setMessage({"导出失败!", 1, 4, 0, true});
        // Kind 1 gives the warning caption and the navy title colour.
        QCOMPARE(dialog.PANT->text(), QString("警告[Orvane]"));
        QCOMPARE(dialog.titleColor(), QColor(0, 0, 128));
        QVERIFY(dialog.BTOK->isVisibleTo(&dialog));
        QVERIFY(!dialog.BTCancel->isVisibleTo(&dialog));
        QVERIFY(!dialog.BTHelp->isVisibleTo(&dialog));
        QCOMPARE(dialog.BTOK->text(), QString("明白(&Y)"));
        // Buttons 4 shows the OK button alone, 85 pixels wide and centred: on a 300-pixel dialog
        // it starts at (300 - 85) / 2 = 107.
        QCOMPARE(dialog.BTOK->x(), (dialog.width() - 85) / 2);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        // The background image covers the dialog less 10 pixels of width and 100 pixels of height.
        QCOMPARE(dialog.Image1->pixmap().size(), QSize(dialog.width() - 10, dialog.height() - 100));

        // The button answers 1, closing answers 2.
        dialog.open();
        QTest::mouseClick(dialog.BTOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), 1);
        dialog.open();
        dialog.close();
        // Closing without a button gives 2, the same answer as the Cancel side.
        QCOMPARE(dialog.result(), 2);
    }

    void realDialogDefaultNoTakesEnterAsNo()
    {
        TFXDias dialog;
        dialog.setMessage({"是否删除?", 6, 8 + 16, 0, true});
        QCOMPARE(dialog.BTOK->text(), QString("是的(&Y)"));
        QCOMPARE(dialog.BTCancel->text(), QString("不是(&C)"));
        // The two 85-pixel buttons sit 20 pixels either side of the centre: at width 300, OK
        // starts at 45 and Cancel at 170.
        QCOMPARE(dialog.BTOK->x(), dialog.width() / 2 - 85 - 20);
        QCOMPARE(dialog.BTCancel->x(), dialog.width() / 2 + 20);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Kind 6 gives the focus to Cancel, so Return presses it and the answer is 2.
        QCOMPARE(QApplication::focusWidget(), dialog.BTCancel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog.result(), 2);

        // Without default-no, Enter takes the OK side.
        TFXDias yes;
        yes.setMessage({"是否删除?", 2, 8 + 16, 0, true});
        yes.open();
        QVERIFY(QTest::qWaitForWindowActive(&yes));
        // Return goes to the dialog itself here, and with kind 2 it takes the OK side.
        QTest::keyClick(&yes, Qt::Key_Return);
        QCOMPARE(yes.result(), 1);
    }

    void titleFlashes()
    {
        TFXDias dialog;
        dialog.setMessage({"提示", 2, 4, 0, true});
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The timer rests 3000 ms in the teal colour before the first blink.
        QVERIFY(dialog.Timer1->isActive());
        QCOMPARE(dialog.Timer1->interval(), 3000);
        // blinkTitle is called directly instead of waiting for the timer; each call flips between
        // the light red flash held for 200 ms and teal held for 3000 ms.
        dialog.blinkTitle();
        QCOMPARE(dialog.titleColor(), QColor(255, 127, 127));
        QCOMPARE(dialog.Timer1->interval(), 200);
        dialog.blinkTitle();
        QCOMPARE(dialog.titleColor(), QColor(0, 128, 128));
        QCOMPARE(dialog.Timer1->interval(), 3000);
        dialog.done(1);
    }

    void longTextIsDrawnOnSeveralLines()
    {
        TFXDias dialog;
        dialog.setMessage({QString(70, QChar(0x4E2D)), 2, 4, 0, true});
        // Seventy wide characters do not fit on one line, so the layout breaks them into three and
        // the dialog widens past 295 pixels.
        QCOMPARE(dialog.messageLayout().lines.size(), 3);
        QVERIFY(dialog.width() > 295);
        // The height is one line height more than the line count, plus 100: with three lines of
        // height 20 it would be 180.
        QCOMPARE(dialog.height(), 4 * dialog.messageLayout().lineHeight + 100);
    }

    void realFacadeKeepsOneNotice()
    {
        DialogInteraction dialogs;
        QVERIFY(!dialogs.noticeOpen());
        // A notice returns a non-zero handle; a second notice while one is open returns the same
        // handle instead of opening another.
        const qint64 handle = dialogs.showMessage({"请稍候...", 2, 0, 0, false});
        QVERIFY(handle != 0);
        QVERIFY(dialogs.noticeOpen());
        QCOMPARE(dialogs.showMessage({"还在处理...", 2, 0, 0, false}), handle);
        dialogs.closeNotice();
        QVERIFY(!dialogs.noticeOpen());
    }
    // Long work that counts its steps shows how far it is in the notice's place, and the
    // operator's click on 取消 stops it; before that the work goes on.
    void progressReplacesTheNoticeAndCanBeStopped()
    {
        DialogInteraction dialogs;
        ScopedInteraction installed(dialogs);
        // AtOnce opens the notice when the guard is built instead of after the notice delay.
        const BusyWork busy(QStringLiteral("正在保存数据,请等待..."), BusyWork::Notice::AtOnce);
        QVERIFY(dialogs.noticeOpen());
        // progress returns true while the work may go on; the first call with a count puts a
        // QProgressDialog in the notice's place.
        QVERIFY(BusyWork::progress(1000, 4000));
        QProgressDialog* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
                progress = p;
        }
        QVERIFY(progress);
        QCOMPARE(progress->labelText(), QString("正在保存数据,请等待..."));
        // 1000 of 4000 is a quarter, so value times 4 equals the maximum whatever scale the dialog
        // uses.
        QCOMPARE(progress->value() * 4, progress->maximum());
        QVERIFY(dialogs.noticeOpen()); // the notice's place is taken, not left empty
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != "FXDias" || !w->isVisible());
        QPushButton* stop = nullptr;
        for (QPushButton* b : progress->findChildren<QPushButton*>()) {
            if (b->text() == "取消")
                stop = b;
        }
        QVERIFY(stop);
        QVERIFY(BusyWork::progress(2000, 4000));
        // After 取消 is clicked, progress returns false for this guard's remaining calls.
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!BusyWork::progress(3000, 4000));
        QVERIFY(!BusyWork::progress(3000, 4000)); // and stays stopped
    }

    // The caller of a notice blocks right away: the notice is on the screen, painted, when
    // ShowInfoMessage returns, with no event processed after it.
    void noticeIsPaintedBeforeTheWorkStarts()
    {
        DialogInteraction dialogs;
        ScopedInteraction installed(dialogs);
        ShowInfoMessage("正在读取数据,请等待...", false);
        QWidget* notice = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "FXDias" && w->isVisible())
                notice = w;
        }
        QVERIFY(notice);
        const QRect at = notice->geometry();
        // The grab reads what is actually on the screen, so it proves the notice was painted and
        // not just shown.
        const QImage shot = notice->screen()
                                ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), at.size());
        // The title bar in the information teal, the text drawn dark below it.
        QCOMPARE(shot.pixelColor(3, 14), QColor(0, 128, 128));
        int dark = 0;
        // The band from y 32 to 45 pixels above the bottom skips the title bar and the bottom
        // strip, so dark pixels there come from the text.
        for (int y = 32; y < shot.height() - 45; ++y) {
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 96 ? 1 : 0;
        }
        QVERIFY2(dark > 30, qPrintable(QString::number(dark)));
        // An empty text closes the notice, as blank text does.
        ShowInfoMessage(QString(), false);
        QVERIFY(!dialogs.noticeOpen());
    }

    // Work of a guard: nothing for a short job; past the delay the notice shows once, events
    // are served meanwhile (the windows repaint), an inner guard leaves it alone, and it goes
    // with the work.
    void longWorkShowsTheNotice()
    {
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        // With a 200 ms delay, a guard shows its notice only after that much time has passed
        // across tick calls.
        BusyWork::setNoticeDelay(200);
        const auto work = [](int milliseconds) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < milliseconds) {
                BusyWork::tick();
                QThread::msleep(1);
            }
        };
        {
            const BusyWork busy("正在保存数据,请等待...");
            work(60);
        }
        // 60 ms is under the 200 ms delay, so the guard leaves no event.
        QVERIFY(ui.events.isEmpty());

        bool served = false;
        // The zero-time timer is a pending event that can only run if a tick processes events.
        QTimer::singleShot(0, [&served] { served = true; });
        {
            const BusyWork busy("正在保存数据,请等待...");
            work(150);
            // At 150 ms the delay has not passed and no tick has served events yet.
            QVERIFY(!ui.noticeOpen() && !served);
            work(250);
            // By about 400 ms the notice is open and the pending timer has run inside a tick.
            QVERIFY(ui.noticeOpen());
            QVERIFY(served);
            {
                const BusyWork inner("正在导出数据,请等待...");
                work(300);
            }
            QVERIFY(ui.noticeOpen());
            // The inner guard's own text never replaces the outer notice.
            QCOMPARE(ui.noticeText, QString("正在保存数据,请等待..."));
        }
        QCOMPARE(ui.events, (QStringList{"notice:正在保存数据,请等待...", "close-notice"}));
        // A tick with no live guard neither opens a notice nor logs anything.
        BusyWork::tick(); // without a guard: nothing
        QCOMPARE(ui.events.size(), 2);
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
