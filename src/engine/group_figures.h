#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Dataset;

// The group rows a grid grouped by `fields` shows over these rows, in its order: groups in
// value order (as the grid sorts), nested groups depth first, each with its row count and the
// average of `averageField` over the rows with a value (positiveOnly: over those above 0).
struct GroupFigure
{
    int level = 0;
    QStringList values; // the shown value of each level down to this one
    int count = 0;
    // As the group row prints it: two decimals, halves up on the exact value; none when no
    // row of the group has a value counted.
    std::optional<double> average;
};

QList<GroupFigure> GroupFigures(const Dataset& rows, const QStringList& fields,
                                const QString& averageField, bool positiveOnly = false);
