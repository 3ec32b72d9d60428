// The one wall clock of the program: every stamp that is later compared with another (alarm pane
// stays, alarm notices, the pages' time windows) reads it, so that a test that moves it moves them
// all. Any thread; the hook is read under a lock of its own.
#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

namespace WallClock
{
// The current local date and time, or the hook's answer when a hook is set.
QDateTime Now();
// The same in seconds since 1970 (UTC).
qint64 NowSecs();

// Test hook: answers instead of the system clock; null restores it.
using Hook = std::function<QDateTime()>;
void SetHook(Hook hook);
} // namespace WallClock
