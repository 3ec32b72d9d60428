// What the cloud server sends to its client: the input is cut into reads of sizes taken from the input
// itself and fed to the client's receive path, with a few token requests waiting for their answer.
#include "p2p/service/ZelkCloudSvrHandler.h"

#include <algorithm>
#include <cstring>

using namespace tarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No environment: completions are stored in the requests, never run.
    sp<ZelkCloudSvrHandler> cloud = new ZelkCloudSvrHandler(sp<MyUsageEnvironment>(), nullptr, 97);
    for (uint32_t id = 1; id <= 3; ++id)
    {
        sp<AliCloudTask> request = new AliCloudTask("comid", "FUZZGID");
        request->setReqid(id);
        cloud->putSentForTest(request);
    }
    size_t at = 0;
    while (at < size)
    {
        const size_t piece = std::min<size_t>(size - at - 1, data[at]);
        ++at;
        const uint8_t* bytes = data + at;
        size_t left = piece;
        while (left > 0)
        {
            if (cloud->getFreeSize() == 0)
                cloud->resetDataBuffer();
            const size_t n = std::min<size_t>(left, cloud->getFreeSize());
            std::memcpy(cloud->getFreeBuffer(), bytes, n);
            cloud->handleDataBytes(int(n));
            bytes += n;
            left -= n;
        }
        at += piece;
    }
    return 0;
}
