/*
 * Builds the group rows of a grouped grid. GroupFigures turns field names into column indices,
 * giving nothing when any name is missing, and groupLevel splits the rows by one column, records
 * each group, then recurses into it with the next column, so every group is followed directly by
 * its subgroups.
 */
#include "group_figures.h"

#include "core/exact_decimal.h"
#include "core/grid_values.h"
#include "data/dataset.h"

#include <algorithm>
#include <numeric>

namespace {
struct Context
{
    const Dataset& rows;
    QList<int> columns;
    int average;
    bool positiveOnly;
    QList<GroupFigure>* out;
};

// Groups `members` (rows in dataset order) at `level`, appending each group and its subgroups.
void groupLevel(const Context& c, const std::vector<int>& members, int level, QStringList path)
{
    const int column = c.columns[level];
    // Groups keep the order of their first row's value; the rows keep theirs.
    QList<std::pair<QString, std::vector<int>>> groups;
    // Rows whose GridValues key is equal share one group; the stable sort then orders groups by
    // their first row's cell, so groups comparing equal keep the order they first appeared in.
    QHash<QString, qsizetype> byKey;
    for (int r : members) {
        const QString key = GridValues::key(c.rows.cell(r, column));
        auto it = byKey.constFind(key);
        if (it == byKey.cend()) {
            it = byKey.insert(key, groups.size());
            groups.append({key, {}});
        }
        groups[*it].second.push_back(r);
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return GridValues::compare(c.rows.cell(a.second.front(), column),
                                   c.rows.cell(b.second.front(), column)) < 0;
    });
    for (const auto& [key, group] : std::as_const(groups)) {
        GroupFigure figure;
        figure.level = level;
        figure.values = path;
        figure.values.append(NumberFormat{}.text(c.rows.cell(group.front(), column)));
        figure.count = int(group.size());
        // A negative index means the average field was not found, and no average is taken. Null,
        // non-numeric and, with positiveOnly, zero or negative cells are skipped; a group where
        // every cell is skipped keeps no average.
        if (c.average >= 0) {
            ExactSum sum;
            for (int r : group) {
                const QVariant& v = c.rows.cell(r, c.average);
                if (GridValues::isNull(v))
                    continue;
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (!ok || (c.positiveOnly && d <= 0))
                    continue;
                sum.add(d);
            }
            if (const std::optional<ExactDecimal> average = sum.average())
                figure.average = average->rounded(2, HalfRule::Up);
        }
        // The path is copied before the figure is moved into the list, since the subgroups need
        // it.
        const QStringList values = figure.values;
        c.out->append(std::move(figure));
        if (level + 1 < c.columns.size())
            groupLevel(c, group, level + 1, values);
    }
}
} // namespace

QList<GroupFigure> GroupFigures(const Dataset& rows, const QStringList& fields,
                                const QString& averageField, bool positiveOnly)
{
    QList<GroupFigure> out;
    Context c{rows, {}, rows.fieldIndex(averageField), positiveOnly, &out};
    for (const QString& f : fields) {
        const int i = rows.fieldIndex(f);
        if (i < 0)
            return {};
        c.columns.append(i);
    }
    if (c.columns.isEmpty())
        return out;
    std::vector<int> all(size_t(rows.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    groupLevel(c, all, 0, {});
    return out;
}
