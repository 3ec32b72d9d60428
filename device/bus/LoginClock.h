// The clock the login scheduler and its workers go by: when a waiting device falls due, how long a
// login took, how long a worker waits for work. The program runs on the monotonic clock; a test
// hands the module a clock of its own that moves only when nobody can go on, so that twenty minutes
// of a site of thousands pass in the time their work takes.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

// What a waiter waits for, read under the lock it waits with; a reference to the caller's own
// test, never kept beyond the wait.
class LoginReady
{
public:
    template <class Ready>
    explicit LoginReady(const Ready& ready)
        : m_call([](const void* r) { return (*static_cast<const Ready*>(r))(); }), m_ready(&ready)
    {
    }
    bool operator()() const { return m_call(m_ready); }

private:
    bool (*m_call)(const void*);
    const void* m_ready;
};

class LoginClock
{
public:
    virtual ~LoginClock() = default;

    // Milliseconds on this clock.
    virtual qint64 NowMs() = 0;
    // One wait on `wake`, with `lock` held, until a wake-up comes or the clock reaches deadlineMs;
    // false when the deadline has passed. `ready` is what the waiter waits for.
    virtual bool WaitOnce(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                          qint64 deadlineMs, const LoginReady& ready) = 0;
    // Wakes one (or every) waiter of `wake`: the wake-ups of what waits on the clock go by it too.
    virtual void Wake(std::condition_variable& wake, bool all) = 0;

    // The monotonic clock of the system.
    static std::shared_ptr<LoginClock> Steady();
};
