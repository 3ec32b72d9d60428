#include "DeviceIndex.h"

#include "XmlFile.h"

template <class Key> void DeviceIndex::add(Ids<Key>& index, const Key& key, qint32 id)
{
    index[key].insert(id);
}

template <class Key> void DeviceIndex::remove(Ids<Key>& index, const Key& key, qint32 id)
{
    auto it = index.find(key);
    if (it == index.end())
        return;
    it->erase(id);
    if (it->empty())
        index.erase(it);
}

template <class Key> bool DeviceIndex::first(const Ids<Key>& index, const Key& key, qint32& id)
{
    auto it = index.constFind(key);
    if (it == index.constEnd() || it->empty())
        return false;
    id = *it->begin();
    return true;
}

QString DeviceIndex::AddressKey(const DeviceFields& dev)
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(FieldText(dev.Adress))).arg(dev.Port);
}

void DeviceIndex::unkey(qint32 id, const Keys& keys)
{
    remove(m_address, keys.address, id);
    if (keys.hasSerial)
        remove(m_serial, keys.serial, id);
    if (keys.hasCloud)
        remove(m_cloud, keys.cloud, id);
    remove(m_login, keys.login, id);
    remove(m_config, keys.config, id);
    remove(m_group, keys.group, id);
}

void DeviceIndex::Put(qint32 id, const DeviceFields& dev)
{
    Keys keys;
    keys.address = AddressKey(dev);
    keys.hasSerial = dev.bIp == 2;
    if (keys.hasSerial)
        keys.serial = QByteArray::fromStdString(FieldText(dev.MAC));
    keys.hasCloud = dev.bIp == 3;
    if (keys.hasCloud)
        keys.cloud = QByteArray::fromStdString(FieldText(dev.Adress));
    keys.login = dev.LoginHandle;
    keys.config = dev.ConfigHandle;
    keys.group = dev.OrgID;
    auto it = m_keys.find(id);
    if (it != m_keys.end())
        unkey(id, *it);
    add(m_address, keys.address, id);
    if (keys.hasSerial)
        add(m_serial, keys.serial, id);
    if (keys.hasCloud)
        add(m_cloud, keys.cloud, id);
    add(m_login, keys.login, id);
    add(m_config, keys.config, id);
    add(m_group, keys.group, id);
    m_keys.insert(id, std::move(keys));
}

void DeviceIndex::Drop(qint32 id)
{
    auto it = m_keys.find(id);
    if (it == m_keys.end())
        return;
    unkey(id, *it);
    m_keys.erase(it);
}

void DeviceIndex::Clear()
{
    m_keys.clear();
    m_address.clear();
    m_serial.clear();
    m_cloud.clear();
    m_login.clear();
    m_config.clear();
    m_group.clear();
}

bool DeviceIndex::ByAddress(const QString& addressAndPort, qint32& id) const
{
    return first(m_address, addressAndPort, id);
}

bool DeviceIndex::BySerial(const QByteArray& serial, qint32& id) const
{
    return first(m_serial, serial, id);
}

bool DeviceIndex::ByCloudId(const QByteArray& cloudId, qint32& id) const
{
    return first(m_cloud, cloudId, id);
}

bool DeviceIndex::ByLoginHandle(qint32 handle, qint32& id) const
{
    return first(m_login, handle, id);
}

bool DeviceIndex::ByConfigHandle(qint32 handle, qint32& id) const
{
    return first(m_config, handle, id);
}

QList<qint32> DeviceIndex::OfGroup(qint32 groupId) const
{
    QList<qint32> ids;
    auto it = m_group.constFind(groupId);
    if (it != m_group.constEnd())
    {
        ids.reserve(qsizetype(it->size()));
        for (qint32 id : *it)
            ids.append(id);
    }
    return ids;
}
