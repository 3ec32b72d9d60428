#include "CRealPlayHandle.h"

#include "CAppContext.h"
#include "CDataCenter.h"
#include "CPlayWndInfo.h"
#include "CStorageIndex.h"
#include "IRealPlayUi.h"
#include "OpenChannelLock.h"
#include "TextField.h"
#include "Utility.h"
#include "data/DeviceHold.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/HubPost.h"

#include <algorithm>

namespace
{
QMutex g_instanceMutex; // guards g_instance
CRealPlayHandle* g_instance = nullptr;

// The pane a purpose names: alarm pane for the pop-up (2), live pane otherwise.
CPlayWndInfo* PaneFor(int index, int purpose)
{
    CAppContext* context = CAppContext::GetInstance();
    return purpose == 2 ? context->AlarmPane(index) : context->LivePane(index);
}

AppMessage Record(int code, int kind, int devId)
{
    AppMessage m;
    m.nCode = code;
    m.nKind = kind;
    m.nDeviceId = devId;
    return m;
}

// The pane shows the device's channel on that stream type for the purpose, its video opening.
// Callers hold the pane mutex.
void ShowOnPane(CPlayWndInfo& pane, const DEVICE_INFO& dev, int devId, int channel, int streamType,
                int purpose)
{
    pane.nDevID = devId;
    pane.nChannel = channel;
    pane.nRealPlayType = streamType;
    pane.nPlayStatus = 1;
    pane.nPlayType = 1;
    pane.nOpenType = purpose;
    pane.bHasAudio = channel < dev.AudioChannel;
}
} // namespace

CRealPlayHandle* CRealPlayHandle::GetInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!g_instance)
        g_instance = new CRealPlayHandle;
    return g_instance;
}

void CRealPlayHandle::ReleaseInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

CRealPlayHandle::CRealPlayHandle()
{
    m_life->handle = this;
}

CRealPlayHandle::~CRealPlayHandle()
{
    QMutexLocker lock(&m_life->mutex);
    m_life->handle = nullptr;
}

void CRealPlayHandle::SetPoster(Poster poster)
{
    QMutexLocker lock(&m_hookMutex);
    m_poster = std::move(poster);
}

void CRealPlayHandle::SetUi(IRealPlayUi* ui)
{
    QMutexLocker lock(&m_hookMutex);
    m_ui = ui;
}

void CRealPlayHandle::SetStorageHooks(IndexSink sink, CleanupRunner cleanup)
{
    QMutexLocker lock(&m_hookMutex);
    m_indexSink = std::move(sink);
    m_cleanup = std::move(cleanup);
}

void CRealPlayHandle::IndexFile(const Record_File_Info& info)
{
    IndexSink sink;
    {
        QMutexLocker lock(&m_hookMutex);
        sink = m_indexSink;
    }
    if (sink)
        sink(info);
    else
        CStorageIndex::GetInstance()->AddFile(info);
}

void CRealPlayHandle::RunCleanup(int which, quint64 reserveMiB, RoomAnswer answer)
{
    CleanupRunner cleanup;
    {
        QMutexLocker lock(&m_hookMutex);
        cleanup = m_cleanup;
    }
    if (cleanup)
        cleanup(which, reserveMiB, std::move(answer));
    else
        CStorageIndex::GetInstance()->StartCleanup(which, false, reserveMiB, std::move(answer));
}

CRealPlayHandle::RoomAnswer CRealPlayHandle::OnAnswer(std::function<void(CRealPlayHandle&, bool)> f)
{
    return [life = m_life, f = std::move(f)](bool roomMade)
    {
        QMutexLocker lock(&life->mutex);
        if (life->handle)
            f(*life->handle, roomMade);
    };
}

IRealPlayUi* CRealPlayHandle::Ui()
{
    static IRealPlayUi none;
    QMutexLocker lock(&m_hookMutex);
    return m_ui ? m_ui : &none;
}

void CRealPlayHandle::Post(AppMessage& msg)
{
    PostThroughHub(m_hookMutex, m_poster, msg);
}

// ---- logins and talk --------------------------------------------------------------------------

void CRealPlayHandle::PostRecord(int code, int kind, int devId)
{
    AppMessage m = Record(code, kind, devId);
    Post(m);
}

void CRealPlayHandle::LoginDevice(int devId)
{
    PostRecord(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, devId);
}

void CRealPlayHandle::QueueDeviceLogin(int devId)
{
    PostRecord(MSG_QUEUE_LOGIN, MSG_KIND_NOTIFY, devId);
}

void CRealPlayHandle::RemoveFromLoginQueue(int devId)
{
    PostRecord(MSG_REMOVE_LOGIN, MSG_KIND_NOTIFY, devId);
}

void CRealPlayHandle::MarkDeviceDisconnected(int devId)
{
    PostRecord(MSG_MARK_DISCONNECTED, MSG_KIND_NOTIFY, devId);
}

void CRealPlayHandle::NotifyDeviceGone(int devId)
{
    PostRecord(MSG_DEVICE_GONE, MSG_KIND_NOTIFY, devId);
}

void CRealPlayHandle::LogoutDevice(int devId)
{
    bool loggedIn = false;
    {
        DeviceHold hold(devId);
        loggedIn = hold.dev && hold.dev->LoginHandle != 0;
    }
    if (loggedIn && !CloseDeviceVideo(devId, 1))
    {
        PostRecord(MSG_LOGOUT_DEVICE, MSG_KIND_NOTIFY, devId);
    }
    StopTalk(devId);
}

void CRealPlayHandle::OnDeviceRemoved(int devId, int loginHandle, int fac)
{
    const int reset = ResetPanesOfDevice(devId, true);
    AppMessage m = Record(reset ? MSG_CLOSE_DEVICE_VIDEO : MSG_LOGOUT_DEVICE,
                          reset ? MSG_KIND_REQUEST : MSG_KIND_NOTIFY, devId);
    if (reset)
        m.nParam1 = 1;
    m.nParam7 = loginHandle;
    m.nParam2 = fac;
    Post(m);
}

void CRealPlayHandle::OnDevicePluginChanged(int devId, int oldLoginHandle, int oldConfigHandle, int oldFac)
{
    MarkPanesForReopen(devId);
    // The live and talk modules drop what runs under the old session.
    NotifyDeviceGone(devId);
    int talking = devId;
    CAppContext::GetInstance()->m_talkDevice.compare_exchange_strong(talking, 0);
    AppMessage m = Record(MSG_LOGOUT_DEVICE, MSG_KIND_NOTIFY, devId);
    m.nParam7 = oldLoginHandle;
    m.nParam2 = oldFac;
    m.nParam3 = kLogoutReplug;
    m.nParam4 = oldConfigHandle;
    Post(m);
}

int CRealPlayHandle::ResetPanesOfDevice(int devId, bool resetWindows)
{
    int reset = 0;
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        ForEachOpenPane(devId, -1,
                        [&](CPlayWndInfo& pane, int index, int kind)
                        {
                            pane.Reset();
                            if (resetWindows)
                                Ui()->ResetWnd(index, kind);
                            ++reset;
                        });
    }
    TellResumesNoPaneWaitsFor();
    return reset;
}

void CRealPlayHandle::ForEachOpenPane(int devId, int channel,
                                      const std::function<void(CPlayWndInfo& pane, int index, int kind)>& f)
{
    CAppContext* context = CAppContext::GetInstance();
    for (int kind = 0; kind < 2; ++kind)
    {
        const int count = kind == 0 ? CAppContext::kLivePaneCount : CAppContext::kAlarmPaneCount;
        for (int i = 0; i < count; ++i)
        {
            CPlayWndInfo* pane = kind == 0 ? context->LivePane(i) : context->AlarmPane(i);
            if (pane && pane->nPlayType != 0 &&
                (channel < 0 ? pane->nDevID == devId : pane->Shows(devId, channel)))
                f(*pane, i, kind);
        }
    }
}

bool CRealPlayHandle::CloseDeviceVideo(int devId, int logout)
{
    const int reset = ResetPanesOfDevice(devId, false);
    if (!reset)
        return false;
    AppMessage m = Record(MSG_CLOSE_DEVICE_VIDEO, MSG_KIND_REQUEST, devId);
    m.nParam1 = logout;
    Post(m);
    return true;
}

void CRealPlayHandle::StartTalk(int devId, int encodeType)
{
    AppMessage m = Record(MSG_START_TALK, MSG_KIND_REQUEST, devId);
    m.nParam1 = encodeType;
    // Marked before the request leaves: its answer comes on the message thread and may come first.
    CAppContext::GetInstance()->m_talkDevice = devId;
    Post(m);
}

void CRealPlayHandle::StopTalk(int devId)
{
    PostRecord(MSG_STOP_TALK, MSG_KIND_REQUEST, devId);
    CAppContext::GetInstance()->m_talkDevice = 0;
}

// ---- video ------------------------------------------------------------------------------------

AppMessage CRealPlayHandle::OpenRecord(int devId, int channel, int streamType, int purpose,
                                       const CPlayWndInfo* pane, int paneIndex, int followsLayout) const
{
    AppMessage open = Record(MSG_OPEN_VIDEO, MSG_KIND_NOTIFY, devId);
    open.nParam1 = channel;
    open.nParam2 = streamType;
    open.nParam3 = purpose;
    open.nParam5 = pane ? qintptr(pane->pWnd) : 0;
    open.nParam6 = pane ? qintptr(pane->hWnd) : 0;
    open.nParam8 = paneIndex;
    open.nParam9 = followsLayout;
    return open;
}

void CRealPlayHandle::PostClose(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_CLOSE_VIDEO_BY_WND, MSG_KIND_REQUEST, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = pane.nWndNo;
    m.nParam3 = pane.bRecording ? 1 : 0;
    m.nParam4 = pane.nOpenType;
    m.nParam5 = qintptr(pane.pWnd);
    PostPaneClose(m);
}

void CRealPlayHandle::PostPaneClose(AppMessage& close)
{
    // Posted first: the poster gives the request its number, and the answer, which takes the pane
    // mutex, cannot come before the entry is kept.
    Post(close);
    Awaited a;
    a.close = true;
    a.seq = close.nSeq;
    a.devId = close.nDeviceId;
    a.channel = close.nParam1;
    a.kind = close.nParam4 == 2 ? 1 : 0;
    a.paneIndex = close.nParam2;
    m_awaited.push_back(a);
}

void CRealPlayHandle::PostPaneOpen(AppMessage& open)
{
    // The result for an alarm pane cannot be told from that of an open the alarm pop-up posted for
    // the same pane itself; only a live pane's open is kept.
    if (open.nParam3 != 2)
    {
        Awaited a;
        a.devId = open.nDeviceId;
        a.channel = open.nParam1;
        a.paneIndex = open.nParam8;
        m_awaited.push_back(a);
    }
    Post(open);
}

// The live module takes the records in the order they were posted and answers each before it
// takes the next, so an answer also tells that whatever was posted before it has been answered.
// Anything posted before it and still awaited was lost on the way (a hub or module that stopped
// or went away, an answer that found no receiver) and will never be answered: it is settled with
// the answer, so that neither a reopen nor the close of a stream left without a pane waits for it.
void CRealPlayHandle::ClosePaneAnswered(const AppMessage& request)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    const int kind = request.nParam4 == 2 ? 1 : 0;
    auto answered = std::find_if(m_awaited.begin(), m_awaited.end(),
                                 [&](const Awaited& a)
                                 {
                                     return a.close && a.seq == request.nSeq &&
                                            a.devId == request.nDeviceId && a.channel == request.nParam1 &&
                                            a.kind == kind && a.paneIndex == request.nParam2;
                                 });
    if (request.nSeq == 0)
    {
        // A poster that numbers no requests: the answer names its close, but not its place.
        if (answered != m_awaited.end())
            m_awaited.erase(answered);
        return;
    }
    if (answered == m_awaited.end())
    {
        // A close that is not ours (the alarm pop-up closes its panes itself) answers none of
        // ours, but every close is posted under the pane mutex and numbered in the order posted:
        // ours numbered before it (the numbers run on past the largest int) were posted before it.
        for (auto it = m_awaited.begin(); it != m_awaited.end(); ++it)
            if (it->close && it->seq != 0 && qint32(quint32(request.nSeq) - quint32(it->seq)) > 0)
                answered = it;
        if (answered == m_awaited.end())
            return;
    }
    m_awaited.erase(m_awaited.begin(), answered + 1);
}

void CRealPlayHandle::LiveOpenAnswered(int devId, int channel, int paneIndex)
{
    auto answered = std::find_if(m_awaited.begin(), m_awaited.end(),
                                 [&](const Awaited& a) {
                                     return !a.close && a.devId == devId && a.channel == channel &&
                                            a.paneIndex == paneIndex;
                                 });
    if (answered != m_awaited.end())
        m_awaited.erase(m_awaited.begin(), answered + 1);
}

bool CRealPlayHandle::ClosePending(int devId, int channel, int kind, int paneIndex) const
{
    return std::any_of(m_awaited.begin(), m_awaited.end(),
                       [&](const Awaited& a)
                       {
                           return a.close && a.devId == devId && a.channel == channel && a.kind == kind &&
                                  a.paneIndex == paneIndex;
                       });
}

bool CRealPlayHandle::StreamClosing(int devId, int channel) const
{
    if (std::none_of(m_awaited.begin(), m_awaited.end(),
                     [&](const Awaited& a) { return a.close && a.devId == devId && a.channel == channel; }))
        return false;
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        if (const CPlayWndInfo* pane = context->LivePane(i);
            pane && pane->nPlayType != 0 && pane->Shows(devId, channel))
            return false;
    for (int i = 0; i < CAppContext::kAlarmPaneCount; ++i)
        if (const CPlayWndInfo* pane = context->AlarmPane(i);
            pane && pane->nPlayType != 0 && pane->Shows(devId, channel))
            return false;
    return true;
}

void CRealPlayHandle::OpenVideo(int devId, int channel, int streamType, int paneIndex, int purpose,
                                int followsLayout)
{
    CAppContext* context = CAppContext::GetInstance();
    ReusedRecordings reused;
    {
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = PaneFor(paneIndex, purpose);
        if (pane && pane->nPlayType == 1)
            ClosePane(paneIndex, purpose, &reused);
    }
    TellReused(reused);
    TellResumesNoPaneWaitsFor();
    Ui()->SetFunctionParam(paneIndex, 0);

    DeviceHold hold(devId);
    if (!hold.dev)
        return;
    CDataCenter* store = CDataCenter::GetInstance();
    const int status = store->GetDeviceStatus(devId);
    if (hold.dev->LoginHandle == 0 && status != 3)
    {
        AppMessage login = Record(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, devId);
        login.nParam1 = purpose == kPlanPurpose ? 1 : 0;
        AppMessage open;
        {
            QMutexLocker lock(&context->PaneMutex());
            open = OpenRecord(devId, channel, streamType, purpose, PaneFor(paneIndex, purpose), paneIndex,
                              followsLayout);
        }
        login.nSaveKey = AddPendingOpen(open);
        Post(login);
        return;
    }
    if (hold.dev->LoginHandle == 0 || status != 2)
    {
        // A tour's turn to a device that is away waits for it in the pane, as the panes its drop
        // left do: the reconnect opens it once the device is back, not only the turn after.
        if (purpose == kPlanPurpose)
        {
            QMutexLocker lock(&context->PaneMutex());
            if (CPlayWndInfo* pane = PaneFor(paneIndex, purpose))
            {
                ShowOnPane(*pane, *hold.dev, devId, channel, streamType, purpose);
                pane->bReopen = true;
                Ui()->StartReconnectTimer();
            }
        }
        return;
    }

    const QString key = ChannelKey(devId, channel);
    QMutexLocker paneLock(&context->PaneMutex());
    CPlayWndInfo* pane = PaneFor(paneIndex, purpose);
    {
        QMutexLocker recordLock(&OpenChannelRecordMutex());
        OpenChannelRecord rec;
        store->GetStringKeyedRecord(key, rec);
        // The live module takes its records in order, so a close posted for the channel's last
        // pane ends the stream before this open arrives; until that close is answered the stored
        // record still tells of the stream that is going away, and of an open of it that may
        // still be unanswered.
        const bool closing = StreamClosing(devId, channel);
        // A stream that runs is joined: the live module hands its pictures to this pane too, on
        // the stream type that runs, or refuses a second pane of a purpose that allows only one.
        const bool running = !closing && rec.Word[0] == 1;
        const bool send = closing || rec.Word[3] == 1 || purpose != 1;
        qCDebug(lcDevice) << "bOpenSend:" << send << "status:" << rec.Word[0]
                          << " laseOpenBack:" << rec.Word[3] << " subType:" << purpose;
        if (!send)
            return;
        if (pane)
        {
            // What the pane showed before would have resumed its recording, not what it shows now.
            if (!pane->Shows(devId, channel))
                pane->bResumeRecording = false;
            ShowOnPane(*pane, *hold.dev, devId, channel, running ? rec.Word[1] : streamType, purpose);
        }
        if (purpose == 1)
        {
            rec.Word[3] = 0;
            store->SetStringKeyedRecord(key, rec);
        }
    }
    // Posted under the pane mutex, as the pane closes are: the live module then takes opens and
    // closes in the order in which they are kept.
    AppMessage open = OpenRecord(devId, channel, streamType, purpose, pane, paneIndex, followsLayout);
    PostPaneOpen(open);
    paneLock.unlock();
    TellResumesNoPaneWaitsFor();
}

void CRealPlayHandle::CheckStreamType(int paneIndex)
{
    CAppContext* context = CAppContext::GetInstance();
    AppMessage m;
    {
        QMutexLocker paneLock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(paneIndex);
        // A pane that waits for its device has no stream to switch: the live module would refuse
        // the switch and that refusal would empty every pane of the channel, waiting ones too.
        if (!pane || pane->nPlayType != 1 || pane->bReopen)
            return;
        const int mode = context->m_showMode.load();
        const int wanted = (mode >= 1 && mode <= 3) ? 1 : 2;
        const QString key = ChannelKey(pane->nDevID, pane->nChannel);
        QMutexLocker recordLock(&OpenChannelRecordMutex());
        OpenChannelRecord rec;
        CDataCenter::GetInstance()->GetStringKeyedRecord(key, rec);
        if (!(rec.Word[4] == 1 && rec.Word[0] == 1 && rec.Word[5] == 1 && rec.Word[1] != wanted))
            return;
        rec.Word[5] = 0;
        CDataCenter::GetInstance()->SetStringKeyedRecord(key, rec);
        m = Record(MSG_SWITCH_STREAM, MSG_KIND_REQUEST, pane->nDevID);
        m.nParam1 = pane->nChannel;
        m.nParam2 = paneIndex;
    }
    Post(m);
}

void CRealPlayHandle::CloseVideoByWnd(int paneIndex, int purpose, bool reused)
{
    ReusedRecordings ended;
    ClosePane(paneIndex, purpose, reused ? &ended : nullptr);
    TellReused(ended);
    TellResumesNoPaneWaitsFor();
}

void CRealPlayHandle::ClosePane(int paneIndex, int purpose, ReusedRecordings* reused)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    CPlayWndInfo* pane = PaneFor(paneIndex, purpose);
    if (!pane)
        return;
    if (reused && RecordingEndsWithClose(*pane))
        (*reused)[pane->nDevID].push_back(pane->nChannel);
    PostClose(*pane);
    pane->Reset();
}

bool CRealPlayHandle::RecordingEndsWithClose(const CPlayWndInfo& pane)
{
    if (pane.nPlayType == 0)
        return false;
    if (pane.bResumeRecording)
        return true;
    if (!CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane.nDevID, pane.nChannel)))
        return false;
    // The live module ends the recording with the pane that started it, or with the channel's
    // last pane.
    if (pane.bRecording)
        return true;
    bool shownElsewhere = false;
    ForEachOpenPane(pane.nDevID, pane.nChannel,
                    [&](CPlayWndInfo& other, int, int)
                    { shownElsewhere = shownElsewhere || &other != &pane; });
    return !shownElsewhere;
}

bool CRealPlayHandle::ChannelOpen(int devId, int channel, OpenChannelRecord& rec) const
{
    QMutexLocker paneLock(&CAppContext::GetInstance()->PaneMutex());
    QMutexLocker recordLock(&OpenChannelRecordMutex());
    rec = OpenChannelRecord();
    const bool stored = CDataCenter::GetInstance()->GetStringKeyedRecord(ChannelKey(devId, channel), rec);
    return stored && rec.Word[0] == 1 && !StreamClosing(devId, channel);
}

CRealPlayHandle::ReopenTurn CRealPlayHandle::TakeReopenTurn(CPlayWndInfo& pane, int index, AppMessage& open)
{
    if (!pane.bReopen || pane.nPlayType == 0)
        return ReopenTurn::NotWaiting;
    DeviceHold hold(pane.nDevID);
    if (!hold.dev)
    {
        // Deleted while it waited: nothing will ever come back for this pane.
        pane.bReopen = false;
        return ReopenTurn::DeviceGone;
    }
    CDataCenter* store = CDataCenter::GetInstance();
    if (store->GetDeviceStatus(pane.nDevID) != 2)
        return ReopenTurn::DeviceAway;
    pane.bHasAudio = pane.nChannel < hold.dev->AudioChannel;
    // The record is taken in one step, as the live module and the handle change it from their
    // threads.
    const QString key = ChannelKey(pane.nDevID, pane.nChannel);
    OpenChannelRecord rec;
    {
        QMutexLocker recordLock(&OpenChannelRecordMutex());
        store->GetStringKeyedRecord(key, rec);
        if (rec.Word[3] != 1)
            return ReopenTurn::Held;
        OpenChannelRecord taken = rec;
        taken.Word[3] = 0;
        store->SetStringKeyedRecord(key, taken);
    }
    // The record of a channel whose device dropped still tells the stream it ran, until an open
    // runs it again: the pane reopens that one (or joins the one another pane reopened), whatever
    // it was opened with, and follows the layout as the channel did.
    const bool ran = rec.Word[0] == 1 && (rec.Word[1] == 1 || rec.Word[1] == 2);
    if (ran)
        pane.nRealPlayType = rec.Word[1];
    open = Record(MSG_OPEN_VIDEO, MSG_KIND_NOTIFY, pane.nDevID);
    open.nParam1 = pane.nChannel;
    open.nParam2 = pane.nRealPlayType;
    open.nParam3 = pane.nOpenType;
    open.nParam5 = qintptr(pane.pWnd);
    open.nParam6 = qintptr(pane.hWnd);
    open.nParam8 = index;
    open.nParam9 = ran ? rec.Word[4] : pane.nNeverFocus;
    // The recording goes on in a new file once the video is open again, after the checks of a
    // Record press, and the operator learns whether it did.
    if (pane.bRecording)
        pane.bResumeRecording = true;
    return ReopenTurn::Open;
}

void CRealPlayHandle::ReopenWaitingPanes(int devId, int channel)
{
    CAppContext* context = CAppContext::GetInstance();
    for (int kind = 0; kind < 2; ++kind)
    {
        const int count = kind == 0 ? CAppContext::kLivePaneCount : CAppContext::kAlarmPaneCount;
        for (int i = 0; i < count; ++i)
        {
            CPlayWndInfo* pane = kind == 0 ? context->LivePane(i) : context->AlarmPane(i);
            if (!pane || !pane->bReopen || pane->nDevID != devId ||
                (channel >= 0 && pane->nChannel != channel))
                continue;
            AppMessage open;
            if (TakeReopenTurn(*pane, i, open) == ReopenTurn::Open)
                PostPaneOpen(open);
        }
    }
}

void CRealPlayHandle::CloseVideoByChannel(int devId, int channel, bool reused)
{
    ReusedRecordings ended;
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        ForEachOpenPane(devId, channel,
                        [&](CPlayWndInfo& pane, int, int)
                        {
                            if (reused && RecordingEndsWithClose(pane))
                                ended[devId].push_back(channel);
                            PostClose(pane);
                            pane.Reset();
                        });
    }
    TellReused(ended);
    TellResumesNoPaneWaitsFor();
}

// ---- recording, snapshot, sound, colour, PTZ --------------------------------------------------

// 0 posted, or waiting for room (added to awaitingRoom); kRecordNoFolder, kRecordDiskError;
// kRecordDiskSkipped when a full disk without overwrite skipped the pane.
int CRealPlayHandle::StartRecordCheck(const CPlayWndInfo& pane, std::vector<StartAwaitingRoom>& awaitingRoom,
                                      bool resume)
{
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    if (storage.HandleRecordPath.isEmpty())
        return kRecordNoFolder;
    const int r = DiskFreeOfPath(storage.HandleRecordPath, 1);
    if (r == -1)
        return kRecordDiskError;
    if (r == -2)
    {
        if (!storage.isCover)
            return kRecordDiskSkipped;
        awaitingRoom.push_back({pane.nDevID, pane.nChannel, pane.nWndNo, resume});
        return 0;
    }
    PostStartRecord(pane.nDevID, pane.nChannel, pane.nWndNo, resume);
    return 0;
}

void CRealPlayHandle::StartWhenRoomIsMade(std::vector<StartAwaitingRoom> starts)
{
    if (starts.empty())
        return;
    // The clean-up runs on a thread of its own and may take long (its first pass waits for the
    // start-up scan of recordings): the window does not wait for it, the recordings start when it
    // answers. Meanwhile the starts count as recordings that want room.
    ++m_startsAwaitingRoom;
    RunCleanup(CLEANUP_RECORD_DRIVE, 0,
               OnAnswer([starts = std::move(starts)](CRealPlayHandle& handle, bool)
                        { handle.StartAfterRoom(starts); }));
}

void CRealPlayHandle::StartAfterRoom(const std::vector<StartAwaitingRoom>& starts)
{
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    const bool room = DiskFreeOfPath(storage.HandleRecordPath, 1) == 0;
    bool pressed = false;
    std::vector<std::pair<int, ResumeOutcome>> settled;
    {
        // A pane that shows another channel by now is left; so is one whose channel records
        // already, which a resume counts as going on.
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        for (const StartAwaitingRoom& start : starts)
        {
            pressed = pressed || !start.resume;
            CPlayWndInfo* pane = context->LivePane(start.paneIndex);
            if (!pane || pane->nPlayType != 1 || pane->nDevID != start.devId ||
                pane->nChannel != start.channel || (start.resume && !pane->bResumeRecording))
                continue;
            const bool recording =
                CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(start.devId, start.channel));
            if (room && !recording)
                PostStartRecord(start.devId, start.channel, start.paneIndex, start.resume);
            else if (start.resume)
                settled.emplace_back(
                    start.devId,
                    ResumeSettled(*pane, room ? QString() : RecordCheckCause(kRecordDiskSkipped)));
        }
    }
    --m_startsAwaitingRoom;
    for (const auto& [devId, outcome] : settled)
        TellResumed(devId, outcome);
    if (!room && pressed)
        Ui()->WarnOperator(QStringLiteral("Tip.There is no enough disk space!"));
}

int CRealPlayHandle::StartRecordAll()
{
    CAppContext* context = CAppContext::GetInstance();
    std::vector<StartAwaitingRoom> awaitingRoom;
    int result = 0;
    {
        QMutexLocker lock(&context->PaneMutex());
        int skipped = 0;
        for (int i = 0; i < CAppContext::kLivePaneCount && result == 0; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            if (!pane || pane->nPlayType != 1 ||
                CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
                continue;
            const int r = StartRecordCheck(*pane, awaitingRoom);
            if (r == kRecordDiskSkipped)
                ++skipped;
            else if (r != 0)
                result = r;
        }
        // A pane skipped for a full disk did not start: the caller is told rather than shown success.
        if (result == 0 && skipped)
            result = kRecordDiskSkipped;
    }
    StartWhenRoomIsMade(std::move(awaitingRoom));
    return result;
}

int CRealPlayHandle::StartRecord(int paneIndex)
{
    CAppContext* context = CAppContext::GetInstance();
    std::vector<StartAwaitingRoom> awaitingRoom;
    int result = 0;
    {
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(paneIndex);
        if (!pane || pane->nPlayType != 1)
            return 0;
        if (CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
        {
            StopRecord(*pane);
            return 0;
        }
        result = StartRecordCheck(*pane, awaitingRoom);
    }
    StartWhenRoomIsMade(std::move(awaitingRoom));
    return result;
}

void CRealPlayHandle::PostStartRecord(int devId, int channel, int paneIndex, bool resume)
{
    AppMessage m = Record(MSG_START_RECORD, MSG_KIND_REQUEST, devId);
    m.nParam1 = channel;
    m.nParam9 = resume ? kResumedStart : 0;
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    m.nParam2 = storage.RecordType;
    m.nSaveKey = paneIndex;
    Post(m);
}

void CRealPlayHandle::StopRecordAll()
{
    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            // A recording its device's drop ended is stopped too: it does not resume.
            if (pane)
                pane->bResumeRecording = false;
            if (pane && pane->nPlayType == 1 &&
                CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
                StopRecord(*pane);
        }
    }
    TellResumesNoPaneWaitsFor();
}

bool CRealPlayHandle::RecordingWantsRoom() const
{
    if (CAppContext::GetInstance()->m_closing.load())
        return false;
    return m_startsAwaitingRoom.load() > 0 || CDataCenter::GetInstance()->AnyChannelRecording();
}

void CRealPlayHandle::StopRecord(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_STOP_RECORD, MSG_KIND_REQUEST, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nSaveKey = pane.nWndNo;
    Post(m);
}

bool CRealPlayHandle::CapturePicture(int paneIndex, const QString& path, int pictureFormat)
{
    AppMessage m;
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(paneIndex);
        if (!pane || pane->nPlayStatus != 1)
            return false;
        m = Record(MSG_CAPTURE_PICTURE, MSG_KIND_NOTIFY, pane->nDevID);
        m.nParam1 = pane->nChannel;
        m.nParam3 = pane->nOpenType;
    }
    m.nParam2 = kOperatorSnapshot;
    m.nParam7 = pictureFormat;
    CopyTextField(m.szText1, path);
    Post(m);
    return true;
}

bool CRealPlayHandle::OpenSound(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_OPEN_SOUND, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = pane.bListen ? 1 : 0;
    Post(m);
    return true;
}

bool CRealPlayHandle::CloseSound(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_CLOSE_SOUND, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = 1;
    Post(m);
    return true;
}

bool CRealPlayHandle::SetVolume(const CPlayWndInfo& pane, int volume)
{
    AppMessage m = Record(MSG_SET_VOLUME, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = volume;
    Post(m);
    return true;
}

bool CRealPlayHandle::GetVolume(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_GET_VOLUME, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    Post(m);
    return true;
}

bool CRealPlayHandle::SetVideoColor(int brightness, int contrast, int saturation, int hue)
{
    AppMessage m;
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(context->m_activeLivePane.load());
        if (!pane || pane->nPlayStatus == 0)
            return false;
        m = Record(MSG_SET_VIDEO_COLOR, MSG_KIND_NOTIFY, pane->nDevID);
        m.nParam1 = pane->nChannel;
    }
    m.nParam2 = brightness;
    m.nParam3 = contrast;
    m.nSaveKey = saturation;
    m.nSeq = hue;
    Post(m);
    return true;
}

bool CRealPlayHandle::GetVideoColor(const CPlayWndInfo& pane)
{
    if (pane.nPlayStatus == 0)
        return false;
    AppMessage m = Record(MSG_GET_VIDEO_COLOR, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    Post(m);
    return true;
}

void CRealPlayHandle::SendPtzCtrl(int padCode, int stop, int speed)
{
    CAppContext* context = CAppContext::GetInstance();
    AppMessage m;
    {
        QMutexLocker lock(&context->PaneMutex());
        const int active = context->m_activeLivePane.load();
        CPlayWndInfo* pane = active >= 0 ? context->LivePane(active) : nullptr;
        if (!pane || pane->nPlayType != 1)
            return;
        m = Record(0, MSG_KIND_REQUEST, pane->nDevID);
        m.nParam1 = pane->nChannel;
    }
    if (speed == 0)
        speed = context->m_ptzSpeed.load();
    ChannelPtzParams ptz;
    const int state =
        CDataCenter::GetInstance()->GetChannelPtzParams(ChannelKey(m.nDeviceId, m.nParam1), ptz) == 0
            ? ptz.Activity
            : 0;
    auto sequence = [&](int command, int value, int flag)
    {
        m.nCode = MSG_PTZ_SEQUENCE;
        m.nParam2 = command;
        m.nParam3 = value;
        m.nParam8 = flag;
    };
    if ((padCode >= 0 && padCode <= 3) || (padCode >= 32 && padCode <= 35))
    {
        m.nCode = MSG_PTZ_DIRECTION;
        m.nParam2 = padCode;
        m.nParam3 = speed;
        m.nParam8 = stop;
    }
    else if (padCode >= 4 && padCode <= 9)
    {
        m.nCode = MSG_PTZ_COMMAND;
        m.nParam2 = padCode;
        m.nParam3 = speed;
        m.nParam8 = stop;
    }
    else if (padCode == 11)
    {
        if (stop != 0)
            return;
        sequence(11, context->m_ptzPreset.load(), 0);
    }
    else if (padCode == 14)
        sequence(14, context->m_ptzCruise.load(), stop);
    else if (padCode == 40)
        sequence(state == 4 ? 41 : 40, 0, 0);
    else if (padCode == 42 || padCode == 43 || padCode == 45)
        sequence(padCode, 1, 0);
    else if (padCode == 44)
        sequence(state == 1 ? 45 : 44, 1, 0);
    else if (padCode == 46 || padCode == 47 || padCode == 49 || padCode == 53 || padCode == 54)
        sequence(padCode, 1, 0);
    else if (padCode == 48)
        sequence(state == 2 ? 49 : 48, 1, 0);
    else if (padCode == 15 || padCode == 16)
        sequence(stop ? 54 : 53, padCode == 15 ? 1 : 2, 0);
    else
        return;
    qCDebug(lcDevice, "send------ptz\n");
    Post(m);
    qCDebug(lcDevice, "after send------ptz\n");
}

int CRealPlayHandle::AddPendingOpen(const AppMessage& record)
{
    QMutexLocker lock(&m_mutex);
    const int key = ++m_nextKey;
    m_pending[key] = record;
    return key;
}

int CRealPlayHandle::TakePendingOpen(int key, AppMessage& out)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_pending.find(key);
    if (it == m_pending.end())
        return -1;
    out = it->second;
    m_pending.erase(it);
    return 0;
}

size_t CRealPlayHandle::PendingOpenCount()
{
    QMutexLocker lock(&m_mutex);
    return m_pending.size();
}
