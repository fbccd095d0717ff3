#pragma once

#include "engine/mark_statistics.h"

#include <QString>
#include <QWidget>

class DataGrid;
class Dataset;
class QComboBox;
class QPushButton;
class QRadioButton;
class StatsFilterPanel;
class TFDM;

// The daily (日常成绩查询统计, RCCJB) and attendance (出勤表现成绩查询统计, BXCQCJB) statistics:
// the marks the operator may see with the students' college, major, grade and class, filtered
// by the boxes and the course kind, and their pass-rate report. The windows never write.
class MarkStatisticsWindow : public QWidget
{
    Q_OBJECT

public:
    MarkStatisticsWindow(TFDM& dm, MarkStatistics::Table table, QWidget* parent = nullptr);
    ~MarkStatisticsWindow() override;

    MarkStatistics::Table table() const { return m_table; }

    // Components, by their established names.
    QPushButton* BTAdd0 = nullptr;       // 查询
    QPushButton* SpeedButton2 = nullptr; // 分组
    QPushButton* SpeedButton4 = nullptr; // 过滤
    QPushButton* SpeedButton3 = nullptr; // 统计合格率
    QPushButton* BPrint = nullptr;       // 打印
    QPushButton* SpeedButton6 = nullptr; // 导出Excel表
    QPushButton* SpeedButton7 = nullptr; // 显示字段
    QPushButton* SpeedButton8 = nullptr; // 退出
    StatsFilterPanel* Filter = nullptr;
    QRadioButton* RC1 = nullptr; // 全部
    QRadioButton* RC2 = nullptr; // 基础课
    QRadioButton* RC3 = nullptr; // 重修课
    QRadioButton* RC4 = nullptr; // 选修课
    QRadioButton* RC5 = nullptr; // 保健课
    DataGrid* DBG = nullptr;
    Dataset* QP = nullptr;

    void BTAdd0Click();
    void SpeedButton3Click(); // 统计合格率
    void BPrintClick();
    void exportToExcel();
    void closeWindow();

    CourseKind selectedKind() const;
    // The figures of the last 查询's rows (what the report prints).
    const MarkFigures& figures() const { return m_figures; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // "日常成绩统计表_" or "出勤表现成绩统计表_".
    QString titleStem() const;

    TFDM& m_dm;
    MarkStatistics::Table m_table;
    MarkFigures m_figures;
    QString m_queriedDescription;
};

class TFrccjtj : public MarkStatisticsWindow
{
    Q_OBJECT
public:
    explicit TFrccjtj(TFDM& dm, QWidget* parent = nullptr);
};

class TFcqbxcjtj : public MarkStatisticsWindow
{
    Q_OBJECT
public:
    explicit TFcqbxcjtj(TFDM& dm, QWidget* parent = nullptr);
};

void registerMarkStatisticsWindows();
