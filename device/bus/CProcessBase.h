// Thread base of the hub and of every module of the command bus: a locked queue of command
// records, the map of requests this module sent and still waits for, and the map of requests
// it put aside while a sub-request runs. Handlers run only on the module's own thread.
#pragma once

#include "core/WakeCount.h"
#include "device/bus/AppMessage.h"

#include <QMutex>
#include <QThread>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

class CProcessBase : public QThread
{
public:
    // peer: the module that SendMessage reaches without a target (the hub for every module).
    // dispatchAll: every record goes to HandleMessage unexamined (the hub).
    CProcessBase(CProcessBase* peer, bool dispatchAll);
    ~CProcessBase() override;

    CProcessBase(const CProcessBase&) = delete;
    CProcessBase& operator=(const CProcessBase&) = delete;

    virtual void Start(QThread::Priority priority = QThread::InheritPriority);
    // Sets the stop flag, refuses further records and joins the thread within timeoutMs.
    // Records still queued are discarded. Returns false when the thread did not end in time.
    virtual bool Stop(unsigned long timeoutMs = ULONG_MAX);

    virtual int HandleMessage(const ModuleMessage& msg);
    virtual int HandleRequest(const ModuleMessage& msg);
    virtual int HandleNotify(const ModuleMessage& msg);
    virtual int HandleResponse(const ModuleMessage& response, const ModuleMessage& request);

    // Called on the receiving module from any thread. A module that has been stopped drops
    // the record (with a log line) and returns -1.
    int PostToQueue(const ModuleMessage& msg);
    // A request (nKind 0) gets the next sequence number and is kept in the pending map
    // before it is posted. target null means the peer; with neither, returns -1.
    int SendMessage(ModuleMessage& msg, CProcessBase* target = nullptr);
    static void MakeResponse(const ModuleMessage& request, ModuleMessage& out, int result);
    int SaveRequest(const ModuleMessage& msg);
    int TakePendingRequest(int seq, ModuleMessage& out);
    int TakeSavedRequest(int key, ModuleMessage& out);
    int NextSequence();

    CProcessBase* Peer() const { return m_peer; }
    bool IsStopping() const { return m_stop.load(); }
    // Records posted and not yet handled: those queued and those of the batch the thread is working
    // through.
    size_t QueuedCount() const;
    size_t PendingCount() const;
    size_t SavedCount() const;
    // Why the module's thread woke from its idle waits.
    WakeCount::Counts Wakes() const { return m_wakes.Read(); }

    // Processes the oldest queued record on the calling thread; false when the queue was
    // empty. The run loop uses it; tests may drive a module that was never started with it.
    bool ProcessOne();

protected:
    void run() override;
    // Handles a record by its kind as the module base does (request, response, notify).
    void DispatchByKind(const ModuleMessage& msg);
    // Handles one record as the run loop does.
    void Dispatch(const ModuleMessage& msg);

    std::atomic<bool> m_stop{false};

private:
    CProcessBase* m_peer;
    bool m_dispatchAll;

    // Message queue; m_queueMutex guards m_queue, m_accepting and m_idle. A poster wakes the
    // thread only when it sleeps, after letting go of the lock.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueWake;
    std::deque<ModuleMessage> m_queue;
    bool m_accepting = true;
    bool m_idle = false;
    std::atomic<size_t> m_inBatch{0}; // records taken by the thread and not yet handled
    WakeCount m_wakes;

    // Requests sent and waiting for their response; guarded by m_pendingMutex.
    mutable QMutex m_pendingMutex;
    std::map<int, ModuleMessage> m_pending;
    std::atomic<int> m_seq{0};

    // Requests put aside while a sub-request runs; guarded by m_savedMutex.
    mutable QMutex m_savedMutex;
    std::map<int, ModuleMessage> m_saved;
    std::atomic<int> m_saveKey{0};
};
