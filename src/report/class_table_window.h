#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QLineEdit;
class QPushButton;
class TFDM;

// 班级信息表: the class table, replaced as a whole by its generation; also the national upload
// sheet of the year.
class TFSetBJB : public QWidget
{
    Q_OBJECT

public:
    explicit TFSetBJB(TFDM& dm, QWidget* parent = nullptr);
    ~TFSetBJB() override;

    QPushButton* BTAdd0 = nullptr;       // 查询
    QPushButton* BTMod0 = nullptr;       // 生成班级信息表
    QPushButton* SpeedButton2 = nullptr; // 分组
    QPushButton* SpeedButton4 = nullptr; // 过滤
    QPushButton* SpeedButton7 = nullptr; // 显示字段
    QPushButton* BPrint = nullptr;       // 打印
    QPushButton* SpeedButton6 = nullptr; // 导出Excel表
    QPushButton* BUpload = nullptr;      // 导出体测上报表
    QPushButton* SpeedButton8 = nullptr; // 退出
    QLineEdit* XN = nullptr;
    DataGrid* DBG = nullptr;
    Dataset* QP = nullptr;

    void BTAdd0Click();
    void BTMod0Click();
    void BPrintClick();
    void SpeedButton6Click();
    void BUploadClick();
    void SpeedButton8Click();

private:
    TFDM& m_dm;
};
