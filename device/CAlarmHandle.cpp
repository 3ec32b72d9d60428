/*
 * Works off device alarms on a thread that the constructor starts. PushAlarm queues a record under
 * m_mutex and wakes run, which hands UI_DEVICE_ALARM records to ProcessAlarm; disk alarms become a
 * plain notice, other types go through the linkage lookup in DoAlarmLink. The results leave as
 * UI_ALARM_LINK and UI_LOG_INFO messages through CAppContext. The destructor waits without limit
 * for the thread, because run uses the object's members until it ends.
 */
#include "CAlarmHandle.h"

#include "core/TsanAnnotations.h"

#include "CAlarmLinkManager.h"
#include "CAlarmLinkRecord.h"
#include "CAlarmLinkSource.h"
#include "CAppContext.h"
#include "CDataCenter.h"
#include "device/bus/DeviceLog.h"

#include <QDeadlineTimer>

namespace
{
CAlarmHandle* g_alarmHandle = nullptr;
QMutex g_alarmHandleMutex;
} // namespace

CAlarmHandle* CAlarmHandle::GetInstance()
{
    QMutexLocker lock(&g_alarmHandleMutex);
    if (!g_alarmHandle)
        g_alarmHandle = new CAlarmHandle;
    return g_alarmHandle;
}

void CAlarmHandle::ReleaseInstance()
{
    QMutexLocker lock(&g_alarmHandleMutex);
    delete g_alarmHandle;
    g_alarmHandle = nullptr;
}

CAlarmHandle::CAlarmHandle()
{
    setObjectName(QStringLiteral("alarm handle"));
    StartThread(QThread::InheritPriority);
}

CAlarmHandle::~CAlarmHandle()
{
    StopThread(-1);
}

void CAlarmHandle::StartThread(QThread::Priority priority)
{
    m_stop = false;
    start(priority);
}

bool CAlarmHandle::StopThread(int timeoutMs)
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.clear();
        // Set under the mutex, so the thread cannot find its wait condition false, miss this
        // wake-up and then go to sleep.
        m_stop = true;
        m_wake.wakeAll();
    }
    return wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
}

void CAlarmHandle::PushAlarm(const AppMessage& msg)
{
    QMutexLocker lock(&m_mutex);
    if (m_stop)
        return;
    m_queue.push_back(msg);
    m_wake.wakeOne();
}

size_t CAlarmHandle::QueuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

void CAlarmHandle::run()
{
    const ThreadEndMark endMark(this);
    while (!m_stop)
    {
        AppMessage msg;
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.empty())
            {
                // Nothing of its own falls due: the thread sleeps until an alarm or the stop comes.
                WaitCounted(
                    m_wake, m_mutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                    [this] { return !m_queue.empty() || m_stop.load(); }, m_wakes);
                continue;
            }
            msg = m_queue.front();
            // The lock ends with this block, so PushAlarm does not have to wait while an alarm is
            // being processed.
            m_queue.pop_front();
        }
        if (msg.nCode == UI_DEVICE_ALARM)
            ProcessAlarm(msg);
    }
}

void CAlarmHandle::ProcessAlarm(const AppMessage& msg)
{
    const int type = msg.nParam2;
    if (type == 4 || type == 5)
    {
        // Disk full and disk error: a notice only, for beginning and end alike.
        PostNotice(msg.nDeviceId, msg.nParam1, type, msg.nParam3, msg.nParam7);
        return;
    }
    DoAlarmLink(msg.nDeviceId, msg.nParam1, type, msg.nParam3, msg.nParam7);
}

void CAlarmHandle::DoAlarmLink(int device, int channel, int type, int status, int time)
{
    CDataCenter* store = CDataCenter::GetInstance();
    DEVICE_INFO* dev = store->GetDevice(device);
    if (!dev)
        return;
    // The lookup only proves that the device exists. Nothing below uses its record, so the
    // reference goes back at once.
    dev->Release();
    bool notice = store->SettingsCopy().Alarm.AcceptAll;

    CAlarmLinkRecord* copy = nullptr;
    store->LockAlarmLink();
    if (CAlarmLinkManager* links = store->AlarmLinkManager())
    {
        const qint16 channelType = type == 0 ? 1 : 0;
        if (CAlarmLinkSource* source = links->GetSource(device, qint16(channel), channelType))
        {
            CAlarmLinkRecord* record = source->GetRecord(qint16(type));
            // Cloned while the linkage lock is held, so the steps after the unlock do not depend
            // on a record that others may change.
            if (record && !record->IsEmpty())
                copy = record->Clone();
        }
    }
    store->UnlockAlarmLink();

    if (copy)
    {
        notice = true;
        AlarmDetail detail;
        detail.nDevId = device;
        detail.nChannel = channel;
        detail.nAlarmType = type;
        // The detail owns the clone from here on; the link message carries only the id under which
        // the detail was posted.
        detail.pLinkRecord.reset(copy);
        const int id = CAppContext::GetInstance()->PostAlarmDetail(detail);
        AppMessage link;
        link.nCode = UI_ALARM_LINK;
        link.nKind = MSG_KIND_NOTIFY;
        link.nParam1 = id;
        link.nParam3 = status;
        CAppContext::GetInstance()->PostMessage(link);
    }
    // A linkage asks for a notice even when AcceptAll is off, but only status 1 produces one. The
    // link message above goes out for other statuses too.
    if (notice && status == 1)
        PostNotice(device, channel, type, status, time);
}

void CAlarmHandle::PostNotice(int device, int channel, int type, int status, int time)
{
    AppMessage m;
    m.nCode = UI_LOG_INFO;
    m.nKind = MSG_KIND_NOTIFY;
    m.nDeviceId = device;
    m.nParam1 = channel;
    m.nParam2 = type;
    m.nParam7 = time;
    // Bit 0 is set whatever the status: 0 and 1 both give 1, 2 gives 3.
    m.nParam8 = 1 | status;
    CAppContext::GetInstance()->PostMessage(m);
}
