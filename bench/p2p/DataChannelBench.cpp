// CPU per delivered frame of a data channel, as a ratio to a bare socket reader of the same bytes in
// the same run. A simulated device streams ten seconds of a D1 main stream (key frames of about 60 kB
// every 25 frames and delta frames of 6 to 10 kB, about 2 Mbit/s, in key-frame and frame TLVs with
// frame information) over loopback TCP and over SCT to a data channel that logs in and hands every
// frame to its listener. The bare readers: over TCP, a reader that only takes the bytes off the
// socket; over SCT, a bare UDP reader of the same bytes in datagrams of SCT's payload, sent at SCT's
// fastest pace (one every 250 us), and for reference a reader of the SCT engine alone. CPU is the
// receiving process's (user + system): the device streams from a child process, back to back (its SCT
// send buffer large enough that SCT's pacing, not its window, sets the pace). The readers take turns
// over several rounds, in an order that changes from round to round; the ratios are medians of the
// rounds' ratios.
#include "p2p/foundation/ALooper.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/SCglobal.h"
#include "sim/zelkpeers/KwmpWire.h"
#include "tests/p2p/service/IgnoringChannelListener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace tarvik;
using zelkpeers::kwmp::Bytes;

namespace
{
constexpr int kFrames = 250; // ten seconds of video at 25 frames per second, key every 25
constexpr int kWidth = 704;  // D1
constexpr int kHeight = 576;
constexpr size_t kKeyFrameBytes = 60000;
constexpr size_t kDeltaFrameBytes = 8000; // on average; each one 6 to 10 kB
// The frames are sent this many times a run, so that a run's CPU time stands well above the clock's
// resolution and the process's idle wake-ups: over SCT a run carries some 12 MB at SCT's fastest pace.
int roundsFor(bool sct)
{
    return sct ? 5 : 200;
}
// Runs of each reader, in turn: TCP runs are short, so they take more to settle the machine's noise.
int repeatsFor(bool sct)
{
    return sct ? 7 : 15;
}
constexpr int kTimeLimitS = 60;
// The bare UDP writer: datagrams of SCT's payload at the data channel's packet size (1400 - 58 bytes),
// one every 250 us, the shortest interval SCT's pacing allows.
constexpr size_t kUdpPayload = 1342;
constexpr int64_t kUdpIntervalNs = 250000;
// The device's SCT send buffer: about a second of its fastest pace, so that acknowledgements every
// 100 ms never stop it.
constexpr int kDeviceSctBuffer = 4000 * 1432;

enum class Kind : uint8_t
{
    Tcp = 0,
    Sct = 1,
    Udp = 2,
};

std::vector<int> g_udpSockets; // closed after the SCT engine stopped

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One access unit of the given size: an IDR or a non-IDR slice NAL unit (a key frame led by its
// parameter sets) whose body is random, as compressed video is.
Bytes accessUnit(bool key, size_t size, std::mt19937& random)
{
    Bytes frame;
    if (key)
        frame = {0, 0, 0, 1, 0x67, 0x4d, 0x00, 0x1e, 0, 0, 0, 1, 0x68, 0xee, 0x3c, 0x80};
    const uint8_t slice[] = {0, 0, 0, 1, uint8_t(key ? 0x65 : 0x41)};
    frame.insert(frame.end(), slice, slice + sizeof slice);
    while (frame.size() < size)
    {
        const uint8_t b = uint8_t(random());
        // No start code inside the body: at most two zero bytes in a row.
        const size_t n = frame.size();
        frame.push_back(b == 0 && n >= 2 && frame[n - 1] == 0 && frame[n - 2] == 0 ? 1 : b);
    }
    return frame;
}

// The device's stream: frame information and the frame, one KWMP packet per frame.
std::vector<Bytes> encodeStream()
{
    std::mt19937 random(25);
    std::vector<Bytes> packets;
    for (int i = 0; i < kFrames; ++i)
    {
        const bool key = i % 25 == 0;
        const size_t size = key ? kKeyFrameBytes : kDeltaFrameBytes - 2000 + random() % 4001;
        const Bytes frame = accessUnit(key, size, random);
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

size_t streamBytes(const std::vector<Bytes>& packets, int rounds)
{
    size_t total = 0;
    for (const Bytes& p : packets)
        total += p.size();
    return total * size_t(rounds);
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

// Bare UDP: the writer sends the bytes in datagrams of SCT's payload at SCT's fastest pace; the reader
// is the loop in runBare.
struct UdpEnd : Transport
{
    int fd = -1;
    ~UdpEnd() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool sendAll(const uint8_t* data, size_t size) override
    {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (size > 0)
        {
            const size_t n = std::min(size, kUdpPayload);
            if (::send(fd, data, n, 0) != ssize_t(n))
                return false;
            data += n;
            size -= n;
            next.tv_nsec += kUdpIntervalNs;
            if (next.tv_nsec >= 1000000000)
            {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        return true;
    }
    bool readExactly(uint8_t*, size_t) override { return false; }
};

// A listening end on 127.0.0.1: TCP, SCT on a UDP socket, or a bare UDP socket that takes the first
// datagram's sender as its peer.
struct Listener
{
    bool sct;
    Kind kind;
    int socket = -1;
    int sctListener = 0;
    uint16_t port = 0;

    explicit Listener(Kind k) : sct(k == Kind::Sct), kind(k)
    {
        socket = ::socket(AF_INET, k == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (sct)
        {
            sctListener = SCTOpen();
            SCTBind(sctListener, socket);
            SCTSetOption(sctListener, SCT_OPT_SNDBUF, kDeviceSctBuffer);
            SCTListen(sctListener, 4);
        }
        else if (kind == Kind::Tcp)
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
        else if (socket >= 0)
            ::close(socket);
    }
    std::unique_ptr<Transport> accept()
    {
        if (kind == Kind::Udp)
        {
            pollfd pfd{socket, POLLIN, 0};
            sockaddr_in from{};
            socklen_t len = sizeof from;
            char hello[8];
            if (::poll(&pfd, 1, 10000) <= 0 ||
                ::recvfrom(socket, hello, sizeof hello, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0 ||
                ::connect(socket, reinterpret_cast<sockaddr*>(&from), len) != 0)
                return nullptr;
            auto end = std::make_unique<UdpEnd>();
            end->fd = socket;
            socket = -1;
            return end;
        }
        if (!sct)
        {
            // Bounded like the SCT side: a reader that never connects must not leave the device waiting.
            pollfd pfd{socket, POLLIN, 0};
            if (::poll(&pfd, 1, 10000) <= 0)
                return nullptr;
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

std::unique_ptr<Transport> connectBare(Kind kind, uint16_t port)
{
    if (kind == Kind::Udp)
    {
        // The reader's socket, with room for a burst; the hello tells the device where to send.
        auto end = std::make_unique<UdpEnd>();
        end->fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int room = 4 * 1024 * 1024;
        ::setsockopt(end->fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        if (::connect(end->fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            ::send(end->fd, "hi", 2, 0) != 2)
            return nullptr;
        return end;
    }
    if (kind == Kind::Tcp)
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

// ---- the device, in a process of its own -------------------------------------------------------------
// The device streams from a child process, so that the CPU the benchmark reads (the parent's) is the
// receiving side's alone: the sends, and over SCT the engine's work for them, are the child's. The parent
// orders one stream at a time over a pipe and says when to start and when it has read enough.

struct Order
{
    Kind kind = Kind::Tcp;
    uint8_t login = 0; // read a login request and answer it before streaming
};

struct DeviceProcess
{
    pid_t pid = -1;
    int orders = -1;  // parent -> child: an Order, then 'g' (stream) and 'd' (done) bytes
    int answers = -1; // child -> parent: the listening port, then one byte when the stream is closed

    bool readAll(int fd, void* out, size_t size)
    {
        auto* p = static_cast<uint8_t*>(out);
        while (size > 0)
        {
            const ssize_t n = ::read(fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    bool writeAll(int fd, const void* data, size_t size) { return ::write(fd, data, size) == ssize_t(size); }
    bool signal(char c) { return writeAll(orders, &c, 1); }
    bool waitSignal(char expected)
    {
        char c = 0;
        return readAll(orders, &c, 1) && c == expected;
    }
};

// The child's side: serves orders until the parent closes the pipe, then ends the process.
[[noreturn]] void serveOrders(DeviceProcess& device, const std::vector<Bytes>& packets)
{
    // The packets go out back to back in large writes: the device keeps both readers supplied, so that
    // what they spend is their own reading, not wake-ups whose number follows the device's pace.
    Bytes stream;
    for (const Bytes& p : packets)
        stream.insert(stream.end(), p.begin(), p.end());
    startup();
    Order order;
    while (device.readAll(device.orders, &order, sizeof order))
    {
        {
            Listener listener(order.kind);
            device.writeAll(device.answers, &listener.port, sizeof listener.port);
            std::unique_ptr<Transport> end = listener.accept();
            if (end && order.login)
            {
                Bytes login(88);
                const Bytes answer = loginAnswer();
                if (!end->readExactly(login.data(), login.size()) ||
                    !end->sendAll(answer.data(), answer.size()))
                    end.reset();
            }
            if (!device.waitSignal('g'))
                break;
            for (int r = 0; end && r < roundsFor(order.kind != Kind::Tcp); ++r)
                if (!end->sendAll(stream.data(), stream.size()))
                    end.reset();
            if (!device.waitSignal('d'))
                break;
        }
        const char closed = 'c';
        device.writeAll(device.answers, &closed, 1);
    }
    cleanup();
    for (int socket : g_udpSockets)
        ::close(socket);
    std::_Exit(0);
}

bool startDevice(DeviceProcess& device, const std::vector<Bytes>& packets)
{
    int orders[2];
    int answers[2];
    if (::pipe(orders) != 0 || ::pipe(answers) != 0)
        return false;
    device.pid = ::fork();
    if (device.pid < 0)
        return false;
    if (device.pid == 0)
    {
        ::close(orders[1]);
        ::close(answers[0]);
        device.orders = orders[0];
        device.answers = answers[1];
        serveOrders(device, packets);
    }
    ::close(orders[0]);
    ::close(answers[1]);
    device.orders = orders[1];
    device.answers = answers[0];
    return true;
}

void stopDevice(DeviceProcess& device)
{
    ::close(device.orders);
    ::close(device.answers);
    int status = 0;
    ::waitpid(device.pid, &status, 0);
}

// Orders a stream; the port the device listens on, 0 when the child is gone.
uint16_t orderStream(DeviceProcess& device, Kind kind, bool login)
{
    const Order order{kind, uint8_t(login)};
    uint16_t port = 0;
    if (!device.writeAll(device.orders, &order, sizeof order) ||
        !device.readAll(device.answers, &port, sizeof port))
        return 0;
    return port;
}

// Ends the ordered stream and waits until the device has closed its end.
void endStream(DeviceProcess& device)
{
    device.signal('d');
    char closed = 0;
    device.readAll(device.answers, &closed, 1);
}

// ---- measurements ------------------------------------------------------------------------------------

struct Measure
{
    bool ok = false;
    double cpuPerFrameUs = 0;
    int frames = 0;
};

Measure runBare(DeviceProcess& device, Kind kind, const std::vector<Bytes>& packets)
{
    Measure m;
    const bool sct = kind != Kind::Tcp;
    const uint16_t port = orderStream(device, kind, false);
    if (port == 0)
        return m;
    std::unique_ptr<Transport> reader = connectBare(kind, port);
    const size_t total = streamBytes(packets, roundsFor(sct));
    const double cpu0 = cpuSeconds();
    device.signal('g');
    // The bare reader takes the bytes off the socket into a buffer as large as the channel's.
    std::vector<uint8_t> buffer(1024 * 1024);
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitS);
    while (reader && got < total && std::chrono::steady_clock::now() < deadline)
    {
        const size_t want = std::min(buffer.size(), total - got);
        if (kind == Kind::Udp)
        {
            // Wait until the socket is readable, then take its datagrams in batches of one system
            // call (as the SCT engine does) until a batch comes back short.
            const int fd = static_cast<UdpEnd*>(reader.get())->fd;
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 1000) <= 0)
                break; // a datagram was lost: the run is incomplete
            constexpr int kBatch = 16;
            mmsghdr msgs[kBatch];
            iovec iovs[kBatch];
            for (;;)
            {
                const size_t room = buffer.size() - kUdpPayload * kBatch;
                const size_t at = got % room;
                for (int i = 0; i < kBatch; ++i)
                {
                    iovs[i] = iovec{buffer.data() + at + kUdpPayload * size_t(i), kUdpPayload};
                    msgs[i] = mmsghdr{};
                    msgs[i].msg_hdr.msg_iov = &iovs[i];
                    msgs[i].msg_hdr.msg_iovlen = 1;
                }
                const int n = ::recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
                for (int i = 0; i < n; ++i)
                    got += msgs[i].msg_len;
                if (n < kBatch)
                    break;
            }
        }
        else if (kind == Kind::Sct)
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
    const double cpu = cpuSeconds() - cpu0;
    endStream(device);
    m.ok = got == total;
    m.frames = int(packets.size()) * roundsFor(sct);
    m.cpuPerFrameUs = cpu * 1e6 / m.frames;
    return m;
}

class CountingListener : public zelktest::IgnoringChannelListener
{
public:
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0;
    int expected = 0; // the measuring thread is woken once, when this many frames have come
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
        if (frames == expected)
            changed.notify_all();
    }
};

class QuietListener : public NotifyListener
{
public:
    void notify(int, int, int, const uint8_t*) override {}
};

Measure runChannel(DeviceProcess& device, bool sct, const std::vector<Bytes>& packets,
                   const sp<ZelkService>& service, int index)
{
    Measure m;
    const uint16_t port = orderStream(device, sct ? Kind::Sct : Kind::Tcp, true);
    if (port == 0)
        return m;
    const std::string gid = "BENCHDEV" + std::to_string(1000 + index);
    sp<ZelkDevice> record;
    service->createDevice(record, gid.c_str());
    sp<Connection1> carrier;
    if (sct)
    {
        carrier = new Connection1(service->envir(), service->getId());
        if (carrier->openConnection(0) >= 0)
            record->setUDPPreConnectRs(carrier, CONN_MODE_PUNCH_1, "127.0.0.1", port);
    }
    else
        record->setTCPPreConnectRs(CONN_MODE_RASK_TCP, "127.0.0.1", port);
    record->setNextFlow(FLOW_FINISHED);

    CountingListener counter;
    counter.expected = int(packets.size()) * roundsFor(sct);
    sp<DataChannel> channel = DataChannel::Create(service, service->getId());
    channel->setDataChannelListener(&counter);
    channel->setMetaData(gid.c_str(), int(gid.size()), "admin", 5, "12345", 5, 0, 0, 0);
    channel->setReconnectable(false);
    channel->setModeChangeable(false);
    channel->start();
    bool authorized = false;
    {
        std::unique_lock<std::mutex> g(counter.lock);
        authorized = counter.changed.wait_for(g, std::chrono::seconds(10),
                                              [&] { return counter.authorized || counter.disconnected; }) &&
                     counter.authorized;
    }
    const int expected = counter.expected;
    const double cpu0 = cpuSeconds();
    device.signal('g');
    if (authorized)
    {
        std::unique_lock<std::mutex> g(counter.lock);
        counter.changed.wait_for(g, std::chrono::seconds(kTimeLimitS),
                                 [&] { return counter.frames >= expected || counter.disconnected; });
    }
    const double cpu = cpuSeconds() - cpu0;
    channel->stop();
    endStream(device);
    m.frames = counter.frames;
    m.ok = counter.frames == expected;
    m.cpuPerFrameUs = cpu * 1e6 / std::max(1, counter.frames);
    return m;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    size_t frameBytes = 0;
    for (const Bytes& p : packets)
        frameBytes += p.size();
    std::fprintf(
        figures,
        "stream: %zu frames of %dx%d H.264 (key frames %zu bytes, delta frames about %zu), %zu bytes on "
        "the wire, sent %d (TCP) or %d (SCT, UDP) times a run; %d (TCP) or %d (SCT) rounds of the "
        "readers in turn; CPU of the receiving process alone (the device is another)\n",
        packets.size(), kWidth, kHeight, kKeyFrameBytes, kDeltaFrameBytes, frameBytes, roundsFor(false),
        roundsFor(true), repeatsFor(false), repeatsFor(true));
    std::fflush(figures);

    // The device process is made before this one starts any thread. Should it end early, the orders to
    // it fail rather than end this process.
    ::signal(SIGPIPE, SIG_IGN);
    DeviceProcess device;
    if (!startDevice(device, packets))
    {
        std::fprintf(figures, "the device process did not start\n");
        return 1;
    }
    startup();
    sp<ZelkService> service = ZelkService::Create(new QuietListener);
    if (service == nullptr || service->start() < 0)
    {
        std::fprintf(figures, "the connection service did not start\n");
        stopDevice(device);
        return 1;
    }
    int status = 0;
    int runs = 0; // each channel's device gets a GID of its own
    for (int t = 0; t < 2; ++t)
    {
        const bool sct = t == 1;
        const char* name = sct ? "SCT" : "TCP";
        const char* bareName = sct ? "bare UDP reader" : "bare reader";
        std::vector<double> bare, engine, chan, ratios, engineRatios;
        for (int round = 0; round < repeatsFor(sct); ++round)
        {
            // In an order that changes from round to round, so that a drift of the machine weighs on all.
            Measure b, s, c;
            const int order = round % 3;
            for (int k = 0; k < 3; ++k)
            {
                const int which = (k + order) % 3;
                if (which == 0)
                    b = runBare(device, sct ? Kind::Udp : Kind::Tcp, packets);
                else if (which == 1 && sct)
                    s = runBare(device, Kind::Sct, packets);
                else if (which == 2)
                    c = runChannel(device, sct, packets, service, runs++);
            }
            if (!b.ok || !c.ok || (sct && !s.ok))
            {
                std::fprintf(figures, "%s: incomplete round (bare %s, engine %s, channel %d frames)\n", name,
                             b.ok ? "complete" : "short", !sct || s.ok ? "complete" : "short", c.frames);
                status = 1;
                continue;
            }
            bare.push_back(b.cpuPerFrameUs);
            chan.push_back(c.cpuPerFrameUs);
            ratios.push_back(c.cpuPerFrameUs / b.cpuPerFrameUs);
            if (sct)
            {
                engine.push_back(s.cpuPerFrameUs);
                engineRatios.push_back(s.cpuPerFrameUs / b.cpuPerFrameUs);
            }
        }
        if (ratios.empty())
            continue;
        std::fprintf(figures, "%s: %s %.2f us CPU per frame, ", name, bareName, median(bare));
        if (sct)
            std::fprintf(figures, "SCT engine reader %.2f us, ", median(engine));
        std::fprintf(figures, "data channel %.2f us (medians)\n", median(chan));
        if (sct)
            std::fprintf(figures, "%s: ratio SCT engine reader / %s = %.2f (median of %zu rounds)\n", name,
                         bareName, median(engineRatios), engineRatios.size());
        std::fprintf(figures, "%s: ratio data channel / %s = %.2f (median of %zu rounds, %.2f to %.2f)\n",
                     name, bareName, median(ratios), ratios.size(),
                     *std::min_element(ratios.begin(), ratios.end()),
                     *std::max_element(ratios.begin(), ratios.end()));
        std::fflush(figures);
    }
    service->stop();
    cleanup();
    stopDevice(device);
    for (int socket : g_udpSockets)
        ::close(socket);
    std::fflush(figures);
    return status;
}
