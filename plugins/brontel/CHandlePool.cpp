/*
 * Translates between plugin handles and SDK handles with a slot table and two maps, one for each
 * direction. Allocate takes a slot and then fills both maps; Release clears the maps first and
 * frees the slot last, so a number is not handed out again while an old entry still names it. Each
 * table has its own mutex and no method holds two at once, so there is no lock order to keep.
 */
#include "CHandlePool.h"

#include "BrontelLog.h"

CHandlePool::CHandlePool() : m_used(kSize, 0)
{
}

int CHandlePool::Allocate(Kind kind, int sdkHandle)
{
    int handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        for (int i = 0; i < kSize; ++i)
            if (!m_used[i])
            {
                m_used[i] = 1;
                handle = kFirst + i;
                break;
            }
    }
    if (!handle)
    {
        qCDebug(lcBrontel, "freeport error-------------\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_sdkMutex);
        m_toPlugin[{kind, sdkHandle}] = handle;
    }
    {
        std::lock_guard<std::mutex> lock(m_pluginMutex);
        m_toSdk[handle] = {kind, sdkHandle};
    }
    return handle;
}

void CHandlePool::Release(int pluginHandle)
{
    // Keeps the index into m_used in range, and makes releasing 0 do nothing.
    if (pluginHandle < kFirst || pluginHandle >= kFirst + kSize)
        return;
    std::pair<Kind, int> sdk;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_pluginMutex);
        auto it = m_toSdk.find(pluginHandle);
        if (it != m_toSdk.end())
        {
            sdk = it->second;
            found = true;
            m_toSdk.erase(it);
        }
    }
    if (found)
    {
        std::lock_guard<std::mutex> lock(m_sdkMutex);
        auto it = m_toPlugin.find(sdk);
        // The SDK may have reused its handle for a newer allocation, whose entry must stay.
        if (it != m_toPlugin.end() && it->second == pluginHandle)
            m_toPlugin.erase(it);
    }
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_used[pluginHandle - kFirst] = 0;
}

bool CHandlePool::ToSdk(int pluginHandle, Kind kind, int* sdkHandle) const
{
    std::lock_guard<std::mutex> lock(m_pluginMutex);
    auto it = m_toSdk.find(pluginHandle);
    if (it == m_toSdk.end() || it->second.first != kind)
        return false;
    *sdkHandle = it->second.second;
    return true;
}

int CHandlePool::ToPlugin(Kind kind, int sdkHandle) const
{
    std::lock_guard<std::mutex> lock(m_sdkMutex);
    auto it = m_toPlugin.find({kind, sdkHandle});
    return it == m_toPlugin.end() ? 0 : it->second;
}

int CHandlePool::InUse() const
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    int n = 0;
    for (int v : m_used)
        n += v != 0;
    return n;
}
