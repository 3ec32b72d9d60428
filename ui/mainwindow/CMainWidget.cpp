// The making of the main window: its form, skin and texts, and the machinery it starts.
#include "ui/mainwindow/CMainWidget.h"

#include "GetCPURate.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "app/Startup.h"
#include "core/CInitLanguage.h"
#include "core/OutsideFile.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CAlarmHandle.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"
#include "media/LiveRecordFiles.h"
#include "ui/mainwindow/CTipMessageWidget.h"
#include "ui/mainwindow/ChangePW.h"
#include "ui/mainwindow/LockDlg.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/TimeSync.h"
#include "ui/mainwindow/TipsDlg.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/VersionDlg.h"
#include "widgets/CTopMoveWiget.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

// Brings the main window up in one fixed sequence, run by Construct from the constructor.
// BuildForm lays out the bare widgets, InitUI gives them texts, skin and pages, and only then is
// the window sized and placed. After that come the message pump, the plugins with their hub, the
// one-second timer, the backup program and the storage index. A login entry in the operation log
// closes the sequence. Later steps use pointers and handlers that earlier ones set, so the order
// is part of the contract; the options switch off the pump, plugins, backup and index one by one.
Q_LOGGING_CATEGORY(lcMain, "vistrel.mainwindow")

CMainWidget* g_pMainWidget = nullptr;

// Delegates with default Options, so both constructors run the same body.
CMainWidget::CMainWidget(QWidget* parent) : CMainWidget(parent, Options())
{
}

CMainWidget::CMainWidget(QWidget* parent, const Options& options)
    : QFrame(parent), m_options(options), m_pump(CAppContext::GetInstance())
{
    // Set before Construct, so that code called during construction that reads the global finds
    // this window. Its form widgets exist only once BuildForm has run.
    g_pMainWidget = this;
    m_bPlaybackShown = 0;
    Construct();
}

// Runs once per window: it makes layouts, connections and a timer that a second call would double.
void CMainWidget::Construct()
{
    // A queued signal copies its arguments through Qt's meta-type system, so both types are
    // registered before any connection that might carry them.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    qRegisterMetaType<Video_Channel>("Video_Channel");
    // Only names the function the close worker will run; the thread is not started here.
    m_closeWorker.SetThreadFunc(&CMainWidget::CloseWorkerLoop, this);
    // The client reads its program, port and arguments at the moment it starts the process, so all
    // these settings must be in place before the StartBackup call further down.
    m_backupClient.SetWaitBoxParent(this);
    if (!m_options.backupProgram.isEmpty())
    {
        // With an empty option the client keeps its own default, the program in the application's
        // folder.
        m_backupClient.SetProgram(m_options.backupProgram);
    }
    m_backupClient.SetPort(m_options.backupPort);
    m_backupClient.SetExtraArguments(m_options.backupArguments);
    connect(&m_backupClient, &CClient::sig_BackStatusChange, this, &CMainWidget::sig_BackStatusChange);
    // Takes up a close that was waiting for the backup program: CClient emits this from its finish
    // handler when the context's closing flag is set. The second argument is false here, while a
    // click on the close button passes true.
    connect(&m_backupClient, &CClient::sig_ContinueClose, this,
            [this](bool restart) { on_closeBtn_clicked(restart, false); });

    // Must come before InitUI, which uses the form's widgets without testing them for null.
    BuildForm();
    InitUI();
    // Frameless means no title bar from the system; Minibtn, maxBtn and closeBtn in the top row
    // stand in for it. Changing the flags hides a widget that is already visible, so this belongs
    // before the first show.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // Sized to what the pages need in the skin's look before it is placed.
    ensurePolished();
    // A layout normally recalculates when the event loop gets to it. Activating it here makes the
    // size hints current for the fitting and centring that follow.
    layout()->activate();
    FitMinimumSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
    {
        // The form's size where the screen holds it, else the screen's free area.
        const QRect area = screen->availableGeometry();
        // A 1400x800 window on a free area of 1366x728 asks for 1366x728. The minimum size still
        // wins, so the window can stay larger than the area.
        resize(size().boundedTo(area.size()));
        // On an area 1920 wide starting at 0, a window 1280 wide goes to x = 320. If the minimum
        // size makes the window wider than the area, the half is negative and qMax holds it at the
        // area's left edge, and likewise at the top.
        move(qMax(area.left(), (area.width() - width()) / 2),
             qMax(area.top(), (area.height() - height()) / 2));
    }
    // The e-map page opens over the window at the window's size.
    if (QWidget* emap = m_pages[PageEMap])
    {
        // The page is null when it has no factory or when InitUI returned early. The copy of the
        // size must follow the resize above.
        emap->resize(size());
    }
    m_topWidget->installEventFilter(this);
    TextLogoWidget->installEventFilter(this);
    statusBar->installEventFilter(this);

    // The UI message thread first, so that nothing the hub answers is lost.
    InstallPumpHandlers();
    // The alarm thread looks up the linkage of every device alarm from now on.
    if (CAlarmHandle* alarms = CAlarmHandle::GetInstance(); !alarms->isRunning())
    {
        // The handle is one instance for the whole process, so its thread may already be running
        // when a window is made.
        alarms->StartThread();
    }
    if (m_options.startMessageThread)
    {
        // The handlers were installed just before, so the first record the thread takes finds them
        // in place.
        m_pump.Start();
    }
    InitModules();
    m_timerId = startTimer(1000);
    WatchKeptAsideFiles();
    WatchLeftOutEntries();
    WatchLogWrites();
    WatchUnwrittenFiles();

    connect(this, &CMainWidget::sig_SetAudioVoice, this, &CMainWidget::slot_setVoice);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWidget::SavePreview);
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
    connect(m_KeyMenu, &QToolButton::clicked, this, &CMainWidget::slot_KeyBtnClick);
    m_bFullScreen = false;

    if (m_options.startBackup)
    {
        StartBackup(CDataCenter::GetInstance()->Settings().Basic.StartRecordPlan);
    }
    if (m_options.storageIndex)
    {
        // The source reads the settings afresh at each call, so a changed folder or limit reaches
        // the index without a restart. It captures nothing and therefore does not depend on this
        // window's lifetime.
        CStorageIndex::GetInstance()->SetFoldersSource(
            []
            {
                StorageSettings storage;
                CDataCenter::GetInstance()->GetStorageSettings(storage);
                StorageFolders folders;
                folders.manualRecordPath = storage.HandleRecordPath;
                folders.picturePath = storage.PicturePath;
                folders.remoteRecordPath = storage.RemoteRecordPath;
                folders.backupRecordPath = storage.BackupRecordPath;
                folders.minFreeMb = storage.MiniLimitSpace;
                folders.overwrite = storage.isCover;
                return folders;
            });
        // No recording of this process has begun yet: a file in the record folder last changed before
        // now is one an earlier run left, and one a kill or a power cut left has no row.
        StorageSettings storage;
        CDataCenter::GetInstance()->GetStorageSettings(storage);
        // Unlike the folder source above, this is a snapshot: the search keeps the folders and the
        // time limit as they are now.
        LiveRecordSearch search;
        search.folder = storage.HandleRecordPath;
        search.otherFolders = {storage.RemoteRecordPath, storage.BackupRecordPath};
        search.writtenBeforeMs = QDateTime::currentMSecsSinceEpoch();
        // The search is captured by value because the local object is gone once Construct returns.
        // The stop test is passed through to the file search, so that it can be asked to end
        // early.
        CStorageIndex::GetInstance()->StartIndexingFound([search](const std::function<bool()>& stopped)
                                                         { return FindLiveRecordFiles(search, stopped); });
        // Asks the live-video handle at the time of each call instead of keeping a state that
        // could go stale.
        CStorageIndex::GetInstance()->SetRecordingSource(
            [] { return CRealPlayHandle::GetInstance()->RecordingWantsRoom(); });
    }

    AppMessage line;
    line.nParam2 = 10;
    line.nParam7 = static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
    // The buffer's size goes along so that the copy can be held to the field. For a user "admin"
    // the text is "[admin]" followed directly by the translated login phrase.
    CopyTextField(line.szText1, sizeof line.szText1,
                  QStringLiteral("[%1]%2").arg(CDataCenter::GetInstance()->CurrentUserName(),
                                               Tr(QStringLiteral("Tip.Login System"))));
    InsertOperateInfo(line);
}

// Static, because InitModules hands it to the plugin manager as a plain function with no window
// attached.
void CMainWidget::ShowPluginListError()
{
    UiSeams::Ask(QStringLiteral("System.An error is accured on loading SDK!"),
                 QStringLiteral("System.Prompt"), true);
}

// Reopens the hub, loads the plugins, then connects the hub to the message pump. The hub has to
// come last because its threads are created with the plugins already loaded.
void CMainWidget::InitModules()
{
    // An earlier main window of this process may have destroyed the hub at its teardown.
    CAppContext::GetInstance()->ReopenLogicModel();
    // Without plugins the hub is still reopened, but no user-interface callback is set here.
    if (!m_options.loadPlugins)
    {
        return;
    }
    // Set before loading, so that an error in the plugin list met by LoadAllSdk has somewhere to
    // be reported.
    CSdkManager::GetInstance()->SetListErrorReporter(&CMainWidget::ShowPluginListError);
    CSdkManager::GetInstance()->LoadAllSdk();
    // The hub creates its module threads now that every plugin is loaded; records bound for the
    // user interface before the callback is set are dropped.
    if (CLogicMdl* hub = CAppContext::GetInstance()->LogicModel())
    {
        // The hub gets the raw address of a member of this window, so its callbacks must have
        // ended before the window is destroyed.
        hub->SetUiCallback(&CUiMessagePump::UiCallback, &m_pump);
    }
}

// Stacks four rows: title, tabs, body and status bar. The object names are not decoration: style
// sheets select widgets by them, and ApplySkin finds the body layout by its name, so renaming one
// silently loses its styling or placement.
void CMainWidget::BuildForm()
{
    setObjectName(QStringLiteral("CMainWidget"));
    resize(kFormWidth, kFormHeight);
    setMinimumHeight(kFormHeight);
    setMouseTracking(true);

    auto* outer = new QVBoxLayout(this);
    // The one-pixel margin keeps the children off the one-pixel border that ApplySkin draws around
    // the window.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    topWiget = new QWidget(this);
    topWiget->setObjectName(QStringLiteral("topWiget"));
    topWiget->setMaximumHeight(64);
    auto* topLayout = new QHBoxLayout(topWiget);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    TextLogoWidget = new CTopMoveWiget(topWiget);
    TextLogoWidget->setObjectName(QStringLiteral("TextLogoWidget"));
    TextLogoWidget->setFixedSize(400, 40);
    m_topWidget = new CTopMoveWiget(topWiget);
    m_topWidget->setObjectName(QStringLiteral("m_topWidget"));
    m_topWidget->setFixedHeight(40);
    topLayout->addWidget(TextLogoWidget);
    // The logo part has a fixed width, so the stretch gives this widget all the remaining width of
    // the row.
    topLayout->addWidget(m_topWidget, 1);

    // No layout holds this strip, only its parent does, so its size and position have to be set by
    // hand.
    sysButton = new QWidget(m_topWidget);
    sysButton->setObjectName(QStringLiteral("sysButton"));
    auto* sysLayout = new QHBoxLayout(sysButton);
    sysLayout->setContentsMargins(0, 0, 0, 0);
    sysLayout->setSpacing(2);
    m_KeyMenu = new QToolButton(sysButton);
    m_KeyMenu->setObjectName(QStringLiteral("m_KeyMenu"));
    m_KeyMenu->setFixedSize(20, 15);
    m_KeyMenu->setCheckable(false);
    Minibtn = new QToolButton(sysButton);
    Minibtn->setObjectName(QStringLiteral("Minibtn"));
    maxBtn = new QToolButton(sysButton);
    maxBtn->setObjectName(QStringLiteral("maxBtn"));
    maxBtn->setCheckable(true);
    closeBtn = new QToolButton(sysButton);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    for (QToolButton* b : {m_KeyMenu, Minibtn, maxBtn, closeBtn})
    {
        // Without focus, a click on these buttons leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        sysLayout->addWidget(b);
    }
    Minibtn->setFixedSize(30, 20);
    maxBtn->setFixedSize(30, 20);
    closeBtn->setFixedSize(30, 20);
    m_KeyMenu->setFixedSize(30, 20);
    // Has to follow the fixed sizes above: four buttons of 30 with three gaps of 2 give a strip
    // 126 wide and 20 high.
    sysButton->adjustSize();
    outer->addWidget(topWiget);

    tabWidget = new QWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto* tabLayout = new QHBoxLayout(tabWidget);
    tabLayout->setContentsMargins(6, 0, 6, 0);
    tabLayout->setSpacing(2);
    // Takes the pointer by reference, so that the call fills the member itself. The order of the
    // calls is the order of the tabs, which ApplySkin counts on when it inserts by index.
    auto makeTab = [&](QToolButton*& button, const char* name, bool checkable)
    {
        button = new QToolButton(tabWidget);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(checkable);
        button->setMinimumSize(110, 32);
        button->setFocusPolicy(Qt::NoFocus);
        tabLayout->addWidget(button);
    };
    makeTab(tabpage_Monitor, "tabpage_Monitor", true);
    // The one tab that is not checkable: a click on it does not leave it marked as the current
    // page.
    makeTab(tabpage_PlayBack, "tabpage_PlayBack", false);
    makeTab(tabpage_PersonnelManage, "tabpage_PersonnelManage", true);
    makeTab(tabpage_DevManage, "tabpage_DevManage", true);
    makeTab(tabpage_BusinessManage, "tabpage_BusinessManage", true);
    makeTab(tabpage_SystemManage, "tabpage_SystemManage", true);
    tabpage_Monitor->setChecked(true);
    // Takes up the free width, which pushes the full-screen button to the right end of the row.
    tabLayout->addStretch(1);
    m_btnFullScreen = new QToolButton(tabWidget);
    m_btnFullScreen->setObjectName(QStringLiteral("m_btnFullScreen"));
    m_btnFullScreen->setCheckable(true);
    m_btnFullScreen->setMinimumSize(90, 32);
    m_btnFullScreen->setFocusPolicy(Qt::NoFocus);
    tabLayout->addWidget(m_btnFullScreen);
    outer->addWidget(tabWidget);

    auto* body = new QHBoxLayout;
    // The layout is a local variable with no member pointing to it; this name is how ApplySkin
    // gets hold of it later.
    body->setObjectName(QStringLiteral("bodyLayout"));
    OptionWidget = new QWidget(this);
    OptionWidget->setObjectName(QStringLiteral("OptionWidget"));
    vLayout_option = new QVBoxLayout(OptionWidget);
    vLayout_option->setContentsMargins(0, 0, 0, 0);
    CenterWidget = new QWidget(this);
    CenterWidget->setObjectName(QStringLiteral("CenterWidget"));
    CenterLayout = new QVBoxLayout(CenterWidget);
    CenterLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(OptionWidget);
    body->addWidget(CenterWidget, 1);
    outer->addLayout(body, 1);

    statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(26);
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(8, 0, 190, 0);
    // A placeholder: InitUI swaps it for the notice-bar page when there is a factory for one, and
    // otherwise the label stays.
    m_alarmNoticeBar = new QLabel(statusBar);
    m_alarmNoticeBar->setObjectName(QStringLiteral("m_alarmNoticeBar"));
    statusLayout->addWidget(m_alarmNoticeBar, 1);
    outer->addWidget(statusBar);

    connect(m_btnFullScreen, &QToolButton::clicked, this, &CMainWidget::on_m_btnFullScreen_clicked);
    connect(Minibtn, &QToolButton::clicked, this, &CMainWidget::on_Minibtn_clicked);
    connect(maxBtn, &QToolButton::clicked, this, &CMainWidget::on_maxBtn_clicked);
    // A lambda is needed because the clicked signal carries only the checked state, while the
    // close takes two arguments of its own.
    connect(closeBtn, &QToolButton::clicked, this, [this] { on_closeBtn_clicked(false, true); });
}

// Null means "page not made" to the tests in InitUI and Construct, so this must run before any
// page is created. Run later, it would drop the pointers to living pages.
void CMainWidget::InitMembers()
{
    m_pCurOptionPage = nullptr;
    m_pCurCenterPage = nullptr;
    for (auto& page : m_pages)
    {
        page = nullptr;
    }
}

void CMainWidget::translation()
{
    tabpage_Monitor->setText(Tr(QStringLiteral("Tab.Monitor")));
    tabpage_PlayBack->setText(Tr(QStringLiteral("Tab.Playback")));
    tabpage_PersonnelManage->setText(Tr(QStringLiteral("Tab.UserManage")));
    tabpage_DevManage->setText(Tr(QStringLiteral("Tab.DeviceManage")));
    tabpage_BusinessManage->setText(Tr(QStringLiteral("Tab.Business")));
    tabpage_SystemManage->setText(Tr(QStringLiteral("Tab.SystemManage")));
    // The label follows the current state, so running the function again keeps the right one in
    // full screen.
    m_btnFullScreen->setText(
        Tr(m_bFullScreen ? QStringLiteral("Tab.ExitFullScreen") : QStringLiteral("Tab.FullScreen")));
}

void CMainWidget::ApplySkin()
{
    CAppContext* context = CAppContext::GetInstance();
    // The selector confines the skin's declarations to this one widget; without it the pages
    // inside would take them on too.
    CenterWidget->setStyleSheet(
        QStringLiteral("QWidget#CenterWidget{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    setStyleSheet(QStringLiteral("QFrame#CMainWidget{border: 1px solid %1}").arg(context->m_borderColorText));
    // The skin's width, or the side page's where it needs more (a panel that scrolls adds its
    // scroll bar); never wider than that.
    OptionWidget->setMinimumWidth(context->m_mainSideWidth > 0 ? context->m_mainSideWidth : 240);
    // A fixed horizontal policy holds the side panel at its hint, but not below the minimum above,
    // and leaves extra width to the centre. The vertical policy is kept as it was.
    OptionWidget->setSizePolicy(QSizePolicy::Fixed, OptionWidget->sizePolicy().verticalPolicy());
    vLayout_option->setContentsMargins(context->m_mainSideContentMargins);
    auto* body = findChild<QHBoxLayout*>(QStringLiteral("bodyLayout"));
    if (body)
    {
        body->setContentsMargins(context->m_margins);
        body->setSpacing(context->m_space);
        m_optionOnRight = context->m_leftRight != 0;
        if (m_optionOnRight)
        {
            // To swap sides, both widgets are taken out and added again in the other order.
            // Removal does not delete them or change their parent, but it loses the stretch, so
            // the centre is given its factor of 1 again.
            body->removeWidget(OptionWidget);
            body->removeWidget(CenterWidget);
            body->addWidget(CenterWidget, 1);
            body->addWidget(OptionWidget);
            if (context->OemType() == CAppContext::OEM_BRENHAL)
            {
                if (auto* row = qobject_cast<QHBoxLayout*>(tabWidget->layout()))
                {
                    row->removeWidget(m_btnFullScreen);
                    // The six tabs hold indexes 0 to 5 and the stretch 6. Inserting at 6 puts the
                    // button right after the last tab, with the stretch now behind it.
                    row->insertWidget(6, m_btnFullScreen);
                }
            }
        }
        else if (context->OemType() == CAppContext::OEM_TOLVANE)
        {
            TextLogoWidget->setMinimumSize(465, 40);
        }
    }
}

// Dresses the form and makes the first pages. It needs the widgets of BuildForm, and can end
// early, in which case the caller goes on with a window that has no pages.
void CMainWidget::InitUI()
{
    InitMembers();
    translation();
    ApplySkin();
    CAppContext* context = CAppContext::GetInstance();

    ApplyTitleLogo(TextLogoWidget, m_topWidget);

    const QString userRoot = CDataCenter::GetInstance()->UserRoot();
    if (!QFileInfo(userRoot).isDir())
    {
        ShowPromptTip(QStringLiteral("Tip.Can't find the user!"));
        // Texts, skin and logo are already applied, but no page is made and no tab is connected,
        // so the page pointers stay null.
        return;
    }
    const QString configPath = userRoot + QStringLiteral("/Config.ini");
    // Must precede the QSettings object below, which takes its values from this same file.
    OutsideFile::PrepareSettingsFile(configPath);
    const QSettings settings(configPath, QSettings::IniFormat);
    setWindowTitle(ShownTitle(settings.value(QStringLiteral("Basic/Title")).toString()));
    setWindowIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("IPC"))));
    m_topWidget->setStyleSheet(
        TitleBackStyle(m_topWidget->objectName(),
                       context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("titleBack"))));
    tabWidget->setStyleSheet(
        CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/mainwidget_tabWidget")));
    topWiget->setStyleSheet(
        CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/mainwidget_topWiget")));
    statusBar->setStyleSheet(
        CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/mainwidget_statusBar")));
    // Uses the same skin key as the centre, so that both parts of the body share one ground.
    OptionWidget->setStyleSheet(
        QStringLiteral("QWidget#OptionWidget{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    int w = 0, h = 0;
    Minibtn->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                                QStringLiteral("MainWig_Min_Btn"), w, h, false, 0));
    closeBtn->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                                 QStringLiteral("MainWig_Close_Btn"), w, h, false, 0));
    // Read as a plain button: the skin gives the maximise button no separate pressed picture for its
    // checked state, and the plain one serves both.
    maxBtn->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                               QStringLiteral("MainWig_MaxNorm_Chk"), w, h, false, 0));
    m_KeyMenu->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                                  QStringLiteral("MainWig_MenuNorm_Chk"), w, h, false, 0));
    // A size with 0 in either direction counts as not given by the skin, and the 30x20 set in
    // BuildForm stays.
    if (context->m_sysButtonSingleSize.width() > 0 && context->m_sysButtonSingleSize.height() > 0)
    {
        for (QToolButton* b : {Minibtn, maxBtn, closeBtn, m_KeyMenu})
        {
            b->setFixedSize(context->m_sysButtonSingleSize);
        }
    }
    if (context->m_sysButtonSize.width() > 0 && context->m_sysButtonSize.height() > 0)
    {
        sysButton->setFixedSize(context->m_sysButtonSize);
    }
    else
    {
        sysButton->adjustSize();
    }
    if (sysButton->layout())
    {
        sysButton->layout()->setSpacing(context->m_sysButtonSpace);
    }

    m_pCurTabButton = tabpage_Monitor;
    // Called directly because the tab's click is connected only further down; it opens the page
    // that matches the tab checked in BuildForm.
    intPageMonitor(true);

    // These pages are made now, not at the first visit, and are hidden again below. A kind without
    // a factory is skipped and its pointer stays null.
    for (PageKind kind : {PagePlayback, PageAlarmVideo, PageAlarmNotice, PageEMap})
    {
        if (HasPageFactory(kind))
        {
            EnsurePage(kind);
        }
    }
    if (HasPageFactory(PageNoticeBar))
    {
        if (QWidget* bar = EnsurePage(PageNoticeBar))
        {
            // replaceWidget hands back the old layout item, which the caller owns, hence the
            // delete. The label itself is not freed with the item and is deleted separately.
            delete statusBar->layout()->replaceWidget(m_alarmNoticeBar, bar);
            delete m_alarmNoticeBar;
            m_alarmNoticeBar = bar;
            // Invoked by name, so this code needs only a QWidget pointer and not the page's class.
            InvokeOnPage(bar, "StartScroll");
        }
    }
    if (QWidget* notice = m_pages[PageAlarmNotice])
    {
        // Showing a parent also shows its children unless they were hidden explicitly, so the
        // pages are hidden before the window first appears.
        notice->hide();
    }
    if (QWidget* emap = m_pages[PageEMap])
    {
        emap->hide();
    }
    if (QWidget* playback = m_pages[PagePlayback])
    {
        playback->hide();
    }
    if (QWidget* alarmVideo = m_pages[PageAlarmVideo])
    {
        alarmVideo->hide();
    }

    // Connected to clicked, not toggled, so that checking a tab from code does not switch the
    // page.
    connect(tabpage_Monitor, &QToolButton::clicked, this, &CMainWidget::intPageMonitor);
    connect(tabpage_PlayBack, &QToolButton::clicked, this, &CMainWidget::intPlayback);
    connect(tabpage_PersonnelManage, &QToolButton::clicked, this, &CMainWidget::intPagePersManage);
    connect(tabpage_DevManage, &QToolButton::clicked, this, &CMainWidget::intPageDevManage);
    connect(tabpage_BusinessManage, &QToolButton::clicked, this, &CMainWidget::intPageBusManage);
    connect(tabpage_SystemManage, &QToolButton::clicked, this, &CMainWidget::intPageSysManage);
    connect(this, &CMainWidget::sig_showAlarmVideoDlg, this, &CMainWidget::slot_ShowAlarmTessel);
    connect(this, &CMainWidget::sig_freshRtMonitor, this, &CMainWidget::slot_freshRtMonitor);
    connect(this, &CMainWidget::sig_ShowEmap, this, &CMainWidget::slot_ShowEmap);
    // This and ApplyRights come last, when the pages made above already exist.
    ConnectPages();
    ApplyRights();
}
