// What the LBS and Rask server clients share: one TCP connection to one server, the device tasks sent
// on it and those waiting for it, and the check timer that finds answers that never came. The clients
// keep their own request forms, answer parsing and pacing. Everything runs on the service's event-loop
// thread.
#pragma once

#include "DeviceTask.h"

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/String8.h"
#include "p2p/transport/Connection0Handler.h"
#include "p2p/transport/IParser.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT ServerTcpClient : public RefBase, public IParser
{
public:
    // Closes the connection and ends the tasks as the client's stopTasks does; 0.
    int stop();
    virtual void stopTasks() = 0;
    void setCheckTimer(bool cancelFirst, int64_t delayUs);
    void cancelCheckTimer();

    // Test view.
    size_t waitingCount() const { return mWaiting.size(); }
    size_t sentCount() const { return mSent.size(); }
    bool connected() const { return mConnection != nullptr; }

protected:
    ServerTcpClient(ZelkService* service, uint32_t id, size_t bufferSize);
    ~ServerTcpClient() override;

    // The client's answers to the connection attempt, to readable data and to the check timer.
    virtual void onConnected(int result, const sp<Connection0>& connection) = 0;
    virtual void onIncoming() = 0;
    virtual void onCheck() = 0;

    // Starts a connection attempt unless one is under way.
    void openConnectionTo(const char* address, uint16_t port);
    // After a failed attempt: the attempt is dropped so that a later one can start.
    void dropConnector();
    // After a successful attempt: the connection is kept and its data handed to onIncoming.
    void attachConnection(const sp<Connection0>& connection);
    void closeConnection();
    // Reads what the connection holds into the parse buffer: the count read, 0 when there is nothing
    // (or no connection), negative when the server went away (the connection is then closed; the
    // tasks stay and the check timer recovers them).
    int readFromServer();
    // The task waits under the key; a newer one under a waiting key takes its place and the older one
    // completes with -1, so that no task is dropped untold.
    void addWaiting(const String8& key, const sp<DeviceTask>& task);
    // Every task, the sent ones first, then the waiting ones; both lists are left empty.
    Vector<sp<DeviceTask>> takeAllTasks();

    ZelkService* mService;
    uint32_t mId;
    KeyedVector<String8, sp<DeviceTask>> mWaiting;
    KeyedVector<String8, sp<DeviceTask>> mSent;
    sp<Connection0Handler> mConnector;
    sp<Connection0> mConnection;
    TaskToken mCheckTimer = nullptr;
    bool mStarted = false;

private:
    static void connectedHandler(int result, sp<Connection0Task>& task);
    static void incomingDataHandler(void* data, int mask);
    static void checkTaskHandler(void* data);

    size_t mReadLimit;
};
} // namespace tarvik
