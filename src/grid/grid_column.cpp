/*
 * Builds per-row number formats: a row gets the time format only when the dataset has `field` and
 * that row's key is among `codes`.
 */
#include "grid_column.h"

#include "data/dataset.h"

std::function<NumberFormat(const Dataset&, int)> TimesWhere(const QString& field,
                                                            const QStringList& codes)
{
    return [field, codes](const Dataset& rows, int row) {
        const int at = rows.fieldIndex(field);
        if (at >= 0 && codes.contains(GridValues::key(rows.value(row, at))))
            return NumberFormat::time();
        return NumberFormat{};
    };
}
