/*
 * Builds the item-by-rating table of the fitness statistics from flat (item, rating, count) lines.
 * Items are collected once each and sorted, ratings take a fixed order followed by unknown words,
 * and the counts are then summed into cells and per-item totals. Texts are compared by their GBK
 * encodings through toGbk.
 */
#include "rating_cross_table.h"

#include "core/gbk_text.h"

#include <algorithm>

namespace {

// The fixed column order; the blanks inside "超    重" and "肥    胖" are part of the words, so a
// rating must match them exactly to take these places.
const QStringList& knownRatings()
{
    static const QStringList ratings = {
        QStringLiteral("优秀"),     QStringLiteral("良好"),     QStringLiteral("及格"),
        QStringLiteral("不及格"),   QStringLiteral("正常体重"), QStringLiteral("较低体重"),
        QStringLiteral("超    重"), QStringLiteral("肥    胖"), QStringLiteral("营养不良")};
    return ratings;
}

bool gbkLess(const QString& a, const QString& b)
{
    return toGbk(a) < toGbk(b);
}

} // namespace

RatingCrossTable RatingCrossTable::of(const QList<ItemRatingCount>& counts)
{
    RatingCrossTable table;
    QStringList others;
    for (const ItemRatingCount& c : counts) {
        if (!table.items.contains(c.item))
            table.items.append(c.item);
        if (!knownRatings().contains(c.rating) && !others.contains(c.rating))
            others.append(c.rating);
    }
    // Descending: the comparator is given its arguments swapped.
    std::sort(table.items.begin(), table.items.end(),
              [](const QString& a, const QString& b) { return gbkLess(b, a); });
    for (const QString& r : knownRatings()) {
        const bool occurs = std::any_of(counts.cbegin(), counts.cend(),
                                        [&r](const ItemRatingCount& c) { return c.rating == r; });
        if (occurs)
            table.ratings.append(r);
    }
    std::sort(others.begin(), others.end(), gbkLess);
    table.ratings += others;

    table.cells = QList<QList<std::optional<qint64>>>(
        table.items.size(), QList<std::optional<qint64>>(table.ratings.size()));
    table.totals = QList<qint64>(table.items.size(), 0);
    for (const ItemRatingCount& c : counts) {
        const qsizetype row = table.items.indexOf(c.item);
        // Every line's item and rating were collected above, so both lookups find a place;
        // repeated lines for one pair add up, e.g. 3 and 4 give 7.
        std::optional<qint64>& cell = table.cells[row][table.ratings.indexOf(c.rating)];
        cell = cell.value_or(0) + c.count;
        table.totals[row] += c.count;
    }
    return table;
}
