// One lookup or pre-connection job of a device: it travels between the connection service and its
// components and completes on the event-loop thread through its callback.
#pragma once

#include "ZelkDevice.h"

#include "p2p/transport/MyUsageEnvironment.h"

#include <atomic>
#include <cstdint>

namespace tarvik
{
enum TaskState
{
    TASK_STATE_NONE = 0,
    TASK_STATE_CREATED = 1,
};

enum TaskType
{
    TASK_TYPE_NONE = 0, // completions of tasks of this type call nothing
    TASK_TYPE_LOOKUP = 1,
};

class ZELKIO_EXPORT DeviceTask : public RefBase
{
public:
    using Callback = void (*)(int result, const sp<DeviceTask>& task);

    DeviceTask(int type, const sp<ZelkDevice>& device, uint32_t id);
    ~DeviceTask() override;

    void setCallback(Callback callback, const sp<RefBase>& owner, const sp<RefBase>& second);
    // Stores the result and runs the completion on the environment's event loop, after the caller
    // has returned.
    void postTaskDone(const sp<MyUsageEnvironment>& env, int result);

    void setResult(int result) { mResult = result; }
    int getResult() const { return mResult; }
    void setState(int state) { mState = state; }
    int getState() const { return mState; }
    int getType() const { return mType; }
    const sp<ZelkDevice>& getZelkDevice() const { return mDevice; }
    void setReqType(uint16_t type) { mReqType = type; }
    uint16_t getReqType() const { return mReqType; }
    void setTaskToken(void* token) { mTaskToken = token; }
    void* getTaskToken() const { return mTaskToken; }
    const sp<RefBase>& getOriginalObj() const { return mOwner; }
    const sp<RefBase>& getSecondObj() const { return mSecond; }
    void setStartTime(int64_t us) { mStartTimeUs = us; }
    int64_t getStartTime() const { return mStartTimeUs; }
    uint32_t Id() const { return mId; }

private:
    static void taskDoneHandler(const sp<RefBase>& task, const sp<RefBase>&);

    std::atomic<int64_t> mStartTimeUs{0};
    Callback mCallback = nullptr;
    sp<RefBase> mOwner;
    sp<RefBase> mSecond;
    sp<ZelkDevice> mDevice;
    void* mTaskToken = nullptr;
    uint32_t mId;
    std::atomic<int> mState{TASK_STATE_CREATED};
    int mType;
    std::atomic<int> mResult{0};
    uint16_t mReqType = 0;
};
} // namespace tarvik
