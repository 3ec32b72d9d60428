// Linked into every test program: the program exits only once the threads that Qt waited for have
// ended. QThread::wait() returns as soon as the thread has run its last task, while the thread is
// still ending; until its thread-local storage is torn down it holds the last reference to its
// thread data (152 bytes, made with the QThread). A program that exits beside such a thread runs
// LeakSanitizer's check while it ends and, on a busy machine, now and then has it report that thread
// data as leaked. Qt ends its threads at two times, and each has a wait of its own:
// - as the application object goes: the test library's watchdog (waited for as the last case ends),
//   the global pool's workers (which scale pictures for QPainter), a thread of QThread::create, and
//   on a real screen the X connection's event reader. Waited for first of all at exit, before the
//   static objects are destroyed.
// - as Qt's own static objects are destroyed at exit: on a real screen the D-Bus connection's thread,
//   which the accessibility bridge starts at the first accessible event (a window shown) whatever
//   the environment holds: a session bus of its own, none at all, AT_SPI_BUS_ADDRESS or
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON all start it. Waited for last of all: the wait is registered as
//   the program loads, before Qt makes those objects, and so runs once they are destroyed, and still
//   before LeakSanitizer's check, which the sanitizer's runtime registered before anything else.
// A GoogleTest program has no application object: the threads of its engine code and plugins
// (QThreads, the pool's workers, the peer-to-peer library's loops) were waited for by their owners,
// and its last wait takes them too.
// Threads that run on (a simulated device's worker) end when the static objects owning them go, and
// are not waited for here.
// Built twice: with Qt for the QtTest programs (VISTREL_THREADS_ENDED_AT_EXIT_QT), without for the
// GoogleTest programs, some of which link no Qt at all.
#include "tests/common/ThreadsEndedAtExit.h"

#if VISTREL_THREADS_ENDED_AT_EXIT_QT
#include <QCoreApplication>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace
{
// Names Qt gives the threads it ends as the application object goes, and the threads an owner waited
// for.
bool EndedWithTheApplication(const std::string& name)
{
    return name == "QtTest Watchdog" || name == "Thread (pooled)" || name == "QThread" ||
           name == "QXcbEventQueue";
}

// Names Qt gives the threads its static objects end.
bool EndedWithQtsStatics(const std::string& name)
{
    return name == "QDBusConnection";
}

// Names the peer-to-peer library gives its threads: each is told to end and waited for by its owner
// (the loop of a connection, a looper, a timed event queue), and then ends on its own, detached. One
// that ran the system's resolver frees its resolver state only as it ends.
bool EndedWithTheirOwners(const std::string& name)
{
    // The system keeps the first 15 bytes of a thread's name.
    for (const char* full : {"ZelkScheduler", "ALooper", "TimedEventQueue", "DomainHandler", "ZelkDChannel",
                             "ZelkSearcher", "LanSearchIndepHandler"})
    {
        if (name == std::string_view(full).substr(0, 15))
        {
            return true;
        }
    }
    return false;
}

// A QtTest program waited for the threads of its application's end before its static objects went:
// any such thread still there now runs on past them, and is not given time to. A GoogleTest program
// had no such wait, and waits for them here.
bool EndedByTheLastWait(const std::string& name)
{
#if VISTREL_THREADS_ENDED_AT_EXIT_QT
    return EndedWithQtsStatics(name);
#else
    return EndedWithQtsStatics(name) || EndedWithTheApplication(name) || EndedWithTheirOwners(name);
#endif
}

// Whether a thread of this process with such a name is still there.
bool ThreadsRemain(bool (*named)(const std::string&))
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/task", error); !error && it != fs::directory_iterator();
         it.increment(error))
    {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && named(name))
        {
            return true;
        }
    }
    return false;
}

void WaitForThreadsToEnd(bool (*named)(const std::string&))
{
    // Generous: an ending thread may wait long for a processor on a busy machine.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ThreadsRemain(named) && std::chrono::steady_clock::now() < bound)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WaitForLastThreads()
{
    WaitForThreadsToEnd(EndedByTheLastWait);
}

const bool g_lastWaitRegistered = std::atexit(WaitForLastThreads) == 0;

#if VISTREL_THREADS_ENDED_AT_EXIT_QT
void WaitForApplicationThreads()
{
    WaitForThreadsToEnd(EndedWithTheApplication);
}

// Runs as the application object goes, before its own pool is waited for; registered then, the wait
// runs first of all at exit, before the static objects are destroyed.
void WaitAtExit()
{
    std::atexit(WaitForApplicationThreads);
}

void ArrangeWaitAtExit()
{
    qAddPostRoutine(WaitAtExit);
}
#endif
} // namespace

#if VISTREL_THREADS_ENDED_AT_EXIT_QT
Q_COREAPP_STARTUP_FUNCTION(ArrangeWaitAtExit)
#endif

namespace ThreadsEndedAtExit
{
bool WaitedFor(const std::string& name)
{
#if VISTREL_THREADS_ENDED_AT_EXIT_QT
    if (EndedWithTheApplication(name))
    {
        return true;
    }
#endif
    return g_lastWaitRegistered && EndedByTheLastWait(name);
}
} // namespace ThreadsEndedAtExit
