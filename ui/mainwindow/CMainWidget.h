// The one top-level window of the client after login. It owns the pages and switches between
// them with its tab buttons, starts the machinery the pages need (plugins, the hub with its
// callback, the UI message thread, the backup program), synchronises device clocks once a day,
// offers the key menu (log out, change password, lock), and shuts everything down in order.
//
// Pages of other subsystems plug in through RegisterPageFactory; until one is registered its tab
// shows an empty page. Handles and pages receive their records through Pump().SetHandler and
// raise the broadcast signals through the emitters below, from any thread.
#pragma once

#include "data/DataRecords.h"
#include "device/bus/AppMessage.h"
#include "panegrid/TesselGlobal.h"
#include "ui/mainwindow/CClient.h"
#include "ui/mainwindow/CUiMessagePump.h"
#include "ui/mainwindow/PreviewFile.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <deque>
#include <functional>

class CPlayWndInfo;
class GetCPURate;
class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class QVBoxLayout;

class CMainWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr int MAIN_EXIT_RESTART = 773;
    static constexpr int MENU_LOGOUT = 410;
    static constexpr int MENU_CHANGE_PASSWORD = 411;
    static constexpr int MENU_LOCK_SCREEN = 412;
    // How often changes of the store's files that the disk did not take are tried again.
    static constexpr int kRetryUnwrittenMs = 10000;
    // The form's size; the height is also the least the window may have.
    static constexpr int kFormWidth = 1056;
    static constexpr int kFormHeight = 700;
    // Rights of CDataCenter::HasRight that open pages.
    static constexpr int RIGHT_MONITOR_PLAN = 0;
    static constexpr int RIGHT_PLAYBACK = 1;
    static constexpr int RIGHT_BACKUP = 3;
    static constexpr int RIGHT_DEVICE_MANAGE = 4;
    static constexpr int RIGHT_ALARM_LINK = 6;
    static constexpr int RIGHT_EMAP = 7;
    // Bound of the recording stop at shut-down: passes of one second each.
    static constexpr int kCloseWorkerMaxPasses = 30;

    enum PageKind
    {
        PageMonitorOption = 0, // live-view option panel (left)
        PageDisplay,           // live pane grid
        PagePlayback,          // playback window
        PagePersonnel,         // users
        PageDevManage,         // devices
        PageBusiness,          // plans and TV wall
        PageSystem,            // settings
        PageRemoteCfg,         // remote configuration
        PageAlarmVideo,        // alarm video pop-up
        PageAlarmNotice,       // alarm and operator information window
        PageEMap,              // e-map viewer
        PageNoticeBar,         // notice line of the status bar (in place of the empty label)
        PageKindCount
    };
    using PageFactory = std::function<QWidget*(CMainWidget* parent)>;
    // Registered by the page's subsystem before the main window is built.
    static void RegisterPageFactory(PageKind kind, PageFactory factory);
    // The box by which the plugin host tells that its list held an entry it refused; handed to
    // the host before the window loads the plugins. GUI thread.
    static void ShowPluginListError();

    // What the window starts; tests leave parts out.
    struct Options
    {
        bool loadPlugins = true; // plugin host and the hub
        bool startBackup = true; // the backup program
        bool startMessageThread = true;
        bool storageIndex = true;
        QString backupProgram; // empty: Druvet in the program folder
        quint16 backupPort = CClient::kDefaultPort;
        QStringList backupArguments;
    };

    explicit CMainWidget(QWidget* parent = nullptr);
    CMainWidget(QWidget* parent, const Options& options);
    ~CMainWidget() override;

    // --- Door to the command layer and the message pump.
    int PostMessage(AppMessage& msg);
    CUiMessagePump& Pump() { return m_pump; }
    void StopMessageThread();
    void InsertAlarmInfo(AppMessage rec);
    void InsertOperateInfo(AppMessage rec);

    // --- Device and group relays (user-interface thread).
    int AddDevice(DEVICE_INFO dev);
    // An operator's edit: the fields of `edit` (DeviceEdit bits) are taken from dev, the rest stays
    // as the store holds it.
    int UpdateDevice(DEVICE_INFO dev, quint32 edit = kEditAllFields);
    void DelDevice(DEVICE_INFO dev);
    int AddGroup(GroupInfo* group);
    int EditGroup(GroupInfo group);
    int DelGroup(GroupInfo group);

    // --- Emitters, callable from any thread.
    void EmitUpdateDevice(long id) { emit sig_UpdateDevice(id); }
    void SetDevImage(QTreeWidgetItem* item, int image, bool online)
    {
        emit sig_SetDevImage(item, image, online);
    }
    void CreateDevChannelItem(QTreeWidgetItem* item, long id, int channels, int kind, bool online)
    {
        emit sig_CreateDevChannelItem(item, id, channels, kind, online);
    }
    void SetChannelImage(QTreeWidgetItem* item, int channel, int image, bool a, bool b)
    {
        emit sig_SetChannelImage(item, channel, image, a, b);
    }
    void ResetWnd(int pane, int target);
    void StartReconnectTimer() { emit sig_startReconnectTimer(); }
    void ShowAlarmVideoDlg() { emit sig_showAlarmVideoDlg(true); }
    void InsertDeviceToPlayback(long id, int kind) { emit sig_insertDeviceToPlaybackDlg(id, kind); }
    void DelGroupDevFromPlayback(long id, long group, int kind)
    {
        emit sig_delGroupDevFromPlaybackDlg(id, group, kind);
    }
    void SetWndBtnState(int pane, Btn_type_EX type, int state) { emit sig_SetWndBtnState(pane, type, state); }
    void SetWndMessage(int pane, int target, const QString& text)
    {
        emit sig_SetWndMessage(pane, target, text);
    }
    void SetWndTitle(int pane, int target, const QString& text) { emit sig_SetWndTitle(pane, target, text); }
    void FreshRtMonitor(int pane) { emit sig_freshRtMonitor(pane); }
    void BackStatusChange() { emit sig_BackStatusChange(); }
    void ShowEmap() { emit sig_ShowEmap(); }
    void RefreshWndBtnStatus(CPlayWndInfo* pane) { emit sig_RefreshWndBtnStatus(pane); }
    void ShowTipMessage(const QString& text, bool show)
    {
        if (show)
        {
            emit sig_showTipMessage(text);
        }
    }
    void SetActiveWnd(int pane);
    // Shows the live grid's page that holds the pane.
    void ShowLivePane(int pane) { emit sig_showLivePane(pane); }
    // Handed on to the configuration handle once it exists (Pump route owners).
    void OnDeviceLogined(long id) { emit sig_DeviceLogined(id); }

    // --- Backup program.
    void StartBackup(bool recordPlan);
    void PauseBackup();
    void ResumeBackup();
    CClient& BackupClient() { return m_backupClient; }

    // --- Start, preview and shut-down.
    void SetFullScreen(bool on);
    void LoadPreview();
    void LoginAllDevices();
    void RunCloseWorker();
    void CloseAllWork();
    // One pass of the once-a-second timer's clock check (the timer calls it with now).
    int CheckTimeSync(const QDateTime& now);
    // The version box's text: a line "name<tab>a.b.c.d" each for the program (its own version),
    // the backup program (Druvet) and the remote-configuration library (Configure, in the backup
    // program's folder, the program folder), these two read from the versioned names of their files,
    // none for a file whose name tells no version; then the Qt line.
    QString VersionText();

    // Pages (null until built).
    QWidget* Page(PageKind kind) const { return m_pages[kind]; }
    QWidget* CurrentCenterPage() const { return m_pCurCenterPage; }
    QWidget* CurrentOptionPage() const { return m_pCurOptionPage; }
    QToolButton* CurrentTabButton() const { return m_pCurTabButton; }
    int PlaybackShown() const { return m_bPlaybackShown; }

    // Form members.
    QWidget* topWiget = nullptr;
    QWidget* TextLogoWidget = nullptr;
    QWidget* m_topWidget = nullptr;
    QWidget* sysButton = nullptr;
    QToolButton* m_KeyMenu = nullptr;
    QToolButton* Minibtn = nullptr;
    QToolButton* maxBtn = nullptr;
    QToolButton* closeBtn = nullptr;
    QWidget* tabWidget = nullptr;
    QToolButton* tabpage_Monitor = nullptr;
    QToolButton* tabpage_PlayBack = nullptr;
    QToolButton* tabpage_PersonnelManage = nullptr;
    QToolButton* tabpage_DevManage = nullptr;
    QToolButton* tabpage_BusinessManage = nullptr;
    QToolButton* tabpage_SystemManage = nullptr;
    QToolButton* m_btnFullScreen = nullptr;
    QWidget* OptionWidget = nullptr;
    QVBoxLayout* vLayout_option = nullptr;
    QWidget* CenterWidget = nullptr;
    QVBoxLayout* CenterLayout = nullptr;
    QWidget* statusBar = nullptr;
    QWidget* m_alarmNoticeBar = nullptr;
    GetCPURate* m_pCpuRate = nullptr;

signals:
    void sig_AddDevice(long id);
    void sig_DelDevice(long id, long group);
    void sig_UpdateDevice(long id);
    void sig_AddGroupOrg(long id);
    void sig_DelGroupOrg(long id);
    void sig_EditGroupOrg(long id);
    void sig_DelDevTreeItem(QTreeWidgetItem* item, bool remove);
    void sig_SetDevImage(QTreeWidgetItem* item, int image, bool online);
    void sig_CreateDevChannelItem(QTreeWidgetItem* item, long id, int channels, int kind, bool online);
    void sig_SetChannelImage(QTreeWidgetItem* item, int channel, int image, bool a, bool b);
    void sig_resetWnd(int pane);
    void sig_resetAlarmWnd(int pane);
    void sig_startReconnectTimer();
    void sig_showAlarmVideoDlg(bool show);
    void sig_insertDeviceToPlaybackDlg(long id, int kind);
    void sig_delGroupDevFromPlaybackDlg(long id, long group, int kind);
    void sig_InsertAlarmInfo(long entry);
    void sig_InsertOperateInfo(long entry, QString text);
    void sig_SetWndBtnState(int pane, Btn_type_EX type, int state);
    void sig_SetWndMessage(int pane, int target, QString text);
    void sig_SetWndTitle(int pane, int target, QString text);
    void sig_freshRtMonitor(int pane);
    void sig_SetAudioVoice(int volume);
    void sig_BackStatusChange();
    void sig_ShowEmap();
    void sig_RefreshWndBtnStatus(CPlayWndInfo* pane);
    void sig_showTipMessage(QString text);
    void sig_setActiceWnd(int pane);
    void sig_showLivePane(int pane);
    void sig_addVideoGroup(Video_Channel channel);
    void sig_delVideoGroup(Video_Channel channel);
    void sig_EditGroupDevFromPlaybackDlg(long id, int kind);
    void sig_ShowbusPage();
    // The decode password of a playback pane (0-8) is asked for.
    void sig_SetPlaybackWndMessage(int pane, QString text);
    // A device that may be open or logged in was deleted: the live handle closes its panes and
    // logs it out.
    void sig_DeviceRemoved(long id, int loginHandle, int fac);
    // A logged-in device was given another plugin: the live handle ends its old session (login and
    // configuration handles and plugin key of the old plugin) and logs it in with the new one.
    void sig_DevicePluginChanged(long id, int oldLoginHandle, int oldConfigHandle, int oldFac);
    // A device logged in: the configuration handle follows.
    void sig_DeviceLogined(long id);
    // The teardown has begun: handles stop their threads and timers, before the hub goes.
    void sig_CloseWork();
    // Time synchronisation request posted for a device (one per device and day).
    void sig_TimeSyncPosted(long id);

public slots:
    void intPageMonitor(bool checked = false);
    void intPlayback(bool checked = false);
    void intPagePersManage(bool checked = false);
    void intPageDevManage(bool checked = false);
    void intPageBusManage(bool checked = false);
    void intPageSysManage(bool checked = false);
    void intPageRemoteCfg(ulong deviceId = 0);
    void translation();
    void on_m_btnFullScreen_clicked(bool checked);
    void on_Minibtn_clicked();
    void on_maxBtn_clicked(bool checked);
    void on_closeBtn_clicked(bool restart = false, bool ask = true);
    // A signal asked the process to end (QuitSignals): the close button's close, without the
    // question nobody may be there to answer. A signal while a close runs changes nothing.
    void slot_QuitBySignal(int signalNumber);
    void SavePreview();
    void slot_onActiveWnd(int pane);
    void slot_ShowPlaybackDlg();
    void slot_changeWndNum(int count);
    void slot_ShowAllInfoDlg();
    void slot_ShowAlarmTessel();
    void slot_ChangePage(int page);
    void slot_freshRtMonitor(int pane);
    void slot_setVoice(int volume);
    void slot_setDecVoice(int pane, int volume);
    void slot_ShowEmap();
    void slot_SendBackUpProgress(int action);
    void slot_ShowRemoteConfigure(DEVICE_INFO* dev);
    void slot_showTipMessage(QString text);
    void slot_ButtonClick(QAction* action);
    void slot_KeyBtnClick();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Construct();
    // Files kept aside while the window lives are told as they come, those of before once it
    // shows: one box per file. GUI thread.
    void WatchKeptAsideFiles();
    void UnwatchKeptAsideFiles();
    void TellKeptAsideFiles();
    // Entries of stored files left out of use, told the same way: one box per file.
    void WatchLeftOutEntries();
    void UnwatchLeftOutEntries();
    void TellLeftOutEntries();
    // Rows the log database refuses: told once per login, when the window shows or as it happens.
    void WatchLogWrites();
    void UnwatchLogWrites();
    void TellLogNotWritten();
    // Changes of the store's files that the disk does not take: each file told once until it is
    // written, and tried again every kRetryUnwrittenMs meanwhile; those of the last run's end, once.
    void WatchUnwrittenFiles();
    void UnwatchUnwrittenFiles();
    void TellUnwrittenFiles();
    void RetryUnwrittenFiles();
    // Before a close the operator asked for: false when changes are still not written and the
    // operator keeps the client open.
    bool MayCloseWithUnwritten();
    // At the very end: what is still not written is logged, and noted for the next start unless the
    // operator closed knowing it.
    void ReportUnwrittenAtEnd();
    void BuildForm();
    // The window's minimum size: what the pages shown need (the height at least the form's), but
    // never more than the screen's free area holds; a page that then gets less room scrolls.
    void FitMinimumSize();
    void InitUI();
    void InitMembers();
    void ApplySkin();
    void InitModules();
    void InstallPumpHandlers();
    void ConnectPages();
    void ApplyRights();
    bool MayOpen(PageKind kind) const;
    QWidget* EnsurePage(PageKind kind);
    static bool HasPageFactory(PageKind kind);
    void ShowCenterPage(PageKind kind, QToolButton* tab, bool showOptionPanel);
    void SwapTabButton(QToolButton* tab);
    void ShowVersionInfo();
    static int CloseWorkerLoop(void* user);
    // The monitoring plan that ran at the last exit runs again, with the restored panes it showed;
    // one that is gone is told.
    void RestartPlan(const QString& name, const QList<int>& restoredPanes);
    // The client's end has begun: no box waits for an answer any more (UiSeams::BeginClose); what
    // one would have shown goes to the log and the operator log.
    void BeginClose();
    void TellUnshown(const QString& text);
    // While the client ends, a text told both in a box and by the code that raised it (a recording
    // burst writes its line beside its box) reaches the operator log once: false when the other
    // side has written it among the last lines. Notes the line otherwise. Any thread.
    bool MayWriteOperatorLine(const QString& text, bool fromBox);
    void WriteOperateInfo(const AppMessage& rec);
    // Leaves the event loop with code once what was posted before is handled, as a window that shows
    // meanwhile cannot undo (it undoes the end that the last window's close asks for).
    static void EndEventLoop(int code);
    static bool InvokeOnPage(QWidget* page, const char* member, QGenericArgument a = QGenericArgument(),
                             QGenericArgument b = QGenericArgument());
    static void ConnectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot);

    Options m_options;
    QWidget* m_pCurOptionPage = nullptr;
    QWidget* m_pCurCenterPage = nullptr;
    QToolButton* m_pCurTabButton = nullptr;
    std::array<QPointer<QWidget>, PageKindCount> m_pages;
    CMyThread m_closeWorker;
    std::atomic<bool> m_bStopCloseWorker{false};
    QRect m_normalGeometry;
    bool m_bFullScreen = false;
    CClient m_backupClient;
    int m_bPlaybackShown = 0;
    CUiMessagePump m_pump;
    int m_timerId = 0;
    QDate m_lastTimeSync;
    bool m_workClosed = false;
    bool m_closeBegun = false;     // on_closeBtn_clicked has begun the close, which always ends
    bool m_closingWindows = false; // that close has come to closing the windows
    // What preview.xml held at the start that reopened no pane: the exit writes it back.
    PreviewKept m_previewKept;
    struct OperatorLine
    {
        QString text;
        bool fromBox = false; // a box not shown while the client ends
    };
    static constexpr int kRecentOperatorLines = 64;
    QMutex m_recentLinesMutex;
    std::deque<OperatorLine> m_recentLines; // the last operator-log lines; guarded by m_recentLinesMutex
    bool m_optionOnRight = false;
    bool m_tellingKeptAside = false;   // a box of TellKeptAsideFiles is open
    bool m_tellingLeftOut = false;     // a box of TellLeftOutEntries is open
    bool m_tellingUnwritten = false;   // a box of TellUnwrittenFiles is open
    QTimer* m_unwrittenRetry = nullptr;    // runs while changes wait for the disk
    QStringList m_unwrittenNotes;          // where the end notes what it could not write, first choice first
    QStringList m_lastRunUnwritten;        // the files the last run's end could not write, to tell
    QSet<QString> m_unwrittenAcknowledged; // files the operator closed without, knowing it
};

// The one main window: set by its constructor, cleared by its destructor.
extern CMainWidget* g_pMainWidget;
