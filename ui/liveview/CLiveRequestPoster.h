// The live-video requests as command records: each call fills one AppMessage and posts it
// through the main window to the hub, where the live, login and configuration modules take it.
#pragma once

#include "ui/liveview/ILiveVideoService.h"

class CLiveRequestPoster : public ILiveVideoService
{
public:
    int PostMessage(AppMessage& msg) override;
    void OpenVideo(int devId, int channel, int stream, int pane, int purpose, int followsLayout) override;
    void CloseVideoByWnd(int pane, int purpose) override;
    void CloseVideoByChannel(int devId, int channel) override;
    void LoginDevice(int devId) override;
    void CheckStreamType(int pane) override;
    int StartRecordAll() override;
    void StopRecordAll() override;
    int StartRecord(int pane) override;
    void PostStartRecord(CPlayWndInfo* pane) override;
    bool CapturePicture(int pane, const QString& path, int format) override;
    void OpenSound(CPlayWndInfo* pane) override;
    void CloseSound(CPlayWndInfo* pane) override;
    void GetVolume(CPlayWndInfo* pane) override;
    void StopAllSound() override;
    void SendPtzCtrl(int code, int stop, int speed) override;
    void PostIoControl(long devId, int output, int type, int value) override;

private:
    void PostClose(CPlayWndInfo* pane);
    int RecordCheck(CPlayWndInfo* pane);
};
