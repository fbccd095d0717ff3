/*
 * Sets up the application object: its names and version from build constants, a window icon drawn
 * at run time, and event dispatch that hands any exception escaping a handler to the
 * unhandled-error display instead of letting it leave the event loop.
 */
#include "orvane_application.h"

#include "core/config.h"
#include "core/error_display.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

OrvaneApplication::OrvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QLatin1String(kApplicationTitle));
    setApplicationDisplayName(QLatin1String(kApplicationTitle));
    setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    setWindowIcon(applicationIcon());
}

QIcon OrvaneApplication::applicationIcon()
{
    // Draws a 64-pixel teal rounded square with a white bold "O". The square is inset by 2 pixels
    // so its antialiased edge is not cut off.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 128, 128));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(pixmap.rect().adjusted(2, 2, -2, -2), 12, 12);
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("O"));
    // The painter has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

bool OrvaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorDisplay::showUnhandled(std::current_exception());
        // The event is reported as not handled, and notify returns normally to the loop.
        return false;
    }
}
