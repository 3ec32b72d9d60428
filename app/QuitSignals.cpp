#include "app/QuitSignals.h"

#include "app/AppLog.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The pipe from the handler to the event loop. Made with the handlers and never closed: a handler
// that runs as the program ends must not write into a descriptor another file has taken since.
int g_readFd = -1;
int g_writeFd = -1;
// Written by the handler; lock-free, so that the handler may store it.
std::atomic<int> g_asked{0};
static_assert(std::atomic<int>::is_always_lock_free);
// One listening object at a time.
std::atomic<bool> g_listening{false};

void OnQuitSignal(int signalNumber)
{
    const int saved = errno;
    g_asked.store(signalNumber);
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: with the pipe full the arrival is dropped, a quit is already pending.
    [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

bool NonBlockingCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

bool InstallHandlers()
{
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0 || !NonBlockingCloseOnExec(fds[0]) || !NonBlockingCloseOnExec(fds[1]))
    {
        qCWarning(lcApp) << "no pipe for the quit signals:" << strerror(errno);
        if (fds[0] >= 0)
        {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        return false;
    }
    g_readFd = fds[0];
    g_writeFd = fds[1];
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal cuts short start again: no thread sees EINTR for it. The handler stays for
    // every later signal too: a signal during the close, or after it, is noted and changes nothing.
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (int signalNumber : kQuitSignals)
    {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
        {
            qCWarning(lcApp) << "signal" << signalNumber << "keeps its default action:" << strerror(errno);
            installed = false;
        }
    }
    return installed;
}
} // namespace

bool QuitSignals::Install()
{
    static const bool installed = InstallHandlers();
    return installed;
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent), m_installed(Install())
{
    if (g_readFd < 0)
        return;
    if (g_listening.exchange(true))
    {
        qCWarning(lcApp) << "quit signals are already taken by another object";
        return;
    }
    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    g_listening.store(false);
}

int QuitSignals::AskedSignal()
{
    return g_asked.load();
}

void QuitSignals::readSignals()
{
    // Signals that came together ask for one quit: the last one names it.
    unsigned char bytes[64];
    int last = 0;
    qint64 count = 0;
    for (ssize_t n = 0; (n = ::read(g_readFd, bytes, sizeof bytes)) > 0;)
    {
        count += n;
        last = bytes[n - 1];
    }
    if (last == 0)
        return;
    if (count == 1)
        qCInfo(lcApp) << "quit asked by signal" << last;
    else
        qCInfo(lcApp).nospace() << "quit asked by signal " << last << " (" << count << " signals together)";
    emit sig_QuitAsked(last);
}
