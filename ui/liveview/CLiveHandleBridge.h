// Joins the live view to the live-video handle of the command layer, both ways: the pages'
// requests go to CRealPlayHandle, and the handle's changes of panes, tree and log come back
// through the main window's emitters (queued to the user-interface thread). It also hands the
// handle its answers and notifications from the main window's message pump.
#pragma once

#include "device/IRealPlayUi.h"
#include "ui/liveview/ILiveVideoService.h"

#include <QMetaObject>
#include <QPointer>

class CMainWidget;

class CLiveHandleBridge : public ILiveVideoService, public IRealPlayUi
{
public:
    static CLiveHandleBridge* Instance();

    // Wires the handle to a main window (poster, user-interface side, pump routes); null unwires.
    void Attach(CMainWidget* main);

    // ILiveVideoService
    int PostMessage(AppMessage& msg) override;
    void OpenVideo(int devId, int channel, int stream, int pane, int purpose, int followsLayout) override;
    void CloseVideoByWnd(int pane, int purpose, bool reused = false) override;
    void CloseVideoByChannel(int devId, int channel, bool reused = false) override;
    bool ChannelOpen(int devId, int channel, OpenChannelRecord& rec) override;
    void LoginDevice(int devId) override;
    void CheckStreamType(int pane) override;
    int StartRecordAll() override;
    void StopRecordAll() override;
    int StartRecord(int pane) override;
    bool CapturePicture(int pane, const QString& path, int format) override;
    void OpenSound(CPlayWndInfo* pane) override;
    void CloseSound(CPlayWndInfo* pane) override;
    void GetVolume(CPlayWndInfo* pane) override;
    void StopAllSound() override;
    void SendPtzCtrl(int code, int stop, int speed) override;
    bool SetVideoColor(int brightness, int contrast, int saturation, int hue) override;
    bool GetVideoColor(const CPlayWndInfo& pane) override;
    void PostIoControl(long devId, int output, int type, int value) override;
    void StartTalk(int devId, int encodeType) override;
    void StopTalk(int devId) override;
    void GetChannelName(long devId) override;
    void ShowRemoteConfigure(int devId) override;

    // IRealPlayUi (any thread)
    void ResetWnd(int pane, int kind) override;
    void SetWndMessage(int pane, int target, const QString& text) override;
    void SetWndTitle(int pane, int target, const QString& text) override;
    void SetWndBtnState(int pane, int button, int state) override;
    void FreshRtMonitor(int pane) override;
    void RefreshWndBtnStatus(CPlayWndInfo* pane) override;
    void SetActiveWnd(int pane) override;
    void SetFunctionParam(int pane, int mode) override;
    void SetChannelImage(quintptr item, int channel, int state, bool single, bool alarm) override;
    void SetDevImage(quintptr item, int state, bool single) override;
    void CreateDevChannelItem(quintptr item, int devId, int channels, int outputs, bool single) override;
    void InsertDeviceToPlayback(int devId, int kind) override;
    void DelGroupDevFromPlayback(int devId, int group, int kind) override;
    void EmitUpdateDevice(int devId) override;
    void OnDeviceLogined(int devId) override;
    void StartReconnectTimer() override;
    void InsertOperateInfo(const AppMessage& msg) override;
    void ShowNote(const QString& text) override;
    void WarnOperator(const QString& textKey) override;
    void WarnOperatorText(const QString& textKey, const QString& text) override;
    void InsertAlarmInfo(const AppMessage& msg) override;
    void ShowEmap() override;
    // The alarm pages: called on the message thread, they hand the call to the page, which
    // copies what it needs and continues on the user-interface thread.
    bool HasAlarmVideoDlg() override;
    void ShowAlarmVideoDlg() override;
    void OpenAlarmLinkVideo(const AlarmDetail& detail) override;
    void OpenAlarmLinkVideoInside(int devId, int channel, int stayTime, int pane, bool capture,
                                  const QString& text, int reason) override;
    void EmapAlarm(int devId, int channel, int type, int on) override;
    void ClearDeviceAlarm(int devId, int alarmInputs) override;
    void RtMonitorNotify(const AppMessage& msg) override;

    // Message thread: an answer to a PTZ request, for the side panel.
    void RtMonitorConfigResult(const AppMessage& request, const AppMessage& answer);

private:
    QPointer<CMainWidget> m_main; // set and cleared on the user-interface thread
    QMetaObject::Connection m_deviceRemoved;
    QMetaObject::Connection m_pluginChanged;
};
