// Records exchanged with the log database (ProcessInfo.db).
#pragma once

#include <QString>
#include <QtGlobal>

// Alarm type codes of the alarm log; 4, 5 and 7 carry no channel.
enum AlarmLogType
{
    ALARM_LOG_SENSOR = 0,
    ALARM_LOG_MOTION = 1,
    ALARM_LOG_SHELTER = 2,
    ALARM_LOG_LOST = 3,
    ALARM_LOG_DISK_FULL = 4,
    ALARM_LOG_DISK_ERROR = 5,
    ALARM_LOG_SOUND = 6,
    ALARM_LOG_DISCONNECT = 7,
};

// The translation key the alarm table shows for an alarm type; empty for other codes.
const char* AlarmLogTypeKey(int alarmType);

struct AlarmLogQuery
{
    QString userName;    // empty: the current user
    qint32 device = 0;   // 0: every device
    qint32 channel = -1; // -1: every channel
    qint32 alarmType = 0;
    qint64 start = 0; // seconds since 1970, included
    qint64 end = 0;   // seconds since 1970, excluded
    qint32 limit = 0; // most rows returned; the output array holds at least this many
};

// One row of a user's alarm table.
struct AlarmLogRow
{
    qint32 devId = 0;
    qint32 channel = 0;
    qint32 alarmType = 0;
    qint64 time = 0; // seconds since 1970
};

// One operator-log line as the alarm centre hands it over: the entry whose time is used and
// the text, zero-terminated UTF-8. Entry is the alarm table's row record.
template <class Entry> struct OperationLogLineOf
{
    Entry* entry = nullptr;
    char text[256] = {};
};

struct OperationLogRow
{
    qint64 time = 0; // seconds since 1970
    QByteArray text; // UTF-8, at most 255 bytes, never a split character
};
