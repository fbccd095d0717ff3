#pragma once

#include "engine/report_tables.h"
#include "window_kit/std_grid_window.h"

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

// 选择测试项目: one line per test item (tick, date, place, equipment, method).
class TFSetSelCSXM : public QDialog
{
    Q_OBJECT

public:
    explicit TFSetSelCSXM(QWidget* parent = nullptr);

    struct Line
    {
        QCheckBox* tick = nullptr;
        QDateEdit* date = nullptr;
        QLineEdit* place = nullptr;
        QLineEdit* equipment = nullptr;
        QComboBox* method = nullptr;
    };
    QList<Line> lines;
    QPushButton* BOK = nullptr;
    QPushButton* BCan = nullptr;

    // What 确认选择并退出 stored; the result is true when at least one item is ticked.
    bool chosen() const { return m_result; }
    QList<Report::TestItemChoice> choices() const { return m_choices; }

    void BOKClick();
    void BCanClick();

private:
    bool m_result = false;
    QList<Report::TestItemChoice> m_choices;
};

// Runs the dialog; the stored lines when its result is true (copied out, so they outlive it).
std::optional<QList<Report::TestItemChoice>> ChooseTestItems(QWidget* parent);

// 测试项目信息管理: the test-item table as a standard grid window, with its generation.
class TFSetCSXMB : public TFStdGrid
{
    Q_OBJECT

public:
    explicit TFSetCSXMB(TFDM& dm, QWidget* parent = nullptr);

    QLineEdit* XN = nullptr;
    void generate(); // 生成测试项目信息表
    void exportExcel();

protected:
    // A null key: the database numbers ID.
    QVariant nextKey() override { return QVariant(QMetaType::fromType<qint64>()); }
};
