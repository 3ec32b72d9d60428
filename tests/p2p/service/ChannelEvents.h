// A data-channel listener for tests that writes every call down as text, keeps the video frames, and
// lets a test wait for a call with a bound; and a service listener that ignores everything.
#pragma once

#include "IgnoringChannelListener.h"
#include "p2p/service/ZelkService.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelktest
{
using tarvik::DataChannel;
using tarvik::NotifyListener;
using tarvik::OnDataChannelListener;
using ChannelBytes = std::vector<uint8_t>;

// Writes every call down, thread-safe, and lets a test wait for one.
class ChannelEvents : public IgnoringChannelListener
{
public:
    // Returns a copy taken under the lock, so a test can go through it while the channel's thread
    // keeps adding.
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mCalls;
    }
    std::vector<ChannelBytes> frames()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mFrames;
    }
    int count(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return int(std::count(mCalls.begin(), mCalls.end(), call));
    }
    // Matches by the beginning of the text, for calls whose arguments do not matter: "connected("
    // finds "connected(1)" and "connected(2)" alike, but not "disconnected(1)".
    int countPrefix(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return int(std::count_if(mCalls.begin(), mCalls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // Counts from the start of the record, so calls made before the wait count as well and a test
    // cannot miss an early one. To wait for a further occurrence, pass a higher number. Returns
    // false when the time runs out.
    bool waitFor(const std::string& call, int times = 1, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return std::count(mCalls.begin(), mCalls.end(), call) >= times; });
    }
    bool waitForFrames(size_t n, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return mFrames.size() >= n; });
    }
    // Read without the lock, so it has to be set before the channel can make its first call.
    std::function<void(const std::string&)> onCall; // runs on the channel's thread

    // The lock is released before the waiters are woken and onCall runs, so onCall may use calls()
    // or count() without locking the mutex twice. A waiting test may go on before onCall has
    // finished.
    void add(const std::string& call)
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mCalls.push_back(call);
        }
        mChanged.notify_all();
        if (onCall)
            onCall(call);
    }

    void onConnecting(DataChannel*) override { add("connecting"); }
    void onConnected(int mode, const char*, unsigned short) override
    {
        add("connected(" + std::to_string(mode) + ")");
    }
    void onModeChanged(int mode, const char*, unsigned short) override
    {
        add("modeChanged(" + std::to_string(mode) + ")");
    }
    void onDisconnected(int code) override { add("disconnected(" + std::to_string(code) + ")"); }
    void onAuthorized(int r, int p) override
    {
        add("authorized(" + std::to_string(r) + "," + std::to_string(p) + ")");
    }
    // Kept apart from the calls and without waking anyone: a rate appears in rates() only, and
    // waitFor cannot wait for it.
    void onDataRate(unsigned int bytes) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mRates.push_back(bytes);
    }
    std::vector<unsigned int> rates()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mRates;
    }
    void onReConnecting() override { add("reconnecting"); }
    void onAVStreamFormat(void*, unsigned int size) override { add("format(" + std::to_string(size) + ")"); }
    void onAudioData(const void*, unsigned int, unsigned int) override { add("audio"); }
    // The frame is stored before the call is written down, so a test that has seen "video(1)" also
    // finds its bytes. The notification inside add() is what wakes waitForFrames.
    void onVideoData(const void* data, unsigned int length, unsigned int, unsigned int, int key) override
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            // Copies the bytes, so a kept frame does not depend on the caller's buffer after the
            // callback returns.
            mFrames.emplace_back(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + length);
        }
        add("video(" + std::to_string(key) + ")");
    }
    void onIOCtrl(unsigned short type, const void*, unsigned short) override
    {
        add("ioctrl(" + std::to_string(type) + ")");
    }
    void onKeepliveResp(int) override { add("keeplive"); }

private:
    // Guards the three lists below; mChanged waits on it too.
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mCalls;
    std::vector<ChannelBytes> mFrames;
    std::vector<unsigned int> mRates;
};

class NullListener : public NotifyListener
{
public:
    void notify(int, int, int, const uint8_t*) override {}
};

} // namespace zelktest
