// A device list model of one page, whose list mode picks the devices and rows it shows
// (bit 1: devices that are not decoders, 2: decoders, 4: video channel rows, 8: alarm inputs).
// Every device and row can be dragged.
#pragma once

#include "ui/liveview/CDeviceListModelBase.h"

using ListMode = qint32;

class CMyDeviceListModeModel : public CDeviceListModelBase
{
    Q_OBJECT

public:
    CMyDeviceListModeModel(ListMode mode, QObject* parent = nullptr);
    ListMode Mode() const { return m_mode; }

public slots:
    void slot_changeListMode(ListMode mode);

protected:
    bool Listed(const DEVICE_INFO& dev) const override;
    QStandardItem* NewDeviceItem(const DEVICE_INFO& dev) override;
    QStandardItem* NewGroupItem(const GroupInfo& group) override;
    void AddRows(QStandardItem* devItem, const DEVICE_INFO& dev) override;
    int RowCount(const DEVICE_INFO& dev) const override;
    QString RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const override;

private:
    ListMode m_mode = 0;
};
