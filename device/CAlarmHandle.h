// Takes the device alarms that reach the user interface off the message pump, looks up the
// alarm linkage of each on a thread of its own and writes the linkage and notice records
// straight into the application context's user-interface queue.
#pragma once

#include "core/WakeCount.h"
#include "device/bus/AppMessage.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>

class CAlarmHandle : public QThread
{
public:
    static CAlarmHandle* GetInstance();
    static void ReleaseInstance();

    CAlarmHandle();
    ~CAlarmHandle() override;

    virtual void StartThread(QThread::Priority priority = QThread::InheritPriority);
    // Drops what is queued, stops the thread and waits up to timeoutMs (-1: without limit).
    virtual bool StopThread(int timeoutMs);

    // Queues one UI_DEVICE_ALARM record; called on the message pump's thread.
    void PushAlarm(const AppMessage& msg);
    void ProcessAlarm(const AppMessage& msg);
    void DoAlarmLink(int device, int channel, int type, int status, int time);
    size_t QueuedCount() const;
    // Why the thread woke from its waits for an alarm.
    WakeCount::Counts Wakes() const { return m_wakes.Read(); }

protected:
    void run() override;

private:
    void PostNotice(int device, int channel, int type, int status, int time);

    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex; // guards m_queue
    QWaitCondition m_wake;
    std::deque<AppMessage> m_queue;
    WakeCount m_wakes;
};
