// A device's login as it lands in the data store: the login's answer taken into the stored record
// and the plugin's sessions written into it. The store's tests and the device editor's tests have
// such a login land while an operator's edit of the device is under way.
#pragma once

#include "data/CDataCenter.h"
#include "data/DataRecords.h"

#include <QtGlobal>

namespace DeviceLogin
{
// The login and configuration sessions a login leaves in the record.
constexpr qint32 kLoginSession = 77;
constexpr qint32 kConfigSession = 88;

// Gives the stored device both sessions of its plugin.
inline void GiveSessions(CDataCenter* data, DEVICE_INFO* dev)
{
    data->WriteDevice(dev,
                      [](DEVICE_INFO& d)
                      {
                          d.LoginHandle = kLoginSession;
                          d.ConfigHandle = kConfigSession;
                      });
}

// What the login answered: eight channels of which two are IP channels, three alarm inputs, two
// alarm outputs, one audio and one talk channel, kind 4, configuration over the peer-to-peer link,
// restricted kind 7.
inline Dev_Login_Info Answer()
{
    Dev_Login_Info info{};
    info.TotalChannel = 8;
    info.AlarmChannel = 3;
    info.AlarmOutChannel = 2;
    info.AudioChannel = 1;
    info.DigitChannel = 2;
    info.TalkChannel = 1;
    info.DevType = 4;
    info.P2PConfigFlag = 1;
    info.LimitFlag = 7;
    return info;
}

// The stored device's login lands: the store takes Answer() and the record both sessions. False
// when the store refuses the answer or no longer holds the device.
inline bool Land(CDataCenter* data, qint32 id)
{
    bool countsChanged = false;
    if (!data->TakeDeviceLoginAnswer(id, Answer(), countsChanged))
    {
        return false;
    }
    DEVICE_INFO* dev = data->GetDevice(id);
    if (!dev)
    {
        return false;
    }
    GiveSessions(data, dev);
    dev->Release();
    return true;
}
} // namespace DeviceLogin
