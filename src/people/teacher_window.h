#pragma once

#include "window_kit/std_grid_window.h"

class QPushButton;

// Teachers (JSB): the operators of the system and the teachers named on score rows.
class TFjsgl : public TFStdGrid
{
    Q_OBJECT

public:
    explicit TFjsgl(TFDM& dm, QWidget* parent = nullptr);

    QPushButton* SpeedButton3 = nullptr; // 导入Excel表

    void importExcel();

    static constexpr qint64 kFirstTeacher = 102001;

private:
    void refreshSharedTeachers();
};

void registerTeacherWindow();
