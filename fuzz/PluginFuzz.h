// What the plugin fuzz targets share. Each target builds a plugin's own sources into the fuzzer and
// defines the few SDK calls through which device records arrive (they take precedence over the SDK
// stand-in's), so that the bytes a device sends are the fuzzer's input while the rest of the SDK
// stays the stand-in. An input starts with a small header choosing which record reader runs.
#pragma once

#include "FuzzSupport.h"

#include "Kavo.h"

#include <algorithm>
#include <vector>

namespace PluginFuzz
{
enum Kind : uint8_t
{
    KindSearch = 0, // LAN search records
    KindConfig = 1, // a configuration block read by the host
    KindAlarm = 2,  // an alarm message
    KindLogin = 3,  // the device record of a login
    KindCount = 4,
};

struct Header
{
    uint8_t kind = 0;
    uint8_t command = 0;
    int8_t channel = 0;
    uint8_t subType = 0;
    uint8_t flags = 0; // 1: raw configuration read, 2: the SDK call fails
};

// The device's answer for the current input.
struct Answer
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool fails = false;
};

inline Answer& Current()
{
    static Answer answer;
    return answer;
}

// Fills an SDK buffer with the device's bytes as far as they go; the count given.
inline int Fill(void* buffer, int size)
{
    const Answer& a = Current();
    if (!buffer || size <= 0)
        return 0;
    const size_t n = std::min(static_cast<size_t>(size), a.size);
    if (n)
        std::memcpy(buffer, a.data, n);
    return static_cast<int>(n);
}

// The host's side of an alarm message: it reads every byte the plugin says it hands over.
inline void HostMessageSink(int, int, const void* data, int length, void*)
{
    static volatile uint8_t sum;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; bytes && i < length; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
}

// Runs the host's configuration read of `header.command` into a buffer large enough for any block.
inline void ReadConfig(const Header& header)
{
    static std::vector<uint8_t> out(1 << 20);
    static std::vector<uint8_t> condition(4096);
    std::fill(out.begin(), out.end(), 0);
    Kavo_GetDevConfig(1, header.command, header.channel, condition.data(), out.data(), 100, header.subType,
                      (header.flags & 1) != 0);
}

inline void Search()
{
    static Search_Dev_Info found[KAVO_SEARCH_MAX];
    int count = 0;
    Kavo_SearchDevice(found, &count, 0);
}

// Splits the input into its header and the device's answer.
inline Header Begin(const uint8_t* data, size_t size)
{
    Fuzz::Reader in(data, size);
    Header h;
    h.kind = static_cast<uint8_t>(in.Take<uint8_t>() % KindCount);
    h.command = in.Take<uint8_t>();
    h.channel = in.Take<int8_t>();
    h.subType = in.Take<uint8_t>();
    h.flags = in.Take<uint8_t>();
    Current() = Answer{in.Data(), in.Size(), (h.flags & 2) != 0};
    return h;
}

// Initialises the plugin as manufacturer `fac`, with the host's sink for device messages.
inline void InitPlugin(int fac)
{
    Fuzz::Init();
    Kavo_InitSDK(fac);
    Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void*>(&HostMessageSink), nullptr);
}

// Runs one input through the reader its header picks. `alarm(header)` hands the device's alarm message
// to the plugin's handler in the plugin's own SDK form; a login goes to the device at address:port.
template <class Alarm>
int RunInput(const uint8_t* data, size_t size, Alarm alarm, const char* address, int port)
{
    const Header h = Begin(data, size);
    switch (h.kind)
    {
    case KindSearch:
        Search();
        break;
    case KindConfig:
        ReadConfig(h);
        break;
    case KindAlarm:
        alarm(h);
        break;
    case KindLogin:
    {
        Dev_Login_Info info{};
        if (const int login = Kavo_LoginDevice(address, port, "admin", "admin", &info, 0))
            Kavo_Logout(login);
        break;
    }
    default:
        break;
    }
    return 0;
}
} // namespace PluginFuzz
