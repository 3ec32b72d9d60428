// SHA-1 (FIPS 180-4) as plain C functions, exported for applications; nothing in the library calls it.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>

extern "C"
{

    typedef struct
    {
        uint32_t State[5];
        uint32_t Count[2];  // message length in bits, low word first
        uint8_t Buffer[64]; // bytes of an incomplete block
    } Sha1Ctx;

    static_assert(sizeof(Sha1Ctx) == 92, "five chaining words, the bit count and one block");

#define SHA1_HASH_SIZE 20

    ZELKIO_EXPORT void Sha1Initialise(Sha1Ctx* Context);
    ZELKIO_EXPORT void Sha1Update(Sha1Ctx* Context, const void* Buffer, uint32_t BufferSize);
    ZELKIO_EXPORT void Sha1Finalise(Sha1Ctx* Context, uint8_t Digest[SHA1_HASH_SIZE]);
    // One-shot digest.
    ZELKIO_EXPORT void sha1(const void* data, size_t length, uint8_t digest[SHA1_HASH_SIZE]);
}
