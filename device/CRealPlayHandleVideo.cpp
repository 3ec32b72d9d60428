// The live handle's video operations: opening and closing channels in the live and alarm panes,
// the stream switch, the reopen of panes whose device came back, and the closes and opens it
// keeps until the live module answers them.
#include "CAppContext.h"
#include "CDataCenter.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "IRealPlayUi.h"
#include "OpenChannelLock.h"
#include "data/DataRecords.h"
#include "data/DeviceHold.h"
#include "device/bus/DeviceLog.h"

#include <QMutexLocker>

#include <algorithm>

namespace
{
// The pane a purpose names: alarm pane for the pop-up (2), live pane otherwise.
CPlayWndInfo* PaneFor(int index, int purpose)
{
    CAppContext* context = CAppContext::GetInstance();
    return purpose == 2 ? context->AlarmPane(index) : context->LivePane(index);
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
