/*
 * Converts between base64 text and bytes. Decoding works out the exact output length from the text
 * length and its trailing padding before it reads a character, then collects four 6-bit values at
 * a time into a 24-bit group and writes the group out as bytes. Encoding runs the other way, three
 * bytes to four characters, with the one or two left-over bytes handled after the loop.
 */
#include "base64.h"

namespace tarvik
{

sp<ABuffer> decodeBase64(const AString& s)
{
    const size_t n = s.size();
    if ((n % 4) != 0)
        return nullptr;
    const char* text = s.c_str();
    size_t padding = 0;
    if (n >= 1 && text[n - 1] == '=')
    {
        padding = 1;
        if (n >= 2 && text[n - 2] == '=')
        {
            padding = 2;
            if (n >= 3 && text[n - 3] == '=')
                padding = 3;
        }
    }
    // Four characters carry three bytes, less one for each padding sign: "QQ==" gives 1 * 3 - 2 =
    // 1 byte.
    const size_t outLen = (n / 4) * 3 - padding;
    sp<ABuffer> buffer = new ABuffer(outLen);
    if (buffer->capacity() != outLen)
        return nullptr;
    uint8_t* out = buffer->data();
    size_t j = 0;
    uint32_t accum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const char c = text[i];
        unsigned value;
        if (c >= 'A' && c <= 'Z')
            value = unsigned(c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = 26 + unsigned(c - 'a');
        else if (c >= '0' && c <= '9')
            value = 52 + unsigned(c - '0');
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=' && i >= n - padding)
            value = 0;
        else
            return nullptr;
        accum = (accum << 6) | value;
        if (((i + 1) % 4) == 0)
        {
            // The bound on j drops the bytes that padding stands for: "QQ==" collects 0x410000,
            // and only 0x41 is written.
            for (int k = 2; k >= 0 && j < outLen; --k)
                out[j++] = uint8_t(accum >> (8 * k));
            accum = 0;
        }
    }
    return buffer;
}

namespace
{
char encode6Bit(unsigned x)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return kAlphabet[x & 63];
}
} // namespace

void encodeBase64(const void* _data, size_t size, AString* out)
{
    out->clear();
    const uint8_t* data = static_cast<const uint8_t*>(_data);
    size_t i;
    for (i = 0; i + 3 <= size; i += 3)
    {
        const uint8_t x1 = data[i], x2 = data[i + 1], x3 = data[i + 2];
        out->append(encode6Bit(x1 >> 2));
        out->append(encode6Bit((x1 << 4 | x2 >> 4) & 0x3f));
        out->append(encode6Bit((x2 << 2 | x3 >> 6) & 0x3f));
        out->append(encode6Bit(x3 & 0x3f));
    }
    // The missing low bits are zero: a lone 0x41 splits into 16 and 16, giving "QQ==".
    switch (size - i)
    {
    case 1:
    {
        const uint8_t x1 = data[i];
        out->append(encode6Bit(x1 >> 2));
        out->append(encode6Bit((x1 << 4) & 0x3f));
        out->append("==");
        break;
    }
    case 2:
    {
        const uint8_t x1 = data[i], x2 = data[i + 1];
        out->append(encode6Bit(x1 >> 2));
        out->append(encode6Bit((x1 << 4 | x2 >> 4) & 0x3f));
        out->append(encode6Bit((x2 << 2) & 0x3f));
        out->append('=');
        break;
    }
    default:
        break;
    }
}

} // namespace tarvik
