#pragma once

#include "marks/marks_window.h"

// "表现出勤成绩管理": the attendance-and-performance marks of a term (BXCQCJB); a typed mark or
// deduction, or the deductions ticked in the picker, weigh the score at once.
class TFbxcqgl : public MarksWindow
{
    Q_OBJECT

public:
    explicit TFbxcqgl(TFDM& dm, QWidget* parent = nullptr);

    // The JF cell's button: the deduction picker over the current row.
    void DBGJFButtonClick();

protected:
    QString printTitle() const override;
    QString excelFile() const override;
    QString exchangeTitle() const override;
};
