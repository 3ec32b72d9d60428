// Live snapshots taken from the video: at once when the channel has shown a picture, otherwise
// from its first decoded picture. An alarm asks for its picture together with the open of the
// channel, before the stream has brought anything to decode; such a snapshot waits, on a thread of
// its own so that the module goes on serving its requests, for at most the snapshot wait.
#include "CDataCenter.h"
#include "CMyThread.h"
#include "CRealPlayChannel.h"
#include "CRealPlayMdl.h"
#include "MediaFileNames.h"
#include "MediaLog.h"

#include <QFile>

#include <algorithm>
#include <iterator>

int CRealPlayMdl::SnapshotNow(const WaitingSnapshot& shot, QString& path, int& captureTime)
{
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(Key(shot.devId, shot.channel));
    if (!channel || channel->RealHandle() == 0)
        return SNAPSHOT_NO_VIDEO;
    if (!channel->HasPicture())
        return kSnapshotWaiting;
    const QString named = MakeSnapshotPath(shot.devId, shot.channel, shot.reason, captureTime);
    if (named.isEmpty())
        return SNAPSHOT_NO_DEVICE;
    // Names go by the second: a second picture of the channel within it (two alarms, an alarm and
    // the operator) gets a name of its own rather than writing over the first.
    path = CreateFreshFile(named);
    if (path.isEmpty())
    {
        path = named;
        return SNAPSHOT_NOT_WRITTEN;
    }
    // Once the clean-up has answered, a disk still without room is full, unless a picture that
    // asked with this one took the room made.
    const bool mayAskRoom = shot.roomAsk == 0 || (shot.roomMade && shot.roomTaken);
    const int result = CatchPicture(*channel, path, shot.pictureType, mayAskRoom);
    if (result != 0)
        QFile::remove(path); // the file made for this picture, which it does not hold
    return result;
}

void CRealPlayMdl::TakeSnapshot(int devId, int channel, int reason, int pictureType)
{
    WaitingSnapshot shot{devId, channel, reason, pictureType, QDeadlineTimer(m_snapshotWaitMs.load())};
    QString path;
    int captureTime = 0;
    const int result = SnapshotNow(shot, path, captureTime);
    if (result == kSnapshotWantsRoom)
        AskRoomFor(shot);
    if (result == kSnapshotWaiting || result == kSnapshotWantsRoom)
        QueueSnapshot(shot);
    else
        ReportSnapshot(result, devId, channel, reason, captureTime, path);
}

void CRealPlayMdl::AskRoomFor(WaitingSnapshot& shot)
{
    shot.roomAnswered = false;
    shot.roomMade = false;
    shot.roomTaken = false;
    {
        QMutexLocker lock(&m_snapshotMutex);
        if (m_pictureAskStands != 0)
        {
            shot.roomAsk = m_pictureAskStands;
            return;
        }
        shot.roomAsk = m_pictureAskStands = ++m_pictureRoomAsks;
    }
    AppMessage ask;
    ask.nCode = UI_RECORD_DISK_LOW;
    ask.nParam1 = qint32(kMinFreeMiB);
    ask.nParam2 = shot.roomAsk;
    ask.nParam3 = kRoomForPicture;
    SendToUi(ask);
}

void CRealPlayMdl::QueueSnapshot(const WaitingSnapshot& shot)
{
    QMutexLocker lock(&m_snapshotMutex);
    if (m_snapshotStop.load())
        return;
    m_snapshots.push_back(shot);
    if (m_snapshotWorker)
        return;
    if (!m_snapshotThread)
    {
        m_snapshotThread = std::make_unique<CMyThread>();
        m_snapshotThread->SetThreadFunc(&CRealPlayMdl::SnapshotThread, this);
    }
    else
    {
        // The last run decided to end under this mutex and takes it no more: let it finish.
        m_snapshotThread->wait(QDeadlineTimer(CMyThread::kDestroyWaitMs));
    }
    m_snapshotWorker = true;
    m_snapshotThread->start(QThread::InheritPriority);
}

int CRealPlayMdl::WaitingSnapshots() const
{
    QMutexLocker lock(&m_snapshotMutex);
    return int(m_snapshots.size());
}

int CRealPlayMdl::SnapshotThread(void* user)
{
    auto* self = static_cast<CRealPlayMdl*>(user);
    while (self->SnapshotPass())
    {
        if (self->SleepUnlessStopping(self->m_snapshotStop, kSnapshotPollMs))
            break;
    }
    return 0;
}

bool CRealPlayMdl::SnapshotPass()
{
    std::vector<WaitingSnapshot> shots;
    {
        QMutexLocker lock(&m_snapshotMutex);
        if (m_snapshotStop.load() || m_snapshots.empty())
        {
            m_snapshotWorker = false; // decided under the mutex: the next snapshot starts a new run
            return false;
        }
        shots.swap(m_snapshots);
    }
    std::vector<WaitingSnapshot> still;
    for (WaitingSnapshot& shot : shots)
    {
        if (shot.roomAsk != 0)
        {
            QMutexLocker lock(&m_snapshotMutex);
            const auto answered = m_roomAnswered.find(shot.roomAsk);
            if (!shot.roomAnswered)
            {
                // Waits for the clean-up's answer, not for a time: it may be held by the start-up
                // scan.
                shot.roomAnswered = answered != m_roomAnswered.end() || m_snapshotStop.load();
                shot.roomMade = answered != m_roomAnswered.end() && answered->second.made;
                if (!shot.roomAnswered)
                {
                    still.push_back(shot);
                    continue;
                }
            }
            shot.roomTaken = answered != m_roomAnswered.end() && answered->second.taken;
        }
        QString path;
        int captureTime = 0;
        int result = SnapshotNow(shot, path, captureTime);
        if (result == 0 && shot.roomAsk != 0)
        {
            QMutexLocker lock(&m_snapshotMutex);
            if (const auto answered = m_roomAnswered.find(shot.roomAsk); answered != m_roomAnswered.end())
                answered->second.taken = true;
        }
        if (result == kSnapshotWantsRoom)
        {
            AskRoomFor(shot);
            still.push_back(shot);
            continue;
        }
        if (result == kSnapshotWaiting)
        {
            if (!shot.deadline.hasExpired())
            {
                still.push_back(shot);
                continue;
            }
            qCWarning(lcMedia, "no picture of %d:%d within %d ms: snapshot not taken", shot.devId,
                      shot.channel, m_snapshotWaitMs.load());
            result = SNAPSHOT_NO_PICTURE;
        }
        ReportSnapshot(result, shot.devId, shot.channel, shot.reason, captureTime, path);
    }
    QMutexLocker lock(&m_snapshotMutex);
    // Those that still wait are older than any queued meanwhile.
    m_snapshots.insert(m_snapshots.begin(), still.begin(), still.end());
    // An answer is kept while a snapshot of its ask waits (one that joined it may be queued after
    // this look began).
    for (auto it = m_roomAnswered.begin(); it != m_roomAnswered.end();)
    {
        const int number = it->first;
        const bool held = std::any_of(m_snapshots.begin(), m_snapshots.end(),
                                      [number](const WaitingSnapshot& s) { return s.roomAsk == number; });
        it = held ? std::next(it) : m_roomAnswered.erase(it);
    }
    return true;
}
