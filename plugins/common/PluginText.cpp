/*
 * Converts device text between GBK and UTF-8 or UTF-16, fits text into fixed fields and packs
 * dotted addresses into four bytes. The two buffer converters walk the text one character at a
 * time with a single UTF-16 unit as the pivot: AnsiToUtf8 goes through iconv and then Utf8Encode,
 * Utf8ToAnsi through Utf8Decode and then iconv, and both write through Append. ASCII bypasses
 * iconv. A character that iconv refuses becomes '?' there, whereas Utf8ToUnicode converts the
 * string as a whole and throws.
 */
#include "PluginText.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace PluginText
{
namespace
{

// One converter per thread and direction: iconv descriptors carry state and are not shared.
class Converter
{
public:
    // iconv_open reports failure as the value -1, not as null, so a failed converter still exists
    // as an object; callers check Valid() before Convert().
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts exactly `inLen` bytes; returns false with errno set when iconv refuses.
    bool Convert(const char* in, size_t inLen, char* out, size_t outCap, size_t* outLen)
    {
        // Puts the descriptor back into its initial state, so a previous call that failed midway
        // cannot influence this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        size_t inLeft = inLen, outLeft = outCap;
        const size_t r = iconv(m_cd, &src, &inLeft, &dst, &outLeft);
        *outLen = outCap - outLeft;
        // iconv returns the number of irreversible conversions, so zero and positive values both
        // mean success.
        return r != static_cast<size_t>(-1) && inLeft == 0;
    }

private:
    iconv_t m_cd;
};

Converter& GbkToUtf16()
{
    // Naming the byte order keeps a byte order mark out of the result and puts the low byte first,
    // which is how the callers assemble their units.
    thread_local Converter c("UTF-16LE", "GBK");
    return c;
}

Converter& Utf16ToGbk()
{
    thread_local Converter c("GBK", "UTF-16LE");
    return c;
}

Converter& Utf8ToUtf16()
{
    thread_local Converter c("UTF-16LE", "UTF-8");
    return c;
}

// Appends `n` bytes when they fit with room for the terminator; a character never goes in half.
bool Append(char* out, size_t outSize, size_t* pos, const void* bytes, size_t n)
{
    // The extra 1 reserves the terminator: with outSize 4, three bytes fit at position 0 (0+3+1 =
    // 4) but not at position 1. This keeps *pos below outSize, so the callers' final out[pos] = 0
    // stays in bounds.
    if (*pos + n + 1 > outSize)
        return false;
    memcpy(out + *pos, bytes, n);
    *pos += n;
    return true;
}

} // namespace

// The value's bits are spread over one, two or three bytes, six bits in each continuation byte.
// 0x4E2D takes the last branch: 0xE0|4, 0x80|0x38, 0x80|0x2D, that is E4 B8 AD.
int Utf8Encode(uint16_t unit, unsigned char* out)
{
    if (unit == 0)
        return -1;
    if (unit < 0x80)
    {
        out[0] = static_cast<unsigned char>(unit);
        return 1;
    }
    if (unit < 0x800)
    {
        out[0] = static_cast<unsigned char>(0xC0 | ((unit >> 6) & 0x1F));
        out[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | ((unit >> 12) & 0x0F));
    out[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    return 3;
}

// The lead byte sets the length and supplies the top bits; each following byte adds six more. E4
// B8 AD starts with 4, becomes 0x138, then 0x4E2D, and returns 3. With no bytes available the
// result is 0, which Utf8ToAnsi treats as the end, as it does -1.
int Utf8Decode(const unsigned char* in, size_t avail, uint16_t* unit)
{
    if (!in)
        return -1;
    *unit = 0;
    if (avail == 0)
        return 0;
    const unsigned char lead = in[0];
    int len;
    uint32_t value;
    if (lead < 0x80)
    {
        len = 1;
        value = lead;
    }
    else if (lead >= 0xC0 && lead <= 0xDF)
    {
        len = 2;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        len = 3;
        value = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF7)
    {
        len = 4;
        value = lead & 0x07;
    }
    else if (lead >= 0xF8 && lead <= 0xFB)
    {
        len = 5;
        value = lead & 0x03;
    }
    else if (lead == 0xFC || lead == 0xFD)
    {
        len = 6;
        value = lead & 0x01;
    }
    else
    {
        // Continuation bytes 0x80 to 0xBF and the values 0xFE and 0xFF cannot start a sequence.
        // The marker 8 cannot be confused with a length, since the longest is 6.
        return 8;
    }
    int i = 1;
    for (; i < len; ++i)
    {
        if (static_cast<size_t>(i) >= avail || in[i] == 0)
            break; // the text ends inside the sequence: never read past it
        value = (value << 6) | (in[i] & 0x3F);
    }
    *unit = static_cast<uint16_t>(value & 0xFFFF);
    return i;
}

// The output is cleared before the input is read, so `in` must not overlap `out`. When the output
// is full the loop stops at the last whole character, and the return value does not tell a cut
// text from a complete one.
size_t AnsiToUtf8(const char* in, size_t inSize, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    memset(out, 0, outSize);
    if (!in)
        return 0;
    size_t pos = 0;
    Converter& conv = GbkToUtf16();
    for (size_t i = 0; i < inSize && in[i] != 0;)
    {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80)
        {
            if (!Append(out, outSize, &pos, &in[i], 1))
                break;
            ++i;
            continue;
        }
        if (i + 1 >= inSize || in[i + 1] == 0)
            break; // a lead byte without its second byte at the end of the text
        char utf16[4];
        size_t got = 0;
        // The '?' stands unless iconv yields exactly one UTF-16 unit (two bytes). Either way both
        // input bytes are consumed below.
        uint16_t unit = '?';
        if (conv.Valid() && conv.Convert(&in[i], 2, utf16, sizeof utf16, &got) && got == 2)
            unit = static_cast<uint16_t>(static_cast<unsigned char>(utf16[0]) |
                                         (static_cast<unsigned char>(utf16[1]) << 8));
        unsigned char enc[3];
        const int n = Utf8Encode(unit, enc);
        if (n > 0 && !Append(out, outSize, &pos, enc, static_cast<size_t>(n)))
            break;
        i += 2;
    }
    out[pos] = 0;
    return pos;
}

// Works on one decoded unit at a time and shares AnsiToUtf8's rules: the output is cleared first,
// so the buffers must not overlap, and a full buffer ends the text at a whole character.
size_t Utf8ToAnsi(const char* in, size_t inSize, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    memset(out, 0, outSize);
    if (!in)
        return 0;
    size_t pos = 0;
    Converter& conv = Utf16ToGbk();
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    for (size_t i = 0; i < inSize && p[i] != 0;)
    {
        uint16_t unit = 0;
        const int len = Utf8Decode(p + i, inSize - i, &unit);
        if (len <= 0)
            break;
        // This test must come before `i` is advanced by `len`, because 8 is a marker and not a
        // number of bytes to skip.
        if (len == 8)
        {
            ++i; // invalid lead byte: skipped
            continue;
        }
        i += static_cast<size_t>(len);
        if (unit == 0)
            continue;
        if (unit < 0x80)
        {
            const char c = static_cast<char>(unit);
            if (!Append(out, outSize, &pos, &c, 1))
                break;
            continue;
        }
        // Low byte first, to match the converter's UTF-16LE input whatever the machine's own byte
        // order.
        const char utf16[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char gbk[4];
        size_t got = 0;
        if (!conv.Valid() || !conv.Convert(utf16, 2, gbk, sizeof gbk, &got) || got == 0)
        {
            gbk[0] = '?';
            got = 1;
        }
        if (!Append(out, outSize, &pos, gbk, got))
            break;
    }
    out[pos] = 0;
    return pos;
}

// Unlike the buffer converters this one does not stop at a zero character: the string's full size
// is converted. An empty string returns before the converter is looked at, so it never throws for
// lack of one.
std::u16string Utf8ToUnicode(const std::string& utf8)
{
    std::u16string result;
    if (utf8.empty())
        return result;
    Converter& conv = Utf8ToUtf16();
    if (!conv.Valid())
        throw std::runtime_error("Error in conversion.");
    // Two output bytes per input byte is the worst case: ASCII grows from 1 byte to 2, a
    // three-byte character shrinks to 2, and a four-byte one stays at 4 as a surrogate pair.
    std::string buffer(utf8.size() * 2 + 2, '\0');
    size_t got = 0;
    if (!conv.Convert(utf8.data(), utf8.size(), buffer.data(), buffer.size(), &got))
    {
        // EILSEQ means a malformed sequence, EINVAL one cut off at the end of the string.
        if (errno == EILSEQ || errno == EINVAL)
            throw std::runtime_error("Invalid UTF-8 sequence.");
        throw std::runtime_error("Error in conversion.");
    }
    result.resize(got / 2);
    for (size_t i = 0; i < got / 2; ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * i]) |
                                          (static_cast<unsigned char>(buffer[2 * i + 1]) << 8));
    return result;
}

// Each unit is converted alone, so a surrogate pair is refused twice and comes out as two '?'. The
// text ends at the first zero unit, even if the string is longer.
std::string UnicodeToAnsi(const std::u16string& text)
{
    std::string out;
    Converter& conv = Utf16ToGbk();
    for (char16_t u : text)
    {
        if (u == 0)
            break;
        if (u < 0x80)
        {
            out.push_back(static_cast<char>(u));
            continue;
        }
        const char utf16[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        char gbk[4];
        size_t got = 0;
        if (conv.Valid() && conv.Convert(utf16, 2, gbk, sizeof gbk, &got) && got > 0)
            out.append(gbk, got);
        else
            out.push_back('?');
    }
    return out;
}

// The terminator comes from the clearing, since at most size - 1 bytes are copied afterwards.
// `text` must not point into `field`, which is wiped first.
void CopyText(char* field, size_t size, const char* text)
{
    if (!field || size == 0)
        return;
    memset(field, 0, size);
    if (!text)
        return;
    size_t n = strnlen(text, size - 1);
    // Only a text that goes on past the limit is trimmed. With size 4 and the bytes 61 62 C3 A9, n
    // starts at 3; text[3] is a continuation byte, so n drops to 2, where the lead byte C3 stops
    // the loop, and "ab" is copied.
    if (n == size - 1 && text[n] != 0)
    {
        // Cut before a UTF-8 character that does not fit whole.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(field, text, n);
}

// Reads up to three digits per part and then jumps to just behind the next dot. A part without
// digits counts as 0, and a result of 0 can mean null, a missing dot or the address 0.0.0.0.
uint32_t IpStringToUint(const char* text)
{
    if (!text)
        return 0;
    unsigned char bytes[4] = {};
    const char* p = text;
    for (int part = 0; part < 4; ++part)
    {
        const char* dot = nullptr;
        if (part < 3)
        {
            dot = strchr(p, '.');
            if (!dot)
                return 0;
        }
        int value = 0;
        for (int i = 0; i < 3 && p[i] >= '0' && p[i] <= '9'; ++i)
            value = value * 10 + (p[i] - '0');
        bytes[part] = static_cast<unsigned char>(value & 0xFF);
        if (dot)
            p = dot + 1;
    }
    uint32_t v;
    memcpy(&v, bytes, 4);
    return v;
}

std::string IpUintToString(uint32_t value)
{
    unsigned char b[4];
    memcpy(b, &value, 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

} // namespace PluginText
