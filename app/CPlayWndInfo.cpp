/*
 * Keeps the state of one video pane and owns only its day buffer. Construction runs through Reset,
 * so new and emptied records agree, while CopyFrom carries the shown content from pane to pane. No
 * method locks, so callers must serialize access.
 */
#include "app/CPlayWndInfo.h"

#include "app/AppLog.h"

#include <cstring>

CPlayWndInfo::CPlayWndInfo(int index) : nWndNo(index)
{
    Reset();
}

CPlayWndInfo::~CPlayWndInfo()
{
    delete[] pRecordDay;
}

void CPlayWndInfo::Reset()
{
    qCDebug(lcApp) << "Reset pwndInfo- nwndNo" << nWndNo << "Dev:" << nDevID << "nChannel" << nChannel;
    nPlayStatus = 0;
    nPlayType = 0;
    nOpenType = 0;
    nRealPlayType = 0;
    bReopen = false;
    nDevID = 0;
    nChannel = 0;
    nSpeed = 1024;
    nFileFlag = 0;
    nFileSize = 0;
    nNeverFocus = 0;
    nPlayID = 0;
    nStartTime = 0;
    nEndTime = 0;
    nFileStartTime = 0;
    nSeekTime = 0;
    bTimeBar = false;
    bStarted = false;
    bRecording = false;
    bResumeRecording = false;
    bSound = false;
    bHasAudio = false;
    bListen = false;
    nFunction = -1;
    bPosPending = false;
    nAlarmOpenTime = 0;
    nAlarmShowTime = 0;
    // Clears this side only; the linked record is not touched.
    pLinked = nullptr;
    bLinkFirst = false;
    delete[] pRecordDay;
    // Null again, because SetRecordPeriods allocates on null and the destructor deletes whatever
    // is left.
    pRecordDay = nullptr;
    strName.clear();
    qCDebug(lcApp) << "Reset pwndInfo";
}

void CPlayWndInfo::Bind(QWidget* wnd, WId nativeWnd)
{
    pWnd = wnd;
    hWnd = nativeWnd;
}

// The old values are overwritten, so an exchange needs a third record. Fields are listed by hand:
// a new one stays behind unless added here.
void CPlayWndInfo::CopyFrom(const CPlayWndInfo& other)
{
    if (&other == this)
    {
        return;
    }
    nPlayStatus = other.nPlayStatus;
    nPlayType = other.nPlayType;
    nOpenType = other.nOpenType;
    nRealPlayType = other.nRealPlayType;
    bReopen = other.bReopen;
    nDevID = other.nDevID;
    nChannel = other.nChannel;
    nSpeed = other.nSpeed;
    nFileFlag = other.nFileFlag;
    nFileSize = other.nFileSize;
    nPlayID = other.nPlayID;
    nStartTime = other.nStartTime;
    nEndTime = other.nEndTime;
    nFileStartTime = other.nFileStartTime;
    bTimeBar = other.bTimeBar;
    bStarted = other.bStarted;
    nAlarmOpenTime = other.nAlarmOpenTime;
    nAlarmShowTime = other.nAlarmShowTime;
    bHasAudio = other.bHasAudio;
    bRecording = other.bRecording;
    bResumeRecording = other.bResumeRecording;
    strName = other.strName;
    bListen = other.bListen;
}

bool CPlayWndInfo::SameSource(const CPlayWndInfo& other) const
{
    // The stream counts too: main and sub stream of device 5, channel 2 differ here, yet Shows(5,
    // 2) accepts both.
    return nRealPlayType == other.nRealPlayType && nDevID == other.nDevID && nChannel == other.nChannel;
}

bool CPlayWndInfo::Shows(int devId, int channel) const
{
    return nDevID == devId && nChannel == channel;
}

void CPlayWndInfo::SetRecordPeriods(const qint32* day)
{
    if (!day)
    {
        return;
    }
    if (!pRecordDay)
    {
        pRecordDay = new qint32[kDaySeconds];
    }
    // Always reads 86400 entries (345600 bytes), so a shorter array would be overrun.
    std::memcpy(pRecordDay, day, sizeof(qint32) * kDaySeconds);
}
