// What a device tree model keeps of a group whose device items it makes only when a view first opens
// the group: every child in the order their items take, sub-groups (their items exist) and devices
// (their items do not yet).
#pragma once

#include <QList>
#include <QtGlobal>

struct GroupToFill
{
    struct Entry
    {
        bool group = false;
        qint32 id = 0;
    };
    QList<Entry> entries; // every child, in the order their items take
    int devices = 0;      // entries that are devices

    void AppendDevice(qint32 id)
    {
        entries.append(Entry{false, id});
        ++devices;
    }
};
