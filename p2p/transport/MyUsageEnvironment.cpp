/*
 * Hands work from other threads to the event-loop thread. Each queuing call fills an EventTask,
 * appends it under mLock and owes the loop one wake-up datagram; incomingEventHandler1 reads one
 * datagram, pops one task and runs it by its type. Delayed object calls go through the scheduler a
 * second time and stay in mDelayedTasks until they fire or stop cancels them. Tasks are accepted
 * only between start and stop. The functions at the end create sockets under one shared lock.
 */
#include "MyUsageEnvironment.h"

#include "Connection.h"
#include "platform/p2pposix/P2pPosix.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvik
{
EventTask::~EventTask()
{
    mObj2.clear();
    mObj1.clear();
    mConnection.clear();
}

sp<MyUsageEnvironment> MyUsageEnvironment::Create()
{
    return sp<MyUsageEnvironment>(new MyUsageEnvironment(BasicTaskScheduler::createNew(20000)));
}

MyUsageEnvironment::MyUsageEnvironment(BasicTaskScheduler* scheduler)
    : BasicUsageEnvironment(*scheduler), mScheduler(scheduler)
{
}

MyUsageEnvironment::~MyUsageEnvironment()
{
    {
        Mutex::Autolock lock(mLock);
        mEventTasks.clear();
        mDelayedTasks.clear();
        if (mWriteSocket >= 0)
            close(mWriteSocket);
        mWriteSocket = -1;
    }
    if (mReadSocket >= 0)
        close(mReadSocket);
    delete mScheduler;
}

int MyUsageEnvironment::start()
{
    Mutex::Autolock lock(mLock);
    if (mRunning)
        return 0;
    int first = -1, second = -1;
    // A failed pair still returns 0, so a caller learns whether the environment started from
    // isRunning.
    if (p2pposix::makeLoopbackPair(AF_INET, SOCK_DGRAM, &first, &second) != 0)
        return 0;
    mWriteSocket = first;
    mReadSocket = second;
    // The new pair carries no datagrams yet. A count left over from an earlier run could sit at
    // the limit and keep sendWakes_l from sending anything.
    mWakesInFlight = 0;
    mOwedWakes = 0;
    mScheduler->setBackgroundHandling(mReadSocket, SOCKET_READABLE | SOCKET_EXCEPTION, &incomingEventHandler,
                                      this);
    mRunning = true;
    return 0;
}

int MyUsageEnvironment::stop()
{
    // The tasks are swapped into these locals and released when the function returns, so the
    // destructors of the objects they hold do not run under mLock.
    std::map<uint64_t, sp<EventTask>> delayed;
    std::list<sp<EventTask>> queued;
    {
        Mutex::Autolock lock(mLock);
        if (!mRunning)
            return 0;
        mRunning = false;
        if (mWriteSocket >= 0)
            close(mWriteSocket);
        mWriteSocket = -1;
        delayed.swap(mDelayedTasks);
        queued.swap(mEventTasks);
    }
    // A delayed object call must never run on a task released here.
    for (auto& [key, task] : delayed)
        mScheduler->unscheduleDelayedTask(task->mScheduled);
    if (mReadSocket >= 0)
    {
        // The scheduler must let go of the descriptor before it is closed, or it would go on
        // watching a closed or reused number.
        mScheduler->setBackgroundHandling(mReadSocket, 0, nullptr, nullptr);
        close(mReadSocket);
        mReadSocket = -1;
    }
    return 0;
}

int MyUsageEnvironment::postEvent(long value)
{
    // Called with mLock held by the queuing operations.
    if (mWriteSocket < 0)
        return 0;
    (void)value;
    // Each datagram runs one task. When the loop lags, a loopback pair holds only a few hundred
    // datagrams and drops the rest without an error, which would leave queued tasks without their
    // wake-up: the datagrams under way are bounded and the rest are owed until the loop read some.
    ++mOwedWakes;
    sendWakes_l();
    return 0;
}

void MyUsageEnvironment::sendWakes_l()
{
    if (mWriteSocket < 0)
        return;
    // The caller holds mLock, so a blocking send on a full pair would stall each thread that wants
    // to queue a task.
    makeSocketNonBlocking(mWriteSocket);
    // With 70 wakes owed and none under way, 64 are sent and 6 stay owed; each datagram the loop
    // reads then makes room for one more.
    while (mOwedWakes > 0 && mWakesInFlight < kMaxWakesInFlight)
    {
        const uint32_t word = ++mPosted;
        // A failed send leaves the wake owed, and the next queued task or the next datagram read
        // tries again. The skipped counter value does no harm because nobody reads the content.
        if (send(mWriteSocket, &word, sizeof word, MSG_NOSIGNAL) != ssize_t(sizeof word))
            break;
        --mOwedWakes;
        ++mWakesInFlight;
    }
}

bool MyUsageEnvironment::isRunning() const
{
    Mutex::Autolock lock(mLock);
    return mRunning;
}

size_t MyUsageEnvironment::pendingTaskCount() const
{
    Mutex::Autolock lock(mLock);
    return mEventTasks.size();
}

size_t MyUsageEnvironment::delayedTaskCount() const
{
    Mutex::Autolock lock(mLock);
    return mDelayedTasks.size();
}

sp<EventTask> MyUsageEnvironment::queue_l(const sp<EventTask>& task)
{
    Mutex::Autolock lock(mLock);
    // The check and the append share one lock, so no task can slip into the queue after stop has
    // emptied it.
    if (!mRunning)
        return nullptr;
    mEventTasks.push_back(task);
    postEvent(long(mPosted + 1));
    return task;
}

sp<EventTask> MyUsageEnvironment::enableHandling_l(const sp<Connection>& connection, int conditionSet,
                                                   BackgroundHandlerProc* proc, void* clientData)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_ENABLE_HANDLING;
    t->mConnection = connection;
    t->mConditionSet = conditionSet;
    t->mHandlerProc = proc;
    t->mClientData = clientData;
    return queue_l(t);
}

void MyUsageEnvironment::disableHandling_l(const sp<Connection>& connection)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_DISABLE_HANDLING;
    t->mConnection = connection;
    queue_l(t);
}

sp<EventTask> MyUsageEnvironment::addDelayedTask_l(int64_t delayUs, TaskFunc* proc, void* clientData)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_ADD_DELAYED_TASK;
    t->mDelayUs = delayUs;
    t->mTaskProc = proc;
    t->mClientData = clientData;
    return queue_l(t);
}

sp<EventTask> MyUsageEnvironment::addDelayedTask2_l(TaskToken& token, int64_t delayUs, TaskFunc* proc,
                                                    void* clientData)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_ADD_DELAYED_TASK2;
    t->mTokenRef = &token;
    t->mDelayUs = delayUs;
    t->mTaskProc = proc;
    t->mClientData = clientData;
    return queue_l(t);
}

// The token is read on the loop thread, not here, so the variable must stay alive until then.
// Because tasks run in queue order, a deletion queued after addDelayedTask2_l finds the token
// already written.
void MyUsageEnvironment::delDelayedTask_l(TaskToken& token)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_DEL_DELAYED_TASK;
    t->mTokenRef = &token;
    queue_l(t);
}

// Unlike the object calls, this one holds no reference: data must stay valid until the procedure
// has run.
sp<EventTask> MyUsageEnvironment::triggerTask_l(TaskFunc* proc, void* data)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_TRIGGER_TASK;
    t->mTaskProc = proc;
    t->mClientData = data;
    return queue_l(t);
}

sp<EventTask> MyUsageEnvironment::triggerTask2_l(ObjectProc proc, const sp<RefBase>& first,
                                                 const sp<RefBase>& second)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_TRIGGER_TASK2;
    t->mObjProc = proc;
    t->mObj1 = first;
    t->mObj2 = second;
    return queue_l(t);
}

sp<EventTask> MyUsageEnvironment::triggerTask3_l(int64_t delayUs, ObjectProc proc, const sp<RefBase>& first,
                                                 const sp<RefBase>& second)
{
    sp<EventTask> t = new EventTask;
    t->mType = EVENT_TRIGGER_TASK3;
    t->mDelayUs = delayUs;
    t->mObjProc = proc;
    t->mObj1 = first;
    t->mObj2 = second;
    return queue_l(t);
}

int MyUsageEnvironment::settingEventHandler(int socket)
{
    mReadSocket = socket;
    mScheduler->setBackgroundHandling(socket, SOCKET_READABLE | SOCKET_EXCEPTION, &incomingEventHandler,
                                      this);
    return 0;
}

void MyUsageEnvironment::incomingEventHandler(void* clientData, int)
{
    static_cast<MyUsageEnvironment*>(clientData)->incomingEventHandler1();
}

void MyUsageEnvironment::incomingEventHandler1()
{
    unsigned char word[4];
    sockaddr_in from{};
    const int n = readSocket(*this, mReadSocket, word, sizeof word, from);
    if (n <= 0)
    {
        // The socket is closed here and not left to stop, which returns at once when the
        // environment is already stopped.
        if (mReadSocket >= 0)
        {
            mScheduler->setBackgroundHandling(mReadSocket, 0, nullptr, nullptr);
            close(mReadSocket);
            mReadSocket = -1;
        }
        stop();
        return;
    }
    sp<EventTask> task;
    {
        Mutex::Autolock lock(mLock);
        // One datagram was read: room for one owed.
        if (mWakesInFlight > 0)
            --mWakesInFlight;
        sendWakes_l();
        if (mEventTasks.empty())
            return;
        // The task is taken out under the lock but runs after its release, since its procedure may
        // queue more work or call stop, and both take mLock. The local reference keeps it alive
        // through the switch.
        task = mEventTasks.front();
        mEventTasks.pop_front();
    }
    switch (task->mType)
    {
    case EVENT_ENABLE_HANDLING:
        // The socket number is looked up when the task runs, not when it was queued, so a
        // connection reopened in between gets its current socket handled.
        if (task->mConnection != nullptr)
            mScheduler->setBackgroundHandling(task->mConnection->fInputSocketNum(), task->mConditionSet,
                                              task->mHandlerProc, task->mClientData);
        break;
    case EVENT_DISABLE_HANDLING:
        if (task->mConnection != nullptr)
            mScheduler->setBackgroundHandling(task->mConnection->fInputSocketNum(), 0, nullptr, nullptr);
        break;
    case EVENT_ADD_DELAYED_TASK:
        // The scheduler's token is dropped, so this task cannot be cancelled later;
        // addDelayedTask2_l is the form that keeps it.
        mScheduler->scheduleDelayedTask(task->mDelayUs, task->mTaskProc, task->mClientData);
        break;
    case EVENT_ADD_DELAYED_TASK2:
        *task->mTokenRef =
            mScheduler->scheduleDelayedTask(task->mDelayUs, task->mTaskProc, task->mClientData);
        break;
    case EVENT_DEL_DELAYED_TASK:
        mScheduler->unscheduleDelayedTask(*task->mTokenRef);
        break;
    case EVENT_TRIGGER_TASK:
        if (task->mTaskProc)
            task->mTaskProc(task->mClientData);
        break;
    case EVENT_TRIGGER_TASK2:
        if (task->mObjProc)
            task->mObjProc(task->mObj1, task->mObj2);
        break;
    case EVENT_TRIGGER_TASK3:
    {
        // Checking mRunning and adding the table entry under one lock means that stop either finds
        // the entry and cancels it, or has already run and nothing is scheduled.
        Mutex::Autolock lock(mLock);
        if (!mRunning)
            break; // stopped meanwhile: the call would never be cancelled
        task->mEnv = this;
        task->mKey = mNextKey++;
        task->mScheduled = mScheduler->scheduleDelayedTask(task->mDelayUs, &delayedTaskHandler, task.get());
        // The scheduler gets only a raw pointer; this table entry is the reference that keeps the
        // task alive until it fires.
        mDelayedTasks.emplace(task->mKey, task);
        break;
    }
    default:
        break;
    }
}

void MyUsageEnvironment::delayedTaskHandler(void* clientData)
{
    // This reference keeps the task valid after the erase below drops the one in the table.
    sp<EventTask> task = static_cast<EventTask*>(clientData);
    // The token is spent once the task fires. If the procedure calls stop, the task is still in
    // the table, and stop then passes on null instead of the spent token.
    task->mScheduled = nullptr;
    if (task->mObjProc)
        task->mObjProc(task->mObj1, task->mObj2);
    // What the call held goes before the task leaves the table, so a task no longer counted holds
    // nothing (a connection's carrier is closed once its hold is over).
    task->mObj2.clear();
    task->mObj1.clear();
    MyUsageEnvironment* env = task->mEnv;
    if (env)
    {
        Mutex::Autolock lock(env->mLock);
        // If stop has emptied the table meanwhile, the key is not found and the erase does
        // nothing.
        env->mDelayedTasks.erase(task->mKey);
    }
}

namespace
{
Mutex& socketSetupLock()
{
    // A function-local static is built on first use, and C++ makes that thread-safe, so the lock
    // is ready even for sockets created during static initialisation.
    static Mutex lock;
    return lock;
}
} // namespace

int zelkSetupDatagramSocket(UsageEnvironment& env, Port port)
{
    Mutex::Autolock lock(socketSetupLock());
    return setupDatagramSocket(env, port);
}

int zelkSetupStreamSocket(UsageEnvironment& env, Port port, unsigned char makeNonBlocking)
{
    Mutex::Autolock lock(socketSetupLock());
    return setupStreamSocket(env, port, makeNonBlocking != 0);
}

int zelkSetupDatagramSocketByIPv6(UsageEnvironment&, Port)
{
    Mutex::Autolock lock(socketSetupLock());
    // This is a bare socket call: the port is not bound here, and a failure returns -1 with errno
    // set.
    return socket(AF_INET6, SOCK_DGRAM, 0);
}

int zelkSetupStreamSocketByIPv6(UsageEnvironment&, Port, unsigned char)
{
    Mutex::Autolock lock(socketSetupLock());
    return socket(AF_INET6, SOCK_STREAM, 0);
}
} // namespace tarvik
