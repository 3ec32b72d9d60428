// A FIFO in the place of a file, for tests of readers that must never wait on one. Should a reader
// still block in its open past the bound, the watch opens the FIFO's writing end and closes it
// again, which lets the blocked open return (and the read end at once): the test then fails on
// Released() instead of hanging the run.
#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoWatch
{
public:
    FifoWatch(const QString& path, std::chrono::milliseconds bound) : m_path(QFile::encodeName(path))
    {
        QFile::remove(path);
        m_made = mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread(
            [this, bound]
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_wake.wait_for(lock, bound, [this] { return m_done; }))
                    return;
                m_released = true;
                // Each pass lets one blocked open through; the reader may open again.
                while (!m_done)
                {
                    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                    m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
                }
            });
    }
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool Made() const { return m_made; }
    // Ends the watch; true when a reader had to be let through.
    bool Released()
    {
        Stop();
        return m_released;
    }

private:
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    QByteArray m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_released = false;
    std::thread m_thread;
};
