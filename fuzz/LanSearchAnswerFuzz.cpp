// A datagram answering the LAN search, as both LAN searches read it: an accepted answer gives a GID of
// 1 to 32 characters, terminated, read only from the datagram.
#include "p2p/service/SearchHandler.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the datagram is caught.
    std::vector<uint8_t> datagram(data, data + size);
    char gid[33];
    std::memset(gid, 0x55, sizeof gid);
    uint16_t port = 0;
    uint16_t port2 = 0;
    if (tarvik::SearchHandler::parseAnswer(datagram.data(), int(datagram.size()), gid, &port, &port2))
    {
        const size_t n = strnlen(gid, sizeof gid);
        if (n == 0 || n > 32)
            std::abort();
    }
    return 0;
}
