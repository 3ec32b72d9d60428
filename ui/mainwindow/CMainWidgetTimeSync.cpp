// The once-a-day clock synchronisation of the online devices, checked by the main window's
// one-second timer.
#include "ui/mainwindow/CMainWidget.h"

#include "data/CDataCenter.h"
#include "ui/mainwindow/TimeSync.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimerEvent>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

void CMainWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
    {
        // Reading the local time looks up the time zone's file each time: only when it matters.
        const TimeCheckSettings& check = CDataCenter::GetInstance()->Settings().TimeCheck;
        if (TimeSyncOn(check.DayMask, check.CheckTime))
        {
            CheckTimeSync(UiSeams::Now());
        }
        return;
    }
    QFrame::timerEvent(event);
}

int CMainWidget::CheckTimeSync(const QDateTime& now)
{
    const TimeCheckSettings check = CDataCenter::GetInstance()->Settings().TimeCheck;
    if (!TimeSyncDue(check.DayMask, check.CheckTime, now, m_lastTimeSync))
    {
        return 0;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    int posted = 0;
    for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
    {
        const qint32 id = dev->ID;
        const bool online = dev->LoginHandle != 0;
        dev->Release();
        if (!online)
        {
            continue;
        }
        qCDebug(lcMain) << "Time Checked!";
        AppMessage msg;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nCode = MSG_SYNC_DEVICE_TIME;
        msg.nDeviceId = id;
        PostMessage(msg);
        emit sig_TimeSyncPosted(id);
        ++posted;
    }
    return posted;
}
