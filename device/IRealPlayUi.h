// What the live handle needs of the main window and its pages. The main window implements it
// with its signal-emitting operations, so every call leaves the calling thread as a queued
// signal; the handle itself never touches a widget. Every operation has an empty default.
#pragma once

#include "AppQueueRecords.h"
#include "device/bus/AppMessage.h"

#include <QString>
#include <QtGlobal>

class CPlayWndInfo;

class IRealPlayUi
{
public:
    virtual ~IRealPlayUi() = default;

    // Pane kind: 0 live pane, 1 alarm video pane.
    virtual void ResetWnd(int, int) {}
    virtual void SetWndMessage(int, int, const QString&) {}
    virtual void SetWndTitle(int, int, const QString&) {}
    virtual void SetWndBtnState(int, int, int) {}
    virtual void FreshRtMonitor(int) {}
    virtual void RefreshWndBtnStatus(CPlayWndInfo*) {}
    virtual void SetActiveWnd(int) {}
    virtual void SetFunctionParam(int, int) {}
    virtual void SetChannelImage(quintptr, int, int, bool, bool) {}
    virtual void SetDevImage(quintptr, int, bool) {}
    virtual void CreateDevChannelItem(quintptr, int, int, int, bool) {}
    virtual void InsertDeviceToPlayback(int, int) {}
    virtual void DelGroupDevFromPlayback(int, int, int) {}
    virtual void EmitUpdateDevice(int) {}
    virtual void OnDeviceLogined(int) {}
    virtual void StartReconnectTimer() {}
    virtual void InsertOperateInfo(const AppMessage&) {}
    virtual void InsertAlarmInfo(const AppMessage&) {}
    // A short note for the operator (the toast), such as where a snapshot was saved.
    virtual void ShowNote(const QString&) {}
    // A warning box for the operator (a text key), shown on the user-interface thread.
    virtual void WarnOperator(const QString&) {}
    // The same with the text already translated and filled in (text key, text).
    virtual void WarnOperatorText(const QString&, const QString&) {}
    // The alarm video pop-up and the e-map viewer.
    virtual bool HasAlarmVideoDlg() { return false; }
    virtual void ShowAlarmVideoDlg() {}
    virtual void OpenAlarmLinkVideo(const AlarmDetail&) {}
    virtual void OpenAlarmLinkVideoInside(int, int, int, int, bool, const QString&, int) {}
    virtual void ShowEmap() {}
    virtual void EmapAlarm(int, int, int, int) {}
    virtual void ClearDeviceAlarm(int, int) {}
    // The live view's side panel (device tree icons).
    virtual void RtMonitorNotify(const AppMessage&) {}
};
