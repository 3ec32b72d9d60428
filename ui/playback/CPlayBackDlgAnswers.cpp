// The playback window's answers and events, its day time bar, the active pane and the starts
// and stops of playbacks.
#include "ui/playback/CPlayBackDlg.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "core/TemporaryFolder.h"
#include "data/CDataCenter.h"
#include "media/CPlaybackRegistry.h"
#include "panegrid/CTessel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CDownloadList.h"
#include "ui/playback/CSearchResultFrame.h"
#include "widgets/CMyToolBox.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>

namespace
{
Q_LOGGING_CATEGORY(lcPlayback, "vistrel.playback")

constexpr int kProgressFinished = 10000;
constexpr int kSeekQuietSeconds = 2; // progress of a file playback is not shown this soon after a seek

// Goes through the calendar date instead of subtracting the remainder by 86400, because a day
// starts at local midnight, which is seldom a multiple of 86400 in seconds since 1970 and shifts
// with daylight saving.
qint64 DayStartOf(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).date().startOfDay().toSecsSinceEpoch();
}
} // namespace

// ---- message thread ------------------------------------------------------------------------------

void CPlayBackDlg::OnWorkerResponse(const AppMessage& request, const AppMessage& answer)
{
    // Answers to these two requests change nothing on this page, so they are dropped here and
    // never reach the GUI thread.
    if (request.nCode == MSG_PAUSE_PLAYBACK || request.nCode == MSG_PLAYBACK_TASK_OP)
    {
        return;
    }
    bool haveCondition = false;
    bool haveResult = false;
    Record_Query_Cond condition{};
    RZ_Record_Result_Info result;
    if (request.nCode == MSG_QUERY_RECORD)
    {
        // The stored condition and the found entries are copied here, so the GUI thread works on
        // its own copies whatever the registry does meanwhile.
        CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
        // Both lookups report success with 0. The flags travel with the copies because either
        // entry may already be gone, and OnQueryResult treats each case differently.
        haveCondition = registry->GetSession(request.nParam1, condition) == 0;
        haveResult = registry->GetTask(request.nParam1, result) == 0;
    }
    // The lambda captures by value, so the references passed in may die once this returns. With
    // this window as the context object, a call still queued when the window is destroyed is
    // discarded.
    QMetaObject::invokeMethod(
        this, [=, this]() { HandleResponse(request, answer, haveCondition, condition, haveResult, result); },
        Qt::QueuedConnection);
}

void CPlayBackDlg::OnWorkerEvent(const AppMessage& event)
{
    QMetaObject::invokeMethod(
        this, [=, this]() { HandleEvent(event); }, Qt::QueuedConnection);
}

void CPlayBackDlg::ShowWndMessage(int pane, const QString& text)
{
    QMetaObject::invokeMethod(
        this, [=, this]() { slot_PaneMessage(pane, text); }, Qt::QueuedConnection);
}

// ---- GUI thread ------------------------------------------------------------------------------------

void CPlayBackDlg::slot_PaneMessage(int pane, QString text)
{
    // The play type is read under the pane lock and the signal is sent after the lock is released,
    // so no connected slot runs with the pane records held.
    int kind = 0;
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* rec = CAppContext::GetInstance()->PlaybackPane(pane);
        if (!rec)
        {
            return;
        }
        kind = rec->nPlayType;
    }
    // A pane with play type 0 plays nothing. A notice that arrives after its playback ended
    // therefore clears the pane's text instead of leaving a stale message there.
    emit sig_SetWndMessage(pane, kind != 0 ? text : QString());
}

void CPlayBackDlg::HandleResponse(const AppMessage& request, const AppMessage& answer, bool haveCondition,
                                  const Record_Query_Cond& condition, bool haveResult,
                                  const RZ_Record_Result_Info& result)
{
    switch (request.nCode)
    {
    case MSG_QUERY_RECORD:
        OnQueryResult(request.nParam1, answer.nResult, haveCondition, condition, haveResult, result);
        break;
    case MSG_START_PLAYBACK:
    case MSG_STOP_PLAYBACK:
        CPlaybackHandle::GetInstance()->OnResponse(request, answer);
        break;
    case MSG_SEEK_PLAYBACK:
    {
        const int pane = request.nParam8;
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* rec = CAppContext::GetInstance()->PlaybackPane(pane);
            if (!rec)
            {
                return;
            }
            // A seek puts the pane back to normal speed and to playing, and the two signals below
            // bring the display in line. Clearing bPosPending lets OnPlayProgress move the
            // position again, which it holds back while a seek is outstanding.
            rec->nSpeed = CPlaybackHandle::kNormalSpeed;
            rec->nPlayStatus = 1;
            rec->bPosPending = false;
        }
        emit sig_SetSpeedInfo(pane, CPlaybackHandle::kNormalSpeed);
        emit sig_SetWndBtnStatus(pane, BTN_PLAY_PAUSE, 0);
        break;
    }
    default:
        break;
    }
}

// Handles the answer for one channel. A search started from the panel runs as a chain of queries,
// and NextQuery is called for each answer that belongs to the running one, whether it found
// records, found none or failed, so one bad channel does not halt the rest. Answers of a replaced
// search are only cleaned up.
void CPlayBackDlg::OnQueryResult(int queryId, int answerResult, bool haveCondition,
                                 const Record_Query_Cond& condition, bool haveResult,
                                 const RZ_Record_Result_Info& result)
{
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    // Drops the stored condition and the found entries together. It is not called after a
    // successful query with records, because slot_chanelListChange later reads those entries back
    // from the registry by query id.
    const auto erase = [registry, queryId]()
    {
        registry->EraseSession(queryId);
        registry->EraseTask(queryId);
    };
    if (!haveCondition)
    {
        // A search replaced since takes its conditions along: an answer without one belongs to
        // the running search only when it carries the running query's id.
        if (queryId == m_devPanel->CurrentQueryId())
        {
            m_devPanel->NextQuery();
        }
        else
        {
            erase();
            m_devPanel->EnableSearch(true);
        }
        return;
    }
    // A stand-alone query is not part of the panel's chain: it is not compared with the running
    // query's id and never calls NextQuery.
    const bool tied = condition.standAlone == 0;
    m_timeBarDevice = condition.deviceId;
    m_timeBarChannel = condition.channel;
    if (tied && queryId != m_devPanel->CurrentQueryId())
    {
        erase();
        m_devPanel->EnableSearch(true);
        return;
    }
    const bool first = tied && queryId == m_devPanel->GetQueryId(0, false);
    // Only the search's first channel speaks for a failed or empty answer: a later channel's leaves
    // the first channel's rows and time line in place. The first one's leaves no rows of an earlier
    // search under its own header, for Download to fetch.
    const auto clearResult = [this, first, tied]
    {
        // Three cases: the first channel clears both rows and time bar, a stand-alone query clears
        // the rows only, and a later channel of a search clears nothing.
        if (first || !tied)
        {
            emit sig_ClearSearchResult();
        }
        if (first)
        {
            ClearTimeBar();
            m_tessel->SetTimerPeriod(m_timeBar.data());
        }
    };
    if (answerResult != 0)
    {
        clearResult();
        emit sig_Messagebox(QStringLiteral("System.Prompt"), QStringLiteral("Tip.Query Failed"));
        erase();
    }
    else if (!haveResult)
    {
        erase();
    }
    else if (std::min<qsizetype>(result.totalCount, result.entries.size()) > 0)
    {
        // Records of a later channel are not shown now. They stay in the registry until
        // slot_chanelListChange asks for them by query id.
        if (first)
        {
            RequestRecordPeriods(result, DayStartOf(condition.startTime));
        }
    }
    else if (first || !tied)
    {
        clearResult();
        emit sig_Messagebox(QStringLiteral("System.Prompt"), condition.picture
                                                                 ? QStringLiteral("Tip.No Picture")
                                                                 : QStringLiteral("Tip.No record"));
    }
    if (tied)
    {
        m_devPanel->NextQuery();
    }
}

void CPlayBackDlg::ClearTimeBar()
{
    // Overwrites the cells in place without resizing, so a pointer taken earlier from
    // m_timeBar.data() stays valid.
    std::fill(m_timeBar.begin(), m_timeBar.end(), kGreyCell);
}

// Shows the result rows, then rebuilds the day's time bar from the same entries. The rows are sent
// even when the bar is left alone because the active pane is using it for another channel.
void CPlayBackDlg::RequestRecordPeriods(const RZ_Record_Result_Info& result, qint64 dayStart)
{
    emit sig_ShowDevRecords(result);
    CAppContext* context = CAppContext::GetInstance();
    bool refreshPane = false;
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* active =
            CAppContext::GetInstance()->PlaybackPane(context->m_activePlaybackPane.load());
        if (active && active->nPlayType == 2 && active->bTimeBar)
        {
            // The bar on display belongs to a playback by time in the active pane. Painting
            // another channel's periods over it would make its positions refer to the wrong
            // recording, so the bar stays as it is.
            if (active->nDevID != m_timeBarDevice || active->nChannel != m_timeBarChannel)
            {
                return;
            }
            refreshPane = true;
        }
    }
    ClearTimeBar();
    const int count = int(std::min<qsizetype>(result.totalCount, result.entries.size()));
    // The cells are cleared first because only the seconds covered by records get painted, counted
    // from dayStart. The count is capped by the list's size so that the raw pointer is not read
    // past its end.
    CPlaybackHandle::OnQueryRecordResult(reinterpret_cast<qint32*>(m_timeBar.data()), count,
                                         result.entries.constData(), dayStart);
    if (refreshPane)
    {
        // The lock was released while the bar was being filled, so the pane is looked up afresh
        // instead of reusing the earlier pointer.
        QMutexLocker lock(&context->PaneMutex());
        if (CPlayWndInfo* active =
                CAppContext::GetInstance()->PlaybackPane(context->m_activePlaybackPane.load()))
        {
            active->SetRecordPeriods(reinterpret_cast<const qint32*>(m_timeBar.data()));
        }
    }
    m_tessel->SetTimerPeriod(m_timeBar.data());
}

void CPlayBackDlg::slot_chanelListChange(long, int, QDateTime start, QDateTime, int queryId)
{
    RZ_Record_Result_Info result;
    CPlaybackRegistry::GetInstance()->GetTask(queryId, result);
    RequestRecordPeriods(result, start.date().startOfDay().toSecsSinceEpoch());
}

// For these events nDeviceId carries the play id, not a device. Kind 3 is progress, with its value
// in nParam7; kind 7 ends a download as failed. The registry lookup makes an event for a play id
// that is no longer registered do nothing.
void CPlayBackDlg::HandleEvent(const AppMessage& event)
{
    const int kind = event.nParam1;
    const int type = event.nParam2;
    const int playId = event.nDeviceId;
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    if (kind == 3)
    {
        OnPlayProgress(type, playId, event.nParam7);
        return;
    }
    if (kind != 7)
    {
        return;
    }
    Series_Play_Info_t series;
    NetPlayInfo net;
    if (type == 2 && registry->FindSeriesPlayInfo(playId, series))
    {
        FlushDownLoadStatus(playId, DOWNLOAD_FAILED, QString());
        handle->StopDownload(playId);
    }
    else if (type == 3 && registry->FindNetPlayInfo(playId, net))
    {
        FlushDownLoadStatus(playId, DOWNLOAD_FAILED, QString());
        handle->StopDownloadByTime(playId);
    }
}

// Type 0 is playback by file, 1 playback by time, 2 download by file and 3 download by time. For
// the file types a value of 10000 means finished; for type 1 the value is a time, compared with
// the end of the requested range.
void CPlayBackDlg::OnPlayProgress(int type, int playId, int value)
{
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    CAppContext* context = CAppContext::GetInstance();
    Series_Play_Info_t series;
    NetPlayInfo net;
    switch (type)
    {
    case 3:
        if (registry->FindNetPlayInfo(playId, net))
        {
            // The step through uint keeps a negative id from being sign-extended where ulong has
            // 64 bits: -1 becomes 4294967295, not 18446744073709551615.
            m_downloadList->ReportProgress(ulong(uint(playId)), value);
        }
        return;
    case 2:
        if (!registry->FindSeriesPlayInfo(playId, series))
        {
            return;
        }
        // A picture fetched for viewing reports no progress to the download list; its intermediate
        // values are ignored and only the finished one acts, by stopping the download.
        if (!series.openPicture)
        {
            m_downloadList->ReportProgress(ulong(uint(playId)), value);
        }
        else if (value == kProgressFinished)
        {
            handle->StopDownload(playId);
        }
        return;
    case 1:
    {
        if (!registry->FindNetPlayInfo(playId, net))
        {
            return;
        }
        bool show = false;
        {
            QMutexLocker lock(&context->PaneMutex());
            const CPlayWndInfo* pane = CAppContext::GetInstance()->PlaybackPane(net.paneIndex);
            // The pane may have been given to another playback since this report was queued.
            // Without the id check, the old one's progress would move the new one's position.
            if (!pane || pane->nPlayID != playId)
            {
                return;
            }
            // Only the active pane's position is shown, but the end of the range is checked below
            // for a pane in the background too.
            show = net.paneIndex == context->m_activePlaybackPane.load() && !pane->bPosPending;
        }
        if (show)
        {
            emit sig_wndPose(net.paneIndex, ulong(uint(value)), true);
        }
        // The shown frame may step over the end of the range: reaching or passing it ends it.
        if (value >= net.rangeEnd)
        {
            handle->StopNetTimePlayback(playId, 0, false);
        }
        return;
    }
    case 0:
    {
        if (!registry->FindSeriesPlayInfo(playId, series))
        {
            return;
        }
        bool show = false;
        {
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* pane = CAppContext::GetInstance()->PlaybackPane(series.paneIndex);
            if (!pane || pane->nPlayID != playId)
            {
                return;
            }
            // The device reports a file's end twice (its last frame shown, its data ended): once
            // the next file is asked for, an end before its start was answered is the old file's.
            if (value == kProgressFinished && !pane->bStarted)
            {
                return;
            }
            const qint64 now = UiSeams::Now().toSecsSinceEpoch();
            // With no seek noted, 3 stands in as a value just above the quiet time. After a seek
            // at second 1000, a report at 1002 gives 2 and is held back, while one at 1003 gives
            // 3, is shown and clears the mark, so later reports skip the wait.
            const qint64 sinceSeek = pane->nSeekTime != 0 ? now - pane->nSeekTime : 3;
            if (series.paneIndex == context->m_activePlaybackPane.load() && !pane->bPosPending &&
                sinceSeek > kSeekQuietSeconds)
            {
                pane->nSeekTime = 0;
                show = true;
            }
        }
        if (show)
        {
            emit sig_wndPose(series.paneIndex, ulong(uint(value)), false);
        }
        // Checked apart from the display, so a file that ends in a background pane or within the
        // quiet time is still finished.
        if (value == kProgressFinished)
        {
            // With three files, indexes 0 and 1 give false and index 2 gives true. An empty list
            // also counts as last, since the signed size minus one is -1.
            const bool last = series.fileIndex >= series.files.size() - 1;
            handle->StopPlayback(playId, last, -1, 0, false);
        }
        return;
    }
    default:
        return;
    }
}

void CPlayBackDlg::slot_onActiveWnd(int index)
{
    CAppContext* context = CAppContext::GetInstance();
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    // The exchange sets the new pane and yields the old one in a single step; the old one is
    // needed below to silence it.
    const int previous = context->m_activePlaybackPane.exchange(index);
    int kind = 0;
    bool sound = false;
    bool playing = false;
    bool clip = false;
    bool audio = false;
    int playId = 0;
    std::vector<quint32> paneBar;
    {
        QMutexLocker lock(&context->PaneMutex());
        if (const CPlayWndInfo* pane = CAppContext::GetInstance()->PlaybackPane(index))
        {
            kind = pane->nPlayType;
            sound = pane->bSound;
            playing = pane->nPlayStatus == 1;
            clip = pane->bRecording;
            audio = pane->bHasAudio;
            playId = pane->nPlayID;
            if (kind == 2 && pane->pRecordDay)
            {
                // The pane's day holds one cell per second. All 86400 are copied so that the grid
                // can be given them after the lock is released, when the pane may drop its own.
                paneBar.assign(pane->pRecordDay, pane->pRecordDay + kDaySeconds);
            }
        }
    }
    if (kind == 0)
    {
        handle->EnableSound(index, false);
        m_tessel->ResetWnd(index);
        UpdateViewType();
        return;
    }
    // While a talk is running, the panes' sound, the audio button and the volume are left
    // untouched.
    if (context->m_talkDevice.load() == 0)
    {
        // Choosing the pane that is already active must not mute it, so the previous pane is
        // silenced only when it is a different one.
        if (previous != index)
        {
            handle->EnableSound(previous, false);
        }
        if (sound)
        {
            handle->EnableSound(index, true);
        }
        SetWndBtnState(index, BTN_AUDIO, sound ? 1 : 0);
        m_tessel->SetVoiceValue(index, handle->GetVolume(index));
    }
    if (!paneBar.empty())
    {
        m_tessel->SetTimerPeriod(paneBar.data());
    }
    SetWndBtnState(index, BTN_PLAY_PAUSE, playing ? 0 : 1);
    SetWndBtnState(index, BTN_RECORD, clip ? 1 : 0);
    m_tessel->SetToolBtnEnable(true, audio);
    Series_Play_Info_t series;
    if (CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(playId, series) &&
        (series.decodeType == 4 || series.decodeType == 9))
    {
        // Must follow the general record button state set above, which would otherwise overwrite
        // the -1 for these two decode types.
        SetWndBtnState(index, BTN_RECORD, -1);
    }
    UpdateViewType();
}

// Fills the active pane into its own copy of the series, then takes one of four ways: local or
// from a device, pictures or video. A running list playback is stopped first, even if the start is
// then given up for want of a pane or of files.
void CPlayBackDlg::slot_StartFilePlayback(Series_Play_Info_t series)
{
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    if (handle->IsListPlaying())
    {
        handle->StopAllPane();
    }
    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* pane =
            CAppContext::GetInstance()->PlaybackPane(context->m_activePlaybackPane.load());
        if (!pane)
        {
            // Released by hand so that the pane records are not locked while the warning is up;
            // the locker's destructor does not unlock a second time.
            lock.unlock();
            UiSeams::Warn(QStringLiteral("Tip.Please select one Window!"));
            return;
        }
        series.paneSurface = pane->pWnd;
        series.paneIndex = pane->nWndNo;
        series.paneWindow = quintptr(pane->hWnd);
    }
    if (series.files.isEmpty())
    {
        return;
    }
    // The first file decides for the whole series whether it is local.
    const bool local = series.files.first().local != 0;
    const bool pictures = series.secondFlag;
    if (local)
    {
        if (pictures)
        {
            const Record_File_Info& first = series.files.first();
            // The name sits in a fixed-size array that may be filled without a terminating zero,
            // so the length search stops at the array's end.
            ShowPicture(
                QString::fromUtf8(first.fileName, int(qstrnlen(first.fileName, sizeof first.fileName))));
        }
        else
        {
            handle->OnPlaybackRequest(series, true);
        }
        return;
    }
    if (pictures)
    {
        const QString folder = PictureFolder();
        if (folder.isEmpty())
        {
            return;
        }
        // A fresh number per request keeps one fetched picture from overwriting another: number 17
        // gives picture_17.jpg.
        const int tag = CAppContext::GetInstance()->NextRequestId();
        handle->StartDownloadByFile(series, folder + QStringLiteral("/picture_%1.jpg").arg(tag));
    }
    else
    {
        handle->StartPlaybackByFile(series);
    }
}

QString CPlayBackDlg::PictureFolder()
{
    // The folder is made once and kept until the window goes, when QTemporaryDir removes it with
    // its pictures. A failure is not remembered, so the next request tries again.
    if (m_pictureFolder)
    {
        return m_pictureFolder->path();
    }
    // Under a name nobody can foresee, owner-only: a fixed name in the shared temporary folder could
    // be set up beforehand by another user, as a link to anywhere. Only in a temporary folder that
    // really is one: Qt takes a relative or missing TMPDIR in the current folder, the program's.
    const QString temporary = TemporaryFolder::Usable();
    auto folder =
        temporary.isEmpty()
            ? nullptr
            : std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/vistrel-pictures-XXXXXX"));
    if (!folder || !folder->isValid())
    {
        // These names serve only the log and the message, telling the operator which folder was
        // tried; nothing is created from them.
        const QString tmpdir = qEnvironmentVariable("TMPDIR");
        const QString named = tmpdir.isEmpty() ? QStringLiteral("/tmp") : tmpdir;
        qCWarning(lcPlayback) << "no folder for fetched pictures in the temporary folder" << named;
        const QString key = QStringLiteral("Tip.The picture has no folder to go to!");
        UiSeams::WarnText(Tr(key).arg(QDir::toNativeSeparators(named)), key);
        return QString();
    }
    // Stored only after the validity check, so a non-null member means a folder that was really
    // made.
    m_pictureFolder = std::move(folder);
    return m_pictureFolder->path();
}
