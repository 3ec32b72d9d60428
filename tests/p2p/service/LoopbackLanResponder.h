// A UDP responder on 127.0.0.1 that stands in for the devices answering a LAN search: every request
// is answered with the datagrams of a script, and requests are counted, for the LAN search tests.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelktest
{
using Bytes = std::vector<uint8_t>;

inline Bytes answer(const std::string& gid, uint16_t port, uint16_t port2, uint16_t length = 68,
                    size_t size = 72)
{
    Bytes b(size, 0);
    b[0] = 0x08, b[1] = 0xa0, b[2] = uint8_t(length), b[3] = uint8_t(length >> 8);
    std::memcpy(&b[4], gid.data(), std::min<size_t>(gid.size(), 32));
    b[36] = uint8_t(port), b[37] = uint8_t(port >> 8), b[38] = uint8_t(port2), b[39] = uint8_t(port2 >> 8);
    return b;
}

// Answers every request with the datagrams of the script entry for its number (the last entry
// repeats), and counts the requests.
class Responder
{
public:
    Responder()
    {
        mSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&a), &len);
        mPort = ntohs(a.sin_port);
        mThread = std::thread([this] { run(); });
    }
    ~Responder()
    {
        mRunning = false;
        mThread.join();
        close(mSocket);
    }
    uint16_t port() const { return mPort; }
    void script(std::vector<std::vector<Bytes>> s)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mScript = std::move(s);
    }
    int requests() const { return mRequests.load(); }
    Bytes lastRequest()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLast;
    }
    // Sends the datagrams, unasked, to where the last request came from.
    void sendToSearcher(const std::vector<Bytes>& datagrams)
    {
        sockaddr_in to{};
        {
            std::lock_guard<std::mutex> lock(mMutex);
            to = mLastFrom;
        }
        for (const Bytes& d : datagrams)
            sendto(mSocket, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Waits (bounded, real time) until n requests were answered.
    bool waitRequests(int n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mAnswered.load() < n)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    void run()
    {
        while (mRunning)
        {
            pollfd p{mSocket, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buffer[256];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(mSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            std::vector<Bytes> replies;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mLast.assign(buffer, buffer + n);
                mLastFrom = from;
                const int index = mRequests.load();
                if (!mScript.empty())
                    replies = mScript[std::min<size_t>(size_t(index), mScript.size() - 1)];
            }
            for (const Bytes& r : replies)
                sendto(mSocket, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            ++mRequests;
            ++mAnswered;
        }
    }

    int mSocket = -1;
    uint16_t mPort = 0;
    std::thread mThread;
    std::atomic<bool> mRunning{true};
    std::atomic<int> mRequests{0};
    std::atomic<int> mAnswered{0};
    std::mutex mMutex;
    std::vector<std::vector<Bytes>> mScript;
    Bytes mLast;
    sockaddr_in mLastFrom{};
};

} // namespace zelktest
