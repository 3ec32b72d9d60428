#include "WallClock.h"

#include <QMutex>

namespace
{
struct ClockHook
{
    QMutex mutex; // guards hook
    WallClock::Hook hook;
};

ClockHook& TheHook()
{
    static ClockHook hook;
    return hook;
}
} // namespace

namespace WallClock
{
QDateTime Now()
{
    Hook hook;
    {
        QMutexLocker lock(&TheHook().mutex);
        hook = TheHook().hook;
    }
    // Called outside the lock: a hook may itself read state guarded elsewhere.
    return hook ? hook() : QDateTime::currentDateTime();
}

qint64 NowSecs()
{
    return Now().toSecsSinceEpoch();
}

void SetHook(Hook hook)
{
    QMutexLocker lock(&TheHook().mutex);
    TheHook().hook = std::move(hook);
}
} // namespace WallClock
