/*
 * Filters rows of a flat source by one substring test per column, with the filters kept in a hash
 * keyed by source column. Every change re-runs the row filter.
 */
#include "column_filter_proxy_model.h"

ColumnFilterProxyModel::ColumnFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

void ColumnFilterProxyModel::setColumnFilter(int column, const QString& text)
{
    // For an absent column value() gives an empty string, so clearing an unfiltered column returns
    // early without refiltering.
    if (m_filters.value(column) == text)
        return;
    if (text.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text);
    invalidateRowsFilter();
}

void ColumnFilterProxyModel::clearFilters()
{
    if (m_filters.isEmpty())
        return;
    m_filters.clear();
    invalidateRowsFilter();
}

bool ColumnFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        const QModelIndex cell = sourceModel()->index(sourceRow, it.key(), sourceParent);
        // The filter matches a substring of the cell's displayed text, so the filter ph keeps a
        // cell reading ALPHA. Every filtered column must match for a row to be kept.
        if (!cell.data(Qt::DisplayRole).toString().contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}
