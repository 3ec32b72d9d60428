// The device tree's channel and alarm-output items: made when an online device is first expanded
// (or when something asks for them), their icons and their names. Until they are made the device
// keeps what they are to be, icon states reported meanwhile included, so that they come out as
// they would have been made when the device came online.
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDeviceTreeWidgetPrivate.h"
#include "ui/sitetree/SiteTree.h"

#include "ui/devmanage/CChannelNameWidget.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "widgets/CMyFilterProxyModel.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/QMyTreeWidget.h"

using DeviceTree::SetItemIcon;

namespace
{
QString DefaultChannelName(int channel)
{
    return Tr(QStringLiteral("Playback.Channel")) + QString::number(channel + 1);
}

QString ChannelName(const RZ_CHANNELNAME_CFG* block, int channel)
{
    constexpr int kEntries =
        int(sizeof(RZ_CHANNELNAME_CFG::entries) / sizeof(RZ_CHANNELNAME_CFG::entries[0]));
    if (!block || channel < 0 || channel >= kEntries)
    {
        return DefaultChannelName(channel);
    }
    const auto& entry = block->entries[channel];
    return TextOfField(entry.name, sizeof(entry.name));
}
} // namespace

void CDeviceTreeWidget::slot_CreateDevChannelItem(QTreeWidgetItem* item, long devId, int channels,
                                                  int outputs, bool single)
{
    // A device announced online again keeps the items it has, made or still to be made.
    if (!IsLiveItem(item) || item->childCount() > 0 || m_channelsToMake.contains(item))
    {
        return;
    }
    // Counts come from a device: keep them to what a device can have.
    ChannelsToMake make;
    make.devId = devId;
    make.channels = single ? 0 : SiteTree<QTreeWidgetItem>::BoundedRows(channels);
    make.outputs = SiteTree<QTreeWidgetItem>::BoundedRows(outputs);
    if (make.channels + make.outputs == 0)
    {
        return;
    }
    m_channelsToMake.insert(item, make);
    item->setData(0, CMyFilterProxyModel::ChildrenToMakeRole, true);
    // A device the view holds open (it went offline while open) shows its items again at once.
    if (OpenInView(item))
    {
        MakeChannelItems(item);
    }
}

bool CDeviceTreeWidget::OpenInView(QTreeWidgetItem* item) const
{
    QList<QTreeWidgetItem*> rows{item};
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
    {
        rows.prepend(up);
    }
    // From the top down, so that only rows below open ones are looked up through the filter:
    // those it has mapped already.
    const CMyFilterProxyModel* proxy = m_devTreeView->proxy();
    for (QTreeWidgetItem* row : std::as_const(rows))
    {
        const QModelIndex index = proxy->mapFromSource(m_store->indexFromItem(row));
        if (!index.isValid() || !m_devTreeView->isExpanded(index))
        {
            return false;
        }
    }
    return true;
}

void CDeviceTreeWidget::MakeChannelItems(QTreeWidgetItem* item)
{
    const auto it = m_channelsToMake.find(item);
    if (it == m_channelsToMake.end())
    {
        return;
    }
    const ChannelsToMake make = std::move(*it);
    m_channelsToMake.erase(it);
    QList<QTreeWidgetItem*> children;
    children.reserve(make.channels + make.outputs);
    if (make.channels > 0)
    {
        RZ_CHANNELNAME_CFG block{};
        const bool haveNames = CDataCenter::GetInstance()->GetChannelConfig(make.devId, &block) == 0;
        for (int i = 0; i < make.channels; ++i)
        {
            const QString name = haveNames ? ChannelName(&block, i) : DefaultChannelName(i);
            children << NewItem(name, 2, make.channelStates.value(i, 1),
                                NewNode(NODE_CHANNEL, make.devId, i));
        }
    }
    for (int i = 0; i < make.outputs; ++i)
    {
        const QString name = Tr(QStringLiteral("Dev.Alarm output Channel")) + QString::number(i + 1);
        const int state = make.outputStates.value(i, 1);
        // An output is on exactly while its icon shows it on.
        children << NewItem(name, 4, state, NewNode(NODE_ALARM_OUT, make.devId, i, state == 0 ? 1 : 0));
    }
    // In one insertion: the view and its filter hear of one change.
    item->addChildren(children);
    item->setData(0, CMyFilterProxyModel::ChildrenToMakeRole, false);
}

void CDeviceTreeWidget::slot_SetChannelImage(QTreeWidgetItem* item, int channel, int state, bool single,
                                             bool alarm)
{
    if (!IsLiveItem(item))
    {
        return;
    }
    const int type = alarm ? NODE_ALARM_OUT : NODE_CHANNEL;
    const int kind = alarm ? 4 : (single ? 3 : 2);
    int devId = -1;
    if (!single || alarm)
    {
        auto matches = [type, channel](const Tree_Item_Node* node)
        { return node && node->Type == type && node->Channel == channel; };
        // Channel items are made in channel order: channel c is child c unless the device has
        // fewer. Anything else is searched for.
        QTreeWidgetItem* child = nullptr;
        if (channel >= 0 && channel < item->childCount() && matches(NodeOf(item->child(channel))))
        {
            child = item->child(channel);
        }
        for (int i = 0; !child && i < item->childCount(); ++i)
        {
            if (matches(NodeOf(item->child(i))))
            {
                child = item->child(i);
            }
        }
        if (child)
        {
            Tree_Item_Node* node = NodeOf(child);
            if (alarm)
            {
                node->Extra = state == 0 ? 1 : 0;
            }
            SetItemIcon(child, kind, state);
            devId = node->ID;
        }
        else
        {
            // An item still to be made takes the state when it is made; one the device does not
            // get changes nothing.
            const auto toMake = m_channelsToMake.find(item);
            if (toMake == m_channelsToMake.end() || channel < 0 ||
                channel >= (alarm ? toMake->outputs : toMake->channels))
            {
                return;
            }
            (alarm ? toMake->outputStates : toMake->channelStates).insert(channel, state);
            devId = int(toMake->devId);
        }
    }
    else
    {
        SetItemIcon(item, 3, state);
        if (const Tree_Item_Node* node = NodeOf(item))
        {
            devId = node->ID;
        }
    }
    if (!alarm)
    {
        int s = state;
        if (single)
        {
            s = state == 2 ? 0 : (state == 0 ? 1 : state);
        }
        SetVideoGroupChannelImage(devId, channel, s);
    }
}

void CDeviceTreeWidget::SetVideoGroupChannelImage(int devId, int channel, int state)
{
    QTreeWidgetItem* root = TopItem();
    if (!root)
    {
        return;
    }
    // The entries of the video groups that hang below the root.
    for (QTreeWidgetItem* entry : m_entryItems.values(devId))
    {
        QTreeWidgetItem* group = entry->parent();
        const Tree_Item_Node* gnode = NodeOf(group);
        if (NodeOf(entry)->Channel == channel && gnode && gnode->Type == NODE_VIDEO_GROUP &&
            group->parent() == root)
        {
            SetItemIcon(entry, 2, state);
        }
    }
}

// Items still to be made read the names when they are made.
void CDeviceTreeWidget::slot_RefreshChannelName(long devId)
{
    RZ_CHANNELNAME_CFG block{};
    const bool haveNames = CDataCenter::GetInstance()->GetChannelConfig(devId, &block) == 0;
    // Names of another device must never reach the editor: its OK would write them there.
    if (m_nameEditor && m_nameEditor->DeviceId() == devId)
    {
        RZ_CHANNELNAME_CFG names{};
        if (haveNames)
        {
            names = block;
        }
        m_nameEditor->onGetChannelName(names, 0);
    }
    QTreeWidgetItem* item = DeviceItem(devId);
    if (!item)
    {
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
    {
        const Tree_Item_Node* node = NodeOf(item->child(i));
        if (node && node->Type == NODE_CHANNEL)
        {
            item->child(i)->setText(0, haveNames ? ChannelName(&block, node->Channel)
                                                 : DefaultChannelName(node->Channel));
        }
    }
}
