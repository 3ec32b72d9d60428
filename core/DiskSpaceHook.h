// Tests answer the disk queries of Utility.h (DiskSpaceOf, DiskFree, DiskFreeOfPath) instead of the
// file system: the sizes of the path's file system, or a failure. Apart from Utility.h so that the
// many users of the utilities do not depend on it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

struct DiskSpace;

using DiskSpaceHook = std::function<bool(const QString& path, DiskSpace& space)>;
// Null restores the file system's answer. Any thread may ask while a hook is set or cleared.
void SetDiskSpaceHook(DiskSpaceHook hook);
