#pragma once

#include <QDialog>

class DataGrid;
class Dataset;
class QPushButton;

// "日常成绩明细表": one student's daily rows, read-only, over rows the caller has opened (the
// data module's scratch query). The dialog shows them and leaves them as it found them.
class TFSetRCMX : public QDialog
{
    Q_OBJECT

public:
    explicit TFSetRCMX(Dataset& rows, QWidget* parent = nullptr);
    ~TFSetRCMX() override;

    DataGrid* DBG = nullptr;
    QPushButton* RzBitBtn1 = nullptr; // 退出

private:
    Dataset& m_rows;
};
