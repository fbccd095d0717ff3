/*
 * Declares the 转出上报数据 window. Its widgets are public members created in the constructor,
 * FormCreate sets the defaults and the tested destination, and the button handlers act on them;
 * m_dm supplies the database connection.
 */
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class TFDM;

// 转出上报数据: one grade's fitness results into the reporting program's database.
class TFApplyData : public QWidget
{
    Q_OBJECT

public:
    explicit TFApplyData(TFDM& dm, QWidget* parent = nullptr);

    QSpinBox* XN = nullptr;
    QSpinBox* NJ = nullptr;
    QComboBox* CCC = nullptr;
    QLineEdit* FData = nullptr;
    QToolButton* FDataButton = nullptr;
    QPushButton* BTest = nullptr;
    QPushButton* BApply = nullptr;
    QPushButton* BExit = nullptr;
    QProgressBar* PB = nullptr;

    void FormCreate();
    void BTestClick();
    void BApplyClick();
    void BExitClick();

private:
    void chooseFile();
    TFDM& m_dm;
};
