// The event environment of a connection service: the event-loop scheduler plus a thread-safe hand-over
// of work. Any thread queues an EventTask; one 4-byte wake-up datagram on a loopback socket pair
// announces it, and the loop thread runs one queued task per datagram, in queue order. Code already on
// the loop thread calls the scheduler directly.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"
#include "platform/eventloop/BasicUsageEnvironment.h"
#include "platform/eventloop/GroupsockHelper.h"

#include <cstdint>
#include <list>
#include <map>

namespace tarvik
{
class Connection;
class MyUsageEnvironment;

enum EventType
{
    EVENT_ENABLE_HANDLING = 1,
    EVENT_DISABLE_HANDLING = 2,
    EVENT_ADD_DELAYED_TASK = 3,
    EVENT_ADD_DELAYED_TASK2 = 4,
    EVENT_DEL_DELAYED_TASK = 5,
    EVENT_TRIGGER_TASK = 6,
    EVENT_TRIGGER_TASK2 = 7,
    EVENT_TRIGGER_TASK3 = 8,
};

using ObjectProc = void (*)(const sp<RefBase>& first, const sp<RefBase>& second);

class ZELKIO_EXPORT EventTask : public RefBase
{
public:
    EventTask() = default;
    ~EventTask() override;

    MyUsageEnvironment* mEnv = nullptr; // kind 8, once scheduled
    sp<Connection> mConnection;         // kinds 1 and 2
    sp<RefBase> mObj1;                  // kinds 7 and 8
    sp<RefBase> mObj2;
    void* mClientData = nullptr;                   // kinds 1, 3, 4, 6
    BackgroundHandlerProc* mHandlerProc = nullptr; // kind 1
    TaskFunc* mTaskProc = nullptr;                 // kinds 3, 4, 6
    ObjectProc mObjProc = nullptr;                 // kinds 7, 8
    TaskToken* mTokenRef = nullptr;                // kinds 4, 5
    int64_t mDelayUs = 0;                          // kinds 3, 4, 8
    int mType = 0;
    int mConditionSet = 0; // kind 1: readable 2, writable 4, exception 8

    // Kind 8 while scheduled: the entry key in the environment and the scheduler's token.
    uint64_t mKey = 0;
    TaskToken mScheduled = nullptr;
};

class ZELKIO_EXPORT MyUsageEnvironment : public RefBase, public BasicUsageEnvironment
{
public:
    // A stopped environment over a new scheduler that wakes at least every 20 ms.
    static sp<MyUsageEnvironment> Create();
    ~MyUsageEnvironment() override;

    // Makes the wake-up socket pair and starts taking tasks; stays stopped when the pair cannot be
    // made. Always 0.
    int start();
    // Stops taking tasks, cancels every pending delayed object call at the scheduler and drops the
    // queue; closes both wake-up sockets. Call it on the loop thread or after the loop has ended.
    // Always 0.
    int stop();
    // Owes the loop one wake-up datagram and sends those owed while few enough are under way (the
    // datagrams carry a running count, not value: their content is never read). Always 0.
    int postEvent(long value);

    // Queuing operations: null (nothing queued) while the environment is stopped.
    sp<EventTask> enableHandling_l(const sp<Connection>& connection, int conditionSet,
                                   BackgroundHandlerProc* proc, void* clientData);
    void disableHandling_l(const sp<Connection>& connection);
    sp<EventTask> addDelayedTask_l(int64_t delayUs, TaskFunc* proc, void* clientData);
    // The token is written later, on the loop thread; the caller keeps it alive until then.
    sp<EventTask> addDelayedTask2_l(TaskToken& token, int64_t delayUs, TaskFunc* proc, void* clientData);
    void delDelayedTask_l(TaskToken& token);
    sp<EventTask> triggerTask_l(TaskFunc* proc, void* data);
    // Both objects stay alive until the procedure has returned.
    sp<EventTask> triggerTask2_l(ObjectProc proc, const sp<RefBase>& first, const sp<RefBase>& second);
    // Calls the procedure on the loop thread after the delay; never after stop.
    sp<EventTask> triggerTask3_l(int64_t delayUs, ObjectProc proc, const sp<RefBase>& first,
                                 const sp<RefBase>& second);

    // Loop thread only: makes the socket the read socket and handles wake-ups on it.
    int settingEventHandler(int socket);
    static void incomingEventHandler(void* clientData, int mask);
    static void delayedTaskHandler(void* clientData);

    BasicTaskScheduler& scheduler() const { return *mScheduler; }
    int getSocketVer() const { return mSocketVer.load(); }
    void setSocketVer(int family) { mSocketVer = family; }
    bool isRunning() const;
    // Test view.
    size_t pendingTaskCount() const;
    size_t delayedTaskCount() const;

private:
    explicit MyUsageEnvironment(BasicTaskScheduler* scheduler);
    sp<EventTask> queue_l(const sp<EventTask>& task);
    void incomingEventHandler1();

    std::atomic<int> mSocketVer{-1}; // -1 until the first TCP open, then AF_INET (or AF_INET6)
    mutable Mutex mLock;             // guards the queue, the delayed-task map, mRunning and mWriteSocket
    // Scheduled kind-8 tasks, keyed by a counter (never by a cut address, which can collide).
    std::map<uint64_t, sp<EventTask>> mDelayedTasks;
    uint64_t mNextKey = 1;
    std::list<sp<EventTask>> mEventTasks;
    BasicTaskScheduler* mScheduler;
    int mWriteSocket = -1;
    int mReadSocket = -1; // loop thread (and stop) only
    bool mRunning = false;
    uint32_t mPosted = 0; // counter carried by the wake-up datagrams
    // Wake-up datagrams sent and not yet read, and those held back: a full pair would drop them
    // silently, so at most kMaxWakesInFlight are under way and the loop sends the others as it reads.
    static constexpr uint32_t kMaxWakesInFlight = 64;
    uint32_t mWakesInFlight = 0;
    uint32_t mOwedWakes = 0;
    void sendWakes_l();
};

// Socket creation under one process-wide lock, so that no two threads create sockets at once.
ZELKIO_EXPORT int zelkSetupDatagramSocket(UsageEnvironment& env, Port port);
ZELKIO_EXPORT int zelkSetupStreamSocket(UsageEnvironment& env, Port port, unsigned char makeNonBlocking);
ZELKIO_EXPORT int zelkSetupDatagramSocketByIPv6(UsageEnvironment& env, Port port);
ZELKIO_EXPORT int zelkSetupStreamSocketByIPv6(UsageEnvironment& env, Port port,
                                              unsigned char makeNonBlocking);
} // namespace tarvik
