// What the live screen and the device tree ask of the live-video handle and the configuration
// handle. The pages call only this; the program installs the poster that turns each call into
// command records, and tests install a recorder.
#pragma once

#include "device/bus/AppMessage.h"

#include <QString>

class CPlayWndInfo;
struct OpenChannelRecord;

class ILiveVideoService
{
public:
    virtual ~ILiveVideoService() = default;

    // Any record the live screen builds itself (161, 170, 171, 156).
    virtual int PostMessage(AppMessage& msg) = 0;

    virtual void OpenVideo(int devId, int channel, int stream, int pane, int purpose, int followsLayout) = 0;
    // `reused`: closed for other video (the channel opens again in another pane, a tour takes the
    // pane), not by the operator's own close; a recording the close ends is told.
    virtual void CloseVideoByWnd(int pane, int purpose, bool reused = false) = 0;
    virtual void CloseVideoByChannel(int devId, int channel, bool reused = false) = 0;
    // Fills the channel's open record ("dev:channel") and tells whether the device tree's toggle
    // finds the channel open. By default the record alone answers (first word 1); the live handle
    // also knows when the channel's stream is going away, which is not open.
    virtual bool ChannelOpen(int devId, int channel, OpenChannelRecord& rec);
    virtual void LoginDevice(int devId) = 0;
    virtual void CheckStreamType(int pane) = 0;

    // 0, -1 no record folder, -2 no room on the disk.
    virtual int StartRecordAll() = 0;
    virtual void StopRecordAll() = 0;
    virtual int StartRecord(int pane) = 0;

    virtual bool CapturePicture(int pane, const QString& path, int format) = 0;
    virtual void OpenSound(CPlayWndInfo* pane) = 0;
    virtual void CloseSound(CPlayWndInfo* pane) = 0;
    virtual void GetVolume(CPlayWndInfo* pane) = 0;
    virtual void StopAllSound() = 0;

    virtual void SendPtzCtrl(int code, int stop, int speed) = 0;
    // Colour of the active pane's video (166): false when that pane shows nothing.
    virtual bool SetVideoColor(int brightness, int contrast, int saturation, int hue) = 0;
    // Asks for the colour values of the pane's channel (167); false for a pane without video.
    virtual bool GetVideoColor(const CPlayWndInfo& pane) = 0;
    virtual void StartTalk(int devId, int encodeType) = 0;
    virtual void StopTalk(int devId) = 0;
    virtual void GetChannelName(long devId) = 0;
    virtual void ShowRemoteConfigure(int devId) = 0;
    virtual void PostIoControl(long devId, int output, int type, int value) = 0;

    // The service in use; never null (the poster when nothing else was installed).
    static ILiveVideoService* Get();
    // Installs a service (not owned); null goes back to the poster.
    static void Set(ILiveVideoService* service);
};
