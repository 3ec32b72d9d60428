#include "ui/mainwindow/TimeSync.h"

bool TimeSyncOn(int dayMask, const QTime& checkTime)
{
    return (dayMask & 1) != 0 && checkTime.isValid();
}

bool TimeSyncDue(int dayMask, const QTime& checkTime, const QDateTime& now, QDate& lastSync)
{
    if (!TimeSyncOn(dayMask, checkTime))
    {
        return false;
    }
    const QDate today = now.date();
    const int weekday = today.dayOfWeek();
    if ((dayMask & (1 << weekday)) == 0)
    {
        return false;
    }
    if (lastSync == today || now.time() < checkTime)
    {
        return false;
    }
    lastSync = today;
    return true;
}
