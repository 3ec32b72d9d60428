// HMAC with SHA-1 (RFC 2104) as plain C functions, exported for applications.
#pragma once

#include "p2p/foundation/sha1.h"

extern "C"
{

    typedef struct
    {
        Sha1Ctx inner;
        Sha1Ctx outer;
        Sha1Ctx savedInner; // right after the pad blocks were hashed, for hmac_sha1_reinit
        Sha1Ctx savedOuter;
        uint8_t innerPad[64];
        uint8_t outerPad[64];
    } HmacSha1Ctx;

    static_assert(sizeof(HmacSha1Ctx) == 496, "four SHA-1 contexts and two pad blocks");

    ZELKIO_EXPORT void hmac_sha1_init(HmacSha1Ctx* ctx, const uint8_t* key, uint32_t keyLength);
    // Back to the state right after init, to authenticate another message with the same key.
    ZELKIO_EXPORT void hmac_sha1_reinit(HmacSha1Ctx* ctx);
    ZELKIO_EXPORT void hmac_sha1_update(HmacSha1Ctx* ctx, const uint8_t* data, uint32_t length);
    // The first outputLength bytes (at most 20) of the tag.
    ZELKIO_EXPORT void hmac_sha1_final(HmacSha1Ctx* ctx, uint8_t* output, uint32_t outputLength);
    ZELKIO_EXPORT void hmac_sha1(const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                 uint32_t dataLength, uint8_t* output, uint32_t outputLength);
}
