#pragma once

#include <QWidget>

class Dataset;
class QPushButton;
class TFDM;
class TreeGrid;

// Colleges and their majors (XYZYB) as a tree: colleges at the top (PID -1), majors below.
// Batch-edited like the standard grid window: changes stay pending until 确认.
class TFxyzy : public QWidget
{
    Q_OBJECT

public:
    explicit TFxyzy(TFDM& dm, QWidget* parent = nullptr);
    ~TFxyzy() override;

    QPushButton* BTAdd0 = nullptr;        // 增加学院
    QPushButton* BTMod0 = nullptr;        // 增加专业
    QPushButton* SpeedButton6 = nullptr;  // 修改
    QPushButton* bok = nullptr;           // 确认
    QPushButton* bcan = nullptr;          // 取消
    QPushButton* SpeedButton1 = nullptr;  // 删除
    QPushButton* RzToolButton1 = nullptr; // 导入
    QPushButton* RzToolButton2 = nullptr; // 导出
    QPushButton* SpeedButton2 = nullptr;  // 展开
    QPushButton* SpeedButton4 = nullptr;  // 收缩
    QPushButton* SpeedButton5 = nullptr;  // 退出
    TreeGrid* DBT = nullptr;
    Dataset* Q = nullptr;

    void addCollege();
    void addMajor();
    void modify();
    bool confirm();
    void cancel();
    void deleteSelected();
    void importExchange();
    void exportExchange();
    void closeWindow();
    bool mayClose();
    bool isEditing() const { return m_editing; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setEditing(bool on);
    void onRowsDropped(const QList<int>& rows, int target, bool copy);
    void addRow(const QVariant& parent, const QVariant& college, const QString& editField);

    TFDM& m_dm;
    bool m_editing = false;
};

void registerCollegeWindow();
