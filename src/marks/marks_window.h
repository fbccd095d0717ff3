#pragma once

#include "window_kit/std_grid_window.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

// What the two mark windows share: a standard grid window without 增加 over one score table of
// a term. 查询 loads the operator's rows of the typed term and course kind; 修改 opens them for
// typing down the mark column with the keyboard; 确认 writes them in one batch.
class MarksWindow : public TFStdGrid
{
    Q_OBJECT

public:
    QLineEdit* RXQ = nullptr;    // 学期
    QGroupBox* RGKind = nullptr; // the course kinds
    QRadioButton* RC1 = nullptr; // 全部
    QRadioButton* RC2 = nullptr; // 基础课
    QRadioButton* RC3 = nullptr; // 重修课
    QRadioButton* RC4 = nullptr; // 选修课
    QRadioButton* RC5 = nullptr; // 保健课

    // 查询 (in the place of 增加).
    void BTAdd0Click() override;
    void BTMod0Click() override;

    QString termText() const;
    // "基础课_", "重修课_", "选修课_"; empty for 全部 and 保健课.
    QString kindPrefix() const;
    // "日常成绩表_" + term + "_" + CurOperId + "_" + CurOperName, with the given stem.
    QString operatorTitle(const QString& stem) const;

protected:
    // `table` is RCCJB or BXCQCJB; `kindOrder` the radios' order on the panel, by name.
    MarksWindow(TFDM& dm, const Params& params, const QString& table, const QStringList& kindOrder,
                QWidget* parent = nullptr);

    // The window's differences.
    virtual QString printTitle() const = 0;
    virtual QString excelFile() const = 0;
    virtual QString exchangeTitle() const = 0;
    // Before 删除's question (the daily window's notice).
    virtual void beforeDelete() {}

    void showEvent(QShowEvent* event) override;

private:
    QString kindCondition() const;
    void deleteClick();
    void printClick();
    void excelClick();
    void importClick();
    void exportClick();

    QString m_table;
};

// The typed-value checks of the mark cells: a number, or the refusal; a mark outside 0-100 is
// taken only when the operator confirms it.
GridEncoded TypedMarkCell(const QString& text);
GridEncoded TypedDeductionCell(const QString& text);
