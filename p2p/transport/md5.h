// MD5 digest of libzelkio; the SCT listener derives its handshake cookie from it.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>

extern "C"
{

    // Bit count (low word first), the chaining words A, B, C, D and the block being filled.
    struct Morlen_md5_state
    {
        uint32_t count[2];
        uint32_t abcd[4];
        uint8_t buf[64];
    };
    static_assert(sizeof(Morlen_md5_state) == 88);

    ZELKIO_EXPORT void Morlen_md5_init(Morlen_md5_state* pms);
    ZELKIO_EXPORT void Morlen_md5_append(Morlen_md5_state* pms, const uint8_t* data, int nbytes);
    ZELKIO_EXPORT void Morlen_md5_finish(Morlen_md5_state* pms, uint8_t digest[16]);
    ZELKIO_EXPORT void Morlen_md5_process(Morlen_md5_state* pms, const uint8_t* data /*[64]*/);
}
