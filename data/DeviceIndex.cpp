/*
 * Finds the devices that have a given key without walking the whole map, by keeping a sorted list
 * of ids under each key. Put and Drop keep the lists in step with the records. Handle and group
 * lists fill from the first Put, while the text lists stay empty until a text lookup builds them
 * from the map. Lookups for a single device check each candidate against its record before
 * answering.
 */
#include "DeviceIndex.h"

#include "XmlFile.h"

#include <algorithm>

// Keeps the list sorted and free of duplicates: with 3 and 7 stored, 9 is appended, 5 goes in
// before 7, and a second 7 changes nothing.
template <class Key> void DeviceIndex::add(Ids<Key>& index, const Key& key, qint32 id)
{
    QList<qint32>& ids = index[key];
    if (ids.isEmpty() || ids.last() < id)
    {
        ids.append(id);
        return;
    }
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        ids.insert(at, id);
}

template <class Key> void DeviceIndex::remove(Ids<Key>& index, const Key& key, qint32 id)
{
    auto it = index.find(key);
    if (it == index.end())
        return;
    const auto at = std::lower_bound(it->begin(), it->end(), id);
    if (at != it->end() && *at == id)
        it->erase(at);
    // Otherwise handles no longer in use would leave empty lists behind.
    if (it->isEmpty())
        index.erase(it);
}

template <class Key>
bool DeviceIndex::first(const Ids<Key>& index, const Key& key, const Records& records, const Match& match,
                        qint32& id)
{
    auto it = index.constFind(key);
    if (it == index.constEnd())
        return false;
    for (qint32 candidate : *it)
    {
        // An id whose record is gone or no longer has the key is passed over for the next higher
        // one.
        const DEVICE_INFO* dev = records.value(candidate, nullptr);
        if (dev && match(*dev))
        {
            id = candidate;
            return true;
        }
    }
    return false;
}

bool DeviceIndex::firstInWalk(const Records& records, const Match& match, qint32& id)
{
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        if (match(**it))
        {
            id = it.key();
            return true;
        }
    return false;
}

QString DeviceIndex::AddressKey(const DeviceFields& dev)
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(FieldText(dev.Adress))).arg(dev.Port);
}

// Until the text lists are built there is nothing to change, as buildText reads the current
// records. A drop has to see the same address, port, MAC and bIp as the put did, or the id stays
// under its old key.
void DeviceIndex::keyText(qint32 id, const DeviceFields& dev, bool put)
{
    if (!m_textBuilt)
        return;
    const auto change = [&](auto& index, const auto& key)
    { put ? add(index, key, id) : remove(index, key, id); };
    change(m_address, AddressKey(dev));
    if (dev.bIp == 2)
        change(m_serial, QByteArray::fromStdString(FieldText(dev.MAC)));
    if (dev.bIp == 3)
        change(m_cloud, QByteArray::fromStdString(FieldText(dev.Adress)));
}

void DeviceIndex::buildText(const Records& records)
{
    if (m_textBuilt)
        return;
    // Set before the loop, since keyText does nothing while it is false.
    m_textBuilt = true;
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        keyText(it.key(), **it, true);
}

void DeviceIndex::Put(qint32 id, const DeviceFields& dev)
{
    keyText(id, dev, true);
    if (dev.LoginHandle != 0)
        add(m_login, dev.LoginHandle, id);
    if (dev.ConfigHandle != 0)
        add(m_config, dev.ConfigHandle, id);
    add(m_group, dev.OrgID, id);
}

void DeviceIndex::Drop(qint32 id, const DeviceFields& dev)
{
    keyText(id, dev, false);
    // A handle of 0 needs no test here: Put did not store it, and remove ignores a key it does not
    // find.
    remove(m_login, dev.LoginHandle, id);
    remove(m_config, dev.ConfigHandle, id);
    remove(m_group, dev.OrgID, id);
}

void DeviceIndex::Clear()
{
    // The next text lookup builds again from the map; handles and groups come back through Put
    // alone.
    m_textBuilt = false;
    m_address.clear();
    m_serial.clear();
    m_cloud.clear();
    m_login.clear();
    m_config.clear();
    m_group.clear();
}

bool DeviceIndex::ByAddress(const Records& records, const QString& addressAndPort, qint32& id)
{
    // May fill the text lists, so the caller's lock has to allow writing even for a lookup.
    buildText(records);
    return first(
        m_address, addressAndPort, records,
        [&](const DeviceFields& d) { return AddressKey(d) == addressAndPort; }, id);
}

bool DeviceIndex::BySerial(const Records& records, const QByteArray& serial, qint32& id)
{
    buildText(records);
    const std::string key = serial.toStdString();
    return first(
        m_serial, serial, records,
        [&](const DeviceFields& d) { return d.bIp == 2 && FieldText(d.MAC) == key; }, id);
}

bool DeviceIndex::ByCloudId(const Records& records, const QByteArray& cloudId, qint32& id)
{
    buildText(records);
    const std::string key = cloudId.toStdString();
    return first(
        m_cloud, cloudId, records,
        [&](const DeviceFields& d) { return d.bIp == 3 && FieldText(d.Adress) == key; }, id);
}

bool DeviceIndex::ByLoginHandle(const Records& records, qint32 handle, qint32& id) const
{
    const Match match = [handle](const DeviceFields& d) { return d.LoginHandle == handle; };
    // A device not logged in has 0: the first of them comes early in a walk.
    return handle == 0 ? firstInWalk(records, match, id) : first(m_login, handle, records, match, id);
}

bool DeviceIndex::ByConfigHandle(const Records& records, qint32 handle, qint32& id) const
{
    const Match match = [handle](const DeviceFields& d) { return d.ConfigHandle == handle; };
    // Put stores no handle of 0, so m_config could not answer for it.
    return handle == 0 ? firstInWalk(records, match, id) : first(m_config, handle, records, match, id);
}

QList<qint32> DeviceIndex::OfGroup(qint32 groupId) const
{
    // Ids come as stored, unchecked against the records; an unknown group gives an empty list.
    return m_group.value(groupId);
}
