// The playback window's form, skin, pages, wiring and the simple slots.
#include "ui/playback/CPlayBackDlg.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "media/CPlaybackRegistry.h"
#include "media/CRemotePlayback.h"
#include "panegrid/CTessel.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CDownloadList.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "ui/playback/CSearchResultFrame.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"
#include "widgets/CTopMoveWiget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// The object name lets a style sheet rule address this one button. Without a focus policy, neither
// a click nor Tab takes the keyboard away from the widget that has it. The text comes later, from
// ApplySkin().
QToolButton* PageButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Made without a picture: ApplySkin() gives each of the three buttons its pictures and, where the
// skin has one, its size.
CPictureButton* SysButton(QWidget* parent, const QString& name)
{
    auto* b = new CPictureButton(parent);
    b->setObjectName(name);
    return b;
}
} // namespace

// The order of the build steps matters. ApplySkin() styles the widgets BuildForm() makes,
// BuildPages() fills the side panel and the display area of that form, and ConnectAll() needs the
// pages, the pane grid and the result frame to exist. The panes are bound only after BuildPages()
// has made the grid. Without a main window the dialog still builds, but no pump handlers are set.
CPlayBackDlg::CPlayBackDlg(CMainWidget* main) : QDialog(main), m_main(main), m_timeBar(kDaySeconds, kGreyCell)
{
    // A queued signal copies its arguments, and Qt can do that only for types it knows by name;
    // these three travel in signals that may cross threads.
    qRegisterMetaType<RZ_Record_Result_Info>("RZ_Record_Result_Info");
    qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    BuildForm();
    // Qt::Window keeps the dialog a top-level window although it has a parent. Without a frame,
    // the system buttons in the form have to do the minimising, maximising and closing.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ApplySkin();
    // The rectangle on_maxBtn_clicked() goes back to; the first maximising overwrites it with the
    // geometry of that moment.
    m_normalGeometry = main ? main->geometry() : geometry();
    BuildPages();
    ApplyRights();
    CAppContext* context = CAppContext::GetInstance();
    // Each pane is entered with its widget, its native window and its index. winId() makes Qt
    // create the native window now if the widget has none yet. A pane without a surface is left
    // unbound.
    for (int i = 0; i < kPaneCount; ++i)
    {
        if (auto* surface = static_cast<QWidget*>(m_tessel->GetHWND(i)))
        {
            context->BindPlaybackPane(surface, surface->winId(), i);
        }
    }
    CPlaybackHandle::GetInstance()->SetPlaybackDlg(this);
    // A fetched picture is shown through the page's opener, on the GUI thread.
    CRemotePlayback::SetPictureOpener(
        [](const QString& path)
        {
            // The application object is the context, not this dialog, so a call already queued
            // does not depend on the dialog still being there. ShowPicture() is run from the event
            // loop, whichever thread the opener was called on.
            QMetaObject::invokeMethod(
                qApp, [path] { ShowPicture(path); }, Qt::QueuedConnection);
        });
    ConnectAll();
    if (m_main)
    {
        // Both handlers capture this, so they must be taken out of the pump before the dialog
        // goes; Detach() does that.
        m_main->Pump().SetHandler(CUiMessagePump::RoutePlaybackResponse,
                                  [this](const AppMessage& saved, const AppMessage& msg)
                                  { OnWorkerResponse(saved, msg); });
        m_main->Pump().SetHandler(CUiMessagePump::RoutePlaybackEvent,
                                  [this](const AppMessage&, const AppMessage& msg) { OnWorkerEvent(msg); });
        connect(m_main, &CMainWidget::sig_SetPlaybackWndMessage, this, &CPlayBackDlg::slot_PaneMessage);
        connect(m_main, &CMainWidget::sig_CloseWork, this, &CPlayBackDlg::slot_CloseWork);
    }
}

// Everything the constructor registered elsewhere with a way back to this window is withdrawn: the
// pump handlers, the picture opener and the handle's pointer to the dialog.
CPlayBackDlg::~CPlayBackDlg()
{
    Detach();
    CRemotePlayback::SetPictureOpener({});
    CPlaybackHandle::GetInstance()->SetPlaybackDlg(nullptr);
}

// Answers stop reaching this window; called before the main window's pump goes.
void CPlayBackDlg::Detach()
{
    // Only the first call touches the main window. After slot_CloseWork() has detached, the
    // destructor's call does not reach for the pump again.
    if (m_main && !m_detached)
    {
        m_main->Pump().SetHandler(CUiMessagePump::RoutePlaybackResponse, {});
        m_main->Pump().SetHandler(CUiMessagePump::RoutePlaybackEvent, {});
    }
    m_detached = true;
}

// Detached first, so that whatever the pump delivers while the panes stop, or afterwards, no
// longer runs this window's handlers.
void CPlayBackDlg::slot_CloseWork()
{
    Detach();
    CPlaybackHandle::GetInstance()->StopAllPane();
}

// Lays out the bare form in a grid of two columns: the top bar over both in row 0, the side panel
// and the display area in row 1, the status bar over both in row 3. Pictures, texts and skin sizes
// follow in ApplySkin(), which may also swap the two columns.
void CPlayBackDlg::BuildForm()
{
    resize(1046, 772);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setContentsMargins(1, 1, 1, 1);

    topWiget = new QWidget(this);
    topWiget->setObjectName(QStringLiteral("topWiget"));
    topWiget->setFixedHeight(64);
    auto* gridLayout = new QGridLayout(topWiget);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    auto* horizontalLayout_7 = new QHBoxLayout;
    TextLogoWidget = new CTopMoveWiget(topWiget);
    TextLogoWidget->setObjectName(QStringLiteral("TextLogoWidget"));
    TextLogoWidget->setFixedWidth(400);
    m_topWidget = new CTopMoveWiget(topWiget);
    m_topWidget->setObjectName(QStringLiteral("m_topWidget"));
    m_topWidget->setMaximumHeight(40);
    horizontalLayout_7->addWidget(TextLogoWidget);
    horizontalLayout_7->addWidget(m_topWidget, 1);
    sysButton = new QWidget(m_topWidget);
    sysButton->setObjectName(QStringLiteral("sysButton"));
    // The button strip lies in the bar without a layout, so this position is only a start;
    // eventFilter() moves it to the right edge whenever the bar is resized.
    sysButton->setGeometry(400, 0, 87, 16);
    m_sysbtnLayout = new QHBoxLayout(sysButton);
    m_sysbtnLayout->setContentsMargins(0, 0, 0, 0);
    Minibtn = SysButton(sysButton, QStringLiteral("Minibtn"));
    maxBtn = SysButton(sysButton, QStringLiteral("maxBtn"));
    // Checkable, so that clicked() hands on_maxBtn_clicked() the new state: true to fill the
    // screen, false to go back.
    maxBtn->setCheckable(true);
    closeBtn = SysButton(sysButton, QStringLiteral("closeBtn"));
    m_sysbtnLayout->addWidget(Minibtn);
    m_sysbtnLayout->addWidget(maxBtn);
    m_sysbtnLayout->addWidget(closeBtn);

    tabWidget_2 = new QWidget(topWiget);
    tabWidget_2->setObjectName(QStringLiteral("tabWidget_2"));
    auto* tabLayout = new QHBoxLayout(tabWidget_2);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget_3 = new QWidget(tabWidget_2);
    tabWidget_3->setObjectName(QStringLiteral("tabWidget_3"));
    tabWidget_3->setMinimumWidth(316);
    horizontalLayout_3 = new QHBoxLayout(tabWidget_3);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    tabpage_Monitor = PageButton(tabWidget_3, QStringLiteral("tabpage_Monitor"));
    tabpage_PlayBack = PageButton(tabWidget_3, QStringLiteral("tabpage_PlayBack"));
    tabpage_PersonnelManage = PageButton(tabWidget_3, QStringLiteral("tabpage_PersonnelManage"));
    tabpage_DevManage = PageButton(tabWidget_3, QStringLiteral("tabpage_DevManage"));
    tabpage_BusinessManage = PageButton(tabWidget_3, QStringLiteral("tabpage_BusinessManage"));
    tabpage_SystemManage = PageButton(tabWidget_3, QStringLiteral("tabpage_SystemManage"));
    tabpage_fullScreen = PageButton(tabWidget_3, QStringLiteral("tabpage_fullScreen"));
    // Checkable for the same reason, with slot_fullScreen() as the receiver. It stays out of the
    // page group, so checking it leaves the mark on the playback button alone.
    tabpage_fullScreen->setCheckable(true);
    for (QToolButton* b : {tabpage_Monitor, tabpage_PlayBack, tabpage_PersonnelManage, tabpage_DevManage,
                           tabpage_BusinessManage, tabpage_SystemManage})
    {
        horizontalLayout_3->addWidget(b);
    }
    horizontalLayout_3->addStretch(1);
    horizontalLayout_3->addWidget(tabpage_fullScreen);
    tabLayout->addWidget(tabWidget_3, 1);
    gridLayout->addLayout(horizontalLayout_7, 0, 0);
    gridLayout->addWidget(tabWidget_2, 1, 0);
    m_gridLayout->addWidget(topWiget, 0, 0, 1, 2);

    left = new QWidget(this);
    left->setObjectName(QStringLiteral("left"));
    left->setFixedWidth(250);
    leftLayout = new QVBoxLayout(left);
    m_gridLayout->addWidget(left, 1, 0);
    m_disPlayWidget = new QWidget(this);
    m_disPlayWidget->setObjectName(QStringLiteral("m_disPlayWidget"));
    verticalLayout = new QVBoxLayout(m_disPlayWidget);
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->addWidget(m_disPlayWidget, 1, 1);
    // The display area takes all the spare width and height; the side panel has a fixed width and
    // the bars fixed heights.
    m_gridLayout->setColumnStretch(1, 1);
    m_gridLayout->setRowStretch(1, 1);
    statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(25);
    m_gridLayout->addWidget(statusBar, 3, 0, 1, 2);
}

// Lays the skin's sizes, pictures, texts and styles over the form. Values the skin leaves empty
// keep what BuildForm() set where they are tested here; margins and spacings are taken as they
// come.
void CPlayBackDlg::ApplySkin()
{
    CAppContext* context = CAppContext::GetInstance();
    const QString pictures = QStringLiteral("PicSetting.Conf");
    context->ToolButtonStyle(Minibtn, pictures, QStringLiteral("MainWig_Min_Btn"));
    context->ToolButtonStyle(closeBtn, pictures, QStringLiteral("MainWig_Close_Btn"));
    context->ToolButtonStyle(maxBtn, pictures, QStringLiteral("MainWig_MaxNorm_Chk"));
    // A size with a zero or negative side is ignored, since fixing the strip to it would make the
    // buttons vanish.
    if (context->m_sysButtonSize.isValid() && !context->m_sysButtonSize.isEmpty())
    {
        sysButton->setFixedSize(context->m_sysButtonSize);
    }
    if (context->m_sysButtonSingleSize.isValid() && !context->m_sysButtonSingleSize.isEmpty())
    {
        for (CPictureButton* b : {Minibtn, maxBtn, closeBtn})
        {
            b->setFixedSize(context->m_sysButtonSingleSize);
        }
    }
    m_sysbtnLayout->setSpacing(context->m_sysButtonSpace);
    if (context->m_playbackSideWidth > 0)
    {
        left->setFixedWidth(context->m_playbackSideWidth);
    }
    const QMargins side = context->m_playbackSideContentMargins;
    leftLayout->setContentsMargins(side.left(), side.top(), side.right(), side.bottom());
    int l = 0, t = 0, r = 0, b = 0, space = 0;
    context->Margins(l, t, r, b);
    context->Spacing(space);
    m_gridLayout->setContentsMargins(l, t, r, b);
    // 0 keeps the side panel on the left, as BuildForm() placed it; any other value puts it on the
    // right. mouseMoveEvent() reads the same setting to know at which edge to bring the panel
    // back.
    if (context->m_leftRight == 0)
    {
        m_gridLayout->setSpacing(space);
        if (context->OemType() == 2)
        {
            TextLogoWidget->setMinimumSize(465, 40);
        }
    }
    else
    {
        m_gridLayout->removeWidget(left);
        m_gridLayout->removeWidget(m_disPlayWidget);
        m_gridLayout->addWidget(m_disPlayWidget, 1, 0);
        m_gridLayout->addWidget(left, 1, 1);
        // The stretch has to follow the display area into column 0. Left on column 1 as well, it
        // would give the side panel's column a share of the spare width.
        m_gridLayout->setColumnStretch(0, 1);
        m_gridLayout->setColumnStretch(1, 0);
        m_gridLayout->setHorizontalSpacing(space);
        if (context->OemType() == 1)
        {
            horizontalLayout_3->removeWidget(tabpage_fullScreen);
            // With the button taken out, positions 0 to 5 hold the six page buttons and 6 the
            // stretch. Inserting at 6 puts it directly behind the last page button instead of at
            // the far right.
            horizontalLayout_3->insertWidget(6, tabpage_fullScreen);
        }
    }

    const QString oem = QStringLiteral("OEMStyle.conf");
    const QString background = context->ConfValue(oem, QStringLiteral("MultiView/MAIN_BKGround"));
    // The same logo and bar as the main window's title, which this one stands in for.
    ApplyTitleLogo(TextLogoWidget, m_topWidget);
    m_topWidget->setStyleSheet(
        TitleBackStyle(m_topWidget->objectName(),
                       context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("titleBack"))));
    // The bar's resize events are what eventFilter() needs to keep the system buttons at its right
    // edge. This filter is set for good, unlike those SetFullScreenMode() adds and removes.
    m_topWidget->installEventFilter(this);
    TextLogoWidget->installEventFilter(this);
    tabpage_Monitor->setText(Tr(QStringLiteral("Playback.Monitor")));
    tabpage_PlayBack->setText(Tr(QStringLiteral("Playback.Playback")));
    tabpage_PersonnelManage->setText(Tr(QStringLiteral("Playback.UserManage")));
    tabpage_DevManage->setText(Tr(QStringLiteral("Playback.DeviceManage")));
    tabpage_BusinessManage->setText(Tr(QStringLiteral("Playback.Business")));
    tabpage_SystemManage->setText(Tr(QStringLiteral("Playback.SystemManage")));
    tabpage_fullScreen->setText(Tr(QStringLiteral("Tab.FullScreen")));
    left->setStyleSheet(QStringLiteral("QWidget#left{%1}").arg(background));
    // Bound to the bar itself: a bare background would reach every child, and paint over the pictures
    // of the system buttons, which draw them from their palette.
    topWiget->setStyleSheet(
        QStringLiteral("QWidget#topWiget{%1}")
            .arg(context->ConfValue(oem, QStringLiteral("/MultiView/mainwidget_topWiget"))));
    tabWidget_3->setStyleSheet(context->ConfValue(oem, QStringLiteral("/MultiView/mainwidget_tabWidget")));
    statusBar->setStyleSheet(context->ConfValue(oem, QStringLiteral("/MultiView/mainwidget_statusBar")));
    m_disPlayWidget->setStyleSheet(
        QStringLiteral("QWidget#m_disPlayWidget{%1}")
            .arg(context->ConfValue(oem, QStringLiteral("/MultiView/MAIN_CTGround"))));
}

// Fills the side panel with three pages and the display area with the pane grid. The page order is
// relied on elsewhere: UpdateViewType() takes index 1 for the local page, and the search pages'
// sig_PlayeMode carries a page index.
void CPlayBackDlg::BuildPages()
{
    m_toolBox = new CMyToolBox(left);
    // The pages of the side panel are higher than the main window's least height leaves them; they
    // scroll there, so that the window still lies exactly over the main window.
    auto* sideScroll = new QScrollArea(left);
    sideScroll->setObjectName(QStringLiteral("m_sideScroll"));
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidgetResizable(true);
    sideScroll->setWidget(m_toolBox);
    sideScroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the automatic background fill on for the widget it
    // is given; the side panel's background would then be painted over.
    m_toolBox->setAutoFillBackground(false);
    leftLayout->addWidget(sideScroll);
    m_resultFrame = new CSearchResultFrame(this);
    m_resultFrame->hide();
    m_devPanel = new CDevRecordSearchWidget(m_toolBox);
    // Connected here and not in ConnectAll(), because sig_ShowwndNo is emitted further down in
    // this method, before ConnectAll() runs. The device page would otherwise miss the first pane
    // count.
    connect(this, &CPlayBackDlg::sig_ShowwndNo, m_devPanel, &CDevRecordSearchWidget::slot_ShowWndNo);
    m_toolBox->addItem(Tr(QStringLiteral("Playback.Device record")), m_devPanel);
    m_localPanel = new CLocalRecordSearchWidget(m_toolBox);
    m_toolBox->addItem(Tr(QStringLiteral("Playback.Local record")), m_localPanel);
    // Only an empty page to be chosen in the tool box. The list itself is shown in the display
    // area, where slot_switPage() swaps it in for the pane grid.
    m_toolBox->addItem(Tr(QStringLiteral("Playback.Download list")), new QWidget(m_toolBox));
    // slot_switPage() is not connected yet, so this switch does not reach it; the grid is put into
    // the layout and noted in m_displayWidget by hand below.
    m_toolBox->setCurrentItem(0);

    m_tessel = new CTessel(m_disPlayWidget, WND_TYPE_PLAYBACK, kPaneCount);
    m_tessel->SetShowWndNo(kPaneCount);
    emit sig_ShowwndNo(kPaneCount);
    verticalLayout->addWidget(m_tessel);
    m_displayWidget = m_tessel;

    // Made as a child of the display area but not put into its layout: slot_switPage() adds it
    // when the download page is chosen.
    m_downloadList = new CDownloadList(m_disPlayWidget);
    m_downloadList->hide();

    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setExclusive(true);
    // The ids run from 0 to 5 in the order of this list. slot_btnClicked() takes 1 for the
    // playback page and sends the others out through sig_changeMainPage, so a button moved in the
    // list changes what its click means.
    int id = 0;
    for (QToolButton* b : {tabpage_Monitor, tabpage_PlayBack, tabpage_PersonnelManage, tabpage_DevManage,
                           tabpage_BusinessManage, tabpage_SystemManage})
    {
        m_pageGroup->addButton(b, id++);
    }
    // The only checkable button of the group. A click on any other page button reports its id but
    // takes no check mark, and an exclusive group does not let a click remove this one.
    tabpage_PlayBack->setCheckable(true);
    tabpage_PlayBack->setChecked(true);
}

// An administrator keeps every button. For other users the personnel page is always hidden, and
// the business page shows as soon as one of its four rights is held. The monitor and system
// buttons are not touched.
void CPlayBackDlg::ApplyRights()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (data->IsAdmin())
    {
        return;
    }
    tabpage_PersonnelManage->hide();
    tabpage_DevManage->setVisible(data->HasRight(CMainWidget::RIGHT_DEVICE_MANAGE));
    tabpage_PlayBack->setVisible(data->HasRight(CMainWidget::RIGHT_PLAYBACK));
    tabpage_BusinessManage->setVisible(
        data->HasRight(CMainWidget::RIGHT_MONITOR_PLAN) || data->HasRight(CMainWidget::RIGHT_BACKUP) ||
        data->HasRight(CMainWidget::RIGHT_ALARM_LINK) || data->HasRight(CMainWidget::RIGHT_EMAP));
}

void CPlayBackDlg::ConnectAll()
{
    connect(m_toolBox, qOverload<QWidget*>(&CMyToolBox::currentItemChanged), this,
            &CPlayBackDlg::slot_switPage);
    connect(m_tessel, &CTessel::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_pageGroup, &QButtonGroup::idClicked, this, &CPlayBackDlg::slot_btnClicked);
    connect(CPlaybackHandle::GetInstance(), &CPlaybackHandle::sig_activeWnd, this,
            &CPlayBackDlg::slot_onActiveWnd);
    connect(tabpage_fullScreen, &QToolButton::clicked, this, &CPlayBackDlg::slot_fullScreen);
    connect(m_tessel, &CTessel::sig_SliderMoved, this, &CPlayBackDlg::slot_SliderMoved);
    connect(m_tessel, &CTessel::sig_VoiceChanged, this, &CPlayBackDlg::slot_VoiceChange);
    connect(m_tessel, &CTessel::sig_OnWndBtnClick, this, &CPlayBackDlg::slot_BtnClicked);
    connect(m_tessel, &CTessel::sig_OnRightMouseClick, this, &CPlayBackDlg::slot_OnRBtnWnd);
    connect(m_tessel, &CTessel::sig_RectanglePoint, this, &CPlayBackDlg::slot_RectanglePoint);
    connect(m_tessel, &CTessel::sig_SelectRegion, this, &CPlayBackDlg::slot_PlaybackRange);
    // The slot takes no argument, so the signal's int is dropped here.
    connect(m_tessel, &CTessel::sig_TimerSliderdbClicked, this, [this](int) { slot_StartTimePlayback(); });
    connect(m_tessel, &CTessel::sig_TimerSliderReleased, this, &CPlayBackDlg::slot_SeekTimePlayback);
    connect(Minibtn, &CPictureButton::clicked, this, &CPlayBackDlg::on_Minibtn_clicked);
    connect(maxBtn, &CPictureButton::clicked, this, &CPlayBackDlg::on_maxBtn_clicked);
    connect(closeBtn, &CPictureButton::clicked, this, &CPlayBackDlg::on_closeBtn_clicked);

    // The window's signals lead back to its own slots. With Qt's automatic connection an emit from
    // another thread is queued to the GUI thread, where widgets may be touched, while one from the
    // GUI thread runs the slot at once.
    connect(this, &CPlayBackDlg::sig_wndPose, this, &CPlayBackDlg::slot_SetWndPose);
    connect(this, &CPlayBackDlg::sig_Messagebox, this, &CPlayBackDlg::slot_Messagebox);
    connect(this, &CPlayBackDlg::sig_ResetWndBtnStatus, this, &CPlayBackDlg::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetSpeedInfo, this, &CPlayBackDlg::slot_SetSpeedInfo);
    connect(this, &CPlayBackDlg::sig_SetWndBtnStatus, this, &CPlayBackDlg::slot_SetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetWndMessage, this, &CPlayBackDlg::slot_SetWndMessage);
    connect(this, &CPlayBackDlg::sig_FlushDownLoadStatus, this, &CPlayBackDlg::slot_FlushDownLoadStatus);

    connect(this, &CPlayBackDlg::sig_ShowDevRecords, m_resultFrame, &CSearchResultFrame::slot_InsertRecords);
    connect(m_resultFrame, &CSearchResultFrame::sig_startfilePlayback, this,
            &CPlayBackDlg::slot_StartFilePlayback);
    connect(this, &CPlayBackDlg::sig_ClearSearchResult, m_resultFrame, &CSearchResultFrame::slot_ClearResult);
    // A channel to re-show without a query clears the table rather than leave another's rows.
    connect(m_devPanel, &CDevRecordSearchWidget::sig_ClearResult, this, &CPlayBackDlg::sig_ClearSearchResult);
    connect(m_devPanel, &CDevRecordSearchWidget::sig_PlayeMode, m_toolBox,
            qOverload<int>(&CMyToolBox::setCurrentItem));
    connect(m_devPanel, &CDevRecordSearchWidget::sig_Searched, m_resultFrame,
            &CSearchResultFrame::slot_onSearched);
    connect(m_devPanel, &CDevRecordSearchWidget::sig_MultiChecked, m_resultFrame,
            &CSearchResultFrame::slot_onMultiChecked);
    connect(m_devPanel, &CDevRecordSearchWidget::sig_changePlaybakViewType, this,
            &CPlayBackDlg::slot_changePlaybakViewType);
    connect(m_devPanel, &CDevRecordSearchWidget::sig_chanelListChange, m_resultFrame,
            &CSearchResultFrame::slot_chanelListChange);
    // The second receiver of the same signal. Direct connections run in the order they were made,
    // so the result frame has handled the change before this window does.
    connect(m_devPanel, &CDevRecordSearchWidget::sig_chanelListChange, this,
            &CPlayBackDlg::slot_chanelListChange);
    connect(m_devPanel, &CDevRecordSearchWidget::sig_showSearchResult, this,
            &CPlayBackDlg::slot_ShowSearchResult);
    connect(m_resultFrame, &CSearchResultFrame::sig_ShowDevQueryResult, m_devPanel,
            &CDevRecordSearchWidget::slot_ShowLastQueryResult);
    connect(m_localPanel, &CLocalRecordSearchWidget::sig_ClearResult, this,
            &CPlayBackDlg::sig_ClearSearchResult);
    connect(m_localPanel, &CLocalRecordSearchWidget::sig_setWndPose, this, &CPlayBackDlg::slot_SetWndPose);
    connect(m_localPanel, &CLocalRecordSearchWidget::sig_PlayeMode, m_toolBox,
            qOverload<int>(&CMyToolBox::setCurrentItem));
    connect(m_localPanel, &CLocalRecordSearchWidget::sig_Searched, m_resultFrame,
            &CSearchResultFrame::slot_onSearched);
    connect(m_localPanel, &CLocalRecordSearchWidget::sig_InsertRecords, m_resultFrame,
            &CSearchResultFrame::slot_InsertRecords);
    connect(m_localPanel, &CLocalRecordSearchWidget::sig_showSearchResult, this,
            &CPlayBackDlg::slot_ShowSearchResult);
}

// The geometry is set before showing, so the window does not appear elsewhere first. With
// fullScreen false and a main window present, SetFullScreenMode() then lays the window over the
// main window, whatever rect was.
void CPlayBackDlg::ShowAt(QRect rect, bool fullScreen)
{
    setGeometry(rect);
    show();
    SetFullScreenMode(fullScreen);
    // The bar may have been hidden when the pointer left it in an earlier full-screen session. It
    // is shown in full screen too, and goes again on the next leave.
    topWiget->show();
    // Opened again while another window covers it (the main window, brought to the front by an
    // alarm or by the window manager), the page comes to the front and takes the keyboard as any
    // page does.
    raise();
    activateWindow();
}

// Sets only the look of the button. setChecked() does not emit clicked(), so on_maxBtn_clicked()
// does not run and the geometry stays as it is; that is why the picture has to be chosen here.
void CPlayBackDlg::SetMaxBtnChecked(bool checked)
{
    maxBtn->setChecked(checked);
    maxBtn->setPictureIndex(checked ? 4 : 0);
}

void CPlayBackDlg::FlushDownLoadStatus(int playId, int state, const QString& text)
{
    // Going through uint keeps a negative id from being sign-extended where ulong has 64 bits: -1
    // becomes 4294967295 on every platform. The signal carries the update to the GUI thread when
    // the caller is on another one.
    emit sig_FlushDownLoadStatus(ulong(uint(playId)), state, text);
}

// Goes through the signal, so it may be called off the GUI thread. A pane index outside 0 to
// kPaneCount - 1 is dropped without notice.
void CPlayBackDlg::ResetWndBtnStatus(int pane)
{
    if (pane >= 0 && pane < kPaneCount)
    {
        emit sig_ResetWndBtnStatus(pane);
    }
}

void CPlayBackDlg::TellClipHeldNoPicture()
{
    // The handle holds the pane records' lock: the box waits for the event loop.
    QMetaObject::invokeMethod(
        this, [] { UiSeams::Warn(QStringLiteral("Tip.Clip held no picture")); }, Qt::QueuedConnection);
}

void CPlayBackDlg::AddDownloadTask(Download_Task_Info* task)
{
    m_downloadList->AddTask(task);
}

// Calls the pane grid directly, so it belongs on the GUI thread; sig_SetWndBtnStatus is the way
// from elsewhere. An index out of range is ignored.
void CPlayBackDlg::SetWndBtnState(int pane, Btn_type_EX button, int state)
{
    if (pane >= 0 && pane < kPaneCount)
    {
        m_tessel->SetWndBtnState(pane, button, state);
    }
}

// The meaning of value depends on isTime: a progress value for the pane's own slider when false,
// seconds since the epoch for the time bar when true. The time bar call names no pane.
void CPlayBackDlg::slot_SetWndPose(int pane, ulong value, bool isTime)
{
    if (!isTime)
    {
        m_tessel->SetProgressValue(pane, int(value));
        // The labels are worked out again with each report, so they follow when the pane's series
        // moves on to its next file. An empty list is passed on when the file's times are not
        // known.
        m_tessel->SetProgressLabels(pane, FileDayLabels(pane));
        return;
    }
    // Converted to local time, and only the time of day is kept. At UTC, 3661 gives 01:01:01, and
    // so does 3661 plus any number of whole days.
    const QTime t = QDateTime::fromSecsSinceEpoch(qint64(value)).time();
    short h = short(t.hour()), m = short(t.minute()), s = short(t.second());
    m_tessel->SetTimerSliderPose(h, m, s);
}

// Gives count clock times spread evenly from start to end, both ends included. An hour in 5 labels
// puts them 0, 900, 1800, 2700 and 3600 seconds after the start.
QStringList CPlayBackDlg::DayLabels(qint64 start, qint64 end, int count)
{
    QStringList labels;
    // A count of 1 would divide by zero below, and an empty or reversed span has nothing to label.
    if (end <= start || count < 2)
    {
        return labels;
    }
    for (int i = 0; i < count; ++i)
    {
        // Multiplied before divided, so that the last label is exactly the end. For 10 seconds in
        // 4 labels the offsets are 0, 3, 6 and 10; dividing first would make the last one 9.
        const qint64 at = start + (end - start) * i / (count - 1);
        labels << QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("HH:mm:ss"));
    }
    return labels;
}

// The file a pane plays now, by the times its search found for it; none for a file opened by
// hand, whose times are not known.
QStringList CPlayBackDlg::FileDayLabels(int pane) const
{
    CAppContext* context = CAppContext::GetInstance();
    int playId = 0;
    {
        // The lock covers only the copying of the play id; the registry is asked after it is
        // released.
        QMutexLocker lock(&context->PaneMutex());
        if (const CPlayWndInfo* rec = context->PlaybackPane(pane))
        {
            playId = rec->nPlayID;
        }
    }
    Series_Play_Info_t series;
    // Play id 0 means that nothing plays. The index is checked against the list before use, since
    // the series may hold no files.
    if (playId == 0 || !CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(playId, series) ||
        series.fileIndex < 0 || series.fileIndex >= series.files.size())
    {
        return {};
    }
    const Record_File_Info& file = series.files.at(series.fileIndex);
    return DayLabels(file.startTime, file.endTime, kProgressLabels);
}

void CPlayBackDlg::slot_Messagebox(QString titleKey, QString textKey)
{
    // The signal names the title first, UiSeams::Ask() takes the text first.
    UiSeams::Ask(textKey, titleKey, true);
}

void CPlayBackDlg::slot_ResetWndBtnStatus(int pane)
{
    m_tessel->ResetWnd(pane);
}

void CPlayBackDlg::slot_SetWndBtnStatus(int pane, Btn_type_EX button, int state)
{
    m_tessel->SetWndBtnState(pane, button, state);
}

void CPlayBackDlg::slot_SetWndMessage(int pane, QString text)
{
    m_tessel->SetMessage(pane, text);
}

void CPlayBackDlg::slot_SetSpeedInfo(int pane, int speed)
{
    m_tessel->SetSpeedInfo(pane, speed);
}

void CPlayBackDlg::slot_changePlaybakViewType(int type)
{
    m_tessel->ChangePlaybackViewType(type);
}

void CPlayBackDlg::slot_ShowSearchResult()
{
    // The frame opens over this window and inside it, centred, at its own size as far as the
    // window has room; a frame that already shows stays where the operator put it.
    if (!m_resultFrame->isVisible())
    {
        const QRect area = geometry();
        // Qt sets WA_Resized once a widget has been given a size explicitly. The first opening
        // therefore goes by the size hint, and later ones keep the size the frame had last.
        const QSize own =
            m_resultFrame->testAttribute(Qt::WA_Resized) ? m_resultFrame->size() : m_resultFrame->sizeHint();
        // Raised to the frame's minimum first and cut to the window last, so the window wins: 1200
        // by 600 in a window of 1046 by 772 becomes 1046 by 600.
        QRect place(QPoint(0, 0), own.expandedTo(m_resultFrame->minimumSizeHint()).boundedTo(area.size()));
        place.moveCenter(area.center());
        // right() of a QRect is left plus width minus 1, hence the + 1. In a window from 0 with
        // width 1046, a frame 900 wide may start at 0 to 146. The cut to the window's size above
        // keeps the upper bound from falling below the lower one, which qBound() requires.
        place.moveTopLeft(QPoint(qBound(area.left(), place.left(), area.right() + 1 - place.width()),
                                 qBound(area.top(), place.top(), area.bottom() + 1 - place.height())));
        m_resultFrame->setGeometry(place);
    }
    // Done for a visible frame too: it keeps its place but comes out from behind other windows.
    m_resultFrame->show();
    m_resultFrame->raise();
}

void CPlayBackDlg::ShowPicture(const QString& path)
{
    if (UiSeams::OpenLocalFile(path))
    {
        return;
    }
    // A fetch that failed leaves no picture, or an empty one; a machine without a picture viewer
    // leaves one that nothing shows. Either way the operator would see nothing at all.
    const QFileInfo picture(path);
    // The file on disk decides which message fits: one with content was fetched but could not be
    // opened, a missing or empty one was not fetched.
    const QString key = picture.isFile() && picture.size() > 0
                            ? QStringLiteral("Tip.No program here shows the picture!")
                            : QStringLiteral("Tip.The picture was not fetched!");
    UiSeams::WarnText(Tr(key).arg(QDir::toNativeSeparators(path)), key);
}

void CPlayBackDlg::slot_FlushDownLoadStatus(ulong playId, int state, QString text)
{
    m_downloadList->SetTaskStatus(playId, state, text);
}

// Here which selects one page: 0 is the device page, anything else the local page. In
// slot_EditGroup() and slot_DelGroupDev() it is a set of bits instead, so 1 means the local page
// here and the device page there.
void CPlayBackDlg::slot_InsertDev(long deviceId, int which)
{
    if (which != 0)
    {
        m_localPanel->InsertDevice(deviceId);
        return;
    }
    m_devPanel->InsertDevice(deviceId);
}

void CPlayBackDlg::slot_UpDateDevice(long deviceId)
{
    m_devPanel->UpdateDevice(deviceId);
    m_localPanel->UpdateDevice(deviceId);
}

// which is a set of bits: 1 for the device page, 2 for the local page, 3 for both.
void CPlayBackDlg::slot_EditGroup(long groupId, int which)
{
    if (which & 1)
    {
        m_devPanel->UpdateGroupName(groupId);
    }
    if (which & 2)
    {
        m_localPanel->UpdateGroupName(groupId);
    }
}

// Uses the same bits as slot_EditGroup(). Only a removal from the device page touches playback;
// one from the local page alone returns before that.
void CPlayBackDlg::slot_DelGroupDev(long deviceId, long groupId, int which)
{
    if (which & 2)
    {
        m_localPanel->RemoveDevice(deviceId, groupId);
    }
    if (!(which & 1))
    {
        return;
    }
    m_devPanel->RemoveDevice(deviceId, groupId);
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    // While a list plays, all panes are stopped and not just those of the removed device.
    if (handle->IsListPlaying())
    {
        handle->StopAllPane();
        return;
    }
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < kPaneCount; ++i)
    {
        // The record is read under the lock and the pane is stopped after it is released, so
        // StopPane() is not called with the mutex held. Only play type 2 is tied to a device here;
        // a pane with another type goes on even if its device id matches.
        bool plays = false;
        {
            QMutexLocker lock(&context->PaneMutex());
            const CPlayWndInfo* pane = context->PlaybackPane(i);
            plays = pane && pane->nPlayType == 2 && pane->nDevID == deviceId;
        }
        if (plays)
        {
            handle->StopPane(i);
        }
    }
}

void CPlayBackDlg::on_Minibtn_clicked()
{
    showMinimized();
}

// checked is the state after the click. The geometry is saved before it is changed, and the window
// is sized to the primary screen's available area, which leaves out task bars. It is not maximised
// in the window manager's sense, so going back is just another setGeometry().
void CPlayBackDlg::on_maxBtn_clicked(bool checked)
{
    if (checked)
    {
        m_normalGeometry = geometry();
        if (QScreen* screen = QApplication::primaryScreen())
        {
            setGeometry(screen->availableGeometry());
        }
        return;
    }
    setGeometry(m_normalGeometry);
}

// Hides the window and does not destroy it: the pages, the search results and the pane bindings
// are still there when ShowAt() opens it again.
void CPlayBackDlg::on_closeBtn_clicked()
{
    CPlaybackHandle::GetInstance()->StopAllPane();
    hide();
}

// The main window goes first. On leaving full screen, SetFullScreenMode() copies its geometry,
// which has to be the normal one again by then.
void CPlayBackDlg::slot_fullScreen(bool on)
{
    if (m_main)
    {
        m_main->SetFullScreen(on);
    }
    SetFullScreenMode(on);
}

void CPlayBackDlg::SetFullScreenMode(bool on)
{
    // Without mouse tracking Qt reports moves only while a button is held, and mouseMoveEvent()
    // could not notice the pointer reaching a screen edge.
    for (QWidget* w : {static_cast<QWidget*>(this), m_disPlayWidget, static_cast<QWidget*>(m_tessel),
                       static_cast<QWidget*>(m_downloadList)})
    {
        w->setMouseTracking(on);
    }
    tabpage_fullScreen->setChecked(on);
    const QList<QWidget*> watched{m_disPlayWidget, topWiget, left, m_downloadList};
    if (on)
    {
        // Lets eventFilter() see the pointer leave the top bar and the side panel. Installing the
        // same filter twice does not double it, so a repeated call with on true does no harm.
        for (QWidget* w : watched)
        {
            w->installEventFilter(this);
        }
        showFullScreen();
        m_fullScreen = true;
        tabpage_fullScreen->setText(Tr(QStringLiteral("Tab.ExitFullScreen")));
        left->hide();
        return;
    }
    for (QWidget* w : watched)
    {
        w->removeEventFilter(this);
    }
    // Full screen has to be left before the geometry is set, so that the main window's rectangle
    // applies to the normal window.
    showNormal();
    if (m_main)
    {
        setGeometry(m_main->geometry());
    }
    m_fullScreen = false;
    tabpage_fullScreen->setText(Tr(QStringLiteral("Tab.FullScreen")));
    // Either part may be hidden at this point: the panel since full screen began, the bar since
    // the pointer left it.
    left->show();
    topWiget->show();
}

// Only looks on: each event goes on to the base class and from there to its receiver, whether or
// not it was acted on here.
bool CPlayBackDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_topWidget && event->type() == QEvent::Resize)
    {
        // One pixel is left free at the right: in a bar 646 wide, a strip of 87 is put at x 558.
        sysButton->move(m_topWidget->width() - sysButton->width() - 1, 0);
    }
    // In full screen the bar and the side panel are overlays for the moment; mouseMoveEvent()
    // brings them back at the edges.
    if (m_fullScreen && event->type() == QEvent::Leave && (watched == topWiget || watched == left))
    {
        static_cast<QWidget*>(watched)->hide();
    }
    return QDialog::eventFilter(watched, event);
}

void CPlayBackDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_fullScreen)
    {
        const QPoint p = event->position().toPoint();
        // The top three pixel rows, y 0 to 2, bring back the bar.
        if (p.y() < 3)
        {
            topWiget->show();
        }
        const bool rightSide = CAppContext::GetInstance()->m_leftRight != 0;
        // The strip lies on the panel's side: x 0 to 2 on the left, or x beyond width minus 3 on
        // the right, which is 1918 and 1919 in a window 1920 wide.
        if ((!rightSide && p.x() < 3) || (rightSide && p.x() > width() - 3))
        {
            left->show();
        }
    }
    QDialog::mouseMoveEvent(event);
}

void CPlayBackDlg::slot_btnClicked(int id)
{
    // The playback button itself: this page already shows, and going on would stop the panes and
    // hide it.
    if (id == 1)
    {
        return;
    }
    CPlaybackHandle::GetInstance()->StopAllPane();
    hide();
    // The result frame is hidden on its own account, so that it does not stay open over the page
    // the main window changes to.
    m_resultFrame->hide();
    emit sig_changeMainPage(id);
    tabpage_PlayBack->setChecked(true);
}

// The display area holds one widget at a time, noted in m_displayWidget. The old one is hidden and
// taken out of the layout before the new one goes in; it stays a child of the display area and
// keeps its state.
void CPlayBackDlg::slot_switPage(QWidget* page)
{
    if (m_displayWidget)
    {
        m_displayWidget->hide();
        verticalLayout->removeWidget(m_displayWidget);
    }
    if (page == m_devPanel || page == m_localPanel)
    {
        verticalLayout->addWidget(m_tessel);
        m_tessel->show();
        m_displayWidget = m_tessel;
        UpdateViewType();
        return;
    }
    // Any page that is not one of the two search pages ends here, which in this tool box is the
    // empty download page.
    verticalLayout->addWidget(m_downloadList);
    m_downloadList->show();
    m_displayWidget = m_downloadList;
}

// Fits the pane grid and the result frame to what the active pane plays and, when it plays
// nothing, to the page that is open. slot_switPage() calls it after each change to a search page.
void CPlayBackDlg::UpdateViewType()
{
    CAppContext* context = CAppContext::GetInstance();
    int kind = 0;
    bool byTime = false;
    {
        // Both values are copied under one lock, so they belong to the same state of the record. A
        // pane without a record leaves kind at 0.
        QMutexLocker lock(&context->PaneMutex());
        if (const CPlayWndInfo* pane = context->PlaybackPane(context->m_activePlaybackPane.load()))
        {
            kind = pane->nPlayType;
            byTime = pane->bTimeBar;
        }
    }
    const bool localPage = m_toolBox->CurrentPageIndex() == 1;
    // Play type 2 gets the file view unless it runs by the time bar, type 3 always gets it, and an
    // idle pane gets it on the local page only. So an idle pane on the device page, or type 2 with
    // the time bar, ends with view type 1.
    const bool fileView = (kind == 2 && !byTime) || kind == 3 || (kind == 0 && localPage);
    m_tessel->ChangePlaybackViewType(fileView ? 0 : 1);
    // Source 1 needs both the local page and an idle active pane; while that pane plays, the
    // source is 0 on either page.
    m_resultFrame->SetSource(localPage && kind == 0 ? 1 : 0);
}
