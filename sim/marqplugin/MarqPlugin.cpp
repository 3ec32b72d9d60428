// Stands in for the device plugin of family 0 (the maker's own Marq devices), for which no vendor
// plugin exists on this machine. It serves the demo and the test folders over the simulated
// devices: login with the device's figures, live video, disconnects, the clock, the configuration
// blocks the client and the remote-configuration library use (channel names 1, talk formats 2, the
// device's identity 7, network settings 41) kept on the simulated device, the LAN search and the network
// change of a found device without a login. Writing network settings that name another address or port moves
// the simulated device there. It does not play back recordings, talk or report alarms: those
// calls fail as a plugin without the export does.
#include <ConfigureBlocks.h>
#include <Kavo.h>
#include <SimHub.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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
constexpr int kTalkCommand = 2;
constexpr int kIdentityCommand = ConfigureBlocks::kDeviceIdentity;
constexpr int kNetworkCommand = 41;
using ConfigureBlocks::DeviceIdentity;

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
    if (command == kIdentityCommand)
    {
        DeviceIdentity identity;
        std::memset(&identity, 0, sizeof identity);
        CopyText(identity.name, sizeof identity.name, c.name);
        const auto* p = reinterpret_cast<const uint8_t*>(&identity);
        return std::vector<uint8_t>(p, p + sizeof identity);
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

// The blocks kept on the device; 0 for a command this plugin does not serve.
size_t BlockSize(int command)
{
    switch (command)
    {
    case kNamesCommand:
        return sizeof(RZ_CHANNELNAME_CFG);
    case kIdentityCommand:
        return sizeof(DeviceIdentity);
    case kNetworkCommand:
        return sizeof(RZ_NET_CONFIGURE);
    default:
        return 0;
    }
}

// The device's network block as its LAN search reports it and a change without a login takes it
// back: IPv4 address, mask and gateway as four bytes each in dotted order, the port, and the MAC
// text that names the device to change.
constexpr size_t kBlockMask = 68;
constexpr size_t kBlockGateway = 72;
constexpr size_t kBlockMac = 109;
constexpr size_t kBlockMacBytes = 32;
static_assert(kBlockMac + kBlockMacBytes <= RZ_CONFIG_NET_COMMON_SIZE);
static_assert(RZ_CONFIG_NET_COMMON_PORT_OFFSET + 4 <= kBlockMac);

std::string Dotted(const uint8_t* b)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// A zero-terminated copy of a fixed text field that may lack its terminator.
std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

void FillNetBlock(const simdev::DeviceConfig& c, uint8_t* block)
{
    std::memset(block, 0, RZ_CONFIG_NET_COMMON_SIZE);
    uint8_t bytes[4];
    if (simdev::ParseDottedIpv4(c.address, bytes))
        std::memcpy(block + RZ_CONFIG_NET_COMMON_IPV4_OFFSET, bytes, 4);
    if (simdev::ParseDottedIpv4(c.mask, bytes))
        std::memcpy(block + kBlockMask, bytes, 4);
    if (simdev::ParseDottedIpv4(c.gateway, bytes))
        std::memcpy(block + kBlockGateway, bytes, 4);
    const int32_t port = c.port;
    std::memcpy(block + RZ_CONFIG_NET_COMMON_PORT_OFFSET, &port, 4);
    CopyText(reinterpret_cast<char*>(block + kBlockMac), kBlockMacBytes, c.mac);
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
        // A login waiting on an address that does not answer ends with the plugin.
        SimHub::Instance().EndLoginWaits();
    }

    KAVO_EXPORT int Kavo_LoginDevice(const char* address, int port, const char* user, const char* password,
                                     Dev_Login_Info* info, int)
    {
        if (!address || !user || !password)
            return 0;
        simdev::DeviceConfig c;
        int error = 0;
        const int session = SimHub::Instance().Login(
            address, port, user, password,
            [](int login, const simdev::DeviceEvent& event)
            {
                if (!event.disconnect)
                    return;
                DisconnectCallback f = nullptr;
                void* u = nullptr;
                {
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

    KAVO_EXPORT bool Kavo_GetDevConfig(int login, int command, int, const void*, void* out, int, int, bool)
    {
        if (!out)
            return false;
        simdev::DeviceConfig c;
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
        if (BlockSize(command) == 0)
            return false;
        std::vector<uint8_t> block;
        if (!SimHub::Instance().ReadBlock(login, kSpace, command, -1, &block) ||
            block.size() != BlockSize(command))
            block = DefaultBlock(c, command);
        if (command == kNetworkCommand)
        {
            // Whatever else was written, the address settings are where the device is now.
            const std::vector<uint8_t> now = DefaultBlock(c, command);
            const size_t textBytes = offsetof(RZ_NET_CONFIGURE, text);
            std::memcpy(block.data(), now.data(), textBytes);
            std::memcpy(block.data() + offsetof(RZ_NET_CONFIGURE, port),
                        now.data() + offsetof(RZ_NET_CONFIGURE, port), sizeof(int32_t));
        }
        if (command == kIdentityCommand)
        {
            // Only the name is the operator's; model and firmware are what the device is.
            auto* identity = reinterpret_cast<DeviceIdentity*>(block.data());
            CopyText(identity->model, sizeof identity->model, c.model);
            CopyText(identity->firmware, sizeof identity->firmware, c.firmware);
        }
        std::memcpy(out, block.data(), block.size());
        return true;
    }

    KAVO_EXPORT bool Kavo_SetDevConfig(int login, int command, int, const void* in, int, bool)
    {
        if (!in || BlockSize(command) == 0)
            return false;
        const auto* p = static_cast<const uint8_t*>(in);
        if (command == kNetworkCommand)
        {
            RZ_NET_CONFIGURE net;
            std::memcpy(&net, in, sizeof net);
            const std::string address = FieldText(net.ip, sizeof net.ip);
            const std::string mask = FieldText(net.mask, sizeof net.mask);
            const std::string gateway = FieldText(net.gateway, sizeof net.gateway);
            uint8_t bytes[4];
            // The device refuses settings it could not take rather than keep half of them.
            if (!simdev::ParseDottedIpv4(address, bytes) || !simdev::ParseDottedIpv4(mask, bytes) ||
                !simdev::ParseDottedIpv4(gateway, bytes) || net.port < 1 || net.port > 65535)
                return false;
            // The block is kept first: moving ends this session with the device's others.
            if (!SimHub::Instance().WriteBlock(login, kSpace, command, -1,
                                               std::vector<uint8_t>(p, p + sizeof net)))
                return false;
            return SimHub::Instance().ChangeSessionNetwork(login, address, net.port, mask, gateway);
        }
        std::vector<uint8_t> block(p, p + BlockSize(command));
        if (command == kIdentityCommand)
        {
            // A name without its terminator is cut to its field.
            auto* identity = reinterpret_cast<DeviceIdentity*>(block.data());
            identity->name[sizeof identity->name - 1] = '\0';
        }
        return SimHub::Instance().WriteBlock(login, kSpace, command, -1, block);
    }

    KAVO_EXPORT bool Kavo_SearchDevice(Search_Dev_Info* out, int* count, int)
    {
        if (!out || !count)
            return false;
        // The devices answer at once; the caller's array holds *count records.
        const int capacity = std::min(*count, KAVO_SEARCH_MAX);
        int n = 0;
        for (const simdev::DeviceConfig& c : SimHub::Instance().Search("Marq"))
        {
            if (n >= capacity)
                break;
            Search_Dev_Info& d = out[n++];
            std::memset(&d, 0, sizeof d);
            CopyText(d.name, sizeof d.name, c.name);
            CopyText(d.ip, sizeof d.ip, c.address);
            // The user name to propose; a found device's password is the operator's to enter.
            CopyText(d.user, sizeof d.user, c.user);
            d.port = c.port;
            CopyText(d.mac, sizeof d.mac, c.mac);
            d.devClass = DevType(c.kind);
            d.fac = 0;
            FillNetBlock(c, d.netBlock);
        }
        *count = n;
        return true;
    }

    // type 1: the network block of a found device, which names the device by its MAC.
    KAVO_EXPORT int KAVO_SetConfigOverNet(int type, int, const void* block, int length, int)
    {
        if (type != 1 || !block || length != RZ_CONFIG_NET_COMMON_SIZE)
            return -1;
        const auto* b = static_cast<const uint8_t*>(block);
        const std::string mac = FieldText(reinterpret_cast<const char*>(b + kBlockMac), kBlockMacBytes);
        int32_t port = 0;
        std::memcpy(&port, b + RZ_CONFIG_NET_COMMON_PORT_OFFSET, sizeof port);
        return SimHub::Instance().ChangeNetwork(mac, Dotted(b + RZ_CONFIG_NET_COMMON_IPV4_OFFSET), port,
                                                Dotted(b + kBlockMask), Dotted(b + kBlockGateway))
                   ? 1
                   : -1;
    }

    KAVO_EXPORT void Kavo_SetMessageCallback(int type, void* callback, void* user)
    {
        if (type != 3)
            return;
        std::lock_guard<std::mutex> lock(Cb().mutex);
        Cb().disconnect = reinterpret_cast<DisconnectCallback>(callback);
        Cb().disconnectUser = user;
    }

    KAVO_EXPORT bool Kavo_SynDeviceTime(int login)
    {
        const auto now = std::chrono::system_clock::now();
        return SimHub::Instance().SetDeviceTime(
            login, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    }
}
