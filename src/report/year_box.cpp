/*
 * Builds the year input panel of the report windows and reads a year from it. MakeYearPanel
 * returns the panel and passes its line edit back through box. YearOrComplain parses that box with
 * Report::YearFromBox; on failure it shows an error and focuses the box.
 */
#include "year_box.h"

#include "core/messages.h"
#include "engine/report_tables.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

QWidget* MakeYearPanel(QWidget* parent, QLineEdit** box)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("QueryPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("学年:"), panel);
    *box = new QLineEdit(panel);
    (*box)->setObjectName(QStringLiteral("XN"));
    (*box)->setMaxLength(4);
    (*box)->setFixedWidth(80);
    label->setBuddy(*box);
    row->addWidget(label);
    row->addWidget(*box);
    row->addStretch(1);
    return panel;
}

std::optional<int> YearOrComplain(QLineEdit* box)
{
    const auto year = Report::YearFromBox(box->text());
    if (!year) {
        ShowErrorMessage(QStringLiteral("请录入学年!"));
        box->setFocus();
    }
    // The empty optional is returned after the complaint, so callers only need to stop.
    return year;
}
