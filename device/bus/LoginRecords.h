// Records of the device login module: plugin messages and the last known
// alarm picture of a logged-in device.
#pragma once

#include <QtGlobal>

// One message of a plugin's message callback.
struct DeviceMessage
{
    static constexpr int kDataSize = 256;
    int deviceId = 0;
    int loginHandle = 0;
    int type = 0; // alarm group
    unsigned char data[kDataSize] = {};
    int length = 0; // state bytes in data, at most kDataSize
};

// Alarm groups of the plugins' device messages.
enum AlarmGroup
{
    ALARM_GROUP_INPUT = 0,
    ALARM_GROUP_MOTION = 1,
    ALARM_GROUP_SHELTER = 2,
    ALARM_GROUP_VIDEO_LOSS = 3,
    ALARM_GROUP_DISK_FULL = 4,
    ALARM_GROUP_DISK_ERROR = 5,
    ALARM_GROUP_COUNT = 6,
};

// The last known alarm picture of one logged-in device.
struct DeviceAlarmState
{
    static constexpr int kIndexes = 32;

    struct Slot
    {
        quint8 state = 0;
        quint32 onTime = 0; // seconds since 1970, UTC
        bool offReported = false;
    };

    Slot groups[ALARM_GROUP_COUNT][kIndexes];
    int deviceId = 0;

    // Indexes a group keeps: 32, or 1 for the disk-full state.
    static int Capacity(int group) { return group == ALARM_GROUP_DISK_FULL ? 1 : kIndexes; }
};
