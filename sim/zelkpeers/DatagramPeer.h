// Base of the scripted UDP peers (name server, LAN responder, Rask UDP server): one bound socket served by a
// thread of its own, answers that can be held back for a while, and a second socket on the same address from
// which a peer sends what a test wants to come from the wrong source. The socket may be made by the caller
// (for instance inside a network namespace); otherwise it is made here.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkpeers
{
class DatagramPeer
{
public:
    DatagramPeer() = default;
    virtual ~DatagramPeer();
    DatagramPeer(const DatagramPeer&) = delete;
    DatagramPeer& operator=(const DatagramPeer&) = delete;

    // Binds socketFd (or a new socket when it is -1) to address:port (0 any) and starts serving. The
    // second socket is made the same way (otherFd, or a new one) on the same address, any port.
    bool start(const std::string& address, uint16_t port, int socketFd = -1, int otherFd = -1);
    void stop();
    uint16_t port() const { return mPort; }
    uint16_t otherPort() const { return mOtherPort; }
    const std::string& address() const { return mAddress; }
    int socketFd() const { return mFd; }

    // Sends now (or after delayMs) from the serving socket, or from the second one.
    void sendTo(const std::vector<uint8_t>& bytes, const sockaddr_in& to, int delayMs = 0,
                bool fromOther = false);
    // Datagrams received and sent so far.
    int received() const { return mReceived.load(); }
    int sent() const { return mSent.load(); }
    // Waits (at most ms) until at least count datagrams were received.
    bool waitReceived(int count, int ms = 5000);

protected:
    // On the serving thread for every datagram.
    virtual void onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) = 0;
    mutable std::mutex mLock; // guards the script of the subclass and the pending sends

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
        sockaddr_in to;
        bool fromOther;
    };
    void serve();
    void flushDue();

    std::string mAddress;
    int mFd = -1;
    int mOtherFd = -1;
    int mWake[2] = {-1, -1};
    uint16_t mPort = 0;
    uint16_t mOtherPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mReceived{0};
    std::atomic<int> mSent{0};
    std::condition_variable mReceivedCv;
    std::vector<Pending> mPending;
    std::thread mThread;
};
} // namespace zelkpeers
