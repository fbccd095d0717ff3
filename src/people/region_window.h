#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QPushButton;
class TFDM;
class TreeGrid;

// The provinces and their regions (SYB), shown twice over one query: a two-level tree on the
// left, a flat grid on the right. Batch-edited: changes stay pending until 确认.
class TFSetSY : public QWidget
{
    Q_OBJECT

public:
    explicit TFSetSY(TFDM& dm, QWidget* parent = nullptr);
    ~TFSetSY() override;

    QPushButton* BtnAdd = nullptr;       // 增加省份
    QPushButton* SpeedButton1 = nullptr; // 增加地区
    QPushButton* BtnModify = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCan = nullptr;
    QPushButton* BtnGroup = nullptr;
    QPushButton* BtnFilter = nullptr;
    QPushButton* BtnField = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnExcel = nullptr;
    QPushButton* BtnImport = nullptr;
    QPushButton* BtnExport = nullptr;
    QPushButton* BtnExit = nullptr;
    TreeGrid* DBC = nullptr;
    DataGrid* DBG = nullptr;
    Dataset* Q = nullptr;

    void addProvince();
    void addRegion();
    void modify();
    void deleteSelected();
    bool confirm();
    void cancel();
    void print();
    void exportExcel();
    void importExchange();
    void exportExchange();
    void closeWindow();
    bool mayClose();
    bool isEditing() const { return m_editing; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setEditing(bool on);
    void updateToolbar();
    bool commitEditors();
    void addRow(qint64 key, const QVariant& parent);

    bool m_editing = false;
};

void registerRegionWindow();
