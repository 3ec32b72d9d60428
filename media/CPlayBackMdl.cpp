/*
 * Runs the playback requests of one module thread: each request is dispatched by its code, its id
 * is turned into details through CPlaybackRegistry, and the work goes to a CRemotePlayback kept
 * per device and channel. Start, stop and the other operations answer through Respond before they
 * return 0; a non-zero return means no answer was sent here. A record query differs, as its
 * request is saved and answered later from OnQueryResult. The mutex covers only the session map,
 * not the calls made on a session. Session events travel the other way and are sent to the UI
 * module as notifications.
 */
#include "CPlayBackMdl.h"

#include "CDataCenter.h"
#include "CPlaybackRegistry.h"
#include "MediaLog.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CNetSdkInterface.h"
#include "device/bus/CSdkManager.h"

namespace
{
// The separator keeps pairs apart: device 1 channel 23 gives "1:23", while device 12 channel 3
// gives "12:3".
QByteArray Key(int devId, int channel)
{
    return QByteArray::number(devId) + ':' + QByteArray::number(channel);
}

// Travels through the plugin as the user pointer of one query. Whoever ends the query frees it:
// QueryCallback after an accepted query, HandleQueryRecord after a refused one.
struct QueryContext
{
    int savedKey;
    CPlayBackMdl* module;
};

void QueryCallback(const Record_File_Info* entries, int count, void* user)
{
    auto* context = static_cast<QueryContext*>(user);
    if (!context)
        return;
    // Folds every negative count into -1, so OnQueryResult sees one failure value: 5 stays 5, 0
    // stays 0 and -3 becomes -1.
    const int n = count >= 1 ? count : (count == 0 ? 0 : -1);
    context->module->OnQueryResult(count >= 1 ? entries : nullptr, n, context->savedKey);
    // The context is gone after this, so an accepted query may call back only once.
    delete context;
}
} // namespace

void CPlayBackMdl::RegisterFactory()
{
    CLogicMdl::SetDefaultFactory(MODULE_PLAYBACK, [](CProcessBase* hub) { return new CPlayBackMdl(hub); });
}

CPlayBackMdl::CPlayBackMdl(CProcessBase* hub) : CProcessBase(hub, false)
{
}

CPlayBackMdl::~CPlayBackMdl()
{
    // Stopping comes before the sessions are destroyed, because a handler on the module thread may
    // still use a bare pointer it got from Find after the mutex was released.
    Stop(CLogicMdl::kStopTimeoutMs);
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
}

// The pointer outlives the lock but stays owned by the map. It is good until HandleStopPlayback or
// the destructor removes the session, so it must not be kept beyond the current request.
CRemotePlayback* CPlayBackMdl::Find(const QByteArray& key)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

CRemotePlayback* CPlayBackMdl::SessionOf(int devId, int channel)
{
    return Find(Key(devId, channel));
}

void CPlayBackMdl::Respond(const ModuleMessage& request, int result)
{
    ModuleMessage response;
    MakeResponse(request, response, result);
    SendMessage(response);
}

int CPlayBackMdl::HandleNotify(const ModuleMessage&)
{
    return -1;
}

int CPlayBackMdl::HandleResponse(const ModuleMessage&, const ModuleMessage&)
{
    return -1;
}

int CPlayBackMdl::HandleRequest(const ModuleMessage& msg)
{
    switch (msg.msg.nCode)
    {
    case MSG_QUERY_RECORD:
        return HandleQueryRecord(msg);
    case MSG_START_PLAYBACK:
        return HandleStartPlayback(msg);
    case MSG_STOP_PLAYBACK:
        return HandleStopPlayback(msg);
    // These four act on a session that already exists and share its lookup, so one handler takes
    // them all.
    case MSG_PAUSE_PLAYBACK:
    case MSG_SEEK_PLAYBACK:
    case MSG_PLAYBACK_SPEED:
    case MSG_PLAYBACK_TASK_OP:
        return HandleSessionOp(msg);
    default:
        return -1;
    }
}

int CPlayBackMdl::HandleQueryRecord(const ModuleMessage& msg)
{
    Record_Query_Cond cond;
    if (CPlaybackRegistry::GetInstance()->GetSession(msg.msg.nParam1, cond) != 0)
        return -1;
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(cond.deviceId);
    if (!dev)
        return -1;
    // The two values are copied out so that the device reference can be released before any of the
    // exits below.
    const int login = dev->LoginHandle;
    const int fac = dev->DevFac;
    dev->Release();
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(fac);
    if (login == 0 || !plugin)
        return -1;
    // Saved before the query starts, since the answer comes on the plugin's thread and may arrive
    // before QueryRecrodFile has returned.
    const int key = SaveRequest(msg);
    // Only the local copy gets the login handle; the condition stored in the registry is left as
    // it was.
    cond.login = login;
    auto* context = new QueryContext{key, this};
    if (plugin->QueryRecrodFile(&cond, &QueryCallback, context) != 0)
    {
        // A refused query never calls back: its saved request and context go now.
        delete context;
        ModuleMessage unused;
        TakeSavedRequest(key, unused);
        return -1;
    }
    return 0;
}

void CPlayBackMdl::OnQueryResult(const Record_File_Info* entries, int n, int savedKey)
{
    ModuleMessage request;
    // The saved request can be taken once. Without it there is nobody to answer, so the result is
    // dropped.
    if (TakeSavedRequest(savedKey, request) != 0)
        return;
    int result = -1;
    if (n >= 0)
    {
        CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
        const int id = request.msg.nParam1;
        RZ_Record_Result_Info set;
        // Loads what earlier answers under this id left, so a new batch is added to it. If 3
        // entries are stored and 2 arrive, totalCount becomes 5 and batchCount 2. With nothing
        // stored yet the set stays as constructed. A failed query (-1) skips this block and leaves
        // the stored results alone.
        registry->GetTask(id, set);
        for (int i = 0; i < n && entries; ++i)
            set.entries.append(entries[i]);
        set.totalCount = int(set.entries.size());
        set.batchCount = n;
        registry->EraseTask(id);
        registry->SetTask(id, set);
        result = 0;
    }
    ModuleMessage response;
    MakeResponse(request, response, result);
    // Written after MakeResponse, so the receiver finds the result in nParam1 whatever
    // MakeResponse put there.
    response.msg.nParam1 = result;
    SendMessage(response);
}

// The mode picks the store: the two file modes look in the series entries, any other mode in the
// net entries. Only the matching output is filled, so a caller must check the mode before it reads
// series or net. Both pointers may be null when just the key is wanted.
bool CPlayBackMdl::KeyOfRequest(int id, int mode, QByteArray& key, Series_Play_Info_t* series,
                                NetPlayInfo* net)
{
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    if (mode == CRemotePlayback::MODE_PLAY_FILE || mode == CRemotePlayback::MODE_DOWNLOAD_FILE)
    {
        Series_Play_Info_t info;
        if (!registry->FindSeriesPlayInfo(id, info))
            return false;
        key = Key(info.deviceId, info.channel);
        if (series)
            *series = info;
        return true;
    }
    NetPlayInfo info;
    if (!registry->FindNetPlayInfo(id, info))
        return false;
    key = Key(info.deviceId, info.channel);
    if (net)
        *net = info;
    return true;
}

int CPlayBackMdl::HandleStartPlayback(const ModuleMessage& msg)
{
    const int mode = msg.msg.nParam2;
    Series_Play_Info_t series;
    NetPlayInfo net;
    QByteArray key;
    // A request that is not in the registry starts nothing, and is answered so.
    if (!KeyOfRequest(msg.msg.nParam1, mode, key, &series, &net))
        return -1;
    const bool byFile =
        mode == CRemotePlayback::MODE_PLAY_FILE || mode == CRemotePlayback::MODE_DOWNLOAD_FILE;
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(byFile ? series.deviceId : net.deviceId);
    if (!dev)
        return kUnknownDevice;
    // The device is looked up only to prove that it exists; nothing is read from it, so the
    // reference goes back at once.
    dev->Release();
    CRemotePlayback* session = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // One session per key: a missing one is created, an idle one (handle 0) is used again, and
        // one with a handle is refused as busy. A session whose start fails below stays in the map
        // for a later attempt.
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            it = m_sessions.emplace(key, std::make_unique<CRemotePlayback>(this)).first;
        else if (it->second->Handle() != 0)
            return kSessionBusy;
        session = it->second.get();
    }
    const bool download =
        mode == CRemotePlayback::MODE_DOWNLOAD_FILE || mode == CRemotePlayback::MODE_DOWNLOAD_TIME;
    if (mode == CRemotePlayback::MODE_DOWNLOAD_FILE)
        session->SetOpenPicture(series.openPicture);
    // The length is bounded by the array size, so a text that fills szText1 without a terminator
    // is not read past its end.
    if (download)
        session->SetSavePath(
            QString::fromUtf8(msg.msg.szText1, int(qstrnlen(msg.msg.szText1, sizeof msg.msg.szText1))));
    // The device comes from the registry entry; nDeviceId serves here only as a yes/no flag.
    const int handle = byFile ? session->StartByFile(download, series, msg.msg.nDeviceId != 0, 0)
                              : session->StartByTime(download, net);
    // A start is a success only with a handle: the unknown-device value -1 is a failure too.
    if (handle <= 0)
        return -1;
    Respond(msg, 0);
    return 0;
}

int CPlayBackMdl::HandleStopPlayback(const ModuleMessage& msg)
{
    QByteArray key;
    if (!KeyOfRequest(msg.msg.nParam1, msg.msg.nParam2, key, nullptr, nullptr))
        return -1;
    std::unique_ptr<CRemotePlayback> session;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            return -1;
        // Ownership leaves the map under the lock, so the stop and the destruction below run
        // without holding the mutex and a later start under this key builds a new session.
        session = std::move(it->second);
        m_sessions.erase(it);
    }
    session->StopPlayback();
    // Destroyed before the answer goes out, so the requester hears of the stop only once the
    // session is gone.
    session.reset();
    Respond(msg, 0);
    return 0;
}

int CPlayBackMdl::HandleSessionOp(const ModuleMessage& msg)
{
    const AppMessage& r = msg.msg;
    int mode = r.nParam2;
    // For a speed request nParam2 only tells file (0) from time (any other value), so it is mapped
    // to a play mode that KeyOfRequest can use.
    if (r.nCode == MSG_PLAYBACK_SPEED)
        mode = mode == 0 ? CRemotePlayback::MODE_PLAY_FILE : CRemotePlayback::MODE_PLAY_TIME;
    // A task operation with a non-zero mode is answered with success without looking up any
    // request or session.
    if (r.nCode == MSG_PLAYBACK_TASK_OP && mode != 0)
    {
        Respond(msg, 0);
        return 0;
    }
    Series_Play_Info_t series;
    NetPlayInfo net;
    QByteArray key;
    if (!KeyOfRequest(r.nParam1, mode, key, &series, &net))
        return r.nCode == MSG_PLAYBACK_TASK_OP ? kUnknownDevice : -1;
    CRemotePlayback* session = Find(key);
    if (!session)
        return r.nCode == MSG_PLAYBACK_TASK_OP ? kUnknownDevice : -1;
    bool ok = false;
    switch (r.nCode)
    {
    case MSG_PAUSE_PLAYBACK:
        ok = session->PausePlayback();
        break;
    case MSG_SEEK_PLAYBACK:
        // Only the file seek takes a position from nParam7; the time seek takes its target from
        // the stored net entry.
        if (mode == CRemotePlayback::MODE_PLAY_FILE || mode == CRemotePlayback::MODE_DOWNLOAD_FILE)
            ok = session->SeekByFile(r.nParam7, series, r.nDeviceId != 0);
        else
            ok = session->SeekByTime(net, r.nDeviceId != 0);
        break;
    case MSG_PLAYBACK_SPEED:
        ok = session->PlaybackControl(r.nParam3, r.nParam7);
        break;
    case MSG_PLAYBACK_TASK_OP:
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(series.deviceId);
        if (!dev)
            return kUnknownDevice;
        dev->Release();
        // Nothing is changed on the session: the operation succeeds when the session holds a
        // handle and fails when it is idle.
        ok = session->Handle() != 0;
        break;
    }
    default:
        break;
    }
    if (!ok)
        return -1;
    Respond(msg, 0);
    return 0;
}

// The notification reuses message fields: nParam1 is the event, nParam2 the session's mode and
// nDeviceId the request id, not a device. The value is passed on in nParam7 for progress alone and
// dropped for other events.
void CPlayBackMdl::OnPlaybackEvent(int event, CRemotePlayback* session, int value)
{
    AppMessage m;
    m.nCode = UI_PLAYBACK_EVENT;
    m.nKind = MSG_KIND_NOTIFY;
    m.nParam1 = event;
    m.nParam2 = session->Mode();
    m.nDeviceId = session->RequestId();
    if (event == CRemotePlayback::EVENT_PROGRESS)
        m.nParam7 = value;
    ModuleMessage out(m, MODULE_PLAYBACK, MODULE_UI);
    SendMessage(out);
}
