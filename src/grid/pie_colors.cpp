/*
 * Maps rating words to fixed colours and paints each pie slice whose label is one of them. The
 * words must match exactly, including the inner spaces of "超    重" and "肥    胖"; a slice with any
 * other label keeps the colour the series gave it.
 */
#include "pie_colors.h"

#include <QPieSeries>
#include <QPieSlice>

std::optional<QColor> RatingColor(const QString& rating)
{
    if (rating == QStringLiteral("优秀") || rating == QStringLiteral("正常体重"))
        return QColor(0, 255, 0);
    if (rating == QStringLiteral("良好") || rating == QStringLiteral("较低体重"))
        return QColor(0, 255, 255);
    if (rating == QStringLiteral("及格") || rating == QStringLiteral("超    重"))
        return QColor(255, 255, 0);
    if (rating == QStringLiteral("不及格") || rating == QStringLiteral("营养不良"))
        return QColor(255, 0, 0);
    if (rating == QStringLiteral("肥    胖"))
        return QColor(0, 0, 255);
    return std::nullopt;
}

void ColorPieByRating(QPieSeries* series)
{
    if (!series)
        return;
    for (QPieSlice* slice : series->slices()) {
        if (const auto color = RatingColor(slice->label()))
            slice->setColor(*color);
    }
}
