/*
 * Computes MD5 digests over input that may arrive in pieces. A caller runs init, then append for
 * each piece, then finish; between calls the state struct carries the bit count, the chaining
 * words and a partly filled block. Append sends each full 64-byte block through process, which
 * folds it into the chaining words, and finish pads the message through append itself before
 * writing out the digest.
 */
#include "md5.h"

#include <cstring>

namespace
{
inline uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t loadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Per-step constants: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
} // namespace

extern "C"
{

    void Morlen_md5_init(Morlen_md5_state* pms)
    {
        pms->count[0] = pms->count[1] = 0;
        pms->abcd[0] = 0x67452301;
        pms->abcd[1] = 0xefcdab89;
        pms->abcd[2] = 0x98badcfe;
        pms->abcd[3] = 0x10325476;
        std::memset(pms->buf, 0, sizeof pms->buf);
    }

    void Morlen_md5_process(Morlen_md5_state* pms, const uint8_t* data)
    {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = loadLe32(data + 4 * i); // the block may be unaligned
        uint32_t a = pms->abcd[0], b = pms->abcd[1], c = pms->abcd[2], d = pms->abcd[3];
        for (int i = 0; i < 64; ++i)
        {
            const int round = i / 16;
            uint32_t f;
            int k;
            switch (round)
            {
            case 0:
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                // Each round reads all 16 words in its own order: steps 16, 17 and 18 take words
                // 1, 6 and 11.
                k = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) % 16;
                break;
            }
            // a is overwritten last because the new b still needs its old value; t keeps the old d
            // for it.
            const uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + kT[i] + x[k], kShift[round][i % 4]);
            a = t;
        }
        pms->abcd[0] += a;
        pms->abcd[1] += b;
        pms->abcd[2] += c;
        pms->abcd[3] += d;
    }

    void Morlen_md5_append(Morlen_md5_state* pms, const uint8_t* data, int nbytes)
    {
        if (nbytes <= 0 || !data)
            return;
        const uint8_t* p = data;
        int left = nbytes;
        // Bytes already waiting in buf; this must be read before the count is raised below.
        const int offset = int((pms->count[0] >> 3) & 63);
        const uint32_t nbits = uint32_t(nbytes) << 3;
        // The 64-bit total is kept in two words: the top three bits of nbytes go to the high word,
        // and a low word smaller than what was added means it wrapped, so one is carried.
        pms->count[1] += uint32_t(nbytes) >> 29;
        pms->count[0] += nbits;
        if (pms->count[0] < nbits)
            pms->count[1]++;
        if (offset)
        {
            // With 60 bytes waiting and 10 arriving, 4 complete the block and 6 go on to the code
            // below.
            const int copy = offset + nbytes > 64 ? 64 - offset : nbytes;
            std::memcpy(pms->buf + offset, p, size_t(copy));
            if (offset + copy < 64)
                return;
            p += copy;
            left -= copy;
            Morlen_md5_process(pms, pms->buf);
        }
        for (; left >= 64; p += 64, left -= 64)
            Morlen_md5_process(pms, p);
        if (left)
            std::memcpy(pms->buf, p, size_t(left));
    }

    void Morlen_md5_finish(Morlen_md5_state* pms, uint8_t digest[16])
    {
        static const uint8_t pad[64] = {0x80};
        uint8_t length[8];
        // The length is taken before padding, since append counts the padding bytes too.
        for (int i = 0; i < 8; ++i)
            length[i] = uint8_t(pms->count[i >> 2] >> ((i & 3) << 3));
        // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes: a 3-byte message gets
        // 53, a 56-byte one gets 64.
        Morlen_md5_append(pms, pad, int(((55 - (pms->count[0] >> 3)) & 63) + 1));
        Morlen_md5_append(pms, length, 8);
        for (int i = 0; i < 16; ++i)
            digest[i] = uint8_t(pms->abcd[i >> 2] >> ((i & 3) << 3));
    }
}
