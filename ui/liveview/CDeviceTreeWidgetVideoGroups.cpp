// The device tree's video groups: their entries, adding and removing channels, and drag and drop
// inside the tree.
#include "ui/liveview/CDeviceTreeWidget.h"

#include "data/CDataCenter.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLiveTree, "vistrel.liveview.tree")

QTreeWidgetItem* CDeviceTreeWidget::VideoGroupItem(int groupId)
{
    QTreeWidgetItem* item = GroupItem(groupId);
    if (item)
    {
        return item;
    }
    // A group the tree does not show yet is fetched from the store and added, but only if it has
    // type 1, a video group. If any of these steps fails the result is nullptr.
    GroupInfo group;
    if (CDataCenter::GetInstance()->GetGroup(groupId, group) != 0 || group.Type != 1 || !AddGroupItem(group))
    {
        return nullptr;
    }
    return GroupItem(groupId);
}

// With insertAfter the target is an entry and the new item goes right behind it in the same group;
// without it the target is the group and the item goes to the end. A null target adds nothing.
void CDeviceTreeWidget::AddVideoEntryItem(QTreeWidgetItem* target, const Video_Channel& entry,
                                          bool insertAfter)
{
    QTreeWidgetItem* groupItem = insertAfter && target ? target->parent() : target;
    if (!groupItem)
    {
        return;
    }
    // Named as a pane that shows the channel is titled; empty when the device is gone.
    const QString name = CDataCenter::GetInstance()->ChannelFullName(entry.DevID, entry.Channel);
    if (name.isEmpty())
    {
        return;
    }
    auto* node = NewNode(NODE_VIDEO_ENTRY, entry.DevID, entry.Channel, entry.GroupID);
    QTreeWidgetItem* item = NewItem(name, 2, 1, node);
    node->Item = item;
    if (insertAfter)
    {
        groupItem->insertChild(groupItem->indexOfChild(target) + 1, item);
    }
    else
    {
        groupItem->addChild(item);
    }
}

// A drop inside the tree. The view hands over node addresses read from the drag data; they are
// used only when they still belong to items of this tree, so a stale or foreign drag does nothing.
void CDeviceTreeWidget::slot_DragNode(void* sourcePtr, void* targetPtr)
{
    QTreeWidgetItem* sourceItem = ItemOfNode(sourcePtr);
    QTreeWidgetItem* targetItem = ItemOfNode(targetPtr);
    if (!sourceItem || !targetItem || sourceItem == targetItem)
    {
        return;
    }
    Tree_Item_Node* source = NodeOf(sourceItem);
    const Tree_Item_Node* target = NodeOf(targetItem);
    if (target->Type != NODE_VIDEO_GROUP && target->Type != NODE_VIDEO_ENTRY)
    {
        return;
    }
    QTreeWidgetItem* groupItem = target->Type == NODE_VIDEO_GROUP ? targetItem : targetItem->parent();
    const Tree_Item_Node* groupNode = NodeOf(groupItem);
    if (!groupNode)
    {
        return;
    }
    const int group = groupNode->ID;
    // The entry to insert behind. Device -1 stands for the head of the group, which matches the
    // tree's row 0 further down.
    const Video_Channel after = target->Type == NODE_VIDEO_GROUP
                                    ? Video_Channel{-1, group, 0}
                                    : Video_Channel{target->ID, group, target->Channel};
    CDataCenter* data = CDataCenter::GetInstance();
    if (source->Type == NODE_VIDEO_ENTRY)
    {
        QTreeWidgetItem* fromGroupItem = sourceItem->parent();
        const Tree_Item_Node* fromNode = NodeOf(fromGroupItem);
        if (!fromNode)
        {
            return;
        }
        const Video_Channel old{source->ID, fromNode->ID, source->Channel};
        const Video_Channel moved{source->ID, group, source->Channel};
        const bool sameGroup = fromGroupItem == groupItem;
        // Within one group old and moved are the same record, so removing after inserting could
        // not tell them apart: the old one goes first. Between groups the insert goes first, so a
        // failure leaves the entry in its old group.
        if (sameGroup)
        {
            data->RemoveVideoGroupChannel(old);
        }
        if (data->InsertVideoGroupChannel(moved, after) != 0)
        {
            if (sameGroup)
            {
                // Put the entry back where it was rather than lose it.
                const int row = fromGroupItem->indexOfChild(sourceItem);
                // The tree is still unchanged here, so the row above the entry names its old
                // place. With entries A, B, C and B dragged, row is 1 and B goes back behind A;
                // for A, row is 0 and the head is used.
                const QTreeWidgetItem* before = row > 0 ? fromGroupItem->child(row - 1) : nullptr;
                const Tree_Item_Node* beforeNode = NodeOf(before);
                data->InsertVideoGroupChannel(
                    old, beforeNode ? Video_Channel{beforeNode->ID, old.GroupID, beforeNode->Channel}
                                    : Video_Channel{-1, old.GroupID, 0});
            }
            qCDebug(lcLiveTree, "impowsible----------slot_DragNode");
            return;
        }
        if (!sameGroup)
        {
            data->RemoveVideoGroupChannel(old);
        }
        fromGroupItem->takeChild(fromGroupItem->indexOfChild(sourceItem));
        if (target->Type == NODE_VIDEO_GROUP)
        {
            groupItem->insertChild(0, sourceItem);
        }
        else
        {
            // The target's index is taken after the entry has left its old place. With A, B, C, D
            // and A dropped on C, taking A leaves C at index 1, so A goes to 2: B, C, A, D. An
            // index from before would be one too high.
            groupItem->insertChild(groupItem->indexOfChild(targetItem) + 1, sourceItem);
        }
        // Keeps the node's group in step with its new parent; slot_DelVideoGroup picks entries by
        // this value.
        source->Extra = group;
        return;
    }
    if (source->Type == NODE_CHANNEL || source->Type == NODE_DEVICE)
    {
        // A device stands for its channel 0.
        const Video_Channel entry{source->ID, group, source->Type == NODE_DEVICE ? 0 : source->Channel};
        if (data->InsertVideoGroupChannel(entry, after) != 0)
        {
            qCDebug(lcLiveTree, "impowsible----------slot_DragNode");
            return;
        }
        if (target->Type == NODE_VIDEO_GROUP)
        {
            // The store put it first; so does the tree.
            AddVideoEntryItem(groupItem, entry);
            QTreeWidgetItem* added = groupItem->takeChild(groupItem->childCount() - 1);
            groupItem->insertChild(0, added);
        }
        else
        {
            AddVideoEntryItem(targetItem, entry, true);
        }
    }
}

// A channel already shown in the group is left alone, so the same request may arrive twice without
// making a second entry. m_entryItems is looked up by device only, hence the check of group and
// channel as well.
void CDeviceTreeWidget::slot_AddVideoGroup(Video_Channel channel)
{
    QTreeWidgetItem* group = VideoGroupItem(channel.GroupID);
    if (!group)
    {
        return;
    }
    for (QTreeWidgetItem* entry : m_entryItems.values(channel.DevID))
    {
        if (entry->parent() == group && NodeOf(entry)->Channel == channel.Channel)
        {
            return;
        }
    }
    AddVideoEntryItem(group, channel);
}

// {device, group, channel}; group 0 means every video group and channel -1 every channel.
void CDeviceTreeWidget::slot_DelVideoGroup(Video_Channel channel)
{
    CDataCenter* data = CDataCenter::GetInstance();
    const bool all = channel.GroupID == 0 && channel.Channel < 0;
    if (all)
    {
        data->RemoveDeviceFromVideoGroups(channel.DevID);
    }
    // A copy: entries leave the index as they are deleted.
    const QList<QTreeWidgetItem*> items = m_entryItems.values(channel.DevID);
    for (QTreeWidgetItem* item : items)
    {
        // Membership in m_items is tested by pointer alone before NodeOf reads the item, so one
        // that left the tree since the copy was made is passed over.
        const Tree_Item_Node* node = m_items.contains(item) ? NodeOf(item) : nullptr;
        if (!node || node->Type != NODE_VIDEO_ENTRY || node->ID != channel.DevID ||
            (channel.GroupID != 0 && node->Extra != channel.GroupID) ||
            (!all && node->Channel != channel.Channel))
        {
            continue;
        }
        if (!all)
        {
            // Comes before DeleteItem because the record is filled from the item's node.
            data->RemoveVideoGroupChannel(Video_Channel{node->ID, node->Extra, node->Channel});
        }
        DeleteItem(item, true);
    }
    if (channel.GroupID != 0)
    {
        // Covers a channel the store holds but the tree has no item for, where the loop found
        // nothing to remove.
        data->RemoveVideoGroupChannel(channel);
    }
}
