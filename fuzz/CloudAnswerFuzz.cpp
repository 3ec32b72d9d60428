// What the cloud server sends to its client: the input is cut into reads of sizes taken from the input
// itself and fed to the client's receive path, with a few token requests waiting for their answer.
#include "P2pFuzz.h"

#include "p2p/service/ZelkCloudSvrHandler.h"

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
    P2pFuzz::FeedPieces(*cloud, data, size);
    return 0;
}
