// The end of the main window: the close question, the recording stop, the backup program's quit,
// preview.xml for the next start, and the teardown in a fixed order.
#include "ui/mainwindow/CMainWidget.h"

#include "GetCPURate.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "core/KeptAsideFiles.h"
#include "core/TextField.h"
#include "core/UnreadFiles.h"
#include "core/Utility.h"
#include "data/CDataCenter.h"
#include "data/XMLMonitorScheme.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CAlarmHandle.h"
#include "device/CProjectCommandHandler.h"
#include "device/bus/CSdkManager.h"
#include "media/CDecodeChannelPool.h"
#include "ui/mainwindow/PreviewFile.h"
#include "ui/mainwindow/UiSeams.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

#include <limits>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace
{
QString PreviewPath()
{
    return CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/preview.xml");
}

// Without the device tree read whole, a device it does not hold may be one of what was not read.
bool TreeReadWhole()
{
    const QString tree = CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/data.xml");
    return !KeptAsideFiles::KeptThisRun(tree) && !UnreadFiles::Of(tree);
}
} // namespace

void CMainWidget::on_closeBtn_clicked(bool restart, bool ask)
{
    if (ask && UiSeams::Ask(QStringLiteral("Tip.Are you sure to Shutdown?"), QStringLiteral("System.Prompt"),
                            false) != 1)
    {
        return;
    }
    // One close at a time: another asked meanwhile (a quit signal, the backup program's end while
    // its quit is waited for) is the running one's to finish.
    if (m_closeBegun)
    {
        qCInfo(lcMain) << "a close runs already";
        return;
    }
    // The operator asked for it (the close button, a log-out, a restart) and is there to answer:
    // changes that cannot be written are lost with the end, which the operator may rather not have.
    // A close nobody answers (a quit signal, the window closed from outside) goes on, and its end
    // tells them in the log and at the next start.
    if ((ask || restart) && !MayCloseWithUnwritten())
    {
        return;
    }
    m_closeBegun = true;
    CAppContext* context = CAppContext::GetInstance();
    context->m_restart.store(restart);
    // Set before anything of the close shows and before the recordings stop: what they leave is
    // kept, no clean-up makes room for them now.
    context->m_closing.store(true);
    // From here on nothing waits for an answer: boxes and dialogs open now end, later ones are told
    // in the log and the operator log, and the close ends whatever they would have asked.
    BeginClose();
    RunCloseWorker();
    if (context->m_backupState.load() != 0)
    {
        // Waits for the program to end, at most until the backup client kills it.
        if (!m_backupClient.QuitBackup())
        {
            qCInfo(lcMain) << "the backup program did not run; the close goes on";
        }
    }
    m_closingWindows = true;
    QApplication::closeAllWindows();
    EndEventLoop(restart ? MAIN_EXIT_RESTART : 0);
}

void CMainWidget::EndEventLoop(int code)
{
    if (QThread::currentThread()->loopLevel() == 0)
    {
        return;
    }
    QMetaObject::invokeMethod(
        qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void CMainWidget::slot_QuitBySignal(int signalNumber)
{
    // A signal that comes while the close runs (its recording stop waits, the backup program is
    // asked) or after it closed the window changes nothing: the close goes on to its end.
    // A log-out's close that meets one starts no new client all the same: the program's end sees
    // every quit signal, also one the event loop never got to tell (EndOfRun).
    if (m_closeBegun)
    {
        qCInfo(lcMain) << "signal" << signalNumber << "while closing; the close goes on";
        return;
    }
    qCInfo(lcMain) << "signal" << signalNumber << "ends the client as its close does";
    on_closeBtn_clicked(false, false);
}

void CMainWidget::BeginClose()
{
    UiSeams::BeginClose([this](const QString& text) { TellUnshown(text); });
}

void CMainWidget::TellUnshown(const QString& text)
{
    // The store and its log are gone once the teardown is through: the log alone keeps it then.
    if (m_workClosed)
    {
        return;
    }
    AppMessage line;
    line.nParam2 = 10;
    line.nParam7 = static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
    CopyTextField(line.szText1, sizeof line.szText1, text);
    if (MayWriteOperatorLine(TextOfField(line.szText1, sizeof line.szText1), true))
    {
        WriteOperateInfo(line);
    }
}

bool CMainWidget::MayWriteOperatorLine(const QString& text, bool fromBox)
{
    QMutexLocker lock(&m_recentLinesMutex);
    if (UiSeams::Closing())
    {
        for (const OperatorLine& line : m_recentLines)
        {
            if (line.fromBox != fromBox && line.text == text)
            {
                return false;
            }
        }
    }
    m_recentLines.push_back(OperatorLine{text, fromBox});
    if (m_recentLines.size() > kRecentOperatorLines)
    {
        m_recentLines.pop_front();
    }
    return true;
}

void CMainWidget::closeEvent(QCloseEvent* event)
{
    // The client ends with its window, however it was closed, and always by the one close.
    if (!m_closeBegun)
    {
        // Closed from outside: the window manager's close, by Alt+F4 or at a desktop log-out. X
        // tells the two apart in no way, and at a log-out nobody answers a question: the session
        // waits for it, then kills the client with its recordings half written. So the close goes
        // on without the close button's question, as a quit signal's does.
        qCInfo(lcMain) << "closed from outside the client; it closes as by its close button";
        on_closeBtn_clicked(false, false);
    }
    else if (!m_closingWindows)
    {
        // Asked again while the close waits for the recordings or the backup program: that close
        // takes the window down once it is through.
        qCInfo(lcMain) << "close asked while closing; the close goes on";
        event->ignore();
        return;
    }
    // A save the disk refuses is kept and tried again until the end, which tells what is left.
    CDataCenter::GetInstance()->SaveDeviceFile();
    event->accept();
    QApplication::closeAllWindows();
}

void CMainWidget::RunCloseWorker()
{
    if (m_closeWorker.isRunning())
    {
        return;
    }
    m_bStopCloseWorker.store(false);
    m_closeWorker.start(QThread::InheritPriority);
    // The loop is bounded (kCloseWorkerMaxPasses); the wait gives it that long and a margin.
    if (!m_closeWorker.wait((kCloseWorkerMaxPasses + 5) * 1000UL))
    {
        m_bStopCloseWorker.store(true);
        m_closeWorker.StopAndWait(CMyThread::kDestroyWaitMs);
    }
}

int CMainWidget::CloseWorkerLoop(void* user)
{
    auto* self = static_cast<CMainWidget*>(user);
    CDataCenter* data = CDataCenter::GetInstance();
    for (int pass = 0; !self->m_bStopCloseWorker.load(); ++pass)
    {
        if (pass >= kCloseWorkerMaxPasses)
        {
            qCWarning(lcMain) << "recordings still marked after the stop bound; closing anyway";
            break;
        }
        bool found = false;
        bool recording = false;
        QString key;
        for (int rc = data->FirstRecordingChannel(recording, key); rc == 0;
             rc = data->NextRecordingChannel(recording, key))
        {
            if (!recording)
            {
                continue;
            }
            QString device, channel;
            if (SplitAtColon(key, device, channel) != 0)
            {
                continue;
            }
            found = true;
            AppMessage msg;
            msg.nKind = MSG_KIND_REQUEST;
            msg.nCode = MSG_STOP_RECORD;
            msg.nDeviceId = device.toInt();
            msg.nParam1 = channel.toInt();
            self->PostMessage(msg);
        }
        if (!found)
        {
            break;
        }
        for (int i = 0; i < 10 && !self->m_bStopCloseWorker.load(); ++i)
        {
            CMyThread::Msleep(100);
        }
    }
    return 0;
}

void CMainWidget::SavePreview()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (!data->Settings().Basic.RecoverPreview || data->UserFolder().isEmpty())
    {
        return;
    }
    // Without the device tree no pane could open: what is open says nothing of the panes of the
    // last run, which come back once the tree does.
    if (!TreeReadWhole())
    {
        qCInfo(lcMain) << "the device tree was kept aside or not read; preview.xml is left as it was";
        return;
    }
    CAppContext* context = CAppContext::GetInstance();
    PreviewState state;
    state.Kept = m_previewKept;
    state.ScreenNumber = qBound(0, int(context->m_panesPerPage.load()), CAppContext::kLivePaneCount);
    const QString planName = context->m_tourName.Get();
    state.bProj = context->m_tourRunning.load() == 1 && !planName.isEmpty();
    state.ProjName = state.bProj ? planName : QString();
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < state.ScreenNumber; ++i)
        {
            const CPlayWndInfo* pane = context->LivePane(i);
            if (!pane || pane->nPlayType != 1)
            {
                continue;
            }
            if (pane->pLinked && !pane->bLinkFirst)
            {
                continue;
            }
            PreviewPane saved;
            saved.WndNo = pane->nWndNo;
            saved.RealPlayType = pane->nRealPlayType;
            saved.DevID = static_cast<quint32>(pane->nDevID);
            saved.ChannelNo = pane->nChannel;
            saved.PlayStatus = pane->nPlayStatus;
            saved.NerverFocus = static_cast<quint32>(pane->nNeverFocus);
            state.Panes.append(saved);
        }
    }
    if (!PreviewFile::Save(PreviewPath(), state))
    {
        qCWarning(lcMain) << "preview.xml could not be written";
    }
}

void CMainWidget::LoginAllDevices()
{
    const QList<qint32> ids = CDataCenter::GetInstance()->DeviceIds();
    for (qint32 id : ids)
    {
        AppMessage msg;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nCode = MSG_QUEUE_LOGIN;
        msg.nDeviceId = id;
        PostMessage(msg);
    }
}

void CMainWidget::RestartPlan(const QString& name, const QList<int>& restoredPanes)
{
    std::unique_ptr<XMLTask> task;
    {
        CDataCenter* data = CDataCenter::GetInstance();
        QMutexLocker lock(&data->MonitorSchemeLock());
        XMLMonitorScheme* scheme = data->MonitorScheme();
        const XMLTask* found = scheme ? scheme->GetTaskByName(name.toUtf8().constData()) : nullptr;
        if (found)
        {
            task.reset(found->Clone());
        }
    }
    if (!task)
    {
        // Deleted or renamed since the last run: the operator learns why the tour is not back.
        qCWarning(lcMain) << "the monitoring plan" << name << "that ran at the last exit is gone";
        AppMessage line;
        line.nParam2 = 10;
        line.nParam7 = static_cast<qint32>(UiSeams::Now().toSecsSinceEpoch());
        CopyTextField(line.szText1, sizeof line.szText1,
                      Tr(QStringLiteral("Tip.Monitor plan gone")).arg(name));
        WriteOperateInfo(line);
        return;
    }
    // Before the runner looks at them: the panes it showed are its own again, and join the streams
    // of their channels as tour panes do.
    CProjectCommandHandler::TakeTourPanes(*task, restoredPanes);
    CProjectCommandHandler::GetInstance()->StartTask(*task, false);
}

void CMainWidget::LoadPreview()
{
    CDataCenter* data = CDataCenter::GetInstance();
    PreviewState state;
    PreviewFile::Devices devices;
    devices.channels = [data](quint32 devId) -> int
    {
        DEVICE_INFO* dev =
            devId <= quint32(std::numeric_limits<qint32>::max()) ? data->GetDevice(qint32(devId)) : nullptr;
        if (!dev)
        {
            return -1;
        }
        const int channels = dev->TotalChannel;
        dev->Release();
        return channels;
    };
    devices.whole = TreeReadWhole();
    if (!data->Settings().Basic.RecoverPreview || !PreviewFile::Load(PreviewPath(), state, devices))
    {
        LoginAllDevices();
        return;
    }
    m_previewKept = state.Kept;
    if (state.ScreenNumber > 0)
    {
        if (!InvokeOnPage(m_pages[PageMonitorOption], "ChangeWndNum", Q_ARG(int, state.ScreenNumber)))
        {
            slot_changeWndNum(state.ScreenNumber);
        }
        CAppContext::GetInstance()->m_panesPerPage.store(state.ScreenNumber);
    }
    CAppContext* context = CAppContext::GetInstance();
    QList<int> restored;
    for (const PreviewPane& saved : state.Panes)
    {
        {
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* pane = context->LivePane(saved.WndNo);
            if (!pane)
            {
                continue;
            }
            pane->nDevID = static_cast<qint32>(saved.DevID);
            pane->nChannel = saved.ChannelNo;
            pane->nOpenType = 1;
            pane->nRealPlayType = saved.RealPlayType;
            pane->nPlayType = 1;
            pane->nPlayStatus = 1;
            pane->bReopen = true;
            pane->nNeverFocus = static_cast<qint32>(saved.NerverFocus);
        }
        emit sig_SetWndMessage(saved.WndNo, 0, Tr(QStringLiteral("Tip.Connecting device now")));
        AppMessage login;
        login.nKind = MSG_KIND_NOTIFY;
        login.nCode = MSG_QUEUE_LOGIN;
        login.nDeviceId = static_cast<qint32>(saved.DevID);
        PostMessage(login);
        emit sig_SetWndTitle(saved.WndNo, 0,
                             data->ChannelFullName(static_cast<qint32>(saved.DevID), saved.ChannelNo));
        restored.append(saved.WndNo);
    }
    if (state.bProj)
    {
        RestartPlan(state.ProjName, restored);
    }
    if (!restored.isEmpty())
    {
        emit sig_startReconnectTimer();
    }
    LoginAllDevices();
}

CMainWidget::~CMainWidget()
{
    if (g_pMainWidget == this)
    {
        UnwatchKeptAsideFiles();
        UnwatchLeftOutEntries();
        UnwatchLogWrites();
        UnwatchUnwrittenFiles();
        // The teardown holds nothing either, however the window went.
        BeginClose();
    }
    RunCloseWorker();
    CloseAllWork();
    if (g_pMainWidget == this)
    {
        ReportUnwrittenAtEnd();
        g_pMainWidget = nullptr;
        // A next login in this process asks the operator again.
        UiSeams::EndClose();
    }
}

void CMainWidget::CloseAllWork()
{
    if (m_workClosed)
    {
        return;
    }
    m_workClosed = true;
    if (m_pCpuRate)
    {
        m_pCpuRate->StopGetInfo();
    }
    // Alarms that still arrive are dropped; the handle goes once the message thread is stopped.
    CAlarmHandle::GetInstance()->StopThread(-1);
    // Handles and pages of other subsystems stop their threads and timers here (alarm thread,
    // playback panes, alarm pop-up timer, monitoring plan), before the hub goes.
    emit sig_CloseWork();
    InvokeOnPage(m_pages[PageAlarmVideo], "StopTimer");
    // No page plays the alarm sound any more; the effect must go while the application runs.
    UiSeams::ReleaseSound();
    m_backupClient.StopWatchdog();
    CAppContext::GetInstance()->DestroyLogicModel();
    StopMessageThread();
    CAlarmHandle::ReleaseInstance();
    // The module threads are gone: no stream callback can reach a decode channel any more.
    CDecodeChannelPool::ReleaseInstance();
    if (m_options.storageIndex)
    {
        CStorageIndex::ReleaseInstance();
    }
    CSdkManager::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}
