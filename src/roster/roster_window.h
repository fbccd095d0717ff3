#pragma once

#include "window_kit/std_grid_window.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QRadioButton;

// "学生学期名册管理": a term's roster of the operator's position. Students are listed from the
// student table by class or by college and grade, given a PE class and a course category one by
// one or many at once, saved, and their score rows generated.
class TFxsxqmc : public TFStdGrid
{
    Q_OBJECT

public:
    explicit TFxsxqmc(TFDM& dm, QWidget* parent = nullptr);

    // Toolbar buttons beyond the standard ones, and the standard ones under this window's names.
    QPushButton* SpeedButton3 = nullptr; // 查询
    QPushButton* BtnDel = nullptr;       //  删除
    QPushButton* BtnIExcel = nullptr;    // 导出Excel表
    QPushButton* BtnEExcel = nullptr;    // 导入Excel表
    QPushButton* BtnPXS = nullptr;       // 从学生库中生成名册表
    QPushButton* Bpl = nullptr;          // 批量修改
    QPushButton* BtnI = nullptr;         // 导入
    QPushButton* BtnE = nullptr;         // 导出
    QPushButton* BCJB = nullptr;         // 批量生成学生成绩数据表

    // The filter panel.
    QLineEdit* RXQ = nullptr;    // 学期
    QRadioButton* RXY = nullptr; // 学院
    QComboBox* CXY = nullptr;
    QLineEdit* ENJ = nullptr;    // 年级
    QRadioButton* RBJ = nullptr; // 班级
    QComboBox* CBJ = nullptr;
    QComboBox* CXB = nullptr; // 性别

    Dataset* QXZB = nullptr; // the operator's PE classes
    Dataset* QBZB = nullptr; // the course categories

    // The term of the last 查询 ("" before the first).
    QString queriedTerm() const { return m_term; }

    void SpeedButton3Click();
    void RXQExit();
    void BtnPXSClick();
    void BplClick();
    void BCJBClick();
    void BtnEExcelClick();
    void BtnIClick();
    void BtnDelClick();
    bool BOKClick() override;
    void UpdateToolbar();

protected:
    QVariant nextKey() override;
    bool mayConfirm() override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // The term of the last 查询, when the box still holds it; otherwise the operator is told.
    bool termUnchanged();
    // The next roster key of the operator for the queried term; nothing after saying why.
    std::optional<QString> nextRosterKey();
    // Copies the PE class's values into the current row; false when the class
    // belongs to another term (the operator has been told).
    bool copyClass(const QVariant& classKey);
    void copyCategory(const QVariant& categoryKey);
    // The lookups of the XZBID and LBID cells: the dependent columns follow the chosen key.
    void fillImportedRows();
    void DBGXZBIDCloseUp(Dataset& ds, int field);
    void DBGLBIDCloseUp(Dataset& ds, int field);

    QString m_term;
    bool m_shown = false;
    bool m_copying = false;
    int m_nextSerial = 0; // within one operation that adds many rows; 0 = ask again
};

void registerRosterWindow();
