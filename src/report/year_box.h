#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

// The query panel of the report windows: "学年:" and the year box XN.
QWidget* MakeYearPanel(QWidget* parent, QLineEdit** box);
// The four-digit year of the box; otherwise "请录入学年!", the focus to the box, and nothing.
std::optional<int> YearOrComplain(QLineEdit* box);
