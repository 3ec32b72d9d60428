#include "ui/alarms/AlarmCommon.h"

#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/liveview/CDeviceComboModel.h"

#include <QTableWidgetItem>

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
    return ShownText::Line(DeviceDisplayName(dev));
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

CDeviceComboModel* NewDeviceList(QObject* parent)
{
    return new CDeviceComboModel(
        [](QStandardItem& row, const DEVICE_INFO& dev) { row.setData(dev.ID, Qt::UserRole); }, parent);
}

QTableWidgetItem* ReadOnlyCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString NoLinkText()
{
    return Tr(QStringLiteral("Alarm.NoLink"));
}

QString RestartBackupQuestionKey()
{
    return QStringLiteral("Tip.The alarmlink record configure is changed,to restart the backup progress to "
                          "use the new configure?");
}
} // namespace AlarmCommon
