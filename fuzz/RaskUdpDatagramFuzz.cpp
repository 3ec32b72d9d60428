// Datagrams on the punch socket, as hole punching reads them, from the Rask UDP server's address or
// from the device's: the first byte chooses the sender and whether punching has begun, the rest is one
// datagram after another (each led by its length byte). Every answer is read only as far as it reaches.
#include "p2p/service/PunchHelper.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

using namespace tarvik;

namespace
{
struct Owner : PunchOwner
{
    void onUdpSvrResponse(const char*, int) override {}
    void onPunchResponse(const char*, int, const sp<Connection1>&, const char*, uint16_t) override {}
};

sockaddr_in endpoint(const char* address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A stopped environment: nothing is queued, timers are set on this thread's scheduler.
    static sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    static Owner owner;
    sp<ZelkDevice> device = ZelkDevice::Create("FUZZGID");
    sp<RaskSvrInfo> info = new RaskSvrInfo();
    // Port 9 of the loopback: the queries go nowhere.
    info->setRaskUDPAddr("127.0.0.1", 9);
    device->setRaskSvrInfo(true, info);
    sp<PunchHelper> punch = new PunchHelper(env, nullptr, &owner, 1);
    if (punch->start(device) != 0)
        return 0;
    const uint8_t control = data[0];
    const sockaddr_in server = endpoint("127.0.0.1", 9);
    const sockaddr_in device1 = endpoint("127.0.0.1", 4000);
    size_t at = 1;
    bool punching = false;
    while (at < size)
    {
        const size_t n = std::min<size_t>(size - at - 1, data[at]);
        ++at;
        std::vector<uint8_t> datagram(data + at, data + at + n);
        at += n;
        if (!punching && (control & 1) && at > size / 2)
        {
            punch->punch((control & 2) ? 2 : 1);
            punching = true;
        }
        punch->onDatagram(datagram.data(), int(datagram.size()), (control & 4) ? device1 : server);
    }
    punch->stop();
    return 0;
}
