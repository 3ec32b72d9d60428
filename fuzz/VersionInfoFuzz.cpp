// The device's version text turned into a readable version and date: whatever the text and the size of
// the output, nothing is written past the output's end and a success leaves a terminated text.
#include "p2p/service/ZelkLoginHelper.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int outSize = data[0] % 48;
    std::vector<char> version(data + 1, data + size);
    version.push_back('\0');
    // Exactly outSize bytes on the heap: a write past them is caught.
    char* out = outSize > 0 ? static_cast<char*>(std::malloc(size_t(outSize))) : nullptr;
    const int r = tarvik::ZelkLoginHelper::getVersionInfo(version.data(), 0, out, outSize);
    if (r == 0 && (out == nullptr || strnlen(out, size_t(outSize)) >= size_t(outSize)))
        std::abort();
    std::free(out);
    return 0;
}
