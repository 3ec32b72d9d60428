// Page switching of the main window: the tab buttons, the centre and option panels, the page
// requests other pages send, and the relays to the live pane grid.
#include "ui/mainwindow/CMainWidget.h"

#include "GetCPURate.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "device/bus/CSdkManager.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QToolButton>
#include <QVBoxLayout>

// Switches the main window between its pages and passes requests on to them. The tab slots hand a
// page kind to ShowCenterPage, which exchanges the widget in CenterLayout; m_pCurCenterPage,
// m_pCurOptionPage and m_pCurTabButton hold what the next switch has to take away. Playback stays
// outside that layout and is shown at the window's own geometry, so those three keep their values
// while it is open. Pages are reached through m_pages by method name or by signals, so this code
// needs none of their classes. Live pane records are read under PaneMutex.
Q_DECLARE_LOGGING_CATEGORY(lcMain)

void CMainWidget::SwapTabButton(QToolButton* tab)
{
    if (m_pCurTabButton && m_pCurTabButton != tab)
    {
        const QFont current = m_pCurTabButton->font();
        m_pCurTabButton->setFont(tab->font());
        tab->setFont(current);
        m_pCurTabButton->setChecked(false);
    }
    tab->setChecked(true);
    m_pCurTabButton = tab;
}

// A null tab leaves the selected button as it is. Passing true for showOptionPanel does not show
// the panel, it only keeps it from being hidden; intPageMonitor shows it itself. When EnsurePage
// gives no page, the old one is still taken away and m_pCurCenterPage becomes null.
void CMainWidget::ShowCenterPage(PageKind kind, QToolButton* tab, bool showOptionPanel)
{
    if (!showOptionPanel)
    {
        OptionWidget->hide();
    }
    QWidget* page = EnsurePage(kind);
    if (m_pCurCenterPage && m_pCurCenterPage != page)
    {
        // Removing a widget from a layout neither hides nor deletes it, so without the hide() it
        // would stay on screen where it was.
        CenterLayout->removeWidget(m_pCurCenterPage);
        m_pCurCenterPage->hide();
    }
    if (page)
    {
        CenterLayout->addWidget(page);
        if (kind == PageBusiness)
        {
            // Goes out ahead of show(), so that the page hears of it before a hidden page appears.
            // intPageBusManage has made the connection by then.
            emit sig_ShowbusPage();
            page->show();
        }
        else
        {
            page->show();
        }
    }
    m_pCurCenterPage = page;
    if (tab)
    {
        SwapTabButton(tab);
    }
}

void CMainWidget::intPageMonitor(bool)
{
    if (m_pCurOptionPage)
    {
        vLayout_option->removeWidget(m_pCurOptionPage);
        m_pCurOptionPage->hide();
    }
    QWidget* option = EnsurePage(PageMonitorOption);
    if (option)
    {
        vLayout_option->addWidget(option);
        option->show();
    }
    m_pCurOptionPage = option;
    // Has to be read before ShowCenterPage, which creates the page. The connections below are made
    // on that first display only; repeated at each visit, they would deliver every signal several
    // times.
    const bool firstDisplay = !m_pages[PageDisplay];
    ShowCenterPage(PageDisplay, nullptr, true);
    if (firstDisplay)
    {
        QWidget* display = m_pages[PageDisplay];
        ConnectIfPresent(this, SIGNAL(sig_resetWnd(int)), display, SLOT(slot_resetWnd(int)));
        ConnectIfPresent(this, SIGNAL(sig_startReconnectTimer()), display, SLOT(slot_startReconnectTimer()));
        ConnectIfPresent(this, SIGNAL(sig_SetWndBtnState(int, Btn_type_EX, int)), display,
                         SLOT(slot_SetWndBtnState(int, Btn_type_EX, int)));
        ConnectIfPresent(this, SIGNAL(sig_SetWndMessage(int, int, QString)), display,
                         SLOT(slot_SetMessage(int, int, QString)));
        ConnectIfPresent(this, SIGNAL(sig_SetWndTitle(int, int, QString)), display,
                         SLOT(slot_SetWindTitle(int, int, QString)));
        ConnectIfPresent(this, SIGNAL(sig_setActiceWnd(int)), display, SLOT(slot_setActiveWnd(int)));
        ConnectIfPresent(this, SIGNAL(sig_showLivePane(int)), display, SLOT(slot_showPane(int)));
        ConnectIfPresent(this, SIGNAL(sig_RefreshWndBtnStatus(CPlayWndInfo*)), display,
                         SLOT(refreshWndStatus(CPlayWndInfo*)));
    }
    if (!m_pCpuRate)
    {
        m_pCpuRate = new GetCPURate(this);
        // Placed by hand, outside the window's layouts. Its size is fixed, so that a new figure
        // (a text of another width) does not ask the whole window to lay itself out again, once a
        // second.
        m_pCpuRate->setFixedSize(180, 25);
        m_pCpuRate->move(800, 665);
        m_pCpuRate->show();
    }
    // No layout keeps this widget clear of the pages, so it is brought back above them after each
    // switch to the monitor page.
    m_pCpuRate->raise();
    SwapTabButton(tabpage_Monitor);
    OptionWidget->show();
    m_bPlaybackShown = 0;
}

void CMainWidget::intPlayback(bool)
{
    if (!MayOpen(PagePlayback))
    {
        qCInfo(lcMain) << "playback refused: no right";
        return;
    }
    // slot_ShowPlaybackDlg only looks the page up and returns quietly without one, so it has to be
    // created first.
    EnsurePage(PagePlayback);
    m_bPlaybackShown = 1;
    slot_ShowPlaybackDlg();
}

void CMainWidget::slot_ShowPlaybackDlg()
{
    QWidget* playback = m_pages[PagePlayback];
    if (!playback)
    {
        return;
    }
    // A page that does not offer ShowAt is placed and raised by hand; the full-screen state is not
    // passed on in that case.
    if (!InvokeOnPage(playback, "ShowAt", Q_ARG(QRect, geometry()), Q_ARG(bool, m_bFullScreen)))
    {
        playback->setGeometry(geometry());
        playback->show();
        playback->raise();
    }
    InvokeOnPage(playback, "SetMaxBtnChecked", Q_ARG(bool, maxBtn->isChecked()));
}

void CMainWidget::intPagePersManage(bool)
{
    if (!MayOpen(PagePersonnel))
    {
        qCInfo(lcMain) << "user page refused: no right";
        return;
    }
    ShowCenterPage(PagePersonnel, tabpage_PersonnelManage, false);
}

void CMainWidget::intPageDevManage(bool)
{
    if (!MayOpen(PageDevManage))
    {
        qCInfo(lcMain) << "device page refused: no right";
        return;
    }
    ShowCenterPage(PageDevManage, tabpage_DevManage, false);
}

void CMainWidget::intPageBusManage(bool)
{
    if (!MayOpen(PageBusiness))
    {
        qCInfo(lcMain) << "business page refused: no right";
        return;
    }
    if (!m_pages[PageBusiness])
    {
        // Created and connected here, ahead of ShowCenterPage, because that emits sig_ShowbusPage
        // at once: connected afterwards, the page would miss the signal of its first display.
        QWidget* page = EnsurePage(PageBusiness);
        ConnectIfPresent(this, SIGNAL(sig_ShowbusPage()), page, SLOT(slot_showBusImage()));
    }
    ShowCenterPage(PageBusiness, tabpage_BusinessManage, false);
}

void CMainWidget::intPageSysManage(bool)
{
    ShowCenterPage(PageSystem, tabpage_SystemManage, false);
    // The settings page asks for a restart of the backup program through this signal.
    ConnectIfPresent(m_pages[PageSystem], SIGNAL(sig_sendBackProgressInfo(int)), this,
                     SLOT(slot_SendBackUpProgress(int)));
}

void CMainWidget::intPageRemoteCfg(ulong deviceId)
{
    if (!MayOpen(PageRemoteCfg))
    {
        return;
    }
    // Shown first, so that the page exists for the two calls below. It has no tab button, so the
    // tab chosen before stays marked.
    ShowCenterPage(PageRemoteCfg, nullptr, false);
    InvokeOnPage(m_pages[PageRemoteCfg], "Refresh", Q_ARG(ulong, deviceId));
    InvokeOnPage(m_pages[PageRemoteCfg], "MoveConfigWindow", Q_ARG(bool, true));
}

void CMainWidget::slot_ShowRemoteConfigure(DEVICE_INFO* dev)
{
    if (!dev)
    {
        return;
    }
    intPageRemoteCfg(static_cast<ulong>(dev->ID));
    InvokeOnPage(m_pages[PageRemoteCfg], "MoveConfigWindow", Q_ARG(bool, true));
}

// Page numbers go through the same slots as the tab buttons, so their checks apply here too: 3
// opens the device page or, without the right, leaves the current page in place. An unknown number
// changes no page, but topWiget is shown all the same.
void CMainWidget::slot_ChangePage(int page)
{
    switch (page)
    {
    case 0:
        intPageMonitor(true);
        break;
    case 1:
        intPlayback(true);
        break;
    case 2:
        intPagePersManage(true);
        break;
    case 3:
        intPageDevManage(true);
        break;
    case 4:
        intPageBusManage(true);
        break;
    case 5:
        intPageSysManage(true);
        break;
    default:
        break;
    }
    topWiget->show();
}

void CMainWidget::slot_ShowAllInfoDlg()
{
    // The dialog places itself and comes to the front, also from behind this window; a page
    // without that only shows.
    QWidget* notice = m_pages[PageAlarmNotice];
    if (notice && !InvokeOnPage(notice, "ShowInFront"))
    {
        notice->show();
    }
}

void CMainWidget::slot_ShowEmap()
{
    // Shows a page that exists already; it is not created here.
    if (QWidget* emap = m_pages[PageEMap])
    {
        emap->show();
    }
}

void CMainWidget::slot_ShowAlarmTessel()
{
    if (isMinimized())
    {
        return;
    }
    if (QWidget* alarmVideo = m_pages[PageAlarmVideo])
    {
        // Every alarm brings the pop-up to the front, also when it is open already behind the
        // main window, and leaves the keyboard where the operator is typing (the pop-up shows
        // without activating).
        alarmVideo->show();
        alarmVideo->raise();
    }
}

void CMainWidget::slot_onActiveWnd(int n)
{
    CAppContext* context = CAppContext::GetInstance();
    // Stores the new pane and fetches the former one in a single atomic step. Going from pane 2 to
    // an open, silent pane 5 gives old 2 and stops the sound; choosing 5 again gives old 5 and
    // stops nothing.
    const int old = context->m_activeLivePane.exchange(n);
    bool soundOn = false;
    bool open = false;
    CPlayWndInfo* pane = nullptr;
    {
        // The lock covers only the lookup and the two copied flags, and is released before the
        // page and the SDK manager are called.
        QMutexLocker lock(&context->PaneMutex());
        pane = context->LivePane(n);
        if (pane)
        {
            open = pane->nPlayStatus == 1;
            soundOn = pane->bSound;
        }
    }
    const bool talking = context->m_talkDevice.load() != 0;
    if (pane && open)
    {
        InvokeOnPage(m_pages[PageDisplay], "refreshWndStatus", Q_ARG(CPlayWndInfo*, pane));
        // A pane with its own sound on keeps it, and a running talk is never cut off by a change
        // of pane.
        if (!talking && n != old && !soundOn && m_options.loadPlugins)
        {
            CSdkManager::GetInstance()->StopAllSound();
        }
    }
    else
    {
        // A pane that is not playing is reported as null, just like one that does not exist. Here
        // the sound stops even when the same pane is chosen again.
        InvokeOnPage(m_pages[PageDisplay], "refreshWndStatus", Q_ARG(CPlayWndInfo*, nullptr));
        if (!talking && m_options.loadPlugins)
        {
            CSdkManager::GetInstance()->StopAllSound();
        }
    }
    InvokeOnPage(m_pages[PageMonitorOption], "RefreshActiveWnd", Q_ARG(int, n));
}

void CMainWidget::slot_changeWndNum(int count)
{
    InvokeOnPage(m_pages[PageDisplay], "setPageNum", Q_ARG(int, count));
}

void CMainWidget::slot_freshRtMonitor(int pane)
{
    // The option page shows the active pane, so news of other panes is dropped.
    if (pane == CAppContext::GetInstance()->m_activeLivePane.load())
    {
        InvokeOnPage(m_pages[PageMonitorOption], "RefreshActiveWnd", Q_ARG(int, pane));
    }
}

void CMainWidget::slot_setVoice(int volume)
{
    InvokeOnPage(m_pages[PageDisplay], "SetVoiceValue", Q_ARG(int, volume));
}

void CMainWidget::slot_setDecVoice(int pane, int volume)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    CPlayWndInfo* info = context->LivePane(pane);
    // Volume goes only to a pane that is playing with its sound on; for others nothing is posted.
    if (!info || info->nPlayStatus != 1 || !info->bSound)
    {
        return;
    }
    AppMessage msg;
    msg.nCode = 168;
    msg.nKind = MSG_KIND_REQUEST;
    msg.nDeviceId = info->nDevID;
    msg.nParam1 = info->nChannel;
    msg.nParam2 = volume;
    msg.nParam3 = pane;
    // The record has been copied into the message by now. The lock is released before posting, as
    // the pump's volume handler takes the same mutex.
    lock.unlock();
    PostMessage(msg);
}

void CMainWidget::SetActiveWnd(int pane)
{
    // The display page is connected to this signal when intPageMonitor first shows it, so before
    // that there is nobody to tell.
    if (m_pages[PageDisplay])
    {
        emit sig_setActiceWnd(pane);
    }
}

// Target 0 resets a pane of the live grid, 1 one of the alarm pop-up. Other targets, and a page
// not created yet, are ignored.
void CMainWidget::ResetWnd(int pane, int target)
{
    if (target == 0 && m_pages[PageDisplay])
    {
        emit sig_resetWnd(pane);
    }
    else if (target == 1 && m_pages[PageAlarmVideo])
    {
        emit sig_resetAlarmWnd(pane);
    }
}
