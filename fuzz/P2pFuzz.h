// What the peer-to-peer fuzz targets share: the socket-read path of the service's receiving handlers, fed
// from the input. (The library's log lines are quieted by the fuzzer itself: see QUIET in CMakeLists.txt.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace P2pFuzz
{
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
