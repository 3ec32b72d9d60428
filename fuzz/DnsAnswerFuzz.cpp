// A datagram from the name server, as the resolver reads it: only an answer to the asked question may
// yield an address, which is then a dotted IPv4 text; nothing is read beyond the datagram.
#include "p2p/service/DNSResolver.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the datagram is caught.
    std::vector<uint8_t> datagram(data, data + size);
    uint16_t id = 0;
    tarvik::DNSResolver::answerId(datagram.data(), datagram.size(), &id);
    char address[16];
    for (const char* name : {"rask.example.test", "a.b"})
    {
        std::memset(address, 0x55, sizeof address);
        if (tarvik::DNSResolver::parseAnswer(datagram.data(), datagram.size(), name, address) ==
            tarvik::DNS_ANSWER_ADDRESS)
        {
            in_addr a{};
            if (strnlen(address, sizeof address) == sizeof address || inet_pton(AF_INET, address, &a) != 1)
                std::abort();
        }
    }
    return 0;
}
