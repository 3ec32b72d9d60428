// The Quillon plugin's readers of device records: LAN search records, configuration blocks, alarm
// messages and the login's device record.
#include "PluginFuzz.h"

#include "libmodel.h"

using namespace PluginFuzz;

namespace
{
LM_MessageCallback g_message = nullptr;
void* g_messageUser = nullptr;

int32_t Give(void* buffer, int32_t size, int32_t* returned)
{
    if (Current().fails)
        return 0;
    const int n = Fill(buffer, size);
    if (returned)
        *returned = n;
    return 1;
}
} // namespace

extern "C"
{
    int32_t LM_GetConfig(int32_t, int32_t, int32_t, void* buffer, int32_t size, int32_t* returned, int32_t,
                         const void*, int32_t)
    {
        return Give(buffer, size, returned);
    }

    int32_t LM_GetShortConfig(int32_t, int32_t, void* buffer, int32_t size, int32_t* returned, int32_t)
    {
        return Give(buffer, size, returned);
    }

    int32_t LM_GetTalkFormats(int32_t, int32_t, void* buffer, int32_t size, int32_t* returned, int32_t)
    {
        return Give(buffer, size, returned);
    }

    int32_t SDK_SearchDevices(void* buffer, int32_t size, int32_t* returned, int32_t)
    {
        return Give(buffer, size, returned);
    }

    int32_t LM_Login(const char*, uint16_t, const char*, const char*, void* deviceInfo, int32_t* error,
                     int32_t, int32_t)
    {
        if (error)
            *error = 0;
        if (Current().fails)
            return 0;
        Fill(deviceInfo, LM_DEVINFO_SIZE);
        return 11;
    }

    int32_t LM_LoginAttach(int32_t)
    {
        return 1;
    }
    int32_t LM_LoginRelease(int32_t)
    {
        return 1;
    }
    int32_t LM_Logout(int32_t)
    {
        return 1;
    }

    void LM_SetMessageCallback(LM_MessageCallback callback, void* user)
    {
        g_message = callback;
        g_messageUser = user;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    Kavo_InitSDK(3);
    Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void*>(&HostMessageSink), nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
        if (g_message)
            g_message(h.command, h.channel, reinterpret_cast<const char*>(Current().data),
                      static_cast<int32_t>(Current().size), 0, 0, g_messageUser);
        break;
    case KindLogin:
    {
        Dev_Login_Info info{};
        if (const int login = Kavo_LoginDevice("10.0.0.4", 5000, "admin", "admin", &info, 0))
            Kavo_Logout(login);
        break;
    }
    default:
        break;
    }
    return 0;
}
