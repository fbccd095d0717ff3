#pragma once

#include "engine/fitness_stats.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class DataGrid;
class Dataset;
class QAction;
class QCheckBox;
class QDateEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class RatingPie;
class StatsFilterPanel;
class TFDM;

// 体标测验成绩查询统计 (also 学生及体测成绩信息表): the fitness-test rows the operator may see
// under the conditions, coloured by their overall grade, with a pie per test item and the
// print-outs built on them. The window never writes.
class TFQtbcj : public QWidget
{
    Q_OBJECT

public:
    explicit TFQtbcj(TFDM& dm, QWidget* parent = nullptr);
    ~TFQtbcj() override;

    // Components, by their established names.
    QPushButton* BTAdd0 = nullptr;       // 查询
    QPushButton* SpeedButton2 = nullptr; // 分组
    QPushButton* SpeedButton4 = nullptr; // 过滤
    QPushButton* BPrint = nullptr;       // 打印
    QPushButton* SpeedButton6 = nullptr; // 导出Excel表
    QPushButton* SpeedButton7 = nullptr; // 显示字段
    QPushButton* PCard = nullptr;        // 打印体质健康卡
    QPushButton* PChart = nullptr;       // 打印统计图
    QPushButton* SpeedButton1 = nullptr; // 打印统计表
    QPushButton* SpeedButton3 = nullptr; // 统计合格率
    QPushButton* BtnXNCJ = nullptr;      // 打印学年体标成绩
    QPushButton* SpeedButton8 = nullptr; // 退出
    StatsFilterPanel* Filter = nullptr;
    QCheckBox* DCK = nullptr;
    QDateEdit* DS = nullptr;
    QDateEdit* DE = nullptr;
    QSplitter* Splitter = nullptr;
    DataGrid* DBG = nullptr;
    Dataset* QP = nullptr;
    QTabWidget* RPC = nullptr;
    QList<RatingPie*> charts; // one per tab, in tab order
    QMenu* PM = nullptr;
    QAction* N1 = nullptr; // 打印当页
    QAction* N2 = nullptr; // 打印全部

    void BTAdd0Click();
    void XNExit();
    void BPrintClick();
    void exportToExcel();
    void PChartClick();
    void N1Click();
    void N2Click();
    void SpeedButton1Click(); // 打印统计表
    void SpeedButton3Click(); // 统计合格率
    void PCardClick();
    void BtnXNCJClick();
    void closeWindow();

    // The colour of a row by its overall grade; the information colour for any other word.
    static QColor gradeColour(const QString& grade);

    // What the last 查询 kept.
    bool found() const { return m_found; }
    const FitnessFigures& figures() const { return m_figures; }
    QString conditionFragment() const { return m_fragment; }
    QString fromClause() const { return m_from; }
    QString conditionCaption() const { return m_conditionCaption; }
    QString dateCaption() const { return m_dateCaption; }
    bool printsAll() const { return m_printAll; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearCharts();
    void printCharts(bool all);
    std::optional<std::pair<QDate, QDate>> dateRange() const;

    TFDM& m_dm;
    bool m_found = false;
    bool m_printAll = true;
    FitnessFigures m_figures;
    QueryConditions m_queried;
    QString m_fragment;
    QString m_from;
    QString m_conditionCaption;
    QString m_dateCaption;
};

void registerFitnessStatsWindow();
