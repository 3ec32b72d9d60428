/*
 * Turns messages from the user interface into calls on live channels kept in m_channels under
 * "device:channel" keys. HandleRequest and HandleNotify pick a handler by message code; the
 * handler takes m_mapMutex, looks its channel up with Find, acts on it and answers with Respond or
 * a notification through SendToUi. Opening, closing and switching also keep the open-channel
 * record in CDataCenter in step with the map. A recording must be stopped and reported before its
 * channel leaves the map, because the report is read from the channel. The destructor ends the
 * workers before it clears the channels.
 */
#include "CRealPlayMdl.h"

#include "CDataCenter.h"
#include "CMyThread.h"
#include "CRealPlayChannel.h"
#include "MediaFileNames.h"
#include "MediaLog.h"
#include "OpenChannelLock.h"
#include "TextField.h"
#include "Utility.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstring>

namespace
{
QString StoreKey(const QByteArray& key)
{
    return QString::fromLatin1(key);
}

QObject* PaneOf(qintptr value)
{
    return reinterpret_cast<QObject*>(value);
}

// Reads a point that travels in binary form in a message's text field: the first eight bytes are
// two 32-bit integers in the machine's own byte order, x then y. Zero bytes are ordinary data
// here, so string functions must not touch the field. The memcpy avoids an unaligned read.
void CornerOf(const char* text, int& x, int& y)
{
    qint32 v[2];
    std::memcpy(v, text, sizeof v);
    x = v[0];
    y = v[1];
}

// Joins a worker that takes `guard` for its work: the thread is taken out under the mutex (whose
// owner then starts no other), and waited for without it.
void JoinWorkerOutside(QMutex& guard, std::unique_ptr<CMyThread>& worker)
{
    // Declared outside the locked block so that the worker is waited for and destroyed with the
    // mutex free; a worker blocked on `guard` could otherwise never finish.
    std::unique_ptr<CMyThread> taken;
    {
        QMutexLocker lock(&guard);
        taken = std::move(worker);
    }
    if (taken)
        taken->StopAndWait(CMyThread::kDestroyWaitMs);
}
} // namespace

// Builds the key shared by m_channels and, through StoreKey, the stored records. The colon keeps
// pairs apart: device 1 with channel 12 gives "1:12", device 11 with channel 2 gives "11:2".
QByteArray CRealPlayMdl::Key(int devId, int channel)
{
    return QByteArray::number(devId) + ':' + QByteArray::number(channel);
}

void CRealPlayMdl::RegisterFactory()
{
    CLogicMdl::SetDefaultFactory(MODULE_REALPLAY, [](CProcessBase* hub) { return new CRealPlayMdl(hub); });
}

CRealPlayMdl::CRealPlayMdl(CProcessBase* hub) : CProcessBase(hub, false)
{
    // Each plugin is given this object as its callback's user pointer, so the destructor has to
    // withdraw the registration while the object still exists.
    for (CNetSdkInterface* plugin : CSdkManager::GetInstance()->NetSdkList())
        plugin->SetMessageCallback(MSG_CALLBACK_CHANNEL_EVENT, reinterpret_cast<void*>(&ChannelEventCallback),
                                   this);
}

CRealPlayMdl::~CRealPlayMdl()
{
    Stop(CLogicMdl::kStopTimeoutMs);
    // No plugin may queue an event for a module that is going away.
    for (CNetSdkInterface* plugin : CSdkManager::GetInstance()->NetSdkList())
        plugin->SetMessageCallback(MSG_CALLBACK_CHANNEL_EVENT, nullptr, nullptr);
    // The stop flags are set before any wake, so that a worker woken below already finds its flag
    // set.
    m_diskWatchStop = true;
    m_eventStop = true;
    m_snapshotStop = true;
    {
        // Waking with the mutex held closes the gap between a worker's test of its flag and its
        // wait: a worker that does both under this mutex cannot miss the wake.
        QMutexLocker lock(&m_sleepMutex);
        m_sleepWake.wakeAll();
    }
    {
        QMutexLocker lock(&m_eventMutex);
        m_eventWake.wakeAll();
    }
    if (m_diskWatch)
        m_diskWatch->StopAndWait(CMyThread::kDestroyWaitMs);
    // Snapshots still waiting for a picture go with the module. The stop flags keep QueueSnapshot
    // and QueueChannelEvent from starting their threads again; each thread takes its mutex for
    // every look, so the waits do not hold it.
    JoinWorkerOutside(m_snapshotMutex, m_snapshotThread);
    JoinWorkerOutside(m_eventMutex, m_eventThread);
    // Taken only after the workers have ended. A worker may need this mutex to finish its last
    // pass, and waiting for it with the mutex held would block both threads.
    QMutexLocker lock(&m_mapMutex);
    for (auto& [key, channel] : m_channels)
    {
        // A recording still running ends here with its file closed by the play library.
        if (channel->IsRecording())
            channel->StopRecord();
    }
    m_channels.clear();
}

// The caller holds m_mapMutex. The returned pointer is owned by the map and is good only until the
// entry is erased or the mutex is released.
CRealPlayChannel* CRealPlayMdl::Find(const QByteArray& key)
{
    auto it = m_channels.find(key);
    return it == m_channels.end() ? nullptr : it->second.get();
}

// Sets the message kind itself, so callers fill in only the code, the ids and the parameters.
void CRealPlayMdl::SendToUi(AppMessage& msg)
{
    msg.nKind = MSG_KIND_NOTIFY;
    ModuleMessage out(msg, MODULE_REALPLAY, MODULE_UI);
    SendMessage(out);
}

void CRealPlayMdl::Respond(const ModuleMessage& request, int result)
{
    ModuleMessage response;
    MakeResponse(request, response, result);
    SendMessage(response);
}

void CRealPlayMdl::CloseRecording(CRealPlayChannel& channel, int reason)
{
    if (!channel.IsRecording())
        return;
    // For a stop by request, StopFailedBurstOf goes first: when it returns true it has ended this
    // recording and dealt with its report, and a second report here would tell the operator twice.
    if (reason == RECORD_CLOSED_BY_REQUEST && StopFailedBurstOf(channel))
        return;
    // Stopped before it is reported, because the note takes its stop time and byte count from the
    // channel.
    channel.StopRecord();
    ReportRecordClosed(channel, reason);
}

void CRealPlayMdl::ReportRecordClosed(const CRealPlayChannel& channel, int reason, int stopTime, int detail)
{
    AppMessage m = RecordClosedNote(channel, reason, stopTime, detail);
    SendToUi(m);
}

AppMessage CRealPlayMdl::RecordClosedNote(const CRealPlayChannel& channel, int reason, int stopTime,
                                          int detail)
{
    AppMessage m;
    m.nCode = UI_RECORD_FILE_CLOSED;
    m.nDeviceId = channel.DeviceId();
    m.nParam1 = channel.Channel();
    m.nParam2 = reason;
    m.nParam3 = detail;
    m.nParam7 = channel.RecordStartTime();
    // A negative stopTime, the default, means the channel's own stop time; 0 and above are used as
    // given.
    m.nParam8 = stopTime >= 0 ? stopTime : channel.RecordStopTime();
    SetClosedRecordBytes(m, channel.RecordBytes());
    CopyTextField(m.szText1, channel.RecordFileName());
    CopyTextField(m.szText2, channel.RecordFolder());
    return m;
}

int CRealPlayMdl::CatchPicture(CRealPlayChannel& channel, const QString& path, int pictureType,
                               bool mayAskRoom)
{
    // A picture needs room on the picture folder's own file system; without it the capture fails as
    // a full disk and the operator is told so, unless overwriting lets the clean-up make that room
    // first. A file system that cannot be measured is tried.
    const auto noRoom = [&]
    {
        // True only for a measured shortage: when DiskFree fails, the whole test is false and the
        // capture goes ahead.
        quint64 freeMiB = 0;
        return DiskFree(freeMiB, QFileInfo(path).absolutePath(), 1) && freeMiB < kMinFreeMiB;
    };
    char buffer[kMediaPathBytes];
    if (!CopyPathBuffer(path, buffer))
        return SNAPSHOT_NOT_WRITTEN;
    // Every picture looks for its own room, also after the clean-up made room: that room is one
    // capture's, and a picture that asked with others may find it taken by the first of them.
    if (noRoom())
    {
        StorageSettings storage;
        CDataCenter::GetInstance()->GetStorageSettings(storage);
        return mayAskRoom && storage.isCover ? kSnapshotWantsRoom : kSnapshotDiskFull;
    }
    if (channel.CatchPic(buffer, pictureType))
        return 0;
    // Room is measured again after a failed capture, since the disk may have filled up meanwhile.
    // That tells a full disk from any other reason for the failure.
    return noRoom() ? kSnapshotDiskFull : SNAPSHOT_NOT_WRITTEN;
}

void CRealPlayMdl::ReportSnapshot(int result, int devId, int channel, int reason, int captureTime,
                                  const QString& path)
{
    AppMessage m;
    m.nCode = UI_SNAPSHOT_RESULT;
    m.nResult = result;
    m.nDeviceId = devId;
    m.nParam1 = channel;
    m.nParam2 = reason;
    m.nParam7 = captureTime;
    CopyTextField(m.szText1, path);
    SendToUi(m);
}

// Replaces the whole stored record rather than editing it, so no purpose bits or stream type of
// the closed video remain for the next open to find.
void CRealPlayMdl::StoreClosedRecord(const QByteArray& key)
{
    CDataCenter::GetInstance()->SetStringKeyedRecord(StoreKey(key), OpenChannelRecord(0, 0, 0, 1, 0, 1));
}

// The handlers share one rule: 0 means the handler has sent the response itself, and a nonzero
// value means it has sent none and leaves the failure to be answered from the return value.
// Breaking it would give a request two answers or none.
int CRealPlayMdl::HandleRequest(const ModuleMessage& msg)
{
    switch (msg.msg.nCode)
    {
    case MSG_CLOSE_VIDEO_BY_WND:
        return HandleCloseVideoByWndNo(msg);
    case MSG_CLOSE_VIDEO_BY_CAMERA:
        return HandleCloseVideoByCamera(msg);
    case MSG_CLOSE_DEVICE_VIDEO:
        return HandleCloseDeviceVideo(msg);
    case MSG_EXCHANGE_WND:
        return HandleExchangeWnd(msg);
    case MSG_START_RECORD:
        return HandleStartRecord(msg);
    case MSG_STOP_RECORD:
        return HandleStopRecord(msg);
    case MSG_CAPTURE_BY_TYPE:
        return HandleCaptureByType(msg);
    case MSG_SWITCH_STREAM:
        return HandleSwitchStream(msg);
    default:
        return -1;
    }
}

// Notifications get no response, so the return value is 0 even for an unknown code; handlers with
// something to tell send the user interface a notification of its own.
int CRealPlayMdl::HandleNotify(const ModuleMessage& msg)
{
    switch (msg.msg.nCode)
    {
    case MSG_OPEN_VIDEO:
        HandleOpenVideo(msg);
        break;
    case MSG_CAPTURE_PICTURE:
        HandleCapturePicture(msg);
        break;
    case MSG_REALPLAY_DEVICE_GONE:
        HandleDeviceGone(msg);
        break;
    case MSG_ROOM_ANSWER:
        HandleRoomAnswer(msg);
        break;
    case MSG_OPEN_SOUND:
    case MSG_CLOSE_SOUND:
    case MSG_SET_VIDEO_COLOR:
    case MSG_GET_VIDEO_COLOR:
    case MSG_SET_VOLUME:
    case MSG_GET_VOLUME:
    case MSG_DRAW_SELECT_RECT:
    case MSG_DIGITAL_ZOOM:
        HandleChannelNotify(msg);
        break;
    default:
        break;
    }
    return 0;
}

int CRealPlayMdl::HandleResponse(const ModuleMessage&, const ModuleMessage&)
{
    return 0; // the module sends no requests of its own
}

// Opens a channel in a pane, or adds the pane to a channel that already runs. The result goes out
// as UI_OPEN_VIDEO_RESULT whether the open worked or not, and a nonzero nParam7 asks for a
// snapshot as well, with its reason in nParam4.
void CRealPlayMdl::HandleOpenVideo(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    const int purpose = r.nParam3;
    AppMessage answer;
    answer.nCode = UI_OPEN_VIDEO_RESULT;
    answer.nDeviceId = r.nDeviceId;
    answer.nParam1 = r.nParam1;
    answer.nParam4 = r.nParam8;
    answer.nParam7 = purpose;

    CDataCenter* store = CDataCenter::GetInstance();
    // An open that asked for a snapshot and cannot run says so for the picture too.
    const auto refuse = [&](int result, int snapshot)
    {
        answer.nParam2 = result;
        SendToUi(answer);
        if (r.nParam7 != 0)
            ReportSnapshot(snapshot, r.nDeviceId, r.nParam1, r.nParam4, 0, QString());
    };
    DEVICE_INFO* dev = store->GetDevice(r.nDeviceId);
    if (!dev)
    {
        refuse(-7, SNAPSHOT_NO_DEVICE);
        return;
    }
    // Only the device's existence matters here, so the reference from GetDevice is given back at
    // once.
    dev->Release();
    // Status 2 is the one state in which an open goes on; any other is reported as offline, as in
    // HandleCapturePicture.
    if (store->GetDeviceStatus(r.nDeviceId) != 2)
    {
        refuse(-3, SNAPSHOT_OFFLINE);
        return;
    }

    const QByteArray key = Key(r.nDeviceId, r.nParam1);
    int result = 0;
    {
        QMutexLocker lock(&m_mapMutex);
        CRealPlayChannel* channel = Find(key);
        if (!channel)
        {
            auto created = std::make_unique<CRealPlayChannel>(r.nDeviceId, r.nParam1);
            channel = created.get();
            // The entry is added before the open is tried and stays if the open fails. A later
            // open finds it and, while its handle is 0, tries again with the same object.
            m_channels.emplace(key, std::move(created));
        }
        // Purposes 1, 2 and 3 become bits 1, 2 and 4, for instance purpose 2 gives 1 << 1 = 2. Any
        // other purpose gives 0, which neither collides with an open one nor leaves a mark in the
        // record.
        const int mask = (purpose >= 1 && purpose <= 3) ? 1 << (purpose - 1) : 0;
        if (channel->RealHandle() != 0)
        {
            qCDebug(lcMedia, "the channel is already opened so just copy the video data\n");
            // Covers the read, change and write of the stored record, so that no other holder of
            // this lock changes it in between. It is taken inside m_mapMutex here and in the other
            // handlers; keep that order, or two threads can block each other.
            QMutexLocker recordLock(&OpenChannelRecordMutex());
            OpenChannelRecord rec;
            store->GetStringKeyedRecord(StoreKey(key), rec);
            // Purposes 1 and 2 may be open once per channel, purpose 3 (bit 4) repeatedly. With
            // stored bits 1, another open for purpose 1 gets -14, while one for purpose 2 stores 1
            // | 2 = 3 and adds its pane.
            if ((rec.Word[2] & mask) && mask != 4)
            {
                qCDebug(lcMedia, "This type of video is opened\n");
                result = -14;
            }
            else
            {
                rec.Word[2] |= mask;
                store->SetStringKeyedRecord(StoreKey(key), rec);
                channel->AddWnd(PaneOf(r.nParam5), quintptr(r.nParam6));
            }
        }
        else
        {
            // The stream type counts only for the open that starts the video; a pane joining a
            // running channel gets the stream already playing, and its nParam2 is not looked at.
            channel->SetStreamType(r.nParam2);
            const int opened = channel->OpenVideo(PaneOf(r.nParam5), quintptr(r.nParam6), r.nParam8);
            if (opened == 0)
                store->SetStringKeyedRecord(StoreKey(key),
                                            OpenChannelRecord(1, r.nParam2, mask, 1, r.nParam9, 1));
            MapSdkError(opened, result);
        }
    }
    answer.nParam2 = result;
    SendToUi(answer);

    // The picture comes from the video once it runs: a stream just opened has decoded nothing yet,
    // so the snapshot waits for its first picture. A channel that another pane of the same purpose
    // shows already (-14) runs too; one whose open failed reports its snapshot as not taken.
    if (r.nParam7 != 0)
    {
        StorageSettings storage;
        store->GetStorageSettings(storage);
        TakeSnapshot(r.nDeviceId, r.nParam1, r.nParam4, storage.PicBMP);
    }
}

// Takes one pane off a channel. The video goes on while the channel still has a handle afterwards;
// otherwise the channel is dropped and its record marked closed.
int CRealPlayMdl::HandleCloseVideoByWndNo(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    const QByteArray key = Key(r.nDeviceId, r.nParam1);
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(key);
    if (!channel)
        return -1;
    QObject* pane = PaneOf(r.nParam5);
    qCDebug(lcMedia, "HandleCloseVideoByWndNo %d:%lld", r.nParam1, qlonglong(r.nParam5));
    bool stopRecording = r.nParam3 != 0;
    // When this is the channel's last pane the recording ends too, even if the request did not ask
    // for it, and it must do so before CloseVideo takes the video away.
    if (!stopRecording && channel->GetWndCount() == 1 && channel->HasWnd(pane))
        stopRecording = true;
    if (stopRecording)
        CloseRecording(*channel, RECORD_CLOSED_BY_REQUEST);
    channel->CloseVideo(pane, quintptr(r.nParam6));
    if (channel->RealHandle() != 0)
    {
        const int purpose = r.nParam4 == 0 ? 1 : r.nParam4;
        // The mask that clears the closed purpose's bit: 6 drops bit 1, 5 drops bit 2, 3 drops bit
        // 4, and 7 keeps them all for an unknown purpose. With stored bits 3, closing purpose 2
        // leaves 3 & 5 = 1. A purpose of 0 counts as 1.
        const int keep = purpose == 1 ? 6 : purpose == 2 ? 5 : purpose == 3 ? 3 : 7;
        QMutexLocker recordLock(&OpenChannelRecordMutex());
        OpenChannelRecord rec;
        CDataCenter::GetInstance()->GetStringKeyedRecord(StoreKey(key), rec);
        rec.Word[2] &= keep;
        CDataCenter::GetInstance()->SetStringKeyedRecord(StoreKey(key), rec);
    }
    else
    {
        // A recording that somehow survived the last pane still gets its file closed.
        CloseRecording(*channel, RECORD_CLOSED_BY_REQUEST);
        // Destroys the channel, so `channel` must not be used after this line.
        m_channels.erase(key);
        StoreClosedRecord(key);
    }
    Respond(in, 0);
    return 0;
}

// Closes the video in all its panes at once. Unlike a close by pane, the entry stays in the map
// for the next open to use again. A channel without a port has nothing to close and is still
// answered with 0.
int CRealPlayMdl::HandleCloseVideoByCamera(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    const QByteArray key = Key(r.nDeviceId, r.nParam1);
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(key);
    if (!channel)
        return -1;
    if (channel->Port() >= 0)
    {
        qCDebug(lcMedia, "HandleCloseVideoByCamera,%d:%d", r.nDeviceId, r.nParam1);
        CloseRecording(*channel, RECORD_CLOSED_BY_REQUEST);
        channel->CloseVideo(nullptr, 0);
        StoreClosedRecord(key);
    }
    Respond(in, 0);
    return 0;
}

int CRealPlayMdl::HandleCloseDeviceVideo(const ModuleMessage& in)
{
    {
        QMutexLocker lock(&m_mapMutex);
        CloseDeviceVideos(in.msg.nDeviceId, RECORD_CLOSED_BY_REQUEST, true);
    }
    // Handled whether or not any video of the device was open: the caller goes on to log the
    // device out, which must not depend on open videos.
    Respond(in, 0);
    return 0;
}

// The first channel (nParam1 and nParam3) moves from pane nParam5 to pane nParam6, the second
// (nParam2 and nParam4) the other way. Either may be missing, so a video can also trade places
// with an empty pane.
int CRealPlayMdl::HandleExchangeWnd(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    {
        QMutexLocker lock(&m_mapMutex);
        if (CRealPlayChannel* a = Find(Key(r.nParam1, r.nParam3)))
            a->ReplaceWnd(PaneOf(r.nParam5), PaneOf(r.nParam6));
        if (CRealPlayChannel* b = Find(Key(r.nParam2, r.nParam4)))
            b->ReplaceWnd(PaneOf(r.nParam6), PaneOf(r.nParam5));
    }
    Respond(in, 0);
    return 0;
}

int CRealPlayMdl::HandleStartRecord(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    const QByteArray key = Key(r.nDeviceId, r.nParam1);
    bool started = false;
    QString failedFolder;
    {
        QMutexLocker lock(&m_mapMutex);
        CRealPlayChannel* channel = Find(key);
        if (!channel || channel->IsRecording())
            return -1;
        started = channel->StartRecord(r.nParam2 == 1 ? 1 : 0, &failedFolder);
        // Written for a failed start as well, so that the store does not go on showing a recording
        // that is not running.
        CDataCenter::GetInstance()->SetChannelRecording(StoreKey(key), started);
        // The numbers rise across all channels, so a restarted recording gets a higher one than
        // before. Comparing it with ToldFailure::lastBegun shows whether a recording began before
        // or after a write failure was told.
        if (started)
            m_recordingBegun[key] = ++m_recordingsBegun;
    }
    if (!started)
    {
        // Without a folder to name, the plain return value is enough for the failure. With one,
        // the response has to be built here to carry the text, and 0 is returned because it has
        // then been sent.
        if (failedFolder.isEmpty())
            return -1;
        // The answer names the folder that could not take the file, for the operator.
        ModuleMessage response;
        MakeResponse(in, response, -1);
        CopyTextField(response.msg.szText2, failedFolder);
        SendMessage(response);
        return 0;
    }
    StartDiskWatch();
    Respond(in, 0);
    return 0;
}

int CRealPlayMdl::HandleStopRecord(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(Key(r.nDeviceId, r.nParam1));
    // A stop with nothing to stop is a failure, unlike the close requests for a camera or a
    // device, which succeed when no video runs.
    if (!channel || !channel->IsRecording())
        return -1;
    // Answered before the closed file is reported.
    if (channel->RecordWriteError() != 0)
    {
        // This close may end other channels' recordings that failed for the same cause, so the
        // answer goes out ahead of the whole burst's notes.
        Respond(in, 0);
        CloseRecording(*channel, RECORD_CLOSED_BY_REQUEST);
        return 0;
    }
    // With no write error the file is closed first, so the requester hears success only once the
    // recording has stopped; the note follows the answer.
    channel->StopRecord();
    Respond(in, 0);
    ReportRecordClosed(*channel, RECORD_CLOSED_BY_REQUEST);
    return 0;
}

int CRealPlayMdl::HandleCaptureByType(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(Key(r.nDeviceId, r.nParam1));
    if (!channel)
        return -1;
    char path[kMediaPathBytes] = {};
    // The last byte of the zeroed buffer is never copied over, so the path is terminated even if
    // the field is full. szText1 must be at least kMediaPathBytes - 1 bytes long. An empty path is
    // passed on as null.
    std::memcpy(path, r.szText1, sizeof path - 1);
    channel->CapturePicture(r.nParam2, path[0] ? path : nullptr, PaneOf(r.nParam5), quintptr(r.nParam6));
    Respond(in, 0);
    return 0;
}

int CRealPlayMdl::HandleSwitchStream(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    const QByteArray key = Key(r.nDeviceId, r.nParam1);
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(key);
    if (!channel)
        return -1;
    // Read before the switch, because the state afterwards no longer tells whether a failed switch
    // cut a recording short.
    const bool wasRecording = channel->IsRecording();
    const int result = channel->SwitchStream();
    if (result == 0)
    {
        QMutexLocker recordLock(&OpenChannelRecordMutex());
        OpenChannelRecord rec;
        CDataCenter::GetInstance()->GetStringKeyedRecord(StoreKey(key), rec);
        // Only the stream type and the last word change; the purpose bits in Word[2] have to
        // survive, since the panes stay open across the switch.
        rec.Word[1] = channel->StreamType();
        rec.Word[5] = 1;
        CDataCenter::GetInstance()->SetStringKeyedRecord(StoreKey(key), rec);
        Respond(in, 0);
        return 0;
    }
    if (wasRecording)
        ReportRecordClosed(*channel, RECORD_CLOSED_BY_REQUEST);
    // A failed switch gives the channel up altogether. The report above comes first because it
    // reads the channel that this line destroys.
    m_channels.erase(key);
    StoreClosedRecord(key);
    // A plugin that fails without an error code must still be answered as a failure.
    return result != 0 ? result : -1;
}

void CRealPlayMdl::HandleCapturePicture(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    if (CDataCenter::GetInstance()->GetDeviceStatus(r.nDeviceId) != 2)
    {
        ReportSnapshot(SNAPSHOT_OFFLINE, r.nDeviceId, r.nParam1, r.nParam2, 0, QString());
        return;
    }
    TakeSnapshot(r.nDeviceId, r.nParam1, r.nParam2, r.nParam7);
}

// nParam1 tells who asked, nParam2 is the number of the ask and nParam3 is nonzero when room was
// made. Answers for pictures are kept under m_snapshotMutex, those for recordings go to m_room
// under m_mapMutex; the two locks are not held together here.
void CRealPlayMdl::HandleRoomAnswer(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    if (r.nParam1 == kRoomForPicture)
    {
        // The snapshots that wait for it take it on their next look, room made or not; a picture
        // that wants room from now on asks anew.
        QMutexLocker lock(&m_snapshotMutex);
        m_roomAnswered[r.nParam2] = PictureRoom{r.nParam3 != 0, false};
        // Only the ask that still stands is cleared; an answer bearing another number leaves it
        // waiting for its own.
        if (m_pictureAskStands == r.nParam2)
            m_pictureAskStands = 0;
        return;
    }
    QMutexLocker lock(&m_mapMutex);
    m_room.Answered(r.nParam2, r.nParam3 != 0);
}

void CRealPlayMdl::HandleDeviceGone(const ModuleMessage& in)
{
    QMutexLocker lock(&m_mapMutex);
    // Passing false leaves the stored open-channel records as they were, whereas a close requested
    // for the device marks them closed.
    CloseDeviceVideos(in.msg.nDeviceId, RECORD_CLOSED_DEVICE_GONE, false);
}

// The caller holds m_mapMutex. A running recording is closed with `recordReason`; with
// `storeClosed` each channel is also marked closed in the stored open-channel records.
void CRealPlayMdl::CloseDeviceVideos(int devId, int recordReason, bool storeClosed)
{
    for (auto it = m_channels.begin(); it != m_channels.end();)
    {
        CRealPlayChannel* channel = it->second.get();
        // Entries without a running video are passed over and stay in the map, also those of this
        // device.
        if (channel->DeviceId() != devId || channel->RealHandle() == 0)
        {
            ++it;
            continue;
        }
        CloseRecording(*channel, recordReason);
        channel->CloseVideo(nullptr, 0);
        // Copied before the erase, which destroys the key along with the entry; erase then returns
        // the next position, so the loop must not advance again.
        const QByteArray key = it->first;
        it = m_channels.erase(it);
        if (storeClosed)
            StoreClosedRecord(key);
    }
}

// Handles the settings of one channel with m_mapMutex held throughout. Without a channel the
// commands do nothing, but the two queries still answer with default values, so the user interface
// is not left waiting.
void CRealPlayMdl::HandleChannelNotify(const ModuleMessage& in)
{
    const AppMessage& r = in.msg;
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* channel = Find(Key(r.nDeviceId, r.nParam1));
    switch (r.nCode)
    {
    case MSG_OPEN_SOUND:
        // Only a failure is reported; a sound that opens sends nothing back.
        if (channel && !channel->OpenSound(r.nParam2))
        {
            // The pane shows its sound switched on: the user interface turns it off again and
            // tells the operator.
            AppMessage m;
            m.nCode = UI_SOUND_FAILED;
            m.nDeviceId = r.nDeviceId;
            m.nParam1 = r.nParam1;
            SendToUi(m);
        }
        break;
    case MSG_CLOSE_SOUND:
        if (channel)
            channel->CloseSound();
        break;
    case MSG_SET_VIDEO_COLOR:
        if (channel)
            channel->SetColor(r.nParam2, r.nParam3, r.nSaveKey, r.nSeq);
        break;
    case MSG_GET_VIDEO_COLOR:
    {
        // These values are the answer when the channel does not exist.
        int b = 64, c = 64, s = 64, h = 64;
        if (channel)
            channel->GetColor(b, c, s, h);
        AppMessage m;
        m.nCode = UI_VIDEO_COLOR;
        m.nDeviceId = r.nDeviceId;
        m.nParam1 = r.nParam1;
        m.nParam2 = b;
        m.nParam3 = c;
        m.nParam4 = s;
        m.nParam7 = h;
        SendToUi(m);
        break;
    }
    case MSG_SET_VOLUME:
        if (channel)
            channel->SetVolume(r.nParam2);
        break;
    case MSG_GET_VOLUME:
    {
        int volume = 0;
        if (channel)
            channel->GetVolume(volume);
        AppMessage m;
        m.nCode = UI_VOLUME;
        m.nDeviceId = r.nDeviceId;
        m.nParam1 = r.nParam1;
        m.nParam2 = volume;
        SendToUi(m);
        break;
    }
    case MSG_DRAW_SELECT_RECT:
    case MSG_DIGITAL_ZOOM:
        if (channel)
        {
            int x1, y1, x2, y2;
            // Each text field carries one corner, szText1 the first and szText2 the second; both
            // are decoded alike for the rectangle and the zoom.
            CornerOf(r.szText1, x1, y1);
            CornerOf(r.szText2, x2, y2);
            if (r.nCode == MSG_DRAW_SELECT_RECT)
                channel->DrawSelectRect(PaneOf(r.nParam5), x1, y1, x2, y2);
            else
                channel->SetDigitalZoom(PaneOf(r.nParam5), x1, y1, x2, y2, r.nParam3 != 0);
        }
        break;
    default:
        break;
    }
}

// Counts map entries, not running videos: a channel whose open failed or that was closed by camera
// is still included.
int CRealPlayMdl::ChannelCount()
{
    QMutexLocker lock(&m_mapMutex);
    return int(m_channels.size());
}

// True as soon as an entry exists, even without a video; RealHandleOf tells whether one runs.
bool CRealPlayMdl::HasChannel(int devId, int channel)
{
    QMutexLocker lock(&m_mapMutex);
    return Find(Key(devId, channel)) != nullptr;
}

bool CRealPlayMdl::IsRecording(int devId, int channel)
{
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* c = Find(Key(devId, channel));
    return c && c->IsRecording();
}

int CRealPlayMdl::RecordWriteErrorOf(int devId, int channel)
{
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* c = Find(Key(devId, channel));
    return c && c->IsRecording() ? c->RecordWriteError() : 0;
}

// Gives -1 for an unknown channel, which fits the test for a port of 0 or above in
// HandleCloseVideoByCamera.
int CRealPlayMdl::PortOf(int devId, int channel)
{
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* c = Find(Key(devId, channel));
    return c ? c->Port() : -1;
}

// 0 stands both for an unknown channel and for one whose video is not open, so callers cannot tell
// the two apart by it.
int CRealPlayMdl::RealHandleOf(int devId, int channel)
{
    QMutexLocker lock(&m_mapMutex);
    CRealPlayChannel* c = Find(Key(devId, channel));
    return c ? c->RealHandle() : 0;
}
