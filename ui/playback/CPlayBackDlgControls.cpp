// The playback window's pane controls: the pane and tool-bar buttons, the sliders, play by time
// from the time line and seeking on it, region enlargement, and the names of snapshots and clips.
#include "ui/playback/CPlayBackDlg.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "media/CPlaybackRegistry.h"
#include "media/MediaFileNames.h"
#include "panegrid/CTessel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CDownloadList.h"
#include "widgets/CMyToolBox.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <cstring>

namespace
{
// Stored as the menu action's data by slot_OnRBtnWnd and compared in slot_OnMenuTriggered. It must
// not be 0, because an action without data reads as 0 through toInt and would then pass as this
// entry.
constexpr int kRegionAction = 3;

// A copy of the pane record's fields, so callers can decide what to do without holding PaneMutex.
// The defaults describe a pane with nothing playing, which is also what a pane without a record
// yields.
struct PaneState
{
    // 0 means idle, 2 is playback from a device and 3 is a local file. The buttons past
    // BTN_OPEN_FILE work only for 2 and 3.
    int kind = 0;
    int status = 0;
    bool sound = false;
    bool clip = false;
    int speed = 1024;
    int playId = 0;
    // 2 means region enlargement is on; the menu code treats every other value as off.
    int function = -1;
    bool byTime = false;
};

// Takes PaneMutex itself, so the callers here call it outside their own locked blocks. The result
// is a snapshot: after a call that may change the pane it has to be taken again, as the sound and
// speed buttons do.
PaneState StateOf(int index)
{
    PaneState s;
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    if (const CPlayWndInfo* p = CAppContext::GetInstance()->PlaybackPane(index))
    {
        s.kind = p->nPlayType;
        s.status = p->nPlayStatus;
        s.sound = p->bSound;
        s.clip = p->bRecording;
        s.speed = p->nSpeed;
        s.playId = p->nPlayID;
        s.function = p->nFunction;
        s.byTime = p->bTimeBar;
    }
    return s;
}
} // namespace

// Picks the smallest layout on offer that holds the given number of panes: 5 gives 6 and 7 gives
// 8. More than 9 falls through to kPaneCount.
int CPlayBackDlg::LayoutFor(int panes)
{
    for (int offered : {1, 4, 6, 8, 9})
    {
        if (panes <= offered)
        {
            return offered;
        }
    }
    return kPaneCount;
}

// Kind 1 names a snapshot and kind 2 a clip. On success the file already exists under the returned
// name, so a caller whose capture or clip then fails has to remove it. For device Gate, channel 0
// and pane 2 a snapshot name starts with Gate_1_2CapTime_.
bool CPlayBackDlg::MakeRecordFileName(int kind, int pane, QString& out, int format)
{
    const QString stamp = UiSeams::Now().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    PaneState state = StateOf(pane);
    QString device;
    int channel = 0;
    // Only device playback has a device name and channel to put into the file name. If the record
    // is gone or gives no name, the call fails here, before a folder or file is made.
    if (state.kind == 2)
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* rec = CAppContext::GetInstance()->PlaybackPane(pane);
        if (!rec || !rec->DeviceName(device))
        {
            return false;
        }
        // Channels count from 0 here and are written as channel + 1 in the names below.
        channel = rec->nChannel;
        device = CDownloadList::SafeFileName(device);
    }
    const bool local = state.kind == 3;
    StorageSettings& storage = CDataCenter::GetInstance()->Settings().Storage;
    QString folder;
    QString name;
    if (kind == 1)
    {
        folder = storage.PicturePath;
        const QString ext = format == 0 ? QStringLiteral("jpg") : QStringLiteral("bmp");
        // One arg call for all: a "%1" in a device's name is part of the name.
        name = local ? QStringLiteral("WndNo_%1CapTime_%2.%3").arg(QString::number(pane), stamp, ext)
                     : QStringLiteral("%1_%2_%3CapTime_%4.%5")
                           .arg(device, QString::number(channel + 1), QString::number(pane), stamp, ext);
    }
    else if (kind == 2)
    {
        folder = storage.HandleRecordPath;
        // Format 1 gives avi and every other value h264, while for pictures above 0 gives jpg and
        // every other value bmp.
        const QString ext = format == 1 ? QStringLiteral("avi") : QStringLiteral("h264");
        Series_Play_Info_t series;
        // When the registry knows this play, its decodeType leads the clip's name: type 4 on pane
        // 2 of a local file starts with 4_Local_WndNo_2. Without an entry the name is built the
        // same way but has no such prefix.
        if (CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(state.playId, series))
        {
            name = local ? QStringLiteral("%1_Local_WndNo_%2_StartTime_%3.%4")
                               .arg(QString::number(series.decodeType), QString::number(pane), stamp, ext)
                         : QStringLiteral("%1_Net_%2_%3_%4_StartTime_%5.%6")
                               .arg(QString::number(series.decodeType), device, QString::number(channel + 1),
                                    QString::number(pane), stamp, ext);
        }
        else
        {
            name =
                local
                    ? QStringLiteral("Local_WndNo_%1_StartTime_%2.%3").arg(QString::number(pane), stamp, ext)
                    : QStringLiteral("Net_%1_%2_%3_StartTime_%4.%5")
                          .arg(device, QString::number(channel + 1), QString::number(pane), stamp, ext);
        }
    }
    else
    {
        return false;
    }
    // An existing folder is no error for mkpath, and missing parents are created too. Its result
    // is not used: success is judged by whether a file name came back.
    QDir().mkpath(folder);
    // Names go by the second: a second snapshot or clip of the pane within it gets a numbered name of
    // its own rather than writing over the first.
    out = CreateFreshFile(folder + QLatin1Char('/') + name);
    return !out.isEmpty();
}

// Wraps one chosen file in a series and sends it down the same request path as other playback. The
// index is used as it comes, so the caller checks its range first.
void CPlayBackDlg::OpenLocalFile(int index)
{
    if (CPlaybackHandle::GetInstance()->IsListPlaying())
    {
        UiSeams::Warn(QStringLiteral("Tip.Multiplaying now,please first close multiplay!"));
        return;
    }
    const QString path = UiSeams::ChooseOpenFile(this, tr("Select Files"), QDir::currentPath(),
                                                 tr("records (*.dav *.h264 *.264 *.avi)"));
    // An empty path means the user closed the file dialog without choosing.
    if (path.isEmpty())
    {
        return;
    }
    Record_File_Info file;
    // Zeroing the whole struct also ends the name: the copy below brings no terminator, and the
    // length check leaves at least one zero byte after it.
    std::memset(&file, 0, sizeof file);
    // The limit counts UTF-8 bytes, not characters: a path of 100 characters at three bytes each
    // takes 300 bytes and is refused.
    const QByteArray utf8 = path.toUtf8();
    // The name field holds 255 bytes and its end: a longer path is refused, never cut.
    if (utf8.size() >= qsizetype(sizeof file.fileName))
    {
        UiSeams::Warn(QStringLiteral("Tip.The file path is too long!"));
        return;
    }
    std::memcpy(file.fileName, utf8.constData(), size_t(utf8.size()));
    file.local = 1;
    Series_Play_Info_t series;
    series.files.append(file);
    series.decodeType = 0;
    series.paneIndex = index;
    {
        // The lock covers only the reading of the pane's surface and window, and is released
        // before the request goes out. Without a pane record the series keeps its default surface
        // values.
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        if (const CPlayWndInfo* rec = CAppContext::GetInstance()->PlaybackPane(index))
        {
            series.paneSurface = rec->pWnd;
            series.paneWindow = quintptr(rec->hWnd);
        }
    }
    CPlaybackHandle::GetInstance()->OnPlaybackRequest(series, true);
}

// Buttons are sorted by what they need: the layout buttons need no pane state, opening a file also
// works on an idle pane, and the rest need a pane that is playing. While a list is playing, stop,
// pause and speed act on all panes; record, capture and sound stay with the clicked one.
void CPlayBackDlg::slot_BtnClicked(int index, Btn_type_EX button)
{
    if (button == BTN_VIEW_4 || button == BTN_VIEW_8)
    {
        const int count = button == BTN_VIEW_4 ? 4 : 8;
        m_tessel->SetShowWndNo(count);
        emit sig_ShowwndNo(count);
        return;
    }
    const PaneState state = StateOf(index);
    // An idle pane is reset on any of these clicks, so a play or record button pressed there does
    // not stay in its pressed look.
    if (state.kind == 0)
    {
        m_tessel->ResetWnd(index);
    }
    if (button == BTN_OPEN_FILE)
    {
        if (index >= 0 && index < kPaneCount)
        {
            OpenLocalFile(index);
        }
        return;
    }
    if (state.kind != 2 && state.kind != 3)
    {
        return;
    }
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    // Read once before the switch, so that stopping the panes cannot change the mode halfway
    // through a click.
    const bool multi = handle->IsListPlaying();
    CDataCenter* data = CDataCenter::GetInstance();
    switch (button)
    {
    case BTN_STOP:
        if (multi)
        {
            handle->StopAllPane();
            for (int i = 0; i < kPaneCount; ++i)
            {
                ResetWndBtnStatus(i);
            }
            return;
        }
        handle->StopPane(index);
        ResetWndBtnStatus(index);
        return;
    case BTN_RECORD:
    {
        const int format = data->Settings().Storage.RecordType;
        // A running clip is ended by the same button: the false flag stops it, so no path is
        // needed, and the format is passed again.
        if (state.clip)
        {
            handle->ClipRecord(index, QString(), format, false);
            {
                QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
                CAppContext::GetInstance()->PlaybackPane(index)->bRecording = false;
            }
            SetWndBtnState(index, BTN_RECORD, 0);
            return;
        }
        QString path;
        if (!MakeRecordFileName(2, index, path, format))
        {
            return;
        }
        // The recording flag and the pressed button follow only after the clip has really started.
        if (handle->ClipRecord(index, path, format, true))
        {
            {
                QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
                CAppContext::GetInstance()->PlaybackPane(index)->bRecording = true;
            }
            SetWndBtnState(index, BTN_RECORD, 1);
            return;
        }
        QFile::remove(path); // made for the clip, which never started
        return;
    }
    case BTN_CAPTURE:
    {
        const int format = data->Settings().Storage.PicBMP;
        QString path;
        // The file is removed only if a name was made and the capture then failed. If no name
        // could be made, nothing exists to remove.
        if (MakeRecordFileName(1, index, path, format) && !handle->CapturePicture(index, path, format))
        {
            QFile::remove(path); // made for the picture, which it does not hold
        }
        return;
    }
    case BTN_AUDIO:
    {
        handle->EnableSound(index, !state.sound);
        // The state is read again rather than assumed, so the button shows what the pane reports
        // even if the sound did not change. The volume slider is updated only when sound is on.
        const bool on = StateOf(index).sound;
        SetWndBtnState(index, BTN_AUDIO, on ? 1 : 0);
        if (on)
        {
            m_tessel->SetVoiceValue(index, handle->GetVolume(index));
        }
        return;
    }
    case BTN_PLAY_PAUSE:
        if (!multi)
        {
            // The status was read before PausePlayback, so status 1 here means playing before the
            // click and sets the button to 1.
            SetWndBtnState(index, BTN_PLAY_PAUSE, state.status == 1 ? 1 : 0);
            handle->PausePlayback(index);
            return;
        }
        for (int i = 0; i < kPaneCount; ++i)
        {
            handle->PausePlayback(i);
        }
        // A second loop, run after all panes were switched. It reads the new status, so the test
        // is the reverse of the single-pane case: status 1 now gives button state 0. Idle panes
        // keep their button.
        for (int i = 0; i < kPaneCount; ++i)
        {
            const PaneState s = StateOf(i);
            if (s.kind != 0)
            {
                SetWndBtnState(i, BTN_PLAY_PAUSE, s.status == 1 ? 0 : 1);
            }
        }
        return;
    case BTN_FAST:
    case BTN_SLOW:
        // With a list playing this covers all panes; otherwise it runs once, for example from 3 to
        // below 4 for pane 3.
        for (int i = multi ? 0 : index; i < (multi ? kPaneCount : index + 1); ++i)
        {
            const bool changed = button == BTN_FAST ? handle->PlayFast(i) : handle->PlaySlow(i);
            if (changed)
            {
                // The speed is read after the change, and panes whose speed did not change send no
                // signal.
                emit sig_SetSpeedInfo(i, StateOf(i).speed);
            }
        }
        return;
    default:
        return;
    }
}

void CPlayBackDlg::slot_SliderMoved(int index, int position)
{
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    if (!handle->IsListPlaying())
    {
        handle->SetPlayPos(index, position);
        return;
    }
    // While a list is playing, one slider moves every pane to the same position.
    for (int i = 0; i < kPaneCount; ++i)
    {
        handle->SetPlayPos(i, position);
    }
}

void CPlayBackDlg::slot_VoiceChange(int index, int volume)
{
    CPlaybackHandle::GetInstance()->SetVolume(index, volume);
}

// What happens depends on the state, in this order: an active pane that plays from a device or by
// time seeks, a running list is stopped and nothing new starts, and otherwise a new play begins at
// the time picked on the time line.
void CPlayBackDlg::slot_StartTimePlayback()
{
    CAppContext* context = CAppContext::GetInstance();
    const int active = context->m_activePlaybackPane.load();
    PaneState state;
    {
        QMutexLocker lock(&context->PaneMutex());
        if (!CAppContext::GetInstance()->PlaybackPane(active))
        {
            // Released before the warning, so the pane lock is not held while the message is
            // shown.
            lock.unlock();
            UiSeams::Warn(QStringLiteral("Tip.Please select one Window!"));
            return;
        }
    }
    state = StateOf(active);
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    if (state.kind == 2 || state.byTime)
    {
        slot_SeekTimePlayback(active);
        return;
    }
    if (handle->IsListPlaying())
    {
        handle->StopAllPane();
        return;
    }
    if (m_toolBox->CurrentPageIndex() != 0)
    {
        return;
    }
    short h = 0, m = 0, s = 0, h2 = 0, m2 = 0, s2 = 0;
    // Only the first three values are used, as the start time; the other three are filled in but
    // not read.
    m_tessel->GetSelectedTime(h, m, s, h2, m2, s2);
    NetPlayInfo list[kPaneCount];
    bool several = false;
    // A count below 1 means there is nothing to play, and the layout stays as it is.
    const int count = m_devPanel->FillTimePlayList(list, h, m, s, &several);
    if (count < 1)
    {
        return;
    }
    if (several)
    {
        std::vector<NetPlayInfo> entries;
        for (int i = 0; i < count; ++i)
        {
            NetPlayInfo info = list[i];
            // The lock is taken anew for each entry and is gone before the layout and playback
            // calls below. Entry i goes to pane i.
            QMutexLocker lock(&context->PaneMutex());
            if (const CPlayWndInfo* rec = CAppContext::GetInstance()->PlaybackPane(i))
            {
                info.paneIndex = i;
                info.paneSurface = rec->pWnd;
                info.paneWindow = quintptr(rec->hWnd);
            }
            entries.push_back(info);
        }
        // The layout follows the number of entries: 5 of them give a layout of 6 panes.
        const int layout = LayoutFor(count);
        m_tessel->SetShowWndNo(layout);
        emit sig_ShowwndNo(layout);
        handle->StartPlaybackList(entries);
        return;
    }
    // A single entry plays in the active pane rather than in pane 0, and the window then changes
    // to a layout of one.
    NetPlayInfo info = list[0];
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* rec = CAppContext::GetInstance()->PlaybackPane(active);
        info.paneIndex = active;
        info.paneSurface = rec->pWnd;
        info.paneWindow = quintptr(rec->hWnd);
    }
    handle->StartPlaybackByTime(info, 0);
    m_tessel->SetShowWndNo(1);
    emit sig_ShowwndNo(1);
}

// Moves a running device playback to the time picked on the time line. Only the time of day comes
// from there; the day comes from the play's own range.
void CPlayBackDlg::slot_SeekTimePlayback(int index)
{
    const PaneState state = StateOf(index);
    NetPlayInfo info;
    if (state.kind != 2 || !CPlaybackRegistry::GetInstance()->FindNetPlayInfo(state.playId, info))
    {
        return;
    }
    short h = 0, m = 0, s = 0, h2 = 0, m2 = 0, s2 = 0;
    m_tessel->GetSelectedTime(h, m, s, h2, m2, s2);
    // Both conversions use local time, so the day and the picked time fit together. With a range
    // ending at 18:00 and 09:30:00 picked, the target is 09:30:00 on that same day.
    const QDate day = QDateTime::fromSecsSinceEpoch(info.rangeEnd).date();
    const qint32 at = qint32(QDateTime(day, QTime(h, m, s)).toSecsSinceEpoch());
    info.playStart = at;
    // info is a local copy, so the new start has to be written back to the registry. This is done
    // before the seek.
    CPlaybackRegistry::GetInstance()->SetNetPlayInfo(state.playId, info);
    CPlaybackHandle::GetInstance()->SeekTime(state.playId, at);
}

void CPlayBackDlg::slot_OnRBtnWnd(int index)
{
    const PaneState state = StateOf(index);
    if (state.kind == 0)
    {
        return;
    }
    QMenu menu(this);
    Series_Play_Info_t series;
    // For decode types 4 and 9 the enlargement entry is left out of the menu. A play the registry
    // does not know still gets it.
    const bool drawsItself = CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(state.playId, series) &&
                             (series.decodeType == 4 || series.decodeType == 9);
    if (!drawsItself)
    {
        QAction* region = menu.addAction(Tr(QStringLiteral("Dis.Region enlarge")));
        region->setCheckable(true);
        region->setChecked(state.function == 2);
        region->setData(kRegionAction);
    }
    // A null result means the menu was dismissed. The action belongs to the local menu, so it is
    // handled before this method returns.
    if (QAction* chosen = UiSeams::ExecMenu(&menu, QCursor::pos()))
    {
        slot_OnMenuTriggered(chosen);
    }
}

// Switches region enlargement for the active pane: function 2 goes to 0, and anything else goes to
// 2.
void CPlayBackDlg::slot_OnMenuTriggered(QAction* action)
{
    const int active = CAppContext::GetInstance()->m_activePlaybackPane.load();
    const PaneState state = StateOf(active);
    if (!action || state.kind == 0 || action->data().toInt() != kRegionAction)
    {
        return;
    }
    const bool enter = state.function != 2;
    // Leaving passes an all-zero rectangle as the zoom before the function is cleared. Entering
    // sets no zoom yet; the rectangle arrives later through slot_PlaybackRange.
    if (!enter)
    {
        CPlaybackHandle::GetInstance()->SetDigitalZoom(active, 0, 0, 0, 0);
    }
    m_tessel->SetFunctionParam(active, enter ? 2 : 0);
    // Locked only now, so the calls to the playback handle and the pane grid above run without the
    // pane lock.
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CAppContext::GetInstance()->PlaybackPane(active)->nFunction = enter ? 2 : 0;
}

// Only passes the rectangle on for drawing; the zoom itself is set by slot_PlaybackRange.
void CPlayBackDlg::slot_RectanglePoint(int index, QPoint from, QPoint to)
{
    CPlaybackHandle::GetInstance()->DrawSelectRect(index, from.x(), from.y(), to.x(), to.y());
}

void CPlayBackDlg::slot_PlaybackRange(int index, QPoint from, QPoint to)
{
    CPlaybackHandle::GetInstance()->SetDigitalZoom(index, from.x(), from.y(), to.x(), to.y());
}
