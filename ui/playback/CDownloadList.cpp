/*
 * Keeps a queue of downloads, one row per task, and runs one at a time. A timer tick takes the
 * topmost waiting task whose device is logged in and which PaneShows does not hold back, and has
 * the playback handle start it; progress and state reports come back and are matched by play id.
 * m_busy and m_activeRow mark the running task, and clearing both frees the queue. m_mutex guards
 * the tasks, their states and these two, and methods named Locked expect the caller to hold it.
 */
#include "ui/playback/CDownloadList.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CPlaybackHandle.h"
#include "media/MediaFileNames.h"
#include "ui/playback/CDownloadListItem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileInfoList>
#include <QTimerEvent>

#include <atomic>

namespace
{
// Task ids for the whole program; the first is 1.
std::atomic<int> g_taskCounter{0};

// "2024.03.01 09:00:00": fixed widths, so that the rows' times line up and read as times.
QString FieldsText(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

// The download folder of the settings, created with its parents when missing; false when it
// cannot be (no folder set, or a file or an unwritable folder on its path).
bool MakeDownloadFolder(QString& folder)
{
    folder = CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath;
    return !folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

// The download left data on the disk: its file, or for a time range a file in its folder written
// since it started.
bool DownloadWritten(const Download_Task_Info& task)
{
    if (task.kind == 2)
    {
        const QFileInfo file(task.target);
        return file.isFile() && file.size() > 0;
    }
    const QFileInfoList files = QDir(task.target).entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo& file : files)
    {
        // Times are compared in whole seconds, and the start second itself counts: with startedAt
        // 1000 a file changed at 1000 is looked at, while one changed at 999 ends the search.
        if (file.lastModified().toSecsSinceEpoch() < task.startedAt)
        {
            break; // newest first: the rest are older still
        }
        if (file.size() > 0)
        {
            return true;
        }
    }
    return false;
}

// The pane is read only while PaneMutex is held. StartNextTask calls this with m_mutex held, so
// the lock order is m_mutex, then PaneMutex; code that holds PaneMutex must not call a method here
// that takes m_mutex, or the two can deadlock.
bool PaneShows(int devId, int channel)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    const CPlayWndInfo* pane = context->FindPlaybackPane(devId, channel);
    return pane && pane->nPlayType == 2;
}
} // namespace

CDownloadList::CDownloadList(QWidget* parent) : CMyCtrlList(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The default connection type queues the call when ReportProgress runs in another thread, so
    // progress changes the rows only in this object's thread.
    connect(this, &CDownloadList::sig_downLoadPose, this, &CDownloadList::slot_DownLoadPose);
}

CDownloadList::~CDownloadList()
{
    if (m_timerId)
    {
        killTimer(m_timerId);
    }
    QMutexLocker lock(&m_mutex);
    for (auto& entry : m_tasks)
    {
        delete entry.second;
    }
    m_tasks.clear();
}

QString CDownloadList::DisplayName(const DEVICE_INFO& device)
{
    return DeviceDisplayName(device);
}

QString CDownloadList::SafeFileName(const QString& name)
{
    QString out = FileNameSafe(name);
    // A file of the name alone would be hidden.
    for (QChar& c : out)
    {
        if (c != QLatin1Char('.'))
        {
            break;
        }
        c = QLatin1Char('_');
    }
    return out;
}

// For DevFac 0, channel 0 and a start at 2024-03-01 09:00:00 local time, with format 0, the result
// is 00_, the device's record name, then _1_20240301_090000.h264. Channels count from 0 inside and
// from 1 in the name. A picture is .jpg whatever the format; .avi needs a format other than 0 and
// a DevFac other than 4.
QString CDownloadList::TargetName(const DEVICE_INFO& device, int channel, const Record_File_Info& first,
                                  int recordFormat)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(first.startTime);
    const QString stamp = QString::asprintf("%04d%02d%02d_%02d%02d%02d", start.date().year(),
                                            start.date().month(), start.date().day(), start.time().hour(),
                                            start.time().minute(), start.time().second());
    QString extension = QStringLiteral(".h264");
    if (first.picture)
    {
        extension = QStringLiteral(".jpg");
    }
    else if (recordFormat != 0 && device.DevFac != 4)
    {
        extension = QStringLiteral(".avi");
    }
    return QString::asprintf("%02d", device.DevFac) + QLatin1Char('_') +
           SafeFileName(DeviceRecordName(device)) + QLatin1Char('_') + QString::number(channel + 1) +
           QLatin1Char('_') + stamp + extension;
}

// False is returned only for a null task; on true the list owns the task and the caller must not
// delete it. Scheduling goes by rows, so a file task gets its turn only with kind 2 and at least
// one file.
bool CDownloadList::AddTask(Download_Task_Info* task)
{
    if (!task)
    {
        return false;
    }
    QMutexLocker lock(&m_mutex);
    const int id = ++g_taskCounter;
    m_tasks[id] = task;
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(task->deviceId);
    if (!dev)
    {
        return true;
    }
    const QString camera = QStringLiteral("%1:%2").arg(DisplayName(*dev)).arg(task->channel + 1);
    dev->Release();
    if (task->byFile)
    {
        if (task->kind == 2 && !task->files.isEmpty())
        {
            InsertItem(id, camera, task->files.first().startTime, task->files.first().endTime);
        }
    }
    else
    {
        InsertItem(id, camera, task->startTime, task->endTime);
    }
    RunTimer();
    return true;
}

// A timer id of 0 stands for no timer, so repeated calls do not start a second one. Qt lets a
// timer be started and killed only in the thread the object lives in.
void CDownloadList::RunTimer()
{
    if (!m_timerId)
    {
        m_timerId = startTimer(kTickMs);
    }
}

bool CDownloadList::AnyWaitingLocked() const
{
    for (int row = 0; row < count(); ++row)
    {
        const Download_Task_Info* task = TaskOfRowLocked(row);
        if (task && task->state == DOWNLOAD_WAITING)
        {
            return true;
        }
    }
    return false;
}

CDownloadListItem* CDownloadList::InsertItem(int taskId, const QString& camera, qint64 start, qint64 end)
{
    auto* item = new CDownloadListItem;
    item->SetCameraText(camera);
    item->setData(CDownloadListItem::kTaskIdRole, taskId);
    item->SetStartText(FieldsText(start));
    item->SetEndText(FieldsText(end));
    // The folder as set when the row is added; StartTaskLocked reads the setting again and writes
    // where it then points.
    item->SetFolder(CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath);
    item->SetStatusText(Tr(QStringLiteral("Playback.Waiting")));
    item->setData(CDownloadListItem::kStateRole, DOWNLOAD_WAITING);
    addItem(item);
    connect(item, &CDownloadListItem::pause, this, &CDownloadList::slot_itemPause);
    connect(item, &CDownloadListItem::remove, this, &CDownloadList::slot_itemRemoved);
    return item;
}

CDownloadListItem* CDownloadList::Row(int row) const
{
    return static_cast<CDownloadListItem*>(itemAt(row));
}

// Goes through the task id stored in the row, not through the row number, so the match survives
// the removal of other rows. Null when there is no such row or its task is gone.
Download_Task_Info* CDownloadList::TaskOfRowLocked(int row) const
{
    CDownloadListItem* item = Row(row);
    if (!item)
    {
        return nullptr;
    }
    auto it = m_tasks.find(item->data(CDownloadListItem::kTaskIdRole).toInt());
    return it == m_tasks.end() ? nullptr : it->second;
}

const Download_Task_Info* CDownloadList::TaskOfRow(int row) const
{
    QMutexLocker lock(&m_mutex);
    return TaskOfRowLocked(row);
}

// Keeps the task's state and the row's copy of it equal, so states should change through here. A
// waiting task also needs the timer, which timerEvent stops once nothing waits.
void CDownloadList::SetRowStateLocked(int row, int state)
{
    if (Download_Task_Info* task = TaskOfRowLocked(row))
    {
        task->state = state;
        if (state == DOWNLOAD_WAITING)
        {
            RunTimer();
        }
    }
    if (CDownloadListItem* item = Row(row))
    {
        item->setData(CDownloadListItem::kStateRole, state);
    }
}

void CDownloadList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
    {
        CMyCtrlList::timerEvent(event);
        return;
    }
    // Read in a scope of its own so that the lock is released before StartNextTask, which takes it
    // itself.
    bool idle = false;
    {
        QMutexLocker lock(&m_mutex);
        idle = !m_busy;
    }
    if (idle)
    {
        StartNextTask();
    }
    QMutexLocker lock(&m_mutex);
    // Checked after the start attempt. A task that waits for an offline device keeps the timer
    // running, so it is tried again on later ticks; tasks that are loading or have ended do not
    // need it.
    if (!AnyWaitingLocked())
    {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void CDownloadList::StartNextTask()
{
    QMutexLocker lock(&m_mutex);
    if (m_busy)
    {
        return;
    }
    for (int row = 0; row < count(); ++row)
    {
        Download_Task_Info* task = TaskOfRowLocked(row);
        if (!task || task->state != DOWNLOAD_WAITING)
        {
            continue;
        }
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(task->deviceId);
        const bool online = dev && dev->LoginHandle != 0;
        if (dev)
        {
            dev->Release();
        }
        // Such a task keeps waiting and is passed over, so an offline device at the top does not
        // hold up the rows below.
        if (!online || PaneShows(task->deviceId, task->channel))
        {
            continue;
        }
        StartTaskLocked(task, row);
        return;
    }
}

// On success the task holds a play id and m_busy is set; on failure m_busy stays clear, so a later
// tick can start a task. If the device or the files are missing the row keeps waiting, while a
// folder or path error marks it failed.
bool CDownloadList::StartTaskLocked(Download_Task_Info* task, int row)
{
    QString folder;
    if (!MakeDownloadFolder(folder))
    {
        // Nothing could be written there: the device is not asked for data that would be lost.
        FailRowLocked(row, Tr(QStringLiteral("Tip.The download folder cannot be created!")));
        return false;
    }
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    int playId = 0;
    if (task->kind == 2)
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(task->deviceId);
        if (!dev || task->files.isEmpty())
        {
            if (dev)
            {
                dev->Release();
            }
            return false;
        }
        Series_Play_Info_t series;
        series.files = task->files;
        series.deviceId = task->deviceId;
        series.channel = task->channel;
        series.secondFlag = task->files.first().picture != 0;
        const QString name = TargetName(*dev, task->channel, task->files.first(),
                                        CDataCenter::GetInstance()->Settings().Storage.RecordType);
        dev->Release();
        task->target = folder + QLatin1Char('/') + name;
        playId = handle->StartDownloadByFile(series, task->target);
    }
    else
    {
        NetPlayInfo info;
        info.deviceId = task->deviceId;
        info.channel = task->channel;
        info.rangeStart = task->startTime;
        info.playStart = task->startTime;
        info.rangeEnd = task->endTime;
        task->target = folder;
        playId = handle->StartDownloadByTime(info, folder);
    }
    if (playId == 0)
    {
        // The target path did not fit the request: the task fails rather than pass for started.
        FailRowLocked(row, Tr(QStringLiteral("Tip.The file path is too long!")));
        return false;
    }
    // Still under the mutex that SetTaskStatus takes, so an answer arriving from another thread
    // waits until the play id and the loading state are in place and then finds its row.
    task->playId = playId;
    task->startedAt = QDateTime::currentSecsSinceEpoch();
    SetRowStateLocked(row, DOWNLOAD_LOADING);
    m_busy = true;
    m_activeRow = row;
    return true;
}

// The row must exist, since its item is used without a check. m_busy and m_activeRow are left
// alone; callers that end a running task clear them.
void CDownloadList::FailRowLocked(int row, const QString& reason)
{
    SetRowStateLocked(row, DOWNLOAD_FAILED);
    CDownloadListItem* item = Row(row);
    if (reason.isEmpty())
    {
        item->SetStatusText(Tr(QStringLiteral("Playback.Failed")));
        item->setToolTip(QString());
        return;
    }
    item->SetStatusText(Tr(QStringLiteral("Playback.Failed")) + QStringLiteral(": ") + reason);
    item->setToolTip(reason);
}

// May end in the failed state instead, and frees the queue in neither case; slot_DownLoadPose and
// SetTaskStatus do that themselves.
void CDownloadList::FinishRowLocked(int row, const Download_Task_Info& task)
{
    // A plugin reports the end also when it could not write (a folder gone, a full disk): only a
    // file with data is a finished download.
    if (!DownloadWritten(task))
    {
        FailRowLocked(row, Tr(QStringLiteral("Tip.The downloaded file is missing or empty!")));
        return;
    }
    SetRowStateLocked(row, DOWNLOAD_FINISHED);
    Row(row)->setToolTip(QString());
    Row(row)->SetStatusText(QStringLiteral("100%"));
}

void CDownloadList::StopTaskLocked(Download_Task_Info* task)
{
    if (task->kind == 2)
    {
        CPlaybackHandle::GetInstance()->StopDownload(task->playId);
    }
    else
    {
        CPlaybackHandle::GetInstance()->StopDownloadByTime(task->playId);
    }
}

void CDownloadList::ReportProgress(ulong playId, int value)
{
    emit sig_downLoadPose(playId, value);
}

void CDownloadList::slot_DownLoadPose(ulong playId, int value)
{
    QMutexLocker lock(&m_mutex);
    if (!m_busy)
    {
        return;
    }
    Download_Task_Info* task = TaskOfRowLocked(m_activeRow);
    // Reports for an earlier download are dropped here. The id goes through uint so that where
    // ulong has 64 bits a negative one is not sign-extended: -1 compares as 4294967295.
    if (!task || ulong(uint(task->playId)) != playId)
    {
        return;
    }
    CDownloadListItem* item = Row(m_activeRow);
    if (value >= 0 && value < kFinished)
    {
        item->SetProgress(value);
        return;
    }
    if (value != kFinished)
    {
        return;
    }
    FinishRowLocked(m_activeRow, *task);
    StopTaskLocked(task);
    m_busy = false;
    m_activeRow = -1;
}

// Searches all rows, not just the active one, because an answer may come for a task already
// stopped. At most one row is changed, and an unknown play id changes nothing.
void CDownloadList::SetTaskStatus(ulong playId, int state, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    for (int row = 0; row < count(); ++row)
    {
        Download_Task_Info* task = TaskOfRowLocked(row);
        if (!task || ulong(uint(task->playId)) != playId)
        {
            continue;
        }
        // The device's thread may report the end of a short download before the module answers its
        // start: a task that has ended stays as it ended, and an answer to a start (taken or refused)
        // concerns only a task still starting.
        const bool ended = task->state == DOWNLOAD_FINISHED || task->state == DOWNLOAD_FAILED;
        const bool startAnswer = state == DOWNLOAD_LOADING || state == DOWNLOAD_WAITING;
        if (ended || (startAnswer && task->state != DOWNLOAD_LOADING))
        {
            return;
        }
        // Only the running task frees the queue: a late state of another leaves the one that
        // runs alone, so that two downloads never run at once.
        if (state != DOWNLOAD_LOADING && row == m_activeRow)
        {
            m_busy = false;
            m_activeRow = -1;
        }
        // A refused start waits for the next tick, but only a few times: a device that keeps
        // refusing would otherwise have the task started every second for ever.
        if (state == DOWNLOAD_WAITING && task->state == DOWNLOAD_LOADING && ++task->refusals >= kStartTries)
        {
            state = DOWNLOAD_FAILED;
        }
        else if (state == DOWNLOAD_LOADING)
        {
            task->refusals = 0;
        }
        CDownloadListItem* item = Row(row);
        switch (state)
        {
        case DOWNLOAD_WAITING:
            SetRowStateLocked(row, state);
            item->setToolTip(QString());
            item->SetStatusText(Tr(QStringLiteral("Playback.Waiting")));
            break;
        case DOWNLOAD_STOPPED:
            SetRowStateLocked(row, state);
            item->setToolTip(QString());
            item->SetStatusText(Tr(QStringLiteral("Playback.Stop")));
            break;
        case DOWNLOAD_FINISHED:
            FinishRowLocked(row, *task);
            break;
        case DOWNLOAD_FAILED:
            FailRowLocked(row, text);
            break;
        default:
            SetRowStateLocked(row, state);
            item->setToolTip(QString());
            break;
        }
        return;
    }
}

void CDownloadList::slot_itemPause(bool paused, CDownloadListItem* item)
{
    QMutexLocker lock(&m_mutex);
    const int row = indexOf(item);
    Download_Task_Info* task = TaskOfRowLocked(row);
    if (!task)
    {
        return;
    }
    if (!paused)
    {
        // Resuming queues the task again with a full set of tries. No position is kept, so
        // StartTaskLocked begins anew with the whole range or the whole file list.
        task->refusals = 0;
        SetRowStateLocked(row, DOWNLOAD_WAITING);
        return;
    }
    // No play id means no download was started for the task, so there is nothing to stop and the
    // row keeps its state.
    if (task->playId == 0)
    {
        return;
    }
    const bool wasRunning = task->state == DOWNLOAD_LOADING;
    SetRowStateLocked(row, DOWNLOAD_STOPPED);
    StopTaskLocked(task);
    if (wasRunning || row == m_activeRow)
    {
        m_busy = false;
        m_activeRow = -1;
    }
}

void CDownloadList::slot_itemRemoved(CDownloadListItem* item)
{
    int row = -1;
    {
        QMutexLocker lock(&m_mutex);
        row = indexOf(item);
        Download_Task_Info* task = TaskOfRowLocked(row);
        if (!task)
        {
            return;
        }
        if (task->state == DOWNLOAD_LOADING)
        {
            SetRowStateLocked(row, DOWNLOAD_STOPPED);
            StopTaskLocked(task);
            if (row == m_activeRow)
            {
                m_busy = false;
                m_activeRow = -1;
            }
        }
    }
    // Called after the scope above has released m_mutex, because RemoveRow takes it again.
    // RemoveRow does not stop a running download itself, so that has to happen first.
    RemoveRow(row);
}

void CDownloadList::RemoveRow(int row)
{
    QMutexLocker lock(&m_mutex);
    CDownloadListItem* item = Row(row);
    if (!item)
    {
        return;
    }
    auto it = m_tasks.find(item->data(CDownloadListItem::kTaskIdRole).toInt());
    if (it == m_tasks.end())
    {
        return;
    }
    delete it->second;
    m_tasks.erase(it);
    removeItem(row);
    if (m_activeRow == row)
    {
        m_activeRow = -1;
        m_busy = false;
    }
    else if (m_activeRow > row)
    {
        // Rows below the removed one move up by one: with row 4 active, removing row 1 makes it 3,
        // while removing row 6 changes nothing. Without this, progress would be matched against
        // the wrong row.
        --m_activeRow;
    }
}
