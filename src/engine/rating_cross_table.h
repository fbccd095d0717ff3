#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One line of the statistics table's data: rows of `item` rated `rating`.
struct ItemRatingCount
{
    QString item;
    QString rating;
    qint64 count = 0;
};

// The statistics table of the fitness statistics: ratings per item.
struct RatingCrossTable
{
    // Descending GBK order of the item text, so ' 总评价 ' (a leading blank) comes last.
    QStringList items;
    // 优秀, 良好, 及格, 不及格, 正常体重, 较低体重, "超    重", "肥    胖", 营养不良 (those that
    // occur), then any other words in GBK order. The union of the items' counts has no order of
    // its own, so the columns get a fixed one.
    QStringList ratings;
    QList<QList<std::optional<qint64>>> cells; // [item][rating]; nullopt: an empty cell
    QList<qint64> totals;                      // 测试人数合计 per item

    static RatingCrossTable of(const QList<ItemRatingCount>& counts);
};
