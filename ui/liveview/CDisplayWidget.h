// The live screen: the one live pane grid (75 panes) of the monitor page. It binds the live pane
// records to the grid's panes and turns what the operator does on the grid (pane buttons, menu,
// PTZ by mouse, rectangles, drags, double-clicks) into live-video requests; its reconnect timer
// reopens the panes of devices that came back.
#pragma once

#include "data/DataRecords.h"
#include "panegrid/CTessel.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <array>

class CPlayWndInfo;
class QAction;
class QGridLayout;
class QMenu;

class CDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kReconnectPeriodMs = 1000;
    static constexpr int kReconnectMessageTicks = 10;

    // Menu action ids (stored as each action's data).
    enum MenuAction
    {
        ActPtz = 2,
        ActRegion = 3,
        ActCloseVideo = 4,
        ActCloseAll = 5,
        ActRecord = 6,
        ActVideoGroup = 7,
    };

    explicit CDisplayWidget(QWidget* parent = nullptr);
    ~CDisplayWidget() override;

    CTessel* grid() const { return m_grid; }
    QTimer& reconnectTimer() { return m_reconnectTimer; }
    // The last pane menu, filled but not run (tests look at it); null before the first.
    QMenu* lastMenu() const { return m_lastMenu; }
    // Builds a pane menu without running it; the caller owns it.
    QMenu* BuildMenu(int pane);

    Q_INVOKABLE void setPageNum(int n);
    Q_INVOKABLE void refreshWndStatus(CPlayWndInfo* pane);
    Q_INVOKABLE void SetVoiceValue(int value);
    void SetAudioBtnState(int pane, bool on);
    void SetRecordBtnState(int pane, bool on);
    QString MakeSnapshotPath(int pane, int* format);
    void ResetWnd(int pane);

    // Runs menus modally unless switched off (tests look at lastMenu instead).
    static void SetMenusModal(bool modal);

signals:
    void sig_addVideoGroup(Video_Channel channel);

public slots:
    void onWndNumberChanged(int n);
    void slot_setActiveWnd(int pane);
    // Shows the page of panes that holds the pane.
    void slot_showPane(int pane);
    void slot_OnWndBtnClicked(int pane, Btn_type_EX button);
    void slot_resetWnd(int pane);
    void slot_TimerOut();
    void slot_startReconnectTimer();
    void slot_SetWndBtnState(int pane, Btn_type_EX button, int on);
    void slot_SetMessage(int pane, int target, QString text);
    void slot_SetWindTitle(int pane, int target, QString text);
    // Panes showing the device's channels take its names anew: after a channel's name is read from
    // the device, and after the device is edited in the store (the parent's sig_UpdateDevice).
    void slot_RefreshChannelName(long devId);
    void slot_OnRBtnWnd(int pane);
    void slot_OnMenuTriggered(QAction* action);
    void slot_OnPTZSend(int pane, int type, int stop);
    void slot_RectanglePoint(int pane, QPoint p1, QPoint p2);
    void slot_RealRange(int pane, QPoint p1, QPoint p2);
    void slot_DbClickWnd(int pane);
    void slot_ExchangeDisplay(int src, int dst);

private:
    void CloseButton(int pane);
    void ListenButton(int pane);
    void ShowRecordResult(int result);
    void SaveAsVideoGroup(CPlayWndInfo* pane);
    void PostRect(int code, int pane, QPoint p1, QPoint p2, int zoom);
    void FreshRtMonitor(int pane);

    QGridLayout* m_layout = nullptr;
    CTessel* m_grid = nullptr;
    QTimer m_reconnectTimer;
    QMenu* m_lastMenu = nullptr;
    std::array<qint32, 75> m_reconnectCount{}; // per live pane; user-interface thread only
};
