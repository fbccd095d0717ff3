#include "core/current_operator.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "people/password_window.h"
#include "shell/main_window.h"
#include "support/memory_limit.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
QString storedPassword(TestDatabase& db)
{
    QSqlQuery q(db.dm().DBConn());
    return q.exec("SELECT KL FROM CZYB WHERE JSID = 102001") && q.next() ? q.value(0).toString()
                                                                         : QString("<none>");
}

// 王建国 logged in with the password "old": as the login leaves the operator values.
bool loggedIn(TestDatabase& db, const QString& stored)
{
    QSqlQuery q(db.dm().DBConn());
    q.prepare("INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM, KL, QX) VALUES "
              "(501001, -1, '教师', 102001, '王建国', ?, '')");
    q.addBindValue(stored);
    if (!q.exec() || !db.dm().CZYB->open())
        return false;
    CurrentOperator& op = currentOperator();
    op = CurrentOperator();
    op.CurOperId = op.CurOperNo = "102001";
    op.CurOperName = "王建国";
    op.CurOperRole = "教师";
    op.CurOperPassword = stored;
    return true;
}

struct Host
{
    explicit Host(TestDatabase& db) : main(db.dm())
    {
        registerPasswordWindow();
        TFmain::registerWindow("Wide", [](TFDM&, TFmain&) -> QWidget* { return new QWidget; });
        main.resize(900, 600);
        main.show();
        active = QTest::qWaitForWindowActive(&main);
        main.OpenChildWindow("Wide"); // a maximised window is open already
        window = qobject_cast<TFKlsz*>(main.OpenChildWindow("TFKlsz"));
    }
    TFmain main;
    bool active = false;
    QPointer<TFKlsz> window;
};

void type(QLineEdit* box, const QString& text, bool enter = true)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    if (enter)
        QTest::keyClick(box, Qt::Key_Return);
}
} // namespace

class TestPasswordWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changeThroughTheKeys_data() { TestDatabase::addEngineRows(); }
    void changeThroughTheKeys()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QVERIFY(loggedIn(db, *HashPassword("old")));
        Host host(db);
        TFKlsz* w = host.window;
        QVERIFY(w && host.active);
        QVERIFY(!w->parentWidget()->isMaximized());
        QVERIFY(w->parentWidget()->width() < 500);
        QCOMPARE(w->windowTitle(), QString("口令设置"));
        QVERIFY(!w->Edit2->isEnabled() && !w->Edit3->isEnabled() && !w->BB1->isEnabled());
        QCOMPARE(w->Edit1->echoMode(), QLineEdit::Password);
        QTest::keyClicks(w->Edit1, "abc");
        QCOMPARE(w->Edit1->displayText(), QString("***"));
        // A small window, also beside a maximised one; created once: the command again brings
        // nothing new.
        QTRY_COMPARE(host.main.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(host.main.OpenChildWindow("TFKlsz"), w);
        QCOMPARE(host.main.mdiArea()->subWindowList().size(), 2);

        // A wrong old password: told, the box emptied for another try.
        type(w->Edit1, "Old");
        QCOMPARE(ui.messageTexts(), QStringList({"输入的口令错误,请重新输入!"}));
        QVERIFY(w->Edit1->text().isEmpty());
        QVERIFY(w->Edit2->isEnabled() && w->Edit3->isEnabled());

        // The confirmation differs (before trimming): told, nothing stored.
        ui.clear();
        type(w->Edit1, "old");
        QVERIFY(ui.messages.isEmpty());
        type(w->Edit2, "new pass ");
        QCOMPARE(QApplication::focusWidget(), w->Edit3);
        type(w->Edit3, "new pass");
        QCOMPARE(ui.messageTexts(), QStringList({"输入的核对口令错误,请重新输入!"}));
        const QString before = storedPassword(db);

        // 取消 only disables the new boxes; the window stays.
        QTest::mouseClick(w->BB2, Qt::LeftButton);
        QVERIFY(!w->Edit2->isEnabled() && !w->Edit3->isEnabled());
        QVERIFY(w->isVisible());

        // Too long: refused with the limit, nothing stored.
        ui.clear();
        type(w->Edit1, "old", false);
        type(w->Edit2, QString(65, u'x'), false);
        type(w->Edit3, QString(65, u'x'), false);
        QTest::mouseClick(w->BB1, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList({"口令不能超过64个字符!"}));
        QVERIFY(!w->BB1->isEnabled()); // until the old password is typed again
        QCOMPARE(storedPassword(db), before);

        // Trailing blanks are trimmed; the new hash is stored and kept for the operator.
        ui.clear();
        type(w->Edit1, "old", false);
        QVERIFY(w->BB1->isEnabled());
        type(w->Edit2, "new pass ");
        type(w->Edit3, "new pass ");
        QCOMPARE(ui.messageTexts(), QStringList({"口令已经成功修改!"}));
        const QString stored = storedPassword(db);
        QVERIFY(stored.startsWith("$argon2id$"));
        QVERIFY(VerifyPassword("new pass", stored));
        QVERIFY(!VerifyPassword("new pass ", stored));
        QCOMPARE(currentOperator().CurOperPassword, stored);
        QTRY_VERIFY(!host.window); // closed
        QTRY_COMPARE(host.main.mdiArea()->subWindowList().size(), 1);

        // Opened again, the old password is now the new one; an empty one is allowed.
        host.window = qobject_cast<TFKlsz*>(host.main.OpenChildWindow("TFKlsz"));
        w = host.window;
        QVERIFY(w);
        ui.clear();
        type(w->Edit1, "new pass", false);
        type(w->Edit2, "", false);
        type(w->Edit3, "");
        QCOMPARE(ui.messageTexts(), QStringList({"口令已经成功修改!"}));
        QVERIFY(VerifyPassword("", storedPassword(db)));
    }

    void legacyPasswordAndMissingRow_data() { TestDatabase::addEngineRows(); }
    void legacyPasswordAndMissingRow()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        // A password still kept in clear is checked as it is and replaced by a hash.
        QVERIFY(loggedIn(db, "plain"));
        {
            TFKlsz w(db.dm());
            w.show();
            type(w.Edit1, "plain", false);
            type(w.Edit2, "next", false);
            type(w.Edit3, "next", false);
            QVERIFY(w.BB1Click());
            QVERIFY(VerifyPassword("next", storedPassword(db)));
            QVERIFY(IsPasswordHash(storedPassword(db)));
        }
        // No memory for argon2: refused with a message (checking the old password needs the
        // memory as well, so that check is the one that says no), nothing written.
        {
            TFKlsz w(db.dm());
            w.show();
            const QString before = storedPassword(db);
            type(w.Edit1, "next", false);
            type(w.Edit2, "third", false);
            type(w.Edit3, "third", false);
            ui.clear();
            bool stored = true;
            {
                NoMemoryForHashes limit;
                stored = w.BB1Click();
            }
            QVERIFY(!stored);
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.messages[0].kind, 1);
            QCOMPARE(storedPassword(db), before);
            QVERIFY(VerifyPassword("next", currentOperator().CurOperPassword));
        }
        // The operator's row is gone (deleted in the operators window meanwhile).
        QSqlQuery q(db.dm().DBConn());
        QVERIFY(q.exec("DELETE FROM CZYB"));
        ui.clear();
        TFKlsz w(db.dm());
        w.show();
        type(w.Edit1, "next", false);
        type(w.Edit2, "x", false);
        type(w.Edit3, "x", false);
        QVERIFY(!w.BB1Click());
        QCOMPARE(ui.messageTexts(), QStringList({"对口令更改时出错,请重新进入该模块!"}));
    }
};

QTEST_MAIN(TestPasswordWindow)
#include "tst_password_window.moc"
