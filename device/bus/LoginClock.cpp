/*
 * Runs the login clock on the steady clock, so a change of the system time does not move a
 * deadline.
 */
#include "device/bus/LoginClock.h"

#include <chrono>

namespace
{
class SteadyLoginClock final : public LoginClock
{
public:
    qint64 NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool WaitOnce(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, qint64 deadlineMs,
                  const LoginReady&) override
    {
        // Counted from the same epoch as NowMs, so a deadline of NowMs() + 500 ends the wait after
        // about half a second.
        const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
        // A spurious wake-up also gives true, and ready is not consulted, so the caller must test
        // its condition again.
        return wake.wait_until(lock, deadline) != std::cv_status::timeout;
    }
    void Wake(std::condition_variable& wake, bool all) override
    {
        if (all)
            wake.notify_all();
        else
            wake.notify_one();
    }
};
} // namespace

std::shared_ptr<LoginClock> LoginClock::Steady()
{
    static const std::shared_ptr<LoginClock> steady = std::make_shared<SteadyLoginClock>();
    return steady;
}
