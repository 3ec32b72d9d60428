// The device record page's tree of online devices and its checked channels.
#include "ui/playback/CDevRecordSearchWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"

#include <QCheckBox>
#include <QList>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

using RecordSearchTree::Id;
using RecordSearchTree::kChannelKind;
using RecordSearchTree::kDeviceKind;
using RecordSearchTree::Kind;

// ---- device tree -------------------------------------------------------------------------------

// A device held under another group than the store files it in moved meanwhile: its old place goes
// first, as a removal takes it, and the device comes in as a new one. A group chain that loops or
// misses a parent leaves the device out.
void CDevRecordSearchWidget::InsertDevice(long deviceId)
{
    m_tree.Insert(deviceId);
}

// A shown device follows the data store: moved to another group, its item moves (its checked
// channels dropped); renamed, its item takes the name. A device whose item is not made yet takes
// its name from the store when it is made; the channels of a made device stay as they were made.
void CDevRecordSearchWidget::UpdateDevice(long deviceId)
{
    m_tree.Update(deviceId);
}

// The count is the data store's, which holds every device within the per-device channel bound.
// The channels' check boxes are made when the device is first opened (or a box is asked for): a
// box per channel of every online device would make each row the tree removes cost a walk over
// all of them.
void CDevRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* deviceItem)
{
    DEVICE_INFO* dev = deviceItem ? CDataCenter::GetInstance()->GetDevice(int(Id(deviceItem))) : nullptr;
    if (!dev)
    {
        return;
    }
    m_tree.NoteChannelsMade(deviceItem);
    const int deviceId = dev->ID;
    const int channels = RecordSearchTree::ItemIndex::BoundedRows(dev->TotalChannel);
    dev->Release();
    RZ_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    const RZ_CHANNELNAME_CFG* stored =
        CDataCenter::GetInstance()->GetChannelConfig(deviceId, &names) >= 0 ? &names : nullptr;
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < channels; ++i)
    {
        QTreeWidgetItem* item =
            RecordSearchTree::NewItem(kChannelKind, i, RecordSearchTree::ChannelText(stored, i), 1);
        item->setData(0, kDeviceRole, deviceId);
        items << item;
    }
    deviceItem->addChildren(items);
}

void CDevRecordSearchWidget::OnItemOpened(QTreeWidgetItem* item)
{
    if (Kind(item) != kDeviceKind)
    {
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
    {
        CheckBoxOf(item->child(i));
    }
}

QTreeWidgetItem* CDevRecordSearchWidget::FindDeviceItem(long deviceId, long groupId)
{
    return m_tree.HoldsWhereFiled(deviceId, groupId) ? m_tree.MakeDevice(deviceId) : nullptr;
}

QTreeWidgetItem* CDevRecordSearchWidget::ChannelItem(long deviceId, int channel)
{
    QTreeWidgetItem* device = m_tree.MakeDevice(deviceId);
    QTreeWidgetItem* item =
        device && channel >= 0 && channel < device->childCount() ? device->child(channel) : nullptr;
    return Kind(item) == kChannelKind && Id(item) == channel ? item : nullptr;
}

QCheckBox* CDevRecordSearchWidget::CheckBoxOf(QTreeWidgetItem* channelItem)
{
    if (Kind(channelItem) != kChannelKind || channelItem->treeWidget() != m_deviceTree)
    {
        return nullptr;
    }
    if (auto* made = qobject_cast<QCheckBox*>(m_deviceTree->itemWidget(channelItem, 1)))
    {
        return made;
    }
    auto* box = new QCheckBox;
    box->setChecked(false);
    m_deviceTree->setItemWidget(channelItem, 1, box);
    connect(box, &QCheckBox::clicked, this, &CDevRecordSearchWidget::slot_OnCheckBox);
    const long deviceId = channelItem->data(0, kDeviceRole).toLongLong();
    m_boxes.insert(box, BoxEntry{deviceId, channelItem});
    m_boxesOfDevice.insert(deviceId, box);
    return box;
}

void CDevRecordSearchWidget::ForgetDevice(long deviceId)
{
    {
        QMutexLocker lock(&m_selectionMutex);
        std::erase_if(m_selected, [deviceId](const std::unique_ptr<SelectedChannel>& s)
                      { return s->deviceId == deviceId; });
    }
    for (QCheckBox* box : m_boxesOfDevice.values(deviceId))
    {
        m_boxes.remove(box);
    }
    m_boxesOfDevice.remove(deviceId);
}

// The device under its group, or wherever it is held when it moved while online.
void CDevRecordSearchWidget::RemoveDevice(long deviceId, long)
{
    m_tree.Remove(deviceId);
}

void CDevRecordSearchWidget::UpdateGroupName(long groupId)
{
    m_tree.RenameGroup(groupId);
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
