// The Quillon plugin's readers of device records: LAN search records, configuration blocks, alarm
// messages and the login's device record.
#include "PluginFuzz.h"

#include "libmodel.h"

using namespace PluginFuzz;

namespace
{
// Stays null until the plugin registers a handler through LM_SetMessageCallback; the alarm case
// below calls it with the stored user pointer.
LM_MessageCallback g_message = nullptr;
void* g_messageUser = nullptr;

// Shared by the calls that return a record: 0 is failure and leaves buffer and count untouched, 1
// is success. A short input fills only the front: 30 bytes for a 100-byte buffer copy 30 and
// report 30, and the rest keeps what the caller had there.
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
        // The copied count is not reported here, so a record shorter than LM_DEVINFO_SIZE leaves
        // the tail of deviceInfo as the plugin prepared it.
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
    // Runs once, before the first input, so a handler registered during initialisation serves
    // every later input.
    InitPlugin(3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunInput(
        data, size,
        [](const Header& h)
        {
            // The handler gets the input's own memory, not a copy, with its exact remaining size,
            // which may be 0. The failure flag plays no part here.
            if (g_message)
                g_message(h.command, h.channel, reinterpret_cast<const char*>(Current().data),
                          static_cast<int32_t>(Current().size), 0, 0, g_messageUser);
        },
        "10.0.0.4", 5000);
}
