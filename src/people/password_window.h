#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class TFDM;

// 口令设置: the logged-in operator changes his own password. The old one is checked against
// the stored hash; the trimmed new one is stored as its hash, and the operator keeps that hash.
class TFKlsz : public QWidget
{
    Q_OBJECT

public:
    explicit TFKlsz(TFDM& dm, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // 请输入旧口令
    QLineEdit* Edit2 = nullptr; // 请输入新口令
    QLineEdit* Edit3 = nullptr; // 请再核对一次
    QPushButton* BB1 = nullptr; // 确认
    QPushButton* BB2 = nullptr; // 取消

    // The change; true when it was stored (the window then closes).
    bool BB1Click();
    void BB2Click();

Q_SIGNALS:
    void closeRequested();

private:
    void Edit1Change();
    void Edit1Enter();
    bool oldPasswordRight();

    TFDM& m_dm;
};

// Registers 口令设置 (created once) with the main window.
void registerPasswordWindow();
