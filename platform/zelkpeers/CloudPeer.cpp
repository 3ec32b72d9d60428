/*
 * Runs a scriptable TCP server on one background thread: it cuts fixed-size token requests out of
 * each client's byte stream, logs them and answers from settings that tests may change while it
 * runs. start() binds the socket, opens the wake pipe and launches serve(), which polls listener,
 * pipe and clients and passes released requests to answer(). The settings, the request log and the
 * connection count are shared under mLock, while the client list belongs to the thread alone.
 * stop() joins that thread before closing the descriptors it polls.
 */
#include "CloudPeer.h"

#include "PeerWire.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelkpeers
{
using namespace wire;

CloudPeer::~CloudPeer()
{
    stop();
}

bool CloudPeer::start(const std::string& address, uint16_t port, int listenFd)
{
    // A socket handed in must still be unbound, since it is bound below; from here on this object
    // owns it and stop() closes it.
    mListen = listenFd >= 0 ? listenFd : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListen < 0)
        return false;
    const int on = 1;
    setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // An address that is not dotted IPv4 is refused rather than taken as every interface.
    if (!endpointOf(address, port, sa) || bind(mListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(mListen, 8) != 0 || getsockname(mListen, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        pipe2(mWake, O_CLOEXEC) != 0)
    {
        // Works on a half-started object: descriptors still at -1 and a thread that was not
        // launched are skipped.
        stop();
        return false;
    }
    // getsockname has overwritten sa, so a request for port 0 yields the port the kernel picked.
    mPort = ntohs(sa.sin_port);
    // Cleared before the thread starts, as an earlier stop() leaves it set and serve() would
    // return at once.
    mStop = false;
    mThread = std::thread([this] { serve(); });
    return true;
}

void CloudPeer::stop()
{
    mStop = true;
    if (mWake[1] >= 0)
        (void)!write(mWake[1], "x", 1);
    if (mThread.joinable())
        mThread.join();
    for (int* fd : {&mListen, &mWake[0], &mWake[1]})
        if (*fd >= 0)
        {
            close(*fd);
            *fd = -1;
        }
}

void CloudPeer::setToken(const std::string& gid, const Token& token)
{
    std::lock_guard<std::mutex> lock(mLock);
    mTokens[gid] = token;
}

void CloudPeer::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mLock);
    mMode = mode;
}

void CloudPeer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelayMs = ms;
}

void CloudPeer::setHoldUntil(int count)
{
    std::lock_guard<std::mutex> lock(mLock);
    mHoldUntil = count;
}

std::vector<CloudPeer::Request> CloudPeer::requests() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mRequests;
}

int CloudPeer::connections() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mConnections;
}

bool CloudPeer::waitRequests(size_t count, int ms)
{
    // The predicate counts requests since construction and is tested before waiting, so those
    // already logged satisfy the call.
    std::unique_lock<std::mutex> lock(mLock);
    return mCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mRequests.size() >= count; });
}

void CloudPeer::dropConnections()
{
    {
        // The client descriptors are local to serve(), so this only raises a flag and lets that
        // thread do the closing.
        std::lock_guard<std::mutex> lock(mLock);
        mDrop = true;
    }
    (void)!write(mWake[1], "x", 1);
}

std::vector<uint8_t> CloudPeer::buildAnswer(uint32_t requestId, const Token& token)
{
    // The last text ends exactly at the unit's end, 276 + 2048 = 2324; the length field leaves out
    // the 4-byte header and reads 2320.
    std::vector<uint8_t> unit(2324, 0);
    putLe16(&unit[0], 782);
    putLe16(&unit[2], uint16_t(unit.size() - 4));
    putLe32(&unit[4], token.status);
    putLe32(&unit[8], requestId);
    putText(&unit[20], 32, token.name1);
    putText(&unit[52], 128, token.name2);
    putText(&unit[180], 32, token.text1);
    putText(&unit[212], 64, token.text2);
    putText(&unit[276], 2048, token.text3);
    return unit;
}

void CloudPeer::answer(int fd, const Request& request)
{
    Mode mode;
    int delay;
    Token token;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mode = mMode;
        delay = mDelayMs;
        const auto it = mTokens.find(request.gid);
        if (it != mTokens.end())
            token = it->second; // otherwise every GID gets the default token
    }
    if (mode == Mode::Silent)
        return;
    // Sleeps on the serving thread, so other clients wait too: with 50 ms set, the second of two
    // released answers leaves after about 100 ms.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay)); // the peer's own pace
    std::vector<uint8_t> unit;
    if (mode == Mode::Garbage)
    {
        // The header announces 0xfff0 bytes, yet only 12 follow it.
        unit.assign(16, 0xee);
        putLe16(&unit[0], 782);
        putLe16(&unit[2], 0xfff0);
    }
    else
        unit = buildAnswer(mode == Mode::WrongId ? request.id + 1000 : request.id, token);
    if (mode == Mode::Short)
    {
        unit.resize(40);
        putLe16(&unit[2], uint16_t(unit.size() - 4));
    }
    (void)!send(fd, unit.data(), unit.size(), MSG_NOSIGNAL);
}

void CloudPeer::serve()
{
    std::vector<int> clients;
    std::map<int, std::vector<uint8_t>> input;
    while (!mStop)
    {
        std::vector<pollfd> fds{{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        for (int c : clients)
            fds.push_back({c, POLLIN, 0});
        poll(fds.data(), fds.size(), 100);
        if (fds[1].revents & POLLIN)
        {
            char drain[64];
            (void)!read(mWake[0], drain, sizeof drain);
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mDrop)
            {
                for (int c : clients)
                    close(c);
                clients.clear();
                input.clear();
                mHeld.clear();
                mDrop = false;
                // fds still names the descriptors just closed, so the round ends before any of
                // them is read.
                continue;
            }
        }
        if (fds[0].revents & POLLIN)
        {
            const int c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
            {
                clients.push_back(c);
                std::lock_guard<std::mutex> lock(mLock);
                ++mConnections;
            }
        }
        for (size_t i = 2; i < fds.size(); ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int c = fds[i].fd;
            uint8_t buffer[4096];
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
            {
                close(c);
                clients.erase(std::find(clients.begin(), clients.end(), c));
                input.erase(c);
                continue;
            }
            auto& in = input[c];
            in.insert(in.end(), buffer, buffer + n);
            // TCP may split or join requests: 100 buffered bytes give one request and leave 28
            // waiting for the next read.
            while (in.size() >= 72)
            {
                Request request{getLe32(&in[4]), getText(&in[8], 32), getText(&in[40], 32)};
                const bool wellFormed = getLe16(&in[0]) == 781 && getLe16(&in[2]) == 68;
                in.erase(in.begin(), in.begin() + 72);
                if (!wellFormed)
                    continue;
                std::vector<std::pair<int, Request>> ready;
                {
                    std::lock_guard<std::mutex> lock(mLock);
                    mRequests.push_back(request);
                    mHeld.emplace_back(c, request);
                    // With mHoldUntil 3, two requests wait and the third releases all three; with
                    // 0 or 1 each goes out at once. They are answered after the lock ends, because
                    // answer() takes mLock itself.
                    if (int(mHeld.size()) >= mHoldUntil)
                    {
                        ready.assign(mHeld.rbegin(), mHeld.rend());
                        mHeld.clear();
                    }
                }
                mCv.notify_all();
                for (const auto& [fd, r] : ready)
                    answer(fd, r);
            }
        }
    }
    for (int c : clients)
        close(c);
}
} // namespace zelkpeers
