// Process-wide id source for queued messages, saved requests, alarm details and notices.
// Ids start at 1 so that 0 can mean "no id" in every record that carries one.
#pragma once

#include <QtGlobal>
#include <atomic>

class AtomicCounter
{
public:
    AtomicCounter() = default;
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // Adds one and returns the new value; lock-free, safe from any thread.
    qint32 Increment() { return m_value.fetch_add(1, std::memory_order_relaxed) + 1; }
    qint32 Value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<qint32> m_value{0};
};
