// base64 decoding and the base64-plus-RC4 decipherment of outside text, and the round trip of
// whatever decodes.
#include "p2p/transport/encrypt.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    std::vector<uint8_t> decoded(text.size() / 4 * 3 + 4);
    const int n = base64_dec(text.c_str(), decoded.data());
    if (n >= 0)
    {
        // What decodes encodes to text that decodes to the same bytes (the unused bits of a padded
        // last group are not kept, so the text itself may differ).
        std::vector<char> again(size_t(n) * 4 / 3 + 8);
        base64_enc(decoded.data(), again.data(), n);
        std::vector<uint8_t> twice(size_t(n) + 4);
        if (base64_dec(again.data(), twice.data()) != n ||
            std::memcmp(twice.data(), decoded.data(), size_t(n)) != 0)
            std::abort();
    }
    rc4_state state;
    rc4_init(&state, reinterpret_cast<const uint8_t*>("fuzz-key"), 8);
    std::vector<uint8_t> plain(RC4_BASE64_WORK_BYTES);
    base64_rc4_decrypt(&state, text.c_str(), plain.data());
    return 0;
}
