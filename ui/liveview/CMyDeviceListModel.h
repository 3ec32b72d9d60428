// The process-wide device list model: every device with its group chain and its video channels;
// only channel rows can be dragged. Pages that pick channels (alarm linkage, plan editors) show it.
#pragma once

#include "ui/liveview/CDeviceListModelBase.h"

class CMyDeviceListModel : public CDeviceListModelBase
{
    Q_OBJECT

public:
    static CMyDeviceListModel* GetInstance();
    static void ReleaseInstance();

    CMyDeviceListModel();

protected:
    bool Listed(const DEVICE_INFO&) const override { return true; }
    QStandardItem* NewDeviceItem(const DEVICE_INFO& dev) override;
    QStandardItem* NewGroupItem(const GroupInfo& group) override;
    void AddRows(QStandardItem* devItem, const DEVICE_INFO& dev) override;
    int RowCount(const DEVICE_INFO& dev) const override;
    QString RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const override;
};
