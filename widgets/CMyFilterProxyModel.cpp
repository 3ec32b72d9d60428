#include "CMyFilterProxyModel.h"

#include "ChildrenToMake.h"

#include <QAbstractProxyModel>

#include <cstdint>

namespace
{
// The index at the bottom of a chain of proxies, with the model it belongs to.
QModelIndex BaseIndex(const QAbstractItemModel*& model, QModelIndex index)
{
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
    {
        index = proxy->mapToSource(index);
        model = proxy->sourceModel();
    }
    return index;
}
} // namespace

bool CMyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Without a search text every row stays: none needs to be read (a site has tens of thousands).
    if (!filtering())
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
    // A text that is no regular expression matches no name (without a warning per row).
    if (!filterRegularExpression().isValid())
        return false;
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool CMyFilterProxyModel::filtering() const
{
    return !filterRegularExpression().pattern().isEmpty();
}

bool CMyFilterProxyModel::childrenToMake(const QModelIndex& sourceParent) const
{
    return sourceParent.isValid() && sourceParent.data(ChildrenToMakeRole).toBool();
}

IChildrenToMake* CMyFilterProxyModel::lazyRow(const QModelIndex& parent, QModelIndex& base) const
{
    if (!parent.isValid() || parent.column() != 0)
        return nullptr;
    const QAbstractItemModel* model = sourceModel();
    base = BaseIndex(model, mapToSource(parent));
    IChildrenToMake* lazy = IChildrenToMake::Of(model);
    return lazy && lazy->HasChildrenToMake(base) ? lazy : nullptr;
}

// A row whose children are still to be made shows its mark as the whole tree would: with a search
// text, when one of them would stay or one made already stays.
bool CMyFilterProxyModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && childrenToMake(mapToSource(parent)))
        return true;
    QModelIndex base;
    if (IChildrenToMake* lazy = lazyRow(parent, base))
    {
        if (!filtering())
            return true;
        return lazy->ShowsChildToMake(base, filterRegularExpression()) ||
               QSortFilterProxyModel::rowCount(parent) > 0;
    }
    return QSortFilterProxyModel::hasChildren(parent);
}

bool CMyFilterProxyModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() && childrenToMake(mapToSource(parent)))
        return true;
    QModelIndex base;
    if (lazyRow(parent, base))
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
    QModelIndex base;
    if (IChildrenToMake* lazy = lazyRow(parent, base))
    {
        lazy->MakeChildren(base);
        return;
    }
    QSortFilterProxyModel::fetchMore(parent);
}
