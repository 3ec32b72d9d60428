// Stand-in for the Windows facilities that libzelkio was written against (OutputDebugStringA, the
// performance counter and local time, Winsock error numbers, thread naming, and the platform's
// connected loopback socket pair), built on POSIX. Tests steer the clocks and capture the debugger
// output through the test-control functions below.
#pragma once

#include <cstdint>
#include <string>

namespace p2pposix
{

// ---- debugger output ------------------------------------------------------------------------------
// Receives every line the library writes to the debugger; there is no debugger here, so by default
// the lines go nowhere. The hook runs on the thread that logs.
using DebugOutputHook = void (*)(const char* line);
void setDebugOutputHook(DebugOutputHook hook);
void debugOutput(const char* line);

// ---- clocks -------------------------------------------------------------------------------------------
// Monotonic time in nanoseconds (CLOCK_MONOTONIC): every interval, delay and time-out is measured on it.
int64_t monotonicNs();
// Calendar time in nanoseconds since 1970 (UTC): only for texts and readings of the date.
int64_t realTimeNs();

// Test control: while frozen, both clocks stand still at the values below and move only when a test
// moves them, so that tests step time instead of waiting for it. Waits on conditions keep running on
// the real clock; a test that moves the clock wakes what it wants re-evaluated.
struct ClockControl
{
    // Freezes both clocks at their current readings.
    static void freeze();
    // Moves both frozen clocks forward (or back, for a negative step) by the given nanoseconds.
    static void advance(int64_t ns);
    // Sets the frozen calendar clock (nanoseconds since 1970); the monotonic clock is not touched.
    static void setRealTime(int64_t ns);
    // Back to the system clocks.
    static void release();
    static bool frozen();

    // Called on the test's thread after every move of the frozen clocks, so that whatever waits for a
    // time can look at the clock again. Listeners are removed before their context goes.
    using Listener = void (*)(void* context);
    static void addListener(Listener listener, void* context);
    static void removeListener(Listener listener, void* context);
};

// ---- socket errors -----------------------------------------------------------------------------------
// The Winsock numbers the library compares socket errors with.
enum SocketError : int
{
    kWouldBlock = 10035, // also an operation in progress (a non-blocking connect)
    kAlready = 10037,
    kNetDown = 10050,
    kNetUnreachable = 10051,
    kConnectionAborted = 10053,
    kConnectionReset = 10054,
    kNotConnected = 10057,
    kTimedOut = 10060,
    kConnectionRefused = 10061,
    kHostUnreachable = 10065,
};
// The Winsock number for an errno value; 0 stays 0, a value without a Winsock counterpart is returned
// unchanged (it never collides with a Winsock number, which all lie above 10000).
int socketErrorFromErrno(int err);
// socketErrorFromErrno(errno).
int lastSocketError();

// ---- thread names -----------------------------------------------------------------------------------
// Linux keeps at most 15 characters of a thread's name: longer names are cut. Returns false when the
// name could not be set.
bool setCurrentThreadName(const char* name);
std::string currentThreadName();

// ---- loopback socket pair ---------------------------------------------------------------------------
// Two sockets of the given family (AF_INET or AF_INET6) and type (SOCK_DGRAM or SOCK_STREAM) on
// ephemeral ports of 127.0.0.1 or ::1, connected to each other. Returns 0 and both descriptors, or -1
// (nothing left open, both outputs -1) when any step fails.
int makeLoopbackPair(int family, int type, int* first, int* second);

} // namespace p2pposix
