// Finds a node of the device tree models (groups, devices, channels as Tree_Item_Node records) the way
// an operator looks for it: the widget and end-to-end tests that drag or click a tree row use this walk.
#pragma once

#include "ui/liveview/TreeItemNode.h"

#include <QAbstractItemModel>
#include <QModelIndex>

namespace DeviceTreeNodes
{
// The first index below `parent`, depth first, whose node has the type and id (and the channel, for a
// channel node); an invalid index when there is none.
inline QModelIndex FindNode(const QAbstractItemModel* model, int type, int id, int channel = 0,
                            const QModelIndex& parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row)
    {
        const QModelIndex index = model->index(row, 0, parent);
        const Tree_Item_Node* node = NodeOf(index);
        if (node && node->Type == type && node->ID == id &&
            (type != NODE_CHANNEL || node->Channel == channel))
        {
            return index;
        }
        const QModelIndex below = FindNode(model, type, id, channel, index);
        if (below.isValid())
        {
            return below;
        }
    }
    return QModelIndex();
}
} // namespace DeviceTreeNodes
