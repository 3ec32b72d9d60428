/*
 * Turns login, logout, talk and close calls into AppMessage records and posts them through one
 * poster. Calls that end a device's video clear its pane records first, under the application
 * context's pane mutex, and the number of panes cleared decides which record is posted. The
 * storage hooks are copied under m_hookMutex and run outside it. Clean-up answers reach the handle
 * through a shared Life block, so they may arrive after it is gone.
 */
#include "CRealPlayHandle.h"

#include "CAppContext.h"
#include "CPlayWndInfo.h"
#include "CStorageIndex.h"
#include "IRealPlayUi.h"
#include "data/DeviceHold.h"
#include "device/bus/HubPost.h"

#include <QMutexLocker>

namespace
{
QMutex g_instanceMutex; // guards g_instance
CRealPlayHandle* g_instance = nullptr;
} // namespace

AppMessage CRealPlayHandle::Record(int code, int kind, int devId)
{
    AppMessage m;
    m.nCode = code;
    m.nKind = kind;
    m.nDeviceId = devId;
    return m;
}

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
    // Waits for an answer that is running on the handle; answers that come later find null and do
    // nothing.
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
        // The lock covers only the copy: a sink that came back to this handle's hooks would
        // otherwise block on a mutex its own thread holds.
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
    // The captured shared pointer keeps the mutex alive beyond the handle. Since f runs with that
    // mutex held, it must not destroy the handle, whose destructor takes the same mutex.
    return [life = m_life, f = std::move(f)](bool roomMade)
    {
        QMutexLocker lock(&life->mutex);
        if (life->handle)
            f(*life->handle, roomMade);
    };
}

IRealPlayUi* CRealPlayHandle::Ui()
{
    // Stands in when no interface is set, so callers need no null check. The pointer is used after
    // the lock is released, so an interface must outlive calls already under way when SetUi
    // replaces it.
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
        // The hold ends with this block, before CloseDeviceVideo asks for the pane mutex, so the
        // two are not held together here.
        DeviceHold hold(devId);
        loggedIn = hold.dev && hold.dev->LoginHandle != 0;
    }
    // If panes were open, the close request carries the logout in nParam1 and no separate record
    // is posted; the logout record goes out only when no pane showed the device.
    if (loggedIn && !CloseDeviceVideo(devId, 1))
    {
        PostRecord(MSG_LOGOUT_DEVICE, MSG_KIND_NOTIFY, devId);
    }
    StopTalk(devId);
}

void CRealPlayHandle::OnDeviceRemoved(int devId, int loginHandle, int fac)
{
    const int reset = ResetPanesOfDevice(devId, true);
    // Three panes reset give one close request with nParam1 = 1; none gives a plain logout. Either
    // way the login handle and fac travel in the record itself.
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
    // Marked before anything is posted, so the panes already wait when the effects of the records
    // below come back.
    MarkPanesForReopen(devId);
    // The live and talk modules drop what runs under the old session.
    NotifyDeviceGone(devId);
    int talking = devId;
    // Clears the talk only if it belongs to this device: for device 5, a stored 5 becomes 0 and a
    // stored 8 stays. A failed exchange overwrites talking, hence the local copy.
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
                            // Ui() takes m_hookMutex inside the pane mutex, so code that holds
                            // m_hookMutex must not ask for the pane mutex, or the two can
                            // deadlock.
                            if (resetWindows)
                                Ui()->ResetWnd(index, kind);
                            ++reset;
                        });
    }
    // Stands after the block because it needs the pane mutex to be free; a pane just reset may
    // have been the last one waiting to resume.
    TellResumesNoPaneWaitsFor();
    return reset;
}

void CRealPlayHandle::ForEachOpenPane(int devId, int channel,
                                      const std::function<void(CPlayWndInfo& pane, int index, int kind)>& f)
{
    CAppContext* context = CAppContext::GetInstance();
    // Live panes come first, then alarm panes, and the index restarts at 0, so only index and kind
    // together name a pane. Nothing of a pane is read after f returns, so f may reset it.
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

// False means that no pane showed the device and nothing was posted, which LogoutDevice relies on
// to send its own record.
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

// ---- pending opens ----------------------------------------------------------------------------

int CRealPlayHandle::AddPendingOpen(const AppMessage& record)
{
    QMutexLocker lock(&m_mutex);
    // Incremented before use, so the first key is 1.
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
    // An entry can be taken once: a second call with the same key returns -1 and leaves out as it
    // was.
    out = it->second;
    m_pending.erase(it);
    return 0;
}

size_t CRealPlayHandle::PendingOpenCount()
{
    QMutexLocker lock(&m_mutex);
    return m_pending.size();
}
