// Loads the Brontel plugin the way the command layer does (dlopen by absolute path, every export looked
// up by name) and sets up the simulated devices behind it for each test.
#pragma once

#include "HCNetSDK.h"
#include "Kavo.h"
#include "SimHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#define BRONTEL_EXPORTS(X)                                                                                   \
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

struct BrontelApi
{
    void* handle = nullptr;
#define BRONTEL_MEMBER(name) name##Fn name = nullptr;
    BRONTEL_EXPORTS(BRONTEL_MEMBER)
#undef BRONTEL_MEMBER
    int resolved = 0;

    bool Load(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
#define BRONTEL_RESOLVE(name)                                                                                \
    name = reinterpret_cast<name##Fn>(dlsym(handle, #name));                                                 \
    resolved += name != nullptr;
        BRONTEL_EXPORTS(BRONTEL_RESOLVE)
#undef BRONTEL_RESOLVE
        return true;
    }
};

BrontelApi& Api();

// Waits for a condition set by callbacks on other threads, with a bound.
class Waiter
{
public:
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    void Notify() { cv.notify_all(); }
    std::mutex mutex;

private:
    std::condition_variable cv;
};

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip);

class BrontelTest : public ::testing::Test
{
protected:
    static constexpr int kFac = 9;
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Logs in to the standard DVR at 10.0.0.1 (4 analog and 8 IP channels).
    int LoginDvr(Dev_Login_Info* info = nullptr);
    // Logs in to any simulated device; TearDown logs out of every login a test made.
    int Login(const char* address, const char* password, Dev_Login_Info* info);
    std::vector<simdev::SimCall> Calls(const std::string& function) { return hub.CallsOf(function); }
    // The record-search worker closes its search after handing over the results, so a test
    // that looks at the close waits for it, with a bound.
    bool WaitForCalls(const std::string& function, size_t count, int ms = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Calls(function).size() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    simdev::SimCall Last(const std::string& function);

    simdev::SimHub& hub = simdev::SimHub::Instance();
    BrontelApi& api = Api();
    std::vector<int> m_logins;
};
