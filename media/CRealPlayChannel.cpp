/*
 * Carries one live stream from a device plugin into a decode channel borrowed from the pool.
 * OpenVideo finds a port, prepares the decoder and then starts the plugin stream; packets come
 * back through RealDataCallback and OnRealData into that decoder. The port number ties the parts
 * together, as most operations look the decoder up by it and do nothing useful when there is none.
 * Recording, sound, colour and snapshots all work on that same decoder. A complete close returns
 * the port and clears the stream state, so a stream type must be set again before the next open.
 */
#include "CRealPlayChannel.h"

#include "CDataCenter.h"
#include "CDecodeChannel.h"
#include "CDecodeChannelPool.h"
#include "LiveObjects.h"
#include "MediaFileNames.h"
#include "MediaLog.h"
#include "core/WallClock.h"
#include "data/DeviceHold.h"
#include "device/bus/CNetSdkInterface.h"
#include "device/bus/CSdkManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>

namespace
{
// Live channels that plugin stream threads may still reach. A callback looks its user value up
// here under the read lock and feeds the data while holding it; the destructor takes the write
// lock to leave the set, so a late packet never reaches a deleted channel.
LiveObjects<CRealPlayChannel> g_liveChannels;

} // namespace

CRealPlayChannel::CRealPlayChannel(int devId, int channel) : m_nDevId(devId), m_nChannel(channel)
{
    // Registered before OpenVideo can hand this pointer to a plugin; a callback for an object that
    // is not in the set is dropped.
    g_liveChannels.Add(this);
}

CRealPlayChannel::~CRealPlayChannel()
{
    // Handle 0 means no stream runs. Otherwise the null pane asks for the complete close, whatever
    // panes are still attached.
    if (m_nRealHandle != 0)
        CloseVideo(nullptr, 0);
    g_liveChannels.Remove(this);
}

// Looked up anew for each use, since the port changes with every open and close. The pool owns the
// decoder, and callers must expect null.
CDecodeChannel* CRealPlayChannel::Decoder() const
{
    return CDecodeChannelPool::GetInstance()->GetChannel(m_nport.load());
}

// After Reset m_nFac is 0, which is also a number that plugins are asked for under, so a plugin
// found here does not show that the channel is open. m_nRealHandle tells that.
CNetSdkInterface* CRealPlayChannel::Plugin() const
{
    return CSdkManager::GetInstance()->GetNetSdk(m_nFac);
}

// The record name, folder, times and byte count are left alone, so they can still be read after
// the stream has closed.
void CRealPlayChannel::Reset()
{
    m_nRealHandle = 0;
    m_nStreamType = 0;
    m_bRecording = false;
    m_nport = -1;
    m_nFac = 0;
    m_nLoginHandle = 0;
}

void CRealPlayChannel::FreePortAndReset()
{
    // The port is handed back with state 1 before Reset overwrites its number with -1. The decoder
    // has to be closed by then, as the port may be given out again.
    const int port = m_nport.load();
    if (port >= 0)
        CDecodeChannelPool::GetInstance()->SetPortState(port, 1);
    Reset();
}

int CRealPlayChannel::OpenVideo(QObject* pane, quintptr nativeWnd, int)
{
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    int port = -1;
    if (pool->FindFreePort(port) != 0)
        return kOpenFailed;
    m_nport = port;
    {
        // The device is held only while two values are copied, not during the plugin call below.
        DeviceHold hold(m_nDevId);
        if (!hold.dev)
        {
            Reset();
            return kOpenFailed;
        }
        m_nFac = hold.dev->DevFac;
        m_nLoginHandle = hold.dev->LoginHandle;
    }
    CNetSdkInterface* plugin = Plugin();
    CDecodeChannel* decoder = Decoder();
    if (!plugin || !decoder)
    {
        Reset();
        return kOpenFailed;
    }
    decoder->AddRenderTarget(pane, nativeWnd);
    // The decoder is opened before the plugin starts the stream, because packets may arrive on the
    // stream thread before StartRealPlay returns.
    if (!decoder->OpenStream(m_nFac, true) || !decoder->StartPlay(nativeWnd))
    {
        decoder->CloseStream();
        decoder->StopPlay(1);
        Reset();
        return kOpenFailed;
    }
    int error = 0;
    const int handle = plugin->StartRealPlay(m_nLoginHandle, m_nChannel, m_nStreamType,
                                             &CRealPlayChannel::RealDataCallback, this, &error);
    // Only this failure passes on the plugin's own error code; the earlier ones give kOpenFailed.
    if (handle == 0)
    {
        decoder->CloseStream();
        decoder->StopPlay(1);
        Reset();
        return error;
    }
    qCDebug(lcMedia, "OpenVideo+++++++++++++++++++++++++++++++++++++++++++++++++ %d", handle);
    m_nRealHandle = handle;
    // This method marks the port as taken (state 0) only once everything has succeeded, which is
    // why its failure paths call Reset and not FreePortAndReset.
    pool->SetPortState(port, 0);
    return 0;
}

int CRealPlayChannel::CloseVideo(QObject* pane, quintptr nativeWnd)
{
    qCDebug(lcMedia, "CloseVideo----------------------%d", m_nRealHandle);
    CDecodeChannel* decoder = Decoder();
    CNetSdkInterface* plugin = Plugin();
    if (pane)
    {
        if (!decoder)
            return 0;
        // With three panes attached, removing one returns 2 and the stream runs on for the others.
        // Only a count of 0 goes on to stop it.
        const int left = decoder->RemoveRenderTarget(pane, nativeWnd);
        if (left != 0)
            return left;
        if (plugin)
        {
            // The source is stopped first, then the decoder it feeds.
            plugin->StopRealPlay(m_nRealHandle, m_nLoginHandle, m_nChannel);
            decoder->StopPlay(1);
            decoder->CloseStream();
        }
    }
    else
    {
        if (plugin)
        {
            plugin->StopRealPlay(m_nRealHandle, m_nLoginHandle, m_nChannel);
            if (decoder)
            {
                decoder->StopPlay(1);
                decoder->CloseStream();
                decoder->RemoveAllRenderTargets();
            }
        }
        else if (decoder)
        {
            // Without its plugin the stream cannot be asked to stop, but the decode channel is
            // still ours: leave no pane attached to a port that is handed out again.
            decoder->StopPlay(1);
            decoder->CloseStream();
        }
    }
    FreePortAndReset();
    return 0;
}

// Swaps the stream under an open decoder: the port, the panes and a running recording stay in
// place when the new stream starts. If it does not start, the channel is closed completely.
int CRealPlayChannel::SwitchStream()
{
    CNetSdkInterface* plugin = Plugin();
    if (!plugin)
        return 0;
    plugin->StopRealPlay(m_nRealHandle, m_nLoginHandle, m_nChannel);
    // Type 1 becomes 2 and anything else becomes 1, so a channel opened with type 0 goes 0, 1, 2,
    // 1.
    m_nStreamType = m_nStreamType == 1 ? 2 : 1;
    int error = 0;
    const int handle = plugin->StartRealPlay(m_nLoginHandle, m_nChannel, m_nStreamType,
                                             &CRealPlayChannel::RealDataCallback, this, &error);
    if (handle != 0)
    {
        qCDebug(lcMedia, "OpenVideo+++++++++++++++++++++++++++++++++++++++++++++++++ %d", handle);
        m_nRealHandle = handle;
        return 0;
    }
    if (CDecodeChannel* decoder = Decoder())
    {
        // The recording is ended while the decoder is still open, so its stop time and byte count
        // are kept. Later it would be missed, because Reset clears the flag.
        if (m_bRecording)
            StopRecordAt(decoder);
        decoder->CloseStream();
        decoder->StopPlay(1);
        decoder->RemoveAllRenderTargets();
    }
    m_nRealHandle = 0;
    FreePortAndReset();
    return error;
}

void CRealPlayChannel::AddWnd(QObject* pane, quintptr nativeWnd)
{
    CDecodeChannel* decoder = Decoder();
    // A pane is attached only to an open decoder; before OpenVideo has succeeded or after a close
    // the call has no effect.
    if (decoder && decoder->IsOpen())
        decoder->AddRenderTarget(pane, nativeWnd);
}

// Either pane may be null, which makes this a plain add or a plain remove. The number of panes
// left is not looked at, so taking away the last pane here does not stop the stream; CloseVideo
// does that.
void CRealPlayChannel::ReplaceWnd(QObject* oldPane, QObject* newPane)
{
    qCDebug(lcMedia, "-----m_nport:%d--old:%lld new:%lld\n", m_nport.load(), qlonglong(quintptr(oldPane)),
            qlonglong(quintptr(newPane)));
    CDecodeChannel* decoder = Decoder();
    if (!decoder)
        return;
    if (oldPane)
        decoder->RemoveRenderTarget(oldPane, 0);
    if (newPane)
        decoder->AddRenderTarget(newPane, 0);
}

bool CRealPlayChannel::SetColor(int brightness, int contrast, int saturation, int hue)
{
    CDecodeChannel* decoder = Decoder();
    return decoder && decoder->IsOpen() && decoder->SetColor(brightness, contrast, saturation, hue);
}

bool CRealPlayChannel::GetColor(int& brightness, int& contrast, int& saturation, int& hue)
{
    CDecodeChannel* decoder = Decoder();
    return decoder && decoder->IsOpen() && decoder->GetColor(brightness, contrast, saturation, hue);
}

bool CRealPlayChannel::CatchPic(const char* path, int pictureType)
{
    CDecodeChannel* decoder = Decoder();
    return decoder && decoder->CatchPic(path, pictureType);
}

bool CRealPlayChannel::HasPicture() const
{
    CDecodeChannel* decoder = Decoder();
    return m_nRealHandle != 0 && decoder && decoder->HasPicture();
}

bool CRealPlayChannel::OpenSound(int flag)
{
    CDecodeChannel* decoder = Decoder();
    if (!decoder || !decoder->PlaySound())
        return false;
    // Playing the sound locally is enough for other values of m_nFac or a non-zero flag. For 0 and
    // 0 the plugin must also be told to send audio, and its answer decides the result.
    if (flag == 0 && m_nFac == 0)
    {
        CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(0);
        return plugin && plugin->AudioEnableSend(m_nRealHandle, true);
    }
    return true;
}

bool CRealPlayChannel::CloseSound()
{
    if (m_nFac != 0)
        return false;
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(0);
    return plugin && plugin->AudioEnableSend(m_nRealHandle, false);
}

QString CRealPlayChannel::RecordFileName(int fac, const QString& devName, int channel, qint64 when,
                                         int recordFileType)
{
    return LiveRecordFileName(fac, devName, channel, when, recordFileType);
}

bool CRealPlayChannel::StartRecord(int recordFileType, QString* failedFolder)
{
    // Stored before any check, so the type stays even if this start fails, and a later call with
    // -1 uses it.
    if (recordFileType != -1)
        m_nRecordFileType = recordFileType;
    // The disk watch compares the start with its clock to rotate the file: both read the one clock.
    const qint64 now = WallClock::NowSecs();
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    const QString folder = storage.HandleRecordPath;
    // Without a record folder there is nowhere to record; the name alone would land in the
    // working folder or the root.
    if (folder.isEmpty() || !QDir().mkpath(folder))
    {
        if (failedFolder)
            *failedFolder = folder;
        m_bRecording = false;
        return false;
    }
    QString name;
    {
        // The device is needed only for the name, so the hold ends before the decoder and the
        // files are touched.
        DeviceHold hold(m_nDevId);
        if (!hold.dev)
        {
            m_bRecording = false;
            return false;
        }
        name = RecordFileName(hold.dev->DevFac, QString::fromUtf8(hold.dev->DevName), m_nChannel, now,
                              m_nRecordFileType);
    }
    CDecodeChannel* decoder = Decoder();
    if (!decoder)
    {
        m_bRecording = false;
        return false;
    }
    // A name that already holds a file (the recording this channel closed within the same second, an
    // hour that a clock set back repeats) is not written over: the new recording takes a numbered name.
    QString made;
    if (const QString wanted = folder + QLatin1Char('/') + name; QFileInfo(wanted).isFile())
    {
        // CreateFreshFile leaves a real file behind to reserve the name. Each failure after this
        // point has to remove it, or an empty recording would stay in the folder.
        made = CreateFreshFile(wanted);
        if (made.isEmpty())
        {
            if (failedFolder)
                *failedFolder = folder;
            m_bRecording = false;
            return false;
        }
        name = QFileInfo(made).fileName();
    }
    char path[kMediaPathBytes];
    // The path must fit the fixed buffer. If it does not, the start fails without naming a folder,
    // since the folder is not the cause.
    if (!CopyPathBuffer(folder + QLatin1Char('/') + name, path))
    {
        if (!made.isEmpty())
            QFile::remove(made);
        m_bRecording = false;
        return false;
    }
    m_bRecording = decoder->StartDataRecord(path, m_nRecordFileType);
    if (!m_bRecording && !made.isEmpty())
        QFile::remove(made);
    if (m_bRecording)
    {
        // The details are replaced only after the library has accepted the file, so a failed start
        // keeps those of the previous recording. The byte count is -1 until StopRecordAt fills it.
        m_nRecordBytes = -1;
        m_strRecordFile = name;
        m_strRecordFolder = folder;
        m_nRecordStart = int(now);
    }
    else if (failedFolder)
        *failedFolder = folder;
    return m_bRecording;
}

int CRealPlayChannel::RecordWriteError() const
{
    CDecodeChannel* decoder = Decoder();
    return m_bRecording && decoder ? decoder->GetDataRecordError() : 0;
}

qint64 CRealPlayChannel::RecordBytesSoFar() const
{
    CDecodeChannel* decoder = Decoder();
    const qint64 bytes = m_bRecording && decoder ? decoder->GetDataRecordBytes() : 0;
    // A negative count means the library does not tell; it is reported as 0.
    return bytes > 0 ? bytes : 0;
}

void CRealPlayChannel::StopRecordAt(CDecodeChannel* decoder)
{
    m_bRecording = false;
    m_nRecordStop = int(WallClock::NowSecs());
    // What the library wrote is taken from the library, not from the file, which may lie in a folder
    // that can no longer be read. It is taken just before the stop, while the library still has the
    // recording, and again after it: the closed file's length, where the library tells it, is the
    // exact one (an AVI file's index included, a buffer that failed to reach the disk left out).
    const qint64 before = decoder->GetDataRecordBytes();
    decoder->StopDataRecord();
    const qint64 closed = decoder->GetDataRecordBytes();
    // If 4096 was read before the stop and 5120 after it, 5120 is kept; if the second reading is
    // -1, 4096 is. When both are negative the count stays negative, meaning unknown.
    m_nRecordBytes = closed >= 0 ? closed : before;
}

void CRealPlayChannel::StopRecord()
{
    if (CDecodeChannel* decoder = Decoder())
        StopRecordAt(decoder);
}

void CRealPlayChannel::DrawSelectRect(QObject* pane, int x1, int y1, int x2, int y2)
{
    CDecodeChannel* decoder = Decoder();
    if (decoder && decoder->IsOpen())
        decoder->SetDragRect(pane, x1, y1, x2, y2);
}

void CRealPlayChannel::SetDigitalZoom(QObject* pane, int x1, int y1, int x2, int y2, bool enable)
{
    CDecodeChannel* decoder = Decoder();
    if (decoder && decoder->IsOpen())
        decoder->SetZoomRect(pane, x1, y1, x2, y2, enable);
}

bool CRealPlayChannel::SetVolume(int volume)
{
    CDecodeChannel* decoder = Decoder();
    // Spreads 0 to 10 over the 16-bit range of the library: 5 becomes 32765 and 10 becomes 65530,
    // just below 65535.
    return decoder && decoder->SetVolume(volume * 6553);
}

bool CRealPlayChannel::GetVolume(int& volume)
{
    CDecodeChannel* decoder = Decoder();
    if (!decoder)
        return false;
    // The division rounds down, so a level written by SetVolume lands one step low and the next
    // line adds it back: 32765 * 10 / 65535 gives 4, reported as 5. A full 65535 gives 10 and is
    // not raised further.
    const int level = int(quint16(decoder->GetVolume())) * 10 / 65535;
    volume = level < 10 ? level + 1 : 10;
    return true;
}

bool CRealPlayChannel::CapturePicture(int type, const char* path, QObject* pane, quintptr nativeWnd)
{
    CDecodeChannel* decoder = Decoder();
    if (!decoder)
        return false;
    // Type 2 maps to format 1, type 3 to format 2 and any other type to 0. The block carries both
    // numbers, the format at offset 0 and the type itself at offset 8.
    const qint32 format = type == 2 ? 1 : type == 3 ? 2 : 0;
    if (pane && nativeWnd)
        decoder->AddRenderTarget(pane, nativeWnd);
    alignas(8) unsigned char block[1044] = {};
    const qint32 t = type;
    std::memcpy(block, &format, 4);
    std::memcpy(block + 8, &t, 4);
    // At most 256 bytes are copied to offset 20, ending by offset 276 of 1044. The block starts
    // zeroed, so the path is always terminated, even when it is cut.
    if (path)
        std::memcpy(block + 20, path, strnlen(path, 256));
    // Both calls pass addresses inside this local block, which exists only until the method
    // returns.
    decoder->SetParam(10, intptr_t(block));
    decoder->SetParam(11, intptr_t(block + 12));
    return true;
}

int CRealPlayChannel::GetWndCount()
{
    CDecodeChannel* decoder = Decoder();
    return decoder ? decoder->GetRenderTargetCount() : 0;
}

bool CRealPlayChannel::HasWnd(QObject* pane)
{
    CDecodeChannel* decoder = Decoder();
    return decoder && decoder->HasRenderTarget(pane);
}

int CRealPlayChannel::RealDataCallback(int, int dataType, const char* data, int length, void* user)
{
    if (!user)
        return 0;
    // The reader lives until the return below, so the destructor cannot finish removing the
    // channel while OnRealData still runs.
    LiveObjects<CRealPlayChannel>::Reader live(g_liveChannels);
    auto* channel = static_cast<CRealPlayChannel*>(user);
    // The pointer is only compared with the set here; it must not be dereferenced before this
    // check has passed.
    if (!live.Contains(channel))
        return 0;
    return channel->OnRealData(dataType, data, length);
}

int CRealPlayChannel::OnRealData(int dataType, const char* data, int length)
{
    // Runs on the plugin's stream thread, so the port is read once from the atomic. Without a
    // decoder the packet is dropped but answered with 1, like accepted data; 0 means that
    // InputData refused it.
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(m_nport.load());
    if (!decoder)
        return 1;
    return decoder->InputData(reinterpret_cast<const uint8_t*>(data), length, dataType) ? 1 : 0;
}
