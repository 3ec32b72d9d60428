#include "device/bus/CLoginDeviceMdl.h"

#include "CDataCenter.h"
#include "CMyThread.h"
#include "TextField.h"
#include "core/ShownText.h"
#include "core/WallClock.h"
#include "device/bus/CDdnsClient.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/DeviceRef.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <list>
#include <thread>

namespace
{
// Alarm start times and the status pass read the program's one clock.
quint32 Now()
{
    return quint32(WallClock::NowSecs());
}

int LoginModeOf(int bIp)
{
    switch (bIp)
    {
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return 0;
    }
}

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::steady_clock::time_point AtMs(qint64 ms)
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

std::atomic<int> g_loginThreads{0};
} // namespace

// What the login workers share with the module, kept alive by each worker: a worker that a stop
// left waiting in a plugin comes back to it after the module is gone.
struct CLoginDeviceMdl::RetryCore
{
    struct Worker
    {
        std::thread thread;
        bool done = false; // it touches nothing of the module any more
    };

    std::mutex mutex;
    std::condition_variable schedulerWake;
    std::condition_variable workerWake;
    std::condition_variable stopWake;
    bool stopping = false;
    bool abandoned = false; // the module is gone: a worker back from a plugin only ends
    int inModule = 0;       // workers running module code
    int inNetwork = 0;      // workers waiting in a plugin, a DDNS query or a name lookup
    int threads = 0;
    int idle = 0;
    int calls = 0;                   // idle workers called and not yet up
    std::multiset<qint64> busySince; // when each running login began
    int mostAtOnce = 0;
    // When the scheduler looks next on its own; anything due earlier wakes it. The lowest value
    // while it works or waits for the workers.
    qint64 plannedWakeMs = std::numeric_limits<qint64>::min();
    bool schedulerCalled = false;
    bool schedulerWaitsWorkers = false;
    std::list<Worker> workers;
};

// Marks the parts of a worker's login that wait on the network: a stop waits for them only so long.
struct CLoginDeviceMdl::NetworkGuard
{
    std::shared_ptr<RetryCore> core;

    void Enter()
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        --core->inModule;
        ++core->inNetwork;
        core->stopWake.notify_all();
    }
    // False when the module stopped meanwhile: the caller touches nothing of it any more.
    bool Leave()
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        --core->inNetwork;
        if (core->abandoned)
            return false;
        ++core->inModule;
        return true;
    }
};

namespace
{
// Runs a call that waits on the network inside the guard, when there is one.
template <class Call> bool OnNetwork(CLoginDeviceMdl::NetworkGuard* guard, Call&& call)
{
    if (!guard)
    {
        call();
        return true;
    }
    guard->Enter();
    call();
    return guard->Leave();
}
} // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store, CDdnsClient* ddns,
                                 bool startWorkers, const LoginPacing& pacing)
    : CProcessBase(hub, false), m_sdk(sdk), m_store(store), m_ddns(ddns), m_retryThread(new CMyThread),
      m_core(std::make_shared<RetryCore>()), m_schedule(pacing), m_msgThread(new CMyThread),
      m_statusThread(new CMyThread)
{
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
        m_core->schedulerWake.notify_all();
        m_core->workerWake.notify_all();
    }
    m_retryThread->wait();
    {
        // Workers in module code end soon; a login that waits in a plugin is waited for only so
        // long, then left to end on its own.
        std::unique_lock<std::mutex> lock(m_core->mutex);
        const qint64 giveUpMs = NowMs() + m_schedule.Pacing().stopWaitMs;
        while (m_core->inModule > 0 || (m_core->inNetwork > 0 && NowMs() < giveUpMs))
            m_core->stopWake.wait_until(
                lock, AtMs(m_core->inModule > 0 ? NowMs() + WakeCount::kRestWaitMs : giveUpMs));
        m_core->abandoned = true;
        for (RetryCore::Worker& w : m_core->workers)
        {
            if (w.done)
                w.thread.join();
            else
                w.thread.detach();
        }
        m_core->workers.clear();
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
        QueueLogin(msg.msg.nDeviceId);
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
            InFlight& flight = m_inFlight[id];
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

void CLoginDeviceMdl::QueueLogin(int deviceId)
{
    // A device that was online this run and waits again dropped: it goes before those that never
    // answered.
    const bool disconnected = m_store->GetDeviceStatus(deviceId) == STATUS_DISCONNECTED;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    const auto running = m_inFlight.find(deviceId);
    if (running != m_inFlight.end())
    {
        if (running->second.ending)
            running->second.queueAgain = true;
        else
            running->second.cancelled = false;
        return;
    }
    const qint64 now = NowMs();
    if (m_schedule.Add(deviceId, disconnected || m_wasOnline.count(deviceId) > 0, now))
        NudgeScheduler(now);
}

void CLoginDeviceMdl::NudgeScheduler(qint64 nowMs)
{
    if (m_core->plannedWakeMs <= nowMs || m_schedule.NextWakeMs(nowMs) >= m_core->plannedWakeMs)
        return;
    m_core->plannedWakeMs = nowMs;
    m_core->schedulerCalled = true;
    m_core->schedulerWake.notify_one();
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
        if (m_inFlight.count(deviceId) || m_schedule.Contains(deviceId))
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

// ---- logging in ---------------------------------------------------------------------------

int CLoginDeviceMdl::Attempt(const LoginSchedule::Entry& entry, NetworkGuard* guard)
{
    const qint64 started = NowMs();
    bool changed = false;
    const int result = LoginDevice(entry.deviceId, changed, guard);
    if (result == LOGIN_ABANDONED)
        return result;
    return Finish(entry, result, started);
}

int CLoginDeviceMdl::Finish(const LoginSchedule::Entry& entry, int result, qint64 startedMs)
{
    const int id = entry.deviceId;
    std::unique_lock<std::mutex> lock(m_core->mutex);
    auto flight = m_inFlight.find(id);
    const bool online = result == LOGIN_OK || result == LOGIN_ALREADY_ONLINE;
    bool cancelled = flight->second.cancelled;
    if (result == LOGIN_OK && !cancelled)
    {
        lock.unlock();
        const bool gone = !DeviceRef(m_store->GetDevice(id));
        lock.lock();
        flight = m_inFlight.find(id);
        cancelled = gone || flight->second.cancelled;
    }
    if (result == LOGIN_OK && cancelled)
    {
        // Removed or deleted while the login ran: it ends logged out. Still in flight meanwhile,
        // so that no other login of the device starts before this one is undone.
        flight->second.ending = true;
        lock.unlock();
        qCDebug(lcDevice) << "device" << id << "was removed while it logged in; logging it out";
        DeviceRef dev(m_store->GetDevice(id));
        CNetSdkInterface* sdk = dev ? m_sdk->GetNetSdk(dev->DevFac) : nullptr;
        if (sdk && dev->LoginHandle)
            sdk->Logout(dev->LoginHandle);
        if (dev)
            m_store->WriteDevice(dev.get(), [](DEVICE_INFO& d) { d.LoginHandle = 0; });
        m_store->SetDeviceStatus(id, STATUS_NOT_LOGGED_IN);
        {
            QMutexLocker states(&m_stateMutex);
            m_states.erase(id);
        }
        lock.lock();
        flight = m_inFlight.find(id);
        result = LOGIN_IMPOSSIBLE;
    }
    const qint64 now = NowMs();
    if (online && !cancelled)
        m_wasOnline.insert(id);
    if (result == LOGIN_FAILED && !cancelled)
        m_schedule.Failed(entry, startedMs, now);
    else if (flight->second.queueAgain)
        m_schedule.Add(id, true, now);
    const std::vector<ModuleMessage> requests = std::move(flight->second.requests);
    m_inFlight.erase(flight);
    NudgeScheduler(now);
    lock.unlock();

    for (const ModuleMessage& request : requests)
    {
        ModuleMessage response;
        MakeResponse(request, response, result);
        SendMessage(response);
    }
    if ((result == LOGIN_OK || result == LOGIN_ALREADY_ONLINE) && !cancelled)
        SendDeviceState(id, 0);
    return result;
}

int CLoginDeviceMdl::LoginDevice(int deviceId, bool& channelsChanged, NetworkGuard* guard)
{
    channelsChanged = false;
    DeviceRef dev(m_store->GetDevice(deviceId));
    if (!dev)
        return LOGIN_IMPOSSIBLE;
    if (dev->OutOfDomain)
    {
        // The file held numbers no device has for it; the operator was told which.
        qCDebug(lcDevice) << "device" << deviceId << "is kept out of use";
        return LOGIN_IMPOSSIBLE;
    }
    const int mode = LoginModeOf(dev->bIp);

    if (dev->bIp == 2)
    {
        DdnsAnswer answer;
        int error = 0;
        const QByteArray serial(dev->MAC, int(strnlen(dev->MAC, sizeof(dev->MAC))));
        CDdnsClient* ddns = m_ddns;
        bool found = false;
        if (!OnNetwork(guard, [&] { found = ddns && ddns->QueryDeviceById(serial, answer, error); }))
            return LOGIN_ABANDONED;
        if (!found)
        {
            qCDebug(lcDevice) << "DDNS lookup of device" << deviceId << "failed with" << error;
            return LOGIN_FAILED;
        }
        // A port no device has is not taken, nor the address with it: the device keeps what it had.
        if (!m_store->TakeDeviceDdnsAnswer(deviceId, answer.Address(), answer.DevicePort()))
        {
            qCWarning(lcDevice) << "DDNS answer for device" << deviceId << "not taken: port"
                                << answer.DevicePort();
            return LOGIN_FAILED;
        }
    }

    CNetSdkInterface* sdk = m_sdk->GetNetSdk(dev->DevFac);
    if (!sdk)
    {
        qCDebug(lcDevice) << "con't find the netmodule----" << dev->DevFac;
        return LOGIN_IMPOSSIBLE;
    }
    if (m_store->GetDeviceStatus(deviceId) == STATUS_ONLINE)
        return LOGIN_ALREADY_ONLINE;

    QByteArray address;
    if (dev->bIp == 1)
    {
        const QString name = TextOfField(dev->Adress, sizeof(dev->Adress));
        QHostInfo info;
        if (!OnNetwork(guard, [&] { info = QHostInfo::fromName(name); }))
            return LOGIN_ABANDONED;
        if (!info.addresses().isEmpty())
            address = info.addresses().first().toString().toUtf8();
    }
    else
    {
        address = QByteArray(dev->Adress, int(strnlen(dev->Adress, sizeof(dev->Adress))));
    }
    if (address.size() > kMaxLoginAddress)
    {
        qCWarning(lcDevice) << "device" << deviceId << "has an address longer than a plugin takes";
        return LOGIN_IMPOSSIBLE;
    }

    Dev_Login_Info info{};
    info.TotalChannel = dev->TotalChannel;
    info.AlarmChannel = dev->AlarmChannel;
    info.AlarmOutChannel = dev->AlarmOutChannel;
    info.DigitChannel = dev->DigitChannel;
    info.DevType = dev->DevType;
    info.P2PConfigFlag = dev->P2PConfigFlag;
    const QByteArray user(dev->UserName, int(strnlen(dev->UserName, sizeof(dev->UserName))));
    const QByteArray password(dev->PassWord, int(strnlen(dev->PassWord, sizeof(dev->PassWord))));
    const int port = dev->Port;
    int handle = 0;
    if (!OnNetwork(guard,
                   [&]
                   {
                       handle = sdk->LoginDevice(address.constData(), port, user.constData(),
                                                 password.constData(), &info, mode);
                   }))
    {
        if (handle)
            sdk->Logout(handle); // nobody is left to keep it
        return LOGIN_ABANDONED;
    }
    if (!handle)
        return LOGIN_FAILED;

    // Record and file take the counts together, or neither does (the tree's channel bound).
    m_store->TakeDeviceLoginAnswer(deviceId, info, channelsChanged);

    RZ_CHANNELNAME_CFG names{};
    bool read = false;
    if (!OnNetwork(guard, [&] { read = sdk->GetDevConfig(handle, 1, -1, nullptr, &names, -1, 0, false); }))
    {
        sdk->Logout(handle);
        return LOGIN_ABANDONED;
    }
    if (read)
        m_store->SetChannelConfig(deviceId, &names);
    Kavo_TalkFormatTable talk{};
    if (!OnNetwork(guard, [&] { read = sdk->GetDevConfig(handle, 2, -1, nullptr, &talk, 1000, 0, false); }))
    {
        sdk->Logout(handle);
        return LOGIN_ABANDONED;
    }
    if (read)
    {
        talk.count = qBound(0, talk.count, KAVO_TALK_FORMAT_MAX);
        m_store->SetTalkFormats(deviceId, talk);
    }

    m_store->WriteDevice(dev.get(), [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
    m_store->SetDeviceStatus(deviceId, STATUS_ONLINE);
    {
        QMutexLocker lock(&m_stateMutex);
        DeviceAlarmState fresh;
        fresh.deviceId = deviceId;
        m_states[deviceId] = fresh;
    }
    if (channelsChanged)
        SendChannelsChanged(deviceId);
    return LOGIN_OK;
}
int CLoginDeviceMdl::RetryTurn()
{
    LoginSchedule::Entry entry;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        if (!m_schedule.TakeNext(NowMs(), entry))
            return 0;
        m_inFlight[entry.deviceId].entry = entry;
    }
    Attempt(entry, nullptr);
    return entry.deviceId;
}

// The scheduler: sleeps until a waiting device falls due (or a burst of them, for devices silent
// for long), then hands the due devices to the login workers, starting one more only while every
// running login has been slow, up to the pool's bound. It runs no login itself.
int CLoginDeviceMdl::RetryThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    const std::shared_ptr<RetryCore> core = self->m_core;
    const LoginPacing& pacing = self->m_schedule.Pacing();
    std::unique_lock<std::mutex> lock(core->mutex);
    while (!core->stopping)
    {
        const qint64 now = NowMs();
        core->plannedWakeMs = std::numeric_limits<qint64>::min();
        qint64 wakeMs;
        if (self->m_schedule.Available(now) > 0)
        {
            // Nobody is on it yet, or every running login has been slow: one more worker.
            const qint64 lastStart = core->busySince.empty() ? now : *core->busySince.rbegin();
            const bool nobodyUp = core->busySince.empty() && core->calls == 0;
            const bool allSlow = !core->busySince.empty() && now - lastStart >= pacing.slowLoginMs;
            if (core->calls == 0 && (nobodyUp || allSlow))
            {
                if (core->idle > 0)
                {
                    ++core->calls;
                    core->workerWake.notify_one();
                }
                else
                {
                    // As many again as run now: a site whose logins all wait seconds reaches the
                    // pool it needs within a second, not one thread a turn.
                    const int more = std::min({std::max(1, core->threads), pacing.workers - core->threads,
                                               self->m_schedule.Available(now)});
                    for (int i = 0; i < more; ++i)
                        self->SpawnWorker();
                }
            }
            // The workers take the due devices one after another; look again when their logins
            // have become slow, or when one of them runs out of work.
            core->schedulerWaitsWorkers = true;
            const bool canAdd = core->idle > 0 || core->threads < pacing.workers;
            wakeMs = canAdd ? std::max(now, lastStart) + pacing.slowLoginMs : LoginSchedule::kNever;
        }
        else
        {
            wakeMs = self->m_schedule.NextWakeMs(now);
            core->plannedWakeMs = wakeMs;
        }
        WaitCounted(
            core->schedulerWake, lock, AtMs(std::min(wakeMs, now + WakeCount::kRestWaitMs)),
            [&] { return core->stopping || core->schedulerCalled; }, self->m_retryWakes);
        core->schedulerCalled = false;
        core->schedulerWaitsWorkers = false;
    }
    return 0;
}

void CLoginDeviceMdl::SpawnWorker()
{
    for (auto it = m_core->workers.begin(); it != m_core->workers.end();)
    {
        if (!it->done)
        {
            ++it;
            continue;
        }
        it->thread.join(); // it only returns
        it = m_core->workers.erase(it);
    }
    ++m_core->threads;
    ++m_core->inModule;
    ++m_core->calls; // taken by the worker as it starts, so that no other is started meanwhile
    g_loginThreads.fetch_add(1);
    RetryCore::Worker& worker = m_core->workers.emplace_back();
    worker.thread = std::thread(&CLoginDeviceMdl::WorkerMain, m_core, this, &worker);
}

// A login worker: takes due devices one after another while there are any, then waits to be called;
// one left with nothing to do for long ends.
void CLoginDeviceMdl::WorkerMain(std::shared_ptr<RetryCore> core, CLoginDeviceMdl* self, void* worker)
{
    const qint64 idleMs = self->m_schedule.Pacing().workerIdleMs;
    NetworkGuard guard{core};
    std::unique_lock<std::mutex> lock(core->mutex);
    --core->calls;
    bool left = false; // the module stopped while this worker waited in a plugin
    while (!core->stopping)
    {
        LoginSchedule::Entry entry;
        const qint64 now = NowMs();
        if (self->m_schedule.TakeDue(now, entry))
        {
            self->m_inFlight[entry.deviceId].entry = entry;
            const auto busy = core->busySince.insert(now);
            core->mostAtOnce = std::max(core->mostAtOnce, int(core->busySince.size()));
            lock.unlock();
            const int result = self->Attempt(entry, &guard);
            lock.lock();
            core->busySince.erase(busy);
            if (result == LOGIN_ABANDONED)
            {
                left = true;
                break;
            }
            continue;
        }
        if (core->schedulerWaitsWorkers)
        {
            core->schedulerCalled = true;
            core->schedulerWake.notify_one();
        }
        ++core->idle;
        const bool called = WaitCounted(
            core->workerWake, lock, AtMs(NowMs() + idleMs), [&] { return core->calls > 0 || core->stopping; },
            self->m_retryWakes);
        --core->idle;
        if (!called || core->stopping)
            break;
        --core->calls;
    }
    --core->threads;
    if (!left)
    {
        --core->inModule;
        static_cast<RetryCore::Worker*>(worker)->done = true;
    }
    core->stopWake.notify_all();
    lock.unlock();
    g_loginThreads.fetch_sub(1);
}

int CLoginDeviceMdl::LoginThreadsRunning()
{
    return g_loginThreads.load();
}

int CLoginDeviceMdl::MostLoginsAtOnce() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->mostAtOnce;
}

WakeCount::Counts CLoginDeviceMdl::WorkerWakes(Worker worker) const
{
    switch (worker)
    {
    case WORKER_RETRY:
        return m_retryWakes.Read();
    case WORKER_MESSAGES:
        return m_msgWakes.Read();
    case WORKER_STATUS:
        return m_statusWakes.Read();
    }
    return {};
}

// ---- plugin callbacks ------------------------------------------------------------------------

void CLoginDeviceMdl::DisconnectThunk(int login, int, int, void* user)
{
    if (user)
        static_cast<CLoginDeviceMdl*>(user)->OnDisconnect(login);
}

void CLoginDeviceMdl::MessageThunk(int login, int type, const void* data, int length, void* user)
{
    if (user)
        static_cast<CLoginDeviceMdl*>(user)->OnDeviceMessage(login, type, data, length);
}

void CLoginDeviceMdl::OnDisconnect(int loginHandle)
{
    if (loginHandle == 0)
        return;
    if (DEVICE_INFO* d = m_store->GetDeviceByLoginHandle(loginHandle))
    {
        DeviceRef dev(d);
        qCDebug(lcDevice, "-----------------------------The device is disconnected-----%d--%s", loginHandle,
                qUtf8Printable(ShownText::Value(TextOfField(dev->Adress, sizeof dev->Adress))));
        m_store->SetDeviceStatus(dev->ID, STATUS_DISCONNECTED);
        SendDeviceState(dev->ID, loginHandle);
        return;
    }
    if (DEVICE_INFO* d = m_store->GetDeviceBySecondHandle(loginHandle))
    {
        DeviceRef dev(d);
        m_store->WriteDevice(dev.get(), [](DEVICE_INFO& r) { r.ConfigHandle = 0; });
    }
}

void CLoginDeviceMdl::OnDeviceMessage(int loginHandle, int type, const void* data, int length)
{
    if (loginHandle == 0)
        return;
    DeviceMessage msg;
    msg.loginHandle = loginHandle;
    msg.type = type;
    msg.length = qBound(0, length, DeviceMessage::kDataSize);
    if (data && msg.length > 0)
        std::memcpy(msg.data, data, size_t(msg.length));
    else
        msg.length = 0;
    DEVICE_INFO* d = m_store->GetDeviceByLoginHandle(loginHandle);
    if (!d)
        return;
    msg.deviceId = d->ID;
    d->Release();
    QMutexLocker lock(&m_msgMutex);
    m_msgQueue.push_back(msg);
    m_msgWake.wakeOne();
}

// ---- alarm state -----------------------------------------------------------------------------

int CLoginDeviceMdl::MessageThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    while (!self->m_msgStop)
    {
        DeviceMessage msg;
        {
            QMutexLocker lock(&self->m_msgMutex);
            if (self->m_msgQueue.empty())
            {
                // The thread has no duty of its own: a plugin message or the stop wakes it.
                WaitCounted(
                    self->m_msgWake, self->m_msgMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                    [self] { return !self->m_msgQueue.empty() || self->m_msgStop.load(); }, self->m_msgWakes);
                continue;
            }
            msg = self->m_msgQueue.front();
            self->m_msgQueue.pop_front();
        }
        self->ProcessMessage(msg, Now());
    }
    return 0;
}

void CLoginDeviceMdl::ProcessMessage(const DeviceMessage& msg, quint32 now)
{
    bool turnedOn = false;
    {
        QMutexLocker lock(&m_stateMutex);
        auto it = m_states.find(msg.deviceId);
        if (it == m_states.end())
            return;
        DeviceAlarmState& state = it->second;
        switch (msg.type)
        {
        case ALARM_GROUP_INPUT:
        case ALARM_GROUP_MOTION:
        case ALARM_GROUP_SHELTER:
        case ALARM_GROUP_DISK_ERROR:
            turnedOn = CompareGroup(state, msg.type, msg, now);
            break;
        case ALARM_GROUP_VIDEO_LOSS:
            qCDebug(lcDevice) << "before status0:" << state.groups[3][0].state
                              << "status1:" << state.groups[3][1].state;
            turnedOn = CompareGroup(state, msg.type, msg, now);
            qCDebug(lcDevice) << "after status0:" << state.groups[3][0].state
                              << "status1:" << state.groups[3][1].state;
            break;
        case ALARM_GROUP_DISK_FULL:
            if (msg.length == 1)
                turnedOn = CompareGroup(state, msg.type, msg, now);
            break;
        default:
            break;
        }
    }
    if (!turnedOn)
        return;
    // An alarm that came on has an end for the status thread to watch for; taken after the state
    // lock, which the status thread takes without holding its own.
    m_statusDue = true;
    QMutexLocker lock(&m_statusMutex);
    m_statusWake.wakeAll();
}

bool CLoginDeviceMdl::CompareGroup(DeviceAlarmState& state, int group, const DeviceMessage& msg, quint32 now)
{
    bool turnedOn = false;
    // A message longer than the group is cut to the indexes the group keeps.
    const int count = qMin(msg.length, DeviceAlarmState::Capacity(group));
    for (int i = 0; i < count; ++i)
    {
        DeviceAlarmState::Slot& slot = state.groups[group][i];
        const quint8 incoming = msg.data[i];
        if ((slot.state != 0) == (incoming != 0))
            continue;
        if (incoming)
        {
            slot.state = incoming;
            slot.onTime = now;
            slot.offReported = false;
            SendAlarm(state.deviceId, i, group, 1, now);
            turnedOn = true;
            continue;
        }
        if (group == ALARM_GROUP_MOTION)
        {
            if (now - slot.onTime < kMotionHoldSeconds)
                continue; // stays on; the status thread ends it later
            slot.state = 0;
            SendAlarm(state.deviceId, i, group, 0, now);
            continue;
        }
        slot.state = 0;
        if (!slot.offReported)
        {
            slot.offReported = true;
            SendAlarm(state.deviceId, i, group, 0, now);
        }
    }
    return turnedOn;
}

bool CLoginDeviceMdl::StatusPass(quint32 now)
{
    bool endsLeft = false;
    QMutexLocker lock(&m_stateMutex);
    for (auto& [id, state] : m_states)
    {
        for (int i = 0; i < DeviceAlarmState::kIndexes; ++i)
        {
            DeviceAlarmState::Slot& motion = state.groups[ALARM_GROUP_MOTION][i];
            if (motion.state && now - motion.onTime >= kMotionHoldSeconds)
            {
                motion.state = 0;
                SendAlarm(id, i, ALARM_GROUP_MOTION, 0, now);
            }
            endsLeft = endsLeft || motion.state;
            // Video loss, shelter and alarm input: an alarm on for a while is reported as
            // ended once per episode; the stored state stays on until the device says so.
            for (int group : {ALARM_GROUP_VIDEO_LOSS, ALARM_GROUP_SHELTER, ALARM_GROUP_INPUT})
            {
                DeviceAlarmState::Slot& slot = state.groups[group][i];
                if (slot.state && !slot.offReported && now - slot.onTime >= kMotionHoldSeconds)
                {
                    if (group == ALARM_GROUP_VIDEO_LOSS)
                        qCDebug(lcDevice) << "status " << i << ":" << slot.state;
                    slot.offReported = true;
                    SendAlarm(id, i, group, 0, now);
                }
                endsLeft = endsLeft || (slot.state && !slot.offReported);
            }
        }
    }
    return endsLeft;
}

int CLoginDeviceMdl::StatusThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    while (!self->m_statusStop)
    {
        // Cleared before the pass: an alarm that comes on during it is either seen by it or sets
        // the flag again.
        self->m_statusDue = false;
        const bool endsLeft = self->StatusPass(Now());
        QMutexLocker lock(&self->m_statusMutex);
        if (endsLeft)
        {
            // An alarm on is ended by a pass once a second, as its hold runs out.
            WaitCounted(
                self->m_statusWake, self->m_statusMutex, QDeadlineTimer(kTurnMs),
                [self] { return self->m_statusStop.load(); }, self->m_statusWakes);
            continue;
        }
        // No alarm is on: no pass falls due until one comes on.
        while (!self->m_statusStop && !self->m_statusDue)
            WaitCounted(
                self->m_statusWake, self->m_statusMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                [self] { return self->m_statusStop.load() || self->m_statusDue.load(); },
                self->m_statusWakes);
    }
    return 0;
}

void CLoginDeviceMdl::ResetAlarmState(int deviceId)
{
    QMutexLocker lock(&m_stateMutex);
    auto it = m_states.find(deviceId);
    if (it == m_states.end())
        return;
    DeviceAlarmState fresh;
    fresh.deviceId = deviceId;
    it->second = fresh;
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

bool CLoginDeviceMdl::HasAlarmState(int deviceId) const
{
    QMutexLocker lock(&m_stateMutex);
    return m_states.count(deviceId) > 0;
}
