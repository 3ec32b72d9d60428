/*
 * Runs a module's thread over a locked queue of records. PostToQueue appends from other threads,
 * run() swaps the whole queue out and passes the records one by one to Dispatch, which calls
 * HandleMessage or sorts them by kind. SendMessage numbers a request and files it as pending
 * before posting it; a response with the same number takes it out again and reaches HandleResponse
 * together with it. Queue, pending map and saved map each have their own lock, and none is held
 * while a handler runs, so handlers may post and send freely.
 */
#include "device/bus/CProcessBase.h"

#include "core/TsanAnnotations.h"

#include "device/bus/DeviceLog.h"

Q_LOGGING_CATEGORY(lcDevice, "vistrel.device")

CProcessBase::CProcessBase(CProcessBase* peer, bool dispatchAll) : m_peer(peer), m_dispatchAll(dispatchAll)
{
}

CProcessBase::~CProcessBase()
{
    if (isRunning())
    {
        // A module must be stopped by its owner first; never destroy a running thread.
        qCCritical(lcDevice) << "module destroyed while running; stopping it now";
        // Inside a destructor this virtual call reaches CProcessBase::Stop and not an override,
        // because the derived part is already gone. Without an argument it waits with no time
        // limit.
        Stop();
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pending.clear();
    }
    {
        QMutexLocker lock(&m_savedMutex);
        m_saved.clear();
    }
}

void CProcessBase::Start(QThread::Priority priority)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_accepting = true;
    }
    // Has to be cleared before the thread starts, or run() would leave at its first loop check
    // after an earlier Stop. This is what lets a stopped module be started again.
    m_stop.store(false);
    start(priority);
}

bool CProcessBase::Stop(unsigned long timeoutMs)
{
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_accepting = false;
        // Set under the queue lock, because the sleeping thread tests it under the same lock. Set
        // outside, it could fall between that test and the sleep, and the wake-up would be lost.
        m_stop.store(true);
        dropped = m_queue.size();
        m_queue.clear();
    }
    m_queueWake.notify_all();
    if (dropped)
        qCDebug(lcDevice) << "module stopped with" << dropped << "records unprocessed";
    if (!isRunning())
        return true;
    // QThread cannot wait for itself, so a Stop from the module's own thread gives false; the flag
    // is set all the same, and run() ends after the current handler.
    const bool ended = wait(timeoutMs == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                   : QDeadlineTimer(qint64(timeoutMs)));
    if (!ended)
        qCWarning(lcDevice) << "module thread did not end within" << timeoutMs << "ms";
    return ended;
}

int CProcessBase::HandleMessage(const ModuleMessage&)
{
    return 0;
}

int CProcessBase::HandleRequest(const ModuleMessage&)
{
    return 0;
}

int CProcessBase::HandleNotify(const ModuleMessage&)
{
    return 0;
}

int CProcessBase::HandleResponse(const ModuleMessage&, const ModuleMessage&)
{
    return 0;
}

int CProcessBase::PostToQueue(const ModuleMessage& msg)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (!m_accepting)
        {
            qCDebug(lcDevice) << "record" << msg.msg.nCode << "for module" << msg.nDstModule
                              << "dropped: the module has stopped";
            return -1;
        }
        m_queue.push_back(msg);
        // Taking the idle mark away here means that a burst causes one wake-up: of three posts to
        // a sleeping module, the first sees true and notifies, and the next two see false unless
        // the thread has gone idle again.
        wake = m_idle;
        m_idle = false;
    }
    if (wake)
        m_queueWake.notify_one();
    return 0;
}

int CProcessBase::SendMessage(ModuleMessage& msg, CProcessBase* target)
{
    if (!target)
        target = m_peer;
    if (!target)
        return -1;
    if (msg.msg.nKind == MSG_KIND_REQUEST)
    {
        msg.msg.nSeq = NextSequence();
        QMutexLocker lock(&m_pendingMutex);
        // Filed before the post, since the target may answer from its own thread before
        // PostToQueue has even returned.
        m_pending[msg.msg.nSeq] = msg;
    }
    target->PostToQueue(msg);
    return 0;
}

void CProcessBase::MakeResponse(const ModuleMessage& request, ModuleMessage& out, int result)
{
    // Copies the whole command, sequence number included; that number is how the requester finds
    // its pending entry.
    out.msg = request.msg;
    out.msg.nKind = MSG_KIND_RESPONSE;
    out.msg.nResult = result;
    out.nSrcModule = request.nDstModule;
    out.nDstModule = request.nSrcModule;
}

int CProcessBase::SaveRequest(const ModuleMessage& msg)
{
    // Counted before use, so the first key is 1.
    const int key = ++m_saveKey;
    QMutexLocker lock(&m_savedMutex);
    m_saved[key] = msg;
    return key;
}

int CProcessBase::TakePendingRequest(int seq, ModuleMessage& out)
{
    QMutexLocker lock(&m_pendingMutex);
    auto it = m_pending.find(seq);
    if (it == m_pending.end())
        return -1;
    out = it->second;
    // Erased once taken, so a second response with the same number finds nothing and is dropped.
    m_pending.erase(it);
    return 0;
}

int CProcessBase::TakeSavedRequest(int key, ModuleMessage& out)
{
    QMutexLocker lock(&m_savedMutex);
    auto it = m_saved.find(key);
    if (it == m_saved.end())
        return -1;
    out = it->second;
    m_saved.erase(it);
    return 0;
}

int CProcessBase::NextSequence()
{
    return ++m_seq;
}

size_t CProcessBase::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // run() swaps the queue out and sets m_inBatch under this same lock, so a record on its way
    // from queue to batch is neither missed nor counted twice.
    return m_queue.size() + m_inBatch.load();
}

size_t CProcessBase::PendingCount() const
{
    QMutexLocker lock(&m_pendingMutex);
    return m_pending.size();
}

size_t CProcessBase::SavedCount() const
{
    QMutexLocker lock(&m_savedMutex);
    return m_saved.size();
}

bool CProcessBase::ProcessOne()
{
    ModuleMessage msg;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty())
            return false;
        msg = m_queue.front();
        m_queue.pop_front();
    }
    // Called after the lock is released, so the handler can post to this same module.
    Dispatch(msg);
    return true;
}

void CProcessBase::Dispatch(const ModuleMessage& msg)
{
    if (m_dispatchAll)
        HandleMessage(msg);
    else
        DispatchByKind(msg);
}

void CProcessBase::DispatchByKind(const ModuleMessage& msg)
{
    switch (msg.msg.nKind)
    {
    case MSG_KIND_REQUEST:
    {
        const int r = HandleRequest(msg);
        // A handler that returns 0 gets no automatic answer; any other value is sent back as
        // nResult. The answer goes to the peer, with the module numbers swapped, and not straight
        // to the sender.
        if (r != 0 && m_peer)
        {
            ModuleMessage response;
            MakeResponse(msg, response, r);
            m_peer->PostToQueue(response);
        }
        break;
    }
    case MSG_KIND_RESPONSE:
    {
        ModuleMessage request;
        if (TakePendingRequest(msg.msg.nSeq, request) == 0)
            HandleResponse(msg, request);
        break;
    }
    case MSG_KIND_NOTIFY:
        HandleNotify(msg);
        break;
    default:
        break;
    }
}

void CProcessBase::run()
{
    const ThreadEndMark endMark(this);
    // The thread takes what has queued up in one go, so that posters and the thread meet on the
    // lock once per batch rather than once per record. A stop discards the rest of a batch, as it
    // discards what is queued.
    std::deque<ModuleMessage> batch;
    while (!m_stop.load())
    {
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            if (m_queue.empty() && !m_stop.load())
            {
                // Idle: a module has no duty of its own, so it sleeps until a post or a stop wakes it.
                m_idle = true;
                WaitCounted(
                    m_queueWake, lock,
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(WakeCount::kRestWaitMs),
                    [this] { return !m_queue.empty() || m_stop.load(); }, m_wakes);
                m_idle = false;
            }
            // The batch is empty at this point, so the swap leaves an empty queue behind: with
            // five records queued, the thread takes five and posters start again from none.
            batch.swap(m_queue);
            m_inBatch = batch.size();
        }
        while (!batch.empty() && !m_stop.load())
        {
            Dispatch(batch.front());
            batch.pop_front();
            --m_inBatch;
        }
        batch.clear();
        m_inBatch = 0;
    }
}
