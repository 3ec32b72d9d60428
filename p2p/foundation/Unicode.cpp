/*
 * Measures, compares and copies 16- and 32-bit text and converts it between the three Unicode
 * encodings. Conversions come in pairs: a length function sizes the destination, then a writer
 * fills it, and both go through the same helper, so the count matches what is written. Towards
 * UTF-8 that helper is utf8BytesFor, which writeUtf8 also consults; from UTF-8 it is decodeUtf8
 * for the 32-bit side and decodeUtf8ByNibble for the 16-bit side. Either decoder answers 0 for a
 * cut sequence, and its callers stop there.
 */
#include "Unicode.h"

namespace
{
bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Bytes of UTF-8 for one code point; 0 for what UTF-8 cannot carry.
size_t utf8BytesFor(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    // Surrogates lie inside the three-byte range, so they have to be taken out here: 0xD83D alone
    // gives 0, 0x20AC gives 3.
    if (c < 0x10000)
        return isSurrogate(c) ? 0 : 3;
    if (c < 0x110000)
        return 4;
    return 0;
}

// Returns the position behind the bytes written, so that calls can be chained; a code point that
// counts 0 leaves dst where it was. U+20AC becomes 0xE0 | 0x02, 0x80 | 0x02, 0x80 | 0x2C, that is
// E2 82 AC.
char* writeUtf8(char32_t c, char* dst)
{
    switch (utf8BytesFor(c))
    {
    case 1:
        *dst++ = char(c);
        break;
    case 2:
        *dst++ = char(0xC0 | (c >> 6));
        *dst++ = char(0x80 | (c & 0x3F));
        break;
    case 3:
        *dst++ = char(0xE0 | (c >> 12));
        *dst++ = char(0x80 | ((c >> 6) & 0x3F));
        *dst++ = char(0x80 | (c & 0x3F));
        break;
    case 4:
        *dst++ = char(0xF0 | (c >> 18));
        *dst++ = char(0x80 | ((c >> 12) & 0x3F));
        *dst++ = char(0x80 | ((c >> 6) & 0x3F));
        *dst++ = char(0x80 | (c & 0x3F));
        break;
    default:
        break;
    }
    return dst;
}

// One code point at src[index]: the sequence length from the leading one bits of the lead byte (a byte
// that cannot lead stands for itself); continuation bits taken as they are. 0 when the sequence runs
// past srcLen.
size_t decodeUtf8(const uint8_t* src, size_t srcLen, size_t index, char32_t* out)
{
    const uint8_t lead = src[index];
    size_t length;
    char32_t value;
    // Leads outside 0xC0 to 0xF7, stray continuation bytes among them, give their own value and
    // length 1, so a loop over damaged text still moves forward.
    if (lead < 0xC0 || lead >= 0xF8)
    {
        *out = lead;
        return 1;
    }
    if (lead < 0xE0)
    {
        length = 2;
        value = lead & 0x1F;
    }
    else if (lead < 0xF0)
    {
        length = 3;
        value = lead & 0x0F;
    }
    else
    {
        length = 4;
        value = lead & 0x07;
    }
    if (length > srcLen - index)
        return 0;
    // Each turn shifts in six bits: C3 A9 starts with 0x03 and ends as 0x03 << 6 | 0x29 = 0xE9.
    for (size_t i = 1; i < length; ++i)
        value = (value << 6) | (src[index + i] & 0x3F);
    *out = value;
    return length;
}

// The UTF-16 decoders' reading: the length from the high nibble of the lead byte.
size_t decodeUtf8ByNibble(const uint8_t* src, size_t srcLen, size_t index, char32_t* out)
{
    // Unlike in decodeUtf8, leads 0xF8 to 0xFF count as four bytes here, so the two readings of
    // malformed text can differ in both length and value. A lead of 0xE2 has nibble 0xE and takes
    // three bytes.
    static const uint8_t kLengths[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
    const uint8_t lead = src[index];
    const size_t length = kLengths[lead >> 4];
    if (length > srcLen - index)
        return 0;
    char32_t value;
    switch (length)
    {
    case 1:
        value = lead;
        break;
    case 2:
        value = char32_t(lead & 0x1F) << 6 | (src[index + 1] & 0x3F);
        break;
    case 3:
        value = char32_t(lead & 0x0F) << 12 | char32_t(src[index + 1] & 0x3F) << 6 | (src[index + 2] & 0x3F);
        break;
    default:
        // With 3 + 6 + 6 + 6 bits the value can reach 0x1FFFFF; the UTF-16 writers therefore rely
        // on their mask for the upper half of a pair.
        value = char32_t(lead & 0x07) << 18 | char32_t(src[index + 1] & 0x3F) << 12 |
                char32_t(src[index + 2] & 0x3F) << 6 | (src[index + 3] & 0x3F);
        break;
    }
    *out = value;
    return length;
}

// 16-bit units widen to int before the subtraction, so the difference cannot overflow and its sign
// gives the order.
template <typename Unit> int compareUnits(Unit a, Unit b)
{
    return int(a) - int(b);
}
} // namespace

extern "C"
{

    size_t strlen16(const char16_t* s)
    {
        const char16_t* ss = s;
        while (*ss)
            ++ss;
        return size_t(ss - s);
    }

    size_t strnlen16(const char16_t* s, size_t maxlen)
    {
        size_t n = 0;
        while (n < maxlen && s[n])
            ++n;
        return n;
    }

    size_t strlen32(const char32_t* s)
    {
        const char32_t* ss = s;
        while (*ss)
            ++ss;
        return size_t(ss - s);
    }

    size_t strnlen32(const char32_t* s, size_t maxlen)
    {
        size_t n = 0;
        while (n < maxlen && s[n])
            ++n;
        return n;
    }

    char16_t* strcpy16(char16_t* dst, const char16_t* src)
    {
        char16_t* q = dst;
        while ((*q++ = *src++) != 0)
        {
        }
        return dst;
    }

    char16_t* strncpy16(char16_t* dst, const char16_t* src, size_t n)
    {
        size_t i = 0;
        while (i < n)
        {
            const char16_t c = src[i];
            dst[i++] = c;
            if (c == 0)
                break;
        }
        // After a copied zero, i already points one further: "ab" with n = 5 sets dst[0] to dst[2]
        // in the loop and dst[3] here. With n = 2 the loop copies no zero and this line ends the
        // text.
        dst[i] = 0;
        return dst;
    }

    int strcmp16(const char16_t* s1, const char16_t* s2)
    {
        char16_t c1, c2;
        do
        {
            c1 = *s1++;
            c2 = *s2++;
            // A shorter text meets the other one's unit with its zero, so "ab" against "abc" gives
            // 0 - 99 = -99; the loop ends on a zero in both.
            if (c1 != c2)
                return compareUnits(c1, c2);
        } while (c1);
        return 0;
    }

    int strncmp16(const char16_t* s1, const char16_t* s2, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (s1[i] != s2[i])
                return compareUnits(s1[i], s2[i]);
            // Equal zeros end the comparison, so nothing behind either terminator is read.
            if (s1[i] == 0)
                break;
        }
        return 0;
    }

    int strzcmp16(const char16_t* s1, size_t n1, const char16_t* s2, size_t n2)
    {
        const size_t n = n1 < n2 ? n1 : n2;
        for (size_t i = 0; i < n; ++i)
            if (s1[i] != s2[i])
                return compareUnits(s1[i], s2[i]);
        if (n1 < n2)
            return -int(s2[n]);
        if (n1 > n2)
            return int(s1[n]);
        return 0;
    }

    int strzcmp16_h_n(const char16_t* s1H, size_t n1, const char16_t* s2N, size_t n2)
    {
        // Swaps the two bytes: on a little-endian machine 00 41 loads as 0x4100 and becomes
        // 0x0041. Comparing before the swap would order by the low byte first.
        auto host = [](char16_t c) { return char16_t((c >> 8) | (c << 8)); };
        const size_t n = n1 < n2 ? n1 : n2;
        for (size_t i = 0; i < n; ++i)
        {
            const char16_t c2 = host(s2N[i]);
            if (s1H[i] != c2)
                return compareUnits(s1H[i], c2);
        }
        if (n1 < n2)
            return -int(host(s2N[n]));
        if (n1 > n2)
            return int(s1H[n]);
        return 0;
    }

    ssize_t utf32_to_utf8_length(const char32_t* src, size_t src_len)
    {
        if (src == nullptr || src_len == 0)
            return -1;
        size_t total = 0;
        for (size_t i = 0; i < src_len; ++i)
            total += utf8BytesFor(src[i]);
        return ssize_t(total);
    }

    void utf32_to_utf8(const char32_t* src, size_t src_len, char* dst)
    {
        // An empty source returns before the terminator is written, so dst keeps its old content.
        if (src == nullptr || src_len == 0 || dst == nullptr)
            return;
        for (size_t i = 0; i < src_len; ++i)
            dst = writeUtf8(src[i], dst);
        *dst = '\0';
    }

    int32_t utf32_from_utf8_at(const char* src, size_t src_len, size_t index, size_t* next_index)
    {
        if (src == nullptr || index >= src_len)
            return -1;
        char32_t c = 0;
        const size_t length = decodeUtf8(reinterpret_cast<const uint8_t*>(src), src_len, index, &c);
        if (length == 0)
            return -1;
        if (next_index)
            *next_index = index + length;
        // decodeUtf8 yields at most 0x1FFFFF, so a code point cannot be taken for the -1 of a
        // failure.
        return int32_t(c);
    }

    ssize_t utf16_to_utf8_length(const char16_t* src, size_t src_len)
    {
        if (src == nullptr || src_len == 0)
            return -1;
        size_t total = 0;
        for (size_t i = 0; i < src_len; ++i)
        {
            const char16_t c = src[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < src_len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF)
            {
                total += 4;
                ++i;
            }
            else
            {
                total += utf8BytesFor(c);
            }
        }
        return ssize_t(total);
    }

    void utf16_to_utf8(const char16_t* src, size_t src_len, char* dst)
    {
        if (src == nullptr || src_len == 0 || dst == nullptr)
            return;
        for (size_t i = 0; i < src_len; ++i)
        {
            const char16_t c = src[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < src_len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF)
            {
                // Each half carries ten bits of the part above 0x10000: D83D DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600.
                const char32_t pair =
                    0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(src[i + 1]) - 0xDC00);
                dst = writeUtf8(pair, dst);
                ++i;
            }
            else
            {
                dst = writeUtf8(c, dst);
            }
        }
        *dst = '\0';
    }

    ssize_t utf8_length(const char* src)
    {
        if (src == nullptr)
            return -1;
        const uint8_t* cur = reinterpret_cast<const uint8_t*>(src);
        size_t total = 0;
        while (*cur)
        {
            const uint8_t lead = *cur;
            if (lead < 0x80)
            {
                ++cur;
                ++total;
                continue;
            }
            if ((lead & 0xC0) == 0x80)
                return -1;
            size_t length = 1;
            // Counts the one bits that follow the top bit: 0xE2 is 1110 0010, so length becomes 3
            // and the value mask below 0x7F >> 3 = 0x0F. For 0xFF the mask runs out at 0 and
            // length 8 is refused.
            for (uint8_t mask = 0x40; lead & mask; mask >>= 1)
                ++length;
            if (length > 4)
                return -1;
            char32_t value = lead & (0x7F >> length);
            for (size_t i = 1; i < length; ++i)
            {
                if ((cur[i] & 0xC0) != 0x80) // the zero terminator included
                    return -1;
                value = (value << 6) | (cur[i] & 0x3F);
            }
            if (value > 0x10FFFF)
                return -1;
            cur += length;
            total += length;
        }
        return ssize_t(total);
    }

    size_t utf8_to_utf32_length(const char* src, size_t src_len)
    {
        if (src == nullptr || src_len == 0)
            return 0;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
        size_t count = 0;
        for (size_t i = 0; i < src_len;)
        {
            char32_t c;
            const size_t length = decodeUtf8(bytes, src_len, i, &c);
            // A cut sequence ends the count without an error, at the place where utf8_to_utf32
            // stops writing.
            if (length == 0)
                break;
            i += length;
            ++count;
        }
        return count;
    }

    void utf8_to_utf32(const char* src, size_t src_len, char32_t* dst)
    {
        if (src == nullptr || src_len == 0 || dst == nullptr)
            return;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
        for (size_t i = 0; i < src_len;)
        {
            char32_t c;
            const size_t length = decodeUtf8(bytes, src_len, i, &c);
            if (length == 0)
                break;
            *dst++ = c;
            i += length;
        }
        *dst = 0;
    }

    ssize_t utf8_to_utf16_length(const uint8_t* src, size_t srcLen)
    {
        if (src == nullptr)
            return 0;
        size_t units = 0;
        for (size_t i = 0; i < srcLen;)
        {
            char32_t c;
            const size_t length = decodeUtf8ByNibble(src, srcLen, i, &c);
            // Returns -1 rather than the units so far: sizing reports the cut sequence, while the
            // writers below keep what precedes it.
            if (length == 0)
                return -1;
            units += c > 0xFFFF ? 2 : 1;
            i += length;
        }
        return ssize_t(units);
    }

    char16_t* utf8_to_utf16_no_null_terminator(const uint8_t* src, size_t srcLen, char16_t* dst)
    {
        if (src == nullptr || dst == nullptr)
            return dst;
        for (size_t i = 0; i < srcLen;)
        {
            char32_t c;
            const size_t length = decodeUtf8ByNibble(src, srcLen, i, &c);
            if (length == 0)
                break;
            if (c > 0xFFFF)
            {
                // The rest is 20 bits, ten for each half: 0x1F600 leaves 0xF600, whose parts 0x3D
                // and 0x200 give D83D DE00. The 0x3FF mask keeps the first unit an upper half even
                // for values above 0x10FFFF.
                c -= 0x10000;
                *dst++ = char16_t(0xD800 + ((c >> 10) & 0x3FF));
                *dst++ = char16_t(0xDC00 + (c & 0x3FF));
            }
            else
            {
                *dst++ = char16_t(c);
            }
            i += length;
        }
        return dst;
    }

    void utf8_to_utf16(const uint8_t* src, size_t srcLen, char16_t* dst)
    {
        if (dst == nullptr)
            return;
        // A null or empty source returns dst itself, so the terminator lands in dst[0].
        char16_t* end = utf8_to_utf16_no_null_terminator(src, srcLen, dst);
        *end = 0;
    }

    char16_t* utf8_to_utf16_n(const uint8_t* src, size_t srcLen, char16_t* dst, size_t dstLen)
    {
        if (src == nullptr || dst == nullptr)
            return dst;
        char16_t* const end = dst + dstLen;
        for (size_t i = 0; i < srcLen && dst < end;)
        {
            char32_t c;
            const size_t length = decodeUtf8ByNibble(src, srcLen, i, &c);
            if (length == 0)
                break;
            if (c > 0xFFFF)
            {
                // Breaking here leaves the last unit unwritten instead of ending on half a pair,
                // and the returned pointer then lies below dst + dstLen.
                if (end - dst < 2)
                    break;
                c -= 0x10000;
                *dst++ = char16_t(0xD800 + ((c >> 10) & 0x3FF));
                *dst++ = char16_t(0xDC00 + (c & 0x3FF));
            }
            else
            {
                *dst++ = char16_t(c);
            }
            i += length;
        }
        return dst;
    }
}
