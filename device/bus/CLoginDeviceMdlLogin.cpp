// Logging one device in through its plugin, and settling what its login leaves.
#include "CDataCenter.h"
#include "TextField.h"
#include "device/bus/CDdnsClient.h"
#include "device/bus/CLoginDeviceMdlPrivate.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/DeviceRef.h"

#include <QHostAddress>
#include <QHostInfo>

#include <cstring>

namespace
{
// A text field of the device record as the C string a plugin takes, copied without allocating: a
// site that does not answer logs in hundreds of times a second.
template <size_t N> struct PluginField
{
    explicit PluginField(const char (&field)[N]) : size(int(strnlen(field, N)))
    {
        memcpy(text, field, size_t(size));
        text[size] = '\0';
    }
    int size;
    char text[N + 1];
};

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

int CLoginDeviceMdl::Attempt(const LoginSchedule::Entry& entry, NetworkGuard* guard,
                             std::unique_lock<std::mutex>* held)
{
    const qint64 started = m_core->clock->NowMs();
    bool changed = false;
    const int result = LoginDevice(entry.deviceId, changed, guard);
    if (result == LOGIN_ABANDONED)
    {
        if (held)
            held->lock();
        return result;
    }
    return Finish(entry, result, started, held);
}

int CLoginDeviceMdl::Finish(const LoginSchedule::Entry& entry, int result, qint64 startedMs,
                            std::unique_lock<std::mutex>* held)
{
    const int id = entry.deviceId;
    std::unique_lock<std::mutex> own(m_core->mutex, std::defer_lock);
    std::unique_lock<std::mutex>& lock = held ? *held : own;
    LockSoon(lock);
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
    int lostHandle = 0;
    if (result == LOGIN_OK && !cancelled && flight->second.sessionLost &&
        m_store->GetDeviceStatus(id) == STATUS_ONLINE)
    {
        // Its session dropped while the login was settled, before the device held it: a drop, told as
        // one, so that the device is logged in again.
        m_store->SetDeviceStatus(id, STATUS_DISCONNECTED);
        lostHandle = flight->second.handle;
    }
    const qint64 now = m_core->clock->NowMs();
    m_core->pool.Ended(now - startedMs);
    InFlight& f = flight->second;
    if (online && !cancelled)
        m_wasOnline.insert(id);
    // When the device is due again, if it waits again: only a device due before the scheduler looks
    // next can call it earlier, so most failed logins, due a gap later, leave it alone. Only now,
    // with its login ended, may the device be taken again.
    qint64 dueMs = LoginSchedule::kNever;
    const auto waitAgain = [&]
    {
        const int status = m_store->GetDeviceStatus(id);
        const bool dropped = f.ending || status == STATUS_DISCONNECTED || m_wasOnline.count(id) > 0;
        if (status != STATUS_ONLINE && m_schedule.Add(id, dropped, now, f.askedAgain))
            dueMs = now;
    };
    if (result == LOGIN_FAILED && !cancelled)
    {
        // What its login uses changed while it ran with what it used before: tried again at once.
        if (f.queueAgain && f.askedAgain)
            waitAgain();
        else
            dueMs = m_schedule.Failed(entry, startedMs, now);
    }
    else if (f.queueAgain)
    {
        // Asked for while it ran: it waits again unless this login left it online.
        waitAgain();
    }
    std::vector<ModuleMessage> requests = std::move(f.requests);
    EndFlight(flight);
    if (dueMs < m_core->plannedWakeMs)
        NudgeScheduler(now);
    const bool reported = online && !cancelled;
    if (requests.empty() && !lostHandle && !reported)
        return result; // nothing to tell: a worker's lock stays held
    lock.unlock();

    for (const ModuleMessage& request : requests)
    {
        ModuleMessage response;
        MakeResponse(request, response, result);
        SendMessage(response);
    }
    if (lostHandle)
        SendDeviceState(id, lostHandle);
    else if (reported)
        SendDeviceState(id, 0);
    if (held)
        held->lock();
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

    const PluginField stored(dev->Adress);
    QByteArray resolved;
    const char* address = stored.text;
    int addressSize = stored.size;
    if (dev->bIp == 1)
    {
        const QString name = TextOfField(dev->Adress, sizeof(dev->Adress));
        QHostInfo info;
        if (!OnNetwork(guard, [&] { info = QHostInfo::fromName(name); }))
            return LOGIN_ABANDONED;
        if (!info.addresses().isEmpty())
            resolved = info.addresses().first().toString().toUtf8();
        address = resolved.constData();
        addressSize = int(resolved.size());
    }
    if (addressSize > kMaxLoginAddress)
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
    const PluginField user(dev->UserName);
    const PluginField password(dev->PassWord);
    const int port = dev->Port;
    int handle = 0;
    if (!OnNetwork(guard,
                   [&] { handle = sdk->LoginDevice(address, port, user.text, password.text, &info, mode); }))
    {
        if (handle)
            sdk->Logout(handle); // nobody is left to keep it
        return LOGIN_ABANDONED;
    }
    if (!handle)
        return LOGIN_FAILED;
    {
        // Its session may drop before the device holds it: the disconnect finds the login by it.
        std::lock_guard<std::mutex> lock(m_core->mutex);
        const auto flight = m_inFlight.find(deviceId);
        if (flight != m_inFlight.end())
            flight->second.handle = handle;
    }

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
