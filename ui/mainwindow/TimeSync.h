// When the main window synchronises the device clocks: on the weekdays chosen in the settings,
// once a day at or after the set time of day.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// dayMask: bit 0 switches the synchronisation on, bit d allows ISO weekday d (Monday 1 ..
// Sunday 7). lastSync: the day of the last synchronisation (null when none); a due tick sets it
// to today. Each timer tick asks once; a tick that comes late (a busy or suspended program) still
// finds the day's synchronisation due.
bool TimeSyncDue(int dayMask, const QTime& checkTime, const QDateTime& now, QDate& lastSync);
// Whether the synchronisation is switched on at all (bit 0 and a valid time of day): when it is
// not, a tick need not even read the clock.
bool TimeSyncOn(int dayMask, const QTime& checkTime);
