// The live-pane side of the monitoring-plan runner: reads the live pane records of the
// application context and opens and closes video through the live-view handle's operations,
// which the live view hands in as functions. Owns the one runner.
#pragma once

#include "CProcessMonitorProject.h"
#include "IMonitorProjectHandler.h"

#include <QList>

#include <functional>

class CProjectCommandHandler : public IMonitorProjectHandler
{
public:
    // OpenVideo (device, channel, stream, pane, purpose, follows-layout flag).
    using OpenVideoFn = std::function<void(int, int, int, int, int, int)>;
    // CloseVideoByWnd (pane, purpose, reused: the plan takes the pane for its tour).
    using CloseVideoFn = std::function<void(int, int, bool)>;

    // Purpose of the panes the runner uses.
    static constexpr int kPlanPurpose = 3;

    static CProjectCommandHandler* GetInstance();
    static void ReleaseInstance();

    CProjectCommandHandler();
    ~CProjectCommandHandler() override;

    // Both are called on the runner's thread: they may only post records (or queued signals),
    // never touch a widget.
    void SetLiveOperations(OpenVideoFn open, CloseVideoFn close);
    CProcessMonitorProject* Runner() { return &m_runner; }

    // Runs the task as the running plan: the live view's tour list shows its toggle on, and the
    // next start restarts it. closeFirst empties the task's windows first; a restart passes false
    // to keep the panes it reopened. GUI thread.
    void StartTask(const XMLTask& task, bool closeFirst);
    // Stops the running plan; none runs afterwards. GUI thread.
    void StopTask();
    // The plan's purpose for those of the panes that lie within the task's windows and show one
    // of their window's channels: a restart reopens the panes of the last run without their
    // purpose, and a pane the plan does not own is one its runner leaves alone.
    static void TakeTourPanes(const XMLTask& task, const QList<int>& panes);

    bool IsPaneBusy(int pane) override;
    void CloseWindows(int count) override;
    QString GetWindowChannelKey(int pane) override;
    int OpenChannel(const XMLChannel& channel, int pane) override;
    void CloseIfOther(int device, int channel, int pane) override;

private:
    OpenVideoFn m_open;
    CloseVideoFn m_close;
    CProcessMonitorProject m_runner; // last: stopped before the functions go
};
