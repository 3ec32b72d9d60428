// What a load-balancing server sends to the LBS client: the input is cut into reads of sizes taken
// from the input itself and fed to the client's receive path, with lookups of a few devices waiting
// for their answer. With LBS_FUZZ_BODIES each piece of the input is a deciphered reply body that the
// harness frames and enciphers with the client's key, so that the reply readers see the input itself.
#include "P2pFuzz.h"

#include "p2p/service/DeviceTask.h"
#include "p2p/service/ZelkLBSHandler.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/ZelkSettings.h"
#include "p2p/transport/encrypt.h"

#include <cstring>
#include <vector>

using namespace tarvik;

namespace
{
const char* const kGids[] = {"FUZZGID", "GID2", "A:B"};

ZelkService* service()
{
    // One service for the whole run; its event loop runs the completions.
    static sp<ZelkService> s = ZelkService::Create(nullptr);
    return s.get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sp<ZelkLBSHandler> lbs = new ZelkLBSHandler(service(), 99);
    for (const char* gid : kGids)
        lbs->putSentForTest(new DeviceTask(TASK_TYPE_NONE, ZelkDevice::Create(gid), 1));
    size_t at = 0;
    while (at + 2 <= size)
    {
        const size_t piece =
            std::min<size_t>(size - at - 2, size_t(data[at]) | size_t(data[at + 1] & 0x07) << 8);
        at += 2;
#ifdef LBS_FUZZ_BODIES
        std::vector<uint8_t> frame(piece + 4);
        const uint32_t length = uint32_t(piece + 4);
        std::memcpy(frame.data(), &length, 4);
        std::memcpy(frame.data() + 4, data + at, piece);
        const String8 key = ZelkSettings::lbsKey();
        rc4_state state;
        rc4_init(&state, reinterpret_cast<const uint8_t*>(key.string()), int(key.length()));
        rc4_crypt(&state, frame.data() + 4, frame.data() + 4, int(piece));
        const uint8_t* bytes = frame.data();
        size_t left = frame.size();
#else
        const uint8_t* bytes = data + at;
        size_t left = piece;
#endif
        P2pFuzz::Feed(*lbs, bytes, left);
        at += piece;
    }
    return 0;
}
