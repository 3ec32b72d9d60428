#include "CMyFilterProxyModel.h"

#include <cstdint>

bool CMyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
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
