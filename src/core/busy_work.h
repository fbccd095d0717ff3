#pragma once

#include <QElapsedTimer>
#include <QString>

// Long work on the interface thread (there is no other). Held around an action that may take
// a while; the loops doing the work call BusyWork::tick(). Once the work has run for about half
// a second the wait notice shows the text and the windows are repainted every tenth of a
// second, user input staying queued; the notice closes with the guard. Guards nest: an inner
// one leaves a notice already shown alone. Without a guard, tick() is one test.
class BusyWork
{
public:
    enum class Notice { WhenSlow, AtOnce };

    explicit BusyWork(const QString& text, Notice notice = Notice::WhenSlow);
    ~BusyWork();
    BusyWork(const BusyWork&) = delete;
    BusyWork& operator=(const BusyWork&) = delete;

    static void tick();
    // tick() for work that counts its steps: once the notice is up it also says how far the
    // work has come and offers to stop it. False when the operator asked to stop: the caller
    // then leaves nothing written.
    static bool progress(qint64 done, qint64 total);
    // How long work runs before its notice shows; tests shorten it.
    static void setNoticeDelay(int milliseconds);
    static int noticeDelay();

private:
    void poll();
    void showNotice();

    QString m_text;
    BusyWork* m_outer;
    QElapsedTimer m_clock; // from the first tick: time spent in a file dialog is no work
    qint64 m_lastPaint = 0;
    bool m_shown = false;
};
