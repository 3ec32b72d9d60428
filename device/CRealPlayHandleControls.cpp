// The live handle's pane tools: snapshots, sound and volume, colour and PTZ.
#include "CAppContext.h"
#include "CDataCenter.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "TextField.h"
#include "data/DataRecords.h"
#include "device/bus/DeviceLog.h"

#include <QMutexLocker>

// Turns operator actions on a pane into AppMessage records addressed by the pane's nDevID and
// nChannel, and hands them to Post. Methods that find the pane themselves do so under PaneMutex,
// copy what they need into the record and post after the lock is released. Those given a
// CPlayWndInfo take no lock, so the pane must not change during the call. A true result means that
// a record was posted, not that the action succeeded.
bool CRealPlayHandle::CapturePicture(int paneIndex, const QString& path, int pictureFormat)
{
    AppMessage m;
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(paneIndex);
        if (!pane || pane->nPlayStatus != 1)
            return false;
        m = Record(MSG_CAPTURE_PICTURE, MSG_KIND_NOTIFY, pane->nDevID);
        m.nParam1 = pane->nChannel;
        m.nParam3 = pane->nOpenType;
    }
    m.nParam2 = kOperatorSnapshot;
    m.nParam7 = pictureFormat;
    CopyTextField(m.szText1, path);
    Post(m);
    return true;
}

bool CRealPlayHandle::OpenSound(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_OPEN_SOUND, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = pane.bListen ? 1 : 0;
    Post(m);
    return true;
}

bool CRealPlayHandle::CloseSound(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_CLOSE_SOUND, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = 1;
    Post(m);
    return true;
}

bool CRealPlayHandle::SetVolume(const CPlayWndInfo& pane, int volume)
{
    AppMessage m = Record(MSG_SET_VOLUME, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nParam2 = volume;
    Post(m);
    return true;
}

// Posts the query only; the volume itself does not come back through the return value.
bool CRealPlayHandle::GetVolume(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_GET_VOLUME, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    Post(m);
    return true;
}

bool CRealPlayHandle::SetVideoColor(int brightness, int contrast, int saturation, int hue)
{
    AppMessage m;
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(context->m_activeLivePane.load());
        // Any non-zero play status will do here, while CapturePicture insists on exactly 1.
        if (!pane || pane->nPlayStatus == 0)
            return false;
        m = Record(MSG_SET_VIDEO_COLOR, MSG_KIND_NOTIFY, pane->nDevID);
        m.nParam1 = pane->nChannel;
    }
    m.nParam2 = brightness;
    m.nParam3 = contrast;
    // Saturation and hue ride in nSaveKey and nSeq, so nSeq in this record is a colour value and
    // not a request number as in PostPaneClose.
    m.nSaveKey = saturation;
    m.nSeq = hue;
    Post(m);
    return true;
}

bool CRealPlayHandle::GetVideoColor(const CPlayWndInfo& pane)
{
    if (pane.nPlayStatus == 0)
        return false;
    AppMessage m = Record(MSG_GET_VIDEO_COLOR, MSG_KIND_NOTIFY, pane.nDevID);
    m.nParam1 = pane.nChannel;
    Post(m);
    return true;
}

void CRealPlayHandle::SendPtzCtrl(int padCode, int stop, int speed)
{
    CAppContext* context = CAppContext::GetInstance();
    AppMessage m;
    {
        QMutexLocker lock(&context->PaneMutex());
        const int active = context->m_activeLivePane.load();
        // The active index may be negative, in which case no pane is looked up and the call ends
        // without posting.
        CPlayWndInfo* pane = active >= 0 ? context->LivePane(active) : nullptr;
        if (!pane || pane->nPlayType != 1)
            return;
        // The code 0 is provisional: each branch below that goes on to Post sets nCode, and an
        // unlisted pad code returns first.
        m = Record(0, MSG_KIND_REQUEST, pane->nDevID);
        m.nParam1 = pane->nChannel;
    }
    // Zero stands for the shared PTZ speed, so a caller cannot send a literal 0 unless m_ptzSpeed
    // holds it.
    if (speed == 0)
        speed = context->m_ptzSpeed.load();
    ChannelPtzParams ptz;
    // A failed lookup counts as state 0, so the toggles send their plain code. With Activity 1,
    // pad code 44 becomes 45; with any other state it stays 44. The key comes from the record
    // because the pane is no longer protected here.
    const int state =
        CDataCenter::GetInstance()->GetChannelPtzParams(ChannelKey(m.nDeviceId, m.nParam1), ptz) == 0
            ? ptz.Activity
            : 0;
    // Fills the record by reference without posting it. For example, pad code 16 gives command 53
    // with value 2, or 54 with value 2 when stop is set.
    auto sequence = [&](int command, int value, int flag)
    {
        m.nCode = MSG_PTZ_SEQUENCE;
        m.nParam2 = command;
        m.nParam3 = value;
        m.nParam8 = flag;
    };
    if ((padCode >= 0 && padCode <= 3) || (padCode >= 32 && padCode <= 35))
    {
        m.nCode = MSG_PTZ_DIRECTION;
        m.nParam2 = padCode;
        m.nParam3 = speed;
        m.nParam8 = stop;
    }
    else if (padCode >= 4 && padCode <= 9)
    {
        m.nCode = MSG_PTZ_COMMAND;
        m.nParam2 = padCode;
        m.nParam3 = speed;
        m.nParam8 = stop;
    }
    else if (padCode == 11)
    {
        // The stop call posts nothing, so a press followed by its release sends the preset once.
        if (stop != 0)
            return;
        sequence(11, context->m_ptzPreset.load(), 0);
    }
    else if (padCode == 14)
        sequence(14, context->m_ptzCruise.load(), stop);
    else if (padCode == 40)
        sequence(state == 4 ? 41 : 40, 0, 0);
    else if (padCode == 42 || padCode == 43 || padCode == 45)
        sequence(padCode, 1, 0);
    else if (padCode == 44)
        sequence(state == 1 ? 45 : 44, 1, 0);
    else if (padCode == 46 || padCode == 47 || padCode == 49 || padCode == 53 || padCode == 54)
        sequence(padCode, 1, 0);
    else if (padCode == 48)
        sequence(state == 2 ? 49 : 48, 1, 0);
    else if (padCode == 15 || padCode == 16)
        sequence(stop ? 54 : 53, padCode == 15 ? 1 : 2, 0);
    else
        return;
    qCDebug(lcDevice, "send------ptz\n");
    Post(m);
    qCDebug(lcDevice, "after send------ptz\n");
}
