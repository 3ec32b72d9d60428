// The Nauvo plugin's readers of device records: LAN search records, configuration blocks, alarm
// messages and the login's device record.
#include "PluginFuzz.h"

#include "NetSdkModule.h"

using namespace PluginFuzz;

namespace
{
// Set by NET_SDK_SetMessageCallback and kept from one input to the next, since nothing here clears
// it; while it is null, no alarm message is delivered.
NETSDK_MessageCallback g_message = nullptr;
void* g_messageUser = nullptr;
} // namespace

extern "C"
{
    // A failing call returns 0 before it touches the buffer or the count, so the caller's own
    // initial values stay in both.
    int NET_SDK_GetDevConfig(int, int, int, void* buffer, int size, int* returned, int)
    {
        if (Current().fails)
            return 0;
        const int n = Fill(buffer, size);
        if (returned)
            *returned = n;
        return 1;
    }

    int NET_SDK_GetDevConfigV2(int, int, int, const void*, int, void* buffer, int size, int* returned, int)
    {
        if (Current().fails)
            return 0;
        const int n = Fill(buffer, size);
        if (returned)
            *returned = n;
        return 1;
    }

    // Unlike the configuration calls, this fills the buffer even when it then reports failure, so
    // the caller can meet false together with changed data.
    bool NET_SDK_GetUserList(int, const void*, void* buffer, int size, int)
    {
        Fill(buffer, size);
        return !Current().fails;
    }

    bool NET_SDK_SearchDevice(void* buffer, int size, int* returned, int)
    {
        // The count, too, is stored whether or not the search succeeds.
        const int n = Fill(buffer, size);
        if (returned)
            *returned = n;
        return !Current().fails;
    }

    int NET_SDK_Login(const char*, uint16_t, const char*, const char*, void* deviceInfo400, int,
                      int* p2pConfig, int, int)
    {
        if (Current().fails)
            return 0;
        // The size is fixed here, not taken from an argument, so the caller's record must have
        // room for NETSDK_DEVINFO_SIZE bytes.
        Fill(deviceInfo400, NETSDK_DEVINFO_SIZE);
        if (p2pConfig)
            *p2pConfig = 0;
        // Any nonzero value would do: 0 means failure, and the other functions here ignore the
        // handle.
        return 9;
    }

    void NET_SDK_Logout(int)
    {
    }

    bool NET_SDK_SetMessageCallback(NETSDK_MessageCallback callback, void* user)
    {
        g_message = callback;
        g_messageUser = user;
        return true;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitPlugin(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunInput(
        data, size,
        [](const Header& h)
        {
            if (!g_message)
                return;
            // Zeroed first, so that whatever Fill leaves unwritten is still defined; it lives on
            // the stack, so the pointer is good only during the callback.
            NETSDK_ALARM_MSG message{};
            Fill(&message, sizeof message);
            g_message(h.channel, &message, h.subType, g_messageUser);
        },
        "10.0.0.1", 6000);
}
