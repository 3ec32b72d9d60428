/*
 * Keeps four maps keyed by request id: query conditions, query results, series entries and net
 * entries. The first two share a mutex and the others have one each, so work on one kind does not
 * wait for another. No method holds two of the locks, which rules out a lock-order deadlock
 * between them. Each call is atomic by itself, but a get followed by a set is not, so a caller
 * that changes an entry that way can overwrite a change made in between.
 */
#include "CPlaybackRegistry.h"

CPlaybackRegistry* CPlaybackRegistry::GetInstance()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static CPlaybackRegistry instance;
    return &instance;
}

int CPlaybackRegistry::SetSession(int id, const Record_Query_Cond& cond)
{
    QMutexLocker lock(&m_queryMutex);
    // An id already present is replaced, not refused; the other Set methods that store a whole
    // entry do the same.
    m_conditions[id] = cond;
    return 0;
}

int CPlaybackRegistry::GetSession(int id, Record_Query_Cond& out)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_conditions.find(id);
    if (it == m_conditions.end())
        return -1;
    out = it->second;
    return 0;
}

// Reports 0 even for an unknown id, unlike EraseTask. The results stored under the same id are not
// touched.
int CPlaybackRegistry::EraseSession(int id)
{
    QMutexLocker lock(&m_queryMutex);
    m_conditions.erase(id);
    return 0;
}

// Changes the one field inside the lock, so the rest of the condition cannot be overwritten by an
// older copy. An unknown id gives -1 and creates nothing.
int CPlaybackRegistry::SetSessionField(int id, int startTime)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_conditions.find(id);
    if (it == m_conditions.end())
        return -1;
    it->second.startTime = startTime;
    return 0;
}

int CPlaybackRegistry::SetTask(int id, const RZ_Record_Result_Info& result)
{
    QMutexLocker lock(&m_queryMutex);
    m_results[id] = result;
    return 0;
}

int CPlaybackRegistry::GetTask(int id, RZ_Record_Result_Info& out)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_results.find(id);
    if (it == m_results.end())
        return -1;
    out = it->second;
    return 0;
}

int CPlaybackRegistry::EraseTask(int id)
{
    QMutexLocker lock(&m_queryMutex);
    return m_results.erase(id) ? 0 : -1;
}

// A result is matched by its first entry alone, so it counts as belonging to one device channel.
// The map runs in id order: if ids 4 and 9 both match, the result of 4 is returned.
bool CPlaybackRegistry::FindTaskFor(int devId, int channel, RZ_Record_Result_Info& out)
{
    QMutexLocker lock(&m_queryMutex);
    for (const auto& [id, result] : m_results)
    {
        // Empty results are skipped because first() needs at least one entry.
        if (result.totalCount <= 0 || result.entries.isEmpty())
            continue;
        const Record_File_Info& first = result.entries.first();
        if (first.deviceId == devId && first.channel == channel)
        {
            out = result;
            return true;
        }
    }
    return false;
}

bool CPlaybackRegistry::HasTaskFor(int devId, int channel)
{
    RZ_Record_Result_Info unused;
    // No lock is taken here: FindTaskFor locks the same non-recursive mutex, and holding it
    // already would deadlock.
    return FindTaskFor(devId, channel, unused);
}

int CPlaybackRegistry::SetSeriesPlayInfo(int id, const Series_Play_Info_t& info)
{
    QMutexLocker lock(&m_seriesMutex);
    m_series[id] = info;
    return 0;
}

// Sets the decode type in place under the lock; an entry must already be stored, otherwise the
// answer is -1.
int CPlaybackRegistry::SetItemField(int id, int decodeType)
{
    QMutexLocker lock(&m_seriesMutex);
    auto it = m_series.find(id);
    if (it == m_series.end())
        return -1;
    it->second.decodeType = decodeType;
    return 0;
}

// On a miss the output keeps what the caller had in it, so the return value must be checked first.
// FindNetPlayInfo works the same way.
bool CPlaybackRegistry::FindSeriesPlayInfo(int id, Series_Play_Info_t& out)
{
    QMutexLocker lock(&m_seriesMutex);
    auto it = m_series.find(id);
    if (it == m_series.end())
        return false;
    out = it->second;
    return true;
}

int CPlaybackRegistry::EraseSeriesPlayInfo(int id)
{
    QMutexLocker lock(&m_seriesMutex);
    return m_series.erase(id) ? 0 : -1;
}

int CPlaybackRegistry::SetNetPlayInfo(int id, const NetPlayInfo& info)
{
    QMutexLocker lock(&m_netMutex);
    m_net[id] = info;
    return 0;
}

bool CPlaybackRegistry::FindNetPlayInfo(int id, NetPlayInfo& out)
{
    QMutexLocker lock(&m_netMutex);
    auto it = m_net.find(id);
    if (it == m_net.end())
        return false;
    out = it->second;
    return true;
}

// Gives -1 when there was nothing to erase, so a second erase of the same id can be told from the
// first.
int CPlaybackRegistry::EraseNetPlayInfo(int id)
{
    QMutexLocker lock(&m_netMutex);
    return m_net.erase(id) ? 0 : -1;
}
