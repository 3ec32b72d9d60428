/*
 * Plays or downloads one recording held on a device through the plugin for that device, and tells
 * a listener how far it got. A play start claims the pane's decode channel before asking the
 * plugin for a handle; a download start hands the plugin a local file path instead. Plugin threads
 * come back through two static callbacks that look the session up in a registry before touching
 * it: data goes to the decoder, positions go to atomics that the progress thread reads. That
 * thread starts once a handle is held and is stopped before the fields are reset.
 */
#include "CRemotePlayback.h"

#include "CDataCenter.h"
#include "CDecodeChannel.h"
#include "CDecodeChannelPool.h"
#include "CMyThread.h"
#include "LiveObjects.h"
#include "MediaFileNames.h"
#include "MediaLog.h"
#include "Utility.h"
#include "data/DeviceHold.h"
#include "device/bus/CNetSdkInterface.h"
#include "device/bus/CSdkManager.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QSet>
#include <QUrl>

namespace
{
// Sessions that plugin threads may still call back into; see CRealPlayChannel for the scheme.
LiveObjects<CRemotePlayback> g_livePlaybacks;

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}
} // namespace

CRemotePlayback::CRemotePlayback(IPlaybackListener* listener) : m_pListener(listener)
{
    g_livePlaybacks.Add(this);
}

// StopPlayback touches the thread only when a handle is held, so the thread is stopped once more
// here. The object leaves the registry last; from then on a callback carrying this pointer finds
// no match and returns.
CRemotePlayback::~CRemotePlayback()
{
    StopPlayback();
    StopProgressThread();
    g_livePlaybacks.Remove(this);
}

// Back to idle, but the listener, the save path and the thread object stay for the next start.
// Pane -1 makes PaneDecoder return null, so data arriving late is dropped. The open-picture flag
// is cleared too and has to be set again for each download.
void CRemotePlayback::Reset()
{
    m_nMode = 0;
    m_nRequestId = 0;
    m_nHandle = 0;
    m_bDownload = false;
    m_nDevId = 0;
    m_nChannel = 0;
    m_nPaneIndex = -1;
    m_bPaused = false;
    m_nTotal = 0;
    m_nPos = 0;
    m_nFac = 2;
    m_bByTime = false;
    m_nLastProgress = 0;
    m_nLastReport = 0;
    m_nRangeStart = 0;
    m_nRangeEnd = 0;
    m_nLastData = 0;
    m_bEndReported = false;
    m_bOpenPicture = false;
}

bool CRemotePlayback::SetSavePath(const QString& path)
{
    m_strSavePath = path;
    return true;
}

// Playback panes sit above kPlaybackPortBase in the decoder pool: pane 2 is channel 77. A negative
// pane means none is taken.
CDecodeChannel* CRemotePlayback::PaneDecoder(int paneIndex) const
{
    if (paneIndex < 0)
        return nullptr;
    return CDecodeChannelPool::GetInstance()->GetChannel(kPlaybackPortBase + paneIndex);
}

// The stream must be open before play starts. If either step fails, both are undone here, so the
// caller has nothing to clean up.
bool CRemotePlayback::PrepareDecoder(CDecodeChannel* decoder, QObject* surface, quintptr window)
{
    decoder->AddRenderTarget(surface, window);
    if (decoder->OpenStream(m_nFac, false) && decoder->StartPlay(window))
        return true;
    decoder->StopPlay(1);
    decoder->CloseStream();
    return false;
}

void CRemotePlayback::StartProgressThread()
{
    StopProgressThread();
    if (!m_thread)
    {
        m_thread = std::make_unique<CMyThread>();
        m_thread->SetThreadFunc(&CRemotePlayback::ProgressThread, this);
    }
    // Cleared only after the previous run was stopped; a flag left true would end the new loop
    // before its first pass.
    m_bStop = false;
    m_thread->start(QThread::InheritPriority);
}

void CRemotePlayback::StopProgressThread()
{
    if (!m_thread)
        return;
    m_bStop = true;
    {
        // The thread checks m_bStop again under this mutex before it waits. It therefore either
        // sees the flag or is already waiting when the wake comes, and the wake cannot be lost
        // between check and wait.
        QMutexLocker lock(&m_sleepMutex);
        m_sleepWake.wakeAll();
    }
    // The thread sleeps at most a few milliseconds between passes; the bound only guards
    // against a listener that blocks.
    m_thread->StopAndWait(CMyThread::kDestroyWaitMs);
}

// A refused play start leaves the pane's decode channel closed and this object idle.
int CRemotePlayback::AdoptPlayHandle(CDecodeChannel* decoder, int handle, int paneIndex, int rangeStart,
                                     int rangeEnd)
{
    if (handle == 0)
    {
        decoder->StopPlay(1);
        decoder->CloseStream();
        Reset();
        return 0;
    }
    m_nHandle = handle;
    m_nPaneIndex = paneIndex;
    m_nRangeStart = rangeStart;
    m_nRangeEnd = rangeEnd;
    // Started last: the range fields are plain ints that ProgressPass reads without a lock, so
    // they must be written before the thread runs.
    StartProgressThread();
    return handle;
}

// Returns 0 without calling the plugin when the save path does not fit the buffer. The path is
// converted to the local code page for the plugin, while the file check uses the Unicode one.
// Whether the file existed is noted before the start, so that a refused start never deletes a file
// that was there already.
template <class StartCall> int CRemotePlayback::StartDownload(StartCall start)
{
    char path[kMediaPathBytes];
    if (!CopyPathBuffer(m_strSavePath, path))
        return 0;
    char local[kMediaPathBytes];
    Utf8ToAnsi(path, local, sizeof local);
    const bool existed = QFile::exists(m_strSavePath);
    const int handle = start(static_cast<const char*>(local));
    if (handle == 0 && !existed)
        QFile::remove(m_strSavePath); // what a refused start left behind is ours
    if (handle != 0)
    {
        m_nHandle = handle;
        StartProgressThread();
    }
    return handle;
}

CDecodeChannel* CRemotePlayback::ClaimPane(int paneIndex, QObject* surface, quintptr window)
{
    CDecodeChannel* decoder = PaneDecoder(paneIndex);
    if (!decoder || !PrepareDecoder(decoder, surface, window))
        return nullptr;
    // The plugin's data callback may run before the start call returns: it finds the pane already.
    m_nPaneIndex = paneIndex;
    return decoder;
}

int CRemotePlayback::StartByFile(bool download, const Series_Play_Info_t& info, bool byTime,
                                 int positionPerMille)
{
    m_nMode = MODE_PLAY_FILE;
    m_bDownload = download;
    DeviceHold hold(info.deviceId);
    if (!hold.dev)
        return -1;
    m_bByTime = byTime;
    m_nDevId = info.deviceId;
    m_nChannel = info.channel;
    m_nRequestId = info.requestId;
    m_nFac = hold.dev->DevFac;
    const int login = hold.dev->LoginHandle;
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    if (!plugin || info.fileIndex < 0 || info.fileIndex >= info.files.size())
        return 0;
    const Record_File_Info file = info.files[info.fileIndex];
    if (download)
    {
        m_nMode = MODE_DOWNLOAD_FILE;
        return StartDownload(
            [&](const char* local)
            { return plugin->DownLoadByRecordFile(login, m_nChannel, &file, local, &PosCallback, this); });
    }
    CDecodeChannel* decoder = ClaimPane(info.paneIndex, info.paneSurface, info.paneWindow);
    if (!decoder)
        return 0;
    const double f = positionPerMille / 1000.0;
    int handle = 0;
    if (byTime)
    {
        int start = file.startTime;
        const int end = file.endTime;
        // Moves the start into the file's span: for 1000 to 5000 at 250 per mille play begins at
        // 2000. An empty or reversed span is passed on as it is.
        if (start < end)
            start += int((end - start) * f);
        handle = plugin->PlaybackByTime(login, m_nChannel, start, end, &PosCallback, &DataCallback, this,
                                        int(info.paneWindow));
    }
    else
    {
        handle = plugin->PlaybackByRecordFile(login, m_nChannel, &file, &PosCallback, &DataCallback, this);
        // Play by file begins without a position, so the offset is set by a seek: 250 per mille of
        // 8000000 bytes is 2000000. If the seek is refused the play is stopped and counts as a
        // refused start.
        if (handle != 0 && !plugin->SeekPlayBack(handle, -1, int(file.fileSize * f)))
        {
            plugin->StopPlayback(handle);
            handle = 0;
        }
    }
    // The whole file's span is kept even when play began inside it, so that progress is measured
    // against the full recording.
    return AdoptPlayHandle(decoder, handle, info.paneIndex, file.startTime, file.endTime);
}

int CRemotePlayback::StartByTime(bool download, const NetPlayInfo& info)
{
    m_nMode = download ? MODE_DOWNLOAD_TIME : MODE_PLAY_TIME;
    m_bDownload = download;
    DeviceHold hold(info.deviceId);
    if (!hold.dev)
        return -1;
    m_nDevId = info.deviceId;
    m_nChannel = info.channel;
    m_nRequestId = info.requestId;
    m_nFac = hold.dev->DevFac;
    const int login = hold.dev->LoginHandle;
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    if (!plugin)
        return 0;
    if (download)
    {
        return StartDownload(
            [&](const char* local)
            {
                return plugin->DownLoadByTime(login, m_nChannel, info.rangeStart, info.rangeEnd, 0, local,
                                              false, &PosCallback, this, 0);
            });
    }
    CDecodeChannel* decoder = ClaimPane(info.paneIndex, info.paneSurface, info.paneWindow);
    if (!decoder)
        return 0;
    const int handle = plugin->PlaybackByTime(login, m_nChannel, info.playStart, info.rangeEnd, &PosCallback,
                                              &DataCallback, this, int(info.paneWindow));
    return AdoptPlayHandle(decoder, handle, info.paneIndex, info.rangeStart, info.rangeEnd);
}

bool CRemotePlayback::SeekByFile(int positionPerMille, const Series_Play_Info_t& info, bool restart)
{
    if (m_nHandle == 0)
        return false;
    if (restart)
    {
        // Read before StopPlayback, whose Reset clears both; the new start would otherwise always
        // be a play by file.
        const bool byTime = m_bByTime;
        const bool download = m_bDownload;
        StopPlayback();
        return StartByFile(download, info, byTime, positionPerMille) > 0;
    }
    if (info.fileIndex < 0 || info.fileIndex >= info.files.size())
        return false;
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    // Multiplied in 64 bits: 500000000 bytes at 250 per mille make 125000000000 on the way to
    // 125000000, too much for an int.
    const qint64 bytes = qint64(info.files[info.fileIndex].fileSize) * positionPerMille / 1000;
    return plugin && plugin->SeekPlayBack(m_nHandle, -1, int(bytes));
}

bool CRemotePlayback::SeekByTime(const NetPlayInfo& info, bool restart)
{
    if (m_nHandle == 0)
        return false;
    if (restart)
    {
        const bool download = m_bDownload;
        StopPlayback();
        return StartByTime(download, info) > 0;
    }
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    if (!plugin || !plugin->SeekPlayBack(m_nHandle, info.playStart, -1))
        return false;
    // After a reported end ProgressPass stays silent; clearing the flag lets progress be reported
    // again from the new position.
    m_bEndReported = false;
    return true;
}

bool CRemotePlayback::PausePlayback()
{
    qCDebug(lcMedia, "=======PausePlayback,wndNo %d,%d", m_nPaneIndex.load(), int(m_bPaused.load()));
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    if (m_nHandle == 0 || !plugin)
        return false;
    const bool pause = !m_bPaused;
    qCDebug(lcMedia, "=======pChannel->Pause  %d", int(pause));
    const bool ok = plugin->PausePlayback(m_nHandle, pause);
    // Flipped only once the plugin agreed, so a refused request leaves the next call asking for
    // the same change.
    if (ok)
        m_bPaused = pause;
    if (m_bDownload || !ok)
    {
        qCDebug(lcMedia, "=======PausePlayback errorpInterFace->PausePlayback  %d", m_nPaneIndex.load());
        return ok;
    }
    CDecodeChannel* decoder = PaneDecoder(m_nPaneIndex);
    const bool paused = decoder && decoder->PlayPause(pause);
    if (!paused)
        qCDebug(lcMedia, "Pause error  %d", m_nPaneIndex.load());
    return paused;
}

namespace
{
QMutex g_openerMutex; // guards g_opener
CRemotePlayback::PictureOpener g_opener;

void OpenPicture(const QString& path)
{
    CRemotePlayback::PictureOpener opener;
    {
        QMutexLocker lock(&g_openerMutex);
        // Copied under the lock and called outside it, so an opener may take its time or call
        // SetPictureOpener itself without a deadlock.
        opener = g_opener;
    }
    if (opener)
        opener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
} // namespace

void CRemotePlayback::SetPictureOpener(PictureOpener opener)
{
    QMutexLocker lock(&g_openerMutex);
    g_opener = std::move(opener);
}

bool CRemotePlayback::StopPlayback()
{
    qCDebug(lcMedia, "---in----stop playback--\n");
    if (m_nHandle != 0)
    {
        qCDebug(lcMedia, "stop playback--\n");
        // Stopped first, because its passes read the handle, mode and range that Reset is about to
        // clear.
        StopProgressThread();
        CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
        if (m_bDownload)
        {
            if (plugin)
                plugin->StopDownLoad(m_nHandle);
            if (m_bOpenPicture)
                OpenPicture(m_strSavePath);
        }
        else
        {
            if (plugin)
                plugin->StopPlayback(m_nHandle);
            // Closed after the plugin was told to stop, so that the source of the data ends before
            // the channel it feeds.
            if (CDecodeChannel* decoder = PaneDecoder(m_nPaneIndex))
            {
                decoder->StopPlay(1);
                decoder->CloseStream();
            }
        }
    }
    Reset();
    return true;
}

bool CRemotePlayback::PlaybackControl(int a, int b)
{
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    return m_nHandle != 0 && plugin && plugin->PlaybackControl(m_nHandle, a, b);
}

void CRemotePlayback::Report(int event, int value)
{
    if (m_pListener)
        m_pListener->OnPlaybackEvent(event, this, value);
}

void CRemotePlayback::OnDownloadPos(int total, int position)
{
    if (!m_pListener)
        return;
    m_nLastData = int(Now());
    int p = 0;
    // Position -1 is the plugin's word that the transfer ended. It counts as complete, and zeroing
    // m_nLastData switches off the stall and idle checks in ProgressPass. Otherwise 300 of 1200
    // gives 250; kFinished lies far above 1000, so a full count is not mistaken for the end.
    if (position == -1)
    {
        p = kFinished;
        position = total;
        m_nLastData = 0;
    }
    else if (total != 0)
        p = int(double(position) / double(total) * 1000.0);
    m_nTotal = total;
    m_nPos = position;
    // For a play only the end is reported from here; its running progress comes from the decoder's
    // clock in ProgressPass.
    if (m_bDownload || p == kFinished)
    {
        qCDebug(lcMedia) << "-----download-pose callback----" << p << "downsize" << position << "totalsize"
                         << total;
        m_nLastProgress = p;
        Report(EVENT_PROGRESS, p);
    }
}

int CRemotePlayback::OnPlaybackData(int dataType, const char* data, int length)
{
    m_nLastData = int(Now());
    // A download has no pane to feed; its data only refreshes the time of last arrival.
    CDecodeChannel* decoder = m_bDownload ? nullptr : PaneDecoder(m_nPaneIndex);
    if (!decoder || !decoder->IsOpen())
        return 0;
    return decoder->InputData(reinterpret_cast<const uint8_t*>(data), length, dataType) ? 1 : 0;
}

void CRemotePlayback::PosCallback(int, int total, int position, void* user)
{
    LiveObjects<CRemotePlayback>::Reader live(g_livePlaybacks);
    auto* self = static_cast<CRemotePlayback*>(user);
    // The user pointer is only compared until the registry confirms it, as the session may be gone
    // already. The reader stays in scope until the handler has returned.
    if (live.Contains(self))
        self->OnDownloadPos(total, position);
}

int CRemotePlayback::DataCallback(int, int dataType, const char* data, int length, void* user)
{
    LiveObjects<CRemotePlayback>::Reader live(g_livePlaybacks);
    auto* self = static_cast<CRemotePlayback*>(user);
    if (!live.Contains(self))
        return 0;
    return self->OnPlaybackData(dataType, data, length);
}

qint64 CRemotePlayback::PlayTime() const
{
    CDecodeChannel* decoder = PaneDecoder(m_nPaneIndex);
    if (!decoder || !decoder->IsOpen())
        return 0;
    qint32 fields[6] = {};
    int returned = 0;
    if (!decoder->QueryInfo(PLAYAPI_INFO_FRAME_TIME, fields, int(sizeof fields), returned))
        return 0;
    // A frame time not filled in has a zero year, month or day and counts as unknown. Hour, minute
    // and second are not tested, since zero is valid there.
    if (fields[0] <= 1970 || fields[1] == 0 || fields[2] == 0)
        return 0;
    DateFields d;
    d.year = fields[0];
    d.month = fields[1];
    d.day = fields[2];
    d.hour = fields[3];
    d.minute = fields[4];
    d.second = fields[5];
    return FieldsToTime(d);
}

bool CRemotePlayback::ProgressPass(qint64 now)
{
    if (m_nHandle == 0 || !m_pListener)
        return false;
    // Time is in whole seconds, so this limits reports to one a second although passes run every
    // few milliseconds.
    if (now - m_nLastReport < 1)
        return false;
    const int lastData = m_nLastData.load();
    const int total = m_nTotal.load();
    // With the last data at 100 the first stall report comes at 130. At 900 of 1000 it is
    // EVENT_STALLED with 0, at 1000 of 1000 EVENT_PROGRESS with kFinished. A download whose total
    // is still 0 is not judged.
    if (lastData != 0 && total != 0 && now - lastData > kStallSeconds && m_bDownload)
    {
        // Only a download that got everything, or that the plugin ended, is finished; one that
        // stopped short is stalled however far it came.
        const int event = StalledDownloadEvent(m_nPos.load(), total);
        Report(event, event == EVENT_PROGRESS ? kFinished : 0);
        m_nLastReport = now; // repeated once a second while it holds
        return true;
    }
    if (m_bDownload || m_bPaused || m_bEndReported)
        return false;
    if (m_nRangeStart == 0 || m_nRangeEnd == 0 || m_nRangeStart >= m_nRangeEnd)
        return false;
    const qint64 t = PlayTime();
    if (t == 0)
        return false;
    // The last frame may lie short of the range end, so silence also ends a play: more than 10
    // seconds anywhere, or more than 6 within 3 seconds of the end. For an end of 5000 and last
    // data at 100, a position of 4998 is idle from 107, one of 4000 from 111.
    const bool idle = lastData != 0 && (now - lastData > 10 || (now - lastData > 6 && t + 3 >= m_nRangeEnd));
    int value = 0;
    bool final = false;
    // A play by time reports the position itself in seconds, and its end as the range end rather
    // than kFinished.
    if (m_nMode == MODE_PLAY_TIME)
    {
        value = int(t);
        if (idle || t >= m_nRangeEnd)
            value = m_nRangeEnd;
        final = value == m_nRangeEnd;
    }
    else
    {
        // A play by file reports per mille of the range: 2000 within 1000 to 5000 gives 250.
        // Division rounds down, so before the end the value stays at 999 or less.
        if (t <= m_nRangeStart)
            value = 0;
        else if (t >= m_nRangeEnd)
            value = kFinished;
        else
            value = int((t - m_nRangeStart) * 1000 / (m_nRangeEnd - m_nRangeStart));
        if (idle)
            value = kFinished;
        final = value == kFinished;
    }
    // Set before the report, so that a seek the listener makes in response can clear it without
    // being overwritten afterwards.
    if (final)
        m_bEndReported = true;
    m_nLastProgress = value;
    Report(EVENT_PROGRESS, value);
    m_nLastReport = now;
    return true;
}

int CRemotePlayback::ProgressThread(void* user)
{
    auto* self = static_cast<CRemotePlayback*>(user);
    while (!self->m_bStop.load())
    {
        // After a report the next pass follows at once, but the one-second limit makes it return
        // false and the thread sleeps.
        if (self->ProgressPass(Now()))
            continue;
        QMutexLocker lock(&self->m_sleepMutex);
        if (!self->m_bStop.load())
            self->m_sleepWake.wait(&self->m_sleepMutex, QDeadlineTimer(5));
    }
    return 0;
}
