/*
 * Gives the device list models their common behaviour: making items, reading channel names out of
 * a device's stored name block, and deciding when a device's rows are out of date. Most work is
 * handed to SiteItems(), which finds devices, remakes rows and spreads a name refresh to the
 * places a device is listed. RenameRows loads the name block and sets on each row the text the
 * concrete model returns from RefreshedName.
 */
#include "ui/liveview/CDeviceListModelBase.h"

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"

CDeviceListModelBase::CDeviceListModelBase(QObject* parent)
    : CSiteTreeModel(1, parent, Tree::Options{true, true})
{
}

bool CDeviceListModelBase::removeRows(int, int, const QModelIndex&)
{
    return true;
}

QStandardItem* CDeviceListModelBase::NewItem(const QString& text, int kind, Tree_Item_Node* node)
{
    auto* item = new QStandardItem(text);
    item->setIcon(CAppContext::GetInstance()->TreeIcon(kind, 0));
    item->setData(kind * 4, kIconRole);
    Adopt(item, node);
    item->setEditable(false);
    item->setDragEnabled(false);
    return item;
}

QString CDeviceListModelBase::DeviceText(const DEVICE_INFO& dev)
{
    return DeviceDisplayName(dev);
}

QString CDeviceListModelBase::StoredChannelName(const RZ_CHANNELNAME_CFG* block, int channel, bool* stored)
{
    constexpr int kEntries =
        int(sizeof(RZ_CHANNELNAME_CFG::entries) / sizeof(RZ_CHANNELNAME_CFG::entries[0]));
    // The limit comes from the array itself. A null block or a channel outside it clears *stored,
    // which tells a missing name from a stored empty one; the pointer is written on both paths and
    // must not be null.
    if (!block || channel < 0 || channel >= kEntries)
    {
        *stored = false;
        return QString();
    }
    *stored = true;
    return TextOfField(block->entries[channel].name, sizeof(block->entries[channel].name));
}

QStandardItem* CDeviceListModelBase::FindDeviceItem(int devId, int groupId) const
{
    return SiteItems().DeviceUnder(devId, Tree::FiledGroup(devId, groupId));
}

bool CDeviceListModelBase::RowsRemade(int rows, const DEVICE_INFO& dev) const
{
    return rows != dev.TotalChannel;
}

void CDeviceListModelBase::UpdateRows(QStandardItem* device, const DEVICE_INFO& dev)
{
    if (device->rowCount() != dev.TotalChannel)
    {
        SiteItems().RemakeRows(device);
    }
}

void CDeviceListModelBase::RenameRows(QStandardItem* device, qint32 devId)
{
    RZ_CHANNELNAME_CFG block{};
    // When the names cannot be read, RefreshedName gets a null block and still has to supply a
    // text for each row.
    const bool have = CDataCenter::GetInstance()->GetChannelConfig(devId, &block) == 0;
    for (int i = 0; i < device->rowCount(); ++i)
    {
        device->child(i)->setText(RefreshedName(have ? &block : nullptr, i));
    }
}

// Every device whose group exists has its item in the live device tree, made or still to be made
// there: the names are refreshed wherever the device is listed.
void CDeviceListModelBase::slot_RefreshChannelName(long devId)
{
    SiteItems().RefreshNames(qint32(devId));
}
