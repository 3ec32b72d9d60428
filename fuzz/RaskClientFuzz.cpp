// What a Rask server sends to its client: the input is cut into reads of sizes taken from the input
// itself and fed to the client's receive path, with connection-information and forward queries of a
// few devices waiting for their answer.
#include "P2pFuzz.h"

#include "p2p/service/DeviceTask.h"
#include "p2p/service/RaskSvrHandler.h"
#include "p2p/service/ZelkService.h"

using namespace tarvik;

namespace
{
ZelkService* service()
{
    static sp<ZelkService> s = ZelkService::Create(nullptr);
    return s.get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sp<RaskSvrHandler> rask = new RaskSvrHandler(service(), 98);
    sp<ZelkDevice> device = ZelkDevice::Create("FUZZGID");
    sp<RaskSvrInfo> info = new RaskSvrInfo();
    info->setRaskSvrAddr("127.0.0.1", 1);
    device->setRaskSvrInfo(true, info);
    const uint16_t types[] = {0, rask::kReqForward, rask::kReqConnInfoUdp};
    for (uint16_t type : types)
    {
        sp<DeviceTask> task = new DeviceTask(TASK_TYPE_NONE, device, 1);
        task->setReqType(type);
        rask->putSentForTest(task);
    }
    rask->putSentForTest(new DeviceTask(TASK_TYPE_NONE, ZelkDevice::Create("G2"), 2));
    P2pFuzz::FeedPieces(*rask, data, size);
    return 0;
}
