/*
 * Builds the frameless, always-on-top input box from an InputRequest: a teal title strip, one
 * entry line and OK/Cancel buttons. The constructor applies the request's caption, title, initial
 * text, input mask or password mode, and the optional capitalising validator. showEvent centres
 * the box and selects the text. The dialog filters events of its own title strip to drag the box,
 * and events of the OK button to confirm on Enter. event() clears a leftover drag when the window
 * is activated again.
 */
#include "input_box_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QValidator>

namespace {
// Letters become capitals as they are typed (or pasted), one character for one.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place and always reports Acceptable, so nothing typed is refused; for
    // example "ab1" becomes "AB1", and the cursor argument is left alone because the length does
    // not change.
    State validate(QString& input, int&) const override
    {
        for (QChar& c : input)
            c = c.toUpper();
        return Acceptable;
    }
};
} // namespace

TFXInput::TFXInput(const InputRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FXInput"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // An empty caption falls back to a default title.
    setWindowTitle(request.caption.isEmpty() ? QStringLiteral("输入...") : request.caption);
    setFont(QFont(QStringLiteral("宋体")));
    resize(308, 156);

    auto* layout = new QVBoxLayout(this);
    // The one-pixel margin on the sides and top leaves room for the frame line drawn in
    // paintEvent.
    layout->setContentsMargins(1, 1, 1, 12);
    layout->setSpacing(0);

    PANT = new QLabel(request.title, this);
    PANT->setObjectName(QStringLiteral("PANT"));
    PANT->setFixedHeight(29);
    PANT->setAlignment(Qt::AlignCenter);
    QFont titleFont(QStringLiteral("楷体_GB2312"));
    // A list of families: the first one installed is used, so systems without the GB2312 KaiTi
    // font fall back to the others in order.
    titleFont.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"),
                           QStringLiteral("AR PL UKai CN"), QStringLiteral("WenQuanYi Zen Hei")});
    titleFont.setPixelSize(20);
    PANT->setFont(titleFont);
    PANT->setStyleSheet(QStringLiteral("background: #008080; color: white;"));
    // Mouse events on the strip reach eventFilter, which drags the box with them.
    PANT->installEventFilter(this);
    layout->addWidget(PANT);
    layout->addStretch(1);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(257);
    QFont entryFont(QStringLiteral("宋体"));
    entryFont.setPixelSize(21);
    entryFont.setBold(true);
    Edit1->setFont(entryFont);
    // The password character is "*", whatever the style would draw.
    Edit1->setStyleSheet(QStringLiteral(
        "QLineEdit { background: rgb(255, 255, 240); lineedit-password-character: 42; }"));
    // "*" is not a mask here but the password request handled below; any other non-empty text
    // becomes a Qt input mask.
    if (request.mask != QLatin1String("*") && !request.mask.isEmpty())
        Edit1->setInputMask(request.mask);
    if (request.upperCase)
        Edit1->setValidator(new UpperCaseValidator(Edit1));
    Edit1->setText(request.initial);
    auto* entryRow = new QHBoxLayout;
    entryRow->setContentsMargins(24, 0, 24, 0);
    entryRow->addWidget(Edit1);
    layout->addLayout(entryRow);
    layout->addStretch(1);

    BTOK = new QPushButton(QStringLiteral("确定(&Y)"), this);
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTCAN = new QPushButton(QStringLiteral("取消(&C)"), this);
    BTCAN->setObjectName(QStringLiteral("BTCAN"));
    // Enter confirms only where the focus is on 确定; in the entry box it moves there.
    for (QPushButton* b : {BTOK, BTCAN}) {
        // Neither button becomes default, so Enter in the entry box reaches returnPressed instead
        // of clicking a button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addSpacing(16);
    buttons->addWidget(BTCAN);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The echo mode takes its character from the style: set it once everything is polished.
    if (request.mask == QLatin1String("*")) {
        ensurePolished();
        Edit1->ensurePolished();
        Edit1->setEchoMode(QLineEdit::Password);
    }

    connect(BTOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BTCAN, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::returnPressed, BTOK, [this] { BTOK->setFocus(); });
    // Lets eventFilter catch Enter while the OK button has focus.
    BTOK->installEventFilter(this);
}

void TFXInput::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    activateWindow();
    // Focus plus a full selection lets typing replace the initial text at once.
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

void TFXInput::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Without a frame, a line keeps the box apart from what lies behind it.
    QPainter painter(this);
    painter.setPen(QColor(0, 96, 96));
    // Shrunk by one pixel so the right and bottom edges fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TFXInput::event(QEvent* event)
{
    // Activation ends any drag left over from before, so the box does not follow the pointer
    // without a fresh press.
    if (event->type() == QEvent::WindowActivate)
        m_dragging = false;
    return QDialog::event(event);
}

bool TFXInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PANT) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // Kept in strip coordinates: the offset from the strip's corner to the pointer.
                m_pressed = mouse->position().toPoint();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                // The point pressed stays under the pointer; the strip sits at the box's top left
                // corner but for the frame line.
                move(mouse->globalPosition().toPoint() - m_pressed - PANT->pos());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = false;
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Enter on 确定 confirms (a push button answers only the space bar by itself).
    if (watched == BTOK && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Ends the dialog with the accepted result, as a click on OK would.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
