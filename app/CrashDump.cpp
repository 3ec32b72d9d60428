#include "app/CrashDump.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

const char kCrashDumpFile[] = "Test.dmp";

namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;

char g_dumpPath[512] = "Test.dmp"; // written at install, before any crash; read by the handler

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

// Decimal without the C library's formatting, which is not async-signal-safe.
void WriteNumber(int fd, long value)
{
    char digits[24];
    int pos = int(sizeof(digits));
    const bool negative = value < 0;
    unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do
    {
        digits[--pos] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && pos > 1);
    if (negative)
    {
        digits[--pos] = '-';
    }
    WriteAll(fd, digits + pos, sizeof(digits) - size_t(pos));
}

void CrashDumpFilter(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    WriteMiniDump(g_dumpPath, signal);
    (void)info;
    errno = savedErrno;
    // SA_RESETHAND restored the default action on entry: the re-raised signal is delivered when
    // the handler returns and ends the process as the signal would have.
    ::raise(signal);
}
} // namespace

void WriteMiniDump(const char* path, int signal)
{
    if (!path || !*path)
    {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return;
    }
    WriteText(fd, "Vistrel crash dump\nsignal ");
    WriteNumber(fd, signal);
    WriteText(fd, "\npid ");
    WriteNumber(fd, long(::getpid()));
    WriteText(fd, "\nbacktrace:\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

bool InstallCrashDumpFilter(const char* path)
{
    if (!path || !*path)
    {
        return false;
    }
    const size_t length = std::min(std::strlen(path), sizeof(g_dumpPath) - 1);
    std::memcpy(g_dumpPath, path, length);
    g_dumpPath[length] = '\0';

    // backtrace() loads the unwinder on its first call, which allocates: do it now, not in the
    // handler.
    void* prime[2];
    ::backtrace(prime, 2);

    // A stack overflow leaves no stack for the handler: give it one of its own.
    static char* altStack = nullptr;
    if (!altStack)
    {
        const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
        altStack = static_cast<char*>(std::malloc(size));
        if (altStack)
        {
            stack_t stack{};
            stack.ss_sp = altStack;
            stack.ss_size = size;
            ::sigaltstack(&stack, nullptr);
        }
    }

    bool ok = true;
    for (int sig : kFatalSignals)
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = CrashDumpFilter;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        if (::sigaction(sig, &action, nullptr) != 0)
        {
            ok = false;
        }
    }
    return ok;
}
