/*
 * Files blocks of both kinds in one map under one id sequence; taking a block removes it, so a
 * second take of the same id gives null.
 */
#include "device/bus/ConfigBlockStore.h"

bool BorrowedBlock::Use(const std::function<bool(void* data)>& use)
{
    QMutexLocker lock(&m_mutex);
    // The lock stays held while the callback runs, so a callback that calls Use or Revoke on this
    // same block would deadlock.
    return m_data && use(m_data);
}

void BorrowedBlock::Revoke()
{
    QMutexLocker lock(&m_mutex);
    m_data = nullptr;
}

ConfigBlockStore* ConfigBlockStore::GetInstance()
{
    static ConfigBlockStore store;
    return &store;
}

int ConfigBlockStore::Put(const ConfigBlock& block)
{
    return block ? PutEntry(block) : 0;
}

int ConfigBlockStore::Put(const BorrowedRef& block)
{
    return block ? PutEntry(block) : 0;
}

int ConfigBlockStore::PutEntry(Entry entry)
{
    QMutexLocker lock(&m_mutex);
    if (++m_nextId <= 0)
        m_nextId = 1;
    m_blocks[m_nextId] = std::move(entry);
    return m_nextId;
}

template <typename T> T ConfigBlockStore::TakeAs(int id)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_blocks.find(id);
    // A block of the other kind stays stored, so the matching take can still fetch it.
    if (it == m_blocks.end() || !std::holds_alternative<T>(it->second))
        return nullptr;
    T block = std::get<T>(it->second);
    m_blocks.erase(it);
    return block;
}

ConfigBlock ConfigBlockStore::Take(int id)
{
    return TakeAs<ConfigBlock>(id);
}

BorrowedRef ConfigBlockStore::TakeBorrowed(int id)
{
    return TakeAs<BorrowedRef>(id);
}

size_t ConfigBlockStore::Count() const
{
    QMutexLocker lock(&m_mutex);
    return m_blocks.size();
}
