#include "SimWorker.h"

#include <chrono>

namespace simdev
{

SimWorker::SimWorker(Body body) : m_body(std::move(body))
{
}

SimWorker::~SimWorker()
{
    Stop();
}

void SimWorker::Start()
{
    m_thread = std::thread([this] { m_body(*this); });
}

void SimWorker::Stop()
{
    m_stop = true;
    Wake();
    // A body that stops its own worker (from inside a sink) cannot join itself; the hub keeps such a
    // worker until another thread joins it.
    if (m_thread.joinable() && !OnOwnThread())
        m_thread.join();
}

bool SimWorker::WaitFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                  [this] { return m_woken || m_stop.load(); });
    m_woken = false;
    return !m_stop.load();
}

void SimWorker::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_all();
}

} // namespace simdev
