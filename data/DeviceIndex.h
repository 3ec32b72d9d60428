// The device map's lookups by key, kept beside the map: by login and configuration handle and by
// group from the start, by address and port, serial number and cloud ID from the first such
// question on (they are asked when devices are added or edited, seldom at login). The ids under a
// key are kept in ascending order and an id answers only while its record still has the key, so
// the answer is the device a walk of the id-ordered map would meet first. The owner guards it with
// the map's lock, drops a record's keys before the record changes and puts them back after.
#pragma once

#include "DataRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class DeviceIndex
{
public:
    using Records = QMap<qint32, DEVICE_INFO*>;

    void Put(qint32 id, const DeviceFields& dev);
    void Drop(qint32 id, const DeviceFields& dev);
    void Clear();

    // The lowest id of `records` whose record has the key; false when none has it.
    bool ByAddress(const Records& records, const QString& addressAndPort, qint32& id);
    bool BySerial(const Records& records, const QByteArray& serial, qint32& id);
    bool ByCloudId(const Records& records, const QByteArray& cloudId, qint32& id);
    bool ByLoginHandle(const Records& records, qint32 handle, qint32& id) const;
    bool ByConfigHandle(const Records& records, qint32 handle, qint32& id) const;
    // The devices of a group, ascending.
    QList<qint32> OfGroup(qint32 groupId) const;

    // "address:port", as the address lookups are asked.
    static QString AddressKey(const DeviceFields& dev);

private:
    // Ascending; ids mostly arrive in order, so a list takes them at its end.
    template <class Key> using Ids = QHash<Key, QList<qint32>>;
    using Match = std::function<bool(const DeviceFields&)>;
    template <class Key> static void add(Ids<Key>& index, const Key& key, qint32 id);
    template <class Key> static void remove(Ids<Key>& index, const Key& key, qint32 id);
    template <class Key>
    static bool first(const Ids<Key>& index, const Key& key, const Records& records, const Match& match,
                      qint32& id);
    static bool firstInWalk(const Records& records, const Match& match, qint32& id);
    void keyText(qint32 id, const DeviceFields& dev, bool put);
    void buildText(const Records& records);

    bool m_textBuilt = false;
    Ids<QString> m_address;
    Ids<QByteArray> m_serial;
    Ids<QByteArray> m_cloud;
    Ids<qint32> m_login; // handles other than 0: most devices have 0 while they are not logged in
    Ids<qint32> m_config;
    Ids<qint32> m_group;
};
