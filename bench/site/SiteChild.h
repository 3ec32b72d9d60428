// The child side of bench_site: the program started again in a child mode, which loads the store,
// logs in, or logs in and then runs steps, and writes its figures, one "<key> <value>" a line, to
// kResultFd for the parent to read.
#pragma once

#include <QtGlobal>

#include <ctime>
#include <functional>
#include <string>

namespace SiteBench
{
constexpr int kQuietMs = 100;
constexpr int kQuietCpuMs = 5; // of the main thread within kQuietMs
constexpr int kResultFd = 3;   // where a child writes its figures
constexpr int kOpsRepeats = 20;
// A part of the site changing at once (the devices behind a switch that restarts), and how often.
constexpr int kBurstDevices = 500;
constexpr int kBurstRepeats = 3;

inline qint64 NowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline qint64 ThreadCpuNs()
{
    return NowNs(CLOCK_THREAD_CPUTIME_ID);
}

// One line of figures to the parent.
void Report(const std::string& line);
std::string Figure(const char* key, double value);

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in MB; -1 when it does not read.
double ResidentMb(const char* field);

// The state change the login module makes and posts to the interface for a device that came
// online (status 2, its login handle) or dropped off (status 3).
void PostDeviceState(qint32 id, bool online);

// The steps measured once the client waits: each runs on the main thread, then the loop is
// watched until it sleeps again.
struct Step
{
    std::string name; // empty: a move between measured steps, not reported
    std::function<void()> run;
};

// argv: the program, "--child", the mode ("store", "login", "ops", "pages", "users", "cycles"), the
// user tree, the site's devices (and for "cycles" the number of log-outs and log-ins); `startedAt` is
// when the parent forked it (CLOCK_MONOTONIC ns).
int RunChild(int argc, char** argv, qint64 startedAt);
} // namespace SiteBench
