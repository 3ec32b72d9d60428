// The login module thread: logs devices in and out through their plugins, keeps retrying
// devices that did not answer, records disconnections and turns the plugins' alarm messages
// into device-alarm notifications for the user interface. Besides its bus thread it runs the
// retry scheduler with its pool of login workers, the device-message thread and the status thread.
#pragma once

#include "core/WakeCount.h"
#include "device/bus/CProcessBase.h"
#include "device/bus/LoginClock.h"
#include "device/bus/LoginRecords.h"
#include "device/bus/LoginSchedule.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <unordered_map>
#include <vector>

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
    // LoginDevice's result when the module stopped while a login waited in a plugin: the login was
    // left to end on its own.
    static constexpr int LOGIN_ABANDONED = -3;

    // startWorkers false leaves the retry, message and status threads unstarted, so that a
    // test can drive RetryTurn, ProcessMessage and StatusPass itself. The retry schedule and its
    // workers go by `clock` (the system's monotonic clock when none is given).
    CLoginDeviceMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store, CDdnsClient* ddns,
                    bool startWorkers = true, const LoginPacing& pacing = LoginPacing(),
                    std::shared_ptr<LoginClock> clock = nullptr);
    ~CLoginDeviceMdl() override;

    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;

    // Logs one device in now (on the calling thread). channelsChanged tells whether the
    // device reported other channel counts than it had. A login worker passes its guard, which
    // lets a stop leave the login behind while it waits in a plugin.
    struct NetworkGuard;
    int LoginDevice(int deviceId, bool& channelsChanged, NetworkGuard* guard = nullptr);

    // Called by the plugins on their own threads.
    void OnDisconnect(int loginHandle);
    void OnDeviceMessage(int loginHandle, int type, const void* data, int length);

    // For tests and diagnostics.
    bool IsQueued(int deviceId) const;
    // The device's login runs right now.
    bool InLogin(int deviceId) const;
    // Devices waiting for their login, in the order a turn by hand takes them.
    std::vector<LoginSchedule::Entry> Waiting() const;
    // The most logins that ran at once on the workers.
    int MostLoginsAtOnce() const;
    // Login worker threads alive in the process, those a stop left behind included.
    static int LoginThreadsRunning();
    // Login worker threads the system refused to make (memory, the process's thread limit).
    int ThreadsRefused() const;
    // Login worker threads made and not yet joined: those alive and at most one that ended.
    int WorkerThreadsHeld() const;
    // What makes the login worker threads, pthread_create unless a test puts in one that refuses as
    // the system does (or runs out of memory making the worker, as the allocations before it may);
    // nullptr puts pthread_create back.
    using ThreadMaker = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static void SetThreadMaker(ThreadMaker maker);
    bool HasAlarmState(int deviceId) const;
    // Runs one pass of the status thread with the given clock (seconds since 1970); true while an
    // alarm is left whose end a later pass reports.
    bool StatusPass(quint32 now);
    // Compares one message with the stored picture, with the given clock.
    void ProcessMessage(const DeviceMessage& msg, quint32 now);
    // Tries the next waiting device now, on the calling thread, whether it is due or not; returns
    // the device handled, 0 when none waits.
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
    struct RetryCore;
    // The one login of a device that runs: a device whose login runs does not wait for another, so
    // that a device never holds two sessions of ours, nor is refused one by its own session limit.
    struct InFlight
    {
        LoginSchedule::Entry entry;
        bool cancelled = false;   // removed or deleted while its login runs: it ends logged out
        bool ending = false;      // its login is being undone after a removal
        bool queueAgain = false;  // queued while its login ran or was undone: it waits again after it
        bool askedAgain = false;  // and asked for at once: ahead of the others
        int handle = 0;           // the session its login made, once the plugin gave it
        bool sessionLost = false; // that session dropped before the login was settled
        std::vector<ModuleMessage> requests; // login requests waiting for this login
    };

    static int RetryThreadFunc(void* self);
    struct WorkerStart;
    static void* WorkerEntry(void* start);
    static void WorkerMain(std::shared_ptr<RetryCore> core, CLoginDeviceMdl* self, void* worker);
    static int MessageThreadFunc(void* self);
    static int StatusThreadFunc(void* self);
    static void DisconnectThunk(int login, int, int, void* user);
    static void MessageThunk(int login, int type, const void* data, int length, void* user);

    int HandleLoginRequest(const ModuleMessage& msg);
    // `atOnce`: what the device's login uses changed; it goes ahead of the devices that wait.
    void QueueLogin(int deviceId, bool atOnce = false);
    // The device's login is running. Under the core's lock.
    bool LoginRuns(int deviceId) const;
    // The device's record of its logins running, made when it has none; and its end. Under the
    // core's lock. The records of ended logins are kept for the next ones: hundreds of failed
    // logins a second at a large site allocate nothing here.
    InFlight& Flight(int deviceId);
    void EndFlight(std::unordered_map<int, InFlight>::iterator flight);
    void RemoveLogin(int deviceId);
    // Runs a login taken out of the schedule (in flight meanwhile) and settles it: answers the
    // requests that wait for it, reports the device, or puts it back. Returns the result. A worker
    // passes its lock of the core (not held) and has it back held: a failed login, the commonest, is
    // settled and the next one taken under one lock.
    int Attempt(const LoginSchedule::Entry& entry, NetworkGuard* guard,
                std::unique_lock<std::mutex>* held = nullptr);
    int Finish(const LoginSchedule::Entry& entry, int result, qint64 startedMs,
               std::unique_lock<std::mutex>* held = nullptr);
    // Logins at once the due work needs now. Under the core's lock.
    int PoolTarget(qint64 nowMs);
    // Wakes the scheduler when the schedule now has a device due before it planned to look; the
    // caller holds the core's lock.
    void NudgeScheduler(qint64 nowMs);
    // Calls idle workers, and makes new ones, for the devices available now, as many as the due work
    // needs; the caller holds the core's lock. Returns the idle workers called: the caller wakes
    // as many once it has let the lock go.
    int CallWorkers(int available, qint64 nowMs);
    // False when the system refused the thread.
    bool SpawnWorker(qint64 nowMs);
    void MarkDisconnected(int deviceId);
    void LogoutDevice(const ModuleMessage& msg);
    void ReplugDevice(int id, int oldHandle, int oldConfigHandle, int oldFac);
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

    // The schedule of waiting devices, the logins running and the devices that were online this
    // run; guarded by the lock of m_core, which the login workers share with the module.
    CMyThread* m_retryThread;
    std::shared_ptr<RetryCore> m_core;
    LoginSchedule m_schedule;
    std::unordered_map<int, InFlight> m_inFlight;
    std::vector<std::unordered_map<int, InFlight>::node_type> m_spareFlights;
    std::set<int> m_wasOnline;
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
