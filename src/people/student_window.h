#pragma once

#include "window_kit/std_grid_window.h"

#include <optional>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Students (XSB): a standard grid window whose rows come from a small query panel, with an
// Excel import for one grade and a batch change of the selected rows.
class TFsetxs : public TFStdGrid
{
    Q_OBJECT

public:
    explicit TFsetxs(TFDM& dm, QWidget* parent = nullptr);

    // The query panel.
    QRadioButton* RA = nullptr;  // 全部
    QRadioButton* RBK = nullptr; //   本科
    QRadioButton* RZK = nullptr; //   专科
    QRadioButton* RND = nullptr; // 入学年度
    QLineEdit* ND = nullptr;
    QRadioButton* RBK1 = nullptr;
    QRadioButton* RZK1 = nullptr;
    QRadioButton* RX = nullptr; // 学号
    QLineEdit* XH = nullptr;

    QPushButton* SpeedButton5 = nullptr; // 查询
    QPushButton* SpeedButton3 = nullptr; // 导入Excel表
    QPushButton* Bpl = nullptr;          // 批量修改

    Dataset* QMZ = nullptr;  // ethnicities
    Dataset* QSYB = nullptr; // provinces and regions

    void SpeedButton5Click();
    void BTAdd0Click() override;
    void BTMod0Click() override;
    void importExcel();
    void BplClick();

private:
    void chooseKind(QRadioButton* kind);
    // Opens the query with the statement, after the operator has decided about pending
    // changes; false when he stays or the statement fails (he has been told).
    bool reopen(const QString& sql, const QVariantList& binds);
    // The grade of an Excel import, asked in the input box.
    QString askGrade();

    QButtonGroup* m_allLevel = nullptr;
    QButtonGroup* m_gradeLevel = nullptr;
};

void registerStudentWindow();
