// What the three device-plugin test programs share: the plugin loaded the way the command layer loads
// it (dlopen by absolute path, every export looked up by name), a bounded waiter for callbacks, the
// simulated device every test starts from, and a fixture base with login bookkeeping and call lookups.
#pragma once

#include "Kavo.h"
#include "SimHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define KAVO_PLUGIN_EXPORTS(X)                                                                               \
    X(Kavo_InitSDK)                                                                                          \
    X(Kavo_UnInitSDK)                                                                                        \
    X(Kavo_LoginDevice)                                                                                      \
    X(Kavo_Logout)                                                                                           \
    X(Kavo_StartRealPlay)                                                                                    \
    X(Kavo_StopRealPlay)                                                                                     \
    X(Kavo_StartTalk)                                                                                        \
    X(Kavo_StopTalk)                                                                                         \
    X(Kavo_SendTalkData)                                                                                     \
    X(Kavo_GetDevConfig)                                                                                     \
    X(Kavo_SetDevConfig)                                                                                     \
    X(Kavo_MakeKeyFrame)                                                                                     \
    X(Kavo_SendPtzCtrl)                                                                                      \
    X(Kavo_QueryRecrodFile)                                                                                  \
    X(Kavo_PlaybackByRecordFile)                                                                             \
    X(Kavo_DownLoadByRecordFile)                                                                             \
    X(Kavo_PlaybackByTime)                                                                                   \
    X(Kavo_PlaybackControl)                                                                                  \
    X(Kavo_PausePlayback)                                                                                    \
    X(Kavo_StopPlayback)                                                                                     \
    X(Kavo_StopDownLoad)                                                                                     \
    X(Kavo_SeekPlayBack)                                                                                     \
    X(Kavo_SearchDevice)                                                                                     \
    X(Kavo_SetMessageCallback)                                                                               \
    X(Kavo_SynDeviceTime)                                                                                    \
    X(Kavo_IoControl)                                                                                        \
    X(KAVO_InitP2PServerAddress)                                                                             \
    X(KAVO_SetConfigOverNet)                                                                                 \
    X(KAVO_AudioEnableSend)                                                                                  \
    X(KAVO_DownLoadByTime)

struct PluginApi
{
    void* handle = nullptr;
#define PLUGIN_API_MEMBER(name) name##Fn name = nullptr;
    KAVO_PLUGIN_EXPORTS(PLUGIN_API_MEMBER)
#undef PLUGIN_API_MEMBER
    int resolved = 0; // exports found by name

    bool Load(const char* path);
};

// The plugin stays loaded for the whole test program, as in the host.
PluginApi& Api();

// Waits for a condition set by callbacks on other threads, with a bound.
class Waiter
{
public:
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    // Called with `mutex` held, by the lock that guarded the change: a test whose condition is met
    // may return and destroy the waiter as soon as the lock is free, so nothing may touch it after.
    void Notify(const std::lock_guard<std::mutex>&) { cv.notify_all(); }
    std::mutex mutex;

private:
    std::condition_variable cv;
};

// A simulated device with the fields every plugin test relies on; each program adds its own.
simdev::DeviceConfig MakeBaseDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip);

class PluginTest : public ::testing::Test
{
protected:
    // Loads the plugin once for the program and initialises it as manufacturer `fac`.
    static void LoadPlugin(const char* path, int fac);
    // Starts from an empty simulator with only `dvr` in it.
    void ResetHub(const simdev::DeviceConfig& dvr);
    // Logs out of every login made through Login(), then empties the simulator.
    void TearDown() override;

    // Logs in to the standard DVR at 10.0.0.1.
    int LoginDvr(Dev_Login_Info* info = nullptr) { return Login("10.0.0.1", "pw", info); }
    // Logs in to any simulated device; TearDown logs out of every login a test made.
    int Login(const char* address, const char* password, Dev_Login_Info* info);
    // Calls of `function` recorded since the test started.
    std::vector<simdev::SimCall> Calls(const std::string& function) { return hub.CallsOf(function); }
    // Waits, with a bound, until `function` has been called `count` times (calls made by plugin workers).
    bool WaitForCalls(const std::string& function, size_t count, int ms = 5000);
    simdev::SimCall Last(const std::string& function);

    simdev::SimHub& hub = simdev::SimHub::Instance();
    PluginApi& api = Api();
    std::vector<int> m_logins;
};
