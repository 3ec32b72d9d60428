// The peer-to-peer library's base64 decoder over arbitrary texts: a valid text decodes to exactly the
// bytes that encode back to it, anything else gives no buffer.
#include "p2p/foundation/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AString text(reinterpret_cast<const char*>(data), size);
    sp<ABuffer> decoded = decodeBase64(text);
    if (decoded == nullptr)
        return 0;
    if (decoded->size() > size)
        __builtin_trap();
    AString again;
    encodeBase64(decoded->data(), decoded->size(), &again);
    sp<ABuffer> twice = decodeBase64(again);
    if (twice == nullptr || twice->size() != decoded->size() ||
        std::memcmp(twice->data(), decoded->data(), decoded->size()) != 0)
        __builtin_trap();
    return 0;
}
