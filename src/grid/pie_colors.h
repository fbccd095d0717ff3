#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QPieSeries;

// The colour of a rating word (fitness grades, term grades, BMI words); none for other words.
std::optional<QColor> RatingColor(const QString& rating);
// Colours the slices of a rating pie by their labels (the rating words).
void ColorPieByRating(QPieSeries* series);
