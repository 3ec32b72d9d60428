// A chain of device groups deeper than the data store loads: each group the only child of the one
// before, named "Level N" after its level below the root. The tests save it and load the store
// again, so that the store holds the chain as deep as its load reaches and the file holds the rest.
#pragma once

#include "data/CDataCenter.h"
#include "data/DataRecords.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace GroupChain
{
// The levels below the root the chain reaches: past the deepest the store loads.
constexpr int kLastLevel = CDataCenter::kMaxGroupDepth + 4;

struct Chain
{
    QList<qint32> groups;  // from firstLevel down
    QList<qint32> devices; // one in each group, when asked for
};

// Adds the chain below `parent`, which stands at firstLevel - 1, down to kLastLevel, with a device
// in each group when `withDevices`. False when the store refused a group or a device.
inline bool Add(CDataCenter* data, qint32 parent, int firstLevel, bool withDevices, Chain& out)
{
    for (int level = firstLevel; level <= kLastLevel; ++level)
    {
        GroupInfo group;
        group.ParentID = parent;
        group.Type = 0;
        qstrncpy(group.Name, qPrintable(QStringLiteral("Level %1").arg(level)), sizeof group.Name);
        if (data->AddGroup(group) <= 0)
            return false;
        out.groups << group.ID;
        parent = group.ID;
        if (!withDevices)
            continue;
        DEVICE_INFO device;
        qstrncpy(device.Adress, qPrintable(QStringLiteral("10.9.%1.%2").arg(level / 200).arg(level % 200)),
                 sizeof device.Adress);
        device.Port = 8000;
        device.OrgID = group.ID;
        if (data->AddDevice(&device) <= 0)
            return false;
        out.devices << device.ID;
    }
    return true;
}

// Adds the chain as Add does and loads the store again: it then holds the chain as deep as its load
// reaches.
inline bool AddAndLoad(CDataCenter* data, qint32 parent, int firstLevel, bool withDevices, Chain& out)
{
    if (!Add(data, parent, firstLevel, withDevices, out))
        return false;
    data->LoadAll();
    return true;
}

// The groups of the chain the store holds.
inline QList<qint32> Held(CDataCenter* data, const Chain& chain)
{
    QList<qint32> held;
    for (qint32 id : chain.groups)
    {
        GroupInfo group;
        if (data->GetGroup(id, group) == 0)
            held << id;
    }
    return held;
}
} // namespace GroupChain
