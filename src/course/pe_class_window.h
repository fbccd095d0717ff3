#pragma once

#include "window_kit/std_grid_window.h"

class QRadioButton;

// The PE classes of the operator's position: a teacher his own, a director all. 增加 keys the
// class in the operator's own range and fills the teacher; the term fills the school year; the
// course list comes from the course chooser behind the KCID cell's button.
class TFxzbgl : public TFStdGrid
{
    Q_OBJECT

public:
    explicit TFxzbgl(TFDM& dm, QWidget* parent = nullptr);

    QRadioButton* RBK = nullptr;         // 本科
    QRadioButton* RZK = nullptr;         // 专科
    QPushButton* SpeedButton3 = nullptr; // 导入Excel表

    // The class names the MC column offers for the chosen level.
    QStringList classNames() const { return m_classNames; }
    void rebuildClassNames();
    // The KCID cell's button: the chooser, then the current row's course list.
    void chooseCourses(int datasetRow);
    void importExcel();

protected:
    QVariant nextKey() override;
    bool mayConfirm() override;

private:
    static Params makeParams(TFDM& dm);
    void onTermChanged(Dataset& ds, int field);
    void onCourseKeysChanged(Dataset& ds, int field);

    QStringList m_classNames;
    bool m_settingCourses = false;
};
