#pragma once

#include "data/login_controller.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class TFDM;
class QComboBox;
class QLineEdit;
class QPushButton;

// The login window: the operator picks his name and types his password.
class TFWstart : public QDialog
{
    Q_OBJECT

public:
    explicit TFWstart(TFDM& dm, QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Bok = nullptr;
    QPushButton* Bcan = nullptr;
    QPushButton* Bexit = nullptr;

    // Whether a password was accepted.
    bool LoginAccepted() const { return m_accepted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void operatorPicked(const QString& text);
    void Edit1Enter();
    void BokClick();
    void BcanClick();
    void BexitClick();
    void check();

    LoginController m_login;
    bool m_accepted = false;
};
