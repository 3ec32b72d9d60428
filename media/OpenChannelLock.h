// The per-channel open records of the data store are read, changed and written back by the
// live module (module thread) and by the live handle (user-interface and message threads). The
// store locks each single get or set; this lock makes each read-modify-write one step. Taken
// last: never hold it while waiting for another lock.
#pragma once

#include <QMutex>

inline QMutex& OpenChannelRecordMutex()
{
    static QMutex mutex;
    return mutex;
}
