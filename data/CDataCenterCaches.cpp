// Per-device and per-channel caches of the data centre; each under its own mutex for one call.
#include "CDataCenter.h"
#include "DataRecords.h"

#include "XmlFile.h"
#include "core/CInitLanguage.h"

#include <QMutexLocker>

#include <cstring>

namespace
{
// The device part of a channel key "dev:chan", compared as text.
bool keyOfDevice(const QString& key, const QString& dev)
{
    // The whole text before the first colon must match, so device 1 owns "1:5" but not "12:5",
    // which a plain prefix test would also accept. A key without a colon belongs to no device.
    const int colon = key.indexOf(QLatin1Char(':'));
    return colon >= 0 && QStringView(key).left(colon) == dev;
}

QString channelText(const RZ_CHANNELNAME_ENTRY& e)
{
    return QString::fromStdString(FieldText(e.name));
}
} // namespace

// A device with no stored status reads as 0, the same as one whose status was set to 0.
qint32 CDataCenter::GetDeviceStatus(qint32 devId)
{
    QMutexLocker lock(&m_statusMutex);
    return m_status.value(devId, 0);
}

void CDataCenter::SetDeviceStatus(qint32 devId, qint32 status)
{
    QMutexLocker lock(&m_statusMutex);
    m_status.insert(devId, status);
}

void CDataCenter::EraseDeviceStatus(qint32 devId)
{
    QMutexLocker lock(&m_statusMutex);
    m_status.remove(devId);
}

int CDataCenter::SetTalkFormats(qint32 devId, const Kavo_TalkFormatTable& table)
{
    // The table is copied so that the count can be clamped before it is stored: -3 becomes 0, and
    // a count above the table's room becomes KAVO_TALK_FORMAT_MAX. GetTalkParam relies on this
    // when it loops up to the count without a bound of its own.
    Kavo_TalkFormatTable copy = table;
    // A device's count is used only within the table's room.
    copy.count = qBound(0, copy.count, KAVO_TALK_FORMAT_MAX);
    QMutexLocker lock(&m_talkMutex);
    m_talkFormats.insert(devId, copy);
    return 0;
}

int CDataCenter::GetTalkFormats(qint32 devId, Kavo_TalkFormatTable& out)
{
    QMutexLocker lock(&m_talkMutex);
    auto it = m_talkFormats.constFind(devId);
    if (it == m_talkFormats.constEnd())
        return -1;
    out = *it;
    return 0;
}

// Looks for the format with the wanted encode type and falls back to the device's first format
// when none matches. Both cases return 0, so a caller that needs an exact match must compare
// encodeType in the result. -1 means a null out, no table for the device or an empty one.
int CDataCenter::GetTalkParam(qint32 devId, qint32 encodeType, TalkParam* out)
{
    if (!out)
        return -1;
    QMutexLocker lock(&m_talkMutex);
    auto it = m_talkFormats.constFind(devId);
    if (it == m_talkFormats.constEnd() || it->count <= 0)
        return -1;
    for (int i = 0; i < it->count; ++i)
        if (it->formats[i].encodeType == encodeType)
        {
            *out = it->formats[i];
            return 0;
        }
    *out = it->formats[0];
    return 0;
}

int CDataCenter::SetChannelConfig(qint32 devId, const RZ_CHANNELNAME_CFG* block)
{
    if (!block)
        return -1;
    QMutexLocker lock(&m_channelNameMutex);
    m_channelNames.insert(devId, *block);
    return 0;
}

int CDataCenter::GetChannelConfig(qint32 devId, RZ_CHANNELNAME_CFG* out)
{
    if (!out)
        return -1;
    QMutexLocker lock(&m_channelNameMutex);
    auto it = m_channelNames.constFind(devId);
    if (it == m_channelNames.constEnd())
        return -1;
    *out = *it;
    return 0;
}

QString CDataCenter::ChannelDisplayName(qint32 devId, int channel)
{
    // The inner block releases the mutex before the language text is looked up. Channels count
    // from 0 but are shown from 1: without a stored name, channel 0 gets the translated word
    // followed by 1. An empty stored name takes the same fallback.
    QString name;
    {
        QMutexLocker lock(&m_channelNameMutex);
        auto it = m_channelNames.constFind(devId);
        // Channels beyond the block's 32 entries have no stored name.
        if (it != m_channelNames.constEnd() && channel >= 0 && channel < KAVO_MAX_CHANNELS)
            name = channelText(it->entries[channel]);
    }
    if (name.isEmpty())
        name = QStringLiteral("%1%2")
                   .arg(CInitLanguage::GetInstance()->GetText(QStringLiteral("Playback.Channel")))
                   .arg(channel + 1);
    return name;
}

QString CDataCenter::ChannelFullName(qint32 devId, int channel)
{
    QString device;
    {
        // GetDevice hands the record out with a reference added, so it must be released on every
        // path once it is non-null. The name is taken before Release, as the record may not be
        // used after it.
        DEVICE_INFO* dev = GetDevice(devId);
        if (!dev)
            return QString();
        device = DeviceDisplayName(*dev);
        dev->Release();
    }
    return QStringLiteral("%1:%2").arg(device, ChannelDisplayName(devId, channel));
}

bool CDataCenter::GetStringKeyedRecord(const QString& key, OpenChannelRecord& out)
{
    QMutexLocker lock(&m_openChannelMutex);
    auto it = m_openChannels.constFind(key);
    if (it == m_openChannels.constEnd())
        return false;
    out = *it;
    return true;
}

void CDataCenter::SetStringKeyedRecord(const QString& key, const OpenChannelRecord& rec)
{
    QMutexLocker lock(&m_openChannelMutex);
    m_openChannels.insert(key, rec);
}

// Overwrites the records the device already has, all with the same values; it adds no key, so a
// device without open channels is left without any.
void CDataCenter::UpdateStringKeyedRecords(qint32 devId, const OpenChannelRecord& rec)
{
    const QString dev = QString::number(devId);
    QMutexLocker lock(&m_openChannelMutex);
    for (auto it = m_openChannels.begin(); it != m_openChannels.end(); ++it)
        if (keyOfDevice(it.key(), dev))
            *it = rec;
}

bool CDataCenter::IsChannelRecording(const QString& key)
{
    QMutexLocker lock(&m_recordingMutex);
    return m_recording.value(key, false);
}

int CDataCenter::SetChannelRecording(const QString& key, bool recording)
{
    QMutexLocker lock(&m_recordingMutex);
    // A stopped channel stays in the map with the value false, so the presence of a key does not
    // mean that the channel records.
    m_recording.insert(key, recording);
    return 0;
}

bool CDataCenter::AnyChannelRecording()
{
    QMutexLocker lock(&m_recordingMutex);
    for (const bool recording : std::as_const(m_recording))
        if (recording)
            return true;
    return false;
}

// Starts the calling thread's walk over a snapshot of the keys, dropping any walk that thread had
// not finished. The flag is read at each step, not taken from the snapshot, and stopped channels
// are reported too, so callers must check it.
int CDataCenter::FirstRecordingChannel(bool& recording, QString& key)
{
    QMutexLocker lock(&m_recordingMutex);
    m_recordingWalks.Start(m_recording.keys());
    QString k;
    while (m_recordingWalks.Next(k))
    {
        auto it = m_recording.constFind(k);
        if (it != m_recording.constEnd())
        {
            key = k;
            recording = *it;
            return 0;
        }
    }
    return -1;
}

int CDataCenter::NextRecordingChannel(bool& recording, QString& key)
{
    QMutexLocker lock(&m_recordingMutex);
    QString k;
    // Keys that are no longer in the map are skipped. On -1 the walk is over and forgotten, and
    // both outputs keep their earlier values.
    while (m_recordingWalks.Next(k))
    {
        auto it = m_recording.constFind(k);
        if (it != m_recording.constEnd())
        {
            key = k;
            recording = *it;
            return 0;
        }
    }
    return -1;
}

int CDataCenter::GetChannelPtzParams(const QString& key, ChannelPtzParams& out)
{
    QMutexLocker lock(&m_ptzActivityMutex);
    auto it = m_ptzActivity.constFind(key);
    if (it == m_ptzActivity.constEnd())
        return -1;
    out = *it;
    return 0;
}

int CDataCenter::SetChannelPtzParams(const QString& key, const ChannelPtzParams& rec)
{
    QMutexLocker lock(&m_ptzActivityMutex);
    m_ptzActivity.insert(key, rec);
    return 0;
}

// Each mutex is released before the next is taken, so no lock order arises with other code, but
// another thread can see the device partly purged.
void CDataCenter::PurgeDeviceCaches(qint32 devId)
{
    EraseDeviceStatus(devId);
    {
        QMutexLocker lock(&m_talkMutex);
        m_talkFormats.remove(devId);
    }
    {
        QMutexLocker lock(&m_channelNameMutex);
        m_channelNames.remove(devId);
    }
    const QString dev = QString::number(devId);
    QMutexLocker lock(&m_openChannelMutex);
    // The loop header has no increment because erase already returns the iterator after the
    // removed entry.
    for (auto it = m_openChannels.begin(); it != m_openChannels.end();)
        it = keyOfDevice(it.key(), dev) ? m_openChannels.erase(it) : std::next(it);
}

qint32 CDataCenter::GetOnlineDeviceEntry(qint32 devId)
{
    // The result is also 0 when the status is 2 but the map has no entry, so callers cannot tell
    // the two cases apart.
    if (GetDeviceStatus(devId) != 2)
        return 0;
    return m_screenDiv.value(devId, 0);
}

int CDataCenter::GetAddressRecord(int a, int b, void* out276)
{
    if (!out276)
        return -1;
    // The colon keeps the two numbers apart: 1 and 23 give "1:23", while 12 and 3 give "12:3".
    auto it = m_addressRecords.constFind(QStringLiteral("%1:%2").arg(a).arg(b));
    if (it == m_addressRecords.constEnd())
        return -1;
    // The caller's buffer must have room for kAddressRecordSize bytes; SetAddressRecord stores
    // exactly that many.
    std::memcpy(out276, it->constData(), kAddressRecordSize);
    return 0;
}

void CDataCenter::SetAddressRecord(int a, int b, const void* rec276)
{
    if (!rec276)
        return;
    // The explicit size makes QByteArray copy the full record, zero bytes included, so the caller
    // may reuse its buffer afterwards.
    m_addressRecords.insert(QStringLiteral("%1:%2").arg(a).arg(b),
                            QByteArray(static_cast<const char*>(rec276), kAddressRecordSize));
}
