// The plugins' worker thread: runs one thread function once with its user pointer, without an event
// loop (record queries and other long calls that must not block the host's thread).
#pragma once

#include <QThread>

class CMyThread : public QThread
{
public:
    using ThreadFunc = int (*)(void* user);

    explicit CMyThread(QObject* parent = nullptr);
    ~CMyThread() override; // joins a thread function that still runs

    // Call before start().
    void SetThreadFunc(ThreadFunc func, void* user);
    static void Msleep(unsigned long ms);

protected:
    void run() override;

private:
    ThreadFunc m_func = nullptr;
    void* m_user = nullptr;
};
