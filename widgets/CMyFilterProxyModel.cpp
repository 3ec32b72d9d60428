#include "CMyFilterProxyModel.h"

#include <cstdint>

bool CMyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Without a search text every row stays: none needs to be read (a site has tens of thousands).
    if (filterRegularExpression().pattern().isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const quintptr node = static_cast<quintptr>(index.data(NodeRole).toULongLong());
    if (node != 0)
    {
        // The node record belongs to the tree model that holds this item; its first field is the
        // node kind, and 1 is a device.
        const std::int32_t kind = *reinterpret_cast<const std::int32_t*>(node);
        if (kind != 1)
            return true;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool CMyFilterProxyModel::childrenToMake(const QModelIndex& sourceParent) const
{
    return sourceParent.isValid() && sourceParent.data(ChildrenToMakeRole).toBool();
}

bool CMyFilterProxyModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && childrenToMake(mapToSource(parent)))
        return true;
    return QSortFilterProxyModel::hasChildren(parent);
}

bool CMyFilterProxyModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() && childrenToMake(mapToSource(parent)))
        return true;
    return QSortFilterProxyModel::canFetchMore(parent);
}

void CMyFilterProxyModel::fetchMore(const QModelIndex& parent)
{
    const QModelIndex source = mapToSource(parent);
    if (parent.isValid() && childrenToMake(source))
    {
        emit childrenWanted(source);
        return;
    }
    QSortFilterProxyModel::fetchMore(parent);
}
