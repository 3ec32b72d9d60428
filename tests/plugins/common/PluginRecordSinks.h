// Collects what a record search hands back, for the plugin tests that search records.
#pragma once

#include "PluginTestHost.h"

struct QuerySink
{
    Waiter waiter;
    int calls = 0;
    int count = -2;
    std::vector<Record_File_Info> records;
};

inline void OnQuery(const Record_File_Info* records, int count, void* user)
{
    auto* s = static_cast<QuerySink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        ++s->calls;
        s->count = count;
        if (count > 0)
            s->records.assign(records, records + count);
        s->waiter.Notify(lock);
    }
}

// Starts a record query. The plugin refuses one while its worker is still handing over the previous
// result, so this retries until that worker is done (bounded).
inline bool StartQuery(PluginApi& api, const Record_Query_Cond& q, QuerySink* sink)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (api.Kavo_QueryRecrodFile(&q, OnQuery, sink) != 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
