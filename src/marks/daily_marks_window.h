#pragma once

#include "marks/marks_window.h"

// "日常成绩管理": the daily marks of a term (RCCJB); each typed mark is weighted at once.
class TFrccjgl : public MarksWindow
{
    Q_OBJECT

public:
    explicit TFrccjgl(TFDM& dm, QWidget* parent = nullptr);

protected:
    QString printTitle() const override;
    QString excelFile() const override;
    QString exchangeTitle() const override;
    void beforeDelete() override;
};

void registerMarksWindows();
