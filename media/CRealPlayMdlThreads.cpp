// The live module's two workers (disk watch with record-file rotation, channel events) and the
// names of live snapshots.
#include "CDataCenter.h"
#include "CInitLanguage.h"
#include "CMyThread.h"
#include "CRealPlayChannel.h"
#include "CRealPlayMdl.h"
#include "MediaFileNames.h"
#include "MediaLog.h"
#include "TextField.h"
#include "Utility.h"
#include "core/WallClock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

void CRealPlayMdl::ChannelEventCallback(int handle, int code, void* user)
{
    if (auto* self = static_cast<CRealPlayMdl*>(user))
        self->QueueChannelEvent(handle, code);
}

void CRealPlayMdl::QueueChannelEvent(int handle, int code)
{
    QMutexLocker lock(&m_eventMutex);
    m_events.push_back({handle, code, 0});
    if (m_eventStop.load())
        return;
    m_eventWake.wakeOne();
    if (!m_eventThread)
    {
        m_eventThread = std::make_unique<CMyThread>();
        m_eventThread->SetThreadFunc(&CRealPlayMdl::ChannelEventThread, this);
        m_eventThread->setObjectName(QStringLiteral("channel events"));
    }
    if (!m_eventThread->isRunning())
        m_eventThread->start(QThread::InheritPriority);
}

bool CRealPlayMdl::ChannelEventThreadRunning() const
{
    QMutexLocker lock(&m_eventMutex);
    return m_eventThread && m_eventThread->isRunning();
}

bool CRealPlayMdl::DiskWatchRunning() const
{
    return m_diskWatch && m_diskWatch->isRunning();
}

bool CRealPlayMdl::SleepUnlessStopping(std::atomic<bool>& flag, int ms)
{
    QMutexLocker lock(&m_sleepMutex);
    if (!flag.load())
        m_sleepWake.wait(&m_sleepMutex, QDeadlineTimer(ms));
    return flag.load();
}

int CRealPlayMdl::ChannelEventThread(void* user)
{
    auto* self = static_cast<CRealPlayMdl*>(user);
    while (!self->m_eventStop.load())
    {
        if (self->ChannelEventPass())
        {
            // At most one event a second.
            if (self->SleepUnlessStopping(self->m_eventStop, kChannelEventMs))
                break;
            continue;
        }
        // Nothing queued: the thread sleeps until a plugin queues an event or the module goes.
        QMutexLocker lock(&self->m_eventMutex);
        WaitCounted(
            self->m_eventWake, self->m_eventMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
            [self] { return !self->m_events.empty() || self->m_eventStop.load(); }, self->m_eventWakes);
    }
    return 0;
}

bool CRealPlayMdl::ChannelEventPass()
{
    ChannelEvent ev{};
    {
        QMutexLocker lock(&m_eventMutex);
        if (m_events.empty())
            return false;
        ev = m_events.front();
        m_events.pop_front();
    }
    if (!((ev.code >= 0 && ev.code <= 6) || ev.code == 8))
        return true;
    const int eventClass = ev.code == 0 || ev.code == 8 ? -2 : -1;
    AppMessage note;
    {
        QMutexLocker lock(&m_mapMutex);
        CRealPlayChannel* channel = nullptr;
        QByteArray key;
        for (auto& [k, c] : m_channels)
            if (c->RealHandle() != 0 && c->RealHandle() == ev.handle)
            {
                channel = c.get();
                key = k;
                break;
            }
        if (!channel)
            return true;
        // The recording is ended and reported before the close, so that its file is indexed
        // and nobody waits for it to stop.
        if (channel->IsRecording() && !StopFailedBurstOf(*channel))
            StopRecordingFor(key, *channel, RECORD_CLOSED_BY_REQUEST);
        channel->CloseVideo(nullptr, 0);
        StoreClosedRecord(key);
        note.nDeviceId = channel->DeviceId();
        note.nParam7 = channel->Channel();
    }
    note.nCode = UI_CHANNEL_EVENT;
    note.nParam1 = 1;
    note.nParam2 = eventClass;
    note.nParam3 = 0;
    SendToUi(note);
    return true;
}

void CRealPlayMdl::StartDiskWatch()
{
    if (DiskWatchRunning() || m_diskWatchThreadOff.load())
        return;
    if (!m_diskWatch)
    {
        m_diskWatch = std::make_unique<CMyThread>();
        m_diskWatch->SetThreadFunc(&CRealPlayMdl::DiskWatchThread, this);
    }
    m_diskWatchStop = false;
    m_diskWatch->start(QThread::InheritPriority);
}

int CRealPlayMdl::DiskWatchThread(void* user)
{
    auto* self = static_cast<CRealPlayMdl*>(user);
    while (!self->m_diskWatchStop.load())
    {
        if (!self->DiskWatchPass(WallClock::NowSecs()))
            break;
        if (self->SleepUnlessStopping(self->m_diskWatchStop,
                                      self->m_roomWanted.load() ? kRoomWaitMs : kDiskWatchMs))
            break;
    }
    return 0;
}

void CRealPlayMdl::StopRecordingFor(const QByteArray& key, CRealPlayChannel& channel, int reason, int detail,
                                    int burstSize)
{
    channel.StopRecord();
    CDataCenter::GetInstance()->SetChannelRecording(QString::fromLatin1(key), false);
    AppMessage note = RecordClosedNote(channel, reason, -1, detail);
    note.nParam5 = burstSize;
    SendToUi(note);
}

namespace
{
bool NoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}
} // namespace

bool CRealPlayMdl::QuotaRefused(int error, const QString& folder, qint64 minFreeMb) const
{
    if (error != EDQUOT)
        return false;
    DiskSpace space;
    return DiskSpaceOf(folder, space) &&
           space.availableBytes / CRecordRoom::kMiB >= m_room.ReserveMiB(minFreeMb, kDiskWatchMs);
}

void CRealPlayMdl::StopFailedRecordings(bool leaveNoRoom, qint64 minFreeMb)
{
    const auto leave = [&](int error, const QString& folder)
    { return leaveNoRoom && NoRoom(error) && !QuotaRefused(error, folder, minFreeMb); };
    // Writes that failed for one cause (one error on one folder) are one burst: the last note of it
    // carries its size, so that the operator is told once, not once per channel.
    std::map<std::pair<int, QString>, std::vector<std::pair<QByteArray, CRealPlayChannel*>>> bursts;
    for (auto& [key, channel] : m_channels)
        if (channel->IsRecording())
            if (const int error = channel->RecordWriteError())
                if (!leave(error, channel->RecordFolder()))
                    bursts[{error, channel->RecordFolder()}].emplace_back(key, channel.get());
    for (const auto& [cause, burst] : bursts)
        StopWriteFailureBurst(cause.first, cause.second, burst);
}

void CRealPlayMdl::StopWriteFailureBurst(int error, const QString& folder,
                                         const std::vector<std::pair<QByteArray, CRealPlayChannel*>>& burst)
{
    // Recordings started together (Record all) do not all fail in one look: those whose failure was
    // already told for the cause end with that burst's word rather than a box of their own.
    const qint64 now = WallClock::NowSecs();
    const auto told = m_writeFailuresTold.find({error, folder});
    const bool open = told != m_writeFailuresTold.end() && now >= told->second.lastFailureSecs &&
                      now - told->second.lastFailureSecs <= kToldFailureOpenSecs;
    std::vector<std::pair<QByteArray, CRealPlayChannel*>> joining;
    std::vector<std::pair<QByteArray, CRealPlayChannel*>> telling;
    for (const auto& entry : burst)
    {
        const auto begun = m_recordingBegun.find(entry.first);
        const bool joins =
            open && (begun == m_recordingBegun.end() || begun->second <= told->second.lastBegun);
        (joins ? joining : telling).push_back(entry);
    }
    if (open && !joining.empty())
        told->second.lastFailureSecs = now;
    const QString cause =
        QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(folder), qt_error_string(error));
    if (!joining.empty())
        qCWarning(lcMedia).noquote() << QStringLiteral(
                                            "recording writes failed in %1: %2 more recordings stopped,"
                                            " as already told")
                                            .arg(cause, QString::number(joining.size()));
    for (const auto& [key, channel] : joining)
        StopRecordingFor(key, *channel, RECORD_CLOSED_WRITE_FAILED, error);
    const int size = int(telling.size());
    if (size == 0)
        return;
    qCWarning(lcMedia).noquote() << QStringLiteral("recording writes failed in %1: %2 recordings stopped")
                                        .arg(cause, QString::number(size));
    m_writeFailuresTold[{error, folder}] = ToldFailure{m_recordingsBegun, now};
    for (int i = 0; i < size; ++i)
        StopRecordingFor(telling[size_t(i)].first, *telling[size_t(i)].second, RECORD_CLOSED_WRITE_FAILED,
                         error, i + 1 == size ? size : 0);
}

bool CRealPlayMdl::StopFailedBurstOf(const CRealPlayChannel& channel)
{
    const int error = channel.IsRecording() ? channel.RecordWriteError() : 0;
    if (error == 0)
        return false;
    // With overwriting on, a write that found no room is not a failure: the disk watch goes on in
    // a new file, and a stop meanwhile only closes the one that ran. A quota's refusal on a disk
    // that reads room is.
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    const QString folder = channel.RecordFolder();
    if (storage.isCover && NoRoom(error) && !QuotaRefused(error, folder, storage.MiniLimitSpace))
        return false;
    std::vector<std::pair<QByteArray, CRealPlayChannel*>> burst;
    for (auto& [key, other] : m_channels)
        if (other->IsRecording() && other->RecordWriteError() == error && other->RecordFolder() == folder)
            burst.emplace_back(key, other.get());
    StopWriteFailureBurst(error, folder, burst);
    return true;
}

bool CRealPlayMdl::GoOnAfterNoRoom(qint64 now, quint64 freeMiB, std::vector<AppMessage>& nextFileFailed)
{
    bool waiting = false;
    for (auto& [key, channel] : m_channels)
    {
        if (!channel->IsRecording() || !NoRoom(channel->RecordWriteError()))
            continue;
        // The file keeps what reached it and is closed whole; the recording goes on in a new one.
        // Without room the new file could not be made, and a new file in the same second would take
        // the closed one's name: it waits for the next look.
        if (freeMiB < kMinFreeMiB || channel->RecordStartTime() >= now)
        {
            waiting = true;
            continue;
        }
        qCInfo(lcMedia) << "a recording write found no room; the recording goes on in a new file";
        RotateRecording(key, *channel, nextFileFailed);
    }
    return waiting;
}

bool CRealPlayMdl::AnyRecording() const
{
    for (const auto& [key, channel] : m_channels)
        if (channel->IsRecording())
            return true;
    return false;
}

bool CRealPlayMdl::MakeRoom(qint64 now, quint64 availableBytes, quint64 reserveBytes, bool full,
                            std::vector<AppMessage>& nextFileFailed)
{
    // Until the clean-up has answered, its ask stands (the note repeats it) and nothing is judged
    // from the time it takes: a slow clean-up is not one that found nothing.
    if (m_room.LastAnswer() == CRecordRoom::Answer::Awaited)
        return true;
    const quint64 shortfall = reserveBytes > availableBytes ? reserveBytes - availableBytes : 1;
    quint64 closedBytes = 0;
    if (m_room.LastAnswer() == CRecordRoom::Answer::NoRoom)
    {
        // The clean-up deletes only closed, indexed recordings, and it found none: a disk that
        // fills before the first file reaches its length. The oldest running files are closed now,
        // indexed, and the clean-up deletes them; their recordings go on in new files. A file begun
        // within this second is left: its next file would take its name.
        struct Running
        {
            int start;
            QByteArray key;
            CRealPlayChannel* channel;
            quint64 bytes;
        };
        std::vector<Running> running;
        quint64 heldBytes = 0;
        for (auto& [key, channel] : m_channels)
        {
            if (!channel->IsRecording() || channel->RecordStartTime() >= now)
                continue;
            const qint64 bytes = channel->RecordBytesSoFar();
            if (bytes <= 0)
                continue;
            running.push_back({channel->RecordStartTime(), key, channel.get(), quint64(bytes)});
            heldBytes += quint64(bytes);
        }
        // Where all the running files hold would not bring the disk back to the room it keeps (others
        // took the rest of it), closing them early would only have their recordings deleted as they
        // are made: they write on into what is left, and once the disk is full, the clean-up having
        // had a look's time for the files closed early before, recording stops.
        if (availableBytes + heldBytes < reserveBytes)
        {
            if (full && m_room.ClosedEarlyBytes() == 0)
                return false;
            running.clear();
        }
        std::sort(running.begin(), running.end(),
                  [](const Running& a, const Running& b)
                  { return std::tie(a.start, a.key) < std::tie(b.start, b.key); });
        // Room for the shortfall and for what the recordings write until the next look.
        const quint64 wanted = shortfall + m_room.BytesPerSecond() * quint64(kDiskWatchMs) / 1000;
        for (const Running& r : running)
        {
            if (closedBytes >= wanted)
                break;
            closedBytes += r.bytes;
            RotateRecording(r.key, *r.channel, nextFileFailed);
        }
        if (closedBytes > 0)
            qCInfo(lcMedia)
                << "the recording disk is short of room and the clean-up found no closed recording"
                   " to delete:"
                << closedBytes << "bytes of the oldest recordings closed early, recording goes on";
    }
    m_room.Ask(closedBytes);
    return true;
}

void CRealPlayMdl::StopRecordingsOnFullDisk()
{
    std::vector<std::pair<QByteArray, CRealPlayChannel*>> recording;
    for (auto& [key, channel] : m_channels)
        if (channel->IsRecording())
            recording.emplace_back(key, channel.get());
    // The last note of the burst carries its size: the operator is told once, when every file of
    // it has been settled, not once per channel.
    const int count = int(recording.size());
    for (int i = 0; i < count; ++i)
        StopRecordingFor(recording[i].first, *recording[i].second, RECORD_CLOSED_DISK_FULL,
                         i + 1 == count ? count : 0);
}

quint64 CRealPlayMdl::BytesWrittenSinceLastLook()
{
    quint64 written = 0;
    std::map<QByteArray, std::pair<QString, qint64>> seen;
    for (auto& [key, channel] : m_channels)
    {
        if (!channel->IsRecording())
            continue;
        const QString file = channel->RecordFileName();
        const qint64 bytes = channel->RecordBytesSoFar();
        const auto last = m_bytesSeen.find(key);
        const qint64 before =
            last != m_bytesSeen.end() && last->second.first == file ? last->second.second : 0;
        if (bytes > before)
            written += quint64(bytes - before);
        seen.emplace(key, std::make_pair(file, bytes));
    }
    m_bytesSeen = std::move(seen);
    return written;
}

quint64 CRealPlayMdl::RecordBytesPerSecond()
{
    QMutexLocker lock(&m_mapMutex);
    return m_room.BytesPerSecond();
}

bool CRealPlayMdl::DiskWatchPass(qint64 now)
{
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    // The file system that holds the recording folder is asked, not a drive letter; its room is what
    // this user can write.
    DiskSpace space;
    const bool measured = DiskSpaceOf(storage.HandleRecordPath, space);
    const quint64 availableBytes = space.availableBytes;
    const quint64 freeMiB = availableBytes / CRecordRoom::kMiB;
    const bool full = !measured || freeMiB < kMinFreeMiB;
    if (full)
        qCDebug(lcMedia, "minimun space");
    const bool stopAll = full && !storage.isCover;
    std::vector<AppMessage> nextFileFailed;
    bool shortOfRoom = false;
    quint64 reserveMiB = kMinFreeMiB;
    int askNumber = 0;
    {
        QMutexLocker lock(&m_mapMutex);
        const quint64 written = BytesWrittenSinceLastLook();
        m_room.Look(now, written, kDiskWatchMs);
        reserveMiB = m_room.ReserveMiB(storage.MiniLimitSpace, kDiskWatchMs);
        // The play library stops writing a file that fails; such a recording is ended here, its
        // file closed and reported, before the disk is judged, so that the operator learns why it
        // stopped. A write that failed for want of room on a disk found full is part of the full
        // disk's burst; with overwriting on it makes room and goes on.
        StopFailedRecordings(stopAll || storage.isCover, storage.MiniLimitSpace);
        if (stopAll)
        {
            StopRecordingsOnFullDisk();
            return false;
        }
        // With overwriting on, room is made before it runs out, and only for recordings that run:
        // the disk counts as short while it has less room than the recordings write until the
        // clean-up has made room again.
        shortOfRoom = storage.isCover && AnyRecording() && (full || freeMiB < reserveMiB);
        if (!shortOfRoom || !measured)
            m_room.NothingAsked();
        else if (!MakeRoom(now, availableBytes, reserveMiB * CRecordRoom::kMiB, full, nextFileFailed))
        {
            qCWarning(lcMedia)
                << "the recording disk is full and nothing can be deleted or closed to make room:"
                   " every recording stops";
            StopRecordingsOnFullDisk();
            m_room.NothingAsked();
            m_roomWanted = false;
            return false;
        }
        askNumber = m_room.AskNumber();
    }
    // After the files closed early, so that the clean-up finds them indexed.
    if (shortOfRoom)
    {
        AppMessage low;
        low.nCode = UI_RECORD_DISK_LOW;
        low.nParam1 = qint32(qMin<quint64>(reserveMiB, quint64(std::numeric_limits<qint32>::max())));
        low.nParam2 = askNumber;
        SendToUi(low);
    }
    const qint64 length = qint64(storage.ManualFileMinutes()) * 60;
    QMutexLocker lock(&m_mapMutex);
    // The next look comes sooner while a recording waits for room, while room is being made from
    // the running files, or while the clean-up's answer is awaited.
    const bool waiting = storage.isCover && GoOnAfterNoRoom(now, measured ? freeMiB : 0, nextFileFailed);
    m_roomWanted = waiting || (shortOfRoom && (full || m_room.ClosedEarlyBytes() > 0 ||
                                               m_room.LastAnswer() == CRecordRoom::Answer::Awaited));
    for (auto& [key, channel] : m_channels)
        // A new file needs room for its start: on a disk without it the file runs on until the
        // clean-up has made room, rather than the recording ending for want of a next file.
        if (channel->IsRecording() && now - channel->RecordStartTime() >= length &&
            !(storage.isCover && full && measured))
            RotateRecording(key, *channel, nextFileFailed);
    SendNextFileFailures(nextFileFailed);
    return true;
}

void CRealPlayMdl::RotateRecording(const QByteArray& key, CRealPlayChannel& channel,
                                   std::vector<AppMessage>& nextFileFailed)
{
    channel.StopRecord();
    // The closed file is described before the next start takes over the channel's record fields,
    // and reported only once it is known whether the recording goes on: a pane must never show
    // REC for a file that did not start.
    AppMessage closed = RecordClosedNote(channel, RECORD_CLOSED_ROTATION);
    QString failedFolder;
    if (channel.StartRecord(-1, &failedFolder))
    {
        SendToUi(closed);
        return;
    }
    CDataCenter::GetInstance()->SetChannelRecording(QString::fromLatin1(key), false);
    if (failedFolder.isEmpty())
        failedFolder = channel.RecordFolder();
    closed.nParam2 = RECORD_CLOSED_NEXT_FILE_FAILED;
    CopyTextField(closed.szText2, failedFolder);
    if (failedFolder != channel.RecordFolder())
        CopyTextField(closed.szText1,
                      QFileInfo(QDir(channel.RecordFolder()), channel.RecordFileName()).absoluteFilePath());
    nextFileFailed.push_back(closed);
}

void CRealPlayMdl::SendNextFileFailures(std::vector<AppMessage>& nextFileFailed)
{
    // One failure of one folder is one burst however many recordings it ended: the last note of the
    // folder carries their number, so that the operator is told once.
    std::map<QString, std::pair<int, int>> burst; // folder: notes in it, notes sent
    for (const AppMessage& note : nextFileFailed)
        ++burst[TextOfField(note.szText2, sizeof note.szText2)].first;
    for (AppMessage& note : nextFileFailed)
    {
        auto& [size, sent] = burst[TextOfField(note.szText2, sizeof note.szText2)];
        note.nParam5 = ++sent == size ? size : 0;
        SendToUi(note);
    }
    nextFileFailed.clear();
}

QString CRealPlayMdl::MakeSnapshotPath(int devId, int channel, int reason, int& captureTime)
{
    QString device;
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
        if (!dev)
            return QString();
        device = QString::fromUtf8(dev->DevName);
        if (device.isEmpty())
            device = QString::fromUtf8(dev->Adress);
        dev->Release();
    }
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    const QString ext = storage.PicBMP == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
    const QDateTime now = WallClock::Now();
    captureTime = int(now.toSecsSinceEpoch());
    QDir().mkpath(storage.PicturePath);
    QString prefix;
    if (reason == kManualSnapshot)
        prefix = QStringLiteral("[RealCapture]");
    else
    {
        const char* key = "Alarm.AlarmSensor";
        if (reason == 2 || reason == 12)
            key = "Alarm.Motion";
        else if (reason == 16)
            key = "Alarm.Shelter";
        else if (reason == 15)
            key = "Alarm.Lost";
        prefix = QLatin1Char('[') + CInitLanguage::GetInstance()->GetText(QString::fromLatin1(key)) +
                 QLatin1Char(']');
    }
    const QString name = FileNameSafe(prefix) + QLatin1Char('[') + FileNameSafe(device) + QLatin1Char('_') +
                         QString::number(channel + 1) + QLatin1Char(']') +
                         now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + ext;
    return storage.PicturePath + QLatin1Char('/') + name;
}
