// Records that the application context's stores carry from producer threads to the user
// interface: the linkage detail of one alarm and one row of the alarm table.
#pragma once

#include <QtGlobal>
#include <memory>

class CAlarmLinkRecord;

// Linkage details travel from the alarm thread to the live-view handle. The linkage record is a
// copy owned by the detail; whoever takes the detail out of the context owns it from then on.
// shared_ptr keeps the deleter of the complete type, so the context can drop details it never
// hands out without knowing the record's layout.
struct AlarmDetail
{
    qint32 nId = 0;        // key in the context's map; written by PostAlarmDetail
    qint32 nDevId = 0;     // device that raised the alarm
    qint32 nChannel = 0;   // channel or alarm input
    qint32 nAlarmType = 0; // alarm type of the device message
    std::shared_ptr<CAlarmLinkRecord> pLinkRecord;
};

// One row of the alarm table and the notice bar: an alarm notice or an operator-log line. The
// application context keeps the entries under their ids and hands out copies; an id names one
// notice only, for the whole run.
struct AlarmNoticeEntry
{
    qint32 nId = 0;        // registry key, never reused
    qint32 nDevId = 0;     // device id
    quint8 nInput = 0;     // channel or alarm input (shown plus one)
    quint8 nAlarmType = 0; // selects text and filter; operator-log lines use 10
    quint8 nKind = 0;      // 1 for alarm notices; 0 for operator lines
    quint8 nRead = 0;      // 0 new; 1 clicked by the operator or released
    qint64 nTime = 0;      // seconds since 1970
};
