#include "device/bus/ConfigBlockStore.h"

ConfigBlockStore* ConfigBlockStore::GetInstance()
{
    static ConfigBlockStore store;
    return &store;
}

int ConfigBlockStore::Put(const ConfigBlock& block)
{
    if (!block)
        return 0;
    QMutexLocker lock(&m_mutex);
    if (++m_nextId <= 0)
        m_nextId = 1;
    m_blocks[m_nextId] = block;
    return m_nextId;
}

ConfigBlock ConfigBlockStore::Take(int id)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_blocks.find(id);
    if (it == m_blocks.end())
        return nullptr;
    ConfigBlock block = it->second;
    m_blocks.erase(it);
    return block;
}

size_t ConfigBlockStore::Count() const
{
    QMutexLocker lock(&m_mutex);
    return m_blocks.size();
}
