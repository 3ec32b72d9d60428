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
    const QString deviceName = TextOfField(device->DevName, sizeof(device->DevName));
    name = deviceName.isEmpty() ? TextOfField(device->Adress, sizeof(device->Adress)) : deviceName;
    device->Release();
    return true;
}
