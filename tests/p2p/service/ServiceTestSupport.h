// Shared fixture of the connection-service suites: a service with its event loop, a listener that
// records every event, tasks whose completions are recorded, a way to run code on the loop thread,
// and the frozen library clock that tests move instead of waiting.
#pragma once

#include "p2p/service/DeviceTask.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/ZelkSettings.h"
#include "platform/p2pposix/P2pPosix.h"
#include "sim/zelkpeers/PeerBase.h"
#include "tests/p2p/transport/LoopTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servicetest
{
using namespace tarvik;

using looptest::waitFor;

struct Event
{
    int what;
    int value1;
    std::string data;
};

class RecordingListener : public NotifyListener
{
public:
    void notify(int what, int value1, int, const uint8_t* data) override
    {
        std::function<void(const Event&)> hook;
        Event event{what, value1, data ? reinterpret_cast<const char*>(data) : ""};
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mEvents.push_back(event);
            hook = mHook;
        }
        if (hook)
            hook(event);
    }
    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mEvents;
    }
    // Status events (what 1) for one GID, in order.
    std::vector<int> statuses(const std::string& gid) const
    {
        std::vector<int> out;
        for (const Event& e : events())
            if (e.what == 1 && e.data == gid)
                out.push_back(e.value1);
        return out;
    }
    bool waitStatus(const std::string& gid, int status, int ms = 5000) const
    {
        return waitFor(
            [&]
            {
                for (int s : statuses(gid))
                    if (s == status)
                        return true;
                return false;
            },
            ms);
    }
    void setHook(std::function<void(const Event&)> hook)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mHook = std::move(hook);
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mEvents.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<Event> mEvents;
    std::function<void(const Event&)> mHook;
};

// Owner of test tasks: records each completion (task id -> result) and the thread it ran on.
class TaskRecorder : public RefBase
{
public:
    sp<DeviceTask> make(const sp<ZelkDevice>& device, uint32_t id, uint16_t reqType = 0)
    {
        sp<DeviceTask> task = new DeviceTask(TASK_TYPE_LOOKUP, device, id);
        task->setReqType(reqType);
        task->setCallback(&done, sp<RefBase>(this), nullptr);
        return task;
    }
    int resultOf(uint32_t id) const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        auto it = mResults.find(id);
        return it == mResults.end() ? 1 : it->second;
    }
    bool completed(uint32_t id) const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mResults.count(id) > 0;
    }
    bool waitDone(uint32_t id, int ms = 5000) const
    {
        return waitFor([&] { return completed(id); }, ms);
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mResults.size();
    }
    std::vector<uint32_t> order() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mOrder;
    }

private:
    static void done(int result, const sp<DeviceTask>& task)
    {
        auto* self = static_cast<TaskRecorder*>(task->getOriginalObj().get());
        std::lock_guard<std::mutex> guard(self->mMutex);
        self->mResults[task->Id()] = result;
        self->mOrder.push_back(task->Id());
    }
    mutable std::mutex mMutex;
    std::map<uint32_t, int> mResults;
    std::vector<uint32_t> mOrder;
};

struct ServiceFixture : testing::Test
{
    sp<RecordingListener> listener = new RecordingListener();
    sp<TaskRecorder> recorder = new TaskRecorder();
    sp<ZelkService> service;

    void SetUp() override
    {
        ZelkSettings::resetToDefaults();
        p2pposix::ClockControl::freeze();
    }
    void TearDown() override
    {
        if (service != nullptr)
            service->stop();
        service.clear();
        p2pposix::ClockControl::release();
        ZelkSettings::resetToDefaults();
    }
    void makeService()
    {
        service = ZelkService::Create(listener);
        ASSERT_NE(nullptr, service.get());
    }
    // Runs fn on the service's loop thread and returns once it has run.
    void onLoop(const std::function<void()>& fn) { looptest::runOnLoop(service->envir(), fn); }
    // Moves the library's clock; the loop sees the new time at its next wake (at most 20 ms later).
    static void advanceSeconds(double seconds) { p2pposix::ClockControl::advance(int64_t(seconds * 1e9)); }
    // Moves the clock in steps until pred holds (looked at for a while after every step).
    template <class Pred> static bool advanceUntil(Pred pred, double stepSeconds, int maxSteps)
    {
        for (int i = 0; i < maxSteps; ++i)
        {
            if (waitFor(pred, 50))
                return true;
            advanceSeconds(stepSeconds);
        }
        return waitFor(pred, 1000);
    }
};
} // namespace servicetest
