/*
 * Stateless conversions between text, numbers and byte fields, with thin wrappers over the C
 * library's clock, sleep and random functions. The random pair is the exception: seeding changes
 * the process-wide sequence that later draws come from.
 */
#include "futils.h"

#include "p2p/transport/os_time.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tarvik
{
// The last three digits are Linux errno numbers: a time-out, ETIMEDOUT 110, gives -4110.
int zelk_get_errcode(int socketError)
{
    switch (socketError)
    {
    case 10051:
        return -4101;
    case 10060:
        return -4110;
    case 10061:
        return -4111;
    case 10065:
        return -4113;
    default:
        return -4000;
    }
}

void splitString(const char* text, char separator, Vector<AString>& out)
{
    out.clear();
    if (text == nullptr || text[0] == '\0')
        return;
    const char* start = text;
    // The loop also visits the terminator, which closes the last piece: "a,,b," gives "a", "" and
    // "b".
    for (const char* p = text;; ++p)
    {
        if (*p == separator || *p == '\0')
        {
            if (*p == '\0' && p == start && p != text)
                break; // a separator at the very end gives no trailing piece
            out.push_back(AString(start, size_t(p - start)));
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
}

int intToInetAddress(char* buffer, size_t size, uint32_t address)
{
    // Network order puts the first part at the lowest address, so reading bytes in memory order
    // needs no swap on any host. The longest text takes 16 bytes with its terminator.
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(buffer, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return 0;
}

void delay(int ms)
{
    sleep_msec(ms);
}

void sleepMs(int ms)
{
    sleep_msec(ms);
}

bool isIframe(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 7)
        return false;
    if (data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 1)
        return false;
    // The low five bits hold the NAL unit type: 0x65 gives 5 (IDR slice), 0x67 gives 7 (SPS), 0x68
    // gives 8 (PPS), while 0x41 gives 1 and is rejected. Only the first unit is looked at.
    const int type = data[4] & 0x1f;
    return type == 5 || type == 7 || type == 8;
}

int getGMTDate(char* buffer, size_t size, int64_t secondsSince1970)
{
    const time_t t = time_t(secondsSince1970);
    struct tm tmUtc = {};
    gmtime_r(&t, &tmUtc);
    // The result is the length without terminator, 29 for a four-digit year with English names, or
    // 0 when the buffer is too small.
    return int(std::strftime(buffer, size, "%a, %d %b %Y %H:%M:%S GMT", &tmUtc));
}

int zelk_create_random()
{
    return std::rand();
}

void zelk_create_srandom(unsigned seed)
{
    std::srand(seed);
}

bool isDottedIPv4(const char* text)
{
    in_addr a{};
    return text != nullptr && inet_pton(AF_INET, text, &a) == 1;
}

void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void putTextField(uint8_t* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    // strnlen stops at size, so a longer text is never read past the field: with size 4, "abcde"
    // stores "abcd".
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, size));
}
} // namespace tarvik
