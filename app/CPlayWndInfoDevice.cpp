/*
 * Looks the device up by nDevID and releases the record only after its name is read.
 */
#include "app/CPlayWndInfo.h"

#include "core/TextField.h"
#include "data/CDataCenter.h"

bool CPlayWndInfo::DeviceName(QString& name) const
{
    DEVICE_INFO* device = CDataCenter::GetInstance()->GetDevice(nDevID);
    if (!device)
    {
        return false;
    }
    name = DeviceRecordName(*device);
    device->Release();
    return true;
}
