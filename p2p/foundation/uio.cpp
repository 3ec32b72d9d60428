/*
 * Reads or writes a list of buffers with plain read and write calls. Both entry points share one
 * loop and differ only in the call they pass to it. Entries go through separate system calls, so
 * the whole transfer is not atomic.
 */
#include "uio.h"

#include <cerrno>
#include <unistd.h>

namespace
{
template <typename Transfer> int transferAll(const struct zelk_iovec* vecs, int count, Transfer transfer)
{
    if (vecs == nullptr || count <= 0)
        return 0;
    int total = 0;
    for (int i = 0; i < count; ++i)
    {
        char* at = static_cast<char*>(vecs[i].iov_base);
        int left = vecs[i].iov_len;
        while (left > 0)
        {
            const ssize_t done = transfer(at, size_t(left));
            // A signal that interrupts a call before any byte moved is no error; the same range is
            // tried again.
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                return total > 0 ? total : -1;
            if (done == 0)
                return total;
            // After 60 of 100 bytes the next call asks for the remaining 40.
            at += done;
            left -= int(done);
            total += int(done);
        }
    }
    return total;
}
} // namespace

extern "C"
{

    int zelk_readv(int fd, const struct zelk_iovec* vecs, int count)
    {
        return transferAll(vecs, count, [fd](char* at, size_t length) { return ::read(fd, at, length); });
    }

    int zelk_writev(int fd, const struct zelk_iovec* vecs, int count)
    {
        return transferAll(vecs, count, [fd](char* at, size_t length) { return ::write(fd, at, length); });
    }
}
