/*
 * Keeps one shared device tree, created on the first GetInstance call and dropped by
 * ReleaseInstance. The constructor builds the rows through the overrides below, then listens to
 * the configuration handle for channel names and device logins. Each group, device and channel row
 * also carries a letter under kLetterRole: R for a group, D for a type 4 device, E for another
 * device and C for a channel.
 */
#include "ui/liveview/CMyDeviceListModel.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "device/CConfigureHandle.h"

namespace
{
CMyDeviceListModel* g_model = nullptr; // user-interface thread only
} // namespace

CMyDeviceListModel* CMyDeviceListModel::GetInstance()
{
    if (!g_model)
    {
        g_model = new CMyDeviceListModel;
    }
    return g_model;
}

void CMyDeviceListModel::ReleaseInstance()
{
    delete g_model;
    // Clearing the pointer lets a later GetInstance build a new model; pointers handed out before
    // the release are dangling from here on.
    g_model = nullptr;
}

CMyDeviceListModel::CMyDeviceListModel()
{
    Build();
    CConfigureHandle* config = CConfigureHandle::GetInstance();
    connect(config, &CConfigureHandle::sig_RefreshChannelName, this,
            &CMyDeviceListModel::slot_RefreshChannelName);
    connect(config, &CConfigureHandle::sig_deviceLogined, this, &CMyDeviceListModel::slot_RefreshChannelName);
}

QStandardItem* CMyDeviceListModel::NewGroupItem(const GroupInfo& group)
{
    QStandardItem* item = NewItem(GroupDisplayName(group), 0, NewNode(NODE_GROUP, group.ID));
    item->setData(QStringLiteral("R"), kLetterRole);
    return item;
}

QStandardItem* CMyDeviceListModel::NewDeviceItem(const DEVICE_INFO& dev)
{
    QStandardItem* item = NewItem(DeviceText(dev), 1, NewNode(NODE_DEVICE, dev.ID));
    item->setData(dev.DevType == 4 ? QStringLiteral("D") : QStringLiteral("E"), kLetterRole);
    item->setEditable(true);
    return item;
}

int CMyDeviceListModel::RowCount(const DEVICE_INFO& dev) const
{
    return Tree::BoundedRows(dev.TotalChannel);
}

void CMyDeviceListModel::AddRows(QStandardItem* devItem, const DEVICE_INFO& dev)
{
    RZ_CHANNELNAME_CFG block{};
    const bool have = CDataCenter::GetInstance()->GetChannelConfig(dev.ID, &block) == 0;
    // Taken from RowCount so that the rows made here and the count reported for the device cannot
    // drift apart.
    const int channels = RowCount(dev);
    QList<QStandardItem*> rows;
    for (int i = 0; i < channels; ++i)
    {
        bool stored = false;
        QString name = StoredChannelName(have ? &block : nullptr, i, &stored);
        // A failed configuration read passes a null block, and a channel without a stored name
        // gets its number counted from 1, so index 0 ends in 1.
        if (!stored)
        {
            name = Tr(QStringLiteral("Channel")) + QString::number(i + 1);
        }
        QStandardItem* item = NewItem(name, 2, NewNode(NODE_CHANNEL, dev.ID, i));
        item->setData(QStringLiteral("C"), kLetterRole);
        item->setDragEnabled(true);
        rows << item;
    }
    if (!rows.isEmpty())
    {
        devItem->appendRows(rows);
    }
}

QString CMyDeviceListModel::RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const
{
    bool stored = false;
    const QString name = StoredChannelName(block, row, &stored);
    // Row indexes start at 0 while shown numbers start at 1: row 3 without a stored name ends in
    // 4.
    return stored ? name : Tr(QStringLiteral("Playback.Channel")) + QString::number(row + 1);
}
