// The live handle's answer and notification handlers, on the main window's message thread.
#include "CAlarmLinkRecord.h"
#include "CAppContext.h"
#include "CDataCenter.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "CStorageIndex.h"
#include "IRealPlayUi.h"
#include "OpenChannelLock.h"
#include "TextField.h"
#include "Utility.h"
#include "core/WallClock.h"
#include "data/DeviceHold.h"
#include "data/sqlite/CStorageIndexDb.h"
#include "device/bus/DeviceLog.h"
#include "media/LiveRecordFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace
{
// A live pane's purpose: the operator's live view (a monitoring plan's tour is kPlanPurpose).
constexpr int kLiveViewPurpose = 1;
// An alarm pane's purpose: the alarm video pop-up.
constexpr int kAlarmPurpose = 2;

bool ShowsItself(const DEVICE_INFO& dev)
{
    return dev.DevType == 2 || dev.DevType == 3;
}

QString Text(const char* key)
{
    return CInitLanguage::GetInstance()->GetText(QString::fromLatin1(key));
}

// A closed recording that cannot be looked up is hidden rather than gone unless its folder can be
// seen and has no such file: behind a folder that denies access, or that was moved away or replaced,
// the file the live module wrote is still there.
bool HiddenFromView(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return false;
    if (errno != ENOENT)
        return true;
    return ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0 ||
           !S_ISDIR(st.st_mode);
}

// The operator's channel numbers, from 1, in order and each once: "1, 3".
QString ChannelNumbers(std::vector<int> channels)
{
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    QStringList numbers;
    for (int channel : channels)
        numbers << QString::number(channel + 1);
    return numbers.join(QStringLiteral(", "));
}

QString OpenErrorText(int result)
{
    AppMessage m;
    m.nCode = UI_OPEN_VIDEO_RESULT;
    m.nParam2 = result;
    return ResultText(m);
}
} // namespace

int CRealPlayHandle::OnResponse(const AppMessage& request, const AppMessage& response)
{
    switch (request.nCode)
    {
    case MSG_CLOSE_VIDEO_BY_WND:
        ClosePaneAnswered(request);
        OnCloseAnswer(request);
        break;
    case MSG_CLOSE_DEVICE_VIDEO:
        OnCloseDeviceAnswer(request, response);
        break;
    case MSG_EXCHANGE_WND:
        OnExchangeAnswer(response);
        break;
    case MSG_START_RECORD:
    case MSG_STOP_RECORD:
        OnRecordAnswer(request, response);
        if (request.nCode == MSG_START_RECORD && response.nResult != 0)
            OnRecordStartFailed(response);
        break;
    case MSG_SWITCH_STREAM:
        OnSwitchStreamAnswer(request, response);
        break;
    case MSG_LOGIN_DEVICE:
        OnLoginResponse(request, response);
        break;
    case MSG_START_TALK:
        if (response.nResult != 0)
        {
            // The device tree offers "Start Talk" again; the operator learns why nothing talks.
            // A talk started meanwhile on another device stays.
            int talking = request.nDeviceId;
            CAppContext::GetInstance()->m_talkDevice.compare_exchange_strong(talking, 0);
            Ui()->WarnOperator(QStringLiteral("Tip.Talk failed"));
        }
        break;
    default:
        break;
    }
    return 0;
}

int CRealPlayHandle::OnDeviceMessage(const AppMessage& msg)
{
    switch (msg.nCode)
    {
    case UI_DEVICE_STATE:
        return OnDeviceStateChanged(msg);
    case UI_OPEN_VIDEO_RESULT:
        return OnOpenVideoResult(msg);
    case UI_ALARM_LINK:
        return OnAlarmLink(msg);
    case UI_CHANNEL_EVENT:
        return OnChannelEvent(msg);
    case UI_RECORD_FILE_CLOSED:
        return OnRecordFileClosed(msg);
    case UI_RECORD_DISK_LOW:
        return OnRecordDiskLow(msg);
    case UI_SNAPSHOT_RESULT:
        return OnSnapshotResult(msg);
    case UI_SOUND_FAILED:
        return OnSoundFailed(msg);
    default:
        return 0;
    }
}

void CRealPlayHandle::ResetChannelIcon(const DEVICE_INFO& dev, int channel)
{
    const quintptr item = quintptr(dev.TreeItem);
    if (ShowsItself(dev))
        Ui()->SetChannelImage(item, channel, 0, true, false);
    else
        Ui()->SetChannelImage(item, channel, 1, false, false);
}

void CRealPlayHandle::SetRecordIcon(const DEVICE_INFO& dev, int channel, int state)
{
    if (ShowsItself(dev))
        Ui()->SetDevImage(quintptr(dev.TreeItem), state, true);
    else
        Ui()->SetChannelImage(quintptr(dev.TreeItem), channel, state, false, false);
}

void CRealPlayHandle::ClearChannelPanes(int devId, int channel, const QString& text)
{
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        ForEachOpenPane(devId, channel,
                        [&](CPlayWndInfo& pane, int index, int kind)
                        {
                            Ui()->ResetWnd(index, kind);
                            // The live tool bar shows live panes only; an alarm pane's number is
                            // not one of them.
                            if (kind == 0)
                                Ui()->FreshRtMonitor(index);
                            pane.Reset();
                            Ui()->SetWndMessage(index, kind, text);
                        });
    }
    TellResumesNoPaneWaitsFor();
}

void CRealPlayHandle::OnCloseAnswer(const AppMessage& request)
{
    DeviceHold hold(request.nDeviceId);
    if (!hold.dev)
        return;
    OpenChannelRecord rec;
    if (!CDataCenter::GetInstance()->GetStringKeyedRecord(ChannelKey(request.nDeviceId, request.nParam1),
                                                          rec) ||
        rec.Word[0] == 0)
        ResetChannelIcon(*hold.dev, request.nParam1);
    Ui()->ResetWnd(request.nParam2, request.nParam4 == 2 ? 1 : 0);
}

void CRealPlayHandle::OnCloseDeviceAnswer(const AppMessage& request, const AppMessage& response)
{
    if (response.nResult != 0)
        return;
    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
            if (CPlayWndInfo* pane = context->LivePane(i); pane && pane->nPlayType == 0)
                Ui()->ResetWnd(i, 0);
    }
    if (request.nParam1)
    {
        AppMessage m;
        m.nCode = MSG_LOGOUT_DEVICE;
        m.nKind = MSG_KIND_NOTIFY;
        m.nDeviceId = request.nDeviceId;
        m.nParam7 = request.nParam7;
        m.nParam2 = request.nParam2;
        Post(m);
    }
}

void CRealPlayHandle::OnExchangeAnswer(const AppMessage& response)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    const int from = response.nDeviceId;
    const int to = response.nParam7;
    CPlayWndInfo* source = context->LivePane(from);
    CPlayWndInfo* target = context->LivePane(to);
    if (!source || !target)
        return;
    if (target->nPlayStatus == 0)
        Ui()->ResetWnd(from, 0);
    if (source->nPlayStatus == 0)
        Ui()->ResetWnd(to, 0);
    CPlayWndInfo temp(-1);
    temp.CopyFrom(*source);
    source->CopyFrom(*target);
    target->CopyFrom(temp);
    Ui()->SetActiveWnd(to);
    Ui()->SetWndTitle(from, 0, source->strName);
    Ui()->SetWndTitle(to, 0, target->strName);
}

void CRealPlayHandle::OnRecordAnswer(const AppMessage& request, const AppMessage& response)
{
    const bool recording =
        CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(request.nDeviceId, request.nParam1));
    CAppContext* context = CAppContext::GetInstance();
    int state = 0;
    int channel = request.nParam1;
    ResumeOutcome resumed; // how the device's recordings went on after its drop, to be told
    {
        QMutexLocker lock(&context->PaneMutex());
        if (CPlayWndInfo* pane = context->LivePane(request.nSaveKey))
        {
            pane->bRecording = recording;
            state = pane->nPlayType == 1 ? (recording ? 3 : 2) : 0;
            channel = pane->nChannel;
            if (request.nCode == MSG_START_RECORD && request.nParam9 == kResumedStart &&
                pane->bResumeRecording && pane->Shows(request.nDeviceId, request.nParam1))
            {
                QString failure;
                if (!recording)
                {
                    const QString folder = TextOfField(response.szText2, sizeof response.szText2);
                    failure = folder.isEmpty()
                                  ? Text("Tip.Record not started")
                                  : Text("Tip.Record start failed").arg(QDir::toNativeSeparators(folder));
                }
                resumed = ResumeSettled(*pane, failure);
            }
        }
    }
    {
        DeviceHold hold(request.nDeviceId);
        if (hold.dev)
            SetRecordIcon(*hold.dev, channel, state);
    }
    TellResumed(request.nDeviceId, resumed);
    // The pane shows its recording mark while the channel records.
    Ui()->SetWndBtnState(request.nSaveKey, kRecordButton, recording ? 1 : 0);
    Ui()->FreshRtMonitor(request.nSaveKey);
}

void CRealPlayHandle::OnRecordStartFailed(const AppMessage& response)
{
    // The live module names the folder when the file could not be made there; other refusals
    // (no stream, recording already) leave the pane as it is without a word.
    const QString folder = TextOfField(response.szText2, sizeof response.szText2);
    if (folder.isEmpty())
        return;
    Ui()->WarnOperatorText(QStringLiteral("Tip.Record start failed"),
                           Text("Tip.Record start failed").arg(QDir::toNativeSeparators(folder)));
}

void CRealPlayHandle::OnSwitchStreamAnswer(const AppMessage& request, const AppMessage& response)
{
    if (response.nResult != 0)
    {
        ClearChannelPanes(request.nDeviceId, request.nParam1, OpenErrorText(response.nResult));
        DeviceHold hold(request.nDeviceId);
        if (hold.dev)
            ResetChannelIcon(*hold.dev, request.nParam1);
        return;
    }
    // One stream runs per channel: every pane that shows it, the one that asked for the switch and
    // those that joined it, live or alarm, shows the type it runs now, and a reconnect reopens that.
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    OpenChannelRecord rec;
    if (!CDataCenter::GetInstance()->GetStringKeyedRecord(ChannelKey(request.nDeviceId, request.nParam1),
                                                          rec))
        return;
    ForEachOpenPane(request.nDeviceId, request.nParam1,
                    [&](CPlayWndInfo& pane, int, int) { pane.nRealPlayType = rec.Word[1]; });
}

void CRealPlayHandle::TellRecordBurst(const QString& key, const QString& text)
{
    Ui()->WarnOperatorText(key, text);
    LogOperatorLine(text);
}

void CRealPlayHandle::TellRecordDiskFull(const QString& folder, int channels)
{
    TellRecordBurst(
        QStringLiteral("Tip.Record disk full"),
        Text("Tip.Record disk full").arg(QDir::toNativeSeparators(folder), QString::number(channels)));
}

void CRealPlayHandle::TellSnapshotFailed(const AppMessage& msg)
{
    QString cause = ResultText(msg);
    if (msg.nResult == SNAPSHOT_NOT_WRITTEN)
        cause = cause.arg(
            QDir::toNativeSeparators(QFileInfo(TextOfField(msg.szText1, sizeof msg.szText1)).absolutePath()));
    Ui()->ShowNote(cause);
    QString channel;
    {
        DeviceHold hold(msg.nDeviceId);
        if (hold.dev)
            channel = QStringLiteral("[%1_%2] ").arg(DeviceDisplayName(*hold.dev)).arg(msg.nParam1 + 1);
    }
    LogOperatorLine(channel + cause);
}

void CRealPlayHandle::LogOperatorLine(const QString& text)
{
    AppMessage line;
    line.nParam2 = 10;
    line.nParam7 = qint32(QDateTime::currentSecsSinceEpoch());
    CopyTextField(line.szText1, text);
    Ui()->InsertOperateInfo(line);
}

void CRealPlayHandle::OnLoginResponse(const AppMessage& request, const AppMessage& response)
{
    {
        DeviceHold hold(request.nDeviceId);
        if (hold.dev)
        {
            const DEVICE_INFO& dev = *hold.dev;
            // "[name] Device " before the result: the words stand apart in the notice and the log.
            const QString prefix =
                QStringLiteral("[%1] %2 ").arg(DeviceDisplayName(dev), Text("Oper.Device"));
            QString log;
            if (response.nResult == 0)
            {
                Ui()->CreateDevChannelItem(quintptr(dev.TreeItem), dev.ID, dev.TotalChannel,
                                           dev.DevFac == 3 ? dev.TalkChannel : 0, ShowsItself(dev));
                Ui()->SetDevImage(quintptr(dev.TreeItem), 0, ShowsItself(dev));
                Ui()->InsertDeviceToPlayback(dev.ID, 0);
                Ui()->OnDeviceLogined(dev.ID);
                log = prefix + Text("Tip.Login success");
            }
            else if (dev.LoginHandle == 0 && request.nParam1 != 1)
                log = prefix + Text("Tip.Login error");
            if (!log.isEmpty())
                LogOperatorLine(log);
        }
    }
    AppMessage open;
    if (TakePendingOpen(request.nSaveKey, open) != 0)
        return;
    if ((response.nResult != 0 && response.nResult != 1) || open.nCode != MSG_OPEN_VIDEO)
        return;
    if (open.nParam3 == 1 || open.nParam3 == 3)
        OpenVideo(open.nDeviceId, open.nParam1, open.nParam2, open.nParam8, open.nParam3, open.nParam9);
    else if (open.nParam3 == 2 && Ui()->HasAlarmVideoDlg())
        Ui()->OpenAlarmLinkVideoInside(open.nDeviceId, open.nParam1, open.nParam9, open.nParam8,
                                       open.nParam7 != 0, TextOfField(open.szText1, sizeof open.szText1),
                                       open.nParam4);
}

void CRealPlayHandle::MarkPanesForReopen(int devId)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        CPlayWndInfo* pane = context->LivePane(i);
        // A monitoring plan's pane that stays on one channel is not opened again by the plan.
        if (pane && (pane->nOpenType == kLiveViewPurpose || pane->nOpenType == kPlanPurpose) &&
            pane->nDevID == devId && pane->nPlayType != 0)
        {
            pane->bReopen = true;
            Ui()->StartReconnectTimer();
        }
    }
    // The pop-up's panes come back as well while their stay lasts: they reopen as the live panes do
    // once the device is back, and the pop-up's timer ends their stay as any other. A pane still
    // opening counts its stay from the drop, so that it does not wait beyond it for a device that
    // stays away.
    for (int i = 0; i < CAppContext::kAlarmPaneCount; ++i)
    {
        CPlayWndInfo* pane = context->AlarmPane(i);
        if (pane && pane->nOpenType == kAlarmPurpose && pane->nDevID == devId && pane->nPlayType != 0)
        {
            pane->bReopen = true;
            if (pane->nAlarmOpenTime == 0)
                pane->nAlarmOpenTime = qint32(WallClock::NowSecs());
        }
    }
}

void CRealPlayHandle::KeepRecordingsOfGoneDevice(const DEVICE_INFO& dev)
{
    CAppContext* context = CAppContext::GetInstance();
    CDataCenter* store = CDataCenter::GetInstance();
    std::vector<int> channels;
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            if (!pane || pane->nPlayType != 1 || pane->nDevID != dev.ID ||
                (pane->nOpenType != kLiveViewPurpose && pane->nOpenType != kPlanPurpose))
                continue;
            if (!pane->bRecording && !store->IsChannelRecording(ChannelKey(dev.ID, pane->nChannel)))
                continue;
            pane->bResumeRecording = true;
            channels.push_back(pane->nChannel);
        }
    }
    if (!channels.empty())
        LogOperatorLine(QStringLiteral("[%1] ").arg(DeviceDisplayName(dev)) +
                        Text("Tip.Record device gone").arg(ChannelNumbers(channels)));
}

CRealPlayHandle::ResumeOutcome CRealPlayHandle::ResumeRecording(CPlayWndInfo& pane,
                                                                std::vector<StartAwaitingRoom>& awaitingRoom)
{
    const int result = StartRecordCheck(pane, awaitingRoom, true);
    if (result == 0)
        return {};
    return ResumeSettled(pane, RecordCheckCause(result));
}

QString CRealPlayHandle::RecordCheckCause(int result)
{
    return result == kRecordNoFolder ? Text("Tip.The directory is not exist!")
                                     : Text("Tip.There is no enough disk space!");
}

CRealPlayHandle::ResumeOutcome CRealPlayHandle::ResumeSettled(CPlayWndInfo& pane, const QString& failure)
{
    pane.bResumeRecording = false;
    const int devId = pane.nDevID;
    ResumeOutcome& outcome = m_resumes[devId];
    if (failure.isEmpty())
        outcome.resumed.push_back(pane.nChannel);
    else
        outcome.failed.emplace_back(failure, pane.nChannel);
    if (WaitsToResume(devId))
        return {};
    ResumeOutcome told = std::move(outcome);
    m_resumes.erase(devId);
    return told;
}

bool CRealPlayHandle::WaitsToResume(int devId)
{
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        const CPlayWndInfo* pane = context->LivePane(i);
        if (pane && pane->bResumeRecording && pane->nDevID == devId)
            return true;
    }
    return false;
}

void CRealPlayHandle::TellResumed(int devId, const ResumeOutcome& outcome)
{
    if (outcome.resumed.empty() && outcome.failed.empty())
        return;
    DeviceHold hold(devId);
    if (!hold.dev)
        return;
    const QString device = QStringLiteral("[%1] ").arg(DeviceDisplayName(*hold.dev));
    if (!outcome.resumed.empty())
        LogOperatorLine(device + Text("Tip.Record resumed").arg(ChannelNumbers(outcome.resumed)));
    // One row per cause, in the order the causes came.
    QStringList causes;
    for (const auto& [cause, channel] : outcome.failed)
        if (!causes.contains(cause))
            causes << cause;
    for (const QString& cause : causes)
    {
        std::vector<int> channels;
        for (const auto& [failure, channel] : outcome.failed)
            if (failure == cause)
                channels.push_back(channel);
        LogOperatorLine(device + Text("Tip.Record resume failed").arg(ChannelNumbers(channels), cause));
    }
}

void CRealPlayHandle::TellReused(const ReusedRecordings& reused)
{
    if (reused.empty())
        return;
    bool first = false;
    {
        QMutexLocker lock(&m_reusedMutex);
        first = m_reusedToTell.empty();
        for (const auto& [devId, channels] : reused)
        {
            std::vector<int>& told = m_reusedToTell[devId];
            told.insert(told.end(), channels.begin(), channels.end());
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        TellReusedNow();
    else if (first)
        QMetaObject::invokeMethod(
            app,
            [life = m_life]
            {
                QMutexLocker lock(&life->mutex);
                if (life->handle)
                    life->handle->TellReusedNow();
            },
            Qt::QueuedConnection);
}

void CRealPlayHandle::TellReusedNow()
{
    ReusedRecordings reused;
    {
        QMutexLocker lock(&m_reusedMutex);
        reused.swap(m_reusedToTell);
    }
    for (const auto& [devId, channels] : reused)
    {
        DeviceHold hold(devId);
        if (hold.dev)
            LogOperatorLine(QStringLiteral("[%1] ").arg(DeviceDisplayName(*hold.dev)) +
                            Text("Tip.Record pane reused").arg(ChannelNumbers(channels)));
    }
}

void CRealPlayHandle::TellResumesNoPaneWaitsFor()
{
    std::vector<std::pair<int, ResumeOutcome>> told;
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        for (auto it = m_resumes.begin(); it != m_resumes.end();)
        {
            if (WaitsToResume(it->first))
            {
                ++it;
                continue;
            }
            told.emplace_back(it->first, std::move(it->second));
            it = m_resumes.erase(it);
        }
    }
    for (const auto& [devId, outcome] : told)
        TellResumed(devId, outcome);
}

// The channel's sound could not be switched on: the live panes that show it with their sound on
// turn it off again, and the operator is told once.
int CRealPlayHandle::OnSoundFailed(const AppMessage& msg)
{
    CAppContext* context = CAppContext::GetInstance();
    bool turnedOff = false;
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            if (!pane || pane->nPlayType == 0 || !pane->bSound || !pane->Shows(msg.nDeviceId, msg.nParam1))
                continue;
            pane->bSound = false;
            pane->bListen = false;
            Ui()->SetWndBtnState(i, kAudioButton, 0);
            Ui()->FreshRtMonitor(i);
            turnedOff = true;
        }
    }
    if (turnedOff)
        Ui()->WarnOperator(QStringLiteral("Tip.Sound failed"));
    return 0;
}

int CRealPlayHandle::OnDeviceStateChanged(const AppMessage& msg)
{
    CDataCenter* store = CDataCenter::GetInstance();
    const int devId = msg.nDeviceId;
    if (store->GetDeviceStatus(devId) == 2)
    {
        Ui()->InsertDeviceToPlayback(devId, 0);
        Ui()->EmitUpdateDevice(devId);
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        ReopenWaitingPanes(devId, -1);
    }
    else
    {
        DeviceHold hold(devId);
        if (hold.dev)
        {
            if (msg.nParam7 != 0)
            {
                AppMessage logout;
                logout.nCode = MSG_LOGOUT_DEVICE;
                logout.nKind = MSG_KIND_NOTIFY;
                logout.nDeviceId = devId;
                logout.nParam7 = msg.nParam7;
                logout.nParam2 = 15;
                logout.nParam3 = kLogoutReconnect;
                Post(logout);
                KeepRecordingsOfGoneDevice(*hold.dev);
                NotifyDeviceGone(devId);
                MarkPanesForReopen(devId);
                AppMessage notice;
                notice.nDeviceId = devId;
                notice.nParam2 = 7;
                notice.nParam7 = qint32(WallClock::NowSecs());
                Ui()->InsertAlarmInfo(notice);
            }
            Ui()->ClearDeviceAlarm(devId, hold.dev->AlarmChannel);
            Ui()->DelGroupDevFromPlayback(devId, hold.dev->OrgID, 1);
        }
    }
    Ui()->RtMonitorNotify(msg);
    return 0;
}

int CRealPlayHandle::OnOpenVideoResult(const AppMessage& msg)
{
    const int devId = msg.nDeviceId;
    const int channel = msg.nParam1;
    const int result = msg.nParam2;
    const int index = msg.nParam4;
    const int purpose = msg.nParam7;
    const int kind = purpose == 2 ? 1 : 0;
    CAppContext* context = CAppContext::GetInstance();
    int running = 0; // the stream type the channel runs, as the live module left it; 0 unknown
    {
        QMutexLocker recordLock(&OpenChannelRecordMutex());
        OpenChannelRecord rec;
        if (CDataCenter::GetInstance()->GetStringKeyedRecord(ChannelKey(devId, channel), rec))
        {
            rec.Word[3] = 1;
            CDataCenter::GetInstance()->SetStringKeyedRecord(ChannelKey(devId, channel), rec);
            if (rec.Word[0] == 1 && (rec.Word[1] == 1 || rec.Word[1] == 2))
                running = rec.Word[1];
        }
    }
    DeviceHold hold(devId);
    QMutexLocker lock(&context->PaneMutex());
    if (kind == 0)
        LiveOpenAnswered(devId, channel, index);
    CPlayWndInfo* pane = kind ? context->AlarmPane(index) : context->LivePane(index);
    if (pane && !pane->Shows(devId, channel))
    {
        qCDebug(lcDevice, "some thing error this should not be happen!");
        // A close still awaited for this pane detaches it after this open: one posted before the
        // open has been answered by now, or, for a live pane, was settled as lost by this result.
        // A second close would arrive when the channel may be open in another pane and take that
        // pane's purpose away.
        if (result == 0 && !ClosePending(devId, channel, kind, index))
        {
            AppMessage close;
            close.nCode = MSG_CLOSE_VIDEO_BY_WND;
            close.nKind = MSG_KIND_REQUEST;
            close.nDeviceId = devId;
            close.nParam1 = channel;
            close.nParam2 = index;
            close.nParam4 = purpose;
            close.nParam5 = qintptr(pane->pWnd);
            PostPaneClose(close);
        }
        return 0;
    }
    if (result != 0)
    {
        const QString text = OpenErrorText(result);
        if (pane)
        {
            if (result == -14)
            {
                const int count = kind ? CAppContext::kAlarmPaneCount : CAppContext::kLivePaneCount;
                for (int i = 0; i < count; ++i)
                {
                    CPlayWndInfo* other = kind ? context->AlarmPane(i) : context->LivePane(i);
                    if (other && other != pane && other->nPlayType != 0 && other->SameSource(*pane))
                    {
                        pane->Reset();
                        break;
                    }
                }
                // The refusal stands while the other pane shows the channel: a pane that waited to
                // reopen waits no more, or its reconnect would be refused again every second.
                pane->bReopen = false;
            }
            else if (!pane->bReopen)
                pane->Reset();
        }
        Ui()->SetWndMessage(index, kind, text);
        lock.unlock();
        TellResumesNoPaneWaitsFor();
        return 0;
    }
    if (!pane)
        return 0;
    if (hold.dev)
    {
        if (ShowsItself(*hold.dev))
            Ui()->SetChannelImage(quintptr(hold.dev->TreeItem), pane->nChannel, 2, true, false);
        else
            Ui()->SetChannelImage(quintptr(hold.dev->TreeItem), pane->nChannel, 0, false, false);
    }
    pane->bReopen = false;
    // A pane that joined a running stream shows the stream that runs, whatever it asked for (the
    // pop-up asks for the main stream, a tour for its channel's).
    if (running != 0)
        pane->nRealPlayType = running;
    // The recording its device's drop ended goes on in a new file, the gap being what the device
    // was away.
    std::vector<StartAwaitingRoom> awaitingRoom;
    ResumeOutcome resumes;
    if (kind == 0 && pane->bResumeRecording)
        resumes = ResumeRecording(*pane, awaitingRoom);
    if (kind == 0 && index == context->m_activeLivePane.load())
        Ui()->RefreshWndBtnStatus(pane);
    // The pop-up's stay timer compares this stamp with the same clock. A pane that reopens after
    // its device's drop keeps the stay it began with.
    if (kind && pane->nAlarmOpenTime == 0)
        pane->nAlarmOpenTime = qint32(WallClock::NowSecs());
    if (hold.dev)
    {
        const QString title = CDataCenter::GetInstance()->ChannelFullName(devId, channel);
        pane->strName = title;
        Ui()->SetWndTitle(index, kind, title);
    }
    // The channel runs again: the next pane that waits for it joins it now.
    ReopenWaitingPanes(devId, channel);
    lock.unlock();
    StartWhenRoomIsMade(std::move(awaitingRoom));
    TellResumed(devId, resumes);
    return 0;
}

int CRealPlayHandle::OnAlarmLink(const AppMessage& msg)
{
    AlarmDetail detail;
    if (CAppContext::GetInstance()->TakeAlarmDetail(msg.nParam1, detail) != 0)
        return -1;
    if (Ui()->HasAlarmVideoDlg())
    {
        const AlarmSettings alarm = CDataCenter::GetInstance()->SettingsCopy().Alarm;
        const bool raised = msg.nParam3 == 1;
        if (alarm.PopDialog && raised)
            Ui()->ShowAlarmVideoDlg();
        if (raised)
            Ui()->OpenAlarmLinkVideo(detail);
        if (detail.pLinkRecord && detail.pLinkRecord->m_emap)
        {
            if (alarm.PopEmap && raised)
                Ui()->ShowEmap();
            Ui()->EmapAlarm(detail.nDevId, detail.nChannel, detail.nAlarmType != 0 ? 1 : 0, msg.nParam3);
        }
    }
    return 0;
}

int CRealPlayHandle::OnChannelEvent(const AppMessage& msg)
{
    AppMessage event = msg;
    event.nCode = UI_CHANNEL_EVENT;
    ClearChannelPanes(msg.nDeviceId, msg.nParam7, ResultText(event));
    DeviceHold hold(msg.nDeviceId);
    if (hold.dev)
        ResetChannelIcon(*hold.dev, msg.nParam7);
    return 0;
}

int CRealPlayHandle::OnRecordFileClosed(const AppMessage& msg)
{
    // A full disk ended every recording at once: the operator, who may not be watching the marks,
    // is told once for the burst (its last file carries its size), also when that file's device is
    // gone meanwhile. So are files that failed for one cause at once, and recordings whose next
    // files one folder could not take. Told last, once the marks are out and the file indexed, so
    // that what the box says is what the window shows.
    const auto tell = qScopeGuard(
        [this, &msg]
        {
            const QString burstFolder = TextOfField(msg.szText2, sizeof msg.szText2);
            if (msg.nParam2 == kRecordDiskFull && msg.nParam3 > 0)
                TellRecordDiskFull(burstFolder, msg.nParam3);
            const QString shown = QDir::toNativeSeparators(burstFolder);
            if (msg.nParam2 == kRecordWriteFailed && msg.nParam5 > 0)
                TellRecordBurst(QStringLiteral("Tip.Record write failed"),
                                Text("Tip.Record write failed")
                                    .arg(shown, QString::number(msg.nParam5), qt_error_string(msg.nParam3)));
            if (msg.nParam2 == kRecordNextFileFailed && msg.nParam5 > 0)
                TellRecordBurst(QStringLiteral("Tip.Record next file failed"),
                                Text("Tip.Record next file failed").arg(shown, QString::number(msg.nParam5)));
        });
    DeviceHold hold(msg.nDeviceId);
    if (!hold.dev)
        return 0;
    const bool still = msg.nParam2 == 1;
    CDataCenter::GetInstance()->SetChannelRecording(ChannelKey(msg.nDeviceId, msg.nParam1), still);
    int state = 0;
    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        if (CPlayWndInfo* pane = context->FindLivePane(msg.nDeviceId, msg.nParam1))
        {
            Ui()->SetWndBtnState(pane->nWndNo, kRecordButton, still ? 1 : 0);
            Ui()->FreshRtMonitor(pane->nWndNo);
            pane->bRecording = still;
            state = pane->nPlayType == 1 ? (still ? 3 : 2) : 0;
        }
    }
    const QString folder = TextOfField(msg.szText2, sizeof msg.szText2);
    const QString name = TextOfField(msg.szText1, sizeof msg.szText1);
    const QString path = QDir::isAbsolutePath(name) ? name : folder + QLatin1Char('/') + name;
    const auto index = [&](qint64 size)
    {
        Record_File_Info info = LiveIndexEntry(*hold.dev, msg.nParam1, msg.nParam7, msg.nParam8, path, size);
        info.recordType = kRecordTypeManual;
        IndexFile(info);
    };
    const QFileInfo file(path);
    const qint64 written = ClosedRecordBytes(msg);
    if (file.exists())
    {
        if (file.isFile() && file.size() >= kSmallestKeptRecordBytes)
            index(file.size());
        else if (file.isFile())
            QFile::remove(path);
    }
    // A file that cannot be seen now (its folder denies access) is indexed with the size the play
    // library wrote, as it is once the folder opens again; a file that is not seen is never removed.
    else if (written >= kSmallestKeptRecordBytes && HiddenFromView(path))
        index(written);
    if (msg.nParam2 != kRecordDeviceGone)
        SetRecordIcon(*hold.dev, msg.nParam1, state);
    return 0;
}

int CRealPlayHandle::OnRecordDiskLow(const AppMessage& msg)
{
    // Room is made for recordings only while they run: a note that comes after the last one stopped
    // (a quit, the operator's stop) deletes nothing, and the ask stands unanswered. A picture with
    // overwriting on makes room for itself, but not at the quit; it is always answered.
    const bool picture = msg.nParam3 == kRoomForPicture;
    const bool wanted = picture ? !CAppContext::GetInstance()->m_closing.load() : RecordingWantsRoom();
    const int number = msg.nParam2;
    const auto answer = [picture, number](CRealPlayHandle& handle, bool roomMade)
    {
        AppMessage told;
        told.nCode = MSG_ROOM_ANSWER;
        told.nKind = MSG_KIND_NOTIFY;
        told.nParam1 = picture ? kRoomForPicture : 0;
        told.nParam2 = number;
        told.nParam3 = roomMade ? 1 : 0;
        handle.Post(told);
    };
    if (!wanted)
    {
        if (picture)
            answer(*this, false);
        return 0;
    }
    // The live module sizes the room: from what its recordings write between two looks, or what the
    // picture needs.
    RunCleanup(picture ? CLEANUP_PICTURE_DRIVE : CLEANUP_RECORD_DRIVE,
               msg.nParam1 > 0 ? quint64(msg.nParam1) : 0, OnAnswer(answer));
    return 0;
}

int CRealPlayHandle::OnSnapshotResult(const AppMessage& msg)
{
    if (msg.nResult != 0)
    {
        TellSnapshotFailed(msg);
        return 0;
    }
    DeviceHold hold(msg.nDeviceId);
    const QString path = TextOfField(msg.szText1, sizeof msg.szText1);
    const QFileInfo file(path);
    if (!hold.dev || !file.exists())
        return 0;
    Record_File_Info info =
        LiveIndexEntry(*hold.dev, msg.nParam1, msg.nParam7, msg.nParam7, path, file.size());
    info.picture = 1;
    info.recordType = quint8(msg.nParam2 == 15 || msg.nParam2 == 16 ? 11 : msg.nParam2);
    IndexFile(info);
    // The operator's own snapshot: the note names the file, and a click on it opens its folder.
    if (msg.nParam2 == kOperatorSnapshot)
        Ui()->ShowNote(path);
    return 0;
}
