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
// The pipe's write end, read by the handler: -1 while no object listens.
std::atomic<int> g_writeFd{-1};
int g_readFd = -1;
// Written by the handler; lock-free, so that the handler may store it.
std::atomic<int> g_asked{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnQuitSignal(int signalNumber)
{
    const int saved = errno;
    g_asked.store(signalNumber);
    const int fd = g_writeFd.load();
    if (fd >= 0)
    {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // Non-blocking: with the pipe full the arrival is dropped, a quit is already pending.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

bool NonBlockingCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (g_writeFd.load() >= 0)
    {
        qCWarning(lcApp) << "quit signals are already taken by another object";
        return;
    }
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0 || !NonBlockingCloseOnExec(fds[0]) || !NonBlockingCloseOnExec(fds[1]))
    {
        qCWarning(lcApp) << "no pipe for the quit signals:" << strerror(errno);
        if (fds[0] >= 0)
        {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        return;
    }
    g_readFd = fds[0];
    g_asked.store(0);
    g_writeFd.store(fds[1]);
    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal cuts short start again: no thread sees EINTR for it.
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (int signalNumber : kQuitSignals)
    {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
        {
            qCWarning(lcApp) << "signal" << signalNumber << "keeps its default action:" << strerror(errno);
            m_installed = false;
        }
    }
}

QuitSignals::~QuitSignals()
{
    if (g_writeFd.load() < 0 || !m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
    const int writeFd = g_writeFd.exchange(-1);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(writeFd);
    ::close(g_readFd);
    g_readFd = -1;
}

int QuitSignals::AskedSignal()
{
    return g_asked.load();
}

void QuitSignals::readSignals()
{
    // Signals that came together ask for one quit: the last one names it.
    unsigned char bytes[16];
    int last = 0;
    for (ssize_t n = 0; (n = ::read(g_readFd, bytes, sizeof bytes)) > 0;)
    {
        for (ssize_t i = 0; i < n; ++i)
        {
            qCInfo(lcApp) << "quit asked by signal" << int(bytes[i]);
            last = bytes[i];
        }
    }
    if (last != 0)
        emit sig_QuitAsked(last);
}
