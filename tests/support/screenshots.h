#pragma once

#include <QEventLoop>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// For the screenshot programs: they drive the real windows on a display and save what it shows.

// Lets the windows paint (and timers fire) for a while.
inline void settle(int ms = 400)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Saves the window with its frame and a small margin as the display shows it, and prints the
// file name.
inline void shoot(const QWidget& window, const QString& file)
{
    const QRect area = window.frameGeometry().adjusted(-6, -6, 6, 6);
    window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
    std::printf("%s\n", qPrintable(file));
}
