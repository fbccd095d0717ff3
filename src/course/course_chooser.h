#pragma once

#include "data/course_rules.h"

#include <QDialog>

#include <vector>

class DataGrid;
class Dataset;
class QPushButton;
class TFDM;

// The course chooser "选择课程": every course category grouped by 适合年级, several whole rows
// selected at once; 确认 turns the selection into the key list and the name list of a PE
// class (ChooseCourses), 取消 returns nothing.
class TFsetselkc : public QDialog
{
    Q_OBJECT

public:
    explicit TFsetselkc(TFDM& dm, QWidget* parent = nullptr);
    ~TFsetselkc() override;

    DataGrid* DBG = nullptr;
    Dataset* QBZ = nullptr;
    QPushButton* BOK = nullptr;  // 确认
    QPushButton* BCan = nullptr; // 取消

    // Both empty unless 确认 produced them.
    QString keys() const { return m_choice.keys; }
    QString names() const { return m_choice.names; }

    void BOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void trackSelection();

    CourseChoice m_choice;
    QList<int> m_selectionOrder; // dataset rows, in the order they were selected
};
