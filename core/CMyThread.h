// The generic worker thread: runs one plain function with one user pointer. Owners poll a
// stop flag of their own (or StopRequested()) inside the function and wait before destroying.
#pragma once

#include <QThread>
#include <atomic>

class CMyThread : public QThread
{
    Q_OBJECT

public:
    using ThreadFunc = int (*)(void* user);

    // How long the destructor waits for a function that is still running.
    static constexpr unsigned long kDestroyWaitMs = 10000;

    explicit CMyThread(QObject* parent = nullptr);
    // A worker still running is asked to stop and waited for (bounded) before it goes.
    ~CMyThread() override;

    void SetThreadFunc(ThreadFunc func, void* user);

    // Cooperative stop: the function may poll StopRequested(); cleared by each start.
    void RequestStop();
    bool StopRequested() const { return m_stopRequested.load(); }
    // Requests the stop and waits up to timeoutMs; true when the thread is no longer running.
    bool StopAndWait(unsigned long timeoutMs);

    static void Msleep(unsigned long ms);

protected:
    void run() override;

private:
    ThreadFunc m_func = nullptr;
    void* m_user = nullptr;
    std::atomic<bool> m_stopRequested{false};
};
