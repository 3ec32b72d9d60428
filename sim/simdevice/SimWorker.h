// A thread of the simulated devices (a live stream, a playback, a download or a talk session):
// runs one body until it returns or Stop is called; Stop joins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace simdev
{

class SimWorker
{
public:
    using Body = std::function<void(SimWorker& self)>;

    explicit SimWorker(Body body);
    ~SimWorker(); // stops and joins
    SimWorker(const SimWorker&) = delete;
    SimWorker& operator=(const SimWorker&) = delete;

    void Start();
    void Stop(); // joins; from the worker's own thread it only asks the body to end
    bool OnOwnThread() const { return m_thread.get_id() == std::this_thread::get_id(); }
    bool Stopping() const { return m_stop.load(); }
    // Waits up to `ms` (or until Stop / Wake); returns false once the worker is stopping.
    bool WaitFor(int ms);
    void Wake();

private:
    Body m_body;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards m_woken for the waits
    std::condition_variable m_cv;
    bool m_woken = false;
};

} // namespace simdev
