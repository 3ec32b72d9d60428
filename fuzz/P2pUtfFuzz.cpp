// The peer-to-peer library's text conversions: UTF-8, UTF-16 and UTF-32 in every direction, and the
// strings built on them. Every output buffer is exactly as large as the matching length function says,
// so a conversion that writes or reads one unit too many is caught.
#include "p2p/foundation/String16.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// Traps rather than asserts, so the checks also hold where NDEBUG is defined and a broken one ends
// the run on the input that caused it.
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void fromUtf8(const uint8_t* data, size_t size)
{
    // Exactly the input's bytes on the heap, without a terminator.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size)
        std::memcpy(text.get(), data, size);
    const char* src = text.get();

    const size_t n32 = utf8_to_utf32_length(src, size);
    std::unique_ptr<char32_t[]> u32(new char32_t[n32 + 1]);
    utf8_to_utf32(src, size, u32.get());
    // For an empty input the one element allocated may still be uninitialised, so the terminator
    // is read only when there was text.
    if (size)
        require(u32[n32] == 0);

    // Walks the same bytes one code point at a time. A negative result ends the walk, the step
    // check guarantees progress, and the count must match what the length function promised.
    size_t index = 0, points = 0;
    while (index < size)
    {
        size_t next = index;
        if (utf32_from_utf8_at(src, size, index, &next) < 0)
            break;
        require(next > index && next <= size);
        index = next;
        ++points;
    }
    require(points == n32);

    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
    const ssize_t n16 = utf8_to_utf16_length(bytes, size);
    // A negative length must not reach the allocation: with -1, size_t(n16) + 1 wraps to 0 and the
    // check below would index before the buffer.
    if (n16 >= 0)
    {
        std::unique_ptr<char16_t[]> u16(new char16_t[size_t(n16) + 1]);
        utf8_to_utf16(bytes, size, u16.get());
        require(u16[n16] == 0);
        const ssize_t back = utf16_to_utf8_length(u16.get(), size_t(n16));
        if (back >= 0)
        {
            std::unique_ptr<char[]> u8(new char[size_t(back) + 1]);
            utf16_to_utf8(u16.get(), size_t(n16), u8.get());
            require(u8[back] == '\0');
        }
    }
    // The bounded form gets rooms that may be too small: 10 bytes give 0, 1, 3 and 10 units. With
    // room 0 one unit is still allocated, but the returned end must equal the start.
    for (size_t room : {size_t(0), size_t(1), size / 3, size})
    {
        std::unique_ptr<char16_t[]> u16(new char16_t[room ? room : 1]);
        const char16_t* end = utf8_to_utf16_n(bytes, size, u16.get(), room);
        require(end >= u16.get() && end <= u16.get() + room);
    }

    // utf8_length takes no size, so it needs a terminator. A zero byte inside the input ends the
    // text early, hence the comparison with strlen and not with size.
    const std::string terminated(src, size);
    const ssize_t valid = utf8_length(terminated.c_str());
    require(valid <= ssize_t(std::strlen(terminated.c_str())));

    String8 s8(src, size);
    require(s8.length() == size);
    std::unique_ptr<char32_t[]> all(new char32_t[s8.getUtf32Length() + 1]);
    s8.getUtf32(all.get());
    String16 s16(src, size);
    String8 again(s16);
    s8.toUpper(size / 2, size);
    // 0xC3 is the lead byte of a two-byte sequence, so removing it alone can leave stray
    // continuation bytes.
    s8.removeAll("\xC3");
}

void fromWideUnits(const uint8_t* data, size_t size)
{
    // An odd last byte is dropped: 7 bytes make 3 units. The units are raw input, so unpaired
    // surrogates occur.
    const size_t n16 = size / 2;
    std::unique_ptr<char16_t[]> u16(new char16_t[n16 ? n16 : 1]);
    if (n16)
        std::memcpy(u16.get(), data, n16 * 2);
    const ssize_t len8 = utf16_to_utf8_length(u16.get(), n16);
    if (len8 >= 0)
    {
        std::unique_ptr<char[]> u8(new char[size_t(len8) + 1]);
        utf16_to_utf8(u16.get(), n16, u8.get());
        require(u8[len8] == '\0');
    }
    String8 from16(u16.get(), n16);
    String16 kept(u16.get(), n16);
    kept.insert(n16 / 2, u16.get(), n16);
    kept.remove(n16, n16 / 3);

    // The same bytes again, now as 32-bit values: 11 bytes make 2 and leave 3 unused. Surrogates
    // and values above 0x10FFFF can occur.
    const size_t n32 = size / 4;
    std::unique_ptr<char32_t[]> u32(new char32_t[n32 ? n32 : 1]);
    if (n32)
        std::memcpy(u32.get(), data, n32 * 4);
    const ssize_t len32 = utf32_to_utf8_length(u32.get(), n32);
    if (len32 >= 0)
    {
        std::unique_ptr<char[]> u8(new char[size_t(len32) + 1]);
        utf32_to_utf8(u32.get(), n32, u8.get());
        require(u8[len32] == '\0');
    }
    String8 from32(u32.get(), n32);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fromUtf8(data, size);
    fromWideUnits(data, size);
    return 0;
}
