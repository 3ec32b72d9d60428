/*
 * Gives the event loop a monotonic time in microseconds and translates errno values into Windows
 * socket error numbers. The two functions are independent and keep no state.
 */
#include "PosixBridge.h"

#include <cerrno>
#include <ctime>

namespace eventloop
{
int64_t nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, and the remainder below a microsecond is
    // dropped: 2 s and 1999 ns give 2000001.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int windowsSocketError(int e)
{
    switch (e)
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
    // On Linux EAGAIN has the same value, so this case covers it too.
    case EWOULDBLOCK:
        return 10035;
    // A pending connect keeps its own number here, whereas the p2pposix table reports it as "would
    // block".
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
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
    case EOPNOTSUPP:
        return 10045;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    // An errno without a case passes through unchanged, so a result may still be a POSIX number.
    default:
        return e;
    }
}
} // namespace eventloop
