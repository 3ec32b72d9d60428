/*
 * Serves the live pages by turning each request into an AppMessage and posting it to the main
 * window. A request typically finds its pane, checks the play state under the pane lock, fills a
 * message with Record and posts it. Opening marks the pane before its message goes out, while
 * closing posts first and then resets the pane. The stored channel records, found by device and
 * channel, hold flags that keep the same open or stream switch from being posted twice. Stopping
 * all sound and switching outputs bypass the messages and go to their managers directly.
 */
#include "ui/liveview/CLiveRequestPoster.h"

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "core/Utility.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "device/CSdkManager.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QMutexLocker>

namespace
{
CLiveRequestPoster g_poster;
ILiveVideoService* g_service = nullptr;

// Device 12, channel 3 gives "12:3". The separator keeps it apart from device 1, channel 23, and
// every read and write of a channel's record must use this same form.
QString ChannelKey(int devId, int channel)
{
    return QStringLiteral("%1:%2").arg(devId).arg(channel);
}

// Fills the fields the requests have in common; the caller adds the rest. The last argument lands
// in nParam1, which login requests use for something other than a channel.
AppMessage Record(int code, int kind, int devId, int channel)
{
    AppMessage msg;
    msg.nCode = code;
    msg.nKind = kind;
    msg.nDeviceId = devId;
    msg.nParam1 = channel;
    return msg;
}

// Every live pane, in index order, with the pane lock held around the visit.
template <class Visit> void ForEachLivePane(Visit visit)
{
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        // Taken anew for each pane and released in between, so one pane is seen whole but others
        // may change during the round. Helpers called from a visit, such as PostClose and
        // RecordCheck, rely on this lock and take none themselves.
        QMutexLocker lock(&context->PaneMutex());
        if (CPlayWndInfo* pane = context->LivePane(i))
        {
            visit(pane);
        }
    }
}
} // namespace

ILiveVideoService* ILiveVideoService::Get()
{
    return g_service ? g_service : &g_poster;
}

void ILiveVideoService::Set(ILiveVideoService* service)
{
    g_service = service;
}

int CLiveRequestPoster::PostMessage(AppMessage& msg)
{
    // Before the main window exists, or after it is gone, nothing is posted and the result is -1.
    if (!g_pMainWidget)
    {
        return -1;
    }
    return g_pMainWidget->PostMessage(msg);
}

// The caller must hold the pane lock. The message is filled from the pane's fields, so Reset has
// to come last.
void CLiveRequestPoster::PostClose(CPlayWndInfo* pane)
{
    AppMessage msg = Record(MSG_CLOSE_VIDEO_BY_WND, MSG_KIND_REQUEST, pane->nDevID, pane->nChannel);
    msg.nParam2 = pane->nWndNo;
    msg.nParam3 = pane->bRecording ? 1 : 0;
    msg.nParam4 = pane->nOpenType;
    msg.nParam5 = reinterpret_cast<qintptr>(pane->pWnd);
    PostMessage(msg);
    pane->Reset();
}

void CLiveRequestPoster::OpenVideo(int devId, int channel, int stream, int paneIndex, int purpose,
                                   int followsLayout)
{
    CAppContext* context = CAppContext::GetInstance();
    // Purpose 2 picks from the alarm panes; every other purpose uses the live panes.
    CPlayWndInfo* pane = purpose == 2 ? context->AlarmPane(paneIndex) : context->LivePane(paneIndex);
    if (!pane)
    {
        return;
    }
    {
        // Whatever plays in the pane is closed first, even if the new video then cannot be opened,
        // for instance because the device is unknown.
        QMutexLocker lock(&context->PaneMutex());
        if (pane->nPlayType == 1)
        {
            PostClose(pane);
        }
    }
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const int status = data->GetDeviceStatus(devId);
    AppMessage open = Record(MSG_OPEN_VIDEO, MSG_KIND_NOTIFY, devId, channel);
    open.nParam2 = stream;
    open.nParam3 = purpose;
    open.nParam5 = reinterpret_cast<qintptr>(pane->pWnd);
    open.nParam6 = static_cast<qintptr>(pane->hWnd);
    open.nParam8 = paneIndex;
    open.nParam9 = followsLayout;
    // A device that is not logged in gets only a login request, and the open message is not sent.
    // With status 3 not even the login is posted.
    if (dev->LoginHandle == 0 && status != 3)
    {
        AppMessage login = Record(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, devId, purpose == 3 ? 1 : 0);
        PostMessage(login);
    }
    else if (dev->LoginHandle != 0 && status == 2)
    {
        OpenChannelRecord rec;
        data->GetStringKeyedRecord(ChannelKey(devId, channel), rec);
        // With no stored record, rec keeps its defaults. A channel already open on stream 1 counts
        // as the same for stream 1 but not for stream 2.
        const bool sameOpen = rec.Word[0] == 1 && rec.Word[1] == stream;
        // Purpose 1 also needs Word[3] to be 1, and that flag is cleared below. A second request
        // of purpose 1 therefore stops here until the flag is set again; other purposes do not
        // depend on it.
        if (!sameOpen && (rec.Word[3] == 1 || purpose != 1))
        {
            {
                QMutexLocker lock(&context->PaneMutex());
                pane->nDevID = devId;
                pane->nChannel = channel;
                pane->nRealPlayType = stream;
                pane->nPlayStatus = 1;
                pane->nPlayType = 1;
                pane->nOpenType = purpose;
                // Channels count from 0: with AudioChannel 4, channels 0 to 3 have sound and
                // channel 4 has none.
                pane->bHasAudio = channel < dev->AudioChannel;
            }
            if (purpose == 1)
            {
                rec.Word[3] = 0;
                data->SetStringKeyedRecord(ChannelKey(devId, channel), rec);
            }
            PostMessage(open);
        }
    }
    // Reached on every path after the null test, so the device record is given back whether or not
    // anything was posted.
    dev->Release();
}

void CLiveRequestPoster::CloseVideoByWnd(int paneIndex, int purpose)
{
    CAppContext* context = CAppContext::GetInstance();
    CPlayWndInfo* pane = purpose == 2 ? context->AlarmPane(paneIndex) : context->LivePane(paneIndex);
    if (!pane)
    {
        return;
    }
    QMutexLocker lock(&context->PaneMutex());
    PostClose(pane);
}

void CLiveRequestPoster::CloseVideoByChannel(int devId, int channel)
{
    // Closes each live pane that shows the channel, not just the first; alarm panes are left
    // alone.
    ForEachLivePane(
        [&](CPlayWndInfo* pane)
        {
            if (pane->nPlayType == 1 && pane->nDevID == devId && pane->nChannel == channel)
            {
                PostClose(pane);
            }
        });
}

void CLiveRequestPoster::LoginDevice(int devId)
{
    AppMessage msg = Record(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, devId, 0);
    PostMessage(msg);
}

void CLiveRequestPoster::CheckStreamType(int paneIndex)
{
    CAppContext* context = CAppContext::GetInstance();
    CPlayWndInfo* pane = context->LivePane(paneIndex);
    if (!pane)
    {
        return;
    }
    int devId = 0;
    int channel = 0;
    {
        // The ids are copied under the lock, so the record lookup and the post below can run
        // without it.
        QMutexLocker lock(&context->PaneMutex());
        if (pane->nPlayType != 1)
        {
            return;
        }
        devId = pane->nDevID;
        channel = pane->nChannel;
    }
    const int mode = context->m_showMode.load();
    // Show modes 1 to 3 want stream 1, any other mode stream 2.
    const int wanted = (mode >= 1 && mode <= 3) ? 1 : 2;
    CDataCenter* data = CDataCenter::GetInstance();
    OpenChannelRecord rec;
    data->GetStringKeyedRecord(ChannelKey(devId, channel), rec);
    // In mode 4 a channel on stream 1 is switched, while one already on stream 2 is left as it is.
    // Word[5] is cleared before posting, so repeated checks do not ask again until it is set once
    // more.
    if (rec.Word[4] == 1 && rec.Word[0] == 1 && rec.Word[5] == 1 && rec.Word[1] != wanted)
    {
        rec.Word[5] = 0;
        data->SetStringKeyedRecord(ChannelKey(devId, channel), rec);
        AppMessage msg = Record(MSG_SWITCH_STREAM, MSG_KIND_REQUEST, devId, channel);
        msg.nParam2 = paneIndex;
        PostMessage(msg);
    }
}

// Returns 0 once the start is posted, -1 when no record path is set and -2 when the disk query
// gives -1 or -2. The caller must hold the pane lock.
int CLiveRequestPoster::RecordCheck(CPlayWndInfo* pane)
{
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    if (storage.HandleRecordPath.isEmpty())
    {
        return -1;
    }
    const int room = DiskFreeOfPath(storage.HandleRecordPath, 1);
    if (room == -1)
    {
        return -2;
    }
    if (room == -2)
    {
        return -2;
    }
    PostStartRecord(pane);
    return 0;
}

int CLiveRequestPoster::StartRecordAll()
{
    CDataCenter* data = CDataCenter::GetInstance();
    int result = 0;
    ForEachLivePane(
        [&](CPlayWndInfo* pane)
        {
            // The first failure ends the starting. If the third pane gives -2, the two before it
            // stay started, the later ones are skipped and -2 is returned.
            if (result == 0 && pane->nPlayType == 1 &&
                !data->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
            {
                result = RecordCheck(pane);
            }
        });
    return result;
}

void CLiveRequestPoster::StopRecordAll()
{
    CDataCenter* data = CDataCenter::GetInstance();
    ForEachLivePane(
        [&](CPlayWndInfo* pane)
        {
            if (pane->nPlayType == 1 && data->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
            {
                AppMessage msg = Record(MSG_STOP_RECORD, MSG_KIND_REQUEST, pane->nDevID, pane->nChannel);
                msg.nSaveKey = pane->nWndNo;
                PostMessage(msg);
            }
        });
}

// Works as a switch: a channel being recorded is stopped, any other is started. The result 0 also
// covers a stop and a missing or idle pane, so it does not prove that a recording began.
int CLiveRequestPoster::StartRecord(int paneIndex)
{
    CAppContext* context = CAppContext::GetInstance();
    CPlayWndInfo* pane = context->LivePane(paneIndex);
    if (!pane)
    {
        return 0;
    }
    QMutexLocker lock(&context->PaneMutex());
    if (pane->nPlayType != 1)
    {
        return 0;
    }
    if (CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
    {
        AppMessage msg = Record(MSG_STOP_RECORD, MSG_KIND_REQUEST, pane->nDevID, pane->nChannel);
        msg.nSaveKey = pane->nWndNo;
        PostMessage(msg);
        return 0;
    }
    return RecordCheck(pane);
}

void CLiveRequestPoster::PostStartRecord(CPlayWndInfo* pane)
{
    if (!pane)
    {
        return;
    }
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    AppMessage msg = Record(MSG_START_RECORD, MSG_KIND_REQUEST, pane->nDevID, pane->nChannel);
    msg.nParam2 = storage.RecordType;
    msg.nSaveKey = pane->nWndNo;
    PostMessage(msg);
}

bool CLiveRequestPoster::CapturePicture(int paneIndex, const QString& path, int format)
{
    CAppContext* context = CAppContext::GetInstance();
    CPlayWndInfo* pane = context->LivePane(paneIndex);
    if (!pane)
    {
        return false;
    }
    AppMessage msg;
    {
        QMutexLocker lock(&context->PaneMutex());
        if (pane->nPlayStatus != 1)
        {
            return false;
        }
        msg = Record(MSG_CAPTURE_PICTURE, MSG_KIND_NOTIFY, pane->nDevID, pane->nChannel);
        msg.nParam3 = pane->nOpenType;
    }
    msg.nParam2 = 14;
    msg.nParam7 = format;
    CopyTextField(msg.szText1, path);
    PostMessage(msg);
    // True means that the request was posted, not that a picture has been written.
    return true;
}

void CLiveRequestPoster::OpenSound(CPlayWndInfo* pane)
{
    AppMessage msg = Record(MSG_OPEN_SOUND, MSG_KIND_NOTIFY, pane->nDevID, pane->nChannel);
    msg.nParam2 = pane->bListen ? 1 : 0;
    PostMessage(msg);
}

void CLiveRequestPoster::CloseSound(CPlayWndInfo* pane)
{
    AppMessage msg = Record(MSG_CLOSE_SOUND, MSG_KIND_NOTIFY, pane->nDevID, pane->nChannel);
    msg.nParam2 = 1;
    PostMessage(msg);
}

void CLiveRequestPoster::GetVolume(CPlayWndInfo* pane)
{
    AppMessage msg = Record(MSG_GET_VOLUME, MSG_KIND_NOTIFY, pane->nDevID, pane->nChannel);
    PostMessage(msg);
}

void CLiveRequestPoster::StopAllSound()
{
    CSdkManager::GetInstance()->StopAllSound();
}

void CLiveRequestPoster::SendPtzCtrl(int code, int stop, int speed)
{
    CAppContext* context = CAppContext::GetInstance();
    const int active = context->m_activeLivePane.load();
    CPlayWndInfo* pane = context->LivePane(active);
    if (!pane)
    {
        return;
    }
    AppMessage msg;
    {
        QMutexLocker lock(&context->PaneMutex());
        if (pane->nPlayType != 1)
        {
            return;
        }
        msg = Record(0, MSG_KIND_REQUEST, pane->nDevID, pane->nChannel);
    }
    // Speed 0 stands for the speed currently set in the context.
    if (speed == 0)
    {
        speed = context->m_ptzSpeed.load();
    }
    ChannelPtzParams ptz;
    CDataCenter::GetInstance()->GetChannelPtzParams(ChannelKey(msg.nDeviceId, msg.nParam1), ptz);
    const int state = ptz.Activity;
    // Stays 1 for the codes whose branches set no value of their own, such as 42, 44 and 48.
    msg.nParam3 = 1;
    if ((code >= 0 && code <= 3) || (code >= 32 && code <= 35) || (code >= 4 && code <= 9))
    {
        // Codes 0 to 3 and 32 to 35 go out as directions and 4 to 9 as commands, so 33 is a
        // direction and 5 a command.
        msg.nCode = code <= 3 || code >= 32 ? MSG_PTZ_DIRECTION : MSG_PTZ_COMMAND;
        msg.nParam2 = code;
        msg.nParam3 = speed;
        msg.nParam8 = stop;
    }
    else if (code == 11)
    {
        // Only the call with stop 0 counts, so a press and its release do not send the preset
        // twice.
        if (stop != 0)
        {
            return;
        }
        msg.nCode = MSG_PTZ_SEQUENCE;
        msg.nParam2 = 11;
        msg.nParam3 = context->m_ptzPreset.load();
    }
    else if (code == 14)
    {
        msg.nCode = MSG_PTZ_SEQUENCE;
        msg.nParam2 = 14;
        msg.nParam3 = context->m_ptzCruise.load();
        msg.nParam8 = stop;
    }
    else if (code == 40)
    {
        msg.nCode = MSG_PTZ_SEQUENCE;
        // The stored activity makes one button both start and stop: at activity 4 the code becomes
        // 41. Codes 44 and 48 work likewise, turning into 45 at activity 1 and 49 at activity 2.
        msg.nParam2 = state == 4 ? 41 : 40;
        msg.nParam3 = 0;
    }
    else if (code == 42 || code == 43 || code == 45 || code == 46 || code == 47 || code == 49 || code == 53 ||
             code == 54)
    {
        msg.nCode = MSG_PTZ_SEQUENCE;
        msg.nParam2 = code;
    }
    else if (code == 44)
    {
        msg.nCode = MSG_PTZ_SEQUENCE;
        msg.nParam2 = state == 1 ? 45 : 44;
    }
    else if (code == 48)
    {
        msg.nCode = MSG_PTZ_SEQUENCE;
        msg.nParam2 = state == 2 ? 49 : 48;
    }
    else if (code == 15 || code == 16)
    {
        msg.nCode = MSG_PTZ_SEQUENCE;
        // Code 16 with stop set sends 54 with nParam3 2; code 15 without stop sends 53 with
        // nParam3 1.
        msg.nParam2 = stop ? 54 : 53;
        msg.nParam3 = code == 15 ? 1 : 2;
    }
    else
    {
        // The message still has code 0 here, so an unknown code must not reach the post.
        return;
    }
    PostMessage(msg);
}

void CLiveRequestPoster::PostIoControl(long devId, int output, int type, int value)
{
    CConfigureHandle::GetInstance()->PostIoControl(devId, output, type, value);
}
