// Our stand-in of NetSdkModule over the simulated devices: translates each vendor call into the neutral
// operations of SimHub and records it there with its arguments, so tests can see what reached "the SDK".
#include "NetSdkModule.h"

#include "SdkStub.h"
#include "SimHub.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

using simdev::SimHub;

namespace
{

// Exported calls mostly take one path: Record notes the arguments, Forced may supply a result that
// ends the call before the hub acts, and otherwise the arguments are checked, converted and passed
// to the hub. Live data and events come back through DeliverLive and the sink from EventSinkFor,
// which look up the host's function in the shared Callbacks under its mutex and call it after
// unlocking. Playback, download and talk callbacks travel inside lambdas handed to the hub
// instead. Configuration reads meet in ReadConfig, which prefers a block written earlier under
// this key space and otherwise builds one in DefaultBlock.
const char* const kSpace = "netsdk";

// One value for the whole process, not one per session or thread. Only login and live start write
// it, and a success that was not forced leaves the earlier code standing, so it means something
// only right after a failure of those two calls.
std::atomic<int> g_lastError{0};

struct Callbacks
{
    // Not recursive, so it must be released before a host function is called: that function may
    // itself call an entry point that takes this lock.
    std::mutex mutex; // guards everything here
    NETSDK_DisconnectCallback disconnect = nullptr;
    void* disconnectUser = nullptr;
    NETSDK_MessageCallback message = nullptr;
    void* messageUser = nullptr;
    // Keyed by stream id, holding the function and its user pointer. NET_SDK_SetRealDataCallback
    // adds or replaces an entry; stopping the stream or removing the callback erases it. A null
    // function may be stored and counts as no callback.
    std::map<int, std::pair<NETSDK_RealDataCallback, void*>> streams;
    // A stream's header that came before its data callback was set: the callback gets it first, as
    // the device's stream starts with it whenever the host registers.
    std::map<int, std::vector<uint8_t>> heldHeaders;
};

// Never destroyed: simulator threads may still deliver data while the process exits.
Callbacks& Cb()
{
    // Built on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static Callbacks* c = new Callbacks;
    return *c;
}

// Hands a live stream's block to the data callback set for it. Runs on the stream's own thread, so a
// header held back for a late callback still goes first.
void DeliverLive(int id, int dataType, const uint8_t* data, int length)
{
    NETSDK_RealDataCallback f = nullptr;
    void* user = nullptr;
    std::vector<uint8_t> header;
    {
        std::lock_guard<std::mutex> lock(Cb().mutex);
        auto it = Cb().streams.find(id);
        // With nobody to receive it, a header is copied and kept, a newer one replacing the older,
        // while other blocks are dropped. The copy is needed because data belongs to the caller.
        if (it == Cb().streams.end() || !it->second.first)
        {
            if (dataType == KAVO_DATA_STREAM_HEADER)
                Cb().heldHeaders[id].assign(data, data + length);
            return;
        }
        f = it->second.first;
        user = it->second.second;
        // Looked up and erased under the same lock as the callback, so a held header is handed out
        // at most once.
        auto held = Cb().heldHeaders.find(id);
        if (held != Cb().heldHeaders.end())
        {
            // If the arriving block is itself a header, the held one is out of date and is thrown
            // away. Example: header A is held, the callback is set, header B arrives; the callback
            // gets B alone. Had a video block arrived, it would get A and then that block.
            if (dataType != KAVO_DATA_STREAM_HEADER)
                header = std::move(held->second);
            Cb().heldHeaders.erase(held);
        }
    }
    // The lock is free by now, so the callback may stop the stream or replace itself. This call
    // must stay ahead of the one for the current block, or the receiver would see data before its
    // header.
    if (!header.empty())
    {
        // The frame points into the local vector, so the host may use the pointer only until its
        // callback returns.
        NETSDK_FRAME first{KAVO_DATA_STREAM_HEADER, reinterpret_cast<const char*>(header.data()),
                           static_cast<int>(header.size())};
        f(id, &first, user);
    }
    NETSDK_FRAME frame{dataType, reinterpret_cast<const char*>(data), length};
    f(id, &frame, user);
}

using sdkstub::Forced;
using sdkstub::Hub;
using sdkstub::Record;
using sdkstub::Text;

// memcpy lets the field sit at an offset that is not a multiple of 4, where a cast pointer could
// be misaligned. The value is stored in the machine's own byte order, and GetInt reads it back the
// same way.
void PutInt(uint8_t* block, int offset, int32_t v)
{
    memcpy(block + offset, &v, 4);
}

int32_t GetInt(const uint8_t* block, int offset)
{
    int32_t v;
    memcpy(&v, block + offset, 4);
    return v;
}

// Copies at most size - 1 bytes and writes no terminator, so the target must be zeroed beforehand,
// as the callers do. A 70-character text in a 64-byte field keeps its first 63 characters, and the
// zero already there ends it.
void PutText(uint8_t* block, int offset, int size, const std::string& text)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    memcpy(block + offset, text.data(), n);
}

uint32_t ParseIp(const std::string& text)
{
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0;
}

// Reverse of ParseIp: expects the value in network order, as it was copied out of a block.
std::string IpText(uint32_t v)
{
    in_addr a{};
    a.s_addr = v;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

int64_t FromTime6(const NETSDK_TIME6& t)
{
    return sdkstub::FromLocal(t);
}

NETSDK_TIME7 ToTime7(int64_t t)
{
    return sdkstub::ToLocal<NETSDK_TIME7>(t);
}

// Leaves out the field between day and hour, since the date and time alone fix the moment.
int64_t FromTime7(const NETSDK_TIME7& t)
{
    return FromTime6(NETSDK_TIME6{t.year, t.month, t.day, t.hour, t.minute, t.second});
}

// Used for both the device information and the search records, so a device reports the same type
// in either.
int KindCode(simdev::DeviceKind k)
{
    // A decoder answers as a recorder of IP channels, which the plugin reports as device type 4.
    return k == simdev::DeviceKind::Decoder ? static_cast<int>(simdev::DeviceKind::Nvr) : static_cast<int>(k);
}

// The target must have room for NETSDK_DEVINFO_SIZE bytes, as all of them are cleared first. That
// clearing also supplies the terminators PutText relies on and zeros in the fields not set here.
void FillDeviceInfo(const simdev::DeviceConfig& c, uint8_t* info)
{
    memset(info, 0, NETSDK_DEVINFO_SIZE);
    PutText(info, NETSDK_DEVINFO_FIRMWARE, 64, c.firmware);
    // Seven 32-bit values, 28 bytes in all; the fourth, between day and hour, stays 0.
    const int32_t date[7] = {c.buildYear, c.buildMonth,  c.buildDay,   0,
                             c.buildHour, c.buildMinute, c.buildSecond};
    memcpy(info + NETSDK_DEVINFO_BUILD_DATE, date, sizeof date);
    PutText(info, NETSDK_DEVINFO_NAME, 64, c.name);
    PutInt(info, NETSDK_DEVINFO_ANALOG, c.analogChannels);
    PutInt(info, NETSDK_DEVINFO_ALARM_IN, c.alarmInputs);
    PutInt(info, NETSDK_DEVINFO_ALARM_OUT, c.alarmOutputs);
    PutInt(info, NETSDK_DEVINFO_TALK, c.talkChannels);
    PutInt(info, NETSDK_DEVINFO_KIND, KindCode(c.kind));
    PutInt(info, NETSDK_DEVINFO_AUDIO, c.audioChannels);
    PutInt(info, NETSDK_DEVINFO_IP, c.ipChannels);
    PutText(info, NETSDK_DEVINFO_MODEL, 64, c.model);
    PutInt(info, NETSDK_DEVINFO_RESTRICTION, c.restriction);
}

// Clears and fills NETSDK_NET_SIZE bytes. Both the network configuration read and the search
// records use it, so a change of layout here shows in both.
void FillNetBlock(const simdev::DeviceConfig& c, uint8_t* block)
{
    memset(block, 0, NETSDK_NET_SIZE);
    const uint32_t ip = ParseIp(c.address), mask = ParseIp(c.mask), gw = ParseIp(c.gateway);
    // The addresses are already in network order and go in as raw bytes, while the port below is
    // stored in the machine's own order.
    memcpy(block + NETSDK_NET_IPV4, &ip, 4);
    memcpy(block + NETSDK_NET_MASK, &mask, 4);
    memcpy(block + NETSDK_NET_GATEWAY, &gw, 4);
    PutInt(block, NETSDK_NET_PORT, c.port);
    PutText(block, NETSDK_NET_MAC, 32, c.mac);
}

// The device's answer to a configuration read when nothing was written to it before.
std::vector<uint8_t> DefaultBlock(int login, int number, int channel, int size)
{
    simdev::DeviceConfig c;
    Hub().SessionDevice(login, &c);
    // A number without a case below is answered with this block, zeros of the size asked for. The
    // known numbers replace it with their own fixed size, and ReadConfig then fits that to the
    // caller's buffer.
    std::vector<uint8_t> block(static_cast<size_t>(std::max(size, 0)));
    switch (number)
    {
    case NETSDK_CFG_DEVINFO:
        block.assign(NETSDK_DEVINFO_SIZE, 0);
        FillDeviceInfo(c, block.data());
        break;
    case NETSDK_CFG_NET:
        block.assign(NETSDK_NET_SIZE, 0);
        FillNetBlock(c, block.data());
        break;
    case NETSDK_CFG_NAMES:
        block.assign(32 * 64, 0);
        // Up to 32 names in slots of 64 bytes, analog and IP channels counted together and
        // numbered from 1. For i = 4 and the prefix "Cam " the text "Cam 05" goes to offset 256.
        // Channels past the 32nd have no slot, and slots without a channel stay empty.
        for (int i = 0; i < c.analogChannels + c.ipChannels && i < 32; ++i)
        {
            char name[64];
            snprintf(name, sizeof name, "%s%02d", c.channelNamePrefix.c_str(), i + 1);
            PutText(block.data(), i * 64, 64, name);
        }
        break;
    case NETSDK_CFG_CLOCK:
    {
        block.assign(192, 0);
        // Taken from the session's device clock, not from the host's, so a time set through
        // NET_SDK_SetDevConfig can show here.
        const time_t t = static_cast<time_t>(Hub().SessionTime(login));
        struct tm tmv;
        localtime_r(&t, &tmv);
        // The month stays zero-based as in struct tm, so March is stored as 2;
        // NET_SDK_SetDevConfig adds the 1 back when the same block is written. The eight values
        // fill 32 of the 192 bytes.
        const int32_t v[8] = {tmv.tm_year + 1900, tmv.tm_mon, tmv.tm_mday, tmv.tm_wday,
                              tmv.tm_hour,        tmv.tm_min, tmv.tm_sec,  tmv.tm_isdst > 0 ? 1 : 0};
        memcpy(block.data(), v, sizeof v);
        break;
    }
    default:
        break;
    }
    (void)channel;
    return block;
}

// A configuration read: what was last written, else the device's own default answer.
int ReadConfig(int login, int number, int channel, void* buffer, int size, int* returned)
{
    if (!Hub().SessionDevice(login, nullptr) || !buffer || size < 0)
        return 0;
    std::vector<uint8_t> block;
    // The clock skips stored blocks because it moves on: a block written earlier would give back
    // an old time.
    if (number == NETSDK_CFG_CLOCK || !Hub().ReadBlock(login, kSpace, number, channel, &block))
        block = DefaultBlock(login, number, channel, size);
    // A longer block is cut to the buffer and a shorter one is followed by zeros. A 192-byte clock
    // block read into 256 bytes gives 192 copied, 64 zero and *returned = 192; read into 100 bytes
    // it gives the first 100 and still succeeds.
    const int n = std::min(size, static_cast<int>(block.size()));
    memset(buffer, 0, static_cast<size_t>(size));
    if (n > 0)
        memcpy(buffer, block.data(), static_cast<size_t>(n));
    // An empty stored block copies nothing, so the whole zeroed buffer is reported as the answer.
    if (returned)
        *returned = n > 0 ? n : size;
    return 1;
}

// The sink captures nothing and looks the callbacks up at each event. A host may therefore set or
// change them after login, and sessions already open use the new ones.
simdev::EventSink EventSinkFor()
{
    return [](int session, const simdev::DeviceEvent& e)
    {
        Callbacks& cb = Cb();
        if (e.disconnect)
        {
            NETSDK_DisconnectCallback f;
            void* user;
            {
                // Copies function and user pointer together, so the pair always matches, and
                // unlocks before the call so the host may use the SDK from inside it.
                std::lock_guard<std::mutex> lock(cb.mutex);
                f = cb.disconnect;
                user = cb.disconnectUser;
            }
            if (f)
                f(session, 1, 0, user);
            // A disconnect event goes to the disconnect callback alone and is not also reported as
            // an alarm message.
            return;
        }
        NETSDK_MessageCallback f;
        void* user;
        {
            std::lock_guard<std::mutex> lock(cb.mutex);
            f = cb.message;
            user = cb.messageUser;
        }
        if (!f)
            return;
        // Alarm kinds not listed below are reported as 1, the same as an alarm input.
        int kind = 1;
        switch (e.kind)
        {
        case simdev::AlarmKind::AlarmInput:
            kind = 1;
            break;
        case simdev::AlarmKind::DiskFull:
            kind = 3;
            break;
        case simdev::AlarmKind::Motion:
            kind = 4;
            break;
        case simdev::AlarmKind::VideoLoss:
            kind = 5;
            break;
        case simdev::AlarmKind::Tampering:
            kind = 6;
            break;
        case simdev::AlarmKind::DiskError:
            kind = 7;
            break;
        }
        // A raw kind of 0 or more overrides the mapping, which lets a test send codes the switch
        // cannot produce. A motion event with rawKind -1 is reported as 4, with rawKind 40 as 40.
        if (e.rawKind >= 0)
            kind = e.rawKind;
        // The last field is inverted: 0 while the alarm is active, 1 when it has ended.
        NETSDK_ALARM_MSG msg{e.channel, kind, e.active ? 0 : 1};
        f(session, &msg, 0, user);
    };
}

} // namespace

extern "C"
{

    // Each row of the ordinal table expands to a case that returns the entry's name as a string
    // literal, so the names follow the table with no second list to keep. An ordinal outside the
    // table gives null, and the caller must not free the result.
    const char* NET_SDK_OrdinalName(int ordinal)
    {
#define NETSDK_NAME_CASE(n, name)                                                                            \
    case n:                                                                                                  \
        return #name;
        switch (ordinal)
        {
            NETSDK_ORDINAL_TABLE(NETSDK_NAME_CASE)
        default:
            return nullptr;
        }
#undef NETSDK_NAME_CASE
    }

    int NET_SDK_Init(NETSDK_DisconnectCallback callback, void* user)
    {
        Record("NET_SDK_Init", {callback != nullptr, reinterpret_cast<intptr_t>(user)});
        int64_t v;
        if (Forced("NET_SDK_Init", &v))
            return static_cast<int>(v);
        // A forced result returns before this point, so the disconnect callback is then not
        // stored.
        std::lock_guard<std::mutex> lock(Cb().mutex);
        Cb().disconnect = callback;
        Cb().disconnectUser = user;
        return 1;
    }

    void NET_SDK_Cleanup(void)
    {
        Record("NET_SDK_Cleanup", {});
        Hub().EndLoginWaits(); // a login waiting on an address that does not answer ends with the SDK
        // Taken after the login waits have ended, so an event sink that runs meanwhile can still
        // get the lock.
        std::lock_guard<std::mutex> lock(Cb().mutex);
        Cb().disconnect = nullptr;
        Cb().disconnectUser = nullptr;
        Cb().message = nullptr;
        Cb().messageUser = nullptr;
    }

    int NET_SDK_GetLastError(void)
    {
        return g_lastError.load();
    }

    // Stores nothing: the two values are only recorded, and logins do not use them.
    bool NET_SDK_SetConnectTime(int waitMs, int tryTimes)
    {
        Record("NET_SDK_SetConnectTime", {waitMs, tryTimes});
        int64_t v;
        if (Forced("NET_SDK_SetConnectTime", &v))
            return v != 0;
        return true;
    }

    // Returns the session id, or 0 on failure with the reason left for NET_SDK_GetLastError. The
    // two output pointers are optional and are written only after a login that was not forced.
    int NET_SDK_Login(const char* address, uint16_t port, const char* user, const char* password,
                      void* deviceInfo400, int flags, int* p2pConfig, int timeoutMs, int connectionKind)
    {
        // The password is recorded so tests can check what was passed; the simulated SDK keeps it in memory
        // only.
        Record("NET_SDK_Login", {port, flags, timeoutMs, connectionKind},
               {Text(address), Text(user), Text(password)});
        int64_t v;
        if (Forced("NET_SDK_Login", &v))
        {
            // A forced 0 looks like a refused user or password. Another forced value is returned
            // as the session id although the hub opened no session for it, and the output blocks
            // stay untouched.
            g_lastError = v == 0 ? 1 : 0;
            return static_cast<int>(v);
        }
        simdev::DeviceConfig c;
        int error = 0;
        const int login =
            Hub().Login(Text(address), port, Text(user), Text(password), EventSinkFor(), &c, &error);
        if (!login)
        {
            g_lastError = error == 1 ? 1 : 7; // 1 wrong user or password, 7 cannot connect
            return 0;
        }
        // The buffer must hold NETSDK_DEVINFO_SIZE bytes; no size is passed with it, so it cannot
        // be checked here.
        if (deviceInfo400)
            FillDeviceInfo(c, static_cast<uint8_t*>(deviceInfo400));
        if (p2pConfig)
            *p2pConfig = c.p2pConfig ? 1 : 0;
        return login;
    }

    void NET_SDK_Logout(int login)
    {
        Record("NET_SDK_Logout", {login});
        Hub().Logout(login);
    }

    bool NET_SDK_SetMessageCallback(NETSDK_MessageCallback callback, void* user)
    {
        Record("NET_SDK_SetMessageCallback", {callback != nullptr, reinterpret_cast<intptr_t>(user)});
        int64_t v;
        if (Forced("NET_SDK_SetMessageCallback", &v))
            return v != 0;
        std::lock_guard<std::mutex> lock(Cb().mutex);
        Cb().message = callback;
        Cb().messageUser = user;
        return true;
    }

    // Alarms do not depend on this call: the sink given to the hub at login carries them, and the
    // hub is not told of this one.
    void NET_SDK_SetupAlarmChan(int login)
    {
        Record("NET_SDK_SetupAlarmChan", {login});
    }

    // Tells only whether the session exists. The sink stays in place, so events keep reaching the
    // message callback.
    bool NET_SDK_CloseAlarmChan(int login)
    {
        Record("NET_SDK_CloseAlarmChan", {login});
        int64_t v;
        if (Forced("NET_SDK_CloseAlarmChan", &v))
            return v != 0;
        return Hub().SessionDevice(login, nullptr);
    }

    int NET_SDK_GetDevConfig(int login, int number, int channel, void* buffer, int size, int* returned,
                             int timeoutMs)
    {
        Record("NET_SDK_GetDevConfig", {login, number, channel, size, timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_GetDevConfig", &v))
            return static_cast<int>(v);
        return ReadConfig(login, number, channel, buffer, size, returned);
    }

    int NET_SDK_SetDevConfig(int login, int number, int channel, const void* buffer, int size, int timeoutMs)
    {
        Record("NET_SDK_SetDevConfig", {login, number, channel, size, timeoutMs}, {}, buffer, size);
        int64_t v;
        if (Forced("NET_SDK_SetDevConfig", &v))
            return static_cast<int>(v);
        // A null buffer is accepted only with size 0, which stores an empty block; a later read of
        // it finds nothing to copy and returns zeros.
        if (!Hub().SessionDevice(login, nullptr) || (!buffer && size > 0) || size < 0)
            return 0;
        const auto* p = static_cast<const uint8_t*>(buffer);
        // Both time branches set the device clock instead of storing a block. They need 28 bytes,
        // seven 32-bit values; a shorter block falls through and is stored like other settings.
        if (number == NETSDK_CFG_SET_TIME && size >= 28)
        {
            NETSDK_TIME7 t;
            memcpy(&t, p, sizeof t);
            return Hub().SetDeviceTime(login, FromTime7(t)) ? 1 : 0;
        }
        if (number == NETSDK_CFG_CLOCK && size >= 28)
        {
            int32_t f[7];
            memcpy(f, p, sizeof f);
            // The clock block counts months from 0, so a 2 becomes 3 for March. The weekday in
            // f[3] is replaced by 0, as FromTime7 does not read it.
            NETSDK_TIME7 t{f[0], f[1] + 1, f[2], 0, f[4], f[5], f[6]};
            return Hub().SetDeviceTime(login, FromTime7(t)) ? 1 : 0;
        }
        return Hub().WriteBlock(login, kSpace, number, channel, std::vector<uint8_t>(p, p + size)) ? 1 : 0;
    }

    // Takes no session, because the device is picked by the MAC inside the block. Failure is -1
    // here, not 0 as in the calls that work on a session.
    int NET_SDK_SetConfigOverNet(int number, int channel, const void* block, int length, int timeoutMs)
    {
        Record("NET_SDK_SetConfigOverNet", {number, channel, length, timeoutMs}, {}, block, length);
        int64_t v;
        if (Forced("NET_SDK_SetConfigOverNet", &v))
            return static_cast<int>(v);
        if (number != NETSDK_CFG_NET || !block || length < NETSDK_NET_SIZE)
            return -1;
        const auto* p = static_cast<const uint8_t*>(block);
        // One byte more than the field, so a MAC text that fills all 32 bytes still ends in a
        // zero.
        char mac[33] = {};
        memcpy(mac, p + NETSDK_NET_MAC, 32);
        uint32_t ip, mask, gw;
        memcpy(&ip, p + NETSDK_NET_IPV4, 4);
        memcpy(&mask, p + NETSDK_NET_MASK, 4);
        memcpy(&gw, p + NETSDK_NET_GATEWAY, 4);
        return Hub().ChangeNetwork(mac, IpText(ip), GetInt(p, NETSDK_NET_PORT), IpText(mask), IpText(gw))
                   ? 1
                   : -1;
    }

    bool NET_SDK_GetUserList(int login, const void* condition, void* buffer, int size, int timeoutMs)
    {
        Record("NET_SDK_GetUserList", {login, condition != nullptr, size, timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_GetUserList", &v))
            return v != 0;
        simdev::DeviceConfig c;
        // Needs at least 164 bytes even when a stored block would be shorter.
        if (!Hub().SessionDevice(login, &c) || !buffer || size < 4 + 160)
            return false;
        std::vector<uint8_t> block;
        memset(buffer, 0, static_cast<size_t>(size));
        // A list written through NET_SDK_SetDevConfig with number 1013 and channel -1 comes first,
        // since both use the same key space. It is cut to the buffer if longer.
        if (Hub().ReadBlock(login, kSpace, 1000 + 13, -1, &block))
        {
            memcpy(buffer, block.data(), std::min(block.size(), static_cast<size_t>(size)));
            return true;
        }
        auto* p = static_cast<uint8_t*>(buffer);
        // Otherwise the answer holds just the device's configured user: 1 in the first four bytes
        // and the name at offset 8, at most 23 characters. The buffer was cleared above, which
        // ends the name.
        PutInt(p, 0, 1);
        PutText(p, 4 + 4, 24, c.user);
        return true;
    }

    // Blocks may arrive before the host has the returned id and can set its callback. DeliverLive
    // covers that gap by holding the header, while other early blocks are lost.
    int NET_SDK_StartRealPlay(int login, const NETSDK_PREVIEW_REQ* request, int timeoutMs)
    {
        Record("NET_SDK_StartRealPlay",
               {login, request ? request->channel : -1, request ? request->streamKind : -1, timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_StartRealPlay", &v))
        {
            // A forced 0 leaves the same error code as a stream the hub refused; other forced
            // values clear it.
            g_lastError = v == 0 ? 23 : 0;
            return static_cast<int>(v);
        }
        if (!request)
            return 0;
        const int stream = Hub().StartLive(login, request->channel, request->streamKind, &DeliverLive);
        if (!stream)
            g_lastError = 23; // channel not available
        return stream;
    }

    bool NET_SDK_StopRealPlay(int stream)
    {
        Record("NET_SDK_StopRealPlay", {stream});
        int64_t v;
        if (Forced("NET_SDK_StopRealPlay", &v))
            return v != 0;
        {
            // The inner scope frees the lock before StopLive. The stream's thread takes the same
            // lock in DeliverLive, so if the hub waits for that thread, holding it here would
            // block both. Blocks that still arrive find no callback.
            std::lock_guard<std::mutex> lock(Cb().mutex);
            Cb().streams.erase(stream);
            Cb().heldHeaders.erase(stream);
        }
        return Hub().StopLive(stream);
    }

    bool NET_SDK_SetRealDataCallback(int stream, NETSDK_RealDataCallback callback, void* user)
    {
        Record("NET_SDK_SetRealDataCallback",
               {stream, callback != nullptr, reinterpret_cast<intptr_t>(user)});
        int64_t v;
        if (Forced("NET_SDK_SetRealDataCallback", &v))
            return v != 0;
        std::lock_guard<std::mutex> lock(Cb().mutex);
        // A second call for the same stream replaces the pair. A held header is not sent from
        // here: it goes out with the next block, on the stream's thread.
        Cb().streams[stream] = {callback, user};
        return true;
    }

    bool NET_SDK_RemoveRealDataCallback(int stream, NETSDK_RealDataCallback callback, void* user)
    {
        Record("NET_SDK_RemoveRealDataCallback",
               {stream, callback != nullptr, reinterpret_cast<intptr_t>(user)});
        int64_t v;
        if (Forced("NET_SDK_RemoveRealDataCallback", &v))
            return v != 0;
        std::lock_guard<std::mutex> lock(Cb().mutex);
        auto it = Cb().streams.find(stream);
        // Removes the entry only if both function and user pointer match, so a late removal by an
        // earlier owner cannot drop a callback set since. Unlike NET_SDK_StopRealPlay it leaves
        // the stream running.
        if (it == Cb().streams.end() || it->second.first != callback || it->second.second != user)
            return false;
        Cb().streams.erase(it);
        return true;
    }

    // Returns 1 when the search ran, even with nothing found, and 0 for bad arguments or an
    // unknown session. *count is therefore what tells an empty result.
    int NET_SDK_FindFile(int login, const NETSDK_TIME_COND* condition, void* buffer, int size, int* count,
                         int timeoutMs)
    {
        Record("NET_SDK_FindFile",
               {login, condition ? condition->channel : -1, condition ? condition->recordType : -1,
                condition ? FromTime6(condition->start) : 0, condition ? FromTime6(condition->end) : 0, size,
                timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_FindFile", &v))
        {
            // The forced path still zeroes the count, so a host that reads it finds no entries.
            if (count)
                *count = 0;
            return static_cast<int>(v);
        }
        if (!condition || !buffer || !count || !Hub().SessionDevice(login, nullptr))
            return 0;
        const int64_t start = FromTime6(condition->start), end = FromTime6(condition->end);
        // Types 9 and 10 ask for every picture, 11 to 18 for pictures of type - 10; a recording
        // filed under the code itself is found as well.
        const int type = condition->recordType;
        auto files = Hub().FindRecordings(login, condition->channel, start, end, type);
        if (type >= 9)
        {
            // The hub takes 0 as every picture: codes 9 and 10 give 0, 11 gives 1 and 18 gives 8.
            auto pictures =
                Hub().FindPictures(login, condition->channel, start, end, type <= 10 ? 0 : type - 10);
            files.insert(files.end(), pictures.begin(), pictures.end());
            // Puts recordings and pictures into one time order. The sort is stable, so a recording
            // and a picture with the same start keep the recording first.
            std::stable_sort(files.begin(), files.end(),
                             [](const simdev::Recording& a, const simdev::Recording& b)
                             { return a.start < b.start; });
        }
        // Limited by the page size and by the whole entries that fit: a buffer for three and a
        // half entries returns at most 3. Later files are left out and the call still succeeds.
        const int room = std::min(NETSDK_FILES_PER_PAGE, size / static_cast<int>(sizeof(NETSDK_FILE_INFO)));
        auto* out = static_cast<NETSDK_FILE_INFO*>(buffer);
        int n = 0;
        for (const auto& f : files)
        {
            if (n >= room)
                break;
            NETSDK_FILE_INFO info;
            memset(&info, 0, sizeof info);
            info.channel = f.channel;
            info.fileSize = f.sizeBytes;
            // Copies at most one byte less than the field; the memset above provides the final
            // zero.
            strncpy(info.fileName, f.fileName.c_str(), sizeof info.fileName - 1);
            info.start = ToTime7(f.start);
            info.end = ToTime7(f.end);
            // Built in a local and copied as bytes, so the host's buffer need not be aligned for
            // the structure.
            memcpy(&out[n++], &info, sizeof info);
        }
        *count = n;
        return 1;
    }

    // The range comes from the channel and times in the file entry; the file name is recorded but
    // not passed on. A data callback is required, a position callback is optional.
    int NET_SDK_PlayBackByFile(int login, const NETSDK_FILE_INFO* file, PlaybackPosCallback posCallback,
                               RealDataCallback dataCallback, void* user)
    {
        Record("NET_SDK_PlayBackByFile",
               {login, file ? file->channel : -1, file ? file->fileSize : 0,
                file ? FromTime7(file->start) : 0, file ? FromTime7(file->end) : 0},
               {file ? std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName))
                     : std::string()});
        int64_t v;
        if (Forced("NET_SDK_PlayBackByFile", &v))
            return static_cast<int>(v);
        if (!file || !dataCallback)
            return 0;
        // The lambdas keep the callbacks and the user pointer by value, so what user points at
        // must stay valid for as long as the playback may call them.
        return Hub().StartPlayback(
            login, file->channel, FromTime7(file->start), FromTime7(file->end),
            [dataCallback, user](int id, int type, const uint8_t* d, int n)
            { dataCallback(id, type, reinterpret_cast<const char*>(d), n, user); },
            [posCallback, user](int id, int total, int pos)
            {
                if (posCallback)
                    posCallback(id, total, pos, user);
            });
    }

    // Data and position callbacks each have their own user pointer here, where playback by file
    // shares one. The record type is recorded but does not narrow what is played.
    int NET_SDK_PlayBackByTime(int login, const NETSDK_TIME_COND* condition, RealDataCallback dataCallback,
                               void* dataUser, PlaybackPosCallback posCallback, void* posUser)
    {
        Record("NET_SDK_PlayBackByTime",
               {login, condition ? condition->channel : -1, condition ? condition->recordType : -1,
                condition ? FromTime6(condition->start) : 0, condition ? FromTime6(condition->end) : 0});
        int64_t v;
        if (Forced("NET_SDK_PlayBackByTime", &v))
            return static_cast<int>(v);
        if (!condition || !dataCallback)
            return 0;
        return Hub().StartPlayback(
            login, condition->channel, FromTime6(condition->start), FromTime6(condition->end),
            [dataCallback, dataUser](int id, int type, const uint8_t* d, int n)
            { dataCallback(id, type, reinterpret_cast<const char*>(d), n, dataUser); },
            [posCallback, posUser](int id, int total, int pos)
            {
                if (posCallback)
                    posCallback(id, total, pos, posUser);
            });
    }

    bool NET_SDK_StopPlayBack(int playback)
    {
        Record("NET_SDK_StopPlayBack", {playback});
        int64_t v;
        if (Forced("NET_SDK_StopPlayBack", &v))
            return v != 0;
        return Hub().StopPlayback(playback);
    }

    // Pause and resume ignore the value; seek, faster and slower pass it on unchanged. An unknown
    // code returns false without reaching the hub, though it has been recorded.
    bool NET_SDK_PlayBackControl(int playback, int code, int value)
    {
        Record("NET_SDK_PlayBackControl", {playback, code, value});
        int64_t v;
        if (Forced("NET_SDK_PlayBackControl", &v))
            return v != 0;
        switch (code)
        {
        case 0:
            return Hub().PlaybackControl(playback, simdev::PlaybackOp::Pause, 0);
        case 1:
            return Hub().PlaybackControl(playback, simdev::PlaybackOp::Resume, 0);
        case 2:
            return Hub().PlaybackControl(playback, simdev::PlaybackOp::Seek, value);
        case 3:
            return Hub().PlaybackControl(playback, simdev::PlaybackOp::Faster, value);
        case 4:
            return Hub().PlaybackControl(playback, simdev::PlaybackOp::Slower, value);
        default:
            return false;
        }
    }

    int NET_SDK_DownloadByFile(int login, const NETSDK_FILE_INFO* file, const char* targetPath,
                               PlaybackPosCallback posCallback, void* user)
    {
        Record("NET_SDK_DownloadByFile",
               {login, file ? file->channel : -1, file ? file->fileSize : 0,
                file ? FromTime7(file->start) : 0, file ? FromTime7(file->end) : 0},
               {file ? std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName))
                     : std::string(),
                Text(targetPath)});
        int64_t v;
        if (Forced("NET_SDK_DownloadByFile", &v))
            return static_cast<int>(v);
        if (!file || !targetPath)
            return 0;
        // Unlike playback by file, the name goes along with the range, so the hub can tell apart
        // files that share a channel and times.
        return Hub().StartDownload(
            login, file->channel, FromTime7(file->start), FromTime7(file->end), targetPath,
            [posCallback, user](int id, int total, int pos)
            {
                if (posCallback)
                    posCallback(id, total, pos, user);
            },
            std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName)));
    }

    bool NET_SDK_StopDownload(int download)
    {
        Record("NET_SDK_StopDownload", {download});
        int64_t v;
        if (Forced("NET_SDK_StopDownload", &v))
            return v != 0;
        return Hub().StopDownload(download);
    }

    // Turns the command number into one neutral operation with up to three numbers. Codes 14 to 16
    // and those outside 0 to 30 return false; every accepted code passes the stop flag on, with
    // any non-zero value meaning stop.
    bool NET_SDK_PTZControl(int login, int channel, int command, int value1, int value2, int value3,
                            uint8_t stop)
    {
        Record("NET_SDK_PTZControl", {login, channel, command, value1, value2, value3, stop});
        int64_t v;
        if (Forced("NET_SDK_PTZControl", &v))
            return v != 0;
        using simdev::PtzOp;
        auto& hub = Hub();
        const bool s = stop != 0;
        switch (command)
        {
        // Codes 0 to 7 are the eight directions as a pair of signs: 4 is (-1, 1) and 7 is (1, -1).
        // Value1 follows the pair unchanged.
        case 0:
            return hub.Ptz(login, channel, PtzOp::Move, 0, 1, value1, s);
        case 1:
            return hub.Ptz(login, channel, PtzOp::Move, 0, -1, value1, s);
        case 2:
            return hub.Ptz(login, channel, PtzOp::Move, -1, 0, value1, s);
        case 3:
            return hub.Ptz(login, channel, PtzOp::Move, 1, 0, value1, s);
        case 4:
            return hub.Ptz(login, channel, PtzOp::Move, -1, 1, value1, s);
        case 5:
            return hub.Ptz(login, channel, PtzOp::Move, -1, -1, value1, s);
        case 6:
            return hub.Ptz(login, channel, PtzOp::Move, 1, 1, value1, s);
        case 7:
            return hub.Ptz(login, channel, PtzOp::Move, 1, -1, value1, s);
        case 8:
            // Zoom, focus and iris use only the first sign. Here the lower code is the negative
            // one, while for focus and iris below it is the positive one.
            return hub.Ptz(login, channel, PtzOp::Zoom, -1, 0, value1, s);
        case 9:
            return hub.Ptz(login, channel, PtzOp::Zoom, 1, 0, value1, s);
        case 10:
            return hub.Ptz(login, channel, PtzOp::Focus, 1, 0, value1, s);
        case 11:
            return hub.Ptz(login, channel, PtzOp::Focus, -1, 0, value1, s);
        case 12:
            return hub.Ptz(login, channel, PtzOp::Iris, 1, 0, value1, s);
        case 13:
            return hub.Ptz(login, channel, PtzOp::Iris, -1, 0, value1, s);
        case 17:
            // From here on value1 takes the first place, because it names the preset or route
            // instead of accompanying a direction.
            return hub.Ptz(login, channel, PtzOp::PresetSet, value1, 0, 0, s);
        case 18:
            return hub.Ptz(login, channel, PtzOp::PresetClear, value1, 0, 0, s);
        case 19:
            return hub.Ptz(login, channel, PtzOp::PresetGoto, value1, 0, 0, s);
        case 20:
            return hub.Ptz(login, channel, PtzOp::AutoPanStart, 0, 0, 0, s);
        case 21:
            return hub.Ptz(login, channel, PtzOp::AutoPanStop, 0, 0, 0, s);
        // Four codes share one operation, so the code itself goes along as the first number to
        // keep them apart; value1 is recorded but not used.
        case 22:
        case 23:
        case 24:
        case 25:
            return hub.Ptz(login, channel, PtzOp::Function, command, value2, 0, s);
        case 26: // route, preset, dwell
            return hub.Ptz(login, channel, PtzOp::CruiseAddPoint, value1, value2, value3, s);
        case 27:
            return hub.Ptz(login, channel, PtzOp::CruiseRemovePoint, value1, value2, 0, s);
        case 28:
            return hub.Ptz(login, channel, PtzOp::CruiseRun, value1, 0, 0, s);
        case 29:
            return hub.Ptz(login, channel, PtzOp::CruiseStop, value1, 0, 0, s);
        case 30:
            return hub.Ptz(login, channel, PtzOp::CruiseDelete, value1, 0, 0, s);
        default:
            return false;
        }
    }

    // Carries nothing out on the device: every code succeeds while the session exists, and a test
    // sees which one was sent in the record.
    bool NET_SDK_DeviceControl(int login, int code, int timeoutMs)
    {
        Record("NET_SDK_DeviceControl", {login, code, timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_DeviceControl", &v))
            return v != 0;
        return Hub().SessionDevice(login, nullptr);
    }

    bool NET_SDK_SearchDevice(void* buffer, int size, int* returned, int timeoutMs)
    {
        Record("NET_SDK_SearchDevice", {size, timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_SearchDevice", &v))
        {
            if (returned)
                *returned = 0;
            return v != 0;
        }
        if (!buffer || !returned)
            return false;
        const auto devices = Hub().Search("Nauvo");
        auto* p = static_cast<uint8_t*>(buffer);
        int n = 0;
        for (const auto& c : devices)
        {
            // Stops before a record that would not fit whole. A buffer too small for one record
            // still gives true, with 0 bytes returned.
            if ((n + 1) * NETSDK_SEARCH_RECORD_SIZE > size)
                break;
            uint8_t* rec = p + n * NETSDK_SEARCH_RECORD_SIZE;
            memset(rec, 0, NETSDK_SEARCH_RECORD_SIZE);
            FillNetBlock(c, rec);
            // Written after FillNetBlock, which starts by clearing its own part of the record.
            PutInt(rec, NETSDK_SEARCH_KIND, KindCode(c.kind));
            ++n;
        }
        *returned = n * NETSDK_SEARCH_RECORD_SIZE;
        return true;
    }

    int NET_SDK_StartTalk(int login, TalkDataCallback callback, void* user)
    {
        Record("NET_SDK_StartTalk", {login, callback != nullptr, reinterpret_cast<intptr_t>(user)});
        int64_t v;
        if (Forced("NET_SDK_StartTalk", &v))
            return static_cast<int>(v);
        // Without a callback the sink stays empty and the talk is still started, so a host can
        // send sound without receiving any.
        simdev::AudioSink sink;
        if (callback)
            sink = [callback, user](int talk, const uint8_t* d, int n)
            { callback(talk, reinterpret_cast<const char*>(d), n, 2, user); };
        return Hub().StartTalk(login, std::move(sink));
    }

    bool NET_SDK_SendTalkData(int talk, const char* data, int length)
    {
        Record("NET_SDK_SendTalkData", {talk, length}, {}, data, length);
        int64_t v;
        if (Forced("NET_SDK_SendTalkData", &v))
            return v != 0;
        return Hub().SendTalk(talk, reinterpret_cast<const uint8_t*>(data), length);
    }

    bool NET_SDK_StopTalk(int talk)
    {
        Record("NET_SDK_StopTalk", {talk});
        int64_t v;
        if (Forced("NET_SDK_StopTalk", &v))
            return v != 0;
        return Hub().StopTalk(talk);
    }

    // Forces nothing on the callbacks: the hub gets the request by session, channel and
    // sub-stream, not by the id of a running live stream.
    bool NET_SDK_MakeKeyFrame(int login, int channel, int subStream)
    {
        Record("NET_SDK_MakeKeyFrame", {login, channel, subStream});
        int64_t v;
        if (Forced("NET_SDK_MakeKeyFrame", &v))
            return v != 0;
        return Hub().RequestKeyFrame(login, channel, subStream);
    }

    // Passes no file name, unlike NET_SDK_DownloadByFile. The record type, flag and last are
    // recorded but do not change the download.
    int NET_SDK_DownloadByTime(int login, const NETSDK_TIME_COND* condition, const char* targetPath,
                               uint8_t flag, PlaybackPosCallback posCallback, void* user, int last)
    {
        Record("NET_SDK_DownloadByTime",
               {login, condition ? condition->channel : -1, condition ? condition->recordType : -1,
                condition ? FromTime6(condition->start) : 0, condition ? FromTime6(condition->end) : 0, flag,
                last},
               {Text(targetPath)});
        int64_t v;
        if (Forced("NET_SDK_DownloadByTime", &v))
            return static_cast<int>(v);
        if (!condition || !targetPath)
            return 0;
        return Hub().StartDownload(login, condition->channel, FromTime6(condition->start),
                                   FromTime6(condition->end), targetPath,
                                   [posCallback, user](int id, int total, int pos)
                                   {
                                       if (posCallback)
                                           posCallback(id, total, pos, user);
                                   });
    }

    // The buffer must hold 9220 bytes, all of which are written. The content is what was stored
    // under number 2059 for the channel, or zeros if nothing was; the count ReadConfig reports is
    // dropped because the size is fixed.
    bool NET_SDK_GetBlock9220(int login, int channel, void* buffer, int timeoutMs)
    {
        Record("NET_SDK_GetBlock9220", {login, channel, timeoutMs});
        int64_t v;
        if (Forced("NET_SDK_GetBlock9220", &v))
            return v != 0;
        int returned = 0;
        return ReadConfig(login, 2000 + 59, channel, buffer, 9220, &returned) > 0;
    }

    int NET_SDK_GetP2PState(const char* deviceId)
    {
        Record("NET_SDK_GetP2PState", {}, {Text(deviceId)});
        int64_t v;
        if (Forced("NET_SDK_GetP2PState", &v))
            return static_cast<int>(v);
        return Hub().P2PState(Text(deviceId));
    }

    // Recorded only; the hub is not told, so the state NET_SDK_GetP2PState asks it for is not
    // changed by this call.
    void NET_SDK_P2PRelease(const char* deviceId)
    {
        Record("NET_SDK_P2PRelease", {}, {Text(deviceId)});
    }

    bool NET_SDK_EnableAudio(int stream, bool on)
    {
        Record("NET_SDK_EnableAudio", {stream, on});
        int64_t v;
        if (Forced("NET_SDK_EnableAudio", &v))
            return v != 0;
        return Hub().SetLiveAudio(stream, on);
    }

    // Finds the same blocks as NET_SDK_GetDevConfig for a given number and channel. The
    // condition's bytes are kept in the record for tests but do not affect the answer.
    int NET_SDK_GetDevConfigV2(int login, int number, int channel, const void* condition, int conditionSize,
                               void* buffer, int size, int* returned, int timeoutMs)
    {
        Record("NET_SDK_GetDevConfigV2", {login, number, channel, conditionSize, size, timeoutMs}, {},
               condition, conditionSize);
        int64_t v;
        if (Forced("NET_SDK_GetDevConfigV2", &v))
            return static_cast<int>(v);
        return ReadConfig(login, number, channel, buffer, size, returned);
    }

} // extern "C"
