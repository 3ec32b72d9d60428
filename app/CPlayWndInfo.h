// What one video pane shows and in which state it is. The application context owns one record
// per pane (75 live, 9 alarm video, 9 playback); the handles fill them when they open video and
// read them back to route answers, save the open panes and refresh the pane tool bars.
// The record only stores. Users on the user-interface thread and on the message thread hold
// CAppContext::PaneMutex() around every read-modify-write of a record.
#pragma once

#include <QString>
#include <QtGlobal>
#include <QtGui/qwindowdefs.h>

class QWidget;

class CPlayWndInfo
{
public:
    static constexpr int kDaySeconds = 86400; // cells of the record time bar, one per second

    explicit CPlayWndInfo(int index);
    ~CPlayWndInfo();
    CPlayWndInfo(const CPlayWndInfo&) = delete;
    CPlayWndInfo& operator=(const CPlayWndInfo&) = delete;

    // Empties the record; the binding, the index, nPlaybackMode and nLinkParam stay.
    void Reset();
    void Bind(QWidget* wnd, WId nativeWnd);
    // Takes over what another pane shows, when two panes exchange their content; the binding,
    // the index, the pane's own options, the links and the day time bar stay.
    void CopyFrom(const CPlayWndInfo& other);
    bool SameSource(const CPlayWndInfo& other) const;
    bool Shows(int devId, int channel) const;
    // Copies a whole day (kDaySeconds colours); the buffer is allocated on first use.
    void SetRecordPeriods(const qint32* day);
    // Name of the shown device from the data store (its address when the name is empty);
    // false, leaving the text, when the store has no such device.
    bool DeviceName(QString& name) const;

    QWidget* pWnd = nullptr;
    qint32 nWndNo = 0;        // index within its group: 0-74 live, 0-8 alarm video, 0-8 playback
    WId hWnd = 0;             // native window of pWnd
    qint32 nPlayStatus = 0;   // 0 idle, 1 open or playing, 2 paused
    qint32 nPlayType = 0;     // 0 nothing, 1 live, 2 remote playback, 3 local file
    qint32 nOpenType = 0;     // live purpose: 1 live view, 2 alarm video
    qint32 nRealPlayType = 0; // 1 main stream, 2 sub stream
    qint32 nPlaybackMode = 0; // remote playback: 0 by file, 1 by time
    bool bReopen = false;
    qint32 nDevID = 0;
    qint32 nChannel = 0;
    qint32 nSpeed = 1024; // 1024 normal; 128..8192
    qint32 nFileFlag = 0;
    qint32 nFileSize = 0; // bytes
    qint32 nNeverFocus = 0;
    qint32 nPlayID = 0;
    qint32 nStartTime = 0; // seconds since 1970
    qint32 nEndTime = 0;
    qint32 nFileStartTime = 0;
    qint32 nSeekTime = 0;
    bool bTimeBar = false;
    bool bStarted = false;
    bool bRecording = false;
    // The pane's recording ended because its device went away: it goes on in a new file once the
    // pane's video is open again. A recording that was stopped, ended with its disk or its time,
    // never sets it.
    bool bResumeRecording = false;
    bool bSound = false;
    bool bHasAudio = false;
    bool bListen = false;
    qint32 nFunction = -1; // 2 region enlarge; -1 or 0 none
    bool bPosPending = false;
    qint32 nAlarmOpenTime = 0;
    qint32 nAlarmShowTime = 0;       // seconds
    CPlayWndInfo* pLinked = nullptr; // not owned
    bool bLinkFirst = false;
    qint32 nLinkParam = 0;
    qint32* pRecordDay = nullptr; // kDaySeconds colours, owned; null until SetRecordPeriods
    QString strName;
};
