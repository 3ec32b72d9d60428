// A scripted KWMP device on 127.0.0.1 for the data-channel tests: it answers the login (directly, or behind a
// DS server's GID login and preamble), sends the packets a test hands it (wrapped in DS units over a DS
// server) and keeps every byte it receives after the login. One connection at a time, on its own
// thread; a test can make it stop reading, drop the connection or refuse to answer.
#pragma once

#include "p2p/transport/SCglobal.h"
#include "sim/zelkpeers/KwmpWire.h"
#include "tests/p2p/transport/LoopTestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zelktest
{
using Bytes = std::vector<uint8_t>;

// A video frame: TLV 99 (frame information), then TLV 100 (key frame) or 101 with the data.
inline Bytes videoPacket(const Bytes& frame, bool key, unsigned w1 = 640, unsigned w2 = 480)
{
    Bytes info(16, 0);
    zelkpeers::wire::putLe32(&info[4], w1);
    zelkpeers::wire::putLe32(&info[8], w2);
    zelkpeers::wire::putLe32(&info[12], uint32_t(frame.size()));
    return zelkpeers::kwmp::packet(
        {zelkpeers::kwmp::tlv(99, info), zelkpeers::kwmp::tlv(key ? 100 : 101, frame)});
}

class KwmpScriptedDevice
{
public:
    enum class Kind
    {
        Device,    // KWMP directly
        DSServer,  // GID login, 8 + 8 bytes of preamble, the device's stream in DS units
        SctDevice, // KWMP directly, over SCT on a UDP socket (the SCT engine must run)
    };

    // backlog: the listen queue; with 0 and holdAccepts set, a second connect waits for the handshake
    // until the test lets the device accept again.
    explicit KwmpScriptedDevice(Kind kind = Kind::Device, int backlog = 4, bool holdAcceptsAtFirst = false,
                                const char* bindAddress = "127.0.0.1")
        : mKind(kind)
    {
        holdAccepts = holdAcceptsAtFirst;
        mListen = ::socket(AF_INET, kind == Kind::SctDevice ? SOCK_DGRAM : SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, bindAddress, &addr.sin_addr);
        ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
        if (kind == Kind::SctDevice)
        {
            mSctListener = SCTOpen();
            SCTBind(mSctListener, mListen);
            SCTListen(mSctListener, 4);
        }
        else
            ::listen(mListen, backlog);
        mThread = std::thread([this] { run(); });
    }
    ~KwmpScriptedDevice()
    {
        mStop = true;
        mThread.join();
        if (mSctListener > 0)
            SCTClose(&mSctListener);
        ::close(mListen);
    }

    uint16_t port() const { return mPort; }

    // What the login answer carries: the result (1 logged in) and the reason; 0 sends no answer at all.
    std::atomic<int> loginResult{1};
    std::atomic<int> loginReason{7};
    std::atomic<bool> reading{true};
    std::atomic<bool> holdAccepts{false};
    // The receive buffer of accepted connections, small so that a client's writes back up soon.
    std::atomic<int> receiveBufferBytes{0};

    void send(const Bytes& packet)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mOutgoing.push_back(packet);
    }
    void dropConnection() { mDrop = true; }

    // Bytes received after the login request, and the login requests themselves.
    Bytes received()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mReceived;
    }
    std::vector<Bytes> logins()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mLogins;
    }
    int connections() const { return mConnections.load(); }
    int closedConnections() const { return mClosed.load(); }
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return looptest::waitFor(condition, timeoutMs);
    }

    static Bytes deviceInfo()
    {
        Bytes info(72);
        for (size_t i = 0; i < info.size(); ++i)
            info[i] = uint8_t(0x40 + i);
        return info;
    }
    static Bytes streamFormat()
    {
        Bytes format(40);
        for (size_t i = 0; i < format.size(); ++i)
            format[i] = uint8_t(0x80 + i);
        return format;
    }

private:
    bool readExactly(int fd, uint8_t* out, size_t n)
    {
        size_t got = 0;
        while (mKind == Kind::SctDevice && got < n && !mStop)
        {
            const int r = SCTRecvTimeOut(fd, reinterpret_cast<char*>(out + got), int(n - got), 20);
            if (r == 0)
                return false;
            if (r > 0)
                got += size_t(r);
        }
        while (got < n && !mStop)
        {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t r = ::recv(fd, out + got, n - got, 0);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return got == n;
    }
    void writeAll(int fd, const Bytes& data)
    {
        size_t sent = 0;
        while (mKind == Kind::SctDevice && sent < data.size() && !mStop)
        {
            const int r = SCTSendTimeOut(fd, reinterpret_cast<const char*>(data.data() + sent),
                                         int(std::min<size_t>(data.size() - sent, 65536)), 1000);
            if (r < 0)
                return;
            sent += size_t(r);
        }
        while (sent < data.size() && !mStop)
        {
            const ssize_t r = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (r <= 0)
                return;
            sent += size_t(r);
        }
    }
    Bytes loginAnswer()
    {
        using namespace zelkpeers::kwmp;
        Bytes result(4);
        zelkpeers::wire::putLe16(&result[0], uint16_t(loginResult.load()));
        zelkpeers::wire::putLe16(&result[2], uint16_t(loginReason.load()));
        return packet({tlv(42, result), tlv(70, deviceInfo()), tlv(203, streamFormat())});
    }
    Bytes wrap(const Bytes& packet)
    {
        if (mKind != Kind::DSServer)
            return packet;
        return zelkpeers::kwmp::dsUnit(packet.data(), packet.size());
    }
    void serve(int fd)
    {
        ++mConnections;
        const size_t loginBytes = mKind == Kind::DSServer ? 36 : 88;
        Bytes login(loginBytes);
        if (!readExactly(fd, login.data(), login.size()))
            return;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mLogins.push_back(login);
        }
        if (mKind == Kind::DSServer)
        {
            Bytes preamble(16, 0);
            writeAll(fd, preamble);
        }
        if (loginResult.load() != 0)
            writeAll(fd, loginAnswer());
        uint8_t buffer[4096];
        while (!mStop && !mDrop)
        {
            Bytes next;
            {
                std::lock_guard<std::mutex> lock(mLock);
                if (!mOutgoing.empty())
                {
                    next = mOutgoing.front();
                    mOutgoing.pop_front();
                }
            }
            if (!next.empty())
            {
                writeAll(fd, wrap(next));
                continue;
            }
            if (!reading)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            ssize_t r;
            if (mKind == Kind::SctDevice)
            {
                r = SCTRecvTimeOut(fd, reinterpret_cast<char*>(buffer), sizeof buffer, 5);
                if (r == 0)
                    return;
                if (r < 0)
                    continue;
            }
            else
            {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5) <= 0)
                    continue;
                r = ::recv(fd, buffer, sizeof buffer, 0);
                if (r <= 0)
                    return;
            }
            std::lock_guard<std::mutex> lock(mLock);
            mReceived.insert(mReceived.end(), buffer, buffer + r);
        }
    }
    void run()
    {
        while (!mStop)
        {
            if (holdAccepts)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (mKind == Kind::SctDevice)
            {
                int id = SCTAccept(mSctListener, nullptr, nullptr);
                if (id <= 0)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                mDrop = false;
                serve(id);
                SCTClose(&id);
                ++mClosed;
                continue;
            }
            pollfd p{mListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(mListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (receiveBufferBytes.load() > 0)
            {
                const int size = receiveBufferBytes.load();
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            }
            mDrop = false;
            serve(fd);
            ::close(fd);
            ++mClosed;
        }
    }

    const Kind mKind;
    int mListen = -1;
    int mSctListener = 0;
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mDrop{false};
    std::atomic<int> mConnections{0};
    std::atomic<int> mClosed{0};
    std::mutex mLock; // guards the three below
    std::deque<Bytes> mOutgoing;
    Bytes mReceived;
    std::vector<Bytes> mLogins;
    std::thread mThread;
};
} // namespace zelktest
