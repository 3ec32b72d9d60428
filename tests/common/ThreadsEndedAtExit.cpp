// Linked into every QtTest program: the program exits only once the threads that Qt waited for have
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
// Threads that run on (a simulated device's worker) end when the static objects owning them go, and
// are not waited for here.
#include "tests/common/ThreadsEndedAtExit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Names Qt gives the threads it ends as the application object goes.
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
    const QDeadlineTimer bound(20000);
    while (ThreadsRemain(named) && !bound.hasExpired())
    {
        QThread::msleep(1);
    }
}

void WaitForApplicationThreads()
{
    WaitForThreadsToEnd(EndedWithTheApplication);
}

void WaitForStaticsThreads()
{
    WaitForThreadsToEnd(EndedWithQtsStatics);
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

const bool g_waitsAfterStatics = std::atexit(WaitForStaticsThreads) == 0;
} // namespace

Q_COREAPP_STARTUP_FUNCTION(ArrangeWaitAtExit)

namespace ThreadsEndedAtExit
{
bool WaitedFor(const std::string& name)
{
    return EndedWithTheApplication(name) || (g_waitsAfterStatics && EndedWithQtsStatics(name));
}
} // namespace ThreadsEndedAtExit
