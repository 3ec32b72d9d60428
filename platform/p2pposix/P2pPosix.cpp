/*
 * Provides clocks that can be frozen and moved by hand, an exchangeable sink for debug lines,
 * errno translation into Winsock numbers, thread names and connected loopback socket pairs.
 * monotonicNs and realTimeNs choose between the system clock and a stored value by one shared
 * flag; ClockControl sets that flag and the values, and advance then calls the registered
 * listeners. The clock state and the hook are process-wide atomics, while the listener list is
 * guarded by a mutex.
 */
#include "P2pPosix.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace p2pposix
{

namespace
{
std::atomic<DebugOutputHook> g_debugHook{nullptr};

std::atomic<bool> g_frozen{false};
std::atomic<int64_t> g_frozenMonotonicNs{0};
std::atomic<int64_t> g_frozenRealNs{0};

std::mutex g_listenersLock; // guards g_listeners; held while they are called
std::vector<std::pair<ClockControl::Listener, void*>>& listeners()
{
    // Allocated once and never freed, so the list stays usable for code that still runs while
    // static objects are destroyed at exit.
    static auto* list = new std::vector<std::pair<ClockControl::Listener, void*>>;
    return *list;
}

int64_t readClock(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

void setDebugOutputHook(DebugOutputHook hook)
{
    g_debugHook.store(hook);
}

void debugOutput(const char* line)
{
    // The hook is loaded once, so the pointer tested is the pointer called even if another thread
    // changes it in between.
    if (DebugOutputHook hook = g_debugHook.load())
        hook(line);
}

int64_t monotonicNs()
{
    return g_frozen.load() ? g_frozenMonotonicNs.load() : readClock(CLOCK_MONOTONIC);
}

int64_t realTimeNs()
{
    return g_frozen.load() ? g_frozenRealNs.load() : readClock(CLOCK_REALTIME);
}

void ClockControl::freeze()
{
    // Both values are stored before the flag is set, so a reader that sees the clock frozen finds
    // them filled in.
    g_frozenMonotonicNs.store(readClock(CLOCK_MONOTONIC));
    g_frozenRealNs.store(readClock(CLOCK_REALTIME));
    g_frozen.store(true);
}

// Moves both frozen clocks first, so a listener already reads the new time. Listeners run on the
// calling thread with the lock held; one that called advance, addListener or removeListener would
// lock the same non-recursive mutex again. While the clock is not frozen the listeners are still
// called, but the time that is read does not change.
void ClockControl::advance(int64_t ns)
{
    g_frozenMonotonicNs.fetch_add(ns);
    g_frozenRealNs.fetch_add(ns);
    std::lock_guard<std::mutex> lock(g_listenersLock);
    for (const auto& listener : listeners())
        listener.first(listener.second);
}

void ClockControl::addListener(Listener listener, void* context)
{
    std::lock_guard<std::mutex> lock(g_listenersLock);
    listeners().emplace_back(listener, context);
}

void ClockControl::removeListener(Listener listener, void* context)
{
    // Taking the lock waits for a running advance, so once this returns, a pair that was
    // registered once is no longer called and its context may go. A pair registered twice loses
    // only its first entry.
    std::lock_guard<std::mutex> lock(g_listenersLock);
    auto& list = listeners();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->first == listener && it->second == context)
        {
            list.erase(it);
            break;
        }
}

// Moves the wall clock alone: monotonic time stays and no listener is called. The value is seen
// only while the clock is frozen, and the next freeze overwrites it.
void ClockControl::setRealTime(int64_t ns)
{
    g_frozenRealNs.store(ns);
}

// Readings return to the system clocks and may jump back. Frozen at 5 s, advanced by 10 s and
// released after one real second, the monotonic clock goes from 15 s to 6 s.
void ClockControl::release()
{
    g_frozen.store(false);
}

bool ClockControl::frozen()
{
    return g_frozen.load();
}

int socketErrorFromErrno(int err)
{
    switch (err)
    {
    case 0:
        return 0;
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    case EWOULDBLOCK:
    case EINPROGRESS: // Winsock reports a pending non-blocking connect as "would block"
        return kWouldBlock;
    case EALREADY:
        return kAlready;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return kNetDown;
    case ENETUNREACH:
        return kNetUnreachable;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return kConnectionAborted;
    case ECONNRESET:
        return kConnectionReset;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return kNotConnected;
    case ESHUTDOWN:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return kTimedOut;
    case ECONNREFUSED:
        return kConnectionRefused;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return kHostUnreachable;
    // Unlisted errors keep their errno value, so not every result is a Winsock number.
    default:
        return err;
    }
}

int lastSocketError()
{
    // errno belongs to the calling thread and later calls may change it, so this has to be called
    // right after the socket call that failed.
    return socketErrorFromErrno(errno);
}

bool setCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return false;
    // Linux allows 15 characters and a terminator and rejects longer names, so the name is cut
    // instead: "connection-worker-7" becomes "connection-work". strncpy adds no terminator when
    // the name fills the space, hence the explicit one.
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    return pthread_setname_np(pthread_self(), cut) == 0;
}

std::string currentThreadName()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

namespace
{
// The loopback address of the family on port 0 (an ephemeral port is chosen on bind).
socklen_t loopbackAddress(int family, sockaddr_storage* address)
{
    std::memset(address, 0, sizeof *address);
    if (family == AF_INET)
    {
        auto* in = reinterpret_cast<sockaddr_in*>(address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sizeof(sockaddr_in);
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(address);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    return sizeof(sockaddr_in6);
}

// A socket bound to an ephemeral loopback port, and that port's full address; -1 on failure.
int boundLoopbackSocket(int family, int type, sockaddr_storage* bound, socklen_t* boundLength)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_storage address;
    const socklen_t length = loopbackAddress(family, &address);
    *boundLength = sizeof *bound;
    // The port is known only after the bind, so getsockname comes second. boundLength goes in as
    // the buffer's capacity and comes back as the address's real length, which connect needs
    // later.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(bound), boundLength) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}
} // namespace

// Returns 0 with two connected sockets that the caller has to close, or -1 with both outputs at
// -1. Only IPv4 or IPv6 with datagram or stream sockets is accepted.
int makeLoopbackPair(int family, int type, int* first, int* second)
{
    if (first == nullptr || second == nullptr)
        return -1;
    *first = -1;
    *second = -1;
    if ((family != AF_INET && family != AF_INET6) || (type != SOCK_DGRAM && type != SOCK_STREAM))
        return -1;

    sockaddr_storage address1, address2;
    socklen_t length1 = 0, length2 = 0;
    int fd1 = -1, fd2 = -1;
    if (type == SOCK_DGRAM)
    {
        fd1 = boundLoopbackSocket(family, type, &address1, &length1);
        fd2 = boundLoopbackSocket(family, type, &address2, &length2);
        // Both sockets have to be bound before either connects, as each needs the other's port.
        // Once connected, each receives datagrams only from its partner.
        if (fd1 < 0 || fd2 < 0 || ::connect(fd1, reinterpret_cast<sockaddr*>(&address2), length2) != 0 ||
            ::connect(fd2, reinterpret_cast<sockaddr*>(&address1), length1) != 0)
        {
            closeIfOpen(fd1);
            closeIfOpen(fd2);
            return -1;
        }
    }
    else
    {
        const int listener = boundLoopbackSocket(family, type, &address1, &length1);
        if (listener < 0)
            return -1;
        if (::listen(listener, 1) == 0)
        {
            fd1 = ::socket(family, type | SOCK_CLOEXEC, 0);
            // The system completes the connection through the listener's backlog, so this blocking
            // connect returns before accept4 is called and one thread can do both. If it fails,
            // fd2 stays -1 and the check below cleans up.
            if (fd1 >= 0 && ::connect(fd1, reinterpret_cast<sockaddr*>(&address1), length1) == 0)
                fd2 = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        ::close(listener);
        // The listener is closed by now on either path; an accepted connection does not depend on
        // it.
        if (fd1 < 0 || fd2 < 0)
        {
            closeIfOpen(fd1);
            closeIfOpen(fd2);
            return -1;
        }
    }
    *first = fd1;
    *second = fd2;
    return 0;
}

} // namespace p2pposix
