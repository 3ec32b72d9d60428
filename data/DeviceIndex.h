// The device map's lookups by key, kept beside the map: by address and port, serial number,
// cloud ID, login and configuration handle, and group. Each device's keys are those it had when
// last put; the ids under a key are kept in ascending order, so the first is the device a walk of
// the id-ordered map would meet first. The owner guards it with the map's lock.
#pragma once

#include "DataRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <set>

class DeviceIndex
{
public:
    // Indexes the device stored under that id by its keys now, in place of those it had.
    void Put(qint32 id, const DeviceFields& dev);
    void Drop(qint32 id);
    void Clear();

    // The lowest id with that key; false when no device has it.
    bool ByAddress(const QString& addressAndPort, qint32& id) const;
    bool BySerial(const QByteArray& serial, qint32& id) const;
    bool ByCloudId(const QByteArray& cloudId, qint32& id) const;
    bool ByLoginHandle(qint32 handle, qint32& id) const;
    bool ByConfigHandle(qint32 handle, qint32& id) const;
    // The devices of a group, ascending.
    QList<qint32> OfGroup(qint32 groupId) const;

    // "address:port", as the address lookups are asked.
    static QString AddressKey(const DeviceFields& dev);

private:
    struct Keys
    {
        QString address;
        QByteArray serial; // login type 2 only
        QByteArray cloud;  // login type 3 only
        bool hasSerial = false;
        bool hasCloud = false;
        qint32 login = 0;
        qint32 config = 0;
        qint32 group = 0;
    };
    template <class Key> using Ids = QHash<Key, std::set<qint32>>;
    template <class Key> static void add(Ids<Key>& index, const Key& key, qint32 id);
    template <class Key> static void remove(Ids<Key>& index, const Key& key, qint32 id);
    template <class Key> static bool first(const Ids<Key>& index, const Key& key, qint32& id);
    void unkey(qint32 id, const Keys& keys);

    QHash<qint32, Keys> m_keys;
    Ids<QString> m_address;
    Ids<QByteArray> m_serial;
    Ids<QByteArray> m_cloud;
    Ids<qint32> m_login;
    Ids<qint32> m_config;
    Ids<qint32> m_group;
};
