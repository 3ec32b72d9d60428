// The clock and the error numbering the event loop reads. Kept in one place so that the loop follows
// the POSIX layer's monotonic clock (which tests may move).
#pragma once

#include <cstdint>

namespace eventloop
{
int64_t nowUs();
int windowsSocketError(int posixErrno);
} // namespace eventloop
