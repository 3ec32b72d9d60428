// Loads the Nauvo plugin the way the command layer does (dlopen by absolute path, every export looked up
// by name) and sets up the simulated devices behind it for each test.
#pragma once

#include "Kavo.h"
#include "SimHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

struct NauvoApi
{
    void* handle = nullptr;
#define NAUVO_EXPORT(name) name##Fn name = nullptr;
    NAUVO_EXPORT(Kavo_InitSDK)
    NAUVO_EXPORT(Kavo_UnInitSDK)
    NAUVO_EXPORT(Kavo_LoginDevice)
    NAUVO_EXPORT(Kavo_Logout)
    NAUVO_EXPORT(Kavo_StartRealPlay)
    NAUVO_EXPORT(Kavo_StopRealPlay)
    NAUVO_EXPORT(Kavo_StartTalk)
    NAUVO_EXPORT(Kavo_StopTalk)
    NAUVO_EXPORT(Kavo_SendTalkData)
    NAUVO_EXPORT(Kavo_GetDevConfig)
    NAUVO_EXPORT(Kavo_SetDevConfig)
    NAUVO_EXPORT(Kavo_MakeKeyFrame)
    NAUVO_EXPORT(Kavo_SendPtzCtrl)
    NAUVO_EXPORT(Kavo_QueryRecrodFile)
    NAUVO_EXPORT(Kavo_PlaybackByRecordFile)
    NAUVO_EXPORT(Kavo_DownLoadByRecordFile)
    NAUVO_EXPORT(Kavo_PlaybackByTime)
    NAUVO_EXPORT(Kavo_PlaybackControl)
    NAUVO_EXPORT(Kavo_PausePlayback)
    NAUVO_EXPORT(Kavo_StopPlayback)
    NAUVO_EXPORT(Kavo_StopDownLoad)
    NAUVO_EXPORT(Kavo_SeekPlayBack)
    NAUVO_EXPORT(Kavo_SearchDevice)
    NAUVO_EXPORT(Kavo_SetMessageCallback)
    NAUVO_EXPORT(Kavo_SynDeviceTime)
    NAUVO_EXPORT(Kavo_IoControl)
    NAUVO_EXPORT(KAVO_InitP2PServerAddress)
    NAUVO_EXPORT(KAVO_SetConfigOverNet)
    NAUVO_EXPORT(KAVO_AudioEnableSend)
    NAUVO_EXPORT(KAVO_DownLoadByTime)
#undef NAUVO_EXPORT
    int resolved = 0;

    bool Load(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
#define NAUVO_RESOLVE(name)                                                                                  \
    name = reinterpret_cast<name##Fn>(dlsym(handle, #name));                                                 \
    resolved += name != nullptr;
        NAUVO_RESOLVE(Kavo_InitSDK)
        NAUVO_RESOLVE(Kavo_UnInitSDK)
        NAUVO_RESOLVE(Kavo_LoginDevice)
        NAUVO_RESOLVE(Kavo_Logout)
        NAUVO_RESOLVE(Kavo_StartRealPlay)
        NAUVO_RESOLVE(Kavo_StopRealPlay)
        NAUVO_RESOLVE(Kavo_StartTalk)
        NAUVO_RESOLVE(Kavo_StopTalk)
        NAUVO_RESOLVE(Kavo_SendTalkData)
        NAUVO_RESOLVE(Kavo_GetDevConfig)
        NAUVO_RESOLVE(Kavo_SetDevConfig)
        NAUVO_RESOLVE(Kavo_MakeKeyFrame)
        NAUVO_RESOLVE(Kavo_SendPtzCtrl)
        NAUVO_RESOLVE(Kavo_QueryRecrodFile)
        NAUVO_RESOLVE(Kavo_PlaybackByRecordFile)
        NAUVO_RESOLVE(Kavo_DownLoadByRecordFile)
        NAUVO_RESOLVE(Kavo_PlaybackByTime)
        NAUVO_RESOLVE(Kavo_PlaybackControl)
        NAUVO_RESOLVE(Kavo_PausePlayback)
        NAUVO_RESOLVE(Kavo_StopPlayback)
        NAUVO_RESOLVE(Kavo_StopDownLoad)
        NAUVO_RESOLVE(Kavo_SeekPlayBack)
        NAUVO_RESOLVE(Kavo_SearchDevice)
        NAUVO_RESOLVE(Kavo_SetMessageCallback)
        NAUVO_RESOLVE(Kavo_SynDeviceTime)
        NAUVO_RESOLVE(Kavo_IoControl)
        NAUVO_RESOLVE(KAVO_InitP2PServerAddress)
        NAUVO_RESOLVE(KAVO_SetConfigOverNet)
        NAUVO_RESOLVE(KAVO_AudioEnableSend)
        NAUVO_RESOLVE(KAVO_DownLoadByTime)
#undef NAUVO_RESOLVE
        return true;
    }
};

// The plugin stays loaded for the whole test program, as in the host.
NauvoApi& Api();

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

class NauvoTest : public ::testing::Test
{
protected:
    static constexpr int kFac = 7;
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Logs in to the standard DVR at 10.0.0.1 (4 channels) and returns the handle.
    int LoginDvr(Dev_Login_Info* info = nullptr);
    // Calls of `function` recorded since the test started.
    std::vector<simdev::SimCall> Calls(const std::string& function) { return hub.CallsOf(function); }
    simdev::SimCall Last(const std::string& function);

    simdev::SimHub& hub = simdev::SimHub::Instance();
    NauvoApi& api = Api();
};
