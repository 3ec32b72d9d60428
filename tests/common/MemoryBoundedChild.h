// Runs a piece of work in a forked copy of the test process and measures the memory it added: the
// peak resident size of the copy above what it started with. A copy that grows past a limit is
// killed at once, so a test of a reader that would exhaust memory fails instead of taking the
// machine down with it; one that does not finish within timeoutMs is killed as well.
// Fork only where no other thread of the test process holds a lock the work needs.
#pragma once

#include "tests/common/BoundedChild.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace MemoryBoundedChild
{
struct Result
{
    std::optional<std::string> answer; // nothing when the copy was killed or died
    long long peakAddedKiB = 0;        // resident memory the work added at its peak
    bool overLimit = false;            // killed for growing past the limit
};

// A "Vm...:" figure of /proc/<pid>/status in KiB; -1 when it cannot be read.
inline long long StatusKiB(pid_t pid, const char* field)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    long long kib = -1;
    char line[256];
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
    {
        if (std::strncmp(line, field, len) == 0)
        {
            kib = std::atoll(line + len);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

// Runs work in a copy; the copy answers with the work's text and its own peak growth. The copy is
// killed when its resident size passes, by more than limitKiB, what this process held when it
// forked (the copy starts with at most that).
inline Result Run(const std::function<std::string()>& work, long long limitKiB, int timeoutMs)
{
    Result result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const long long parentKiB = StatusKiB(getpid(), "VmRSS:");
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0)
    {
        close(fds[0]);
        const long long before = StatusKiB(getpid(), "VmHWM:");
        std::string answer = work();
        const long long after = StatusKiB(getpid(), "VmHWM:");
        answer = std::to_string(after - before) + ' ' + answer + '\n';
        BoundedChild::WriteAll(fds[1], answer);
        _exit(0); // the copy's threads and singletons go with it
    }
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    bool complete = false;
    pollfd readable = {fds[0], POLLIN, 0};
    while (!complete && std::chrono::steady_clock::now() < deadline)
    {
        // The answer is waited for in short steps, between which the copy's size is looked at.
        const int ready = poll(&readable, 1, 20);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
        {
            char buffer[256];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, std::size_t(n));
            complete = !answer.empty() && answer.back() == '\n';
            continue;
        }
        const long long childKiB = StatusKiB(pid, "VmRSS:");
        if (parentKiB >= 0 && childKiB > parentKiB + limitKiB)
        {
            result.overLimit = true;
            result.peakAddedKiB = childKiB - parentKiB;
            break;
        }
    }
    close(fds[0]);
    if (!complete)
        kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!complete)
        return result;
    answer.pop_back();
    const std::size_t space = answer.find(' ');
    result.peakAddedKiB = std::atoll(answer.c_str());
    result.answer = answer.substr(space + 1);
    return result;
}
} // namespace MemoryBoundedChild
