/*
 * Builds a fixed-size window with a notice panel and two buttons. Clicking 备份 runs BackupDatabase
 * over the data module under a wait cursor and a busy notice, then shows either the file written
 * or the error. 退出 only emits closeRequested, so whoever listens decides how the window goes away.
 */
#include "backup_window.h"

#include "core/busy_work.h"
#include "core/messages.h"
#include "data/backup.h"
#include "data/data_module.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFBR::TFBR(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("FBR"));
    setWindowTitle(QStringLiteral("数据库备份与恢复"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QLabel(QStringLiteral("请做好数据库的备份工作..."), this);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumHeight(60);
    layout->addWidget(panel);
    auto* buttons = new QHBoxLayout;
    Bbak = new QPushButton(QStringLiteral("备份"), this);
    Bbak->setObjectName(QStringLiteral("Bbak"));
    Bbak->setToolTip(QStringLiteral("备份数据库 ..."));
    Bexit = new QPushButton(QStringLiteral("退出"), this);
    Bexit->setObjectName(QStringLiteral("Bexit"));
    Bexit->setToolTip(QStringLiteral("退出..."));
    buttons->addStretch();
    buttons->addWidget(Bbak);
    buttons->addWidget(Bexit);
    layout->addLayout(buttons);
    setFixedSize(320, 130);
    connect(Bbak, &QPushButton::clicked, this, &TFBR::BbakClick);
    connect(Bexit, &QPushButton::clicked, this, &TFBR::closeRequested);
}

void TFBR::BbakClick()
{
    // Only on a PostgreSQL connection is the operator asked first; any answer other than yes ends
    // the click with nothing done.
    if (m_dm.dialect().kind() == Dialect::Kind::PostgreSQL &&
        !AskYesNo(QStringLiteral("数据库备份前请关闭所有工作站点..."), false))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BackupOutcome outcome;
    {
        // The busy notice lives only inside this block, so it is gone before the cursor is
        // restored and the result message appears.
        const BusyWork busy(QStringLiteral("正在备份数据,请等待..."));
        outcome = BackupDatabase(m_dm);
    }
    QApplication::restoreOverrideCursor();
    // The file path is shown with the platform's separators.
    if (outcome.ok)
        ShowInfoMessage(
            QStringLiteral("数据备份成功...\r\n") + QDir::toNativeSeparators(outcome.file), true);
    else
        ShowErrorMessage(QStringLiteral("数据备份失败...\r\n") + outcome.error);
}
