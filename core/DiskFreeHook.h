// Tests answer DiskFree (Utility.h) instead of the file system: a size, or a failure. Apart from
// Utility.h so that the many users of the utilities do not depend on it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

using DiskFreeHook = std::function<bool(quint64& amount, const QString& path, int mode)>;
// Null restores the file system's answer. Set before the code under test runs.
void SetDiskFreeHook(DiskFreeHook hook);
