// The alarm video pop-up: nine alarm panes in which a starting alarm opens the channels its
// linkage names, each for the item's stay time, with presets, TV-wall links, snapshots and the
// alarm sound. The message thread hands alarms in; everything that touches the pane records or
// the grid runs on the user-interface thread, where those calls are re-invoked.
#pragma once

#include "data/CAlarmLinkRecord.h"
#include "device/bus/AppMessage.h"
#include "panegrid/TesselGlobal.h"
#include "widgets/CTitleDialog.h"

#include <array>
#include <functional>
#include <memory>

class CTessel;
class QTimer;

class CAlarmVideoDlg : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kPaneCount = 9;
    static constexpr int kStayTimerMs = 1000;
    // A pane that waits for its device tells so every this many ticks of the stay timer.
    static constexpr int kReconnectMessageTicks = 10;

    // Where requests go (default: the main window's PostMessage).
    using Poster = std::function<void(AppMessage&)>;
    static void SetPoster(Poster poster);

    explicit CAlarmVideoDlg(QWidget* parent = nullptr);
    ~CAlarmVideoDlg() override;

    // Any thread. -1 for a null record or a device the store does not have; otherwise the record
    // is copied and run on the user-interface thread, and 0 is returned.
    Q_INVOKABLE int OpenAlarmLinkVideo(int alarmId, int device, int channel, int alarmType,
                                       CAlarmLinkRecord* record);
    // Any thread; runs on the user-interface thread. Returns 0.
    Q_INVOKABLE int OpenAlarmLinkVideoInside(int device, int channel, int stayTime, int pane, bool capture,
                                             const QString& text, int reason);
    // Stops the stay timer for good (the main window's close): no later open starts it again.
    Q_INVOKABLE void StopTimer();
    int CloseAlarmLinkVideoInside(int pane);

    // Reason code of the open and snapshot requests for an alarm type; fallback for other types.
    static int ReasonCode(int alarmType, int fallback);
    // The pane caption: the device label, ":" and the bracketed alarm text.
    static QString Caption(const QString& deviceLabel, int alarmType);

    CTessel* grid() const { return m_grid; }
    QTimer* stayTimer() const { return m_timer; }

signals:
    void sig_setWndTitle(int pane, QString caption);
    void sig_refreshWnd(int pane);
    void sig_playSound(int alarmType);

public slots:
    void slot_timerOut();
    void slot_setActiveWnd(int pane);
    void slot_resetWnd(int pane);
    void slot_OnWndBtnClicked(int pane, Btn_type_EX button);
    void slot_playSound(int alarmType);
    void slot_SetMessage(int pane, int grid, QString text);
    void slot_SetWindTitle(int pane, int grid, QString text);
    void onLinkWallResponse(bool ok);

private:
    void RunAlarmLink(int device, int alarmType, const std::shared_ptr<CAlarmLinkRecord>& record);
    void OpenInside(int device, int channel, int stayTime, int pane, bool capture, const QString& text,
                    int reason);
    void OpenLinkItem(CAlarmLinkItem item, int pane, bool capture, int alarmType);
    void CaptureAlarmPane(CAlarmLinkItem item, int alarmType);
    static void Post(AppMessage& msg);
    // The stay timer runs while a pane is open or opening, and rests otherwise: an idle pop-up
    // wakes nobody once a second. The pop-up came for its panes: once the last of them closes (its
    // stay over, or stopped) it goes, rather than stand empty over the live grid. One the operator
    // shows with no pane open stays until closed.
    void RunStayTimer();
    bool AnyPaneInUse() const;
    // A pane whose device dropped opens its channel again once the device is back online, while
    // its stay lasts (the stay timer ends a waiting pane as any other); until then it says it
    // waits.
    void ReopenWaitingPanes();

    QTimer* m_timer = nullptr;
    bool m_timerStopped = false;                    // by StopTimer
    std::array<int, kPaneCount> m_reconnectCount{}; // ticks a pane waited for its device
    CTessel* m_grid = nullptr;
};
