// Tests answer the disk queries of Utility.h (DiskSpaceOf, DiskFree, DiskFreeOfPath) instead of the
// file system: the sizes of the path's file system, or a failure; and the user's quota on it, which
// few kernels of test machines keep. Apart from Utility.h so that the many users of the utilities do
// not depend on it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

struct DiskSpace;

using DiskSpaceHook = std::function<bool(const QString& path, DiskSpace& space)>;
// Null restores the file system's answer. Any thread may ask while a hook is set or cleared.
void SetDiskSpaceHook(DiskSpaceHook hook);

// A user's block quota on one file system, in bytes; a limit of 0 is none.
struct QuotaUse
{
    quint64 hardLimitBytes = 0; // no write past it
    quint64 softLimitBytes = 0; // writes past it are refused once its grace time has run out
    quint64 usedBytes = 0;
};
// Asked with the device of the file system's mount (as /proc/self/mountinfo names its source) and
// the user the process writes as; false when the file system keeps no quota for that user or it
// cannot be read.
using QuotaQuery = std::function<bool(const QByteArray& device, quint32 uid, QuotaUse& use)>;
// Null restores quotactl. Any thread may ask while a query is set or cleared.
void SetQuotaQuery(QuotaQuery query);
