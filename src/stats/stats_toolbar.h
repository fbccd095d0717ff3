#pragma once

#include "grid/data_grid.h"

#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <initializer_list>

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

// The grid above its chart, split so the chart starts large enough to read; the handle gives it
// more before printing.
inline QSplitter* GridOverChart(QWidget* parent, QWidget* grid, QWidget* chart, int gridHeight,
                                int chartHeight)
{
    auto* splitter = new QSplitter(Qt::Vertical, parent);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->addWidget(grid);
    splitter->addWidget(chart);
    chart->setMinimumHeight(200);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({gridHeight, chartHeight});
    return splitter;
}

// A statistics window's rows top to bottom, edge to edge; the last takes the height left.
inline void StackRows(QWidget* window, std::initializer_list<QWidget*> rows)
{
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const QWidget* last = rows.size() ? *(rows.end() - 1) : nullptr;
    for (QWidget* row : rows)
        layout->addWidget(row, row == last ? 1 : 0);
}
