// Linked into every QtTest program: the program exits only once the threads that Qt waited for have
// ended. QThread::wait() returns as soon as the thread has run its last task, while the thread is
// still ending; until its thread-local storage is torn down it holds the last reference to its
// thread data (152 bytes, made with the QThread). The test library's watchdog is waited for so as
// the last case ends, the global pool's workers (which scale pictures for QPainter) as the
// application object goes; a program that then exits at once runs LeakSanitizer's check beside
// such a thread and, on a busy machine, now and then has it report that thread data as leaked.
// Threads that run on (a D-Bus connection, a simulated device's worker) end later, when the static
// objects owning them go, and are not waited for here.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Names Qt gives the threads it starts and waits for: the test library's watchdog, the pool's
// workers, and a thread of QThread::create.
bool WaitedForByQt(const std::string& name)
{
    return name == "QtTest Watchdog" || name == "Thread (pooled)" || name == "QThread";
}

// Whether a thread of this process with such a name is still there.
bool QtThreadsRemain()
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/task", error); !error && it != fs::directory_iterator();
         it.increment(error))
    {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && WaitedForByQt(name))
        {
            return true;
        }
    }
    return false;
}

void WaitForQtThreadsToEnd()
{
    // Generous: an ending thread may wait long for a processor on a busy machine.
    const QDeadlineTimer bound(20000);
    while (QtThreadsRemain() && !bound.hasExpired())
    {
        QThread::msleep(1);
    }
}

// Runs as the application object goes, before its own pool is waited for; registered then, the wait
// runs first of all at exit, before the static objects are destroyed.
void WaitAtExit()
{
    std::atexit(WaitForQtThreadsToEnd);
}

void ArrangeWaitAtExit()
{
    qAddPostRoutine(WaitAtExit);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(ArrangeWaitAtExit)
