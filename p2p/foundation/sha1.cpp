/*
 * Computes SHA-1 digests over data fed in pieces of any size. The context holds the chaining
 * words, the message length in bits and the bytes of an unfinished block; update compresses each
 * block as it fills, and finalise adds the padding through update itself. Initialise must come
 * first, and again before a context is reused after finalise.
 */
#include "sha1.h"

#include <cstdlib>
#include <cstring>

namespace
{
// bits must be 1 to 31, since a shift by 32 is undefined; the callers here use 1, 5 and 30.
uint32_t rol(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// The compression of one 64-byte block into the chaining words.
void TransformFunction(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    // Words are read high byte first, whatever the byte order of the machine.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
} // namespace

extern "C"
{

    void Sha1Initialise(Sha1Ctx* Context)
    {
        Context->State[0] = 0x67452301;
        Context->State[1] = 0xEFCDAB89;
        Context->State[2] = 0x98BADCFE;
        Context->State[3] = 0x10325476;
        Context->State[4] = 0xC3D2E1F0;
        Context->Count[0] = 0;
        Context->Count[1] = 0;
    }

    void Sha1Update(Sha1Ctx* Context, const void* Buffer, uint32_t BufferSize)
    {
        const uint8_t* data = static_cast<const uint8_t*>(Buffer);
        // The count is in bits, so this is the number of bytes already waiting in Buffer.
        uint32_t j = (Context->Count[0] >> 3) & 63;
        const uint32_t bitsLow = BufferSize << 3;
        // An unsigned sum smaller than what was added has wrapped, which means a carry into the
        // high word.
        if ((Context->Count[0] += bitsLow) < bitsLow)
            ++Context->Count[1];
        // The three bits lost by the shift above belong to the high word: 0x20000000 bytes add 0
        // to the low word and 1 here.
        Context->Count[1] += BufferSize >> 29;

        uint32_t i = 0;
        if (j + BufferSize > 63)
        {
            // With 60 bytes waiting and 70 new ones, 4 complete the first block, 64 are compressed
            // straight from the input, and the last 2 are kept.
            i = 64 - j;
            std::memcpy(&Context->Buffer[j], data, i);
            TransformFunction(Context->State, Context->Buffer);
            for (; i + 63 < BufferSize; i += 64)
                TransformFunction(Context->State, data + i);
            j = 0;
        }
        if (BufferSize > i)
            std::memcpy(&Context->Buffer[j], data + i, BufferSize - i);
    }

    void Sha1Finalise(Sha1Ctx* Context, uint8_t Digest[SHA1_HASH_SIZE])
    {
        uint8_t finalCount[8];
        // The length is taken before padding, because the padding calls to Sha1Update change
        // Count.
        for (int i = 0; i < 8; ++i)
            finalCount[i] = uint8_t(Context->Count[i >= 4 ? 0 : 1] >> ((3 - (i & 3)) * 8));
        const uint8_t one = 0x80, zero = 0x00;
        Sha1Update(Context, &one, 1);
        // Zeros run up to bit 448 of a block, leaving 8 bytes for the length. A 3-byte message
        // stands at 32 bits after the 0x80 byte and takes 52 zeros.
        while ((Context->Count[0] & 504) != 448)
            Sha1Update(Context, &zero, 1);
        Sha1Update(Context, finalCount, 8);
        for (int i = 0; i < SHA1_HASH_SIZE; ++i)
            Digest[i] = uint8_t(Context->State[i >> 2] >> ((3 - (i & 3)) * 8));
    }

    void sha1(const void* data, size_t length, uint8_t digest[SHA1_HASH_SIZE])
    {
        Sha1Ctx context;
        Sha1Initialise(&context);
        // Hashed piecewise, so that lengths beyond 32 bits are counted in full.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        while (length > 0)
        {
            // The piece size is a multiple of 64, so no bytes wait in Buffer between full pieces.
            const uint32_t piece = length > 0x10000000 ? 0x10000000 : uint32_t(length);
            Sha1Update(&context, bytes, piece);
            bytes += piece;
            length -= piece;
        }
        Sha1Finalise(&context, digest);
    }
}
