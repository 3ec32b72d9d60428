/*
 * Fills a device tree from a bit mask that decides both which devices appear and which child rows
 * they get. Listed, RowCount and AddRows test the mask on each call, so a new mode shows only
 * after Clear and Build have run again. Signals of the configuration handle and the main window
 * are routed to slots for channel names and for added, changed or deleted devices and groups.
 */
#include "ui/liveview/CMyDeviceListModeModel.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/CMainWidget.h"

CMyDeviceListModeModel::CMyDeviceListModeModel(ListMode mode, QObject* parent)
    : CDeviceListModelBase(parent), m_mode(mode)
{
    CConfigureHandle* config = CConfigureHandle::GetInstance();
    connect(config, &CConfigureHandle::sig_RefreshChannelName, this,
            &CMyDeviceListModeModel::slot_RefreshChannelName);
    connect(config, &CConfigureHandle::sig_deviceLogined, this,
            &CMyDeviceListModeModel::slot_RefreshChannelName);
    if (g_pMainWidget)
    {
        connect(g_pMainWidget, &CMainWidget::sig_AddDevice, this, &CMyDeviceListModeModel::slot_AddDevice);
        connect(g_pMainWidget, &CMainWidget::sig_DelDevice, this, &CMyDeviceListModeModel::slot_DelDevice);
        connect(g_pMainWidget, &CMainWidget::sig_UpdateDevice, this,
                &CMyDeviceListModeModel::slot_UpDateDevice);
        connect(g_pMainWidget, &CMainWidget::sig_DelGroupOrg, this, &CMyDeviceListModeModel::slot_DelGroup);
        connect(g_pMainWidget, &CMainWidget::sig_EditGroupOrg, this,
                &CMyDeviceListModeModel::slot_UpDateGroup);
    }
    // Build has to wait for this constructor: virtual calls reach the overrides below only once
    // the base class is constructed, and those overrides need m_mode.
    Build();
}

void CMyDeviceListModeModel::slot_changeListMode(ListMode mode)
{
    if (mode == m_mode)
    {
        return;
    }
    m_mode = mode;
    Clear();
    Build();
}

bool CMyDeviceListModeModel::Listed(const DEVICE_INFO& dev) const
{
    // Type 4 devices depend on bit 2 alone; the others come in with bit 1 or with bit 4. Mode 4
    // thus lists only the others, mode 6 lists both kinds, and mode 8 by itself lists nothing.
    if (dev.DevType == 4)
    {
        return (m_mode & 2) != 0;
    }
    return (m_mode & 1) != 0 || (m_mode & 4) != 0;
}

QStandardItem* CMyDeviceListModeModel::NewGroupItem(const GroupInfo& group)
{
    return NewItem(GroupDisplayName(group), 0, NewNode(NODE_GROUP, group.ID));
}

QStandardItem* CMyDeviceListModeModel::NewDeviceItem(const DEVICE_INFO& dev)
{
    QStandardItem* item = NewItem(DeviceText(dev), 1, NewNode(NODE_DEVICE, dev.ID));
    item->setDragEnabled(true);
    return item;
}

int CMyDeviceListModeModel::RowCount(const DEVICE_INFO& dev) const
{
    // Uses the same bits and bounds as AddRows, so that the count matches the rows made there.
    // Mode 12 with 16 channels and 4 inputs gives 20 if BoundedRows leaves both numbers as they
    // are.
    const int channels = (m_mode & 4) ? Tree::BoundedRows(dev.TotalChannel) : 0;
    const int inputs = (m_mode & 8) ? Tree::BoundedRows(dev.AlarmChannel) : 0;
    return channels + inputs;
}

void CMyDeviceListModeModel::AddRows(QStandardItem* devItem, const DEVICE_INFO& dev)
{
    QList<QStandardItem*> rows;
    if (m_mode & 4)
    {
        RZ_CHANNELNAME_CFG block{};
        const bool have = CDataCenter::GetInstance()->GetChannelConfig(dev.ID, &block) == 0;
        const int channels = Tree::BoundedRows(dev.TotalChannel);
        for (int i = 0; i < channels; ++i)
        {
            bool stored = false;
            QString name = StoredChannelName(have ? &block : nullptr, i, &stored);
            if (!stored)
            {
                name = Tr(QStringLiteral("Channel")) + QString::number(i + 1);
            }
            // Video rows and alarm inputs both count from 0; the last node argument, 1 here and 0
            // below, keeps channel 0 apart from input 0.
            QStandardItem* item = NewItem(name, 2, NewNode(NODE_CHANNEL, dev.ID, i, 1));
            item->setDragEnabled(true);
            rows << item;
        }
    }
    if ((m_mode & 8) && dev.AlarmChannel > 0)
    {
        const int inputs = Tree::BoundedRows(dev.AlarmChannel);
        for (int i = 0; i < inputs; ++i)
        {
            QStandardItem* item = NewItem(Tr(QStringLiteral("AlarmChannel")) + QString::number(i + 1), 5,
                                          NewNode(NODE_CHANNEL, dev.ID, i, 0));
            item->setDragEnabled(true);
            rows << item;
        }
    }
    if (!rows.isEmpty())
    {
        devItem->appendRows(rows);
    }
}

QString CMyDeviceListModeModel::RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const
{
    bool stored = false;
    return StoredChannelName(block, row, &stored);
}
