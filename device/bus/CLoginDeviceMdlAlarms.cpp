// The plugins' callbacks and the alarm picture of each logged-in device: the device-message thread
// compares each message with the picture, the status thread ends alarms whose hold ran out.
#include "CDataCenter.h"
#include "TextField.h"
#include "core/ShownText.h"
#include "core/WallClock.h"
#include "device/bus/CLoginDeviceMdlPrivate.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/DeviceRef.h"

#include <cstring>

namespace
{
// Alarm start times and the status pass read the program's one clock.
quint32 Now()
{
    return quint32(WallClock::NowSecs());
}
} // namespace

// ---- plugin callbacks ------------------------------------------------------------------------

void CLoginDeviceMdl::DisconnectThunk(int login, int, int, void* user)
{
    if (user)
        static_cast<CLoginDeviceMdl*>(user)->OnDisconnect(login);
}

void CLoginDeviceMdl::MessageThunk(int login, int type, const void* data, int length, void* user)
{
    if (user)
        static_cast<CLoginDeviceMdl*>(user)->OnDeviceMessage(login, type, data, length);
}

void CLoginDeviceMdl::OnDisconnect(int loginHandle)
{
    if (loginHandle == 0)
        return;
    {
        // A session that drops while its login is still settled, before the device holds it.
        std::lock_guard<std::mutex> lock(m_core->mutex);
        for (auto& [id, flight] : m_inFlight)
            if (flight.handle == loginHandle)
                flight.sessionLost = true;
    }
    if (DEVICE_INFO* d = m_store->GetDeviceByLoginHandle(loginHandle))
    {
        DeviceRef dev(d);
        qCDebug(lcDevice, "-----------------------------The device is disconnected-----%d--%s", loginHandle,
                qUtf8Printable(ShownText::Value(TextOfField(dev->Adress, sizeof dev->Adress))));
        m_store->SetDeviceStatus(dev->ID, STATUS_DISCONNECTED);
        SendDeviceState(dev->ID, loginHandle);
        return;
    }
    if (DEVICE_INFO* d = m_store->GetDeviceBySecondHandle(loginHandle))
    {
        DeviceRef dev(d);
        m_store->WriteDevice(dev.get(), [](DEVICE_INFO& r) { r.ConfigHandle = 0; });
    }
}

void CLoginDeviceMdl::OnDeviceMessage(int loginHandle, int type, const void* data, int length)
{
    if (loginHandle == 0)
        return;
    DeviceMessage msg;
    msg.loginHandle = loginHandle;
    msg.type = type;
    msg.length = qBound(0, length, DeviceMessage::kDataSize);
    if (data && msg.length > 0)
        std::memcpy(msg.data, data, size_t(msg.length));
    else
        msg.length = 0;
    DEVICE_INFO* d = m_store->GetDeviceByLoginHandle(loginHandle);
    if (!d)
        return;
    msg.deviceId = d->ID;
    d->Release();
    QMutexLocker lock(&m_msgMutex);
    m_msgQueue.push_back(msg);
    m_msgWake.wakeOne();
}

// ---- alarm state -----------------------------------------------------------------------------

int CLoginDeviceMdl::MessageThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    while (!self->m_msgStop)
    {
        DeviceMessage msg;
        {
            QMutexLocker lock(&self->m_msgMutex);
            if (self->m_msgQueue.empty())
            {
                // The thread has no duty of its own: a plugin message or the stop wakes it.
                WaitCounted(
                    self->m_msgWake, self->m_msgMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                    [self] { return !self->m_msgQueue.empty() || self->m_msgStop.load(); }, self->m_msgWakes);
                continue;
            }
            msg = self->m_msgQueue.front();
            self->m_msgQueue.pop_front();
        }
        self->ProcessMessage(msg, Now());
    }
    return 0;
}

void CLoginDeviceMdl::ProcessMessage(const DeviceMessage& msg, quint32 now)
{
    bool turnedOn = false;
    {
        QMutexLocker lock(&m_stateMutex);
        auto it = m_states.find(msg.deviceId);
        if (it == m_states.end())
            return;
        DeviceAlarmState& state = it->second;
        switch (msg.type)
        {
        case ALARM_GROUP_INPUT:
        case ALARM_GROUP_MOTION:
        case ALARM_GROUP_SHELTER:
        case ALARM_GROUP_DISK_ERROR:
            turnedOn = CompareGroup(state, msg.type, msg, now);
            break;
        case ALARM_GROUP_VIDEO_LOSS:
            qCDebug(lcDevice) << "before status0:" << state.groups[3][0].state
                              << "status1:" << state.groups[3][1].state;
            turnedOn = CompareGroup(state, msg.type, msg, now);
            qCDebug(lcDevice) << "after status0:" << state.groups[3][0].state
                              << "status1:" << state.groups[3][1].state;
            break;
        case ALARM_GROUP_DISK_FULL:
            if (msg.length == 1)
                turnedOn = CompareGroup(state, msg.type, msg, now);
            break;
        default:
            break;
        }
    }
    if (!turnedOn)
        return;
    // An alarm that came on has an end for the status thread to watch for; taken after the state
    // lock, which the status thread takes without holding its own.
    m_statusDue = true;
    QMutexLocker lock(&m_statusMutex);
    m_statusWake.wakeAll();
}

bool CLoginDeviceMdl::CompareGroup(DeviceAlarmState& state, int group, const DeviceMessage& msg, quint32 now)
{
    bool turnedOn = false;
    // A message longer than the group is cut to the indexes the group keeps.
    const int count = qMin(msg.length, DeviceAlarmState::Capacity(group));
    for (int i = 0; i < count; ++i)
    {
        DeviceAlarmState::Slot& slot = state.groups[group][i];
        const quint8 incoming = msg.data[i];
        if ((slot.state != 0) == (incoming != 0))
            continue;
        if (incoming)
        {
            slot.state = incoming;
            slot.onTime = now;
            slot.offReported = false;
            SendAlarm(state.deviceId, i, group, 1, now);
            turnedOn = true;
            continue;
        }
        if (group == ALARM_GROUP_MOTION)
        {
            if (now - slot.onTime < kMotionHoldSeconds)
                continue; // stays on; the status thread ends it later
            slot.state = 0;
            SendAlarm(state.deviceId, i, group, 0, now);
            continue;
        }
        slot.state = 0;
        if (!slot.offReported)
        {
            slot.offReported = true;
            SendAlarm(state.deviceId, i, group, 0, now);
        }
    }
    return turnedOn;
}

bool CLoginDeviceMdl::StatusPass(quint32 now)
{
    bool endsLeft = false;
    QMutexLocker lock(&m_stateMutex);
    for (auto& [id, state] : m_states)
    {
        for (int i = 0; i < DeviceAlarmState::kIndexes; ++i)
        {
            DeviceAlarmState::Slot& motion = state.groups[ALARM_GROUP_MOTION][i];
            if (motion.state && now - motion.onTime >= kMotionHoldSeconds)
            {
                motion.state = 0;
                SendAlarm(id, i, ALARM_GROUP_MOTION, 0, now);
            }
            endsLeft = endsLeft || motion.state;
            // Video loss, shelter and alarm input: an alarm on for a while is reported as
            // ended once per episode; the stored state stays on until the device says so.
            for (int group : {ALARM_GROUP_VIDEO_LOSS, ALARM_GROUP_SHELTER, ALARM_GROUP_INPUT})
            {
                DeviceAlarmState::Slot& slot = state.groups[group][i];
                if (slot.state && !slot.offReported && now - slot.onTime >= kMotionHoldSeconds)
                {
                    if (group == ALARM_GROUP_VIDEO_LOSS)
                        qCDebug(lcDevice) << "status " << i << ":" << slot.state;
                    slot.offReported = true;
                    SendAlarm(id, i, group, 0, now);
                }
                endsLeft = endsLeft || (slot.state && !slot.offReported);
            }
        }
    }
    return endsLeft;
}

int CLoginDeviceMdl::StatusThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    while (!self->m_statusStop)
    {
        // Cleared before the pass: an alarm that comes on during it is either seen by it or sets
        // the flag again.
        self->m_statusDue = false;
        const bool endsLeft = self->StatusPass(Now());
        QMutexLocker lock(&self->m_statusMutex);
        if (endsLeft)
        {
            // An alarm on is ended by a pass once a second, as its hold runs out.
            WaitCounted(
                self->m_statusWake, self->m_statusMutex, QDeadlineTimer(kTurnMs),
                [self] { return self->m_statusStop.load(); }, self->m_statusWakes);
            continue;
        }
        // No alarm is on: no pass falls due until one comes on.
        while (!self->m_statusStop && !self->m_statusDue)
            WaitCounted(
                self->m_statusWake, self->m_statusMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                [self] { return self->m_statusStop.load() || self->m_statusDue.load(); },
                self->m_statusWakes);
    }
    return 0;
}

void CLoginDeviceMdl::ResetAlarmState(int deviceId)
{
    QMutexLocker lock(&m_stateMutex);
    auto it = m_states.find(deviceId);
    if (it == m_states.end())
        return;
    DeviceAlarmState fresh;
    fresh.deviceId = deviceId;
    it->second = fresh;
}

bool CLoginDeviceMdl::HasAlarmState(int deviceId) const
{
    QMutexLocker lock(&m_stateMutex);
    return m_states.count(deviceId) > 0;
}
