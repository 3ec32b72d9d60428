// Collects what the play library hands to its callbacks, and lets a test wait for it with a bound.
#pragma once

#include "PlayApi.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A pointer to the sink travels as the callbacks' user argument, so the sink must outlive their
// last call. The mutex guards frames and fileEnds.
struct FrameSink
{
    struct Frame
    {
        int32_t port = -1;
        int32_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t type = 0;
        int32_t timeMs = 0;
        std::vector<uint8_t> data;
    };

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Frame> frames;
    int fileEnds = 0;
    // Read without the lock, so set it before callbacks can run. When false, data stays empty
    // though size still gives the length.
    bool keepData = true;

    static void OnFrame(int32_t port, const uint8_t* buffer, int32_t size, int32_t width, int32_t height,
                        int32_t type, int32_t timeMs, void* user)
    {
        auto* self = static_cast<FrameSink*>(user);
        Frame f{port, size, width, height, type, timeMs, {}};
        // Copied before locking, so a large picture does not hold up a waiting test.
        if (self->keepData)
            f.data.assign(buffer, buffer + size);
        std::lock_guard<std::mutex> lk(self->mutex);
        self->frames.push_back(std::move(f));
        self->cv.notify_all();
    }

    static void OnFileEnd(int32_t port, void* user)
    {
        auto* self = static_cast<FrameSink*>(user);
        std::lock_guard<std::mutex> lk(self->mutex);
        ++self->fileEnds;
        self->cv.notify_all();
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lk(mutex);
        return frames.size();
    }

    // Returns a copy, which later push_backs cannot invalidate; with no frames yet, port is -1.
    Frame Last()
    {
        std::lock_guard<std::mutex> lk(mutex);
        return frames.empty() ? Frame{} : frames.back();
    }

    // Waits until `done` holds (checked under the lock) or the bound passes.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20))
    {
        // The predicate runs with the mutex held, so it must read fields directly: calling Count()
        // there would lock twice.
        std::unique_lock<std::mutex> lk(mutex);
        return cv.wait_for(lk, bound, done);
    }

    // Counts from the sink's creation: after three frames, waiting for one more means
    // WaitFrames(4).
    bool WaitFrames(size_t n)
    {
        return WaitUntil([&] { return frames.size() >= n; });
    }
};
