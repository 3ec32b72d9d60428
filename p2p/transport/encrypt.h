// RC4 and base64 helpers of libzelkio: the load-balancer client enciphers its requests with RC4; the
// RC4-plus-base64 pair is offered to outside callers.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>

extern "C"
{

    struct rc4_state
    {
        uint8_t perm[256];
        uint8_t index1; // x
        uint8_t index2; // y
    };
    static_assert(sizeof(rc4_state) == 258);

    // Capacity of the work buffers of the RC4-plus-base64 pair; longer input is refused.
    enum
    {
        RC4_BASE64_WORK_BYTES = 1024
    };

    ZELKIO_EXPORT void rc4_init(rc4_state* state, const uint8_t* key, int keylen);
    // Restarts the two indices on every call; a fresh state per message gives standard RC4.
    ZELKIO_EXPORT void rc4_crypt(rc4_state* state, const uint8_t* input, uint8_t* output, int buflen);
    ZELKIO_EXPORT void swap_bytes(uint8_t* a, uint8_t* b);

    ZELKIO_EXPORT int base64_index(char c);
    // Writes the text and its terminating zero; returns the text length.
    ZELKIO_EXPORT int base64_enc(const uint8_t* src, char* dst, int srclen);
    // Returns the decoded length (a zero byte is written behind it), or -1 for text that is not base64;
    // nothing is written then.
    ZELKIO_EXPORT int base64_dec(const char* src, uint8_t* dst);

    // RC4 then base64 of len bytes (at most RC4_BASE64_WORK_BYTES); returns the text length or -1.
    ZELKIO_EXPORT int rc4_base64_encrypt(rc4_state* state, const uint8_t* data, char* output, int len);
    // base64 then RC4 of the bytes before the first zero byte; returns their count or -1 when the text
    // is not base64 or decodes to more than fits the work buffer with its terminator.
    ZELKIO_EXPORT int base64_rc4_decrypt(rc4_state* state, const char* text, uint8_t* output);
}
