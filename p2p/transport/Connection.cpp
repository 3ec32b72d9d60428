/*
 * Holds what the socket classes share: waiting with poll(), reading a connect's outcome, and
 * closing or reading the stored sockets. The free functions work on bare descriptors, and the
 * members apply them to mInputSocket and mOutputSocket, where -1 means none. Failures of
 * readInput() are kept in mErrno for a later getErrno().
 */
#include "Connection.h"

#include "MyUsageEnvironment.h"
#include "platform/p2pposix/P2pPosix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvik
{
namespace
{
void copyHost(char (&field)[128], const char* host)
{
    std::memset(field, 0, sizeof field);
    if (host)
        std::strncpy(field, host, sizeof field - 1);
}

// poll() in place of select(): descriptors above 1023 stay usable.
int waitFor(int socket, short events, int timeoutMs, short* revents = nullptr)
{
    // poll() also reports errors and hang-ups that were not asked for, so a positive result can
    // mean a broken socket; the following read or SO_ERROR query tells.
    pollfd p{socket, events, 0};
    const int r = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (revents)
        *revents = p.revents;
    return r;
}
} // namespace

Connection::Connection(uint32_t id) : mId(id)
{
}

// The socket is not stored here; the derived constructor has to put it in the fields.
Connection::Connection(int, uint32_t id) : mId(id)
{
}

Connection::Connection(const char* host, uint16_t port, uint32_t id) : mId(id), mRemotePort(port)
{
    copyHost(mRemoteIP, host);
}

// Closes nothing, since closing needs the environment that derived classes hold; they must
// disconnect in their own destructors.
Connection::~Connection() = default;

int waitData0(int socket, int timeoutMs)
{
    if (socket < 0)
        return -1;
    return waitFor(socket, POLLIN, timeoutMs);
}

int canwrite0(int socket, int timeoutMs)
{
    if (socket < 0)
        return -1;
    return waitFor(socket, POLLOUT, timeoutMs);
}

int connectionHandler0(int socket)
{
    // Reading SO_ERROR also clears it, so a second call would no longer see the same failure.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return p2pposix::lastSocketError();
    return p2pposix::socketErrorFromErrno(err);
}

int connectionHandle(int socket, int timeoutMs, int& errorOut)
{
    const int r = waitFor(socket, POLLIN | POLLOUT, timeoutMs);
    if (r == 0)
        return -10036;
    if (r < 0)
    {
        errorOut = p2pposix::lastSocketError();
        return -1;
    }
    // A refused connect wakes the wait just as a successful one does, so only the pending error
    // tells them apart.
    const int pending = connectionHandler0(socket);
    if (pending != 0)
    {
        errorOut = pending;
        return -1;
    }
    return 0;
}

int is_ipv4_address(const char* text)
{
    in_addr a{};
    return text ? inet_pton(AF_INET, text, &a) : 0;
}

void ignoreSigPipeOnSocket0(int)
{
}
void Connection::closeSockets(MyUsageEnvironment& env)
{
    if (mInputSocket >= 0)
    {
        // The handler goes before the close: the system may give the same number to a new socket,
        // which the loop would then serve with the old handler.
        env.scheduler().setBackgroundHandling(mInputSocket, 0, nullptr, nullptr);
        close(mInputSocket);
    }
    // One descriptor may fill both fields and must be closed once; the reset below makes a
    // repeated call harmless.
    if (mOutputSocket >= 0 && mOutputSocket != mInputSocket)
    {
        env.scheduler().setBackgroundHandling(mOutputSocket, 0, nullptr, nullptr);
        close(mOutputSocket);
    }
    mInputSocket = mOutputSocket = -1;
}

int Connection::readInput(MyUsageEnvironment& env, uint8_t* buffer, int size, sockaddr_in& from)
{
    // Cleared even when the call fails early, so tookDatagram() does not see a sender left from an
    // earlier read.
    from = sockaddr_in{};
    if (mInputSocket < 0 || !buffer || size <= 0)
        return -1;
    const int n = readSocket(env, mInputSocket, buffer, unsigned(size), from);
    if (n < 0)
        mErrno = env.getErrno();
    return n;
}

int Connection::waitInput(int timeoutMs)
{
    if (mInputSocket < 0)
        return -1;
    const int r = waitData0(mInputSocket, timeoutMs);
    return r > 0 ? 1 : r;
}
} // namespace tarvik
