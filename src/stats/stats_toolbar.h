#pragma once

#include "grid/data_grid.h"

#include <QPushButton>

// A toolbar button of the statistics windows: named as its component, hint = caption + "...".
inline QPushButton* StatsToolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(caption.trimmed() + QStringLiteral("..."));
    b->setAutoDefault(false);
    return b;
}

// 分组, 过滤 and 显示字段: each toggles its part of the grid, as in every grid window.
inline void ConnectGridButtons(QObject* context, DataGrid* grid, QPushButton* group,
                               QPushButton* filter, QPushButton* columns)
{
    QObject::connect(group, &QPushButton::clicked, context,
                     [grid] { grid->setGroupPanelVisible(!grid->groupPanelVisible()); });
    QObject::connect(filter, &QPushButton::clicked, context,
                     [grid] { grid->setFilterVisible(!grid->filterVisible()); });
    QObject::connect(columns, &QPushButton::clicked, context,
                     [grid] { grid->showColumnChooser(); });
}
