// Runs a piece of work in a forked copy of the test process and waits for it a bounded time: a test
// of something that could block for ever (an open of a FIFO, a lock nobody can take) or read without
// end fails instead of hanging the run, and what the work left half done dies with the copy.
// Fork only where no other thread of the test process holds a lock the work needs.
#pragma once

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BoundedChild
{
// Hands the copy's whole answer to the pipe; a reader that went away ends it.
inline void WriteAll(int fd, const std::string& answer)
{
    std::size_t done = 0;
    while (done < answer.size())
    {
        const ssize_t n = write(fd, answer.data() + done, answer.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
}

// The text the work returned, or nothing when it did not finish within timeoutMs (the copy is
// then killed) or died before it could answer.
inline std::optional<std::string> Run(const std::function<std::string()>& work, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0)
    {
        close(fds[0]);
        const std::string answer = work() + '\n';
        WriteAll(fds[1], answer);
        _exit(0); // the copy's threads and singletons go with it
    }
    close(fds[1]);
    std::string answer;
    bool complete = false;
    pollfd readable = {fds[0], POLLIN, 0};
    while (!complete)
    {
        // Each wait gets the whole bound again only after an interruption, which tests do not send.
        const int ready = poll(&readable, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        answer.append(buffer, std::size_t(n));
        complete = !answer.empty() && answer.back() == '\n';
    }
    close(fds[0]);
    if (!complete)
        kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!complete)
        return std::nullopt;
    answer.pop_back();
    return answer;
}
} // namespace BoundedChild
