// The download queue of the playback page: one row per download task, one download at a time.
// A one-second timer starts the next waiting task while none runs; it runs only while a task
// waits, so that an idle queue wakes nobody. Progress and states of the running download come back
// from the playback window, and the operator stops, resumes and removes tasks. The queue owns its
// tasks. GUI thread only.
#pragma once

#include "ui/playback/PlaybackTypes.h"
#include "widgets/CMyCtrlList.h"

#include <QMutex>
#include <QString>

#include <map>

class CDownloadListItem;
struct DEVICE_INFO;

class CDownloadList : public CMyCtrlList
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kFinished = 10000; // progress value of a download that has all its data
    // A task whose start the device refuses this many times in a row fails with the reason
    // instead of waiting for a start that keeps being refused.
    static constexpr int kStartTries = 3;

    explicit CDownloadList(QWidget* parent = nullptr);
    ~CDownloadList() override;

    // Takes the task over; a task without a row (device unknown, no file) stays registered and
    // never runs.
    bool AddTask(Download_Task_Info* task);
    void ReportProgress(ulong playId, int value);
    // A state from outside for the task with this play id (the answer to its start, a failure);
    // the text is the reason of a refusal or failure and is shown with a failed task.
    void SetTaskStatus(ulong playId, int state, const QString& text);
    // Starts the first waiting task that may run now; the timer calls it while none runs.
    void StartNextTask();

    // The task shown in a row, or null.
    const Download_Task_Info* TaskOfRow(int row) const;
    CDownloadListItem* Row(int row) const;
    bool IsBusy() const { return m_busy; }
    // The timer runs (a task waits, or did at the last tick).
    bool IsTicking() const { return m_timerId != 0; }
    int ActiveRow() const { return m_activeRow; }

    // The file name of a by-file download: plugin key, device name, channel, start and extension.
    static QString TargetName(const DEVICE_INFO& device, int channel, const Record_File_Info& first,
                              int recordFormat);
    // A display name fit for a file name: as FileNameSafe makes it, and leading dots become "_".
    static QString SafeFileName(const QString& name);
    static QString DisplayName(const DEVICE_INFO& device);

signals:
    void sig_downLoadPose(ulong playId, int value);

public slots:
    void slot_DownLoadPose(ulong playId, int value);
    void slot_itemPause(bool paused, CDownloadListItem* item);
    void slot_itemRemoved(CDownloadListItem* item);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CDownloadListItem* InsertItem(int taskId, const QString& camera, qint64 start, qint64 end);
    Download_Task_Info* TaskOfRowLocked(int row) const;
    bool StartTaskLocked(Download_Task_Info* task, int row);
    void StopTaskLocked(Download_Task_Info* task);
    // A task waiting: sets the timer going when it rests.
    void SetRowStateLocked(int row, int state);
    void RunTimer();
    bool AnyWaitingLocked() const;
    // "Failed: <reason>" with the reason as the row's tooltip; the plain failed text without one.
    void FailRowLocked(int row, const QString& reason);
    // Finished when the download left its data on the disk, failed with the reason otherwise.
    void FinishRowLocked(int row, const Download_Task_Info& task);
    void RemoveRow(int row);

    std::map<int, Download_Task_Info*> m_tasks; // by task id, owned
    mutable QMutex m_mutex;                     // guards m_tasks, m_busy, m_activeRow and the rows
    bool m_busy = false;
    int m_timerId = 0;
    int m_activeRow = -1;
};
