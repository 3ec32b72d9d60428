// Scatter/gather input and output on file descriptors, entry by entry. Named with the library's prefix
// so that they never take the C library's readv/writev away from the rest of the process.
#pragma once

#include "p2p/foundation/Export.h"

extern "C"
{
    struct zelk_iovec
    {
        void* iov_base;
        int iov_len; // entries of length <= 0 are skipped
    };

    // Each entry in turn until it is done. A transfer of 0 bytes ends the call with the total so far; an
    // error ends it with the total so far, or -1 when nothing was transferred yet. count <= 0 gives 0.
    ZELKIO_EXPORT int zelk_readv(int fd, const struct zelk_iovec* vecs, int count);
    ZELKIO_EXPORT int zelk_writev(int fd, const struct zelk_iovec* vecs, int count);
}
