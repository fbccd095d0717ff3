#pragma once

#include "engine/query_conditions.h"

#include <QString>
#include <QWidget>

class DataGrid;
class Dataset;
class QPushButton;
class QRadioButton;
class QSplitter;
class RatingPie;
class StatsFilterPanel;
class TFDM;

// 学期学年成绩查询统计: the term results of the rows the operator may see, filtered by the boxes
// and the course kind, listed with grade colours and a pie of the grades; a double-click shows
// the student's daily marks behind the result. The window never writes.
class TFxqcjtj : public QWidget
{
    Q_OBJECT

public:
    explicit TFxqcjtj(TFDM& dm, QWidget* parent = nullptr);
    ~TFxqcjtj() override;

    // Components, by their established names.
    QPushButton* BTAdd0 = nullptr;       // 查询
    QPushButton* SpeedButton2 = nullptr; // 分组
    QPushButton* SpeedButton4 = nullptr; // 过滤
    QPushButton* BPrint = nullptr;       // 打印
    QPushButton* PChart = nullptr;       // 打印统计图
    QPushButton* SpeedButton6 = nullptr; // 导出Excel表
    QPushButton* SpeedButton7 = nullptr; // 显示字段
    QPushButton* SpeedButton8 = nullptr; // 退出
    StatsFilterPanel* Filter = nullptr;
    QRadioButton* RC1 = nullptr; // 基础课
    QRadioButton* RC4 = nullptr; // 选修课
    QRadioButton* RC2 = nullptr; // 重修课
    QRadioButton* RC5 = nullptr; // 保健课
    QSplitter* Splitter = nullptr;
    DataGrid* DBG = nullptr;
    RatingPie* TC = nullptr;
    Dataset* QP = nullptr;

    void BTAdd0Click();
    void BPrintClick();
    void PChartClick();
    void exportToExcel();
    void DBGDblClick();
    void closeWindow();

    CourseKind selectedKind() const;
    // The grade colour of a total: lime above 85, aqua 76 to 85, yellow 60 to 75, red below;
    // none (the grid's own) for a row without a total.
    static QColor totalColour(const QVariant& total);

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showDailyDetail(Dataset& rows);

    TFDM& m_dm;
    // What the last 查询 read: the detail and the chart's print title follow it, not the
    // boxes as they are now.
    QString m_queriedTerm;
    CourseKind m_queriedKind = CourseKind::Basic;
    QString m_queriedDescription;
};

void registerTermResultsWindow();
