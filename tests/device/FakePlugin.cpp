// A small device plugin for the host tests: logins checked against a table, every call
// recorded, callbacks raised on request. No vendor SDK behind it.
#include "FakePlugin.h"

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// A login must match the first four fields exactly; the two counts are only reported back to it.
struct Device
{
    std::string address;
    int port;
    std::string user;
    std::string password;
    int channels;
    int alarmInputs;
};

// Guards the tables, the switches that tests flip and the callback pointers. It is not recursive,
// so nothing that holds it may call Record or raise a callback.
std::mutex g_mutex;
std::vector<Device> g_devices;
std::vector<FakeCall> g_calls;
// Raised before use, so the first login gets 1001. Reset leaves it alone, which keeps handles from
// repeating between tests on the same loaded library; 0 is kept for a failed login.
int g_nextLogin = 1000;
int g_offline = 0;
int g_overNet = 1;
int g_configOk = 1;
int g_searchCount = 0;
int g_searchOk = 1;
// Set when the host initialises the plugin and not touched by Reset, as a test may reset after
// that and still ask for it.
int g_initFac = -1;
int g_natPort = -1;
int g_hold = 0;
int g_freePort = 0;
int g_holdSearches = 0;
// One shot: the first read of the channel names uses it up.
int g_dropDuringLogin = 0;
// Counts only logins held by g_hold, not those inside the function set with
// FakePlugin_SetLoginWait.
int g_waiting = 0;
// Atomic because each login reads it before taking g_mutex; thousands of logins may be inside the
// wait at once.
std::atomic<FakeLoginWait> g_loginWait{nullptr};
std::atomic<void*> g_loginWaitUser{nullptr};
std::atomic<bool> g_record{true};
std::condition_variable g_holdCv;
DeviceMessageCallback g_message = nullptr;
void* g_messageUser = nullptr;
DisconnectCallback g_disconnect = nullptr;
void* g_disconnectUser = nullptr;

// Takes g_mutex itself, so callers must not hold it. What value and text mean depends on the call
// recorded.
void Record(const char* name, int login, int command = 0, int channel = 0, int value = 0,
            const Ptz_Ctrl_Param* ptz = nullptr, const char* text = nullptr)
{
    if (!g_record.load())
        return;
    // Zeroed, and the copies below stop one byte short of the field, so a long name or text is cut
    // but still terminated.
    FakeCall c{};
    std::strncpy(c.name, name, sizeof(c.name) - 1);
    c.login = login;
    c.command = command;
    c.channel = channel;
    c.value = value;
    if (ptz)
        c.ptz = *ptz;
    if (text)
        std::strncpy(c.text, text, sizeof(c.text) - 1);
    // Locked only for the append; the entry is already complete, so logins on many threads hold
    // each other up as little as possible.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(c);
}
} // namespace

extern "C"
{

    // The callbacks, the login counter and the values from initialisation stay, because the host
    // sets them as it starts the plugin and would not set them again for a reset.
    void FakePlugin_Reset(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_devices.clear();
        g_calls.clear();
        g_offline = 0;
        g_overNet = 1;
        g_configOk = 1;
        g_searchCount = 0;
        g_searchOk = 1;
        g_holdSearches = 0;
        g_dropDuringLogin = 0;
        g_freePort = 0;
        g_loginWait = nullptr;
        g_loginWaitUser = nullptr;
        g_record = true;
        // Wakes searches still held, which now find g_holdSearches at 0 and go on.
        g_holdCv.notify_all();
    }

    void FakePlugin_NeverHoldPort(int port)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_freePort = port;
    }

    int FakePlugin_AddDevice(const char* address, int port, const char* user, const char* password,
                             int channels, int alarmInputs)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_devices.push_back({address, port, user, password, channels, alarmInputs});
        return int(g_devices.size()) - 1;
    }

    void FakePlugin_SetLoginWait(FakeLoginWait wait, void* user)
    {
        // The user pointer is stored first, so a login that sees a newly set function also finds
        // the pointer meant for it.
        g_loginWaitUser = user;
        g_loginWait = wait;
    }

    void FakePlugin_RecordCalls(int record)
    {
        g_record = record != 0;
    }

    void FakePlugin_HoldLogins(int hold)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_hold = hold;
        // Wakes every held login; each checks g_hold again, so setting a hold wakes them without
        // letting them go.
        g_holdCv.notify_all();
    }

    int FakePlugin_LoginsWaiting(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_waiting;
    }

    void FakePlugin_SetOffline(int offline)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_offline = offline;
    }

    void FakePlugin_SetOverNetResult(int result)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_overNet = result;
    }

    void FakePlugin_SetConfigOk(int ok)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_configOk = ok;
    }

    void FakePlugin_SetSearchCount(int count, int ok)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_searchCount = count;
        g_searchOk = ok;
    }

    void FakePlugin_HoldSearches(int hold)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_holdSearches = hold;
        g_holdCv.notify_all();
    }

    void FakePlugin_DropDuringNextLogin(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_dropDuringLogin = 1;
    }

    void FakePlugin_RaiseDisconnect(int login)
    {
        DisconnectCallback cb;
        void* user;
        {
            // The pointers are copied under the lock and called outside it: a callback that calls
            // back into the plugin, say to log out, would otherwise deadlock in Record.
            std::lock_guard<std::mutex> lock(g_mutex);
            cb = g_disconnect;
            user = g_disconnectUser;
        }
        if (cb)
            cb(login, 0, 0, user);
    }

    void FakePlugin_RaiseMessage(int login, int type, const unsigned char* states, int length)
    {
        DeviceMessageCallback cb;
        void* user;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            cb = g_message;
            user = g_messageUser;
        }
        if (cb)
            cb(login, type, states, length, user);
    }

    int FakePlugin_Calls(FakeCall* out, int max)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const int n = int(g_calls.size());
        // Oldest first. With 600 recorded and max 512 this copies 512 and returns 600, so the
        // caller must limit its own count.
        for (int i = 0; i < std::min(n, max); ++i)
            out[i] = g_calls[i];
        return n;
    }

    int FakePlugin_CountCalls(const char* name)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return int(std::count_if(g_calls.begin(), g_calls.end(),
                                 [&](const FakeCall& c) { return std::strcmp(c.name, name) == 0; }));
    }

    int FakePlugin_InitFac(void)
    {
        return g_initFac;
    }

    int FakePlugin_NatPort(void)
    {
        return g_natPort;
    }

    int FakePlugin_HasCallbacks(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A bit for each callback: 1 for messages, 2 for disconnects, so 3 means both are set.
        return (g_message ? 1 : 0) + (g_disconnect ? 2 : 0);
    }

    bool Kavo_InitSDK(int fac)
    {
        g_initFac = fac;
        Record("Kavo_InitSDK", 0, fac);
        return true;
    }

    // The value: the logins held inside the plugin as it is cleaned up.
    void Kavo_UnInitSDK(void)
    {
        // Read in a block of its own, since Record below takes the same lock.
        int inside = 0;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            inside = g_waiting;
        }
        Record("Kavo_UnInitSDK", 0, 0, 0, inside);
    }

    bool KAVO_InitP2PServerAddress(const char*, int port, const char*, const char*, int)
    {
        g_natPort = port;
        return true;
    }

    // A login passes four gates in turn: the test's wait function, the hold, the offline switch
    // and the table of devices. It is recorded before them all, so failed and held logins count
    // too. The kernel gives the timer slack in nanoseconds, so 50000 is recorded as 50.
    int Kavo_LoginDevice(const char* address, int port, const char* user, const char* password,
                         Dev_Login_Info* info, int mode)
    {
        // The value: how late the kernel may end this thread's timed waits, in microseconds.
        Record("Kavo_LoginDevice", 0, mode, port, prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0) / 1000, nullptr,
               address);
        // Called without the lock, so a slow login doesn't block the others. A result of 0 fails
        // the login here, before the hold and the table.
        if (const FakeLoginWait wait = g_loginWait.load();
            wait && !wait(address, port, g_loginWaitUser.load()))
            return 0;
        std::unique_lock<std::mutex> lock(g_mutex);
        if (g_hold && port != g_freePort)
        {
            ++g_waiting;
            // Waiting releases the lock, so other logins can enter and a test can read the count
            // or lift the hold. After ten seconds the login goes on even if still held, so a test
            // that forgets the release does not hang for good.
            g_holdCv.wait_for(lock, std::chrono::seconds(10), [] { return g_hold == 0; });
            --g_waiting;
        }
        // Checked after the hold, so a test can go offline while a login is held and have that
        // login fail.
        if (g_offline)
            return 0;
        for (const Device& d : g_devices)
        {
            if (d.address == address && d.port == port && d.user == user && d.password == password)
            {
                if (info)
                {
                    info->TotalChannel = d.channels;
                    info->AlarmChannel = d.alarmInputs;
                    info->DevType = KAVO_DEVTYPE_DVR;
                }
                // Raised under the lock, so two logins at once never share a handle. A second
                // login to the same device gets a new one.
                return ++g_nextLogin;
            }
        }
        return 0;
    }

    void Kavo_Logout(int login)
    {
        Record("Kavo_Logout", login);
    }

    // Type 0 sets the message callback and type 3 the disconnect callback; other types are only
    // recorded. A null callback clears the one set. The recorded value tells which was asked for:
    // 1 set, 0 cleared.
    void Kavo_SetMessageCallback(int type, void* callback, void* user)
    {
        Record("Kavo_SetMessageCallback", 0, type, 0, callback ? 1 : 0);
        std::lock_guard<std::mutex> lock(g_mutex);
        if (type == 0)
        {
            g_message = reinterpret_cast<DeviceMessageCallback>(callback);
            g_messageUser = user;
        }
        else if (type == 3)
        {
            g_disconnect = reinterpret_cast<DisconnectCallback>(callback);
            g_disconnectUser = user;
        }
    }

    bool Kavo_GetDevConfig(int login, int command, int channel, const void*, void* out, int timeoutMs,
                           int subType, bool)
    {
        Record("Kavo_GetDevConfig", login, command, channel, timeoutMs);
        bool drop = false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // Only command 1, the channel names, takes the drop. Test and clearing share one lock,
            // so of two reads at once just one gets it.
            drop = command == 1 && g_dropDuringLogin;
            g_dropDuringLogin = drop ? 0 : g_dropDuringLogin;
        }
        // Raised after the lock is released, as FakePlugin_RaiseDisconnect takes it again. The
        // callback runs on the reading thread and ends before the read returns, and the read can
        // still succeed, so the client learns of the drop in the middle of its login.
        if (drop)
            FakePlugin_RaiseDisconnect(login);
        if (!g_configOk)
            return false;
        if (command == 1 && out)
        {
            auto* cfg = static_cast<RZ_CHANNELNAME_CFG*>(out);
            for (int i = 0; i < KAVO_MAX_CHANNELS; ++i)
            {
                // Channels count from 0 but names from 1: entry 0 is "Camera 1".
                cfg->entries[i].channel = i;
                std::snprintf(cfg->entries[i].name, sizeof(cfg->entries[i].name), "Camera %d", i + 1);
            }
        }
        else if (command == 5 && out)
        {
            // The caller's buffer must hold all 2624 bytes, whatever part of them it uses.
            std::memset(out, 0, 2624);
            static_cast<int32_t*>(out)[1] = 2; // all channels shown
        }
        else if (command == 49 && out)
        {
            // Mark every entry so a test can see which bytes were copied.
            auto* bytes = static_cast<unsigned char*>(out);
            // The buffer must hold this many bytes, as all of them are written.
            std::memset(bytes, 0xA5, 678660);
        }
        (void)subType;
        return true;
    }

    bool Kavo_SetDevConfig(int login, int command, int channel, const void* in, int subType, bool)
    {
        int value = 0;
        if (command == 5 && in)
            value = static_cast<const int32_t*>(in)[2]; // channel mask
        Record("Kavo_SetDevConfig", login, command, channel, value);
        (void)subType;
        return g_configOk != 0;
    }

    bool Kavo_SendPtzCtrl(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out, int flag,
                          bool)
    {
        // The parameter block is copied into the record, so a test can read it after the caller's
        // own is gone. The flag goes in as the value.
        Record("Kavo_SendPtzCtrl", login, command, channel, flag, param);
        if (command == KAVO_PTZ_READ_PRESETS && out)
        {
            auto* list = static_cast<Kavo_PresetList*>(out);
            // Only these two entries are filled; the rest of the list keeps what the caller had
            // there.
            list->count = 2;
            list->presets[0].preset = 1;
            list->presets[1].preset = 2;
        }
        return g_configOk != 0;
    }

    bool Kavo_SynDeviceTime(int login)
    {
        Record("Kavo_SynDeviceTime", login);
        return true;
    }

    bool Kavo_IoControl(int login, int code, void* buffer, int length)
    {
        int value = 0;
        // The first four bytes are kept as the value, copied because the buffer may not be aligned
        // for an int. A shorter or null buffer records 0, and the length itself goes in the
        // channel field.
        if (buffer && length >= 4)
            std::memcpy(&value, buffer, 4);
        Record("Kavo_IoControl", login, code, length, value);
        return false;
    }

    bool Kavo_SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs)
    {
        Record("Kavo_SearchDevice", 0, 0, 0, timeoutMs);
        int n, ok;
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            // The condition is checked before waiting, so a search that isn't held passes straight
            // through. A held one ignores timeoutMs and waits up to ten seconds.
            g_holdCv.wait_for(lock, std::chrono::seconds(10), [] { return g_holdSearches == 0; });
            // Read after the hold, so results a test sets while the search is held are the ones it
            // returns.
            n = g_searchCount;
            ok = g_searchOk;
        }
        // The caller's array must have room for KAVO_SEARCH_MAX entries. With a count of 150 and a
        // cap of 100, 100 are filled and 150 reported.
        const int filled = std::min(n, KAVO_SEARCH_MAX);
        for (int i = 0; i < filled; ++i)
        {
            std::snprintf(out[i].ip, sizeof(out[i].ip), "10.0.0.%d", i + 1);
            // Longer than half the field, with a character of two bytes across byte 32.
            std::snprintf(out[i].name, sizeof(out[i].name), "Loading bay camera, north side \xc3\xa9 %03d",
                          i + 1);
            out[i].port = 5000 + i;
            // The family the host passed to Kavo_InitSDK, so the found devices belong to this
            // plugin.
            out[i].fac = g_initFac;
        }
        if (count)
            *count = n; // a device may report more than it filled
        return ok != 0;
    }

    int KAVO_SetConfigOverNet(int type, int channel, const void*, int length, int timeoutMs)
    {
        // The type is recorded as the command and the length as the value; the content is not
        // kept.
        Record("KAVO_SetConfigOverNet", 0, type, channel, length);
        (void)timeoutMs;
        return g_overNet;
    }

    // A few play-library functions, so the same library can stand in as a play SDK.
    static char g_failPlay[40] = {};

    void FakePlay_FailCall(const char* name)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Cleared first, so a shorter name leaves nothing of the last one behind. Only one call
        // can be made to fail at a time.
        std::memset(g_failPlay, 0, sizeof(g_failPlay));
        if (name)
            std::strncpy(g_failPlay, name, sizeof(g_failPlay) - 1);
    }

    // Records the call whether it is to fail or not, with the port in the login field. The lock is
    // taken after Record, which needs it too.
    static bool PlayCall(const char* name, int port)
    {
        Record(name, port);
        std::lock_guard<std::mutex> lock(g_mutex);
        return std::strcmp(g_failPlay, name) != 0;
    }

    KAVO_EXPORT bool PlayApi_OpenStream(int32_t port, const uint8_t*, int32_t, int32_t)
    {
        // The stream header is ignored: the result depends only on the name set with
        // FakePlay_FailCall.
        return PlayCall("PlayApi_OpenStream", port);
    }
    KAVO_EXPORT bool PlayApi_SetStreamOpenMode(int32_t port, int32_t)
    {
        return PlayCall("PlayApi_SetStreamOpenMode", port);
    }
    KAVO_EXPORT bool PlayApi_SetDisplayBuf(int32_t port, int32_t)
    {
        return PlayCall("PlayApi_SetDisplayBuf", port);
    }
    KAVO_EXPORT bool PlayApi_StartPlay(int32_t port, intptr_t)
    {
        return PlayCall("PlayApi_StartPlay", port);
    }
    KAVO_EXPORT bool PlayApi_PlaySound(int32_t port)
    {
        return PlayCall("PlayApi_PlaySound", port);
    }
    KAVO_EXPORT bool PlayApi_StopPlay(int32_t port)
    {
        return PlayCall("PlayApi_StopPlay", port);
    }
    KAVO_EXPORT bool PlayApi_CloseStream(int32_t port)
    {
        return PlayCall("PlayApi_CloseStream", port);
    }
    KAVO_EXPORT bool PlayApi_StopSound(void)
    {
        // This call takes no port, so -1 is recorded in its place.
        return PlayCall("PlayApi_StopSound", -1);
    }
}
