// Blocks that a page hands to the configuration module with a request (remote configuration,
// decoder digital channels). The record carries the block's id instead of its address.
// A ConfigBlock is owned and shared, so it stays alive while the module reads or writes it even
// when the page that asked is gone before the answer comes back. A BorrowedBlock stands for memory
// the caller keeps (of a size only the caller and the plugin know): the module reaches it only
// through Use, and the caller revokes it before the memory may go away.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <functional>
#include <map>
#include <memory>
#include <variant>

using ConfigBlock = std::shared_ptr<QByteArray>;

class BorrowedBlock
{
public:
    explicit BorrowedBlock(void* data) : m_data(data) {}
    BorrowedBlock(const BorrowedBlock&) = delete;
    BorrowedBlock& operator=(const BorrowedBlock&) = delete;

    // Runs use on the memory under the block's lock, so the caller's Revoke waits for it to end;
    // false without running it once the memory was revoked.
    bool Use(const std::function<bool(void* data)>& use);
    // After this returns no use runs or begins; waits for a use in progress.
    void Revoke();

private:
    QMutex m_mutex; // guards m_data and every use of the memory it points at
    void* m_data;
};
using BorrowedRef = std::shared_ptr<BorrowedBlock>;

class ConfigBlockStore
{
public:
    static ConfigBlockStore* GetInstance();

    // Keep the block until it is taken; return its id (never 0). A null block gives 0.
    int Put(const ConfigBlock& block);
    int Put(const BorrowedRef& block);
    // Hand the block out and forget it; null for an unknown id, 0, or a block of the other kind.
    ConfigBlock Take(int id);
    BorrowedRef TakeBorrowed(int id);
    size_t Count() const;

private:
    using Entry = std::variant<ConfigBlock, BorrowedRef>;
    int PutEntry(Entry entry);
    template <typename T> T TakeAs(int id);

    mutable QMutex m_mutex; // guards m_blocks and m_nextId
    std::map<int, Entry> m_blocks;
    int m_nextId = 0;
};
