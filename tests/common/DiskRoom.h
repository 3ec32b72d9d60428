// File systems as tests answer them through the disk-space seam (core/DiskSpaceHook.h). Each keeps
// blocks for root on top of what the user may write, as an ext4 disk does, so that code that reads
// the free blocks where it should read the available ones sees room that is not there, and fails.
#pragma once

#include "core/DiskSpaceHook.h"
#include "core/Utility.h"

#include <QtGlobal>

namespace DiskRoom
{
constexpr quint64 kMiB = quint64(1) << 20;
constexpr quint64 kGiB = quint64(1) << 30;
// The root's share of the disks tests make: more than any room a test gives the user.
constexpr quint64 kRootReserveBytes = 64 * kGiB;

// A disk of totalBytes whose user may write availableBytes. Its free blocks are those and the
// root's reserve, which may be more than the total a test gives: no code compares the two.
inline DiskSpace WithRoom(quint64 availableBytes, quint64 totalBytes = 100 * kGiB)
{
    DiskSpace space;
    space.availableBytes = availableBytes;
    space.freeBytes = availableBytes + kRootReserveBytes;
    space.totalBytes = totalBytes;
    return space;
}
} // namespace DiskRoom
