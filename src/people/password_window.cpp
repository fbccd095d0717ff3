/*
 * Lets the logged-in operator change his own password in three password boxes. The new-password
 * boxes and 确认 wake up once the old password is typed. 确认 checks the old password against the
 * current operator's stored hash and the two new entries against each other, then hashes the new
 * one and writes it to that operator's CZYB row, re-read first. Only after a complete write does
 * the in-memory operator take the new hash and the window ask to be closed.
 */
#include "password_window.h"

#include "core/current_operator.h"
#include "core/messages.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "shell/main_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kWrongOld = QStringLiteral("输入的口令错误,请重新输入!");

// Builds one masked entry box; the stylesheet sets the character shown for each typed character.
QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    box->ensurePolished(); // the echo mode takes its character from the polished style
    box->setEchoMode(QLineEdit::Password);
    box->setMinimumWidth(160);
    return box;
}
} // namespace

TFKlsz::TFKlsz(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFKlsz"));
    setWindowTitle(QStringLiteral("口令设置"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit1 = passwordBox(this, "Edit1");
    Edit2 = passwordBox(this, "Edit2");
    Edit3 = passwordBox(this, "Edit3");
    form->addRow(QStringLiteral("请输入旧口令:"), Edit1);
    form->addRow(QStringLiteral("请输入新口令:"), Edit2);
    form->addRow(QStringLiteral("请再核对一次:"), Edit3);
    layout->addLayout(form);
    BB1 = new QPushButton(QStringLiteral("确认"), this);
    BB1->setObjectName(QStringLiteral("BB1"));
    BB2 = new QPushButton(QStringLiteral("取消"), this);
    BB2->setObjectName(QStringLiteral("BB2"));
    // No button becomes a default button, so Enter acts only through the returnPressed connections
    // below.
    for (QPushButton* b : {BB1, BB2})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BB1);
    buttons->addWidget(BB2);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Until something is typed as the old password, the new password cannot be entered or
    // confirmed.
    Edit2->setEnabled(false);
    Edit3->setEnabled(false);
    BB1->setEnabled(false);

    connect(Edit1, &QLineEdit::textChanged, this, &TFKlsz::Edit1Change);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFKlsz::Edit1Enter);
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Edit3->setFocus(); });
    // Enter in the check box runs the change directly; only the button path disables 确认 first.
    connect(Edit3, &QLineEdit::returnPressed, this, &TFKlsz::BB1Click);
    connect(BB1, &QPushButton::clicked, this, [this] {
        BB1->setEnabled(false); // until the old password is typed again
        BB1Click();
    });
    connect(BB2, &QPushButton::clicked, this, &TFKlsz::BB2Click);
}

void TFKlsz::Edit1Change()
{
    Edit2->setEnabled(true);
    Edit3->setEnabled(true);
    BB1->setEnabled(true);
}

bool TFKlsz::oldPasswordRight()
{
    return VerifyPassword(Edit1->text(), currentOperator().CurOperPassword);
}

void TFKlsz::Edit1Enter()
{
    // A right old password leaves everything as typed; a wrong one is reported, cleared and
    // focused again.
    if (oldPasswordRight())
        return;
    ShowErrorMessage(kWrongOld);
    Edit1->clear();
    Edit1->setFocus();
}

bool TFKlsz::BB1Click()
{
    if (!oldPasswordRight()) {
        ShowErrorMessage(kWrongOld);
        Edit1->setFocus();
        return false;
    }
    // Compared exactly as typed: text that differs only in spaces counts as a mismatch.
    if (Edit3->text() != Edit2->text()) {
        ShowErrorMessage(QStringLiteral("输入的核对口令错误,请重新输入!"));
        return false;
    }
    // Hashed before anything is touched: without a hash nothing is written.
    const NewPassword password = HashNewPassword(Edit2->text());
    if (!password.hash) {
        ShowErrorMessage(password.refusal);
        Edit2->setFocus();
        return false;
    }
    Dataset& czyb = *m_dm.CZYB;
    // Read afresh: the operators window may have changed the table since the start.
    const bool fresh = czyb.isOpen() ? czyb.refresh() : czyb.open();
    // The operator's row is found by JSID, the current operator's number.
    if (!fresh || !czyb.locate(u"JSID", currentOperator().CurOperNo)) {
        ShowErrorMessage(QStringLiteral("对口令更改时出错,请重新进入该模块!"));
        return false;
    }
    // Each step runs only if the one before it succeeded, so the first failure stops the chain.
    if (!czyb.edit() || !czyb.setFieldValue(u"KL", *password.hash) || !czyb.post() ||
        !czyb.updateBatch()) {
        // The batch error is preferred when it has a message; otherwise the dataset's last error
        // is shown.
        const QString why =
            czyb.batchError().message.isEmpty() ? czyb.lastError() : czyb.batchError().message;
        czyb.cancel();
        czyb.cancelBatch(); // the shared table keeps no half-made change
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + why);
        return false;
    }
    // Later checks in this session compare against the new hash, matching what was stored.
    currentOperator().CurOperPassword = *password.hash;
    ShowInfoMessage(QStringLiteral("口令已经成功修改!"));
    // The registration connects this signal to closing the hosting frame, or the window itself
    // when it has none.
    Q_EMIT closeRequested();
    return true;
}

void TFKlsz::BB2Click()
{
    Edit2->setEnabled(false);
    Edit3->setEnabled(false);
}

void registerPasswordWindow()
{
    TFmain::registerWindow(
        QStringLiteral("TFKlsz"),
        [](TFDM& dm, TFmain&) -> QWidget* {
            auto* window = new TFKlsz(dm);
            QObject::connect(window, &TFKlsz::closeRequested, window, [window] {
                if (QWidget* frame = window->parentWidget())
                    frame->close();
                else
                    window->close();
            });
            return window;
        },
        true);
}
