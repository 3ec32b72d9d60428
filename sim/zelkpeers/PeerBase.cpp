/*
 * Byte helpers, the RC4 routine and the TCP server loop that the simulated peers build on. One
 * thread per peer, run(), accepts clients, gathers their bytes and hands them to the subclass
 * through onBytes. Replies are queued in mOutgoing under mMutex and written by that same thread
 * once due. Other threads reach it through atomic-style flags and the queue, with a byte in the
 * wake pipe to end its poll early.
 */
#include "PeerBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zelkpeers
{
void putLe16(Bytes& b, size_t at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    wire::putLe16(b.data() + at, v);
}

void putLe32(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    wire::putLe32(b.data() + at, v);
}

void putText(Bytes& b, size_t at, size_t size, const std::string& text)
{
    if (b.size() < at + size)
        b.resize(at + size);
    wire::putTextFull(b.data() + at, size, text);
}

// XORs the data in place with the key stream, so the same call enciphers and deciphers. The state
// is rebuilt on each call, so every frame starts the stream afresh.
void rc4(const std::string& key, uint8_t* data, size_t length)
{
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    if (!key.empty())
    {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i)
        {
            j = uint8_t(j + s[i] + uint8_t(key[size_t(i) % key.size()]));
            std::swap(s[i], s[j]);
        }
    }
    uint8_t x = 0, y = 0;
    for (size_t n = 0; n < length; ++n)
    {
        x = uint8_t(x + 1);
        y = uint8_t(y + s[x]);
        std::swap(s[x], s[y]);
        data[n] ^= s[uint8_t(s[x] + s[y])];
    }
}

bool waitUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred())
    {
        // One last check after the deadline, so a condition met during the final sleep still
        // counts.
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace
{
bool bindTo(int fd, const std::string& address, uint16_t port, uint16_t& bound)
{
    sockaddr_in a{};
    if (!wire::endpointOf(address, port, a))
        return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return false;
    socklen_t len = sizeof(a);
    // Reads the port back, since binding to port 0 lets the system choose one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return true;
}
} // namespace

// ---- TCP ----------------------------------------------------------------------------------------------

TcpPeer::TcpPeer() = default;

// A subclass whose overrides the thread calls has to stop in its own destructor, while those
// overrides and its members still exist, as LbsPeer does. This call then finds nothing running.
TcpPeer::~TcpPeer()
{
    stop();
}

bool TcpPeer::start(const std::string& address, uint16_t port)
{
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListen < 0 || !bindTo(mListen, address, port, mPort) || listen(mListen, 16) != 0 ||
        pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        if (mListen >= 0)
            close(mListen);
        mListen = -1;
        return false;
    }
    mAddress = address;
    // Set before the thread starts, as run() leaves as soon as it reads false.
    mRunning = true;
    mThread = std::thread([this] { run(); });
    return true;
}

void TcpPeer::stop()
{
    // The exchange lets only one caller do the shutdown; further calls, or one without a start,
    // return here.
    if (!mRunning.exchange(false))
        return;
    const char c = 1;
    (void)!write(mWake[1], &c, 1);
    // Once the thread has ended, the connections and descriptors can be released without a lock.
    // onClosed is not called for clients closed this way.
    mThread.join();
    for (auto& [fd, pending] : mConns)
        close(fd);
    mConns.clear();
    mOpen = 0;
    close(mListen);
    close(mWake[0]);
    close(mWake[1]);
    mListen = mWake[0] = mWake[1] = -1;
}

int TcpPeer::openCount() const
{
    return mOpen;
}

void TcpPeer::dropConnections()
{
    mDropAll = true;
    const char c = 1;
    (void)!write(mWake[1], &c, 1);
    // Waits until the peer thread has closed the connections and reset the flag. Called from that
    // thread it would wait for itself until the time runs out.
    waitUntil([this] { return !mDropAll; });
}

void TcpPeer::sendToAll(const Bytes& bytes)
{
    std::lock_guard<std::mutex> guard(mMutex);
    // The connection set belongs to the peer thread: queue the bytes for every connection (-1).
    mOutgoing.push_back({std::chrono::steady_clock::now(), -1, bytes});
    const char c = 1;
    (void)!write(mWake[1], &c, 1);
}

// Only queues, and takes no lock: the caller must hold mMutex, as LbsPeer::onBytes does. run()
// writes the bytes on a pass after the delay.
void TcpPeer::send(int conn, const Bytes& bytes, int delayMs)
{
    mOutgoing.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), conn, bytes});
}

void TcpPeer::closeConnection(int fd)
{
    close(fd);
    // Called before mMutex is taken, so an override may lock it.
    onClosed(fd);
    // The next client may get the number: what was still queued for this one (until the subclass
    // forgot it) goes nowhere.
    std::lock_guard<std::mutex> guard(mMutex);
    std::erase_if(mOutgoing, [fd](const Outgoing& out) { return out.conn == fd; });
}

void TcpPeer::run()
{
    while (mRunning)
    {
        std::vector<pollfd> fds;
        fds.push_back({mListen, POLLIN, 0});
        fds.push_back({mWake[0], POLLIN, 0});
        for (auto& [fd, pending] : mConns)
            fds.push_back({fd, POLLIN, 0});
        // The 5 ms limit bounds the wait for delayed answers, which don't wake the poll when they
        // fall due.
        poll(fds.data(), fds.size(), 5);
        if (fds[1].revents & POLLIN)
        {
            char buf[64];
            // The pipe is non-blocking, so the loop ends when it is empty.
            while (read(mWake[0], buf, sizeof(buf)) > 0)
            {
            }
        }
        if (mDropAll)
        {
            for (auto& [fd, pending] : mConns)
                closeConnection(fd);
            mConns.clear();
            mOpen = 0;
            mDropAll = false;
            // The poll list still names the closed descriptors, so a new pass has to rebuild it.
            continue;
        }
        if (fds[0].revents & POLLIN)
        {
            const int c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
            {
                // Refused clients count too, as they are accepted and then closed at once.
                ++mAccepted;
                if (mRefuse)
                    close(c);
                else
                {
                    mConns[c] = Bytes();
                    mOpen = int(mConns.size());
                }
            }
        }
        // Starts after the listener and the wake pipe. A client accepted in this pass is not in
        // the list yet and is read from the next pass on.
        for (size_t i = 2; i < fds.size(); ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int fd = fds[i].fd;
            uint8_t buf[4096];
            // One read per pass; poll reports whatever is left next time. A hangup or error also
            // comes through here and ends in the close below.
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
            {
                mConns.erase(fd);
                mOpen = int(mConns.size());
                closeConnection(fd);
                continue;
            }
            Bytes& pending = mConns[fd];
            pending.insert(pending.end(), buf, buf + n);
            onBytes(fd, pending);
        }
        // Due answers.
        std::vector<Outgoing> due = takeDue(mMutex, mOutgoing);
        for (auto& out : due)
        {
            // Going through the open connections drops answers to clients that have left.
            // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE
            // that would end the process.
            for (auto& [fd, pending] : mConns)
                if (out.conn == -1 || out.conn == fd)
                    ::send(fd, out.bytes.data(), out.bytes.size(), MSG_NOSIGNAL);
        }
    }
}
} // namespace zelkpeers
