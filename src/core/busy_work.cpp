/*
 * Keeps BusyWork guards as a stack linked through m_outer, with g_current pointing at the
 * innermost guard; tick and progress act only on that guard. Each guard starts its clock at its
 * first poll. With a nonzero delay, that first poll does nothing more. Later polls show the notice
 * once the delay has passed and then let paint events through at most every 100 ms.
 */
#include "busy_work.h"

#include "core/interaction.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
BusyWork* g_current = nullptr;
int g_delay = 500;
constexpr qint64 kPaintInterval = 100;
} // namespace

BusyWork::BusyWork(const QString& text, Notice notice) : m_text(text), m_outer(g_current)
{
    g_current = this;
    if (notice == Notice::AtOnce)
        showNotice();
}

BusyWork::~BusyWork()
{
    // Restores the outer guard as current. This needs guards to end in the reverse order of their
    // creation, as scoped objects do.
    g_current = m_outer;
    if (m_shown)
        Interaction::current().closeNotice();
}

void BusyWork::tick()
{
    if (g_current)
        g_current->poll();
}

bool BusyWork::progress(qint64 done, qint64 total)
{
    if (!g_current)
        return true;
    g_current->poll();
    Interaction& interaction = Interaction::current();
    // False only when a notice is open and it reports that the operator asked to stop.
    return !interaction.noticeOpen() || !interaction.noticeProgress(done, total);
}

void BusyWork::setNoticeDelay(int milliseconds)
{
    g_delay = milliseconds;
}

int BusyWork::noticeDelay()
{
    return g_delay;
}

void BusyWork::poll()
{
    if (!m_clock.isValid()) {
        m_clock.start();
        if (g_delay > 0)
            return;
    }
    const qint64 now = m_clock.elapsed();
    if (m_lastPaint > 0 && now - m_lastPaint < kPaintInterval)
        return;
    if (now < g_delay)
        return;
    m_lastPaint = std::max<qint64>(now, 1);
    // A notice already opened by an outer guard or anything else is left alone and not replaced.
    if (!m_shown && !Interaction::current().noticeOpen())
        showNotice();
    // What the window system asks to be painted is painted; clicks and keys wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BusyWork::showNotice()
{
    // Blank text never shows a notice, so m_shown stays false and the destructor closes nothing.
    if (m_text.trimmed().isEmpty())
        return;
    Interaction::current().showMessage({m_text, 2, 0, 0, false});
    m_shown = true;
}
