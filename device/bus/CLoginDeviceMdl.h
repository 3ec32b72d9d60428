// The login module thread: logs devices in and out through their plugins, keeps retrying
// devices that did not answer, records disconnections and turns the plugins' alarm messages
// into device-alarm notifications for the user interface. Besides its bus thread it runs the
// retry thread, the device-message thread and the status thread.
#pragma once

#include "core/WakeCount.h"
#include "device/bus/CProcessBase.h"
#include "device/bus/LoginRecords.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

class CMyThread;
class CSdkManager;
class CDataCenter;
class CDdnsClient;

class CLoginDeviceMdl : public CProcessBase
{
public:
    // Device status values kept in the data store.
    enum DeviceStatus
    {
        STATUS_NOT_LOGGED_IN = 0,
        STATUS_ONLINE = 2,
        STATUS_DISCONNECTED = 3,
    };
    // Results of LoginDevice.
    enum LoginResult
    {
        LOGIN_OK = 0,
        LOGIN_ALREADY_ONLINE = 1,
        LOGIN_IMPOSSIBLE = -1,
        LOGIN_FAILED = -2,
    };

    // Longest login address a plugin takes (its buffer holds 63 characters and a terminator).
    static constexpr int kMaxLoginAddress = 63;
    // A motion alarm ends only after it has been on this long.
    static constexpr quint32 kMotionHoldSeconds = 10;
    static constexpr unsigned long kTurnMs = 1000;

    // startWorkers false leaves the retry, message and status threads unstarted, so that a
    // test can drive RetryTurn, ProcessMessage and StatusPass itself.
    CLoginDeviceMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store, CDdnsClient* ddns,
                    bool startWorkers = true);
    ~CLoginDeviceMdl() override;

    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;

    // Logs one device in now (on the calling thread). channelsChanged tells whether the
    // device reported other channel counts than it had.
    int LoginDevice(int deviceId, bool& channelsChanged);

    // Called by the plugins on their own threads.
    void OnDisconnect(int loginHandle);
    void OnDeviceMessage(int loginHandle, int type, const void* data, int length);

    // For tests and diagnostics.
    bool IsQueued(int deviceId) const;
    std::deque<LoginRetryEntry> RetryQueue() const;
    bool HasAlarmState(int deviceId) const;
    // Runs one pass of the status thread with the given clock (seconds since 1970); true while an
    // alarm is left whose end a later pass reports.
    bool StatusPass(quint32 now);
    // Compares one message with the stored picture, with the given clock.
    void ProcessMessage(const DeviceMessage& msg, quint32 now);
    // One turn of the retry thread; returns the device handled, 0 when the queue was empty.
    int RetryTurn();
    // Why each worker woke from its waits.
    enum Worker
    {
        WORKER_RETRY,
        WORKER_MESSAGES,
        WORKER_STATUS,
    };
    WakeCount::Counts WorkerWakes(Worker worker) const;

private:
    static int RetryThreadFunc(void* self);
    static int MessageThreadFunc(void* self);
    static int StatusThreadFunc(void* self);
    static void DisconnectThunk(int login, int, int, void* user);
    static void MessageThunk(int login, int type, const void* data, int length, void* user);

    int HandleLoginRequest(const ModuleMessage& msg);
    void QueueLogin(int deviceId);
    // The queue's own operations; the caller holds m_retryMutex.
    void Enqueue(const LoginRetryEntry& entry);
    bool TakeQueued(int deviceId, LoginRetryEntry* entry);
    bool TakeFirstQueued(LoginRetryEntry& entry);
    void RemoveLogin(int deviceId);
    void MarkDisconnected(int deviceId);
    void LogoutDevice(const ModuleMessage& msg);
    void ReplugDevice(int id, int oldHandle, int oldConfigHandle, int oldFac);
    // Runs a login taken out of the retry queue; the entry is in flight meanwhile.
    int LoginInFlight(int deviceId, bool& channelsChanged);
    void SendDeviceState(int deviceId, int loginHandle);
    void SendAlarm(int deviceId, int index, int group, int state, quint32 time);
    void SendChannelsChanged(int deviceId);
    void SendToUi(AppMessage& msg);
    void RegisterCallbacks(bool on);
    // True when it reported an alarm on.
    bool CompareGroup(DeviceAlarmState& state, int group, const DeviceMessage& msg, quint32 now);
    void ResetAlarmState(int deviceId);

    CSdkManager* m_sdk;
    CDataCenter* m_store;
    CDdnsClient* m_ddns;

    // Retry queue, the devices whose login runs right now and the devices removed or
    // deleted while their login ran; all guarded by m_retryMutex.
    CMyThread* m_retryThread;
    mutable QMutex m_retryMutex;
    QWaitCondition m_retryWake;
    // The queue in turn order holds (device, ticket); m_queued holds each queued device's entry and
    // the ticket of its place. A place whose ticket is no longer the device's own was left by a
    // removal and is skipped when its turn comes, so a site that queues every device at login finds,
    // takes out and removes any one of them without walking the queue.
    struct QueuePlace
    {
        int deviceId = 0;
        quint64 ticket = 0;
    };
    struct QueuedLogin
    {
        LoginRetryEntry entry;
        quint64 ticket = 0;
    };
    std::deque<QueuePlace> m_retryQueue;
    std::unordered_map<int, QueuedLogin> m_queued;
    quint64 m_nextTicket = 0;
    std::set<int> m_inFlight;
    std::set<int> m_cancelled;
    bool m_retryIdle = false; // the retry thread waits for a device to be queued
    std::atomic<bool> m_retryStop{false};
    WakeCount m_retryWakes;

    // Plugin messages waiting for the device-message thread; guarded by m_msgMutex.
    CMyThread* m_msgThread;
    QMutex m_msgMutex;
    QWaitCondition m_msgWake;
    std::deque<DeviceMessage> m_msgQueue;
    std::atomic<bool> m_msgStop{false};
    WakeCount m_msgWakes;

    // Alarm picture per logged-in device; guarded by m_stateMutex.
    mutable QMutex m_stateMutex;
    std::map<int, DeviceAlarmState> m_states;

    CMyThread* m_statusThread;
    QMutex m_statusMutex; // only for the status thread's waits
    QWaitCondition m_statusWake;
    std::atomic<bool> m_statusStop{false};
    // An alarm came on since the last pass began: the status thread has an end to watch for again.
    std::atomic<bool> m_statusDue{false};
    WakeCount m_statusWakes;
};
