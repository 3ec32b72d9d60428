// Our stand-in of HCNetSDK and Sadp over the simulated devices: translates each vendor call into the
// neutral operations of SimHub and records it there with its arguments, so tests can see what reached
// "the SDK". Handles are the stand-in's own, counted from 0 as the vendor's are.
#include "HCNetSDK.h"

#include "HCNetSDKPrivate.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace hcnet;

namespace hcnet
{

// The one State behind the vendor calls, built on first use. The functions below hold its mutex
// while they touch the handle tables and callbacks, and release it before calling the hub or the
// client.
State& St()
{
    static State s;
    return s;
}

// One value for the whole process, not one per thread; atomic because it is read and written
// without the State mutex.
std::atomic<uint32_t> g_lastError{0};

// Fills the whole field and always leaves a terminating zero, cutting longer text: a 16-byte field
// keeps 15 characters. The size must be at least 1, since size - 1 would wrap at 0.
void CopyField(char* field, size_t size, const std::string& text)
{
    memset(field, 0, size);
    memcpy(field, text.data(), std::min(text.size(), size - 1));
}

int64_t FromTime(const HC_TIME& t)
{
    return sdkstub::FromLocal(t);
}

HC_TIME ToTime(int64_t t)
{
    return sdkstub::ToLocal<HC_TIME>(t);
}

uint8_t DvrType(simdev::DeviceKind kind)
{
    switch (kind)
    {
    case simdev::DeviceKind::Nvr:
        return HC_DVRTYPE_NVR;
    case simdev::DeviceKind::Hybrid:
        return HC_DVRTYPE_HYBRID;
    case simdev::DeviceKind::Ipc:
        return HC_DVRTYPE_IPC;
    default:
        return HC_DVRTYPE_DVR;
    }
}

// Fits a configured count into the record's single byte: 300 becomes 254 and a negative count
// becomes 0.
uint8_t Count(int n)
{
    return static_cast<uint8_t>(std::clamp(n, 0, 254));
}

// Maps the vendor's channel numbers to the simulator's, which count from 0 with IP channels after
// the analog ones. With 16 analog and 4 IP channels, 1 gives 0, 16 gives 15, HC_FIRST_IP_CHANNEL
// gives 16 and the one after it 17. A number outside both ranges, or an unknown session, gives -1.
int SimChannel(int session, int sdkChannel)
{
    simdev::DeviceConfig c;
    if (!Hub().SessionDevice(session, &c))
        return -1;
    if (sdkChannel >= 1 && sdkChannel <= c.analogChannels)
        return sdkChannel - 1;
    if (sdkChannel >= HC_FIRST_IP_CHANNEL && sdkChannel < HC_FIRST_IP_CHANNEL + c.ipChannels)
        return c.analogChannels + sdkChannel - HC_FIRST_IP_CHANNEL;
    return -1;
}

// Returns 0 for an unknown user id, the value the hub's login also uses for no session. It takes
// the mutex itself, so it must not be called with the mutex held.
int SessionOf(int userId)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    auto it = St().logins.find(userId);
    return it == St().logins.end() ? 0 : it->second.session;
}

// Hands out a copy, so the caller can go on using it without the lock even if the entry is removed
// meanwhile. On false, the output is left as it was.
bool RealOf(int realHandle, Real* out)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    auto it = St().reals.find(realHandle);
    if (it == St().reals.end())
        return false;
    *out = it->second;
    return true;
}

std::string AddressOf(int session)
{
    simdev::DeviceConfig c;
    return Hub().SessionDevice(session, &c) ? c.address : std::string();
}

} // namespace hcnet

namespace
{

// Builds the alarm record for one event in the layout that the command selects. Both layouts begin
// with the 4-byte alarm type and differ in size and in how they flag channels.
void FillAlarm(const simdev::DeviceEvent& e, int command, std::vector<char>* block)
{
    int32_t type = HC_ALARMTYPE_INPUT;
    switch (e.kind)
    {
    case simdev::AlarmKind::AlarmInput:
        type = HC_ALARMTYPE_INPUT;
        break;
    case simdev::AlarmKind::Motion:
        type = HC_ALARMTYPE_MOTION;
        break;
    case simdev::AlarmKind::VideoLoss:
        type = HC_ALARMTYPE_VIDEO_LOSS;
        break;
    case simdev::AlarmKind::Tampering:
        type = HC_ALARMTYPE_TAMPERING;
        break;
    case simdev::AlarmKind::DiskFull:
        type = HC_ALARMTYPE_DISK_FULL;
        break;
    case simdev::AlarmKind::DiskError:
        type = HC_ALARMTYPE_DISK_ERROR;
        break;
    }
    // A raw kind of 0 or more overrides the mapped type, so an event can carry a type number that
    // the switch does not know.
    if (e.rawKind >= 0)
        type = e.rawKind;
    if (command == HC_COMM_ALARM)
    {
        block->assign(HC_ALARM_SIZE, 0);
        // This layout has 16 flags of 4 bytes each, so channel 3 sits 12 bytes into the array. An
        // event on channel 20 still produces a record, but with no channel flagged.
        if (e.channel >= 0 && e.channel < 16)
        {
            const int32_t v = e.active ? 1 : 0;
            memcpy(block->data() + HC_ALARM_CHANNELS + 4 * e.channel, &v, 4);
        }
    }
    else
    {
        block->assign(HC_ALARM_V30_SIZE, 0);
        // Here the flags are single bytes and there are 32 of them, so channel 20 does fit.
        if (e.channel >= 0 && e.channel < 32)
            (*block)[HC_ALARM_V30_CHANNELS + e.channel] = e.active ? 1 : 0;
    }
    // Written after the block is sized, because assign would wipe it.
    memcpy(block->data(), &type, 4);
}

// Receives the hub's events for a session and turns them into the client's callbacks. A disconnect
// goes to the exception callback whether or not alarms are set up; other events need an open alarm
// channel and a message callback.
void OnDeviceEvent(int session, const simdev::DeviceEvent& e)
{
    State& s = St();
    int userId = -1;
    bool alarmsOn = false;
    std::string address;
    HC_ExceptionCallback exception;
    void* exceptionUser;
    HC_MessageCallback message;
    void* messageUser;
    int command;
    std::string alarmAddress;
    {
        // Everything needed is copied out under the lock and the callbacks run after it is
        // released. A client that calls back into the SDK from its callback would otherwise block
        // on the mutex this thread already holds.
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& l : s.logins)
            if (l.second.session == session)
            {
                userId = l.first;
                alarmsOn = l.second.alarmChannel >= 0;
                address = l.second.address;
            }
        exception = s.exception;
        exceptionUser = s.exceptionUser;
        message = s.message;
        messageUser = s.messageUser;
        command = s.alarmCommand;
        alarmAddress = s.alarmAddress;
    }
    // No login holds this session, for instance because the event came before NET_DVR_Login_V30
    // stored its handle. There is no user id to report, so the event is dropped.
    if (userId < 0)
        return;
    if (e.disconnect)
    {
        if (exception)
            exception(HC_EXCEPTION_EXCHANGE, userId, 0, exceptionUser);
        return;
    }
    if (!alarmsOn || !message)
        return;
    HC_ALARMER alarmer{};
    // The alarmer names the device in one of two ways: by user id, or, when a test has set an
    // alarm address, by that address alone with the id marked invalid.
    alarmer.userIdValid = alarmAddress.empty() ? 1 : 0;
    alarmer.userId = alarmAddress.empty() ? userId : -1;
    CopyField(alarmer.deviceIp, sizeof alarmer.deviceIp, alarmAddress.empty() ? address : alarmAddress);
    std::vector<char> block;
    FillAlarm(e, command, &block);
    // The alarmer and the block live only until this function returns, so the callback must copy
    // what it wants to keep.
    message(command, &alarmer, block.data(), static_cast<uint32_t>(block.size()), messageUser);
}

} // namespace

extern "C"
{

    bool NET_DVR_Init(void)
    {
        // Recorded before any forced result is looked up, so tests see forced calls as well.
        Record("NET_DVR_Init", {});
        int64_t v;
        if (Forced("NET_DVR_Init", &v))
            return v != 0;
        return true;
    }

    bool NET_DVR_Cleanup(void)
    {
        Record("NET_DVR_Cleanup", {});
        Hub().EndLoginWaits(); // a login waiting on an address that does not answer ends with the SDK
        return true;
    }

    uint32_t NET_DVR_GetLastError(void)
    {
        Record("NET_DVR_GetLastError", {});
        return g_lastError.load();
    }

    bool NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes)
    {
        Record("NET_DVR_SetConnectTime", {waitMs, tryTimes});
        return true;
    }

    bool NET_DVR_SetReconnect(uint32_t intervalMs, bool enable)
    {
        Record("NET_DVR_SetReconnect", {intervalMs, enable});
        return true;
    }

    bool NET_DVR_SetExceptionCallBack_V30(uint32_t message, intptr_t window, HC_ExceptionCallback callback,
                                          void* user)
    {
        Record("NET_DVR_SetExceptionCallBack_V30", {message, window, callback != nullptr});
        std::lock_guard<std::mutex> lock(St().mutex);
        St().exception = callback;
        St().exceptionUser = user;
        return true;
    }

    // Logs in through the hub and hands out a user id tied to the hub's session. Failure returns
    // -1 and sets the last error; the caller may pass a null info.
    int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                              HC_DEVICE_INFO* info)
    {
        Record("NET_DVR_Login_V30", {port}, {Text(address), Text(user)});
        int64_t v;
        if (Forced("NET_DVR_Login_V30", &v))
        {
            // A forced result skips the hub: no login is stored and info is not filled, so a
            // forced non-negative id has no session behind it.
            g_lastError = v < 0 ? 7 : 0;
            return static_cast<int32_t>(v);
        }
        simdev::DeviceConfig c;
        int error = 0;
        const int session =
            Hub().Login(Text(address), port, Text(user), Text(password), OnDeviceEvent, &c, &error);
        if (!session)
        {
            g_lastError = error == 1 ? 1 : 7; // password error / connection failed
            return -1;
        }
        if (info)
        {
            memset(info, 0, sizeof *info);
            CopyField(info->serialNumber, sizeof info->serialNumber, c.mac);
            info->alarmInCount = Count(c.alarmInputs);
            info->alarmOutCount = Count(c.alarmOutputs);
            info->dvrType = DvrType(c.kind);
            info->analogCount = Count(c.analogChannels);
            // Analog channels count from 1 and IP channels from HC_FIRST_IP_CHANNEL, the numbering
            // that SimChannel translates back.
            info->firstAnalog = 1;
            info->audioCount = Count(c.audioChannels);
            info->ipCount = Count(c.ipChannels);
            info->firstIp = HC_FIRST_IP_CHANNEL;
        }
        // Locked only now, because the hub's login can wait on an address that does not answer,
        // and holding the mutex meanwhile would stall the other calls.
        std::lock_guard<std::mutex> lock(St().mutex);
        const int h = St().NewHandle();
        // The -1 means no alarm channel yet, so alarms stay off until NET_DVR_SetupAlarmChan.
        St().logins[h] = Login{session, Text(address), -1};
        return h;
    }

    bool NET_DVR_Logout(int32_t userId)
    {
        Record("NET_DVR_Logout", {userId});
        int64_t v;
        // A forced result returns before the login is touched, so the session stays open in the
        // hub.
        if (Forced("NET_DVR_Logout", &v))
            return v != 0;
        Login l;
        if (!TakeHandle(&State::logins, userId, &l))
            return false;
        Hub().Logout(l.session);
        return true;
    }

    int32_t NET_DVR_SetupAlarmChan(int32_t userId)
    {
        Record("NET_DVR_SetupAlarmChan", {userId});
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().logins.find(userId);
        if (it == St().logins.end())
            return -1;
        const int h = St().NewHandle();
        // The link is kept both ways: the login's handle switches on delivery in OnDeviceEvent,
        // and the table entry lets the close call find the login again.
        it->second.alarmChannel = h;
        St().alarmChannels[h] = userId;
        return h;
    }

    bool NET_DVR_CloseAlarmChan(int32_t alarmHandle)
    {
        Record("NET_DVR_CloseAlarmChan", {alarmHandle});
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().alarmChannels.find(alarmHandle);
        if (it == St().alarmChannels.end())
            return false;
        auto l = St().logins.find(it->second);
        // The login may already be gone when its alarm channel is closed; the handle is still
        // removed and the call succeeds.
        if (l != St().logins.end())
            l->second.alarmChannel = -1;
        St().alarmChannels.erase(it);
        return true;
    }

    bool NET_DVR_SetDVRMessageCallBack(HC_MessageCallback callback, void* user)
    {
        Record("NET_DVR_SetDVRMessageCallBack", {callback != nullptr, user != nullptr});
        // Callback and user value change under one lock, so an event never pairs a new callback
        // with an old user value.
        std::lock_guard<std::mutex> lock(St().mutex);
        St().message = callback;
        St().messageUser = user;
        return true;
    }

    // Sets the device clock for HC_SET_TIMECFG and stores the buffer as a raw block for other
    // commands. An unknown user id or a null buffer gives false.
    bool NET_DVR_SetDVRConfig(int32_t userId, uint32_t command, int32_t channel, const void* buffer,
                              uint32_t size)
    {
        Record("NET_DVR_SetDVRConfig", {userId, command, channel, size}, {}, buffer, static_cast<int>(size));
        const int session = SessionOf(userId);
        if (!session || !buffer)
            return false;
        if (command == HC_SET_TIMECFG)
        {
            if (size < sizeof(HC_TIME))
                return false;
            HC_TIME t;
            // Copied rather than cast, as the caller's buffer need not be aligned for HC_TIME.
            memcpy(&t, buffer, sizeof t);
            return Hub().SetDeviceTime(session, FromTime(t));
        }
        const auto* p = static_cast<const uint8_t*>(buffer);
        // The bytes are filed under the command and channel just as the client passed them, with
        // no channel translation.
        return Hub().WriteBlock(session, "hcnet", static_cast<int>(command), channel,
                                std::vector<uint8_t>(p, p + size));
    }

    void HCNetSDK_TestSetAlarmCommand(int32_t command)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        // Any value other than HC_COMM_ALARM selects the V30 layout, so FillAlarm only ever meets
        // these two.
        St().alarmCommand = command == HC_COMM_ALARM ? HC_COMM_ALARM : HC_COMM_ALARM_V30;
    }

    void HCNetSDK_TestSetAlarmAddress(const char* address)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        // An empty address goes back to naming the device by user id.
        St().alarmAddress = Text(address);
    }

    void HCNetSDK_TestSetNextHandle(int32_t first)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        St().nextHandle = first;
    }

} // extern "C"
