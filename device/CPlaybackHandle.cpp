/*
 * Runs the playback panes, both for recordings streamed or downloaded from a device and for files
 * decoded locally. Each task gets a request id; its details go into CPlaybackRegistry under that
 * id, and the pane records it as nPlayID. Device work is posted as messages whose answers come
 * back through OnResponse, while local files go straight to the pane's decode channel, whose
 * file-end callback is queued to slot_FileEnd to start the next file. PaneMutex guards the pane
 * records and is taken again by nested calls, so it has to be recursive. m_hookMutex guards only
 * the poster and the window pointer.
 */
#include "CPlaybackHandle.h"

#include "CAppContext.h"
#include "CDataCenter.h"
#include "CDecodeChannel.h"
#include "CDecodeChannelPool.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CPlaybackRegistry.h"
#include "MediaFileNames.h"
#include "TextField.h"
#include "Utility.h"
#include "core/WallClock.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/HubPost.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
QMutex g_playbackInstanceMutex; // guards g_playbackInstance
CPlaybackHandle* g_playbackInstance = nullptr;

// The callers hold PaneMutex for as long as they use the record; the result may be null.
CPlayWndInfo* Pane(int index)
{
    return CAppContext::GetInstance()->PlaybackPane(index);
}

// The mode tells four kinds of task apart, here and again in OnResponse: 0 plays by file, 1 plays
// by time, 2 downloads by file, 3 downloads by time. Modes 0 and 2 have their details among the
// series entries of the registry, 1 and 3 among the net entries.
AppMessage Request(int code, int id, int mode)
{
    AppMessage m;
    m.nCode = code;
    m.nKind = MSG_KIND_REQUEST;
    m.nParam1 = id;
    m.nParam2 = mode;
    return m;
}

// The by-time flag of a file playback: cloud-ID devices without their P2P configuration play
// files as files.
int ByTimeFlag(int devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
        return 1;
    const int flag = (dev->bIp == 3 && dev->P2PConfigFlag == 0) ? 0 : 1;
    dev->Release();
    return flag;
}

// An unknown device counts as having none, which makes the callers' test channel < count false for
// channel 0 and up.
int AudioChannels(int devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
        return 0;
    const int n = dev->AudioChannel;
    dev->Release();
    return n;
}
} // namespace

CPlaybackHandle* CPlaybackHandle::GetInstance()
{
    QMutexLocker lock(&g_playbackInstanceMutex);
    if (!g_playbackInstance)
        g_playbackInstance = new CPlaybackHandle;
    return g_playbackInstance;
}

void CPlaybackHandle::ReleaseInstance()
{
    QMutexLocker lock(&g_playbackInstanceMutex);
    delete g_playbackInstance;
    g_playbackInstance = nullptr;
}

CPlaybackHandle::CPlaybackHandle(QObject* parent) : QObject(parent)
{
}

CPlaybackHandle::~CPlaybackHandle()
{
    // No file-end report may reach a deleted handle.
    for (int i = 0; i < kPaneCount; ++i)
        if (CDecodeChannel* decoder = Decoder(i))
            decoder->SetFileEndCallBack(nullptr, nullptr);
}

void CPlaybackHandle::SetPoster(Poster poster)
{
    QMutexLocker lock(&m_hookMutex);
    m_poster = std::move(poster);
}

void CPlaybackHandle::SetPlaybackDlg(IPlaybackUi* ui)
{
    QMutexLocker lock(&m_hookMutex);
    m_ui = ui;
}

IPlaybackUi* CPlaybackHandle::Ui()
{
    // Stands in while no window is set, so callers need no null check. The lock covers only the
    // read of m_ui; the returned object has to stay alive while the caller uses it.
    static IPlaybackUi none;
    QMutexLocker lock(&m_hookMutex);
    return m_ui ? m_ui : &none;
}

void CPlaybackHandle::Post(AppMessage& msg)
{
    PostThroughHub(m_hookMutex, m_poster, msg);
}

CDecodeChannel* CPlaybackHandle::Decoder(int pane) const
{
    if (pane < 0 || pane >= kPaneCount)
        return nullptr;
    // Panes and decode ports differ by the fixed offset kPortBase. FileEndCallback and EndClip
    // subtract it again to get from a port back to its pane.
    return CDecodeChannelPool::GetInstance()->GetChannel(kPortBase + pane);
}

// The channel that pause, snapshots and clips act on: the linked pane's while the pane is the
// second of a pair.
CDecodeChannel* CPlaybackHandle::ControlDecoder(CPlayWndInfo* pane, int index) const
{
    if (pane && pane->pLinked && !pane->bLinkFirst)
        return Decoder(pane->pLinked->nWndNo);
    return Decoder(index);
}

void CPlaybackHandle::ResetPane(CPlayWndInfo* pane)
{
    if (!pane)
        return;
    // The partner is reached through this pane's link, so it is reset first, while the link is
    // still there.
    if (pane->pLinked)
        pane->pLinked->Reset();
    pane->Reset();
}

void CPlaybackHandle::NotifyActive(int pane)
{
    if (pane == CAppContext::GetInstance()->m_activePlaybackPane.load())
        emit sig_activeWnd(pane);
}

void CPlaybackHandle::QueryRecordFile(int queryId, int flag)
{
    AppMessage m = Request(MSG_QUERY_RECORD, queryId, 0);
    // Here nDeviceId carries the caller's flag, not a device number.
    m.nDeviceId = flag;
    Post(m);
}

int CPlaybackHandle::StartPlaybackByFile(Series_Play_Info_t info)
{
    if (info.fileIndex < 0 || info.fileIndex >= info.files.size())
        return 0;
    // Must come before the pane gets its new id, because the stop finds the running task through
    // the old nPlayID. A bad file index has already returned 0 by now, leaving the pane running.
    StopPane(info.paneIndex);
    info.requestId = CAppContext::GetInstance()->NextRequestId();
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(info.requestId, info);
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        if (CPlayWndInfo* pane = Pane(info.paneIndex))
        {
            const Record_File_Info& file = info.files[info.fileIndex];
            pane->nDevID = info.deviceId;
            pane->nChannel = info.channel;
            pane->nFileSize = file.fileSize;
            pane->nFileFlag = file.recordType;
            pane->nStartTime = file.startTime;
            pane->nEndTime = file.endTime;
            pane->nFileStartTime = file.startTime;
            // Written before the request is posted: OnResponse finds the pane again by play type 2
            // and this id.
            pane->nPlayID = info.requestId;
            // Type 2 is playback from a device, type 3 a local file. Status 1 means playing and 2
            // paused. nPlaybackMode is later copied into the mode word of the pause, seek and
            // speed requests.
            pane->nPlayType = 2;
            pane->nPlayStatus = 1;
            pane->nPlaybackMode = 0;
            // Channels count from 0: with 4 audio channels, 0 to 3 have sound and 4 has not.
            pane->bHasAudio = info.channel < AudioChannels(info.deviceId);
        }
    }
    AppMessage m = Request(MSG_START_PLAYBACK, info.requestId, 0);
    m.nDeviceId = ByTimeFlag(info.deviceId);
    Post(m);
    return info.requestId;
}

int CPlaybackHandle::StartDownloadByFile(Series_Play_Info_t info, const QString& path)
{
    info.requestId = CAppContext::GetInstance()->NextRequestId();
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(info.requestId, info);
    AppMessage m = Request(MSG_START_PLAYBACK, info.requestId, 2);
    // If the path cannot be copied, nothing is posted and the caller gets 0 instead of a request
    // id.
    if (!CopyPathBuffer(path, m.szText1))
        return 0;
    Post(m);
    return info.requestId;
}

int CPlaybackHandle::StartPlaybackByTime(NetPlayInfo info, int flag)
{
    StopPane(info.paneIndex);
    info.requestId = CAppContext::GetInstance()->NextRequestId();
    CPlaybackRegistry::GetInstance()->SetNetPlayInfo(info.requestId, info);
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        if (CPlayWndInfo* pane = Pane(info.paneIndex))
        {
            pane->nDevID = info.deviceId;
            pane->nChannel = info.channel;
            pane->nStartTime = info.rangeStart;
            pane->nEndTime = info.rangeEnd;
            pane->nPlayID = info.requestId;
            pane->nPlayType = 2;
            pane->bTimeBar = true;
            pane->nPlayStatus = 1;
            pane->nPlaybackMode = 1;
            // Cleared by OnResponse when the answer to this start arrives; SetPlayPos sets it
            // again for a seek.
            pane->bPosPending = true;
            pane->bHasAudio = info.channel < AudioChannels(info.deviceId);
            // One entry per second of the day, preset to the value that stands for no recording.
            // It stays that way throughout if the registry holds no query result for this channel.
            std::vector<qint32> bar(kDaySeconds, qint32(0x80808080u));
            RZ_Record_Result_Info found;
            if (CPlaybackRegistry::GetInstance()->FindTaskFor(info.deviceId, info.channel, found))
            {
                const QDateTime start = QDateTime::fromSecsSinceEpoch(info.rangeStart);
                // Entry 0 of the bar is local midnight of the day on which the range starts, so a
                // range that runs into the next day shows only its first day here.
                const qint64 day = start.date().startOfDay().toSecsSinceEpoch();
                OnQueryRecordResult(bar.data(), int(found.entries.size()), found.entries.constData(), day);
            }
            pane->SetRecordPeriods(bar.data());
        }
    }
    qCDebug(lcDevice, "start--netPlayinfo---starttime:%ld-----resetInfotime: %ld\n", long(info.rangeStart),
            long(info.playStart));
    // Counts playbacks by time only. StopNetTimePlayback and a failed start in OnResponse take it
    // down again, neither of them below 0.
    ++m_nRunning;
    AppMessage m = Request(MSG_START_PLAYBACK, info.requestId, 1);
    m.nParam3 = flag;
    Post(m);
    return info.requestId;
}

int CPlaybackHandle::StartDownloadByTime(NetPlayInfo info, const QString& path)
{
    info.requestId = CAppContext::GetInstance()->NextRequestId();
    CPlaybackRegistry::GetInstance()->SetNetPlayInfo(info.requestId, info);
    AppMessage m = Request(MSG_START_PLAYBACK, info.requestId, 3);
    if (!CopyPathBuffer(path, m.szText1))
        return 0;
    Post(m);
    return info.requestId;
}

bool CPlaybackHandle::StopPlayback(int requestId, bool final, int next, int followUpId, bool noFollowUp)
{
    Series_Play_Info_t info;
    const bool known = CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(requestId, info);
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = known ? Pane(info.paneIndex) : nullptr;
    // The pane may have been given to another task since; a stop for an old id must not end the
    // new one.
    if (!pane || pane->nPlayID != requestId)
        return false;
    AppMessage m = Request(MSG_STOP_PLAYBACK, requestId, 0);
    m.nParam3 = noFollowUp ? 1 : 0;
    // OnResponse drops the registry entry only when this word is set. A stop between two files
    // leaves it 0, because the next file goes on under the same request id.
    m.nDeviceId = final ? 1 : 0;
    m.nParam7 = followUpId;
    // The pane numbers travel with the request because the link between the panes may be reset
    // before the answer comes, and OnResponse then still has to reset the buttons of both.
    m.nParam8 = pane->nWndNo;
    m.nParam4 = pane->pLinked ? pane->pLinked->nWndNo : -1;
    Post(m);
    if (final)
    {
        ResetPane(pane);
        return true;
    }
    // With next at -1 the following file is taken, otherwise the one named. In a list of 3 files,
    // index 2 with -1 becomes 3, which is past the end and only resets the pane; next 0 goes back
    // to the first.
    info.fileIndex = next == -1 ? info.fileIndex + 1 : next;
    if (info.fileIndex < 0 || info.fileIndex >= info.files.size())
    {
        ResetPane(pane);
        return true;
    }
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(requestId, info);
    const Record_File_Info& file = info.files[info.fileIndex];
    // A linked partner shows the same file, so both records get its times and size and return to
    // normal speed.
    for (CPlayWndInfo* p : {pane, pane->pLinked})
    {
        if (!p)
            continue;
        p->nSpeed = kNormalSpeed;
        // Not started until the device answers the next file's start: an end still on its way
        // for the file before must not end this one too.
        p->bStarted = false;
        p->nFileSize = file.fileSize;
        p->nFileFlag = file.recordType;
        p->nStartTime = file.startTime;
        p->nEndTime = file.endTime;
        p->nFileStartTime = file.startTime;
    }
    AppMessage start = Request(MSG_START_PLAYBACK, requestId, 0);
    start.nDeviceId = ByTimeFlag(info.deviceId);
    Post(start);
    return true;
}

bool CPlaybackHandle::StopNetTimePlayback(int requestId, int followUpId, bool noFollowUp)
{
    qCDebug(lcDevice, "StopNetTimePlayback");
    NetPlayInfo info;
    const bool known = CPlaybackRegistry::GetInstance()->FindNetPlayInfo(requestId, info);
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = known ? Pane(info.paneIndex) : nullptr;
    if (!pane || pane->nPlayID != requestId)
        return false;
    AppMessage m = Request(MSG_STOP_PLAYBACK, requestId, 1);
    m.nParam3 = noFollowUp ? 1 : 0;
    m.nParam7 = followUpId;
    m.nParam8 = pane->nWndNo;
    m.nParam4 = pane->pLinked ? pane->pLinked->nWndNo : -1;
    Post(m);
    // Done after the message is filled, since that reads the pane number and the link from the
    // record.
    ResetPane(pane);
    if (m_nRunning > 0)
        --m_nRunning;
    return true;
}

void CPlaybackHandle::StopDownload(int requestId)
{
    AppMessage m = Request(MSG_STOP_PLAYBACK, requestId, 2);
    Post(m);
}

void CPlaybackHandle::StopDownloadByTime(int requestId)
{
    AppMessage m = Request(MSG_STOP_PLAYBACK, requestId, 3);
    Post(m);
}

void CPlaybackHandle::PausePlayback(int index)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    if (!pane)
        return;
    if (pane->nPlayType == 2)
    {
        // The button toggles: a paused pane (2) sends 0 to resume, any other sends 1. The new
        // state is recorded at once, without waiting for the device to answer.
        const int pause = pane->nPlayStatus == 2 ? 0 : 1;
        pane->nPlayStatus = pause ? 2 : 1;
        if (pane->pLinked)
            pane->pLinked->nPlayStatus = pane->nPlayStatus;
        AppMessage m = Request(MSG_PAUSE_PLAYBACK, pane->nPlayID, pane->nPlaybackMode);
        m.nDeviceId = pause;
        m.nParam8 = index;
        m.nParam4 = pane->pLinked ? pane->pLinked->nWndNo : -1;
        Post(m);
    }
    else if (pane->nPlayType == 3)
    {
        CDecodeChannel* decoder = ControlDecoder(pane, index);
        // For a local file the decoder acts at once, so the recorded status changes only if it
        // agreed.
        if (!decoder || !decoder->PlayPause(pane->nPlayStatus == 1))
            return;
        pane->nPlayStatus = pane->nPlayStatus == 1 ? 2 : 1;
        if (pane->pLinked)
            pane->pLinked->nPlayStatus = pane->nPlayStatus;
    }
}

void CPlaybackHandle::SetPlayPos(int index, int perMille)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    CDecodeChannel* decoder = Decoder(index);
    if (!pane)
        return;
    if (pane->nPlayType == 2)
    {
        AppMessage m = Request(MSG_SEEK_PLAYBACK, pane->nPlayID, pane->nPlaybackMode);
        m.nDeviceId = 1;
        m.nParam7 = perMille;
        m.nParam8 = index;
        m.nParam4 = -1;
        Post(m);
        pane->bPosPending = true;
        // The playback window measures the quiet time after a seek on the program's one clock.
        pane->nSeekTime = qint32(WallClock::NowSecs());
        if (decoder)
            decoder->SetPlayPos(-1);
    }
    else if (pane->nPlayType == 3 && decoder)
        decoder->SetPlayPos(perMille / 1000.0f);
}

void CPlaybackHandle::SeekTime(int requestId, int time)
{
    // While a list plays, requestId is ignored and the panes that play by time all move to the
    // same moment. Panes playing by file have no net entry in the registry and are skipped.
    if (m_bListPlaying)
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        for (int i = 0; i < kPaneCount; ++i)
        {
            CPlayWndInfo* pane = Pane(i);
            NetPlayInfo info;
            if (!pane || pane->nPlayType != 2 ||
                !CPlaybackRegistry::GetInstance()->FindNetPlayInfo(pane->nPlayID, info))
                continue;
            // The target time goes into the registry entry before the request is posted; the
            // message itself carries only the id.
            info.playStart = time;
            CPlaybackRegistry::GetInstance()->SetNetPlayInfo(pane->nPlayID, info);
            AppMessage m = Request(MSG_SEEK_PLAYBACK, pane->nPlayID, 1);
            m.nDeviceId = 1;
            Post(m);
        }
        return;
    }
    qCDebug(lcDevice, "seektime; ltime:%ld", long(time));
    NetPlayInfo info;
    if (CPlaybackRegistry::GetInstance()->FindNetPlayInfo(requestId, info))
    {
        info.playStart = time;
        CPlaybackRegistry::GetInstance()->SetNetPlayInfo(requestId, info);
    }
    AppMessage m = Request(MSG_SEEK_PLAYBACK, requestId, 1);
    m.nDeviceId = 1;
    Post(m);
}

// Splits a speed into a direction (1 faster, 0 slower) and a number of doublings or halvings
// counted from 1024, not from the current speed. Slowing from 4096 to 2048 therefore sends
// direction 1 with 1 step, and 512 gives direction 0 with 1 step. A speed outside the list returns
// false and leaves both outputs as they were.
bool CPlaybackHandle::SpeedStep(int speed, int& direction, int& steps)
{
    switch (speed)
    {
    case 2048:
        direction = 1;
        steps = 1;
        return true;
    case 4096:
        direction = 1;
        steps = 2;
        return true;
    case 8192:
        direction = 1;
        steps = 3;
        return true;
    case 1024:
        direction = 1;
        steps = 0;
        return true;
    case 512:
        direction = 0;
        steps = 1;
        return true;
    case 256:
        direction = 0;
        steps = 2;
        return true;
    case 128:
        direction = 0;
        steps = 3;
        return true;
    default:
        return false;
    }
}

bool CPlaybackHandle::PlayFast(int index)
{
    return StepSpeed(index, true);
}

bool CPlaybackHandle::PlaySlow(int index)
{
    return StepSpeed(index, false);
}

bool CPlaybackHandle::StepSpeed(int index, bool faster)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    // Speeds stay between 128 and 8192, three halvings below and three doublings above 1024. A
    // paused pane refuses the change.
    if (!pane || (pane->nPlayType != 2 && pane->nPlayType != 3) || pane->nPlayStatus == 2 ||
        (faster ? pane->nSpeed >= 8192 : pane->nSpeed <= 128))
        return false;
    const int speed = faster ? pane->nSpeed * 2 : pane->nSpeed / 2;
    int direction = 0, steps = 0;
    if (pane->nPlayType == 2 && SpeedStep(speed, direction, steps))
    {
        AppMessage m = Request(MSG_PLAYBACK_SPEED, pane->nPlayID, pane->nPlaybackMode);
        m.nParam3 = direction;
        m.nParam7 = steps;
        Post(m);
    }
    // The decoder is stepped for device playback as well, since it shows the stream and has to
    // keep pace with what the device sends.
    if (CDecodeChannel* decoder = Decoder(index))
    {
        if (faster)
            decoder->PlayFast();
        else
            decoder->PlaySlow();
    }
    pane->nSpeed = speed;
    if (pane->pLinked)
        pane->pLinked->nSpeed = speed;
    return true;
}

bool CPlaybackHandle::EnableSound(int index, bool on)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    if (!pane || (pane->nPlayType != 2 && pane->nPlayType != 3))
        return false;
    if (!on)
    {
        // Silences all sound, not just this pane's, but clears the sound mark of this pane alone.
        CSdkManager::GetInstance()->StopAllSound();
        pane->bSound = false;
        return true;
    }
    // Sound stays off while a talk with a device is open.
    if (CAppContext::GetInstance()->m_talkDevice.load() != 0)
        return false;
    CSdkManager::GetInstance()->StopAllSound();
    pane->bSound = true;
    CDecodeChannel* decoder = Decoder(index);
    return decoder && decoder->PlaySound();
}

bool CPlaybackHandle::SetVolume(int index, int level)
{
    CDecodeChannel* decoder = Decoder(index);
    // Maps levels 0 to 10 onto the 16-bit volume range: 10 gives 65530, just under the maximum of
    // 65535.
    return decoder && decoder->SetVolume(level * 6553);
}

int CPlaybackHandle::GetVolume(int index)
{
    CDecodeChannel* decoder = Decoder(index);
    if (!decoder)
        return 1;
    // The division rounds down, so the next line adds 1 to get the level back: level 5 is stored
    // as 32765, gives 4 here and returns 5. The lowest answer is 1, also for a volume of 0.
    const int level = int(quint16(decoder->GetVolume())) * 10 / 65535;
    return level < 10 ? level + 1 : 10;
}

bool CPlaybackHandle::CapturePicture(int index, const QString& path, int pictureType)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CDecodeChannel* decoder = ControlDecoder(Pane(index), index);
    char buffer[kMediaPathBytes];
    return decoder && CopyPathBuffer(path, buffer) && decoder->CatchPic(buffer, pictureType);
}

bool CPlaybackHandle::ClipRecord(int index, const QString& path, int type, bool start)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CDecodeChannel* decoder = ControlDecoder(Pane(index), index);
    if (!decoder)
        return false;
    if (!start)
        return EndClip(*decoder);
    char buffer[kMediaPathBytes];
    if (!CopyPathBuffer(path, buffer))
        return false;
    // Marked before the recording starts and taken back if the start fails, so the mark is already
    // there when the first data is written.
    decoder->SetClipRecording(true);
    if (decoder->StartDataRecord(buffer, type))
    {
        // Filed under the pane of the decoder's own port rather than index: for the second pane of
        // a pair, ControlDecoder returns the partner's channel, and EndClip looks the entry up by
        // port too.
        if (const int at = decoder->Port() - kPortBase; at >= 0 && at < kPaneCount)
        {
            m_clipPath[at] = path;
            // The size right after the start is the header alone; EndClip compares against it.
            m_clipStartBytes[at] = decoder->GetDataRecordBytes();
        }
        return true;
    }
    decoder->SetClipRecording(false);
    return false;
}

bool CPlaybackHandle::EndClip(CDecodeChannel& decoder)
{
    decoder.SetClipRecording(false);
    // A clip holds the pictures shown while it recorded, led by the key picture they need; one to
    // which nothing was written after the header its recording began with (its stream sent nothing
    // it could start from) is of no use to keep. Read before the stop, which may add an index.
    const qint64 held = decoder.GetDataRecordBytes();
    const bool stopped = decoder.StopDataRecord();
    const int at = decoder.Port() - kPortBase;
    if (at < 0 || at >= kPaneCount)
        return stopped;
    // Path and start size are taken out and cleared together, so a second stop finds an empty path
    // and removes nothing.
    const QString path = std::exchange(m_clipPath[at], QString());
    const qint64 began = std::exchange(m_clipStartBytes[at], 0);
    // The size is read again after the stop, so that data written between the first reading and
    // the stop still saves the clip. With a start size of 40, readings of 40 and 40 mean an empty
    // clip; 40 and then 900 keep the file.
    const bool onlyHeader = began >= 0 && held == began && decoder.GetDataRecordBytes() <= held;
    // The window is told only when the file was really removed; a recording that failed to stop is
    // left on disk.
    if (stopped && onlyHeader && !path.isEmpty() && QFile::remove(path))
        Ui()->TellClipHeldNoPicture();
    return stopped;
}

void CPlaybackHandle::DrawSelectRect(int index, int x1, int y1, int x2, int y2)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    CDecodeChannel* decoder = Decoder(index);
    if (pane && decoder && decoder->IsOpen())
        decoder->SetDragRect(reinterpret_cast<QObject*>(pane->pWnd), x1, y1, x2, y2);
}

void CPlaybackHandle::SetDigitalZoom(int index, int x1, int y1, int x2, int y2)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    CDecodeChannel* decoder = Decoder(index);
    if (pane && decoder && decoder->IsOpen())
        decoder->SetZoomRect(reinterpret_cast<QObject*>(pane->pWnd), x1, y1, x2, y2, true);
}

void CPlaybackHandle::StopPane(int index)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* pane = Pane(index);
    if (!pane)
        return;
    // Playback by time is tested first because it shares play type 2 with playback by file but has
    // its details in the other part of the registry. PaneMutex stays held through the stop calls,
    // which lock it again.
    if (pane->nPlayType == 2 && pane->nPlaybackMode == 1)
        StopNetTimePlayback(pane->nPlayID, 0, false);
    else if (pane->nPlayType == 2)
        StopPlayback(pane->nPlayID, true, -1, 0, false);
    else if (pane->nPlayType == 3)
    {
        if (CDecodeChannel* decoder = Decoder(index))
        {
            // The clip is closed while the channel still has its file open, before playback stops.
            if (decoder->IsClipRecording())
                EndClip(*decoder);
            decoder->StopPlay(1);
            decoder->CloseFile();
        }
        ResetPane(pane);
    }
}

void CPlaybackHandle::StopAllPane()
{
    for (int i = 0; i < kPaneCount; ++i)
        StopPane(i);
    m_bListPlaying = false;
}

void CPlaybackHandle::StartPlaybackList(const std::vector<NetPlayInfo>& list)
{
    for (const NetPlayInfo& info : list)
        StartPlaybackByTime(info, 0);
    // From now on SeekTime moves the panes together, until StopAllPane clears the mark.
    // StartPlaybackByTime has already stopped whatever ran in the panes used.
    m_bListPlaying = true;
}

bool CPlaybackHandle::OnPlaybackRequest(Series_Play_Info_t info, bool isNew)
{
    // A new task gets its own id. Otherwise info keeps the id it was registered under, as when
    // slot_FileEnd goes on with the next file or PlayFollowUp starts a waiting one.
    if (isNew)
    {
        info.requestId = CAppContext::GetInstance()->NextRequestId();
        CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(info.requestId, info);
    }
    // The pane is stopped before the file is checked, so a failure below leaves it empty rather
    // than still showing the old recording.
    StopPane(info.paneIndex);
    CDecodeChannel* decoder = Decoder(info.paneIndex);
    if (!decoder || info.fileIndex < 0 || info.fileIndex >= info.files.size())
        return false;
    const Record_File_Info& file = info.files[info.fileIndex];
    const QString path = TextOfField(file.fileName, sizeof file.fileName);
    if (!decoder->OpenFile(info.decodeType, path))
        return false;
    // Records the decode type the channel reports once the file is open, which need not be the one
    // asked for.
    CPlaybackRegistry::GetInstance()->SetItemField(info.requestId, decoder->DecodeType());
    decoder->AddRenderTarget(info.paneSurface, info.paneWindow);
    if (!decoder->StartPlay(info.paneWindow))
        return false;
    decoder->SetFileEndCallBack(&CPlaybackHandle::FileEndCallback, this);
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        if (CPlayWndInfo* pane = Pane(info.paneIndex))
        {
            // Only now does the pane count as playing a local file; slot_FileEnd ignores panes of
            // any other type.
            pane->nPlayType = 3;
            pane->nPlayStatus = 1;
            pane->nPlayID = info.requestId;
            pane->bSound = true;
            pane->nDevID = info.deviceId;
            pane->nChannel = info.channel;
        }
    }
    NotifyActive(info.paneIndex);
    return true;
}

void CPlaybackHandle::FileEndCallback(int32_t port, void* user)
{
    auto* self = static_cast<CPlaybackHandle*>(user);
    if (!self)
        return;
    // The pane records and the decode channel belong to the handle's thread: the library's
    // thread only hands the end over.
    QMetaObject::invokeMethod(self, "slot_FileEnd", Qt::QueuedConnection, Q_ARG(int, port - kPortBase));
}

void CPlaybackHandle::slot_FileEnd(int index)
{
    int requestId = 0;
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        CPlayWndInfo* pane = Pane(index);
        // The report was queued, so the pane may have been stopped or given to a device playback
        // meanwhile.
        if (!pane || pane->nPlayType != 3)
            return;
        requestId = pane->nPlayID;
    }
    Series_Play_Info_t info;
    if (!CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(requestId, info))
        return;
    ++info.fileIndex;
    // The advanced index is stored before the pane stops, so the registry already names the next
    // file.
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(requestId, info);
    // The partner's number is read before StopPane, which resets the link, so that its buttons can
    // be reset as well.
    int linked = -1;
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        if (CPlayWndInfo* pane = Pane(index); pane && pane->pLinked)
            linked = pane->pLinked->nWndNo;
    }
    StopPane(index);
    Ui()->ResetWndBtnStatus(index);
    if (linked >= 0)
        Ui()->ResetWndBtnStatus(linked);
    // After the last file the pane simply stays stopped: in a list of 3, index 2 has become 3
    // here.
    if (info.fileIndex < info.files.size())
        OnPlaybackRequest(info, false);
}

void CPlaybackHandle::OnQueryRecordResult(qint32* timeBar, int count, const Record_File_Info* entries,
                                          qint64 dayStart)
{
    if (!timeBar || !entries)
        return;
    // The day is taken as 86400 seconds from dayStart, and files are cut to it: one from 600
    // seconds before midnight to 30 seconds after paints entries 0 to 29. Where files overlap, the
    // later entry in the list wins.
    const qint64 dayEnd = dayStart + kDaySeconds;
    for (int i = 0; i < count; ++i)
    {
        const quint32 colour = RecordColor(entries[i].recordType);
        if (colour == 0)
            continue;
        // A file covers its seconds from its start up to, not including, its end; one that runs
        // past midnight covers the day's last second too.
        const qint64 s = std::max<qint64>(entries[i].startTime, dayStart);
        const qint64 e = std::min<qint64>(entries[i].endTime, dayEnd);
        if (s >= e)
            continue;
        std::fill(timeBar + (s - dayStart), timeBar + (e - dayStart), qint32(colour));
    }
}

quint32 CPlaybackHandle::RecordColor(int recordType)
{
    // Types 0 and 3 share a colour. No entry may be 0, since the caller takes 0 as having no
    // colour and skips the file.
    static const quint32 table[5] = {0xff00ff00u, 0xffff0000u, 0xffffff00u, 0xff00ff00u, 0xff0000ffu};
    // A type the bar has no colour for paints nothing rather than passing for a normal record.
    return recordType >= 0 && recordType < 5 ? table[recordType] : 0u;
}

void CPlaybackHandle::PlayFollowUp(int followUpId)
{
    Series_Play_Info_t next;
    // Id 0 means there is nothing to follow. The follow-up is a local file task registered
    // beforehand, and it starts under the id it already has.
    if (followUpId != 0 && CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(followUpId, next))
        OnPlaybackRequest(next, false);
}

// Sorts an answer by the code and mode of the saved request, then updates the registry, the panes
// and the window. For starts and stops nParam1 is the request id; what the other words mean
// depends on the request. The return value is 0 in every case.
int CPlaybackHandle::OnResponse(const AppMessage& request, const AppMessage& answer)
{
    const int mode = request.nParam2;
    const int id = request.nParam1;
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    if (request.nCode == MSG_START_PLAYBACK)
    {
        // Downloads have no pane: the window's download status is updated, and a failed start also
        // drops the registry entry. Result -10 is reported as status 4, other failures as 0, a
        // started download as 1.
        if (mode == 2 || mode == 3)
        {
            if (answer.nResult != 0)
            {
                qCDebug(lcDevice, "=================OnStartPlaybackResponse playID:%d\n", id);
                if (mode == 2)
                    registry->EraseSeriesPlayInfo(id);
                else
                    registry->EraseNetPlayInfo(id);
                // The reason goes along: the queue shows it when it gives the task up.
                Ui()->FlushDownLoadStatus(id, answer.nResult == -10 ? 4 : 0, ResultText(answer));
                // A refused start removes only a file it created itself (the playback session
                // does that); a file of that name that was there before is not ours to delete.
            }
            else
            {
                qCDebug(lcDevice, "FFFFFFFFFFFFFF========OnStartPlaybackResponse  playID:%d\n", id);
                Ui()->FlushDownLoadStatus(
                    id, 1, CInitLanguage::GetInstance()->GetText(QStringLiteral("Playback.Down Loading")));
            }
            return 0;
        }
        int paneIndex = -1;
        {
            QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
            for (int i = 0; i < kPaneCount; ++i)
            {
                CPlayWndInfo* pane = Pane(i);
                // Searched by id because the pane may have been stopped or reused while the answer
                // was on its way; then paneIndex stays -1 and no pane is touched.
                if (!pane || pane->nPlayType != 2 || pane->nPlayID != id)
                    continue;
                paneIndex = i;
                pane->bStarted = true;
                if (mode == 1)
                    pane->bPosPending = false;
                // Resets the pane, and its partner if it has one, so a failed start does not leave
                // them marked as playing.
                if (answer.nResult != 0)
                    ResetPane(pane);
                break;
            }
        }
        if (answer.nResult != 0)
        {
            if (mode == 0)
                registry->EraseSeriesPlayInfo(id);
            else
            {
                registry->EraseNetPlayInfo(id);
                if (m_nRunning > 0)
                    --m_nRunning;
            }
        }
        if (paneIndex >= 0)
            NotifyActive(paneIndex);
        return 0;
    }
    if (request.nCode == MSG_STOP_PLAYBACK)
    {
        if (mode == 0 || mode == 1)
        {
            // The numbers come from the saved request, as the pane records were reset when the
            // stop was posted.
            Ui()->ResetWndBtnStatus(request.nParam8);
            if (request.nParam4 >= 0)
                Ui()->ResetWndBtnStatus(request.nParam4);
        }
        // The follow-up waits for this answer, so the new file starts only after the stop has been
        // dealt with. nParam3 set to 1 suppresses it.
        const bool followUp = request.nParam7 != 0 && request.nParam3 == 0;
        if (mode == 0 || mode == 2)
        {
            // Zero marks a stop between two files of a series: the entry is still needed by the
            // start already posted under the same id.
            if (request.nDeviceId)
            {
                registry->EraseSeriesPlayInfo(id);
                if (followUp)
                    PlayFollowUp(request.nParam7);
            }
        }
        else
        {
            registry->EraseNetPlayInfo(id);
            if (followUp)
                PlayFollowUp(request.nParam7);
        }
    }
    return 0;
}
