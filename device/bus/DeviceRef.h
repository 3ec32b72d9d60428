// Holds one reference to a device record of the data store and gives it back on every path.
#pragma once

#include "DataRecords.h"

class DeviceRef
{
public:
    explicit DeviceRef(DEVICE_INFO* dev = nullptr) : m_dev(dev) {}
    ~DeviceRef()
    {
        if (m_dev)
            m_dev->Release();
    }
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;

    DEVICE_INFO* get() const { return m_dev; }
    DEVICE_INFO* operator->() const { return m_dev; }
    explicit operator bool() const { return m_dev != nullptr; }

private:
    DEVICE_INFO* m_dev;
};
