#pragma once

#include "engine/query_conditions.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class TFDM;

// The filter panel of a statistics window: one labelled box per condition, by the box's name
// (学院 XY, 专业 ZY, 系 X as drop-down lists over the colleges and majors, filled when they drop
// down; 性别, 等级, 层次 as lists, editable where the condition takes any word; 民族 offering
// six nations and taking any text; number boxes taking digits only; the rest plain text). It
// gives the filled boxes as conditions.
class StatsFilterPanel : public QWidget
{
    Q_OBJECT

public:
    struct Box
    {
        const char* name;    // condition box ("XY"), also the widget's object name
        const char* caption; // UTF-8, with its colon
        bool hidden = false;
        const char* widgetName = nullptr; // when the component is named otherwise ("RXQ")
        bool list = false;                // a list the window fills (体育部班级)
    };

    StatsFilterPanel(TFDM& dm, const QueryConditions& conditions, const QList<Box>& boxes,
                     QWidget* parent = nullptr);

    // The boxes' values as conditions (number boxes hold digits only, lists their items).
    QueryConditions conditions() const;
    // The text of a box by its condition name.
    QString text(const QString& name) const;
    QWidget* box(const QString& name) const;
    QLineEdit* lineEdit(const QString& name) const;
    QComboBox* comboBox(const QString& name) const;

    // The college lists are read again only when they drop down; showing the window lets go
    // of what they read.
    void releaseLists();

private:
    QComboBox* collegeList(const char* field);

    TFDM& m_dm;
    QueryConditions m_conditions;
    QHash<QString, QWidget*> m_boxes; // by condition name
};
