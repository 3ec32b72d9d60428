/*
 * Starts a TCP connect from a zero-delay loop step and reports the outcome through a
 * reference-counted task. openConnection only stores the task and a new connection; the scheduled
 * step starts the connect, and while that is pending connectingHandler waits for the socket to
 * turn writable or fail. Both steps store the result in the task and post it through the
 * environment's queue, so the callback runs on a later loop turn.
 */
#include "Connection0Handler.h"

namespace tarvik
{
Connection0Task::Connection0Task(const sp<RefBase>& object, Callback callback)
    : mObject(object), mCallback(callback)
{
}

void Connection0Task::setResult(int result, const sp<Connection0>& connection)
{
    mResult = result;
    mConnection = connection;
}

void Connection0Task::postTaskDone(const sp<MyUsageEnvironment>& env)
{
    mActive = true;
    // The queued event holds its own reference, so the task outlives a handler that drops mTask
    // before the event runs.
    env->triggerTask2_l(&connectedTaskDoneHandler, sp<RefBase>(this), sp<RefBase>());
}

void Connection0Task::connectedTaskDoneHandler(const sp<RefBase>& first, const sp<RefBase>&)
{
    sp<Connection0Task> task = static_cast<Connection0Task*>(first.get());
    if (task != nullptr && task->mActive && task->mCallback)
        task->mCallback(task->mResult, task);
}

Connection0Handler::Connection0Handler(const sp<MyUsageEnvironment>& env, uint32_t id) : mEnv(env), mId(id)
{
}

Connection0Handler::~Connection0Handler()
{
    closeConnection();
}

int Connection0Handler::openConnection(sp<Connection0Task>& task, const char* host, uint16_t port)
{
    if (mOpenToken)
        return 1;
    mTask = task;
    mConnection = new Connection0(mEnv, host, port, mId);
    mOpenToken = mEnv->scheduler().scheduleDelayedTask(0, &openConnection0Handler, this);
    return 0;
}

void Connection0Handler::closeConnection()
{
    if (mTask != nullptr)
    {
        // Clearing mTask alone would not silence a completion already queued; stop makes
        // connectedTaskDoneHandler skip the callback.
        mTask->stop();
        mTask.clear();
    }
    if (mConnection != nullptr)
    {
        mConnection->disconnect();
        mConnection.clear();
    }
    if (mOpenToken)
        mEnv->scheduler().unscheduleDelayedTask(mOpenToken);
    if (mCheckToken)
        mEnv->scheduler().unscheduleDelayedTask(mCheckToken);
}

void Connection0Handler::openConnection0Handler(void* clientData)
{
    sp<Connection0Handler> self = static_cast<Connection0Handler*>(clientData);
    // This step has fired, so its token is forgotten and openConnection accepts a new attempt.
    self->mOpenToken = nullptr;
    sp<Connection0> connection = self->mConnection;
    sp<Connection0Task> task = self->mTask;
    if (connection == nullptr || task == nullptr)
        return;
    // Zero means the connect is still under way. Otherwise the result is ready now: 1 is reported
    // as 0, -1 stays -1, and -111 becomes 111.
    const int r = connection->openConnection(0);
    if (r == 0)
    {
        self->mEnv->scheduler().setBackgroundHandling(connection->fOutputSocketNum(),
                                                      SOCKET_WRITABLE | SOCKET_EXCEPTION, &connectingHandler,
                                                      self.get());
        return;
    }
    // The code of a failed connect start, as the environment reported it (connectToServer negated it).
    task->setResult(r > 0 ? 0 : (r == -1 ? -1 : -r), connection);
    task->postTaskDone(self->mEnv);
}

void Connection0Handler::connectingHandler(void* clientData, int)
{
    sp<Connection0Handler> self = static_cast<Connection0Handler*>(clientData);
    sp<Connection0> connection = self->mConnection;
    sp<Connection0Task> task = self->mTask;
    if (connection == nullptr)
        return;
    // A connected socket stays writable, so the handler is removed at its first event; otherwise
    // it would run again and again.
    self->mEnv->scheduler().setBackgroundHandling(connection->fOutputSocketNum(), 0, nullptr, nullptr);
    if (task == nullptr)
        return;
    task->setResult(connectionHandler0(connection->fInputSocketNum()), connection);
    task->postTaskDone(self->mEnv);
}

void Connection0Handler::checkConnectHandler(void* clientData)
{
    auto* self = static_cast<Connection0Handler*>(clientData);
    self->mCheckToken = nullptr;
    self->checkConnectHandler1();
}
} // namespace tarvik
