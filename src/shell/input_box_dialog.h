#pragma once

#include "core/interaction.h"

#include <QDialog>
#include <QPoint>

class QLabel;
class QLineEdit;
class QPushButton;

// The input box: a frameless box that stays on top, with a teal title strip to drag it by, one
// entry box and 确定/取消. Enter in the entry box moves to 确定, so a second Enter confirms;
// Escape cancels.
class TFXInput : public QDialog
{
    Q_OBJECT

public:
    explicit TFXInput(const InputRequest& request, QWidget* parent = nullptr);

    QLabel* PANT = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BTOK = nullptr;
    QPushButton* BTCAN = nullptr;

    bool dragging() const { return m_dragging; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_dragging = false;
    QPoint m_pressed; // where the button went down, within the strip
};
