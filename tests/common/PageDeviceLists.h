// The lists the pages build of the store's devices, as the program builds them: the live device
// tree, the playback window's two device trees, the alarm linkage page and the add-alarm-source
// dialog. Built from the store as it is; a device reported online expands into its channels (the
// live tree makes them when the device is opened).
#pragma once

#include "data/CDataCenter.h"
#include "device/bus/AppMessage.h"
#include "ui/alarms/CAddAlarmSourceDlg.h"
#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CLocalRecordSearchWidget.h"

#include <QComboBox>

struct PageDeviceLists
{
    CDeviceTreeWidget live;
    CLocalRecordSearchWidget local;
    CDevRecordSearchWidget remote;
    CAlarmLinkagePage linkage;
    CAddAlarmSourceDlg source;

    PageDeviceLists() { local.show(); } // its tree is filled when first shown

    // The device as a login reports it online: the live tree has its channels to show, the device
    // record search lists it, and picked in the add-alarm-source dialog it offers its channels and
    // alarm inputs. The rows the dialog offers.
    int ShowOnline(qint32 id)
    {
        CDataCenter::GetInstance()->SetDeviceStatus(id, 2);
        AppMessage online;
        online.nCode = UI_DEVICE_STATE;
        online.nKind = MSG_KIND_NOTIFY;
        online.nDeviceId = id;
        live.OnDeviceState(online);
        remote.InsertDevice(id);
        source.m_cmbDevice->setCurrentIndex(source.m_cmbDevice->findData(id));
        return source.m_cmbChannel->count();
    }
};
