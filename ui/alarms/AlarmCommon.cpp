#include "ui/alarms/AlarmCommon.h"

#include "core/TextField.h"
#include "data/CDataCenter.h"

Q_LOGGING_CATEGORY(lcAlarms, "vistrel.alarms", QtWarningMsg)

namespace AlarmCommon
{
bool CopyDevice(int devId, DeviceFields& out)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return false;
    }
    out = *dev;
    dev->Release();
    return true;
}

QString DeviceLabel(const DeviceFields& dev)
{
    const QString name = TextOfField(dev.DevName, sizeof dev.DevName);
    return name.isEmpty() ? TextOfField(dev.Adress, sizeof dev.Adress) : name;
}

bool DeviceLabel(int devId, QString& label)
{
    DeviceFields dev;
    if (!CopyDevice(devId, dev))
    {
        return false;
    }
    label = DeviceLabel(dev);
    return true;
}

const char* AlarmTypeKey(int alarmType)
{
    static const char* const kKeys[] = {"Alarm.AlarmSensor", "Alarm.Motion",    "Alarm.Shelter",
                                        "Alarm.Lost",        "Alarm.DiskFul",   "Alarm.DiskError",
                                        "Alarm.SoundDetect", "Alarm.Disconnect"};
    return alarmType >= 0 && alarmType < 8 ? kKeys[alarmType] : nullptr;
}

QList<qint32> DeviceIds()
{
    return CDataCenter::GetInstance()->DeviceIds();
}
} // namespace AlarmCommon
