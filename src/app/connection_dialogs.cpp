/*
 * Asks for a database server, user and password, tests the login, and saves the three values
 * through WriteAppRegString. ConnectionForm holds the fields and the test and confirm steps.
 * TFSDataCon wraps it in a modal dialog that accepts or rejects, and TFSetCon wraps it in a widget
 * that emits closeRequested. Confirm refuses to save until a test has succeeded. TFSDataCon keeps
 * that success in one static flag shared by every instance for the whole program, while TFSetCon
 * keeps it per instance.
 */
#include "connection_dialogs.h"

#include "core/app_registry.h"
#include "core/interaction.h"
#include "core/messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionForm::ConnectionForm(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QFormLayout(this);
    // The server and user fields start as (local) and sa; the password starts empty and is masked.
    SN = new QLineEdit(QStringLiteral("(local)"), this);
    SN->setObjectName(QStringLiteral("SN"));
    DU = new QLineEdit(QStringLiteral("sa"), this);
    DU->setObjectName(QStringLiteral("DU"));
    DP = new QLineEdit(this);
    DP->setObjectName(QStringLiteral("DP"));
    DP->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("服务器名:"), SN);
    layout->addRow(QStringLiteral("数据库用户名称:"), DU);
    layout->addRow(QStringLiteral("数据库用户口令:"), DP);
}

// Each field is trimmed, so a password of surrounding spaces becomes empty.
ServerLogin ConnectionForm::login() const
{
    return {SN->text().trimmed(), DU->text().trimmed(), DP->text().trimmed()};
}

bool ConnectionForm::test()
{
    // Checked in order: server, then user, then the login itself. An empty password is accepted.
    if (SN->text().isEmpty()) {
        ShowErrorMessage(QStringLiteral("请输入服务器名..."));
        SN->setFocus();
        return false;
    }
    if (DU->text().isEmpty()) {
        ShowErrorMessage(QStringLiteral("请输入数据库用户名..."));
        DU->setFocus();
        return false;
    }
    if (!TestServerLogin(login())) {
        ShowErrorMessage(QStringLiteral("连接数据库失败!\r\n请重新设置连接..."));
        return false;
    }
    ShowInfoMessage(QStringLiteral("连接数据库成功!"), true);
    return true;
}

bool ConnectionForm::confirm(bool& tested)
{
    // Nothing is written until a test has succeeded. The flag is only read here; it is set by the
    // owner's test handler.
    if (!tested) {
        ShowInfoMessage(QStringLiteral("请先测试数据库连接是否成功!"), true);
        return false;
    }
    const ServerLogin l = login();
    WriteAppRegString(QStringLiteral("Password"), l.password);
    WriteAppRegString(QStringLiteral("User ID"), l.user);
    WriteAppRegString(QStringLiteral("Data Source"), l.server);
    return true;
}

namespace {
QWidget* toolbar(QWidget* parent, const QList<QPushButton*>& buttons)
{
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : buttons) {
        b->setParent(bar);
        // With autoDefault off, none of the buttons becomes a default that Enter would press.
        b->setAutoDefault(false);
        layout->addWidget(b);
    }
    layout->addStretch();
    return bar;
}

QPushButton* named(const char* name, const QString& caption)
{
    // Created without a parent; toolbar reparents the button.
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

bool& TFSDataCon::tested()
{
    // The flag lives for the whole program, so a successful test in one TFSDataCon counts for any
    // later one.
    static bool flag = false;
    return flag;
}

TFSDataCon::TFSDataCon(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSDataCon"));
    setWindowTitle(QStringLiteral("设置数据库连接"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    BTest = named("BTest", QStringLiteral("测试"));
    BOk = named("BOk", QStringLiteral("确认并进入"));
    BCan = named("BCan", QStringLiteral("取消并退出"));
    layout->addWidget(toolbar(this, {BTest, BOk, BCan}));
    form = new ConnectionForm(this);
    layout->addWidget(form);
    // Fixed at its size hint, but never smaller than 264×188.
    setFixedSize(sizeHint().expandedTo(QSize(264, 188)));

    connect(BTest, &QPushButton::clicked, this, [this] { tested() = form->test(); });
    connect(BOk, &QPushButton::clicked, this, [this] {
        if (form->confirm(tested()))
            done(QDialog::Accepted);
    });
    connect(BCan, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

std::optional<ServerLogin> TFSDataCon::ask()
{
    TFSDataCon dialog;
    // Runs through the current Interaction, so a scripted one can answer it. A login is returned
    // only when the dialog was accepted.
    if (Interaction::current().runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.login();
}

TFSetCon::TFSetCon(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FSetCon"));
    setWindowTitle(QStringLiteral("设置数据库连接"));
    auto* layout = new QVBoxLayout(this);
    BTest = named("BTest", QStringLiteral("测试"));
    BOk = named("BOk", QStringLiteral("确认"));
    layout->addWidget(toolbar(this, {BTest, BOk}));
    form = new ConnectionForm(this);
    layout->addWidget(form);
    setFixedSize(sizeHint().expandedTo(QSize(284, 191)));

    // The result of each test overwrites the flag, so a failed retest blocks a later confirm.
    connect(BTest, &QPushButton::clicked, this, [this] { m_tested = form->test(); });
    connect(BOk, &QPushButton::clicked, this, [this] {
        if (!form->confirm(m_tested))
            return;
        ShowInfoMessage(QStringLiteral("为使数据库连接的设置有效\r\n请退出程序后重新进入..."),
                        true);
        // Emitted only after the values have been saved and the restart notice shown.
        Q_EMIT closeRequested();
    });
}
