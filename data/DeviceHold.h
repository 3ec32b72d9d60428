// A device record of the data store held for one scope: the reference that GetDevice added goes back at
// the end. `dev` is null when the store has no such device.
#pragma once

#include "data/CDataCenter.h"

class DeviceHold
{
public:
    explicit DeviceHold(int devId) : dev(CDataCenter::GetInstance()->GetDevice(devId)) {}
    ~DeviceHold()
    {
        if (dev)
            dev->Release();
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    DEVICE_INFO* const dev;
};
