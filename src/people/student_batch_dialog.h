#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QVariant>

#include <utility>

class Dataset;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

// 批量修改: the fields to set on every selected student, each ticked with its value.
class TFXSWEdit : public QDialog
{
    Q_OBJECT

public:
    // `regions` gives the 地区 list (SYB rows: the name shown, the code stored).
    TFXSWEdit(QSqlDatabase db, const Dataset* regions, QWidget* parent = nullptr);

    QCheckBox* CMZ = nullptr;
    QCheckBox* CXY = nullptr;
    QCheckBox* CX = nullptr;
    QCheckBox* CZY = nullptr;
    QCheckBox* CCC = nullptr;
    QCheckBox* CBJ = nullptr;
    QCheckBox* CSJ = nullptr;
    QCheckBox* CZX = nullptr;
    QCheckBox* CBH = nullptr;
    QCheckBox* CSY = nullptr;
    QComboBox* ComMZ = nullptr;
    QComboBox* ComXY = nullptr;
    QComboBox* ComX = nullptr;
    QComboBox* ComZY = nullptr;
    QComboBox* ComCC = nullptr;
    QComboBox* ComBJ = nullptr;
    QDateEdit* DSJ = nullptr;
    QComboBox* ComZX = nullptr;
    QComboBox* ComBH = nullptr;
    QComboBox* ComSY = nullptr;
    QPushButton* BOK = nullptr;
    QPushButton* SpeedButton8 = nullptr;

    // After 确认: (field, value) for each ticked box whose control holds a value, in the order
    // the window applies them (民族, 学院, 专业, 系, 层次, 班级, 截止日期, 在校, 班号, 地区).
    QList<std::pair<QString, QVariant>> chosen() const { return m_chosen; }

private:
    void fill(QComboBox* box, QSqlDatabase db, const QString& sql);
    void BOKClick();

    QList<std::pair<QString, QVariant>> m_chosen;
};
