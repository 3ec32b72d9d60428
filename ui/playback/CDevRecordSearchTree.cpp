// The device record page's tree of online devices and its checked channels.
#include "ui/playback/CDevRecordSearchWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

using RecordSearchTree::Id;
using RecordSearchTree::kChannelKind;
using RecordSearchTree::kDeviceKind;
using RecordSearchTree::kGroupKind;
using RecordSearchTree::Kind;

// ---- device tree -------------------------------------------------------------------------------

QTreeWidgetItem* CDevRecordSearchWidget::FindGroupItem(QTreeWidgetItem* item, long groupId) const
{
    return RecordSearchTree::FindGroupItem(item, groupId);
}

int CDevRecordSearchWidget::HasDeviceItem(long deviceId, long groupId) const
{
    QTreeWidgetItem* group = FindGroupItem(m_root, groupId);
    for (int i = 0; group && i < group->childCount(); ++i)
    {
        QTreeWidgetItem* child = group->child(i);
        if (Kind(child) == kDeviceKind && Id(child) == deviceId)
        {
            return 0;
        }
    }
    return -1;
}

// The chain of groups is walked up with a visited set and a bound: a group that names itself
// through others, or one whose parent is missing, leaves the device out instead of recursing
// without end.
int CDevRecordSearchWidget::FindOrCreateGroupItem(GroupInfo& group, QSet<long>& visited)
{
    if (QTreeWidgetItem* found = FindGroupItem(m_root, group.ID))
    {
        group.TreeItem = found;
        return 0;
    }
    if (visited.contains(group.ID) || visited.size() > kMaxGroupDepth)
    {
        return -1;
    }
    visited.insert(group.ID);
    QTreeWidgetItem* parentItem = nullptr;
    if (group.ParentID != group.ID)
    {
        GroupInfo parent;
        if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0 ||
            FindOrCreateGroupItem(parent, visited) != 0)
        {
            return -1;
        }
        parentItem = static_cast<QTreeWidgetItem*>(parent.TreeItem);
        if (!parentItem)
        {
            return -1;
        }
    }
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, TextOfField(group.Name, sizeof group.Name));
    item->setData(0, kIdRole, qlonglong(group.ID));
    item->setData(0, kKindRole, kGroupKind);
    item->setIcon(0, CAppContext::GetInstance()->TreeIcon(kGroupKind, 0));
    if (parentItem)
    {
        parentItem->addChild(item);
    }
    else
    {
        m_deviceTree->addTopLevelItem(item);
        if (!m_root)
        {
            m_root = item;
        }
    }
    group.TreeItem = item;
    return 0;
}

void CDevRecordSearchWidget::InsertDevice(long deviceId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId));
    if (!dev)
    {
        return;
    }
    GroupInfo group;
    QSet<long> visited;
    if (HasDeviceItem(deviceId, dev->OrgID) != 0 &&
        CDataCenter::GetInstance()->GetGroup(dev->OrgID, group) == 0 &&
        FindOrCreateGroupItem(group, visited) == 0 && group.TreeItem)
    {
        AddDeviceItem(static_cast<QTreeWidgetItem*>(group.TreeItem), *dev);
    }
    dev->Release();
}

void CDevRecordSearchWidget::AddDeviceItem(QTreeWidgetItem* groupItem, const DEVICE_INFO& device)
{
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, DeviceDisplayName(device));
    item->setData(0, kIdRole, qlonglong(device.ID));
    item->setData(0, kKindRole, kDeviceKind);
    item->setIcon(0, CAppContext::GetInstance()->TreeIcon(kDeviceKind, 0));
    groupItem->addChild(item);
    slot_refreshChannel(item);
}

void CDevRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* deviceItem)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(Id(deviceItem)));
    if (!dev)
    {
        return;
    }
    const int deviceId = dev->ID;
    const int channels = dev->TotalChannel;
    dev->Release();
    RZ_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    const bool haveNames = CDataCenter::GetInstance()->GetChannelConfig(deviceId, &names) >= 0;
    for (int i = 0; i < channels; ++i)
    {
        auto* item = new QTreeWidgetItem(1);
        QString text;
        if (haveNames && i < KAVO_MAX_CHANNELS)
        {
            text = TextOfField(names.entries[i].name, sizeof names.entries[i].name);
        }
        else
        {
            text = QStringLiteral("%1%2").arg(Tr(QStringLiteral("Playback.Channel"))).arg(i + 1);
        }
        item->setText(0, text);
        item->setData(0, kIdRole, i);
        item->setData(0, kDeviceRole, deviceId);
        item->setData(0, kKindRole, kChannelKind);
        item->setIcon(0, CAppContext::GetInstance()->TreeIcon(kChannelKind, 0));
        deviceItem->addChild(item);
        auto* box = new QCheckBox;
        box->setChecked(false);
        m_deviceTree->setItemWidget(item, 1, box);
        connect(box, &QCheckBox::clicked, this, &CDevRecordSearchWidget::slot_OnCheckBox);
        m_boxes.insert(box, BoxEntry{deviceId, item});
    }
}

QTreeWidgetItem* CDevRecordSearchWidget::FindDeviceItem(long deviceId, long groupId) const
{
    return RecordSearchTree::FindDeviceItem(m_root, deviceId, groupId);
}

QTreeWidgetItem* CDevRecordSearchWidget::ChannelItem(long deviceId, int channel) const
{
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
    {
        if (it->deviceId == deviceId && Id(it->item) == channel)
        {
            return it->item;
        }
    }
    return nullptr;
}

QCheckBox* CDevRecordSearchWidget::CheckBoxOf(QTreeWidgetItem* channelItem) const
{
    return channelItem ? qobject_cast<QCheckBox*>(m_deviceTree->itemWidget(channelItem, 1)) : nullptr;
}

QTreeWidgetItem* CDevRecordSearchWidget::FindEmptyGroupAbove(QTreeWidgetItem* item) const
{
    return RecordSearchTree::FindEmptyGroupAbove(m_root, item);
}

void CDevRecordSearchWidget::ForgetDevice(long deviceId)
{
    {
        QMutexLocker lock(&m_selectionMutex);
        std::erase_if(m_selected, [deviceId](const std::unique_ptr<SelectedChannel>& s)
                      { return s->deviceId == deviceId; });
    }
    for (auto it = m_boxes.begin(); it != m_boxes.end();)
    {
        it = it->deviceId == deviceId ? m_boxes.erase(it) : std::next(it);
    }
}

void CDevRecordSearchWidget::DeleteItemTree(QTreeWidgetItem* item, bool includeSelf)
{
    if (!item)
    {
        return;
    }
    while (item->childCount() > 0)
    {
        DeleteItemTree(item->child(0), true);
    }
    if (!includeSelf)
    {
        return;
    }
    if (Kind(item) == kDeviceKind)
    {
        ForgetDevice(Id(item));
    }
    if (item != m_root)
    {
        delete item;
    }
}

void CDevRecordSearchWidget::RemoveDevice(long deviceId, long groupId)
{
    QTreeWidgetItem* item = FindDeviceItem(deviceId, groupId);
    if (!item)
    {
        return;
    }
    QTreeWidgetItem* group = FindEmptyGroupAbove(item);
    DeleteItemTree(group ? group : item, true);
}

void CDevRecordSearchWidget::UpdateGroupName(long groupId)
{
    RecordSearchTree::UpdateGroupName(m_root, groupId);
}

// ---- checking channels -------------------------------------------------------------------------

void CDevRecordSearchWidget::slot_OnCheckBox(bool)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    auto it = m_boxes.find(box);
    if (it == m_boxes.end())
    {
        return;
    }
    slot_OnClickTree(it->item, 0);
}

void CDevRecordSearchWidget::slot_OnClickTree(QTreeWidgetItem* item, int)
{
    if (!item || item->type() == 0)
    {
        return;
    }
    QCheckBox* box = CheckBoxOf(item);
    if (!box)
    {
        return;
    }
    bool reshow = false;
    {
        QMutexLocker lock(&m_selectionMutex);
        auto it = std::find_if(m_selected.begin(), m_selected.end(),
                               [item](const std::unique_ptr<SelectedChannel>& s) { return s->item == item; });
        if (it != m_selected.end())
        {
            if (box->isChecked())
            {
                box->setChecked(true);
                reshow = true;
            }
            else
            {
                m_selected.erase(it);
                box->setChecked(false);
            }
        }
        else if (box->isChecked())
        {
            if (m_selected.size() >= size_t(kMaxSelected))
            {
                if (m_selected.back()->checkBox)
                {
                    m_selected.back()->checkBox->setChecked(false);
                }
                m_selected.pop_back();
            }
            auto entry = std::make_unique<SelectedChannel>();
            entry->deviceId = item->data(0, kDeviceRole).toInt();
            entry->channel = item->data(0, kIdRole).toInt();
            entry->item = item;
            entry->checkBox = box;
            m_selected.push_back(std::move(entry));
        }
    }
    // Outside the lock: the re-shown result travels on through the window and the result frame.
    if (reshow)
    {
        slot_chanelListChange(item);
    }
}

void CDevRecordSearchWidget::EmitConditionsOf(long deviceId, int channel)
{
    for (const Record_Query_Cond& c : m_conditions)
    {
        if (c.deviceId != deviceId || c.channel != channel)
        {
            continue;
        }
        if (c.queryId < 1)
        {
            emit sig_ClearResult();
        }
        else
        {
            emit sig_chanelListChange(deviceId, channel, m_start, m_end, c.queryId);
        }
    }
}

void CDevRecordSearchWidget::slot_chanelListChange(QTreeWidgetItem* channelItem)
{
    if (!channelItem)
    {
        return;
    }
    const long deviceId = channelItem->data(0, kDeviceRole).toInt();
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId));
    if (!dev)
    {
        return;
    }
    dev->Release();
    EmitConditionsOf(deviceId, channelItem->data(0, kIdRole).toInt());
}

void CDevRecordSearchWidget::slot_ShowLastQueryResult()
{
    QTreeWidgetItem* item = m_deviceTree->currentItem();
    if (Kind(item) != kChannelKind)
    {
        return;
    }
    const long deviceId = item->data(0, kDeviceRole).toInt();
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId));
    if (!dev)
    {
        return;
    }
    dev->Release();
    if (m_multi)
    {
        EmitConditionsOf(deviceId, item->data(0, kIdRole).toInt());
        return;
    }
    // The searched channel is reported with its own device, wherever the operator moved since.
    emit sig_chanelListChange(m_single.deviceId, m_single.channel, m_start, m_end, m_single.queryId);
}
