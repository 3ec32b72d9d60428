#include "device/bus/CLoginDeviceMdl.h"

#include "CDataCenter.h"
#include "CMyThread.h"
#include "TextField.h"
#include "core/LeftThreads.h"
#include "core/ShownText.h"
#include "device/bus/CLoginDeviceMdlPrivate.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/DeviceRef.h"

#include <algorithm>
#include <chrono>

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store, CDdnsClient* ddns,
                                 bool startWorkers, const LoginPacing& pacing,
                                 std::shared_ptr<LoginClock> clock)
    : CProcessBase(hub, false), m_sdk(sdk), m_store(store), m_ddns(ddns), m_retryThread(new CMyThread),
      m_core(std::make_shared<RetryCore>()), m_schedule(pacing), m_msgThread(new CMyThread),
      m_statusThread(new CMyThread)
{
    m_core->clock = clock ? std::move(clock) : LoginClock::Steady();
    if (pacing.workers > 0)
    {
        m_core->pool = LoginPool(pacing);
    }
    else
    {
        const LoginThreadRoom room = LoginThreadRoom::Now();
        m_core->pool = LoginPool(pacing, LoginPool::ThreadsMost(room));
        qCInfo(lcDevice) << "logins at once: at most" << m_core->pool.Most() << "(room for" << room.threads
                         << "threads," << room.mappings << "mappings," << room.memoryBytes / (1024 * 1024)
                         << "MB available)";
    }
    const int most = m_core->pool.Most();
    m_core->othersMost = std::max(1, most - std::min(std::max(0, pacing.droppedRoom), most / 4));
    RegisterCallbacks(true);
    m_retryThread->SetThreadFunc(&CLoginDeviceMdl::RetryThreadFunc, this);
    m_msgThread->SetThreadFunc(&CLoginDeviceMdl::MessageThreadFunc, this);
    m_statusThread->SetThreadFunc(&CLoginDeviceMdl::StatusThreadFunc, this);
    m_retryThread->setObjectName(QStringLiteral("login retry"));
    m_msgThread->setObjectName(QStringLiteral("device messages"));
    m_statusThread->setObjectName(QStringLiteral("alarm status"));
    if (!startWorkers)
        return;
    m_retryThread->start(QThread::InheritPriority);
    m_msgThread->start(QThread::InheritPriority);
    m_statusThread->start(QThread::InheritPriority);
}

CLoginDeviceMdl::~CLoginDeviceMdl()
{
    RegisterCallbacks(false);
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->stopping = true;
        m_core->clock->Wake(m_core->schedulerWake, true);
        m_core->clock->Wake(m_core->workerWake, true);
    }
    m_retryThread->wait();
    {
        // Workers in module code end soon; a login that waits in a plugin is waited for only so
        // long, then left to end on its own. The bound is the system's time, whatever clock the
        // schedule goes by: it is how long a stop waits for threads that hang.
        // Workers go into plugins and back without the lock: looked at every few milliseconds.
        using SystemClock = std::chrono::steady_clock;
        constexpr std::chrono::milliseconds kStopLook(5);
        std::unique_lock<std::mutex> lock(m_core->mutex);
        const SystemClock::time_point giveUp =
            SystemClock::now() + std::chrono::milliseconds(m_schedule.Pacing().stopWaitMs);
        while (m_core->inModule > 0 || (m_core->inNetwork > 0 && SystemClock::now() < giveUp))
            m_core->stopWake.wait_for(lock, kStopLook);
        m_core->abandoned = true;
        // One that came back just before it was said goes on in module code until it ends.
        while (m_core->inModule > 0)
            m_core->stopWake.wait_for(lock, kStopLook);
        int left = 0;
        for (RetryCore::Worker& w : m_core->workers)
        {
            if (w.done)
            {
                pthread_join(w.thread, nullptr);
                continue;
            }
            pthread_detach(w.thread);
            ++left;
        }
        if (left > 0)
        {
            // They come back to what they share with the module (kept alive by each) and to their
            // plugin, which is cleaned up only once they have left it; the process's end must not
            // tear down what they still reach.
            qCInfo(lcDevice) << left << "logins still wait in a plugin; they are left to end on their own";
            LeftThreads::Note(left);
        }
        m_core->workers.clear();
        m_core->lastEnded = m_core->workers.end();
    }
    {
        QMutexLocker lock(&m_msgMutex);
        m_msgStop = true;
        m_msgWake.wakeAll();
    }
    m_msgThread->wait();
    {
        QMutexLocker lock(&m_statusMutex);
        m_statusStop = true;
        m_statusWake.wakeAll();
    }
    m_statusThread->wait();
    delete m_retryThread;
    delete m_msgThread;
    delete m_statusThread;

    // Every device still logged in is logged out; statuses and handles stay as they are.
    if (m_store && m_sdk)
    {
        for (qint32 id : m_store->DeviceIds())
        {
            DeviceRef dev(m_store->GetDevice(id));
            if (!dev)
                continue;
            CNetSdkInterface* sdk = m_sdk->GetNetSdk(dev->DevFac);
            if (!sdk)
                continue;
            if (dev->LoginHandle)
                sdk->Logout(dev->LoginHandle);
            if (dev->ConfigHandle)
                sdk->Logout(dev->ConfigHandle);
        }
    }
}

void CLoginDeviceMdl::RegisterCallbacks(bool on)
{
    if (!m_sdk)
        return;
    for (CNetSdkInterface* sdk : m_sdk->NetSdkList())
    {
        sdk->SetMessageCallback(MSG_CALLBACK_DISCONNECT,
                                on ? reinterpret_cast<void*>(&CLoginDeviceMdl::DisconnectThunk) : nullptr,
                                on ? this : nullptr);
        sdk->SetMessageCallback(MSG_CALLBACK_DEVICE_MESSAGE,
                                on ? reinterpret_cast<void*>(&CLoginDeviceMdl::MessageThunk) : nullptr,
                                on ? this : nullptr);
    }
}

// ---- bus ---------------------------------------------------------------------------------

int CLoginDeviceMdl::HandleRequest(const ModuleMessage& msg)
{
    if (msg.msg.nCode == MSG_LOGIN_DEVICE)
        return HandleLoginRequest(msg);
    return -1;
}

int CLoginDeviceMdl::HandleNotify(const ModuleMessage& msg)
{
    switch (msg.msg.nCode)
    {
    case MSG_QUEUE_LOGIN:
        QueueLogin(msg.msg.nDeviceId, msg.msg.nParam3 == kQueueAtOnce);
        break;
    case MSG_REMOVE_LOGIN:
        RemoveLogin(msg.msg.nDeviceId);
        break;
    case MSG_MARK_DISCONNECTED:
        MarkDisconnected(msg.msg.nDeviceId);
        break;
    case MSG_LOGOUT_DEVICE:
        LogoutDevice(msg);
        break;
    default:
        break;
    }
    return 0;
}

int CLoginDeviceMdl::HandleResponse(const ModuleMessage&, const ModuleMessage&)
{
    return 0;
}

int CLoginDeviceMdl::HandleLoginRequest(const ModuleMessage& msg)
{
    const int id = msg.msg.nDeviceId;
    qCDebug(lcDevice) << "CLoginDeviceMdl::HandelLoginDevice--" << id;
    LoginSchedule::Entry entry;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        const auto running = m_inFlight.find(id);
        if (running != m_inFlight.end())
        {
            // Its login runs on a worker: the request is answered when that login ends, never by
            // a second login of the same device.
            running->second.requests.push_back(msg);
            return 0;
        }
        if (m_schedule.Remove(id, &entry))
        {
            InFlight& flight = Flight(id);
            flight.entry = entry;
            flight.requests.push_back(msg);
        }
        else
        {
            entry.deviceId = 0;
        }
    }
    if (entry.deviceId)
    {
        Attempt(entry, nullptr);
        return 0;
    }
    const int result =
        m_store->GetDeviceStatus(id) == STATUS_ONLINE ? LOGIN_ALREADY_ONLINE : LOGIN_IMPOSSIBLE;
    if (result == LOGIN_ALREADY_ONLINE)
    {
        ModuleMessage response;
        MakeResponse(msg, response, result);
        SendMessage(response);
        SendDeviceState(id, 0);
        return 0;
    }
    return result;
}

CLoginDeviceMdl::InFlight& CLoginDeviceMdl::Flight(int deviceId)
{
    const auto flight = m_inFlight.find(deviceId);
    if (flight != m_inFlight.end())
        return flight->second;
    if (m_spareFlights.empty())
        return m_inFlight[deviceId];
    auto node = std::move(m_spareFlights.back());
    m_spareFlights.pop_back();
    node.key() = deviceId;
    return m_inFlight.insert(std::move(node)).position->second;
}

void CLoginDeviceMdl::EndFlight(std::unordered_map<int, InFlight>::iterator flight)
{
    // At most as many kept as logins ran at once lately, within a bound.
    constexpr size_t kSpareFlights = 4096;
    auto node = m_inFlight.extract(flight);
    if (m_spareFlights.size() >= kSpareFlights)
        return;
    node.mapped() = InFlight();
    m_spareFlights.push_back(std::move(node));
}

bool CLoginDeviceMdl::LoginRuns(int deviceId) const
{
    return m_inFlight.count(deviceId) > 0;
}

void CLoginDeviceMdl::QueueLogin(int deviceId, bool atOnce)
{
    // A device that was online this run and waits again dropped: it goes before those that never
    // answered.
    const bool disconnected = m_store->GetDeviceStatus(deviceId) == STATUS_DISCONNECTED;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    const auto running = m_inFlight.find(deviceId);
    const bool dropped = disconnected || m_wasOnline.count(deviceId) > 0;
    const qint64 now = m_core->clock->NowMs();
    if (running != m_inFlight.end())
    {
        // Its login runs, or is being undone after a removal: one login of a device at a time. It
        // waits again once that login has ended without the device online, ahead of the others when
        // what its login uses changed meanwhile.
        InFlight& flight = running->second;
        if (!flight.ending)
            flight.cancelled = false;
        flight.queueAgain = true;
        flight.askedAgain = flight.askedAgain || atOnce;
        return;
    }
    if (atOnce)
        m_schedule.Remove(deviceId);
    if (m_schedule.Add(deviceId, dropped, now, atOnce))
        NudgeScheduler(now);
}

void CLoginDeviceMdl::NudgeScheduler(qint64 nowMs)
{
    if (m_core->plannedWakeMs <= nowMs || m_schedule.NextWakeMs(nowMs) >= m_core->plannedWakeMs)
        return;
    m_core->plannedWakeMs = nowMs;
    m_core->schedulerCalled = true;
    m_core->clock->Wake(m_core->schedulerWake, false);
}

void CLoginDeviceMdl::RemoveLogin(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_schedule.Remove(deviceId);
    // A login that runs right now ends logged out.
    const auto running = m_inFlight.find(deviceId);
    if (running != m_inFlight.end())
    {
        running->second.cancelled = true;
        running->second.queueAgain = false;
    }
}

void CLoginDeviceMdl::MarkDisconnected(int deviceId)
{
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        if (LoginRuns(deviceId) || m_schedule.Contains(deviceId))
            return;
    }
    DeviceRef dev(m_store->GetDevice(deviceId));
    if (!dev || !dev->LoginHandle)
        return;
    m_store->SetDeviceStatus(deviceId, STATUS_DISCONNECTED);
    SendDeviceState(deviceId, dev->LoginHandle);
}

void CLoginDeviceMdl::LogoutDevice(const ModuleMessage& msg)
{
    const int id = msg.msg.nDeviceId;
    const int handle = msg.msg.nParam7;
    if (handle == 0)
    {
        DeviceRef dev(m_store->GetDevice(id));
        if (!dev || m_store->GetDeviceStatus(id) == STATUS_NOT_LOGGED_IN)
            return;
        CNetSdkInterface* sdk = m_sdk->GetNetSdk(dev->DevFac);
        if (!sdk)
            return;
        sdk->Logout(dev->LoginHandle);
        qCDebug(lcDevice, "-----------------------normal loginout device--------Logout device-----%d--%s",
                dev->LoginHandle,
                qUtf8Printable(ShownText::Value(TextOfField(dev->Adress, sizeof dev->Adress))));
        m_store->WriteDevice(dev.get(), [](DEVICE_INFO& d) { d.LoginHandle = 0; });
        m_store->SetDeviceStatus(id, STATUS_NOT_LOGGED_IN);
        SendDeviceState(id, 0);
        ResetAlarmState(id);
        return;
    }
    if (msg.msg.nParam3 == kLogoutReconnect)
    {
        DeviceRef dev(m_store->GetDevice(id));
        if (!dev || m_store->GetDeviceStatus(id) == STATUS_NOT_LOGGED_IN || !dev->LoginHandle)
            return;
        CNetSdkInterface* sdk = m_sdk->GetNetSdk(dev->DevFac);
        if (!sdk)
            return;
        sdk->Logout(dev->LoginHandle);
        m_store->WriteDevice(dev.get(), [](DEVICE_INFO& d) { d.LoginHandle = 0; });
        m_store->SetDeviceStatus(id, STATUS_DISCONNECTED);
        m_store->UpdateStringKeyedRecords(id, OpenChannelRecord());
        QueueLogin(id);
        ResetAlarmState(id);
        return;
    }
    if (msg.msg.nParam3 == kLogoutReplug)
    {
        ReplugDevice(id, handle, msg.msg.nParam4, msg.msg.nParam2);
        return;
    }
    // Delete: the device record may be gone already, so the plugin is the one of the key.
    RemoveLogin(id);
    if (CNetSdkInterface* sdk = m_sdk->GetNetSdk(msg.msg.nParam2))
        sdk->Logout(handle);
    qCDebug(lcDevice, "-----------------------delete device--------Logout device-----%d", handle);
    QMutexLocker lock(&m_stateMutex);
    m_states.erase(id);
}

// The device's record names another plugin now: the old session (and a configuration login of
// it) ends with the old plugin, and the device is queued to log in with the new one. The old
// handles come with the request: the store took them out of the record with the plugin change.
void CLoginDeviceMdl::ReplugDevice(int id, int oldHandle, int oldConfigHandle, int oldFac)
{
    if (CNetSdkInterface* old = m_sdk->GetNetSdk(oldFac))
    {
        if (oldHandle)
            old->Logout(oldHandle);
        if (oldConfigHandle)
            old->Logout(oldConfigHandle);
    }
    DeviceRef dev(m_store->GetDevice(id));
    if (!dev)
    {
        QMutexLocker lock(&m_stateMutex);
        m_states.erase(id);
        return;
    }
    qCDebug(lcDevice) << "device" << id << "changed its plugin from" << oldFac << "to" << dev->DevFac
                      << "; logging it in again";
    m_store->WriteDevice(dev.get(),
                         [](DEVICE_INFO& d)
                         {
                             d.LoginHandle = 0;
                             d.ConfigHandle = 0;
                         });
    m_store->SetDeviceStatus(id, STATUS_DISCONNECTED);
    m_store->UpdateStringKeyedRecords(id, OpenChannelRecord());
    ResetAlarmState(id);
    SendDeviceState(id, 0);
    QueueLogin(id);
}

// ---- notifications ---------------------------------------------------------------------------

void CLoginDeviceMdl::SendToUi(AppMessage& msg)
{
    msg.nKind = MSG_KIND_NOTIFY;
    ModuleMessage out(msg, MODULE_LOGIN, MODULE_UI);
    SendMessage(out);
}

void CLoginDeviceMdl::SendDeviceState(int deviceId, int loginHandle)
{
    AppMessage msg;
    msg.nCode = UI_DEVICE_STATE;
    msg.nDeviceId = deviceId;
    msg.nParam7 = loginHandle;
    SendToUi(msg);
}

void CLoginDeviceMdl::SendAlarm(int deviceId, int index, int group, int state, quint32 time)
{
    AppMessage msg;
    msg.nCode = UI_DEVICE_ALARM;
    msg.nDeviceId = deviceId;
    msg.nParam1 = index;
    msg.nParam2 = group;
    msg.nParam3 = state;
    msg.nParam7 = qint32(time);
    SendToUi(msg);
}

void CLoginDeviceMdl::SendChannelsChanged(int deviceId)
{
    AppMessage msg;
    msg.nCode = UI_CHANNELS_CHANGED;
    msg.nDeviceId = deviceId;
    SendToUi(msg);
}

// ---- queries ----------------------------------------------------------------------------------

bool CLoginDeviceMdl::IsQueued(int deviceId) const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_schedule.Contains(deviceId);
}

bool CLoginDeviceMdl::InLogin(int deviceId) const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_inFlight.count(deviceId) > 0;
}

std::vector<LoginSchedule::Entry> CLoginDeviceMdl::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_schedule.Waiting();
}
