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
#include <cstring>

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

} // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store, CDdnsClient* ddns,
                                 bool startWorkers)
    : CProcessBase(hub, false), m_sdk(sdk), m_store(store), m_ddns(ddns), m_retryThread(new CMyThread),
      m_msgThread(new CMyThread), m_statusThread(new CMyThread)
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
        QMutexLocker lock(&m_retryMutex);
        m_retryStop = true;
        m_retryWake.wakeAll();
    }
    m_retryThread->wait();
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
    bool queued = false;
    LoginRetryEntry entry;
    {
        QMutexLocker lock(&m_retryMutex);
        if (TakeQueued(id, &entry))
        {
            m_inFlight.insert(id);
            queued = true;
        }
    }
    int result;
    if (queued)
    {
        bool changed = false;
        result = LoginInFlight(id, changed);
        QMutexLocker lock(&m_retryMutex);
        const bool cancelled = m_cancelled.erase(id) > 0;
        m_inFlight.erase(id);
        if (result < 0 && !cancelled)
        {
            entry.Advance();
            Enqueue(entry);
        }
    }
    else
    {
        result = m_store->GetDeviceStatus(id) == STATUS_ONLINE ? LOGIN_ALREADY_ONLINE : LOGIN_IMPOSSIBLE;
    }
    if (result == LOGIN_OK || result == LOGIN_ALREADY_ONLINE)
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
    QMutexLocker lock(&m_retryMutex);
    m_cancelled.erase(deviceId);
    if (m_inFlight.count(deviceId) || m_queued.count(deviceId))
        return;
    Enqueue(LoginRetryEntry{deviceId, 0, 0});
}

void CLoginDeviceMdl::Enqueue(const LoginRetryEntry& entry)
{
    const quint64 ticket = ++m_nextTicket;
    m_queued[entry.deviceId] = QueuedLogin{entry, ticket};
    m_retryQueue.push_back(QueuePlace{entry.deviceId, ticket});
    // Only a retry thread that waits for the queue is woken: one that waits out its turn's second
    // would wake for nothing, once for each device that a login of the site queues.
    if (m_retryIdle)
        m_retryWake.wakeOne();
}

bool CLoginDeviceMdl::TakeQueued(int deviceId, LoginRetryEntry* entry)
{
    const auto it = m_queued.find(deviceId);
    if (it == m_queued.end())
        return false;
    if (entry)
        *entry = it->second.entry;
    m_queued.erase(it); // its place in the queue is skipped when its turn comes
    return true;
}

bool CLoginDeviceMdl::TakeFirstQueued(LoginRetryEntry& entry)
{
    while (!m_retryQueue.empty())
    {
        const QueuePlace place = m_retryQueue.front();
        m_retryQueue.pop_front();
        const auto it = m_queued.find(place.deviceId);
        if (it == m_queued.end() || it->second.ticket != place.ticket)
            continue;
        entry = it->second.entry;
        m_queued.erase(it);
        return true;
    }
    return false;
}

void CLoginDeviceMdl::RemoveLogin(int deviceId)
{
    QMutexLocker lock(&m_retryMutex);
    TakeQueued(deviceId, nullptr);
    // A login that runs right now ends logged out.
    if (m_inFlight.count(deviceId))
        m_cancelled.insert(deviceId);
}

void CLoginDeviceMdl::MarkDisconnected(int deviceId)
{
    {
        QMutexLocker lock(&m_retryMutex);
        if (m_inFlight.count(deviceId) || m_queued.count(deviceId))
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

int CLoginDeviceMdl::LoginInFlight(int deviceId, bool& channelsChanged)
{
    const int result = LoginDevice(deviceId, channelsChanged);
    if (result != LOGIN_OK)
        return result;
    bool cancelled;
    {
        QMutexLocker lock(&m_retryMutex);
        cancelled = m_cancelled.count(deviceId) > 0;
    }
    DeviceRef dev(m_store->GetDevice(deviceId));
    if (!cancelled && dev)
        return result;
    // Removed or deleted while the login ran: it ends logged out.
    qCDebug(lcDevice) << "device" << deviceId << "was removed while it logged in; logging it out";
    CNetSdkInterface* sdk = dev ? m_sdk->GetNetSdk(dev->DevFac) : nullptr;
    if (sdk && dev->LoginHandle)
        sdk->Logout(dev->LoginHandle);
    if (dev)
        m_store->WriteDevice(dev.get(), [](DEVICE_INFO& d) { d.LoginHandle = 0; });
    m_store->SetDeviceStatus(deviceId, STATUS_NOT_LOGGED_IN);
    QMutexLocker lock(&m_stateMutex);
    m_states.erase(deviceId);
    return LOGIN_IMPOSSIBLE;
}

int CLoginDeviceMdl::LoginDevice(int deviceId, bool& channelsChanged)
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
        if (!m_ddns || !m_ddns->QueryDeviceById(serial, answer, error))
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
        const QHostInfo info = QHostInfo::fromName(TextOfField(dev->Adress, sizeof(dev->Adress)));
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
    const int handle =
        sdk->LoginDevice(address.constData(), dev->Port, user.constData(), password.constData(), &info, mode);
    if (!handle)
        return LOGIN_FAILED;

    // Record and file take the counts together, or neither does (the tree's channel bound).
    m_store->TakeDeviceLoginAnswer(deviceId, info, channelsChanged);

    RZ_CHANNELNAME_CFG names{};
    if (sdk->GetDevConfig(handle, 1, -1, nullptr, &names, -1, 0, false))
        m_store->SetChannelConfig(deviceId, &names);
    Kavo_TalkFormatTable talk{};
    if (sdk->GetDevConfig(handle, 2, -1, nullptr, &talk, 1000, 0, false))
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
    LoginRetryEntry entry;
    {
        QMutexLocker lock(&m_retryMutex);
        if (!TakeFirstQueued(entry))
            return 0;
        if (!entry.ShouldTry())
        {
            entry.Advance();
            Enqueue(entry);
            return entry.deviceId;
        }
        m_inFlight.insert(entry.deviceId);
    }
    bool changed = false;
    const int result = LoginInFlight(entry.deviceId, changed);
    bool cancelled;
    {
        QMutexLocker lock(&m_retryMutex);
        cancelled = m_cancelled.erase(entry.deviceId) > 0;
        m_inFlight.erase(entry.deviceId);
        if (result != LOGIN_OK && result != LOGIN_ALREADY_ONLINE && result != LOGIN_IMPOSSIBLE && !cancelled)
        {
            entry.Advance();
            Enqueue(entry);
        }
    }
    if ((result == LOGIN_OK || result == LOGIN_ALREADY_ONLINE) && !cancelled)
        SendDeviceState(entry.deviceId, 0);
    return entry.deviceId;
}

int CLoginDeviceMdl::RetryThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    const auto stopAsked = [self] { return self->m_retryStop.load(); };
    while (!self->m_retryStop)
    {
        self->RetryTurn();
        QMutexLocker lock(&self->m_retryMutex);
        // One entry per turn, one turn a second: only a stop cuts the second short.
        WaitCounted(self->m_retryWake, self->m_retryMutex, QDeadlineTimer(kTurnMs), stopAsked,
                    self->m_retryWakes);
        // With nothing queued no turn falls due: the thread sleeps until a device is queued.
        self->m_retryIdle = true;
        while (!self->m_retryStop && self->m_queued.empty())
            WaitCounted(
                self->m_retryWake, self->m_retryMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                [self] { return self->m_retryStop.load() || !self->m_queued.empty(); }, self->m_retryWakes);
        self->m_retryIdle = false;
    }
    return 0;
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
    QMutexLocker lock(&m_retryMutex);
    return m_queued.count(deviceId) > 0;
}

std::deque<LoginRetryEntry> CLoginDeviceMdl::RetryQueue() const
{
    QMutexLocker lock(&m_retryMutex);
    std::deque<LoginRetryEntry> queue;
    for (const QueuePlace& place : m_retryQueue)
    {
        const auto it = m_queued.find(place.deviceId);
        if (it != m_queued.end() && it->second.ticket == place.ticket)
            queue.push_back(it->second.entry);
    }
    return queue;
}

bool CLoginDeviceMdl::HasAlarmState(int deviceId) const
{
    QMutexLocker lock(&m_stateMutex);
    return m_states.count(deviceId) > 0;
}
