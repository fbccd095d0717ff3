#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

class QAbstractButton;
class QPushButton;

// What the test-item chooser hands back, kept for the whole run: one yes/no per item control,
// named after the control (RTJ1, RQM, RWS1, ...), and whether any item was chosen.
struct TestItemChoice
{
    QHash<QString, bool> items; // no entry: no
    bool chosen = false;        // the items flag
    bool item(const QString& name) const { return items.value(name, false); }
};
TestItemChoice& testItemChoice();

// "选择测试项目": the items of a new fitness-test row, shown in their preset state, every control
// disabled. 确认选择并退出 stores the controls' states; 取消选择并退出, Escape or the close box
// clears the flag and keeps the last confirmation's items.
class TFSetSelItem : public QDialog
{
    Q_OBJECT

public:
    explicit TFSetSelItem(QWidget* parent = nullptr);

    QPushButton* BOK = nullptr;  // 确认选择并退出
    QPushButton* BCan = nullptr; // 取消选择并退出
    // The controls that yield a result, by name.
    const QHash<QString, QAbstractButton*>& itemControls() const { return m_items; }
    // Every radio button of the dialog (those that yield no result too).
    const QList<QAbstractButton*>& radioButtons() const { return m_radios; }

    void BOKClick();
    void BCanClick();

    // Every way out but 确认 (取消, Escape, the close box) ends here.
    void reject() override;

private:
    QHash<QString, QAbstractButton*> m_items;
    QList<QAbstractButton*> m_radios;
};
