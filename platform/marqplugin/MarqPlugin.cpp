// Stands in for the device plugin of family 0 (the maker's own Marq devices), for which no vendor
// plugin exists on this machine. It serves the demo and the test folders over the simulated
// devices: login with the device's figures, live video, disconnects, the clock, and the
// configuration blocks the client and the remote-configuration library use (channel names 1, talk
// formats 2, network settings 41), kept on the simulated device. It does not search the LAN, play
// back recordings, talk or report alarms: those calls fail as a plugin without the export does.
#include <Kavo.h>
#include <SimHub.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using simdev::SimHub;

// The blocks this plugin keeps on a device, under a name space of its own.
const char* const kSpace = "Marq";
constexpr int kNamesCommand = 1;
// Answered on reads only; Kavo_SetDevConfig refuses this command.
constexpr int kTalkCommand = 2;
constexpr int kNetworkCommand = 41;

// The one registration shared by all logins. Procedure and user pointer are read and written
// together under the mutex, so a procedure is not called with the pointer of another registration.
struct Callbacks
{
    std::mutex mutex; // guards both pairs
    DisconnectCallback disconnect = nullptr;
    void* disconnectUser = nullptr;
};

Callbacks& Cb()
{
    static Callbacks callbacks;
    return callbacks;
}

// Fills a fixed-size field: text that is too long is cut to size - 1 bytes, so a 16-byte field
// takes at most 15 characters and always ends in a zero. Clearing the whole field first also
// leaves no old bytes behind a short text.
void CopyText(char* dst, size_t size, const std::string& text)
{
    if (!dst || size == 0)
        return;
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

int32_t DevType(simdev::DeviceKind kind)
{
    switch (kind)
    {
    case simdev::DeviceKind::Ipc:
        return KAVO_DEVTYPE_IPC;
    case simdev::DeviceKind::Nvr:
        return KAVO_DEVTYPE_NVR;
    case simdev::DeviceKind::Hybrid:
        return KAVO_DEVTYPE_HVR;
    case simdev::DeviceKind::Ivr:
        return KAVO_DEVTYPE_IVR;
    case simdev::DeviceKind::Mvr:
        return KAVO_DEVTYPE_MVR;
    // A kind without a case of its own is reported as a DVR.
    default:
        return KAVO_DEVTYPE_DVR;
    }
}

// What a device answers before anything was written to it.
std::vector<uint8_t> DefaultBlock(const simdev::DeviceConfig& c, int command)
{
    if (command == kNamesCommand)
    {
        RZ_CHANNELNAME_CFG names;
        std::memset(&names, 0, sizeof names);
        const int channels = c.analogChannels + c.ipChannels;
        // Every entry gets its index, but only channels the device has get a name. With 4 analog
        // and 2 IP channels and the prefix "CAM", entries 0 to 5 become CAM01 to CAM06 and the
        // rest keep an empty name. The numbers in the names start at 1, the indexes at 0.
        for (int i = 0; i < KAVO_MAX_CHANNELS; ++i)
        {
            names.entries[i].channel = i;
            if (i < channels)
                std::snprintf(names.entries[i].name, sizeof names.entries[i].name, "%s%02d",
                              c.channelNamePrefix.c_str(), i + 1);
        }
        const auto* p = reinterpret_cast<const uint8_t*>(&names);
        return std::vector<uint8_t>(p, p + sizeof names);
    }
    RZ_NET_CONFIGURE net;
    std::memset(&net, 0, sizeof net);
    CopyText(net.ip, sizeof net.ip, c.address);
    CopyText(net.mask, sizeof net.mask, c.mask);
    CopyText(net.gateway, sizeof net.gateway, c.gateway);
    net.port = c.port;
    net.value104 = 1;
    const auto* p = reinterpret_cast<const uint8_t*>(&net);
    return std::vector<uint8_t>(p, p + sizeof net);
}

// Every command other than the names command gets the network block's size, so callers must have
// ruled out other commands first. Both configuration functions do so before they call it.
size_t BlockSize(int command)
{
    return command == kNamesCommand ? sizeof(RZ_CHANNELNAME_CFG) : sizeof(RZ_NET_CONFIGURE);
}
} // namespace

extern "C"
{
    KAVO_EXPORT bool Kavo_InitSDK(int)
    {
        SimHub::Instance();
        return true;
    }

    KAVO_EXPORT void Kavo_UnInitSDK(void)
    {
    }

    // Returns the hub's session number, which the other calls take as login, or 0 when a string is
    // null or the hub refuses. info may be null and is written only after a successful login.
    KAVO_EXPORT int Kavo_LoginDevice(const char* address, int port, const char* user, const char* password,
                                     Dev_Login_Info* info, int)
    {
        if (!address || !user || !password)
            return 0;
        simdev::DeviceConfig c;
        int error = 0;
        // The event handler captures nothing and looks up the registration when an event arrives,
        // so a disconnect callback set or replaced after the login still applies to this session.
        const int session = SimHub::Instance().Login(
            address, port, user, password,
            [](int login, const simdev::DeviceEvent& event)
            {
                if (!event.disconnect)
                    return;
                DisconnectCallback f = nullptr;
                void* u = nullptr;
                {
                    // The pair is copied under the lock and called after its release. The mutex is
                    // not recursive, so a callback that itself called Kavo_SetMessageCallback
                    // would otherwise deadlock. The price is that a callback being replaced at
                    // that moment may still be called once.
                    std::lock_guard<std::mutex> lock(Cb().mutex);
                    f = Cb().disconnect;
                    u = Cb().disconnectUser;
                }
                if (f)
                    f(login, 0, 0, u);
            },
            &c, &error);
        if (!session)
            return 0;
        if (info)
        {
            std::memset(info, 0, sizeof *info);
            // The total includes the IP channels, which are also given separately: 4 analog and 2
            // IP channels give TotalChannel 6 and DigitChannel 2.
            info->TotalChannel = c.analogChannels + c.ipChannels;
            info->AlarmChannel = c.alarmInputs;
            info->AlarmOutChannel = c.alarmOutputs;
            info->AudioChannel = c.audioChannels;
            info->DigitChannel = c.ipChannels;
            info->TalkChannel = c.talkChannels;
            info->DevType = DevType(c.kind);
            info->P2PConfigFlag = c.p2pConfig ? 1 : 0;
            info->LimitFlag = c.restriction;
        }
        return session;
    }

    KAVO_EXPORT void Kavo_Logout(int login)
    {
        SimHub::Instance().Logout(login);
    }

    KAVO_EXPORT int Kavo_StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback,
                                       void* user, int* error)
    {
        // The hub already speaks the Kavo stream blocks; the first may come before StartLive returns.
        const int stream = SimHub::Instance().StartLive(
            login, channel, streamType == 2 ? 1 : 0,
            [callback, user](int id, int dataType, const uint8_t* data, int length)
            {
                if (callback)
                    callback(id, dataType, reinterpret_cast<const char*>(data), length, user);
            });
        // *error is written only on failure, so a caller should go by the returned stream number.
        if (!stream && error)
            *error = -1;
        return stream;
    }

    KAVO_EXPORT int Kavo_StopRealPlay(int stream, int, int)
    {
        return SimHub::Instance().StopLive(stream) ? 1 : 0;
    }

    KAVO_EXPORT bool Kavo_MakeKeyFrame(int login, int channel, int streamType)
    {
        return SimHub::Instance().RequestKeyFrame(login, channel, streamType == 2 ? 1 : 0);
    }

    // The talk formats come from a fixed table; names and network settings come from the block
    // stored on the device, or from defaults built out of its configuration. The caller has to
    // provide an out buffer that holds the command's whole structure, since all of it is copied.
    KAVO_EXPORT bool Kavo_GetDevConfig(int login, int command, int, const void*, void* out, int, int, bool)
    {
        if (!out)
            return false;
        simdev::DeviceConfig c;
        // This both checks that the login is known and fetches the configuration the default block
        // is built from.
        if (!SimHub::Instance().SessionDevice(login, &c))
            return false;
        if (command == kTalkCommand)
        {
            Kavo_TalkFormatTable table;
            std::memset(&table, 0, sizeof table);
            table.count = 1;
            table.formats[0] = TalkParam{2, 16, 8000, 0};
            std::memcpy(out, &table, sizeof table);
            return true;
        }
        if (command != kNamesCommand && command != kNetworkCommand)
            return false;
        std::vector<uint8_t> block;
        // A stored block of another size is treated like a missing one, so the copy below is
        // exactly BlockSize(command) bytes long.
        if (!SimHub::Instance().ReadBlock(login, kSpace, command, -1, &block) ||
            block.size() != BlockSize(command))
            block = DefaultBlock(c, command);
        std::memcpy(out, block.data(), block.size());
        return true;
    }

    KAVO_EXPORT bool Kavo_SetDevConfig(int login, int command, int, const void* in, int, bool)
    {
        // The command has to be checked before BlockSize is used, because that size decides how
        // many bytes are read from in.
        if (!in || (command != kNamesCommand && command != kNetworkCommand))
            return false;
        const auto* p = static_cast<const uint8_t*>(in);
        // Space, command and index -1 match those in Kavo_GetDevConfig, so a later read finds this
        // block, and its size passes the check there.
        return SimHub::Instance().WriteBlock(login, kSpace, command, -1,
                                             std::vector<uint8_t>(p, p + BlockSize(command)));
    }

    KAVO_EXPORT void Kavo_SetMessageCallback(int type, void* callback, void* user)
    {
        // Type 3 is the disconnect callback, the only one kept here; other types are ignored
        // without a report.
        if (type != 3)
            return;
        std::lock_guard<std::mutex> lock(Cb().mutex);
        // A null callback ends the notifications, since the event handler in Kavo_LoginDevice
        // checks for it.
        Cb().disconnect = reinterpret_cast<DisconnectCallback>(callback);
        Cb().disconnectUser = user;
    }

    KAVO_EXPORT bool Kavo_SynDeviceTime(int login)
    {
        const auto now = std::chrono::system_clock::now();
        // The device gets this host's time as whole seconds since the Unix epoch, with the
        // fraction dropped.
        return SimHub::Instance().SetDeviceTime(
            login, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    }
}
