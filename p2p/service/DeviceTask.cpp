/*
 * Delivers a task's result to its callback through the event loop: postTaskDone stores the result
 * and queues the task itself, and taskDoneHandler later calls back with both.
 */
#include "DeviceTask.h"

namespace tarvik
{
DeviceTask::DeviceTask(int type, const sp<ZelkDevice>& device, uint32_t id)
    : mDevice(device), mId(id), mType(type)
{
}

DeviceTask::~DeviceTask() = default;

void DeviceTask::setCallback(Callback callback, const sp<RefBase>& owner, const sp<RefBase>& second)
{
    mCallback = callback;
    mOwner = owner;
    mSecond = second;
}

void DeviceTask::postTaskDone(const sp<MyUsageEnvironment>& env, int result)
{
    mResult = result;
    // With a null env the result is stored but the callback is not run.
    if (env != nullptr)
        env->triggerTask2_l(&taskDoneHandler, sp<RefBase>(this), sp<RefBase>());
}

void DeviceTask::taskDoneHandler(const sp<RefBase>& first, const sp<RefBase>&)
{
    sp<DeviceTask> task = static_cast<DeviceTask*>(first.get());
    if (task == nullptr || task->mType == TASK_TYPE_NONE || task->mCallback == nullptr)
        return;
    task->mCallback(task->mResult, task);
}
} // namespace tarvik
