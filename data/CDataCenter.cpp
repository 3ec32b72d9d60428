#include "CDataCenter.h"

#include "CAlarmLinkManager.h"
#include "CUserListXml.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "XMLDeviceInfo.h"
#include "XMLDrivesInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XmlFile.h"
#include "data/sqlite/CProcessInfoDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

template <class Key> quintptr WalkCursors<Key>::threadKey()
{
    return reinterpret_cast<quintptr>(QThread::currentThreadId());
}
template class WalkCursors<qint32>;
template class WalkCursors<QString>;
template class WalkCursors<Search_Dev_Info>;

namespace
{
std::atomic<CDataCenter*> g_instance{nullptr};

} // namespace

CDataCenter* CDataCenter::GetInstance()
{
    CDataCenter* dc = g_instance.load();
    if (!dc)
    {
        auto* created = new CDataCenter;
        if (g_instance.compare_exchange_strong(dc, created))
            dc = created;
        else
            delete created;
    }
    return dc;
}

void CDataCenter::ReleaseInstance()
{
    delete g_instance.exchange(nullptr);
}

CDataCenter::CDataCenter()
    : m_adminDevFile(std::make_unique<XMLDeviceInfo>()), m_userDevFile(std::make_unique<XMLDeviceInfo>()),
      m_monitorScheme(std::make_unique<XMLMonitorScheme>()),
      m_alarmLink(std::make_unique<CAlarmLinkManager>()), m_backup(std::make_unique<CXmlBackUpManager>()),
      m_backupPeriod(std::make_unique<CXmlBackupPeriodTimeManager>()),
      m_userList(std::make_unique<CUserListXml>()), m_userInfo(std::make_unique<XMLUserInfo>()),
      m_drives(std::make_unique<XMLDrivesInfo>())
{
    // The plans, the alarm linkage and the storage plan are read after the devices: their channel numbers are
    // held against the devices' own counts.
    auto channels = [this](qint32 devId, int channelType)
    {
        DEVICE_INFO* dev = GetDevice(devId);
        if (!dev)
            return -1;
        const int count = channelType == 1 ? dev->AlarmChannel : dev->TotalChannel;
        dev->Release();
        return qMax(0, count);
    };
    m_monitorScheme->SetChannelCounter([channels](qint32 devId) { return channels(devId, 0); });
    m_alarmLink->SetChannelCounter(channels);
    m_backup->SetChannelCounter(channels);
}

CDataCenter::~CDataCenter()
{
    m_userDevFile->StopSaveThread();
    m_adminDevFile->StopSaveThread();
    ClearPtzPresets();
    ClearPtzTours();
    if (m_logDb.Close)
        m_logDb.Close();
    if (m_logDatabase)
    {
        m_logDatabase->StopThreads();
        m_logDatabase->Close();
        m_logDatabase.reset();
    }
    // The map's own references go with the store.
    QMutexLocker lock(&m_deviceMutex);
    for (DEVICE_INFO* dev : std::as_const(m_devices))
        dev->Release();
    m_devices.clear();
    m_deviceIndex.Clear();
}

// ---- Devices -------------------------------------------------------------------------------

DEVICE_INFO* CDataCenter::heldDeviceLocked(bool found, qint32 id)
{
    DEVICE_INFO* dev = found ? m_devices.value(id, nullptr) : nullptr;
    if (dev)
        dev->AddRef();
    return dev;
}

DEVICE_INFO* CDataCenter::GetDevice(qint32 id)
{
    QMutexLocker lock(&m_deviceMutex);
    DEVICE_INFO* dev = m_devices.value(id, nullptr);
    if (dev)
        dev->AddRef();
    return dev;
}

void CDataCenter::WriteDevice(DEVICE_INFO* dev, const std::function<void(DEVICE_INFO&)>& change)
{
    if (!dev)
        return;
    QMutexLocker lock(&m_deviceMutex);
    // A record already taken out of the map is no longer indexed.
    const qint32 id = dev->ID;
    const bool stored = m_devices.value(id, nullptr) == dev;
    if (stored)
        m_deviceIndex.Drop(id, *dev);
    change(*dev);
    if (stored)
        m_deviceIndex.Put(id, *dev);
}

DEVICE_INFO* CDataCenter::GetDeviceByAddress(const QString& addressAndPort)
{
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    const bool found = m_deviceIndex.ByAddress(m_devices, addressAndPort, id);
    return heldDeviceLocked(found, id);
}

DEVICE_INFO* CDataCenter::GetDeviceByLoginHandle(qint32 handle)
{
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    const bool found = m_deviceIndex.ByLoginHandle(m_devices, handle, id);
    return heldDeviceLocked(found, id);
}

DEVICE_INFO* CDataCenter::GetDeviceBySecondHandle(qint32 handle)
{
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    const bool found = m_deviceIndex.ByConfigHandle(m_devices, handle, id);
    return heldDeviceLocked(found, id);
}

DEVICE_INFO* CDataCenter::GetDeviceBySerial(const char* serial)
{
    if (!serial)
        return nullptr;
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    const bool found = m_deviceIndex.BySerial(m_devices, QByteArray(serial), id);
    return heldDeviceLocked(found, id);
}

DEVICE_INFO* CDataCenter::GetDeviceByCloudId(const char* cloudId)
{
    if (!cloudId)
        return nullptr;
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    const bool found = m_deviceIndex.ByCloudId(m_devices, QByteArray(cloudId), id);
    return heldDeviceLocked(found, id);
}

DEVICE_INFO* CDataCenter::FirstDevice()
{
    QMutexLocker lock(&m_deviceMutex);
    m_deviceWalks.Start(m_devices.keys());
    return NextDevice();
}

DEVICE_INFO* CDataCenter::NextDevice()
{
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    while (m_deviceWalks.Next(id))
    {
        // A device removed since the walk began is passed over.
        if (DEVICE_INFO* dev = m_devices.value(id, nullptr))
        {
            dev->AddRef();
            return dev;
        }
    }
    return nullptr;
}

QList<qint32> CDataCenter::DeviceIds()
{
    QMutexLocker lock(&m_deviceMutex);
    return m_devices.keys();
}

void CDataCenter::insertDeviceLocked(const DEVICE_INFO& dev)
{
    if (m_devices.contains(dev.ID))
        return; // an id already present keeps its record
    auto* rec = new DEVICE_INFO(dev);
    rec->AddRef();
    m_devices.insert(rec->ID, rec);
    m_deviceIndex.Put(rec->ID, *rec);
}

int CDataCenter::AddDevice(DEVICE_INFO* dev, int /*save*/)
{
    if (!dev)
        return kAddNoGroup;
    GroupInfo group;
    if (GetGroup(dev->OrgID, group) != 0)
        return kAddNoGroup;
    dev->Adress[sizeof dev->Adress - 1] = '\0';
    dev->MAC[sizeof dev->MAC - 1] = '\0';
    const bool macClash = dev->MAC[0] != '\0' && m_userDevFile->FindDevice(dev->MAC);
    bool clash = false;
    if (dev->bIp == 2)
        clash = m_userDevFile->FindDevice(dev->MAC);
    else
        clash = m_userDevFile->FindDeviceEx(dev->Adress, dev->Port) || macClash;
    if (clash)
        return kAddClash;
    DEVICE_INFO copy(*dev);
    if (!m_userDevFile->AddDevice(copy))
        return kAddFileRefused;
    dev->ID = copy.ID;
    {
        QMutexLocker lock(&m_deviceMutex);
        insertDeviceLocked(copy);
    }
    m_userDevFile->SaveSoon();
    return copy.ID;
}

int CDataCenter::CheckDeviceUnique(qint32 id, const DEVICE_INFO* data, DEVICE_INFO* replaced, quint32 edit,
                                   DEVICE_INFO* after)
{
    if (!data)
        return -1;
    // The clashes are those of the device as the edit leaves it.
    DEVICE_INFO candidate(*data);
    if (DEVICE_INFO* stored = GetDevice(id))
    {
        candidate.CopyFrom(*stored);
        stored->Release();
        TakeEditedFields(candidate, *data, edit);
    }
    candidate.Adress[sizeof candidate.Adress - 1] = '\0';
    candidate.MAC[sizeof candidate.MAC - 1] = '\0';
    DEVICE_INFO* other = nullptr;
    bool clash = false;
    if (candidate.bIp == 0 || candidate.bIp == 1)
    {
        other = GetDeviceByAddress(DeviceIndex::AddressKey(candidate));
        clash = other && other->ID != id && (other->bIp == 0 || other->bIp == 1);
    }
    else if (candidate.bIp == 2)
    {
        other = GetDeviceBySerial(candidate.MAC);
        clash = other && other->ID != id;
    }
    else if (candidate.bIp == 3)
    {
        other = GetDeviceByCloudId(candidate.Adress);
        clash = other && other->ID != id;
    }
    if (other)
        other->Release();
    if (clash)
        return -1;
    // The record takes the fields the edit gives, as they were given but for the numbers it leaves
    // out of their domains: once every one is within, the device is in use again. What the edit does
    // not give stays as the record holds it now, also what a login answered since the editor read it.
    DEVICE_INFO before;
    ChangeDevice(
        id,
        [&](DEVICE_INFO& dev)
        {
            const qint32 fac = dev.DevFac;
            TakeEditedFields(dev, candidate, edit);
            // A family outside its domain is not taken (SettleNumbers): the plugin stays.
            if (fac != dev.DevFac && dev.DevFac >= 0 && dev.DevFac < kPluginFamilies)
            {
                // The handles belong to the old plugin, which alone can end those sessions: until
                // the device logs in with the new one, nobody (PTZ, remote configuration, the
                // reconnect timer) may hand them to the new plugin.
                dev.LoginHandle = 0;
                dev.ConfigHandle = 0;
            }
        },
        &before, after);
    if (replaced)
        replaced->CopyFrom(before);
    return 0;
}

int CDataCenter::CompareDevices(const DEVICE_INFO& a, const DEVICE_INFO& b)
{
    if (a.DevFac != b.DevFac)
        return 2;
    if (a.bIp != b.bIp)
        return 1;
    switch (a.bIp)
    {
    case 0:
    case 1:
        if (FieldText(a.Adress) != FieldText(b.Adress) || a.Port != b.Port)
            return 1;
        break;
    case 2:
        if (FieldText(a.MAC) != FieldText(b.MAC))
            return 1;
        break;
    case 3:
        if (FieldText(a.Adress) != FieldText(b.Adress))
            return 1;
        break;
    default:
        break;
    }
    if (FieldText(a.UserName) != FieldText(b.UserName) || FieldText(a.PassWord) != FieldText(b.PassWord))
        return 1;
    return 0;
}

bool CDataCenter::RemoveDevice(qint32 id)
{
    {
        QMutexLocker lock(&m_deviceMutex);
        DEVICE_INFO* dev = m_devices.take(id);
        if (dev)
        {
            m_deviceIndex.Drop(id, *dev);
            dev->TreeItem = nullptr;
            dev->Release();
        }
    }
    PurgeDeviceCaches(id);
    // Written as soon as an add is: a delete left for the periodic save comes back after a kill.
    if (m_userDevFile->RemoveDevice(id) == 0)
        m_userDevFile->SaveSoon();
    return false;
}

void CDataCenter::SaveDevice(qint32 id)
{
    ChangeDevice(id, [](DEVICE_INFO&) {});
}

XMLDeviceInfo& CDataCenter::fieldsFile() const
{
    return m_userDevFile->IsFullMode() ? *m_userDevFile : *m_adminDevFile;
}

namespace
{
// The numbers of a device that its file holds with a domain: the counts and those that pick how
// it is reached.
constexpr quint32 kStoredCounts = NumberTotalChannel | NumberDigitChannel | NumberAlarmChannel;
constexpr quint32 kAllNumbers = kStoredCounts | NumberPort | NumberDevFac | NumberLoginType;

// Takes the numbers of `numbers` (DeviceNumber bits), with their OutOfDomain bits, and the kind
// from `from`.
void HoldNumbers(const DeviceFields& from, DeviceFields& to, quint32 numbers)
{
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (numbers & n.bit)
            to.*n.field = from.*n.field;
    }
    to.OutOfDomain = (to.OutOfDomain & ~numbers) | (from.OutOfDomain & numbers);
    to.DevType = from.DevType;
}
} // namespace

void CDataCenter::fileTakesNumbersLocked(const DEVICE_INFO& held, DEVICE_INFO& next)
{
    DEVICE_INFO now;
    if (m_userDevFile->IsFullMode())
    {
        if (m_userDevFile->ModifyDevice(next.ID, next, &now, false))
            HoldNumbers(now, next, kAllNumbers);
        return;
    }
    m_userDevFile->ModifyDevice(next.ID, next, nullptr, false);
    // Another user's file lists ids alone: the next load takes the counts and the kind, which the
    // device reports of itself, from the administrator's file, which takes them here (the operator's
    // other changes stay with this session, as ever).
    DEVICE_INFO stored;
    if (!m_adminDevFile->ReadDevice(next.ID, stored))
    {
        HoldNumbers(held, next, kStoredCounts);
        return;
    }
    HoldNumbers(next, stored, kStoredCounts);
    if (m_adminDevFile->ModifyDevice(next.ID, stored, &now, false))
        HoldNumbers(now, next, kStoredCounts);
    else
        HoldNumbers(held, next, kStoredCounts);
}

bool CDataCenter::ChangeDevice(qint32 id, const std::function<void(DEVICE_INFO&)>& change,
                               DEVICE_INFO* before, DEVICE_INFO* after, bool saveAtOnce)
{
    {
        QMutexLocker lock(&m_deviceMutex);
        DEVICE_INFO* dev = m_devices.value(id, nullptr);
        if (!dev)
            return false;
        DEVICE_INFO next(*dev);
        change(next);
        next.ID = id;
        if (const quint32 refused = SettleNumbers(*dev, next))
        {
            QStringList names;
            for (const DeviceNumberDomain& n : kDeviceNumberDomains)
            {
                if (refused & n.bit)
                    names << QLatin1String(n.attribute);
            }
            qCWarning(lcData) << "device" << id << "keeps" << names.join(QLatin1Char(' '))
                              << "as it was: the change gives a number outside the domain";
        }
        // File and record change under one lock: the next change of the device waits for both.
        fileTakesNumbersLocked(*dev, next);
        if (before)
            before->CopyFrom(*dev);
        // Threads holding the record read it without the lock: it is written only when the change
        // gives it something new (a save of the record as it is writes nothing into it).
        if (std::memcmp(static_cast<const DeviceFields*>(dev), static_cast<const DeviceFields*>(&next),
                        sizeof(DeviceFields)) != 0)
        {
            m_deviceIndex.Drop(id, *dev);
            dev->CopyFrom(next);
            m_deviceIndex.Put(id, *dev);
        }
        if (after)
            after->CopyFrom(*dev);
    }
    if (m_userDevFile->IsChanged() && saveAtOnce)
        m_userDevFile->Save();
    else if (m_userDevFile->IsChanged())
        m_userDevFile->SaveSoon();
    // The administrator's file runs no writer of its own.
    if (!m_userDevFile->IsFullMode() && m_adminDevFile->IsChanged())
        m_adminDevFile->Save();
    return true;
}

bool CDataCenter::TakeDeviceLoginAnswer(qint32 id, const Dev_Login_Info& info, bool& countsChanged)
{
    DEVICE_INFO before;
    DEVICE_INFO after;
    countsChanged = false;
    if (!ChangeDevice(
            id, [&info](DEVICE_INFO& dev) { TakeLoginAnswer(dev, info); }, &before, &after, false))
        return false;
    countsChanged = after.TotalChannel != before.TotalChannel || after.AlarmChannel != before.AlarmChannel;
    return true;
}

bool CDataCenter::TakeDeviceDdnsAnswer(qint32 id, const QByteArray& address, qint32 port)
{
    if (port < 0 || port > kMaxPort)
        return false;
    return ChangeDevice(
        id,
        [&](DEVICE_INFO& dev)
        {
            CopyTextField(dev.Adress, sizeof dev.Adress, address);
            dev.Port = port;
        },
        nullptr, nullptr, false);
}

QByteArray CDataCenter::StoredDeviceText(qint32 id, const char* attribute)
{
    return fieldsFile().DeviceAttribute(id, attribute);
}

QStringList CDataCenter::NumbersOutOfUse(qint32 id)
{
    quint32 numbers = 0;
    {
        QMutexLocker lock(&m_deviceMutex);
        if (const DEVICE_INFO* dev = m_devices.value(id, nullptr))
            numbers = dev->OutOfDomain;
    }
    return numbers ? fieldsFile().NumberTexts(id, numbers) : QStringList();
}

int CDataCenter::SaveDeviceFile()
{
    return m_userDevFile->Save();
}

bool CDataCenter::IsDeviceFileChanged() const
{
    return m_userDevFile->IsChanged();
}

// ---- Accessors --------------------------------------------------------------------------------

bool CDataCenter::HasAlarmLink(qint32 devId, qint32 channel, qint32 channelType)
{
    // Callers may already hold the alarm-link mutex (it is not recursive): read as they do.
    return m_alarmLink->HasSource(devId, static_cast<qint16>(channel), static_cast<qint16>(channelType));
}

int CDataCenter::SaveAlarmLinks()
{
    const int result = m_alarmLink->Save(userFile("alarmlink.xml").toUtf8().constData());
    if (result != 0)
        qCWarning(lcData) << "alarmlink.xml was not written:" << result;
    return result;
}

void CDataCenter::SetTvWallDecoders(const QList<qint32>& ids)
{
    QMutexLocker lock(&m_tvWallMutex);
    m_tvWallDecoders = ids;
    std::sort(m_tvWallDecoders.begin(), m_tvWallDecoders.end());
}

QList<qint32> CDataCenter::TvWallDecoders() const
{
    QMutexLocker lock(&m_tvWallMutex);
    return m_tvWallDecoders;
}

bool CDataCenter::IsTvWallDecoder(qint32 id) const
{
    QMutexLocker lock(&m_tvWallMutex);
    return id != 0 && m_tvWallDecoders.contains(id);
}

int CDataCenter::GetStorageSettings(StorageSettings& out) const
{
    QMutexLocker lock(&m_settingsMutex);
    out = m_settings.Storage;
    return 0;
}

SystemSettings CDataCenter::SettingsCopy() const
{
    QMutexLocker lock(&m_settingsMutex);
    return m_settings;
}

void CDataCenter::ApplySettings(const std::function<void(SystemSettings&)>& change)
{
    QMutexLocker lock(&m_settingsMutex);
    change(m_settings);
}

QString CDataCenter::userFile(const char* name) const
{
    return m_userFolder + QLatin1Char('/') + QLatin1String(name);
}
