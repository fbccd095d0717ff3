/*
 * Builds the frameless login dialog by hand and sends its input to a LoginController made from the
 * data module. The constructor fills the operator list with signals blocked and preselects the
 * remembered entry. Only then does it call operatorPicked itself, which enables the password box.
 * Return in the password box and the confirm button both end in check(). An accepted password sets
 * m_accepted and closes the dialog with Accepted, and a wrong one clears the box. The exit button
 * closes with Rejected, so LoginAccepted() then reports false.
 */
#include "login.h"

#include "core/config.h"
#include "data/data_module.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>

TFWstart::TFWstart(TFDM& dm, QWidget* parent) : QDialog(parent), m_login(dm)
{
    setObjectName(QStringLiteral("FWstart"));
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The labels, boxes and buttons below are placed at fixed pixel positions inside this 250 by
    // 121 area, so changing the size means moving them too.
    setFixedSize(250, 121);

    auto* operLabel = new QLabel(QStringLiteral("操作员:"), this);
    operLabel->setStyleSheet(QStringLiteral("color: white;"));
    operLabel->setGeometry(20, 18, 60, 22);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Inline completion would turn a typed "1" into the first operator and hand the rest of the
    // number to the password box.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setGeometry(80, 16, 150, 24);
    auto* passLabel = new QLabel(QStringLiteral("口  令:"), this);
    passLabel->setStyleSheet(QStringLiteral("color: white;"));
    passLabel->setGeometry(20, 50, 60, 22);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    Edit1->setGeometry(80, 48, 150, 24);
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Edit1)}) {
        // Both input boxes take the tooltip background colour as their base colour.
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
        w->setPalette(pal);
    }

    // Makes one flat 60-pixel button on the row at y 84. With autoDefault off, no button becomes
    // the dialog's default, so Return is not turned into a button click.
    const auto button = [this](const char* name, const QString& caption, int x) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setGeometry(x, 84, 60, 26);
        return b;
    };
    Bok = button("Bok", QStringLiteral("确认"), 30);
    Bcan = button("Bcan", QStringLiteral("取消"), 95);
    Bexit = button("Bexit", QStringLiteral("退出"), 160);
    connect(Bok, &QPushButton::clicked, this, &TFWstart::BokClick);
    connect(Bcan, &QPushButton::clicked, this, &TFWstart::BcanClick);
    connect(Bexit, &QPushButton::clicked, this, &TFWstart::BexitClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFWstart::Edit1Enter);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TFWstart::operatorPicked);

    {
        // Filling the list must not choose anyone; only the remembered login does.
        const QSignalBlocker blocker(ComboBox1);
        ComboBox1->addItems(m_login.entries());
        const QString remembered = m_login.rememberedEntry();
        // An empty remembered entry, or one no longer in the list, gives index -1: nothing is
        // selected and the edit text is emptied.
        const int index = remembered.isEmpty() ? -1 : ComboBox1->findText(remembered);
        ComboBox1->setCurrentIndex(index);
        if (index < 0)
            ComboBox1->setEditText(QString());
    }
    // The selection above happened with signals blocked, so it is passed to operatorPicked by
    // hand; with no selection the password box is left as it was.
    if (ComboBox1->currentIndex() >= 0)
        operatorPicked(ComboBox1->currentText());
}

void TFWstart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0, 128, 128));
    gradient.setColorAt(1, QColor(200, 220, 220));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(0, 90, 90));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFWstart::operatorPicked(const QString& text)
{
    // The password box is enabled and focused only when the controller accepts the chosen text as
    // an operator.
    if (m_login.chooseOperator(text)) {
        Edit1->setEnabled(true);
        Edit1->setFocus();
    }
}

void TFWstart::check()
{
    const LoginController::Outcome outcome =
        m_login.checkPassword(ComboBox1->currentText(), Edit1->text());
    // A wrong password clears the box for a new try. Any outcome other than WrongPassword or
    // Accepted leaves the dialog open with nothing changed here.
    if (outcome == LoginController::Outcome::WrongPassword) {
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    if (outcome == LoginController::Outcome::Accepted) {
        m_accepted = true;
        done(QDialog::Accepted);
    }
}

void TFWstart::Edit1Enter()
{
    check();
}

void TFWstart::BokClick()
{
    // An empty operator name is let through only when a super password is configured and typed.
    // For example, with super password "abc", typing "abc" and no name skips the early branch and
    // remembers an empty name before checking.
    const QString& super = appSettings().SuperPassword;
    const bool isSuper = !super.isEmpty() && Edit1->text() == super;
    if (!isSuper && ComboBox1->currentText().isEmpty()) {
        check(); // answers "请选择操作员!"
        return;
    }
    // The name is remembered before the password is checked, so a failed attempt still remembers
    // it.
    m_login.rememberLogin(ComboBox1->currentText());
    check();
}

void TFWstart::BcanClick()
{
    // Cancel only empties both fields and returns focus to the operator box; the dialog stays
    // open.
    ComboBox1->setEditText(QString());
    Edit1->clear();
    ComboBox1->setFocus();
}

void TFWstart::BexitClick()
{
    // Leaving through Exit always reports no login, whatever happened before.
    m_accepted = false;
    done(QDialog::Rejected);
}
