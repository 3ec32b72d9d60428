// Byte helpers of the simulated peers: little- and big-endian fields and bounded text fields, written
// for the peers alone so that a misread layout in the library cannot hide behind shared code.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zelkpeers::wire
{
inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t getLe16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t getLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline uint16_t getBe16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
// Copies at most size - 1 characters and zero-fills the rest of the field.
inline void putText(uint8_t* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}
// Copies all size bytes when the text fills them (fields that need no terminator).
inline void putTextFull(uint8_t* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}
// The text of a field, up to its first zero or its end.
inline std::string getText(const uint8_t* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}
inline std::string dotted(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}
// The endpoint of a dotted IPv4 address and a port; false, with out untouched, for any other text.
inline bool endpointOf(const std::string& address, uint16_t port, sockaddr_in& out)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1)
        return false;
    out = a;
    return true;
}
// For addresses known to be well formed: any other text gives 0.0.0.0.
inline sockaddr_in endpoint(const std::string& address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    endpointOf(address, port, a);
    return a;
}
} // namespace zelkpeers::wire
