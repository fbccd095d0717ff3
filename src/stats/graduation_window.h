#pragma once

#include "engine/graduation_averages.h"

#include <QString>
#include <QWidget>

class DataGrid;
class Dataset;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class RatingPie;
class StatsFilterPanel;
class TFDM;

// 毕业班体标平均成绩查询统计: the graduation average of each student of one grade and level who
// graduates in the chosen year, listed (all, passed or failed) with band colours and a pie of
// the bands; prints the list, the chart, the pass-rate table and the students' seven-year
// cards. The window never writes.
class TFSettbpjcjtj : public QWidget
{
    Q_OBJECT

public:
    explicit TFSettbpjcjtj(TFDM& dm, QWidget* parent = nullptr);
    ~TFSettbpjcjtj() override;

    // Components, by their established names.
    QPushButton* BTAdd0 = nullptr;       // 查询
    QPushButton* SpeedButton2 = nullptr; // 分组
    QPushButton* SpeedButton4 = nullptr; // 过滤
    QPushButton* BPrint = nullptr;       // 打印
    QPushButton* PCard = nullptr;        // 打印体质健康卡
    QPushButton* PChart = nullptr;       // 打印统计图
    QPushButton* SpeedButton3 = nullptr; // 统计合格率
    QPushButton* SpeedButton6 = nullptr; // 导出Excel表
    QPushButton* SpeedButton7 = nullptr; // 显示字段
    QPushButton* SpeedButton8 = nullptr; // 退出
    StatsFilterPanel* Filter = nullptr;
    QSpinBox* BY = nullptr;
    QRadioButton* RC1 = nullptr; // 全部
    QRadioButton* RC3 = nullptr; // 合格名单
    QRadioButton* RC2 = nullptr; // 不合格名单
    QSplitter* Splitter = nullptr;
    DataGrid* DBG = nullptr;
    RatingPie* TC = nullptr;
    Dataset* QP = nullptr;

    void BTAdd0Click();
    void BPrintClick();
    void PCardClick();
    void PChartClick();
    void SpeedButton3Click(); // 统计合格率
    void exportToExcel();
    void closeWindow();

    GraduationList selectedList() const;
    // The boxes, the level and the graduation year as the service takes them.
    QueryConditions conditions() const;
    // CTitle of the last 查询: the institution and its condition caption.
    QString reportTitle() const { return m_cTitle; }
    qint64 HGRS() const { return m_hgrs; }
    qint64 ZRS() const { return m_zrs; }
    // The colour of an average: lime 90 and more, aqua 75 up, yellow 60 up, red below; none
    // for an empty one.
    static QColor averageColour(const QVariant& average);

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFDM& m_dm;
    // What the last 查询 read: prints follow it, not the boxes as they are now.
    QString m_caption;
    QString m_cTitle;
    QString m_queriedGrade;
    qint64 m_hgrs = 0;
    qint64 m_zrs = 0;
};

void registerGraduationWindow();
