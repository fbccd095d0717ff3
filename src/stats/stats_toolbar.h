#pragma once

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
