// Blocks that a page hands to the configuration module with a request (remote configuration,
// decoder digital channels). The record carries the block's id instead of its address, and
// the block is shared, so it stays alive while the module reads or writes it even when the
// page that asked is gone before the answer comes back.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <map>
#include <memory>

using ConfigBlock = std::shared_ptr<QByteArray>;

class ConfigBlockStore
{
public:
    static ConfigBlockStore* GetInstance();

    // Keeps the block until it is taken; returns its id (never 0). A null block gives 0.
    int Put(const ConfigBlock& block);
    // Hands the block out and forgets it; null for an unknown id or 0.
    ConfigBlock Take(int id);
    size_t Count() const;

private:
    mutable QMutex m_mutex; // guards m_blocks and m_nextId
    std::map<int, ConfigBlock> m_blocks;
    int m_nextId = 0;
};
