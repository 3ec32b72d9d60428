// What the peer-to-peer fuzz targets share: a quiet standard output (the library's log lines would bury
// the fuzzer's report) and the socket-read path of the service's receiving handlers, fed from the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace P2pFuzz
{
// Sends the standard output and error to /dev/null, once.
inline void Quiet()
{
    static const bool quiet = []
    {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        return true;
    }();
    (void)quiet;
}

// Hands `size` bytes to a handler's receive buffer as its reads would, emptying the buffer when it is
// full.
template <class Handler> void Feed(Handler& handler, const uint8_t* bytes, size_t size)
{
    while (size > 0)
    {
        if (handler.getFreeSize() == 0)
            handler.resetDataBuffer();
        const size_t n = std::min<size_t>(size, handler.getFreeSize());
        std::memcpy(handler.getFreeBuffer(), bytes, n);
        handler.handleDataBytes(int(n));
        bytes += n;
        size -= n;
    }
}

// Feeds the input as reads of up to 255 bytes, each led by a byte giving its size.
template <class Handler> void FeedPieces(Handler& handler, const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size)
    {
        const size_t piece = std::min<size_t>(size - at - 1, data[at]);
        ++at;
        Feed(handler, data + at, piece);
        at += piece;
    }
}
} // namespace P2pFuzz
