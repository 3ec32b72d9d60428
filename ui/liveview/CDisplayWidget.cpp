/*
 * Runs the grid of live video panes: it turns button clicks, menu choices and mouse gestures from
 * a CTessel grid into calls on ILiveVideoService, and puts names, messages and button states back
 * onto the grid. The state of a pane lives in its CPlayWndInfo record in CAppContext, which other
 * threads share, so handlers read and change it under the pane lock. The constructor binds the
 * pane surfaces to those records before it connects the grid's signals. Once started, a timer
 * keeps trying panes that wait for their device and stops itself when none is left waiting.
 */
#include "ui/liveview/CDisplayWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/XMLUserInfo.h"
#include "device/CConfigureHandle.h"
#include "device/CRealPlayHandle.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/CVideoGroupAddDialog.h"
#include "ui/mainwindow/UiSeams.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QMutexLocker>

#include <cstring>

Q_LOGGING_CATEGORY(lcLive, "vistrel.liveview")

namespace
{
// While false, slot_OnRBtnWnd keeps the menu in m_lastMenu instead of running it, so the call
// returns at once. It is one switch for all widgets of this class.
bool g_menusModal = true;

// Pane records are shared with the message thread and the plan runner: every read-modify-write
// holds the pane lock.
QRecursiveMutex& PaneLock()
{
    return CAppContext::GetInstance()->PaneMutex();
}

// Accepts null, so callers can pass on what LivePane gave them. They hold the pane lock, since
// nPlayType can change on another thread.
bool IsOpen(const CPlayWndInfo* pane)
{
    return pane && pane->nPlayType == 1;
}

// Connects only if the parent has the method, so the widget also works under a parent without it
// or with none. SLOT puts a code digit in front of the signature, which member + 1 skips;
// normalizing then drops spaces, so slot_setDecVoice(int, int) is looked up as
// slot_setDecVoice(int,int).
void ConnectToParent(QObject* sender, const char* signal, QObject* parent, const char* member)
{
    if (!parent)
    {
        return;
    }
    const QByteArray normalized = QMetaObject::normalizedSignature(member + 1);
    const QMetaObject* meta = parent->metaObject();
    if (meta->indexOfMethod(normalized.constData()) >= 0)
    {
        QObject::connect(sender, signal, parent, member);
    }
}
} // namespace

void CDisplayWidget::SetMenusModal(bool modal)
{
    g_menusModal = modal;
}

CDisplayWidget::CDisplayWidget(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<Video_Channel>("Video_Channel");
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    qRegisterMetaType<CPlayWndInfo*>("CPlayWndInfo*");
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);

    CTessel::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());
    m_grid = new CTessel(this, 0, CAppContext::kLivePaneCount);
    m_layout->addWidget(m_grid, 0, 0);

    // Runs before the grid's signals are connected, so onWndNumberChanged does not answer this
    // first layout; setPageNum stores the pane count and the show mode itself.
    setPageNum(4);
    refreshWndStatus(nullptr);

    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        if (auto* surface = static_cast<QWidget*>(m_grid->GetHWND(i)))
        {
            // winId() makes Qt create the native window now, so each record is bound to a real
            // handle before a video is opened in it.
            context->BindLivePane(surface, surface->winId(), i);
        }
    }
    __WND_SHOW_MODE mode = SHOW_MODE_GRID;
    m_grid->GetShowMode(mode);
    context->m_showMode = int(mode);

    m_reconnectTimer.setInterval(kReconnectPeriodMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &CDisplayWidget::slot_TimerOut);
    ConnectToParent(m_grid, SIGNAL(sig_activeWnd(int)), parent, SLOT(slot_onActiveWnd(int)));
    connect(m_grid, &CTessel::sig_OnWndBtnClick, this, &CDisplayWidget::slot_OnWndBtnClicked);
    connect(m_grid, &CTessel::sig_OnRightMouseClick, this, &CDisplayWidget::slot_OnRBtnWnd);
    connect(m_grid, &CTessel::sig_SendPtzCommand, this, &CDisplayWidget::slot_OnPTZSend);
    connect(m_grid, &CTessel::sig_RectanglePoint, this, &CDisplayWidget::slot_RectanglePoint);
    connect(m_grid, &CTessel::sig_ChangeWnd, this, &CDisplayWidget::slot_ExchangeDisplay);
    connect(m_grid, &CTessel::sig_SelectRegion, this, &CDisplayWidget::slot_RealRange);
    connect(m_grid, &CTessel::sig_wndNumberChanged, this, &CDisplayWidget::onWndNumberChanged);
    ConnectToParent(m_grid, SIGNAL(sig_VoiceChanged(int, int)), parent, SLOT(slot_setDecVoice(int, int)));
    connect(m_grid, &CTessel::sig_DbClickWnd, this, &CDisplayWidget::slot_DbClickWnd);
    connect(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_RefreshChannelName, this,
            &CDisplayWidget::slot_RefreshChannelName);
    // A device edited in the store (renamed): its panes take its name as the tree does.
    if (parent && parent->metaObject()->indexOfSignal("sig_UpdateDevice(long)") >= 0)
    {
        connect(parent, SIGNAL(sig_UpdateDevice(long)), this, SLOT(slot_RefreshChannelName(long)));
    }
    if (parent && parent->metaObject()->indexOfSignal("sig_addVideoGroup(Video_Channel)") >= 0)
    {
        // A signal wired to a signal: what SaveAsVideoGroup emits is emitted again by the parent,
        // so listeners need to know only the parent.
        connect(this, SIGNAL(sig_addVideoGroup(Video_Channel)), parent,
                SIGNAL(sig_addVideoGroup(Video_Channel)));
    }
}

CDisplayWidget::~CDisplayWidget()
{
    m_reconnectTimer.stop();
    delete m_lastMenu;
}

void CDisplayWidget::setPageNum(int n)
{
    CAppContext* context = CAppContext::GetInstance();
    if (m_grid)
    {
        m_grid->SetShowWndNo(n);
    }
    context->m_panesPerPage = n;
    if (m_grid)
    {
        // Read back from the grid after the count is set, because the device tree picks the stream
        // of a new video by m_showMode.
        __WND_SHOW_MODE mode = SHOW_MODE_GRID;
        m_grid->GetShowMode(mode);
        context->m_showMode = int(mode);
    }
}

// Answers a change that comes from the grid. m_showMode is brought up to date before
// CheckStreamType is called, and that call is made only if the active pane is among the first n:
// with n at 4, an active pane 3 is checked and an active pane 4 is not.
void CDisplayWidget::onWndNumberChanged(int n)
{
    CAppContext* context = CAppContext::GetInstance();
    context->m_panesPerPage = n;
    __WND_SHOW_MODE mode = SHOW_MODE_GRID;
    m_grid->GetShowMode(mode);
    context->m_showMode = int(mode);
    const int active = context->m_activeLivePane.load();
    if (active < n)
    {
        ILiveVideoService::Get()->CheckStreamType(active);
    }
}

void CDisplayWidget::slot_setActiveWnd(int pane)
{
    if (m_grid)
    {
        m_grid->SetActiveWnd(pane);
    }
}

void CDisplayWidget::slot_showPane(int pane)
{
    if (m_grid)
    {
        m_grid->ShowPageOf(pane);
    }
}

void CDisplayWidget::ResetWnd(int pane)
{
    if (m_grid)
    {
        m_grid->ResetWnd(pane);
    }
}

void CDisplayWidget::slot_resetWnd(int pane)
{
    ResetWnd(pane);
}

void CDisplayWidget::slot_startReconnectTimer()
{
    // Starting a running QTimer begins its interval anew, so repeated calls would keep putting off
    // the next tick.
    if (!m_reconnectTimer.isActive())
    {
        m_reconnectTimer.start(kReconnectPeriodMs);
    }
}

// Goes over the panes on each tick and lets TakeReopenTurn decide, under the lock, what each may
// do. A continue inside the switch moves on to the next pane; a break leads to the lines below it,
// which mark the pane as waiting and clear its count.
void CDisplayWidget::slot_TimerOut()
{
    CAppContext* context = CAppContext::GetInstance();
    bool anyWaiting = false;
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        CPlayWndInfo* pane = context->LivePane(i);
        if (!pane)
        {
            continue;
        }
        QMutexLocker lock(&PaneLock());
        // One open of a channel at a time: the panes that wait for a stream another pane reopened
        // meanwhile join it once that open is answered.
        AppMessage msg;
        switch (CRealPlayHandle::TakeReopenTurn(*pane, i, msg))
        {
        case CRealPlayHandle::ReopenTurn::NotWaiting:
            continue;
        case CRealPlayHandle::ReopenTurn::DeviceGone:
            m_reconnectCount[i] = 0;
            continue;
        case CRealPlayHandle::ReopenTurn::DeviceAway:
            anyWaiting = true;
            // Counts ticks spent without the device. At kReconnectMessageTicks the count starts
            // again at 0, so the message is repeated once per that many ticks and not on every
            // one.
            if (++m_reconnectCount[i] >= kReconnectMessageTicks)
            {
                m_reconnectCount[i] = 0;
                slot_SetMessage(i, 0, Tr(QStringLiteral("Tip.Connecting device now")));
            }
            continue;
        case CRealPlayHandle::ReopenTurn::Held:
            break;
        case CRealPlayHandle::ReopenTurn::Open:
            ILiveVideoService::Get()->PostMessage(msg);
            break;
        }
        anyWaiting = true;
        m_reconnectCount[i] = 0;
    }
    if (!anyWaiting)
    {
        // Panes that do not wait, or whose device is gone, leave anyWaiting false; the next
        // slot_startReconnectTimer starts the timer again.
        m_reconnectTimer.stop();
    }
}

void CDisplayWidget::slot_SetWndBtnState(int pane, Btn_type_EX button, int on)
{
    if (m_grid)
    {
        m_grid->SetWndBtnState(pane, button, on);
    }
}

void CDisplayWidget::slot_SetMessage(int pane, int target, QString text)
{
    if (target == 0 && m_grid)
    {
        m_grid->SetMessage(pane, text);
    }
}

void CDisplayWidget::slot_SetWindTitle(int pane, int target, QString text)
{
    if (target == 0 && m_grid)
    {
        m_grid->SetTitle(pane, text);
    }
}

void CDisplayWidget::slot_RefreshChannelName(long devId)
{
    // The data store holds the device's new names: the panes that show its channels take them.
    CAppContext* context = CAppContext::GetInstance();
    // New titles are gathered under the lock and shown after it is released, so the grid is not
    // called while other threads wait for the records.
    QList<QPair<int, QString>> titles;
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int n = 0; n < CAppContext::kLivePaneCount; ++n)
        {
            CPlayWndInfo* pane = context->LivePane(n);
            if (pane && pane->nPlayType == 1 && pane->nDevID == devId)
            {
                pane->strName = CDataCenter::GetInstance()->ChannelFullName(qint32(devId), pane->nChannel);
                titles.append({n, pane->strName});
            }
        }
    }
    for (const auto& [pane, title] : titles)
    {
        m_grid->SetTitle(pane, title);
    }
}

void CDisplayWidget::SetVoiceValue(int value)
{
    if (m_grid)
    {
        m_grid->SetVoiceValue(m_grid->GetCurrentWnd(), value);
    }
}

void CDisplayWidget::SetAudioBtnState(int pane, bool on)
{
    if (m_grid)
    {
        m_grid->SetWndBtnState(pane, BTN_AUDIO, on ? 1 : 0);
    }
}

void CDisplayWidget::SetRecordBtnState(int pane, bool on)
{
    if (m_grid)
    {
        m_grid->SetWndBtnState(pane, BTN_RECORD, on ? 1 : 0);
    }
}

// With null the tool buttons are disabled, which is how the constructor starts. Otherwise the
// flags are copied under the lock, the buttons are set from the copies and the pane's message is
// cleared.
void CDisplayWidget::refreshWndStatus(CPlayWndInfo* pane)
{
    if (!m_grid)
    {
        return;
    }
    if (!pane)
    {
        m_grid->SetToolBtnEnable(false, false);
        return;
    }
    bool hasAudio = false;
    bool sound = false;
    bool recording = false;
    int index = 0;
    {
        QMutexLocker lock(&PaneLock());
        hasAudio = pane->bHasAudio;
        sound = pane->bSound;
        recording = pane->bRecording;
        index = pane->nWndNo;
    }
    m_grid->SetToolBtnEnable(true, hasAudio);
    SetAudioBtnState(index, sound);
    SetRecordBtnState(index, recording);
    m_grid->SetMessage(index, QString());
}

void CDisplayWidget::FreshRtMonitor(int pane)
{
    if (g_pMainWidget)
    {
        g_pMainWidget->FreshRtMonitor(pane);
    }
}

void CDisplayWidget::ShowRecordResult(int result)
{
    if (result == 0)
    {
        return;
    }
    QString key;
    if (result == -1)
    {
        key = QStringLiteral("Tip.The directory is not exist!");
    }
    else if (result == -2 || result == -3)
    {
        // -3: a full disk made panes be skipped; said as plainly as a disk that stays full.
        key = QStringLiteral("Tip.There is no enough disk space!");
    }
    UiSeams::Ask(key, QStringLiteral("System.Prompt"), true);
}

void CDisplayWidget::CloseButton(int pane)
{
    CPlayWndInfo* rec = CAppContext::GetInstance()->LivePane(pane);
    bool recording = false;
    if (rec)
    {
        // The flag is copied and the lock dropped before the question, so an open box does not
        // hold up other threads.
        QMutexLocker lock(&PaneLock());
        recording = rec->bRecording;
    }
    if (recording &&
        UiSeams::Ask(QStringLiteral("Tip.This operation will stop local record,continue or not?"),
                     QStringLiteral("System.Prompt"), false) != 1)
    {
        return;
    }
    ILiveVideoService::Get()->CloseVideoByWnd(pane, 1);
}

// A toggle on bSound, with the pane lock held from the first test to the last button, so threads
// that take the lock do not see the sound half switched. A closed pane or a running talk turns the
// button off and leaves the sound as it is.
void CDisplayWidget::ListenButton(int pane)
{
    CAppContext* context = CAppContext::GetInstance();
    ILiveVideoService* service = ILiveVideoService::Get();
    CPlayWndInfo* rec = context->LivePane(pane);
    QMutexLocker lock(&PaneLock());
    if (!IsOpen(rec))
    {
        SetAudioBtnState(pane, false);
        FreshRtMonitor(pane);
        return;
    }
    if (rec->bSound)
    {
        service->CloseSound(rec);
        service->StopAllSound();
        rec->bSound = false;
        rec->bListen = false;
        SetAudioBtnState(pane, false);
        if (rec->pLinked)
        {
            SetAudioBtnState(rec->pLinked->nWndNo, false);
            FreshRtMonitor(rec->pLinked->nWndNo);
        }
        FreshRtMonitor(pane);
        return;
    }
    if (context->m_talkDevice.load() != 0)
    {
        // Listening and talking exclude each other.
        SetAudioBtnState(pane, false);
        FreshRtMonitor(pane);
        return;
    }
    // Sound plays from one pane at a time, so whatever plays is stopped before this pane is
    // marked; the loop below then clears bSound and the button of the other open panes.
    service->StopAllSound();
    // Marked before the request leaves: a refusal comes on the message thread and may come first.
    rec->bSound = true;
    rec->bListen = true;
    service->OpenSound(rec);
    service->GetVolume(rec);
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        CPlayWndInfo* other = context->LivePane(i);
        if (i == pane)
        {
            SetAudioBtnState(i, true);
            FreshRtMonitor(i);
        }
        else if (IsOpen(other))
        {
            other->bSound = false;
            SetAudioBtnState(i, false);
        }
    }
}

void CDisplayWidget::slot_OnWndBtnClicked(int pane, Btn_type_EX button)
{
    ILiveVideoService* service = ILiveVideoService::Get();
    // Codes 1 and 2 act on all panes, 0, 3 and 4 on the clicked one; any other code does nothing.
    switch (int(button))
    {
    case 0:
        CloseButton(pane);
        break;
    case 1:
        ShowRecordResult(service->StartRecordAll());
        break;
    case 2:
        service->StopRecordAll();
        break;
    case 3:
    {
        int format = 0;
        const QString path = MakeSnapshotPath(pane, &format);
        if (!path.isEmpty())
        {
            service->CapturePicture(pane, path, format);
        }
        break;
    }
    case 4:
        ListenButton(pane);
        break;
    default:
        break;
    }
}

// Returns a menu the caller must delete, or nullptr when the pane is open but its device is no
// longer in the store. Each command carries its Act code in the action's data, where
// slot_OnMenuTriggered reads it back. The check marks come from nFunction, 1 for PTZ and 2 for
// region enlarge.
QMenu* CDisplayWidget::BuildMenu(int pane)
{
    auto* menu = new QMenu(this);
    menu->addAction(Tr(QStringLiteral("Monitor.Window")) + QStringLiteral(":%1").arg(pane + 1));
    CPlayWndInfo* rec = CAppContext::GetInstance()->LivePane(pane);
    QMutexLocker lock(&PaneLock());
    if (IsOpen(rec))
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(rec->nDevID);
        if (!dev)
        {
            delete menu;
            return nullptr;
        }
        auto add = [menu](const QString& key, int id, bool checkable, bool checked)
        {
            QAction* action = menu->addAction(Tr(key));
            action->setData(id);
            action->setCheckable(checkable);
            action->setChecked(checked);
        };
        // Mouse PTZ steers the camera like the PTZ pad: only for users who may use the pad.
        if (dev->DevFac != 12 && CDataCenter::GetInstance()->HasRight(RightPtzControl))
        {
            add(QStringLiteral("Dis.Ptz simulate"), ActPtz, true, rec->nFunction == 1);
        }
        if (dev->DevFac != 4 && dev->DevFac != 9)
        {
            add(QStringLiteral("Dis.Region enlarge"), ActRegion, true, rec->nFunction == 2);
        }
        const bool recording =
            CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(rec->nDevID, rec->nChannel));
        add(recording ? QStringLiteral("Dis.Stop Record") : QStringLiteral("Dis.Start Record"), ActRecord,
            false, false);
        menu->addSeparator();
        add(QStringLiteral("Dis.Close Video"), ActCloseVideo, false, false);
        add(QStringLiteral("Dis.Close All Video"), ActCloseAll, false, false);
        if (CDataCenter::GetInstance()->Settings().Basic.VideoGroup)
        {
            add(QStringLiteral("Dis.Save as VideoGroup"), ActVideoGroup, false, false);
        }
        dev->Release();
    }
    else
    {
        QAction* action = menu->addAction(Tr(QStringLiteral("Dis.Close All Video")));
        action->setData(int(ActCloseAll));
    }
    connect(menu, &QMenu::triggered, this, &CDisplayWidget::slot_OnMenuTriggered);
    return menu;
}

void CDisplayWidget::slot_OnRBtnWnd(int pane)
{
    QMenu* menu = BuildMenu(pane);
    if (!menu)
    {
        return;
    }
    delete m_lastMenu;
    m_lastMenu = nullptr;
    if (g_menusModal)
    {
        // exec returns after slot_OnMenuTriggered has handled the choice, so the menu can be
        // deleted right behind it.
        menu->exec(QCursor::pos());
        delete menu;
        return;
    }
    m_lastMenu = menu;
}

// The commands apply to the active pane in CAppContext. Closing all panes is handled before the
// open check, as it must also work when the active pane is empty.
void CDisplayWidget::slot_OnMenuTriggered(QAction* action)
{
    if (!action)
    {
        return;
    }
    const int id = action->data().toInt();
    ILiveVideoService* service = ILiveVideoService::Get();
    CAppContext* context = CAppContext::GetInstance();
    if (id == ActCloseAll)
    {
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            service->CloseVideoByWnd(i, 1);
            m_grid->SetFunctionParam(i, -1);
        }
        return;
    }
    const int active = context->m_activeLivePane.load();
    CPlayWndInfo* rec = context->LivePane(active);
    int mode = 0;
    {
        QMutexLocker lock(&PaneLock());
        if (!IsOpen(rec))
        {
            return;
        }
        mode = rec->nFunction;
    }
    // Grid and record must change together: the grid gets the mode as its function parameter,
    // while BuildMenu takes the check marks from nFunction. The lock is taken anew because the one
    // above ended with its block.
    auto setMode = [&](int value)
    {
        m_grid->SetFunctionParam(active, value);
        QMutexLocker lock(&PaneLock());
        rec->nFunction = value;
    };
    switch (id)
    {
    case ActPtz:
        if (mode == 1)
        {
            setMode(0);
        }
        else
        {
            setMode(1);
            // PTZ replaces region enlarge, so an enlarged picture is set back: two zero points
            // make slot_RealRange send zoom 0. Coming from mode 0 there is nothing to reset.
            if (mode == 2)
            {
                slot_RealRange(active, QPoint(0, 0), QPoint(0, 0));
            }
        }
        break;
    case ActRegion:
        if (mode == 2)
        {
            slot_RealRange(active, QPoint(0, 0), QPoint(0, 0));
            setMode(0);
        }
        else
        {
            setMode(2);
        }
        break;
    case ActCloseVideo:
        CloseButton(active);
        setMode(-1);
        break;
    case ActRecord:
        ShowRecordResult(service->StartRecord(active));
        break;
    case ActVideoGroup:
        SaveAsVideoGroup(rec);
        break;
    default:
        break;
    }
}

// The group comes from the id picked in the dialog, or from the typed name if that id is negative,
// unknown to the store or not of type 1. A name that exists already is reused; only a new one is
// added.
void CDisplayWidget::SaveAsVideoGroup(CPlayWndInfo* pane)
{
    CVideoGroupAddDialog box;
    if (UiSeams::Exec(&box) != QDialog::Accepted)
    {
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    if (box.m_groupId < 0 || data->GetGroup(box.m_groupId, group) != 0 || group.Type != 1)
    {
        const QString name = box.m_strGroupName;
        if (name.isEmpty())
        {
            UiSeams::Ask(QStringLiteral("Tip.Group name should not be empty!"),
                         QStringLiteral("Dev.Dev manage"), true);
            return;
        }
        // A group is named as typed or not made: the record holds 63 bytes.
        if (name.toUtf8().size() >= qsizetype(sizeof group.Name))
        {
            // Bytes of UTF-8 count here, not letters: 31 letters of two bytes make 62 bytes and
            // pass, 32 make 64 and are refused.
            UiSeams::Ask(QStringLiteral("Tip.The group name is too long!"), QStringLiteral("Dev.Dev manage"),
                         true);
            return;
        }
        group = GroupInfo();
        group.Type = 1;
        SetGroupName(group, name);
        if (!data->FindVideoGroupByName(group) && data->AddGroup(group) <= 0)
        {
            return;
        }
    }
    Video_Channel entry;
    {
        // The lock is taken only now that the dialogs are closed, so other threads do not have to
        // wait for the user.
        QMutexLocker lock(&PaneLock());
        entry.DevID = pane->nDevID;
        entry.Channel = pane->nChannel;
    }
    entry.GroupID = group.ID;
    data->AddVideoGroupChannel(entry);
    emit sig_addVideoGroup(entry);
}

// Types 1 to 10 index kCodes; slot 0 is a filler that lets the type be used unshifted. Type 5
// gives 32 and type 6 gives 34, while 0 or 11 gives -1, which is sent on as well.
void CDisplayWidget::slot_OnPTZSend(int, int type, int stop)
{
    static constexpr int kCodes[] = {-1, 0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
    const int code = (type >= 1 && type <= 10) ? kCodes[type] : -1;
    ILiveVideoService::Get()->SendPtzCtrl(code, stop, 0);
}

void CDisplayWidget::PostRect(int code, int pane, QPoint p1, QPoint p2, int zoom)
{
    CPlayWndInfo* rec = CAppContext::GetInstance()->LivePane(pane);
    AppMessage msg;
    {
        QMutexLocker lock(&PaneLock());
        if (!IsOpen(rec))
        {
            return;
        }
        msg.nParam1 = rec->nChannel;
        msg.nParam2 = rec->nRealPlayType;
        msg.nParam5 = reinterpret_cast<qintptr>(rec->pWnd);
        msg.nDeviceId = rec->nDevID;
    }
    msg.nCode = code;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam8 = pane;
    if (code == MSG_DIGITAL_ZOOM)
    {
        msg.nParam3 = zoom;
    }
    // Each point travels in a text field as raw bytes: two 32-bit integers, x first. The point
    // (10, 20) fills the first 8 bytes, so the field is not a string and the receiver must read it
    // back the same way.
    const qint32 first[2] = {p1.x(), p1.y()};
    const qint32 second[2] = {p2.x(), p2.y()};
    std::memcpy(msg.szText1, first, sizeof(first));
    std::memcpy(msg.szText2, second, sizeof(second));
    ILiveVideoService::Get()->PostMessage(msg);
}

void CDisplayWidget::slot_RectanglePoint(int pane, QPoint p1, QPoint p2)
{
    PostRect(MSG_DRAW_SELECT_RECT, pane, p1, p2, 0);
}

// A drag to the right asks for zoom 1, a drag to the left or two zero points for zoom 0. (50, 40)
// to (200, 150) gives 1, the reverse gives 0. A p2.x below 0 counts as 0, so (0, 10) to (-5, 60)
// still gives 1; the points themselves are posted unchanged.
void CDisplayWidget::slot_RealRange(int pane, QPoint p1, QPoint p2)
{
    const int x2 = p2.x() < 0 ? 0 : p2.x();
    int zoom = 1;
    if (p1.x() > x2 || (p1.isNull() && p2.isNull()))
    {
        zoom = 0;
    }
    PostRect(MSG_DIGITAL_ZOOM, pane, p1, p2, zoom);
}

void CDisplayWidget::slot_DbClickWnd(int pane)
{
    CAppContext* context = CAppContext::GetInstance();
    CPlayWndInfo* rec = context->LivePane(pane);
    bool zooming = false;
    if (rec)
    {
        QMutexLocker lock(&PaneLock());
        zooming = rec->nFunction == 2;
    }
    if (zooming)
    {
        slot_RealRange(pane, QPoint(0, 0), QPoint(0, 0));
        m_grid->SetFunctionParam(pane, 0);
        QMutexLocker lock(&PaneLock());
        rec->nFunction = 0;
    }
    __WND_SHOW_MODE mode = SHOW_MODE_GRID;
    m_grid->GetShowMode(mode);
    context->m_showMode = int(mode);
    ILiveVideoService::Get()->CheckStreamType(pane);
}

// Only checks whether two panes may swap and posts the request; no pane record is changed here.
// One pane must be open, neither may have nOpenType above 1, and a device known to the store must
// have a DevFac other than 4 and 9 and a channel record whose first word is 1.
void CDisplayWidget::slot_ExchangeDisplay(int src, int dst)
{
    CAppContext* context = CAppContext::GetInstance();
    CDataCenter* data = CDataCenter::GetInstance();
    CPlayWndInfo* from = context->LivePane(src);
    CPlayWndInfo* to = context->LivePane(dst);
    if (!from || !to)
    {
        return;
    }
    QMutexLocker lock(&PaneLock());
    if (!IsOpen(from) && !IsOpen(to))
    {
        return;
    }
    if (from->nOpenType > 1 || to->nOpenType > 1)
    {
        return;
    }
    for (const CPlayWndInfo* pane : {from, to})
    {
        DEVICE_INFO* dev = data->GetDevice(pane->nDevID);
        if (!dev)
        {
            // A pane without a known device sets no condition, so it does not stop the other
            // pane's video from being swapped into it.
            continue;
        }
        const int fac = dev->DevFac;
        dev->Release();
        OpenChannelRecord rec;
        data->GetStringKeyedRecord(ChannelKey(pane->nDevID, pane->nChannel), rec);
        if (fac == 4 || fac == 9 || rec.Word[0] != 1)
        {
            return;
        }
    }
    AppMessage msg;
    msg.nCode = MSG_EXCHANGE_WND;
    msg.nKind = MSG_KIND_REQUEST;
    msg.nParam1 = from->nDevID;
    msg.nParam2 = to->nDevID;
    msg.nParam3 = from->nChannel;
    msg.nParam4 = to->nChannel;
    msg.nParam5 = reinterpret_cast<qintptr>(from->pWnd);
    msg.nParam6 = reinterpret_cast<qintptr>(to->pWnd);
    // nDeviceId carries the number of the source pane here, not a device; the devices are in
    // nParam1 and nParam2.
    msg.nDeviceId = src;
    msg.nParam7 = dst;
    ILiveVideoService::Get()->PostMessage(msg);
}

// Builds the name from the device, the channel counted from 1 and the time to the millisecond:
// device 7, channel 0 gives 7_1_ followed by the stamp and .jpg or .bmp. The result is empty if
// the pane is closed or its device is gone.
QString CDisplayWidget::MakeSnapshotPath(int pane, int* format)
{
    CPlayWndInfo* rec = CAppContext::GetInstance()->LivePane(pane);
    int devId = 0;
    int channel = 0;
    {
        QMutexLocker lock(&PaneLock());
        if (!IsOpen(rec))
        {
            return QString();
        }
        devId = rec->nDevID;
        channel = rec->nChannel;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(devId);
    if (!dev)
    {
        return QString();
    }
    dev->Release();
    StorageSettings storage;
    data->GetStorageSettings(storage);
    // format may be null; otherwise it gets 0 for JPEG or 1 for BMP, by the same test of PicBMP
    // that picks the file extension below.
    if (format)
    {
        *format = storage.PicBMP == 0 ? 0 : 1;
    }
    QDir().mkpath(storage.PicturePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    return QDir(storage.PicturePath)
        .filePath(QStringLiteral("%1_%2_%3%4")
                      .arg(devId)
                      .arg(channel + 1)
                      .arg(stamp, storage.PicBMP == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp")));
}
