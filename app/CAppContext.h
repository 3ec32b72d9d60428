// The process-wide object that the user interface, the handles and the module threads share for
// everything that is neither device data nor settings: resource folders, skin variant and skin
// values, the 93 pane records, the queues towards the user interface, a few state words that
// several pages agree on, the shared request-id counter and the hub of the device command layer.
#pragma once

#include "app/AppQueueRecords.h"
#include "app/AtomicCounter.h"
#include "app/CLockedText.h"
#include "app/CPlayWndInfo.h"
#include "core/WakeCount.h"
#include "device/bus/AppMessage.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMargins>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <memory>

class CLogicMdl;
class QWidget;

// What the skin says about one picture button: 4 pictures (8 for a checkable button), the text
// colours of its four states as style values (empty when the skin sets none), and its fixed size
// (0 x 0 when the skin sets none).
struct PictureButtonSkin
{
    QStringList pictures;
    QStringList fontColors;
    QSize size{0, 0};
};

class CAppContext
{
public:
    static constexpr int kLivePaneCount = 75;
    static constexpr int kAlarmPaneCount = 9;
    static constexpr int kPlaybackPaneCount = 9;
    static constexpr int kPaneCount = kLivePaneCount + kAlarmPaneCount + kPlaybackPaneCount;
    static constexpr int kAlarmPaneBase = 75;    // positions 75-83
    static constexpr int kPlaybackPaneBase = 84; // positions 84-92
    static constexpr int kTreeIconSlots = 28;    // kind * 4 + state, kinds 0-6

    enum OemType
    {
        OEM_STANDARD = 0,
        OEM_BRENHAL = 1,
        OEM_TOLVANE = 2,
    };

    // Created on the first call, from the application folder; the first call is made on the
    // user-interface thread during start-up, before any worker thread exists.
    static CAppContext* GetInstance();
    // Destroys the context (the hub first). Nothing in the program calls it.
    static void ReleaseInstance();

    // A context rooted at the given application folder (the one that holds the program):
    // resources are looked up in "<appDir>/../Resources", the skin variant in the user folder
    // (core/UserRoot.h, "<appDir>/../User" for a writable installation).
    explicit CAppContext(const QString& appDir);
    ~CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // The hub of the device command layer, created on first use on the user-interface thread;
    // the device layer defines these. Once destroyed (the main window's teardown), it is not made
    // again by a late caller, which gets null, until a new main window reopens it.
    CLogicMdl* LogicModel();
    void DestroyLogicModel();
    void ReopenLogicModel();
    // Hands a record to the hub, made on first use as LogicModel makes it; false when there is none
    // (it was destroyed). Any thread: the hub is not destroyed while a record is being handed over.
    bool PostToHub(const AppMessage& msg);

    int OemType() const { return m_oemType; }
    // One id space for saved requests, record searches and playback requests.
    int NextRequestId() { return m_requestCounter.Increment(); }

    // --- Message queue: records for the main window's message thread, oldest first.
    // Returns the record's id. Records posted by several threads come out in the order in which
    // they were posted.
    int PostMessage(const AppMessage& msg);
    // 0 and the oldest record, or -1 (output untouched) when the queue is empty.
    int TakeFirstMessage(AppMessage& msg);
    // Waits until a record is queued or *stop is set, at most timeoutMs, and notes in *wakes why it
    // woke; true when a record is queued. Whoever sets *stop calls WakeMessageWaiters after it.
    bool WaitForMessage(unsigned long timeoutMs, const std::atomic<bool>* stop = nullptr,
                        WakeCount* wakes = nullptr);
    void WakeMessageWaiters();
    int TakeMessage(int id, AppMessage& msg);

    // --- Saved requests: an answer finds its request by the answer's nSeq.
    // Writes the new id into request.nSeq and keeps a copy under it.
    void PostRequest(AppMessage& request);
    int TakeRequest(int id, AppMessage& request);

    // --- Alarm details: the linkage of one alarm, from the alarm thread to the live-view handle.
    // Writes the new id into detail.nId and keeps a copy under it; returns the id.
    int PostAlarmDetail(AlarmDetail& detail);
    // 0 and the detail (its linkage record now belongs to the caller), or -1.
    int TakeAlarmDetail(int id, AlarmDetail& detail);
    void ClearAlarmDetails();

    // --- Alarm notices: the rows of the alarm table and the notice bar, shared by the message
    // thread (acquire), the user-interface thread (find, mark) and the alarm table's trim worker
    // (release). Entries are read and written only under the registry's lock; callers get copies.
    // Stores a copy of the filled entry under a fresh id (the first is 1) and returns the id;
    // ids are never reused, so a released notice is never found again.
    int AcquireAlarmNotice(const AlarmNoticeEntry& filled);
    // Copies the entry out; false (out untouched) when the registry does not hold the id.
    bool FindAlarmNotice(int id, AlarmNoticeEntry& out);
    // Marks the entry seen; false when the registry does not hold the id.
    bool MarkAlarmNoticeRead(int id);
    // Drops the entry; false, changing nothing, for an id the registry does not hold.
    bool ReleaseAlarmNotice(int id);
    int AlarmNoticeCount();

    // --- Pane records. Indexes outside a group's range give null.
    CPlayWndInfo* LivePane(int index);     // 0-74
    CPlayWndInfo* AlarmPane(int index);    // 0-8
    CPlayWndInfo* PlaybackPane(int index); // 0-8
    // The width inside the main window's side column and its content margins; fallback when the skin
    // leaves none.
    qint32 MainSideContentWidth(qint32 fallback) const;
    void BindLivePane(QWidget* wnd, WId nativeWnd, int index);
    void BindAlarmPane(QWidget* wnd, WId nativeWnd, int index);
    void BindPlaybackPane(QWidget* wnd, WId nativeWnd, int index);
    // First live pane, by index, that shows live video (nPlayType 1) of the channel.
    CPlayWndInfo* FindLivePane(int devId, int channel);
    // First playback pane, by index, that plays back (nPlayType 2 or 3) the channel.
    CPlayWndInfo* FindPlaybackPane(int devId, int channel);
    // Guards the contents of every pane record. Recursive so that a holder may call the pane
    // operations above, which take it too.
    QRecursiveMutex& PaneMutex() { return m_paneMutex; }

    // --- Skin readers. Files are looked up in the folders below; sections and keys as written in
    // the skin files ("/MultiView/MAIN_BKGround" and "MultiView/MAIN_BKGround" are the same key).
    // A missing file or key gives the empty text.
    QString ConfValue(const QString& file, const QString& key) const;   // file in m_resourcesDir
    QString SkinValue(const QString& key) const;                        // of "OEMStyle.conf"
    QString IconPath(const QString& section, const QString& key) const; // IconSetting.Conf
    QIcon TreeIcon(int kind, int state) const;                          // null icon outside the table
    void Margins(int& left, int& top, int& right, int& bottom) const;
    void Spacing(int& space) const { space = m_space; }
    // 0 the side border style, 1 the sub-side border style, otherwise empty.
    QString SideStyle(int which) const;

    // The pictures, text colours and size of a picture button; file in m_buttonsDir.
    PictureButtonSkin ToolButtonSkin(const QString& file, const QString& section, bool checkable) const;
    // Dresses a picture button (CPictureButton or any button with setPictures/setFontColors):
    // 8 pictures when it is checkable at this moment, else 4; text colours when the skin has them;
    // a fixed size when both numbers of section/size are non-zero.
    template <class Button>
    void ToolButtonStyle(Button* button, const QString& file, const QString& section) const
    {
        if (!button)
        {
            return;
        }
        const PictureButtonSkin skin = ToolButtonSkin(file, section, button->isCheckable());
        button->setPictures(skin.pictures);
        if (!skin.fontColors.isEmpty())
        {
            button->setFontColors(skin.fontColors);
        }
        if (skin.size.width() != 0 && skin.size.height() != 0)
        {
            button->setMinimumSize(skin.size);
            button->setMaximumSize(skin.size);
        }
    }
    // Picture paths of section/Normal, /Hover, /Checked, /Disable; file in m_buttonsDir.
    void CheckButtonStyle(const QString& file, const QString& section, QString& normal, QString& hover,
                          QString& checked, QString& disable) const;
    // A QToolButton style sheet from section's pictures and text colours. width and height receive
    // section/size when present (left as they are otherwise); borderWidth is the border in pixels
    // (1 or 0).
    QString ButtonStyle(const QString& file, const QString& section, int& width, int& height, bool checkable,
                        int borderWidth) const;
    // A QToolButton style sheet for a tab-like button, sized by its Normal picture. textStart
    // receives fontStart (10 when empty), the colours fontNormal and fontChecked (m_mainColor when
    // empty).
    QString TabButtonStyle(const QString& file, const QString& section, int& textStart, QColor& normalColor,
                           QColor& checkedColor) const;

    // --- Folders (absolute, without trailing separator; empty when the folder does not exist).
    QString m_buttonsDir;   // ../Resources/buttons
    QString m_iconsDir;     // ../Resources/icons
    QString m_resourcesDir; // ../Resources

    // --- State words shared by several pages and threads.
    std::atomic<qint32> m_tourRunning{0}; // 1 while a monitoring plan runs
    CLockedText m_tourName;               // name of the running monitoring plan
    std::atomic<qint32> m_backupState{0}; // backup program: 0 not running, 2 running, 3 paused
    std::atomic<bool> m_closing{false};   // the main window has begun to close
    std::atomic<bool> m_restart{false};   // with m_closing: the close is a restart (773)
    std::atomic<qint32> m_talkDevice{0};  // device in voice talk; 0 none
    std::atomic<qint32> m_activeLivePane{0};
    std::atomic<qint32> m_panesPerPage{0};
    std::atomic<qint32> m_activePlaybackPane{0};
    std::atomic<qint32> m_ptzSpeed{8};
    std::atomic<qint32> m_ptzPreset{0};
    std::atomic<qint32> m_ptzCruise{0};
    std::atomic<qint32> m_showMode{0}; // 0 grid page, 1 single pane, 2 one pane maximised

    // --- Skin values, read once at construction and only read afterwards.
    QColor m_mainColor{10, 10, 10};
    QString m_mainColorText;
    QColor m_subSideItemColor{10, 10, 10};
    QColor m_subSideItemSelColor{10, 10, 10};
    qint32 m_sideWidth = 0;
    QString m_borderColorText;
    QString m_sideBorderStyle;
    QString m_subSideBorderStyle;
    qint32 m_subSideItemBorder = 0;
    QColor m_listItemBorderColor{10, 10, 10}; // no skin key of its own: the border colour
    QMargins m_margins;                       // left, top, right, bottom
    qint32 m_space = 0;
    qint32 m_leftRight = 0;
    qint32 m_mainSideWidth = 0;
    QMargins m_mainSideContentMargins;
    qint32 m_playbackSideWidth = 0;
    QMargins m_playbackSideContentMargins;
    QSize m_ptzPadSize{127, 127};
    qint32 m_ptzOuterRadius = 62;
    qint32 m_ptzInnerRadius = 25;
    QSize m_sysButtonSize{0, 0};
    QSize m_sysButtonSingleSize{0, 0};
    qint32 m_sysButtonSpace = 0;
    std::array<qint32, kTreeIconSlots> m_treeIconIndex{}; // -1 where the table has no icon
    QList<QIcon> m_treeIcons;

private:
    // Hands the singleton over and clears it (ReleaseInstance lives apart so that code which
    // never releases the context does not pull in the device layer's hub).
    static CAppContext* TakeInstance();

    void LoadTreeIcons();
    void LoadFontColors();
    void LoadBorders();
    void LoadMargins();
    void LoadPtzDirection();
    void LoadSysButtons();
    QString ReadSkin(const QString& dir, const QString& file, const QString& key) const;
    CPlayWndInfo* Pane(int base, int count, int index);

    QMap<qint32, AppMessage> m_messages; // guarded by m_messageMutex
    QMutex m_messageMutex;
    QWaitCondition m_messagePosted; // with m_messageMutex
    AtomicCounter m_messageCounter;

    QMap<qint32, AppMessage> m_requests; // guarded by m_requestMutex
    QMutex m_requestMutex;
    AtomicCounter m_requestCounter;

    // The hub, and whether the teardown destroyed it; guarded by m_logicModelMutex, which is held
    // while a record is handed to the hub and never while the hub is deleted.
    QMutex m_logicModelMutex;
    CLogicMdl* m_logicModel = nullptr;
    bool m_logicModelEnded = false;
    // The hub, made on first use unless the teardown ended it; m_logicModelMutex held.
    CLogicMdl* HubLocked();

    std::array<std::unique_ptr<CPlayWndInfo>, kPaneCount> m_panes;
    QRecursiveMutex m_paneMutex; // guards the contents of m_panes' records

    QMap<qint32, AlarmDetail> m_alarmDetails; // guarded by m_alarmDetailMutex
    QMutex m_alarmDetailMutex;
    AtomicCounter m_alarmDetailCounter;

    qint32 m_oemType = OEM_STANDARD;

    QHash<qint32, AlarmNoticeEntry> m_alarmNotices; // guarded by m_alarmNoticeMutex
    QMutex m_alarmNoticeMutex;
    AtomicCounter m_alarmNoticeCounter;

    QString m_appDir;
};
