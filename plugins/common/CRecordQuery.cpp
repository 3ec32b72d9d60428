/*
 * Start stores the condition and callback and launches Worker, which passes the condition to the
 * runner; Report forwards results to that stored callback.
 */
#include "CRecordQuery.h"

#include <QDeadlineTimer>

#include <cstring>
#include <utility>

CRecordQuery::CRecordQuery(Runner run) : m_run(std::move(run))
{
}

int CRecordQuery::Start(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user)
{
    if (!cond)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_busy)
        return -1;
    if (m_thread)
        m_thread->wait(QDeadlineTimer(5000)); // the last worker has reported and is only ending
    else
        m_thread = std::make_unique<CMyThread>();
    memcpy(&m_cond, cond, sizeof m_cond);
    m_callback = callback;
    m_user = user;
    // Set before the thread starts, so a quick Worker cannot clear the flag first and leave it
    // stuck at true.
    m_busy = true;
    m_thread->SetThreadFunc(&CRecordQuery::Worker, this);
    m_thread->start(QThread::InheritPriority);
    return 0;
}

void CRecordQuery::Report(const Record_File_Info* results, int count) const
{
    if (m_callback)
        m_callback(results, count, m_user);
}

void CRecordQuery::Wait(int ms)
{
    // Returns at once if no search was ever started; a timeout is not reported.
    if (m_thread)
        m_thread->wait(QDeadlineTimer(ms));
}

int CRecordQuery::Worker(void* arg)
{
    auto* self = static_cast<CRecordQuery*>(arg);
    Record_Query_Cond cond;
    memcpy(&cond, &self->m_cond, sizeof cond);
    self->m_run(cond);
    // Cleared only after the runner returns, because Start may then overwrite the callback and
    // user pointer that Report reads.
    self->m_busy = false;
    return 0;
}
