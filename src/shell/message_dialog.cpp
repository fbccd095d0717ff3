/*
 * Shows a message box with a coloured title strip, the text drawn into a picture, and up to three
 * buttons. setMessage hands the text, kind and buttons to computeMessageLayout, together with
 * measuring functions for the two fonts and the screen height. It then sizes the box, places the
 * strip, text and buttons, and centres the box on its screen. OK ends with result 1, while Cancel,
 * Escape or closing end with 2; Help opens a help page on top. While the box is active, Timer1
 * flashes the title in the inverted colour of its kind, and the title strip drags the box.
 */
#include "message_dialog.h"

#include "core/config.h"
#include "core/interaction.h"
#include "shell/help_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Families in order of preference, so the text looks alike where SimSun is absent; the same font
// both draws the text and measures it for the layout.
QFont messageTextFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(14);
    return font;
}

QFont messageTitleFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimHei"), QStringLiteral("黑体"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(16);
    return font;
}

TFXDias::TFXDias(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FXDias"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFont(messageTextFont());
    // A base size that setMessage replaces with the real one.
    setFixedSize(kMessageBaseWidth, kMessageBaseHeight);

    PANT = new QLabel(QStringLiteral("错 误"), this);
    PANT->setObjectName(QStringLiteral("PANT"));
    PANT->setAlignment(Qt::AlignCenter);
    PANT->setFont(messageTitleFont());
    PANT->setAutoFillBackground(true);
    PANT->installEventFilter(this);
    // Red is the starting colour until a message sets its kind's colour.
    setTitleColor(QColor(255, 0, 0));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_bottom = new QWidget(this);
    const auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, m_bottom);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(kMessageButtonWidth, kMessageButtonHeight);
        // All buttons start hidden; setMessage shows the ones the layout asks for.
        button->hide();
        return button;
    };
    BTHelp = makeButton("BTHelp", QStringLiteral("帮助(&H)"));
    BTOK = makeButton("BTOK", QStringLiteral("确定(&Y)"));
    BTCancel = makeButton("BTCancel", QStringLiteral("取消(&C)"));
    // 1 and 2 are the results the dialog's caller gets for OK and Cancel.
    connect(BTOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(BTCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(BTHelp, &QPushButton::clicked, this, &TFXDias::BTHelpClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &TFXDias::blinkTitle);
}

void TFXDias::setMessage(const MessageRequest& request)
{
    m_request = request;
    const QFontMetrics titleMetrics(messageTitleFont());
    const QFontMetrics textMetrics(messageTextFont());
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    MessageMetrics metrics;
    // These lambdas capture local metrics by reference, so they are valid only during this call to
    // computeMessageLayout.
    metrics.titleWidth = [&](const QString& s) { return titleMetrics.horizontalAdvance(s); };
    metrics.textWidth = [&](const QString& s) { return textMetrics.horizontalAdvance(s); };
    metrics.textHeight = textMetrics.height();
    // With no screen found, the layout gets 768 as the screen height.
    metrics.screenHeight = screen ? screen->geometry().height() : 768;
    m_layout = computeMessageLayout(request.text, request.kind, request.buttons,
                                    QLatin1String(kApplicationTitle), metrics);

    const int w = m_layout.width;
    const int h = m_layout.height;
    setFixedSize(w, h);
    PANT->setGeometry(0, 0, w, kMessageTitleHeight);
    PANT->setText(m_layout.title);
    setTitleColor(m_layout.titleColor);
    // Image1 fills the space between the title strip and the button row, 5 pixels in from each
    // side.
    Image1->setGeometry(5, kMessageTitleHeight, w - 10,
                        h - kMessageTitleHeight - kMessageBottomHeight);
    m_bottom->setGeometry(0, h - kMessageBottomHeight, w, kMessageBottomHeight);
    drawText();

    const MessageButtons& b = m_layout.buttons;
    // Buttons sit vertically centred in the bottom row.
    const int top = (kMessageBottomHeight - kMessageButtonHeight) / 2;
    BTOK->setText(b.okCaption);
    BTCancel->setText(b.cancelCaption);
    BTHelp->setText(b.helpCaption);
    BTOK->move(m_layout.okLeft, top);
    BTCancel->move(m_layout.cancelLeft, top);
    BTHelp->move(m_layout.helpLeft, top);
    BTOK->setVisible(b.okVisible);
    BTCancel->setVisible(b.cancelVisible);
    BTHelp->setVisible(b.helpVisible);

    // Enter presses the focused button; with no focused button it presses OK.
    for (QPushButton* button : {BTOK, BTCancel, BTHelp}) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }
    // With focus None and OK visible, OK becomes default but the dialog itself takes focus, so
    // Enter still presses OK.
    QPushButton* focusButton = m_layout.focus == MessageFocus::Cancel ? BTCancel
                               : m_layout.focus == MessageFocus::Help ? BTHelp
                               : b.okVisible                          ? BTOK
                                                                      : nullptr;
    if (focusButton) {
        focusButton->setDefault(true);
        if (m_layout.focus != MessageFocus::None)
            focusButton->setFocus();
    }
    if (m_layout.focus == MessageFocus::None)
        setFocus();

    if (const QScreen* s = screen)
        move(s->geometry().center() - QPoint(w / 2, h / 2));
}

void TFXDias::drawText()
{
    const int w = m_layout.width - 10;
    const int h = m_layout.height - 100;
    // Too small a layout clears the picture instead of making a zero or negative sized pixmap.
    if (w <= 0 || h <= 0) {
        Image1->clear();
        return;
    }
    QPixmap picture(w, h);
    // Filled with the window colour so the picture blends into the box.
    picture.fill(palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.setFont(messageTextFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(messageTextFont());
    for (int j = 0; j < m_layout.lines.size(); ++j)
        painter.drawText(kMessageTextLeft, m_layout.lineY(j) + metrics.ascent(), m_layout.lines[j]);
    painter.end();
    Image1->setPixmap(picture);
}

QColor TFXDias::titleColor() const
{
    return PANT->palette().color(QPalette::Window);
}

bool TFXDias::titleShowsKindColor() const
{
    // The blink state is read from the strip's current colour rather than kept in a flag.
    return titleColor() == messageTitleColor(m_request.kind);
}

void TFXDias::setTitleColor(const QColor& color)
{
    QPalette pal = PANT->palette();
    pal.setColor(QPalette::Window, color);
    // The title text is white whatever the background colour.
    pal.setColor(QPalette::WindowText, Qt::white);
    PANT->setPalette(pal);
}

void TFXDias::restoreTitleColor()
{
    setTitleColor(messageTitleColor(m_request.kind));
}

void TFXDias::invertTitleColor()
{
    // Inverts only from the kind's colour, so a second call in a row does not flip it back.
    if (titleShowsKindColor())
        setTitleColor(invertedColor(messageTitleColor(m_request.kind)));
}

void TFXDias::blinkTitle()
{
    // The kind's colour shows for 3000 ms, then the inverted one for 200 ms: a short flash every
    // three seconds.
    if (titleShowsKindColor()) {
        invertTitleColor();
        Timer1->setInterval(200);
    } else {
        restoreTitleColor();
        Timer1->setInterval(3000);
    }
}

void TFXDias::reject()
{
    // Escape and closing end with result 2, as Cancel does.
    done(2);
}

void TFXDias::changeEvent(QEvent* event)
{
    // Activation clears a leftover drag and starts the flashing if it is not running; nothing here
    // stops it on deactivation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_dragging = false;
        if (!Timer1->isActive())
            Timer1->start(3000);
    }
    QDialog::changeEvent(event);
}

void TFXDias::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // A borderless box still needs an edge against a light desktop.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TFXDias::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PANT) {
        // Only mouse events are mouse events: the title also gets palette and paint events.
        const auto* mouse = event->type() == QEvent::MouseButtonPress ||
                                    event->type() == QEvent::MouseMove ||
                                    event->type() == QEvent::MouseButtonRelease
                                ? static_cast<QMouseEvent*>(event)
                                : nullptr;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // The pointer's offset from the frame's top-left, kept so the box follows the
                // pointer without jumping.
                m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            // Every press, move and release on the strip is consumed, whichever button is used.
            return true;
        case QEvent::MouseMove:
            if (m_dragging)
                move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFXDias::BTHelpClick()
{
    // A help context of 0 means there is no page, so the button does nothing.
    if (m_request.helpContext == 0)
        return;
    // Modal over this dialog: the message still waits for its answer underneath.
    TFHelp help(QStringLiteral("index.html"),
                QStringLiteral("context-%1").arg(m_request.helpContext), this);
    Interaction::current().runDialog(help);
}
