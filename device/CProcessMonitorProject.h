// Plays one monitoring task in the live view: each window of the task is a live pane that
// cycles through the window's channels, showing each for its dwell time.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>

class XMLTask;
class XMLChannel;
class IMonitorProjectHandler;

class CProcessMonitorProject : public QThread
{
public:
    static constexpr int kPanes = 75;
    static constexpr unsigned long kTickMs = 1000;
    // Dwell of a pane whose channel cannot be told (its record shows nothing).
    static constexpr int kUnknownDwellSeconds = 10;

    explicit CProcessMonitorProject(IMonitorProjectHandler* handler);
    ~CProcessMonitorProject() override;

    // Takes a copy of the task; the next step restarts the tour (closing the panes first
    // when closeFirst is set).
    void SetProject(const XMLTask& task, bool closeFirst);
    void Start();
    // Stops the thread, closes the plan's panes and drops the task.
    void Stop();
    bool HasProject() const;

    // One step with the given clock (seconds since 1970); the thread calls it every second.
    void Step(qint64 now);

protected:
    void run() override;

private:
    void CloseTaskWindows();

    IMonitorProjectHandler* m_handler;
    // The task copy and the per-pane tables; guarded by m_mutex.
    mutable QMutex m_mutex;
    std::unique_ptr<XMLTask> m_task;
    qint64 m_lastChange[kPanes] = {};
    XMLChannel* m_current[kPanes] = {}; // points into m_task
    bool m_restart = false;
    bool m_closeFirst = false;
    std::atomic<bool> m_stop{false};
    QMutex m_sleepMutex;
    QWaitCondition m_sleep;
};
