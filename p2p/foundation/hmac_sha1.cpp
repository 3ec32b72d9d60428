/*
 * Computes keyed digests over a message that may arrive in pieces. Init hashes the key pads into
 * an inner and an outer context, update feeds the message to the inner one only, and final hashes
 * the inner digest into the outer one to get the tag. Final uses up both contexts, so reinit or
 * init must come before the next message.
 */
#include "hmac_sha1.h"

#include <cstring>

extern "C"
{

    void hmac_sha1_init(HmacSha1Ctx* ctx, const uint8_t* key, uint32_t keyLength)
    {
        // Declared outside the branch because key may point at it until the pads are filled.
        uint8_t digest[SHA1_HASH_SIZE];
        if (keyLength > 64)
        {
            Sha1Ctx keyContext;
            Sha1Initialise(&keyContext);
            Sha1Update(&keyContext, key, keyLength);
            Sha1Finalise(&keyContext, digest);
            key = digest;
            keyLength = SHA1_HASH_SIZE;
        }
        // A short key counts as padded with zeros, and 0 ^ 0x36 is 0x36, so only the key's own
        // bytes need changing afterwards.
        std::memset(ctx->innerPad, 0x36, sizeof ctx->innerPad);
        std::memset(ctx->outerPad, 0x5c, sizeof ctx->outerPad);
        for (uint32_t i = 0; i < keyLength; ++i)
        {
            ctx->innerPad[i] = key[i] ^ 0x36;
            ctx->outerPad[i] = key[i] ^ 0x5c;
        }
        Sha1Initialise(&ctx->inner);
        Sha1Update(&ctx->inner, ctx->innerPad, sizeof ctx->innerPad);
        Sha1Initialise(&ctx->outer);
        Sha1Update(&ctx->outer, ctx->outerPad, sizeof ctx->outerPad);
        // Saved so that a reinit need not hash the pads again.
        ctx->savedInner = ctx->inner;
        ctx->savedOuter = ctx->outer;
    }

    void hmac_sha1_reinit(HmacSha1Ctx* ctx)
    {
        ctx->inner = ctx->savedInner;
        ctx->outer = ctx->savedOuter;
    }

    void hmac_sha1_update(HmacSha1Ctx* ctx, const uint8_t* data, uint32_t length)
    {
        Sha1Update(&ctx->inner, data, length);
    }

    void hmac_sha1_final(HmacSha1Ctx* ctx, uint8_t* output, uint32_t outputLength)
    {
        uint8_t innerDigest[SHA1_HASH_SIZE];
        uint8_t tag[SHA1_HASH_SIZE];
        Sha1Finalise(&ctx->inner, innerDigest);
        Sha1Update(&ctx->outer, innerDigest, SHA1_HASH_SIZE);
        Sha1Finalise(&ctx->outer, tag);
        if (outputLength > SHA1_HASH_SIZE)
            outputLength = SHA1_HASH_SIZE;
        std::memcpy(output, tag, outputLength);
    }

    void hmac_sha1(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t dataLength,
                   uint8_t* output, uint32_t outputLength)
    {
        HmacSha1Ctx ctx;
        hmac_sha1_init(&ctx, key, keyLength);
        hmac_sha1_update(&ctx, data, dataLength);
        hmac_sha1_final(&ctx, output, outputLength);
    }
}
