// Finds a node of the device tree models (groups, devices, channels as Tree_Item_Node records) the way
// an operator looks for it: the widget and end-to-end tests that drag or click a tree row use this walk.
#pragma once

#include "ui/sitetree/TreeItemNode.h"

#include <QAbstractItemModel>
#include <QModelIndex>

#include <functional>

namespace DeviceTreeNodes
{
// The first index below `parent`, depth first, whose node `wanted` takes; an invalid index when there
// is none. Rows a model makes only when a view opens their parent are made on the way, as an
// operator opening the tree would (through proxies too).
inline QModelIndex FindNodeWhere(const QAbstractItemModel* model,
                                 const std::function<bool(const Tree_Item_Node&)>& wanted,
                                 const QModelIndex& parent = QModelIndex())
{
    if (model->canFetchMore(parent))
    {
        const_cast<QAbstractItemModel*>(model)->fetchMore(parent);
    }
    for (int row = 0; row < model->rowCount(parent); ++row)
    {
        const QModelIndex index = model->index(row, 0, parent);
        const Tree_Item_Node* node = NodeOf(index);
        if (node && wanted(*node))
        {
            return index;
        }
        const QModelIndex below = FindNodeWhere(model, wanted, index);
        if (below.isValid())
        {
            return below;
        }
    }
    return QModelIndex();
}

// The first index whose node has the type and id (and the channel, for a channel node).
inline QModelIndex FindNode(const QAbstractItemModel* model, int type, int id, int channel = 0,
                            const QModelIndex& parent = QModelIndex())
{
    return FindNodeWhere(
        model,
        [=](const Tree_Item_Node& node)
        { return node.Type == type && node.ID == id && (type != NODE_CHANNEL || node.Channel == channel); },
        parent);
}
} // namespace DeviceTreeNodes
