// CPU per delivered frame of a data channel, as a ratio to a bare socket reader of the same bytes in
// the same run: a simulated device streams the same pre-encoded H.264 (the simulated devices' encoder,
// in key-frame and frame TLVs with frame information) over loopback TCP and over SCT, once to a data
// channel that logs in and hands every frame to its listener, once to a reader that only takes the
// bytes off the socket. CPU is the whole process's (user + system), the sender's share included in both.
#include "p2p/foundation/ALooper.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/SCglobal.h"
#include "platform/simdevice/SimEncoder.h"
#include "platform/zelkpeers/KwmpWire.h"
#include "tests/p2p/service/IgnoringChannelListener.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvik;
using zelkpeers::kwmp::Bytes;

namespace
{
constexpr int kFrames = 250; // ten seconds of video at 25 frames per second, key every 25
constexpr int kRounds = 40;  // the frames are sent this many times
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTimeLimitS = 60;

std::vector<int> g_udpSockets; // closed after the SCT engine stopped

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The device's stream: frame information and the frame, one KWMP packet per frame.
std::vector<Bytes> encodeStream()
{
    simdev::SimEncoder encoder;
    std::vector<Bytes> packets;
    if (!encoder.Open(kWidth, kHeight, 25))
        return packets;
    for (int i = 0; i < kFrames; ++i)
    {
        std::vector<uint8_t> frame;
        bool key = false;
        if (!encoder.EncodeFrame(i, "BENCH", "CH 1", i % 25 == 0, &frame, &key) || frame.empty())
            continue;
        Bytes info(16, 0);
        zelkpeers::wire::putLe32(&info[0], uint32_t(i));
        zelkpeers::wire::putLe32(&info[4], kWidth);
        zelkpeers::wire::putLe32(&info[8], kHeight);
        zelkpeers::wire::putLe32(&info[12], uint32_t(frame.size()));
        packets.push_back(zelkpeers::kwmp::packet(
            {zelkpeers::kwmp::tlv(99, info),
             zelkpeers::kwmp::tlv(key ? 100 : 101, Bytes(frame.begin(), frame.end()))}));
    }
    return packets;
}

Bytes loginAnswer()
{
    Bytes result(4, 0);
    result[0] = 1;
    return zelkpeers::kwmp::packet({zelkpeers::kwmp::tlv(42, result), zelkpeers::kwmp::tlv(70, Bytes(72, 1)),
                                    zelkpeers::kwmp::tlv(203, Bytes(40, 2))});
}

size_t streamBytes(const std::vector<Bytes>& packets)
{
    size_t total = 0;
    for (const Bytes& p : packets)
        total += p.size();
    return total * kRounds;
}

// ---- the two transports, device side and bare reader side ------------------------------------------

struct Transport
{
    virtual ~Transport() = default;
    virtual bool sendAll(const uint8_t* data, size_t size) = 0;
    virtual bool readExactly(uint8_t* out, size_t size) = 0;
};

struct TcpEnd : Transport
{
    int fd = -1;
    ~TcpEnd() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool sendAll(const uint8_t* data, size_t size) override
    {
        while (size > 0)
        {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool readExactly(uint8_t* out, size_t size) override
    {
        while (size > 0)
        {
            const ssize_t n = ::recv(fd, out, size, 0);
            if (n <= 0)
                return false;
            out += n;
            size -= size_t(n);
        }
        return true;
    }
};

struct SctEnd : Transport
{
    int id = 0;
    ~SctEnd() override
    {
        if (id > 0)
            SCTClose(&id);
    }
    bool sendAll(const uint8_t* data, size_t size) override
    {
        while (size > 0)
        {
            const int chunk = int(std::min<size_t>(size, 64 * 1024));
            const int n = SCTSendTimeOut(id, reinterpret_cast<const char*>(data), chunk, 1000);
            if (n < 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool readExactly(uint8_t* out, size_t size) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (size > 0 && std::chrono::steady_clock::now() < end)
        {
            const int n = SCTRecvTimeOut(id, reinterpret_cast<char*>(out), int(size), 200);
            if (n == 0)
                return false;
            if (n > 0)
            {
                out += n;
                size -= size_t(n);
            }
        }
        return size == 0;
    }
};

// A listening end on 127.0.0.1: TCP, or SCT on a UDP socket.
struct Listener
{
    bool sct;
    int socket = -1;
    int sctListener = 0;
    uint16_t port = 0;

    explicit Listener(bool useSct) : sct(useSct)
    {
        socket = ::socket(AF_INET, useSct ? SOCK_DGRAM : SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (useSct)
        {
            sctListener = SCTOpen();
            SCTBind(sctListener, socket);
            SCTListen(sctListener, 4);
        }
        else
            ::listen(socket, 4);
    }
    ~Listener()
    {
        if (sctListener > 0)
        {
            // The SCT engine still sends the shutdown over the UDP socket for a while: it is closed at
            // the end of the program, so that a new socket never takes its number meanwhile.
            SCTClose(&sctListener);
            g_udpSockets.push_back(socket);
        }
        else
            ::close(socket);
    }
    std::unique_ptr<Transport> accept()
    {
        if (!sct)
        {
            auto end = std::make_unique<TcpEnd>();
            end->fd = ::accept(socket, nullptr, nullptr);
            return end->fd >= 0 ? std::move(end) : nullptr;
        }
        auto end = std::make_unique<SctEnd>();
        for (int i = 0; i < 2000 && end->id <= 0; ++i)
        {
            end->id = SCTAccept(sctListener, nullptr, nullptr);
            if (end->id <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return end->id > 0 ? std::move(end) : nullptr;
    }
};

std::unique_ptr<Transport> connectBare(bool sct, uint16_t port)
{
    if (!sct)
    {
        auto end = std::make_unique<TcpEnd>();
        end->fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        if (::connect(end->fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return nullptr;
        return end;
    }
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    g_udpSockets.push_back(udp);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    auto end = std::make_unique<SctEnd>();
    end->id = SCTOpen();
    SCTBind(end->id, udp);
    if (SCTConnectTimeOut(end->id, "127.0.0.1", port, 10000) != 1)
        return nullptr;
    return end;
}

// ---- measurements ------------------------------------------------------------------------------------

struct Measure
{
    bool ok = false;
    double cpuPerFrameUs = 0;
    int frames = 0;
};

Measure runBare(bool sct, const std::vector<Bytes>& packets)
{
    Listener listener(sct);
    std::unique_ptr<Transport> device;
    std::thread acceptor([&] { device = listener.accept(); });
    std::unique_ptr<Transport> reader = connectBare(sct, listener.port);
    acceptor.join();
    Measure m;
    if (!reader || !device)
        return m;
    const size_t total = streamBytes(packets);
    const double cpu0 = cpuSeconds();
    std::thread sender(
        [&]
        {
            for (int r = 0; r < kRounds; ++r)
                for (const Bytes& p : packets)
                    if (!device->sendAll(p.data(), p.size()))
                        return;
        });
    // The bare reader takes the bytes off the socket into a buffer as large as the channel's.
    std::vector<uint8_t> buffer(1024 * 1024);
    size_t got = 0;
    while (got < total)
    {
        const size_t want = std::min(buffer.size(), total - got);
        if (sct)
        {
            const int n = SCTRecvTimeOut(static_cast<SctEnd*>(reader.get())->id,
                                         reinterpret_cast<char*>(buffer.data()), int(want), 1000);
            if (n == 0)
                break;
            if (n > 0)
                got += size_t(n);
        }
        else
        {
            // Like the channel: wait until the socket is readable, then take everything it holds (up
            // to the buffer) before waiting again, rather than one blocking read per wake.
            const int fd = static_cast<TcpEnd*>(reader.get())->fd;
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 1000) <= 0)
                break;
            size_t taken = 0;
            bool closed = false;
            while (taken < want)
            {
                const ssize_t n = ::recv(fd, buffer.data() + taken, want - taken, MSG_DONTWAIT);
                if (n > 0)
                {
                    taken += size_t(n);
                    continue;
                }
                closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            got += taken;
            if (closed && got < total)
                break;
        }
    }
    sender.join();
    const double cpu = cpuSeconds() - cpu0;
    m.ok = got == total;
    m.frames = int(packets.size()) * kRounds;
    m.cpuPerFrameUs = cpu * 1e6 / m.frames;
    return m;
}

class CountingListener : public zelktest::IgnoringChannelListener
{
public:
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0;
    size_t bytes = 0;
    bool authorized = false;
    int disconnected = 0;

    void onDisconnected(int code) override
    {
        std::lock_guard<std::mutex> g(lock);
        disconnected = code == 0 ? -1 : code;
        changed.notify_all();
    }
    void onAuthorized(int result, int) override
    {
        std::lock_guard<std::mutex> g(lock);
        authorized = result == 1;
        changed.notify_all();
    }
    void onVideoData(const void*, unsigned int length, unsigned int, unsigned int, int) override
    {
        std::lock_guard<std::mutex> g(lock);
        ++frames;
        bytes += length;
        changed.notify_all();
    }
};

class QuietListener : public NotifyListener
{
public:
    void notify(int, int, int, const uint8_t*) override {}
};

Measure runChannel(bool sct, const std::vector<Bytes>& packets, const sp<ZelkService>& service, int index)
{
    Measure m;
    Listener listener(sct);
    const std::string gid = "BENCHDEV000" + std::to_string(index);
    sp<ZelkDevice> device;
    service->createDevice(device, gid.c_str());
    sp<Connection1> carrier;
    if (sct)
    {
        carrier = new Connection1(service->envir(), service->getId());
        if (carrier->openConnection(0) < 0)
            return m;
        device->setUDPPreConnectRs(carrier, CONN_MODE_PUNCH_1, "127.0.0.1", listener.port);
    }
    else
        device->setTCPPreConnectRs(CONN_MODE_RASK_TCP, "127.0.0.1", listener.port);
    device->setNextFlow(FLOW_FINISHED);

    CountingListener counter;
    sp<DataChannel> channel = DataChannel::Create(service, service->getId());
    channel->setDataChannelListener(&counter);
    channel->setMetaData(gid.c_str(), int(gid.size()), "admin", 5, "12345", 5, 0, 0, 0);
    channel->setReconnectable(false);
    channel->setModeChangeable(false);

    std::unique_ptr<Transport> end;
    std::atomic<bool> loggedIn{false};
    std::thread deviceThread(
        [&]
        {
            end = listener.accept();
            if (!end)
                return;
            Bytes login(88);
            if (!end->readExactly(login.data(), login.size()))
                return;
            const Bytes answer = loginAnswer();
            end->sendAll(answer.data(), answer.size());
            loggedIn = true;
        });
    channel->start();
    deviceThread.join();
    {
        std::unique_lock<std::mutex> g(counter.lock);
        counter.changed.wait_for(g, std::chrono::seconds(10),
                                 [&] { return counter.authorized || counter.disconnected; });
    }
    if (!loggedIn || !counter.authorized)
    {
        channel->stop();
        return m;
    }
    const int expected = int(packets.size()) * kRounds;
    const double cpu0 = cpuSeconds();
    std::thread sender(
        [&]
        {
            for (int r = 0; r < kRounds; ++r)
                for (const Bytes& p : packets)
                    if (!end->sendAll(p.data(), p.size()))
                        return;
        });
    {
        std::unique_lock<std::mutex> g(counter.lock);
        counter.changed.wait_for(g, std::chrono::seconds(kTimeLimitS),
                                 [&] { return counter.frames >= expected || counter.disconnected; });
    }
    const double cpu = cpuSeconds() - cpu0;
    sender.join();
    channel->stop();
    m.frames = counter.frames;
    m.ok = counter.frames == expected;
    m.cpuPerFrameUs = cpu * 1e6 / std::max(1, counter.frames);
    return m;
}
} // namespace

int main()
{
    // The library's log lines go to the standard streams: the figures go to a copy of the standard
    // output taken before both are sent to /dev/null (BENCH_VERBOSE keeps them).
    const int out = ::dup(1);
    FILE* figures = ::fdopen(out, "w");
    if (std::getenv("BENCH_VERBOSE") == nullptr)
    {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
    }
    const std::vector<Bytes> packets = encodeStream();
    if (packets.empty())
    {
        std::fprintf(figures, "no encoder: nothing measured\n");
        return 1;
    }
    size_t frameBytes = 0;
    for (const Bytes& p : packets)
        frameBytes += p.size();
    std::fprintf(figures, "stream: %zu frames of %dx%d H.264, %zu bytes on the wire, sent %d times\n",
                 packets.size(), kWidth, kHeight, frameBytes, kRounds);

    startup();
    sp<ZelkService> service = ZelkService::Create(new QuietListener);
    if (service == nullptr || service->start() < 0)
    {
        std::fprintf(figures, "the connection service did not start\n");
        return 1;
    }
    int status = 0;
    for (int t = 0; t < 2; ++t)
    {
        const bool sct = t == 1;
        const char* name = sct ? "SCT" : "TCP";
        const Measure bare = runBare(sct, packets);
        const Measure chan = runChannel(sct, packets, service, t);
        if (!bare.ok || !chan.ok)
        {
            std::fprintf(figures, "%s: incomplete run (bare %s, channel %d frames)\n", name,
                         bare.ok ? "complete" : "short", chan.frames);
            status = 1;
            continue;
        }
        std::fprintf(figures, "%s: bare reader %.1f us CPU per frame, data channel %.1f us CPU per frame\n",
                     name, bare.cpuPerFrameUs, chan.cpuPerFrameUs);
        std::fprintf(figures, "%s: ratio data channel / bare reader = %.2f\n", name,
                     chan.cpuPerFrameUs / bare.cpuPerFrameUs);
    }
    service->stop();
    cleanup();
    for (int socket : g_udpSockets)
        ::close(socket);
    std::fflush(figures);
    return status;
}
