/*
 * Turns an alarm's linkage record into video in the pop-up's panes and ends each video when its
 * stay is over. OpenAlarmLinkVideo clones the record and brings it to the user-interface thread,
 * where RunAlarmLink walks its items; OpenInside then fills the pane record and posts an open
 * request, or a login request with the open kept for later. The pane records live in CAppContext
 * and are touched only under PaneMutex. Once a second slot_timerOut closes expired panes, reopens
 * dropped ones and hides the pop-up when its last pane has closed.
 */
#include "ui/alarms/CAlarmVideoDlg.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "device/CRealPlayHandle.h"
#include "panegrid/CTessel.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// Marks both the requests and the pane records of alarm video; the stay timer passes over panes
// whose nOpenType differs.
constexpr int kPurposeAlarm = 2;
constexpr int kPtzGotoPreset = 11;

// A function-local static is built at its first use, so a poster can be set however early without
// depending on the order in which globals are built.
CAlarmVideoDlg::Poster& ThePoster()
{
    static CAlarmVideoDlg::Poster poster;
    return poster;
}

// A widget belongs to the thread it was made on, so its own thread stands for the user-interface
// thread.
bool OnGuiThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}
} // namespace

// An empty poster brings back the default route through the main window.
void CAlarmVideoDlg::SetPoster(Poster poster)
{
    ThePoster() = std::move(poster);
}

// A poster that is set takes precedence over the main window. With neither, the message goes
// nowhere.
void CAlarmVideoDlg::Post(AppMessage& msg)
{
    if (ThePoster())
    {
        ThePoster()(msg);
    }
    else if (g_pMainWidget)
    {
        g_pMainWidget->PostMessage(msg);
    }
}

CAlarmVideoDlg::CAlarmVideoDlg(QWidget* parent) : CTitleDialog(parent)
{
    // A dialog of the main window, not a window of its own: window managers keep a dialog above the
    // window it belongs to, also when the operator clicks in that window as an alarm comes, which
    // a raise on each alarm cannot promise (a manager may refuse it). Set before the panes' native
    // windows are made and bound.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // An alarm comes while the operator types or clicks elsewhere: the pop-up shows without taking
    // the keyboard from the window in use (window managers are told so as it is mapped).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("CAlarmVideoDlg"));
    m_timer = new QTimer(this);
    resize(768, 576);
    setTitle(Tr(QStringLiteral("Alarm.AlarmVideo")));

    CTessel::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());
    m_grid = new CTessel(this, WND_TYPE_ALARM, kPaneCount);
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_contentLayout->addWidget(m_grid);
    m_grid->SetShowWndNo(kPaneCount);

    CAppContext* context = CAppContext::GetInstance();
    for (int n = 0; n < kPaneCount; ++n)
    {
        if (auto* surface = static_cast<QWidget*>(m_grid->GetHWND(n)))
        {
            // winId() makes Qt create the native window if there is none yet, so the pane record
            // gets a handle that video can be drawn into.
            QMutexLocker lock(&context->PaneMutex());
            context->BindAlarmPane(surface, surface->winId(), n);
        }
    }

    connect(m_timer, &QTimer::timeout, this, &CAlarmVideoDlg::slot_timerOut);
    connect(this, &CAlarmVideoDlg::sig_playSound, this, &CAlarmVideoDlg::slot_playSound);
    connect(CConfigureHandle::GetInstance(), &CConfigureHandle::linkWallResponse, this,
            &CAlarmVideoDlg::onLinkWallResponse);
    connect(m_grid, &CTessel::sig_OnWndBtnClick, this, &CAlarmVideoDlg::slot_OnWndBtnClicked);
    // Only the interval is set here; RunStayTimer starts the timer with the first open.
    m_timer->setInterval(kStayTimerMs);
}

CAlarmVideoDlg::~CAlarmVideoDlg()
{
    CAppContext* context = CAppContext::GetInstance();
    for (int n = 0; n < kPaneCount; ++n)
    {
        bool open = false;
        {
            // The lock ends with this block because CloseAlarmLinkVideoInside takes the pane mutex
            // itself.
            QMutexLocker lock(&context->PaneMutex());
            const CPlayWndInfo* pane = context->AlarmPane(n);
            open = pane && pane->nOpenType == kPurposeAlarm && pane->nAlarmOpenTime != 0;
        }
        if (open)
        {
            CloseAlarmLinkVideoInside(n);
        }
    }
    StopTimer();
    // The surfaces go with the grid: the records must not keep them.
    QMutexLocker lock(&context->PaneMutex());
    for (int n = 0; n < kPaneCount; ++n)
    {
        context->BindAlarmPane(nullptr, 0, n);
    }
}

void CAlarmVideoDlg::StopTimer()
{
    // The flag is what makes the stop last: RunStayTimer looks at it before it starts the timer.
    m_timerStopped = true;
    if (m_timer->isActive())
    {
        m_timer->stop();
    }
}

void CAlarmVideoDlg::RunStayTimer()
{
    // A running timer is left alone, because start() would begin its interval anew: alarms coming
    // faster than one a second would then keep pushing the next tick away.
    if (!m_timerStopped && !m_timer->isActive())
    {
        m_timer->start();
    }
}

// Takes the pane mutex, so callers must not hold it. A pane still opening counts as in use, since
// OpenInside sets nPlayType before it posts the open.
bool CAlarmVideoDlg::AnyPaneInUse() const
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int n = 0; n < kPaneCount; ++n)
    {
        const CPlayWndInfo* rec = context->AlarmPane(n);
        if (rec && rec->nPlayType != 0)
        {
            return true;
        }
    }
    return false;
}

// The codes do not follow the order of the types: type 2 gives 16 and type 3 gives 15. For a type
// outside 0 to 3, such as 7, OpenLinkItem gets 11 and CaptureAlarmPane gets 0, each by its own
// fallback.
int CAlarmVideoDlg::ReasonCode(int alarmType, int fallback)
{
    switch (alarmType)
    {
    case 0:
        return 11;
    case 1:
        return 12;
    case 2:
        return 16;
    case 3:
        return 15;
    default:
        return fallback;
    }
}

QString CAlarmVideoDlg::Caption(const QString& deviceLabel, int alarmType)
{
    QString caption = deviceLabel + QStringLiteral(":");
    // The range check keeps AlarmTypeKey to the types 0 to 3; for type 5 the caption is just the
    // label and the colon.
    if (alarmType >= 0 && alarmType <= 3)
    {
        caption += QStringLiteral("[%1]").arg(Tr(QString::fromLatin1(AlarmCommon::AlarmTypeKey(alarmType))));
    }
    return caption;
}

// The device is looked up before anything is queued, so that the caller learns of an unknown one
// by the -1. The alarm id and the channel are not used: the record's items name the channels to
// open.
int CAlarmVideoDlg::OpenAlarmLinkVideo(int, int device, int, int alarmType, CAlarmLinkRecord* record)
{
    if (!record)
    {
        return -1;
    }
    DeviceFields dev;
    if (!AlarmCommon::CopyDevice(device, dev))
    {
        return -1;
    }
    // The caller frees its record; the pane records belong to the user-interface thread.
    std::shared_ptr<CAlarmLinkRecord> copy(record->Clone());
    if (OnGuiThread(this))
    {
        RunAlarmLink(device, alarmType, copy);
    }
    else
    {
        // The lambda holds a share of the clone, which keeps it alive until the queued call has
        // run.
        QMetaObject::invokeMethod(
            this, [this, device, alarmType, copy] { RunAlarmLink(device, alarmType, copy); },
            Qt::QueuedConnection);
    }
    return 0;
}

// Runs on the user-interface thread only. The device is looked up again, as it may have been
// deleted while the call was queued. The sound is asked for once per alarm, not once per item.
void CAlarmVideoDlg::RunAlarmLink(int device, int alarmType, const std::shared_ptr<CAlarmLinkRecord>& record)
{
    QString label;
    if (!record || !AlarmCommon::DeviceLabel(device, label))
    {
        return;
    }
    if (record->m_sound != 0)
    {
        emit sig_playSound(alarmType);
    }
    const QString caption = Caption(label, alarmType);
    const bool capture = record->m_capture != 0;
    CAppContext* context = CAppContext::GetInstance();
    CDataCenter* store = CDataCenter::GetInstance();
    CAlarmLinkItem item;
    // FirstItem and NextItem return 0 as long as they deliver an item.
    for (int r = record->FirstItem(item); r == 0; r = record->NextItem(item))
    {
        const int pane = item.Window;
        bool exists = false;
        bool same = false;
        bool busy = false;
        {
            QMutexLocker lock(&context->PaneMutex());
            // The pane number comes from the record; a number without a pane record skips the
            // video, the preset and the caption, but not the TV-wall part below.
            if (CPlayWndInfo* rec = context->AlarmPane(pane))
            {
                exists = true;
                busy = rec->nPlayType != 0;
                same = busy && rec->Shows(item.DevID, item.Channel);
                if (same)
                {
                    qCDebug(lcAlarms)
                        << "The alarm wnd is open and is same with the one that you want to open";
                    // A repeated alarm for the channel already shown restarts its stay instead of
                    // its video. Opened at second 100 with a stay of 30, the pane would be kept
                    // through second 130; a new alarm at 120 with the same stay keeps it through
                    // 150.
                    rec->nAlarmOpenTime = qint32(UiSeams::Now().toSecsSinceEpoch());
                    rec->nAlarmShowTime = item.StayTime;
                }
            }
        }
        if (exists)
        {
            if (same)
            {
                // No open request goes out for this pane, so the snapshot needs a request of its
                // own; a fresh open carries the wish along instead.
                if (capture)
                {
                    CaptureAlarmPane(item, alarmType);
                }
            }
            else
            {
                if (busy)
                {
                    CloseAlarmLinkVideoInside(pane);
                }
                OpenLinkItem(item, pane, capture, alarmType);
            }
            // Preset 0 means that the item has none. The move is posted after the open of the same
            // item.
            if (item.Preset != 0)
            {
                AppMessage ptz;
                ptz.nCode = MSG_PTZ_SEQUENCE;
                ptz.nKind = MSG_KIND_REQUEST;
                ptz.nDeviceId = item.DevID;
                ptz.nParam1 = item.Channel;
                ptz.nParam2 = kPtzGotoPreset;
                ptz.nParam3 = item.Preset;
                Post(ptz);
            }
            emit sig_setWndTitle(pane, caption);
        }
        // The link hands the source's login to the decoder: only to a decoder on the TV wall.
        if (item.Decoder != 0)
        {
            if (store->IsTvWallDecoder(item.Decoder))
            {
                CConfigureHandle::GetInstance()->SetDecodeScreenDiv(item.DevID, item.Channel, item.Decoder,
                                                                    item.DecoderChannel);
            }
            else
            {
                qCWarning(lcAlarms) << "alarm link to a device that is not a TV-wall decoder left out:"
                                    << item.Decoder;
            }
        }
    }
}

// The fallback 11 gives unknown alarm types the same reason as type 0. The empty text leaves
// szText1 of a waiting open unset.
void CAlarmVideoDlg::OpenLinkItem(CAlarmLinkItem item, int pane, bool capture, int alarmType)
{
    OpenInside(item.DevID, item.Channel, item.StayTime, pane, capture, QString(), ReasonCode(alarmType, 11));
}

void CAlarmVideoDlg::CaptureAlarmPane(CAlarmLinkItem item, int alarmType)
{
    AppMessage snap;
    snap.nCode = MSG_CAPTURE_PICTURE;
    snap.nKind = MSG_KIND_NOTIFY;
    snap.nDeviceId = item.DevID;
    snap.nParam1 = item.Channel;
    // Alarm types without a reason of their own keep 0, as the live module names such pictures.
    snap.nParam2 = ReasonCode(alarmType, 0);
    snap.nParam3 = kPurposeAlarm;
    // The picture is written in the format its file is named after.
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    snap.nParam7 = storage.PicBMP;
    Post(snap);
}

// The lambda captures text by value, though it is a reference here: the caller's string may be
// gone when the queued call runs.
int CAlarmVideoDlg::OpenAlarmLinkVideoInside(int device, int channel, int stayTime, int pane, bool capture,
                                             const QString& text, int reason)
{
    if (OnGuiThread(this))
    {
        OpenInside(device, channel, stayTime, pane, capture, text, reason);
    }
    else
    {
        QMetaObject::invokeMethod(
            this, [=, this] { OpenInside(device, channel, stayTime, pane, capture, text, reason); },
            Qt::QueuedConnection);
    }
    return 0;
}

void CAlarmVideoDlg::OpenInside(int device, int channel, int stayTime, int pane, bool capture,
                                const QString& text, int reason)
{
    // Has to come before the lock below, since the close takes the pane mutex too. It also means
    // that the pane's former video is gone even when the device turns out to be unknown.
    CloseAlarmLinkVideoInside(pane);
    CAppContext* context = CAppContext::GetInstance();
    DeviceFields dev;
    AppMessage open;
    {
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* rec = context->AlarmPane(pane);
        if (!rec || !AlarmCommon::CopyDevice(device, dev))
        {
            return;
        }
        open.nCode = MSG_OPEN_VIDEO;
        open.nKind = MSG_KIND_NOTIFY;
        open.nDeviceId = device;
        open.nParam1 = channel;
        open.nParam2 = dev.bIp >= 3 ? 2 : 1; // cloud-ID devices are watched on the sub stream
        open.nParam3 = kPurposeAlarm;
        open.nParam4 = reason;
        open.nParam5 = qintptr(rec->pWnd);
        open.nParam6 = qintptr(rec->hWnd);
        open.nParam7 = capture ? 1 : 0;
        open.nParam8 = pane;
        // The record is filled only for a device that is logged in. While a login is pending the
        // pane does not count as in use, and the replayed open fills it.
        if (dev.LoginHandle != 0)
        {
            rec->nDevID = device;
            rec->nChannel = channel;
            rec->nRealPlayType = open.nParam2;
            rec->nPlayStatus = 1;
            rec->nPlayType = 1;
            rec->nOpenType = kPurposeAlarm;
            rec->nAlarmShowTime = stayTime;
        }
    }
    // Tests the same copy as above, so an open is posted at once exactly when the pane record was
    // filled for it.
    if (dev.LoginHandle != 0)
    {
        // The live handle stamps the pane once the open succeeds; the timer then measures its stay.
        RunStayTimer();
        // The live handle takes the snapshot asked for with the open and has the clean-up make the
        // room that picture needs, and only that: a pass started here could delete recordings for
        // a picture that can never be written.
        Post(open);
        return;
    }
    // Not logged in: the open waits for the login answer, which replays it here.
    open.nParam9 = stayTime;
    if (!text.isEmpty())
    {
        CopyTextField(open.szText1, sizeof open.szText1, text);
    }
    AppMessage login;
    login.nCode = MSG_LOGIN_DEVICE;
    login.nKind = MSG_KIND_REQUEST;
    login.nDeviceId = device;
    // The open is stored before the login is posted, so that even a quick answer finds it; the
    // returned key ties the two together.
    login.nSaveKey = CRealPlayHandle::GetInstance()->AddPendingOpen(open);
    Post(login);
}

// Does nothing and still returns 0 for a pane without a record or with a play type other than 1,
// so it may be called again on a closed pane.
int CAlarmVideoDlg::CloseAlarmLinkVideoInside(int pane)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    CPlayWndInfo* rec = context->AlarmPane(pane);
    if (!rec || rec->nPlayType != 1)
    {
        return 0;
    }
    AppMessage close;
    close.nCode = MSG_CLOSE_VIDEO_BY_WND;
    close.nKind = MSG_KIND_REQUEST;
    close.nDeviceId = rec->nDevID;
    close.nParam1 = rec->nChannel;
    close.nParam2 = pane;
    close.nParam3 = 0;
    close.nParam4 = kPurposeAlarm;
    close.nParam5 = qintptr(rec->pWnd);
    // The message takes its values from the record before Reset clears it. Post runs with the pane
    // mutex held, and so does a poster set through SetPoster.
    Post(close);
    rec->Reset();
    qCDebug(lcAlarms, "CAlarmVideoDlg::CloseAlarmLinkVideoInside  %d", pane);
    return 0;
}

void CAlarmVideoDlg::slot_timerOut()
{
    const qint64 now = UiSeams::Now().toSecsSinceEpoch();
    // Read before any pane is closed: the pop-up hides only if this tick saw a pane in use and
    // left none, so one the operator opened empty stays.
    const bool wasInUse = AnyPaneInUse();
    CAppContext* context = CAppContext::GetInstance();
    for (int n = 0; n < kPaneCount; ++n)
    {
        bool expired = false;
        {
            QMutexLocker lock(&context->PaneMutex());
            const CPlayWndInfo* rec = context->AlarmPane(n);
            // An open time of 0 means that the stay has not begun, so a pane whose open is still
            // under way does not expire.
            if (rec && rec->nOpenType == kPurposeAlarm && rec->nAlarmOpenTime != 0)
            {
                // A clock stepped back gives a negative elapsed time: the pane stays.
                const qint64 elapsed = now - qint64(rec->nAlarmOpenTime);
                // The comparison is strict: with a stay of 30, a pane opened at second 100 is
                // still kept at 130 and closes at the first tick from 131 on.
                expired = elapsed > qint64(rec->nAlarmShowTime);
            }
        }
        if (expired)
        {
            CloseAlarmLinkVideoInside(n);
        }
    }
    // Comes after the expiry pass, so that a pane whose stay has ended is closed rather than
    // opened again.
    ReopenWaitingPanes();
    if (!AnyPaneInUse())
    {
        m_timer->stop();
        if (wasInUse)
        {
            hide();
        }
    }
}

// Called once per tick by slot_timerOut, without the pane mutex. The counters measure unbroken
// waiting: a tick on which the device is not away sets the pane's count back to 0. With a tick of
// 1000 ms and a limit of 10, the waiting text appears about every ten seconds.
void CAlarmVideoDlg::ReopenWaitingPanes()
{
    CAppContext* context = CAppContext::GetInstance();
    for (int n = 0; n < kPaneCount; ++n)
    {
        bool away = false;
        {
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* rec = context->AlarmPane(n);
            if (!rec || rec->nOpenType != kPurposeAlarm)
            {
                m_reconnectCount[n] = 0;
                continue;
            }
            AppMessage open;
            const CRealPlayHandle::ReopenTurn turn = CRealPlayHandle::TakeReopenTurn(*rec, n, open);
            away = turn == CRealPlayHandle::ReopenTurn::DeviceAway;
            if (turn == CRealPlayHandle::ReopenTurn::Open)
            {
                // Posted under the pane mutex, as the pane's close is: the live module takes them in
                // the order they were posted.
                Post(open);
            }
        }
        if (!away)
        {
            m_reconnectCount[n] = 0;
        }
        else if (++m_reconnectCount[n] >= kReconnectMessageTicks)
        {
            m_reconnectCount[n] = 0;
            slot_SetMessage(n, 1, Tr(QStringLiteral("Tip.Connecting device now")));
        }
    }
}

void CAlarmVideoDlg::slot_setActiveWnd(int pane)
{
    if (m_grid)
    {
        m_grid->SetActiveWnd(pane);
    }
}

void CAlarmVideoDlg::slot_resetWnd(int pane)
{
    m_grid->ResetWnd(pane);
}

void CAlarmVideoDlg::slot_OnWndBtnClicked(int pane, Btn_type_EX button)
{
    if (button == BTN_STOP)
    {
        // Pressing stop on an empty pane of an idle pop-up must not hide it. The stay timer is not
        // stopped here; its next tick finds no pane in use and ends it.
        const bool wasInUse = AnyPaneInUse();
        CloseAlarmLinkVideoInside(pane);
        if (wasInUse && !AnyPaneInUse())
        {
            hide();
        }
    }
}

// The alarm type is ignored: one file serves all alarms.
void CAlarmVideoDlg::slot_playSound(int)
{
    // Without the resources folder there is no sound file to play.
    const QString resources = CAppContext::GetInstance()->m_resourcesDir;
    if (resources.isEmpty())
    {
        return;
    }
    UiSeams::PlaySound(resources + QStringLiteral("/sound/alarmsound.wav"), 1);
}

void CAlarmVideoDlg::slot_SetMessage(int pane, int grid, QString text)
{
    // Only grid number 1 means this pop-up; texts for other grids are passed over.
    if (grid == 1)
    {
        m_grid->SetMessage(pane, text);
    }
}

void CAlarmVideoDlg::slot_SetWindTitle(int pane, int grid, QString text)
{
    if (grid == 1)
    {
        m_grid->SetTitle(pane, text);
    }
}

// The answer is only logged; no pane depends on it.
void CAlarmVideoDlg::onLinkWallResponse(bool ok)
{
    qCDebug(lcAlarms) << (ok ? "Link successfully" : "Link failed");
}
