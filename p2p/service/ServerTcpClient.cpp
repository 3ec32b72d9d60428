/*
 * Keeps one TCP connection and the tasks bound to it for a derived client. openConnectionTo starts
 * an attempt whose result reaches onConnected through a static handler; attachConnection then
 * keeps the connection, and readable data arrives at onIncoming, with readFromServer to fetch the
 * bytes. Tasks sit in mWaiting or mSent until takeAllTasks empties both. The static handlers turn
 * event-loop callbacks back into virtual calls on the object.
 */
#include "ServerTcpClient.h"

#include "ZelkService.h"

namespace tarvik
{
ServerTcpClient::ServerTcpClient(ZelkService* service, uint32_t id, size_t bufferSize)
    : IParser(bufferSize), mService(service), mId(id), mReadLimit(bufferSize)
{
}

ServerTcpClient::~ServerTcpClient() = default;

int ServerTcpClient::stop()
{
    if (!mStarted)
        return 0;
    mStarted = false;
    stopTasks();
    return 0;
}

void ServerTcpClient::openConnectionTo(const char* address, uint16_t port)
{
    // A connector that has succeeded also stays set, so a new attempt needs dropConnector or
    // closeConnection first.
    if (mConnector != nullptr)
        return;
    mConnector = new Connection0Handler(mService->envir(), mId);
    sp<Connection0Task> task = new Connection0Task(sp<RefBase>(this), &connectedHandler);
    mConnector->openConnection(task, address, port);
}

void ServerTcpClient::connectedHandler(int result, sp<Connection0Task>& task)
{
    auto* self = static_cast<ServerTcpClient*>(task->getObject().get());
    if (self != nullptr)
        self->onConnected(result, task->getConnection0());
}

void ServerTcpClient::dropConnector()
{
    if (mConnector != nullptr)
    {
        mConnector->closeConnection();
        mConnector.clear();
    }
}

void ServerTcpClient::attachConnection(const sp<Connection0>& connection)
{
    mConnection = connection;
    // Bytes left from an earlier connection would otherwise be parsed as the start of the new
    // stream.
    resetDataBuffer();
    mService->envir()->scheduler().setBackgroundHandling(
        mConnection->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION, &incomingDataHandler, this);
}

void ServerTcpClient::incomingDataHandler(void* data, int)
{
    static_cast<ServerTcpClient*>(data)->onIncoming();
}

void ServerTcpClient::closeConnection()
{
    dropConnector();
    if (mConnection != nullptr)
    {
        mConnection->disconnect();
        mConnection.clear();
    }
}

int ServerTcpClient::readFromServer()
{
    if (mConnection == nullptr)
        return 0;
    if (getFreeSize() < 1 || getFreeSize() > mReadLimit)
        resetDataBuffer();
    const int n = mConnection->readData(getFreeBuffer(), int(getFreeSize()), 0);
    if (n < 0)
        closeConnection();
    return n;
}

void ServerTcpClient::addWaiting(const String8& key, const sp<DeviceTask>& task)
{
    const ssize_t i = mWaiting.indexOfKey(key);
    if (i >= 0)
    {
        // This reference keeps the older task usable after its map entry is replaced. Adding the
        // same task again under its key completes nothing.
        sp<DeviceTask> older = mWaiting.valueAt(size_t(i));
        mWaiting.replaceValueFor(key, task);
        if (older != task)
            older->postTaskDone(mService->envir(), -1);
        return;
    }
    mWaiting.add(key, task);
}

Vector<sp<DeviceTask>> ServerTcpClient::takeAllTasks()
{
    Vector<sp<DeviceTask>> order;
    for (size_t i = 0; i < mSent.size(); ++i)
        order.push_back(mSent.valueAt(i));
    for (size_t i = 0; i < mWaiting.size(); ++i)
        order.push_back(mWaiting.valueAt(i));
    mSent.clear();
    mWaiting.clear();
    return order;
}

// ---- check timer ------------------------------------------------------------------------------------

void ServerTcpClient::setCheckTimer(bool cancelFirst, int64_t delayUs)
{
    if (cancelFirst)
        cancelCheckTimer();
    // A pending timer keeps its due time: with cancelFirst false and 3 s left, a call asking for 5
    // s changes nothing.
    if (!mCheckTimer)
        mCheckTimer = mService->envir()->scheduler().scheduleDelayedTask(delayUs, &checkTaskHandler, this);
}

void ServerTcpClient::cancelCheckTimer()
{
    if (mCheckTimer)
        mService->envir()->scheduler().unscheduleDelayedTask(mCheckTimer);
    mCheckTimer = nullptr;
}

void ServerTcpClient::checkTaskHandler(void* data)
{
    auto* self = static_cast<ServerTcpClient*>(data);
    // The timer has fired, so its token is cleared before onCheck; otherwise a
    // setCheckTimer(false, ...) made there would take it for pending and arm nothing.
    self->mCheckTimer = nullptr;
    self->onCheck();
}
} // namespace tarvik
