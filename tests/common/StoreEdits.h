// The changes of the site that every device list must follow, made on the data store as the device
// page makes them: a device added, deleted, renamed or moved to another group, a channel put into a
// video group, and the whole store read again as at a log-out and log-in. The list tests run each
// change as a row of a table and then compare the list's index with a walk of the list.
#pragma once

#include "data/CDataCenter.h"
#include "tests/common/StoreFixture.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>
#include <QtGlobal>

#include <cstring>

namespace StoreEdits
{
enum Step
{
    AddDevice,
    DeleteDevice,
    RenameDevice,
    MoveDevice,
    VideoGroupEntry,
    Rebuild,
};

inline QList<Step> AllSteps()
{
    return {AddDevice, DeleteDevice, RenameDevice, MoveDevice, VideoGroupEntry, Rebuild};
}

inline const char* StepName(Step step)
{
    switch (step)
    {
    case AddDevice:
        return "add device";
    case DeleteDevice:
        return "delete device";
    case RenameDevice:
        return "rename device";
    case MoveDevice:
        return "move device to another group";
    case VideoGroupEntry:
        return "video-group entry";
    case Rebuild:
        return "rebuild (log-out and log-in)";
    }
    return "?";
}

// The rows of a list test's table, one per change, in the int column "step".
inline void AddStepRows()
{
    QTest::addColumn<int>("step");
    for (Step step : AllSteps())
    {
        QTest::newRow(StepName(step)) << int(step);
    }
}

// Adds a recorder at the address (port 8000) to the group; its new id, or 0 when the store refused.
inline qint32 Add(qint32 group, const QByteArray& address, int channels = 4, int alarmInputs = 1,
                  int devType = 1)
{
    DEVICE_INFO dev;
    qstrncpy(dev.Adress, address.constData(), sizeof dev.Adress);
    qstrncpy(dev.DevName, ("Added " + address).constData(), sizeof dev.DevName);
    qstrncpy(dev.UserName, "admin", sizeof dev.UserName);
    dev.Port = 8000;
    dev.TotalChannel = channels;
    dev.AlarmChannel = alarmInputs;
    dev.DevFac = 1;
    dev.DevType = devType;
    dev.OrgID = group;
    const int id = CDataCenter::GetInstance()->AddDevice(&dev);
    return id > 0 ? id : 0;
}

// Changes a stored device and writes it to the file; false when the store does not have it.
template <class Change> bool Edit(qint32 id, Change change)
{
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(id);
    if (!dev)
    {
        return false;
    }
    data->WriteDevice(dev, change);
    dev->Release();
    data->SaveDevice(id);
    return true;
}

inline bool Rename(qint32 id, const char* name)
{
    return Edit(id, [name](DEVICE_INFO& d) { qstrncpy(d.DevName, name, sizeof d.DevName); });
}

inline bool Move(qint32 id, qint32 group)
{
    return Edit(id, [group](DEVICE_INFO& d) { d.OrgID = group; });
}

inline bool Remove(qint32 id)
{
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(id);
    if (!dev)
    {
        return false;
    }
    dev->Release();
    data->RemoveDevice(id);
    return true;
}

// Makes a video group under the root and puts the device's channel into it; false when refused.
inline bool AddVideoEntry(qint32 devId, qint32 channel)
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    group.ParentID = 0;
    group.Type = 1;
    qstrncpy(group.Name, "Video wall entries", sizeof group.Name);
    const int groupId = data->AddGroup(group);
    if (groupId <= 0)
    {
        return false;
    }
    Video_Channel entry;
    entry.DevID = devId;
    entry.GroupID = groupId;
    entry.Channel = channel;
    return data->AddVideoGroupChannel(entry) == 0;
}

// Reads the store of `root` again as a new login of `user` does.
inline bool Relogin(const QString& root, const QString& user = QStringLiteral("admin"))
{
    CDataCenter* data = CDataCenter::GetInstance();
    data->SaveDeviceFile();
    data->UnloadAll();
    return StoreFixture::LogIn(root, user);
}
} // namespace StoreEdits
