// A plugin's record search: one at a time, on a worker thread of its own, so the host's thread never
// waits on the device. A new search is refused while the last one has not handed over its results.
#pragma once

#include "CMyThread.h"
#include "Kavo.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CRecordQuery
{
public:
    using Runner = std::function<void(const Record_Query_Cond&)>;

    explicit CRecordQuery(Runner run);

    // 0 when the search was started, -1 when there is no condition or a search still runs.
    int Start(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user);
    bool HasCallback() const { return m_callback != nullptr; }
    // Hands the results to the caller's callback, if it gave one (on the worker thread).
    void Report(const Record_File_Info* results, int count) const;
    // Waits, bounded, for the worker to end; called before what the runner uses goes away.
    void Wait(int ms);

private:
    static int Worker(void* arg);

    Runner m_run;
    std::mutex m_mutex; // guards the start of the worker and its callback values
    std::unique_ptr<CMyThread> m_thread;
    std::atomic<bool> m_busy{false};
    Record_Query_Cond m_cond{};
    RecordQueryCallback m_callback = nullptr;
    void* m_user = nullptr;
};
