// What an idle client costs: the real program, logged in automatically and left alone with nothing
// open, its main thread's and its whole process's CPU read from /proc over a window of seconds,
// against a bare Qt event loop measured the same way, whose window shows a new figure every second
// as the client's CPU figure does. Two sites: the demo
// (its simulated devices come online) and a generated site of 30,000 devices that never come
// online. Each is measured twice: while the login's line still scrolls in the notice bar, and at
// rest, once every notice has expired and left the bar.
// The simulated devices and their vendor SDKs run inside the client's process (they are its
// plugins), so the process figure holds their threads too; the per-thread table shows where it
// goes. Druvet, the backup program the client starts, is a process of its own and not counted.
// Each client runs in a temporary tree of its own (a copy of the program, links to its plugins,
// skin and language files, a user tree with automatic login), so the demo folder stays untouched.
// Run it on two cores, offscreen:
//     taskset -c 0,1 bench_idle
// and under a screen:
//     xvfb-run -a -s "-screen 0 1600x1000x24" taskset -c 0,1 bench_idle --screen
// --alarms runs the demo instead for 10 minutes (--alarms-seconds) with its own alarm schedule
// untouched (SDK/SimDevices.xml: a motion alarm at 4 and 8 minutes and an alarm input at 5, each
// with its linkage's pop-up of two panes for 30 s), reads the CPU every second, and reports it over
// the whole run, while a notice scrolls with no pop-up open, while a pop-up is open, and with no
// notice shown.
// Usage: bench_idle [--seconds 30] [--settle 10] [--rest-after 180] [--sites 0,30000] [--screen]
//                   [--no-rest] [--threads N] [--program <another build of Vistrel>]
//                   [--alarms] [--alarms-seconds 600]
#include "bench/common/BenchArgs.h"
#include "bench/common/ClientTree.h"
#include "bench/common/ProcStat.h"
#include "tests/common/FixtureTree.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QList>
#include <QLocale>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QXmlStreamReader>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kStartCapS = 300; // from the start to "main window shown"

// ---- /proc ------------------------------------------------------------------------------------

using ProcStat::ProcessCpuNs;
using ProcStat::StatCpuNs;

// CPU of one task in nanoseconds: the scheduler's own sum (schedstat) where the kernel keeps it,
// else its stat's clock ticks.
qint64 TaskCpuNs(qint64 pid, qint64 tid)
{
    QFile sched(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (sched.open(QIODevice::ReadOnly))
    {
        bool ok = false;
        const qint64 ns = sched.readLine(128).split(' ').value(0).toLongLong(&ok);
        if (ok)
            return ns;
    }
    return StatCpuNs(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
}

QString TaskName(qint64 pid, qint64 tid)
{
    QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

// How often a task went to sleep of its own accord (and was woken again): its voluntary context
// switches; -1 when they do not read.
qint64 TaskSleeps(qint64 pid, qint64 tid)
{
    QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return -1;
}

struct TaskSample
{
    qint64 cpuNs = 0;
    qint64 sleeps = 0;
};

// Each thread's CPU, and with `wakes` how often it went to sleep (its status file read as well).
std::map<qint64, TaskSample> ThreadsSample(qint64 pid, bool wakes = true)
{
    std::map<qint64, TaskSample> tasks;
    const QStringList tids =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& t : tids)
    {
        const qint64 tid = t.toLongLong();
        const qint64 ns = TaskCpuNs(pid, tid);
        if (ns >= 0)
            tasks[tid] = {ns, wakes ? TaskSleeps(pid, tid) : 0};
    }
    return tasks;
}

struct Window
{
    double seconds = 0;
    double mainPct = -1;    // of one core
    double processPct = -1; // of one core, every thread
    struct Thread
    {
        double pct = 0;
        double wakesPerS = 0; // times it slept and was woken, per second
        QString name;         // the main thread is named "main"
    };
    std::vector<Thread> threads; // busiest first
    // The threads that woke most often, most first.
    std::vector<Thread> Wakeful() const
    {
        std::vector<Thread> byWakes = threads;
        std::sort(byWakes.begin(), byWakes.end(),
                  [](const Thread& a, const Thread& b) { return a.wakesPerS > b.wakesPerS; });
        return byWakes;
    }
};

// The CPU the process and its threads use over `seconds`, as shares of one core.
Window Measure(qint64 pid, int seconds)
{
    Window w;
    const std::map<qint64, TaskSample> before = ThreadsSample(pid);
    const qint64 processBefore = ProcessCpuNs(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const std::map<qint64, TaskSample> after = ThreadsSample(pid);
    const qint64 processAfter = ProcessCpuNs(pid);
    w.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (processBefore < 0 || processAfter < 0 || w.seconds <= 0)
        return w;
    const auto pct = [&](qint64 ns) { return 100.0 * double(ns) / (w.seconds * 1e9); };
    qint64 threadsNs = 0;
    for (const auto& [tid, task] : after)
    {
        const auto was = before.find(tid);
        const qint64 used = task.cpuNs - (was == before.end() ? 0 : was->second.cpuNs);
        const qint64 sleeps = task.sleeps - (was == before.end() ? 0 : was->second.sleeps);
        threadsNs += used;
        if (tid == pid)
            w.mainPct = pct(used);
        w.threads.push_back({pct(used), double(std::max<qint64>(0, sleeps)) / w.seconds,
                             tid == pid ? QStringLiteral("main") : TaskName(pid, tid)});
    }
    // The process's own count holds the threads that ended within the window, in clock ticks; the
    // threads' sum is finer where nothing ended.
    w.processPct = pct(std::max(processAfter - processBefore, threadsNs));
    std::sort(w.threads.begin(), w.threads.end(), [](const auto& a, const auto& b) { return a.pct > b.pct; });
    return w;
}

// ---- The client's tree ------------------------------------------------------------------------

// A runnable tree in `root`: a copy of the program (it finds its folders beside its own path),
// links to everything else of the program folder, the skin and the language files, and a user
// tree that logs the administrator in by itself. `devices` 0: the demo's user tree; otherwise a
// generated site of that many devices (bench_site writes it).
bool MakeTree(const QString& root, int devices, const QString& program)
{
    const QString run = QStringLiteral(VISTREL_RUN_DIR);
    if (!ClientTree::LinkProgram(run, root, program))
        return false;
    const QString users = root + QStringLiteral("/User");
    if (devices == 0)
    {
        if (!FixtureTree::CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), users))
            return false;
    }
    else
    {
        QProcess writer;
        writer.start(run + QStringLiteral("/bench/bench_site"),
                     {QStringLiteral("--write-site"), users, QString::number(devices)});
        if (!writer.waitForFinished(600000) || writer.exitCode() != 0)
        {
            std::fprintf(stderr, "bench_idle: bench_site --write-site failed (is bench_site built?)\n");
            return false;
        }
    }
    return ClientTree::AutoLogin(users);
}

// ---- One measured program ---------------------------------------------------------------------

struct Scenario
{
    std::string name;
    int devices = 0;
    Window notice; // while the login's line scrolls (the client only)
    Window rest;
    bool ok = false;
};

void SleepUntil(const QElapsedTimer& since, qint64 ms)
{
    const qint64 left = ms - since.elapsed();
    if (left > 0)
        QThread::msleep(quint64(left));
}

struct Settings
{
    int seconds = 30;
    int settleS = 10;
    int restAfterS = 180;
    bool screen = false;
    bool rest = true;
    int threads = 6;
    QString program; // empty: the runnable tree's own
    bool alarms = false;
    int alarmsS = 600;
};

// Starts the client in a tree of its own in `dir` and waits until its main window shows.
bool StartClient(const std::string& name, int devices, const Settings& s, QTemporaryDir& dir,
                 QProcess& client)
{
    const QString root = dir.path();
    if (!dir.isValid() || !MakeTree(root, devices, s.program))
    {
        std::fprintf(stderr, "bench_idle: the tree of %s could not be made\n", name.c_str());
        return false;
    }
    const QString logPath = root + QStringLiteral("/client.log");
    client.setProcessEnvironment(ClientTree::Environment(s.screen, root));
    client.setWorkingDirectory(root);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(logPath);
    client.start(root + QStringLiteral("/bin/Vistrel"), {});
    if (!client.waitForStarted(10000) ||
        !ClientTree::WaitForLine(logPath, "main window shown", client, kStartCapS))
    {
        std::fprintf(stderr, "bench_idle: %s did not show its main window; its log is %s\n", name.c_str(),
                     qPrintable(logPath));
        dir.setAutoRemove(false);
        return false;
    }
    return true;
}

Scenario RunClient(const std::string& name, int devices, const Settings& s)
{
    Scenario result;
    result.name = name;
    QTemporaryDir dir;
    QProcess client;
    if (!StartClient(name, devices, s, dir, client))
        return result;
    QElapsedTimer shown;
    shown.start();
    const qint64 pid = client.processId();
    SleepUntil(shown, qint64(s.settleS) * 1000);
    result.notice = Measure(pid, s.seconds);
    if (s.rest)
    {
        SleepUntil(shown, qint64(s.restAfterS) * 1000);
        result.rest = Measure(pid, s.seconds);
    }
    result.ok = client.state() == QProcess::Running;
    client.kill();
    client.waitForFinished(10000);
    return result;
}

// ---- The demo with its alarms ------------------------------------------------------------------

// A notice shows for 120 s after its time; the pass under way when it expires, and the one that
// shows it once more, end within seconds after. The pop-up keeps its panes 30 s (the demo's
// linkage), opening and closing them takes a few seconds more.
constexpr double kNoticeShownS = 115;
constexpr double kNoticeGoneS = 140;
constexpr double kPopUpS = 40;

// When the demo's devices raise their alarms, in seconds from the start of the program (the
// simulated devices start their schedule when the program loads them), before `seconds`.
std::vector<double> AlarmTimes(int seconds)
{
    std::vector<double> times;
    QFile file(QStringLiteral(VISTREL_RUN_DIR "/bin/SDK/SimDevices.xml"));
    if (!file.open(QIODevice::ReadOnly))
    {
        file.setFileName(QStringLiteral(VISTREL_SOURCE_DIR "/demo/SDK/SimDevices.xml"));
        if (!file.open(QIODevice::ReadOnly))
            return times;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("AlarmSchedule"))
            continue;
        const int first = xml.attributes().value(QLatin1String("first")).toInt();
        const int period = xml.attributes().value(QLatin1String("period")).toInt();
        for (int at = first; at < seconds; at += period)
        {
            times.push_back(at);
            if (period <= 0)
                break;
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

enum AlarmPart
{
    PartWhole,
    PartScrolling, // a notice scrolls, no pop-up open
    PartPopUp,
    PartQuiet, // no notice left to show
    PartCount
};

struct PartCpu
{
    double seconds = 0;
    double mainNs = 0;
    double processNs = 0;
    double MainPct() const { return seconds > 0 ? 100.0 * mainNs / (seconds * 1e9) : -1; }
    double ProcessPct() const { return seconds > 0 ? 100.0 * processNs / (seconds * 1e9) : -1; }
};

// The part a moment `at` (seconds from the start) belongs to; -1 for the edges of a notice's
// showing, counted in the whole run only.
int PartAt(double at, double shownAt, const std::vector<double>& alarms)
{
    std::vector<double> notices{shownAt}; // the login's own line
    notices.insert(notices.end(), alarms.begin(), alarms.end());
    for (double a : alarms)
        if (at >= a - 1 && at < a + kPopUpS)
            return PartPopUp;
    bool edge = false;
    for (double n : notices)
    {
        if (at >= n + 2 && at < n + kNoticeShownS)
            return PartScrolling;
        edge = edge || (at >= n && at < n + kNoticeGoneS);
    }
    return edge ? -1 : PartQuiet;
}

struct AlarmRun
{
    std::vector<double> alarms;
    double shownAt = 0;
    PartCpu parts[PartCount];
    bool ok = false;
};

AlarmRun RunAlarms(const Settings& s)
{
    AlarmRun run;
    run.alarms = AlarmTimes(s.alarmsS);
    QElapsedTimer started;
    started.start();
    QTemporaryDir dir;
    QProcess client;
    if (!StartClient("demo", 0, s, dir, client))
        return run;
    run.shownAt = double(started.elapsed()) / 1000;
    const qint64 pid = client.processId();
    double lastAt = double(started.nsecsElapsed()) / 1e9;
    qint64 lastMain = TaskCpuNs(pid, pid);
    qint64 lastProcess = ProcessCpuNs(pid);
    std::map<qint64, TaskSample> lastThreads = ThreadsSample(pid, false);
    while (lastAt < s.alarmsS && client.state() == QProcess::Running)
    {
        SleepUntil(started, qint64(std::floor(lastAt)) * 1000 + 1000);
        const double at = double(started.nsecsElapsed()) / 1e9;
        const qint64 main = TaskCpuNs(pid, pid);
        const qint64 process = ProcessCpuNs(pid);
        const std::map<qint64, TaskSample> threads = ThreadsSample(pid, false);
        if (main < 0 || process < 0)
            break;
        qint64 threadsNs = 0;
        for (const auto& [tid, task] : threads)
        {
            const auto was = lastThreads.find(tid);
            threadsNs += task.cpuNs - (was == lastThreads.end() ? 0 : was->second.cpuNs);
        }
        // As in Measure: the process's count holds threads that ended, the threads' sum is finer.
        const double processNs = double(std::max(process - lastProcess, threadsNs));
        const int part = PartAt((lastAt + at) / 2, run.shownAt, run.alarms);
        for (int p : {int(PartWhole), part})
        {
            if (p < 0)
                continue;
            run.parts[p].seconds += at - lastAt;
            run.parts[p].mainNs += double(main - lastMain);
            run.parts[p].processNs += processNs;
        }
        lastAt = at;
        lastMain = main;
        lastProcess = process;
        lastThreads = threads;
    }
    run.ok = client.state() == QProcess::Running && lastAt >= s.alarmsS;
    client.kill();
    client.waitForFinished(10000);
    return run;
}

int ReportAlarms(const Settings& s, const Scenario& bare)
{
    const AlarmRun run = RunAlarms(s);
    std::printf("the demo from its start for %d s, main window shown at %.0f s, alarms at", s.alarmsS,
                run.shownAt);
    for (double a : run.alarms)
        std::printf(" %.0f", a);
    std::printf(" s; each notice shows %d s, each pop-up %.0f s\n", 120, kPopUpS);
    const char* names[PartCount] = {"whole run", "a notice scrolls, no pop-up", "a pop-up open",
                                    "no notice shown"};
    std::printf("%-30s %8s %10s %10s\n", "part", "seconds", "main", "process");
    for (int p = 0; p < PartCount; ++p)
    {
        const PartCpu& c = run.parts[p];
        std::printf("%-30s %8.0f %9.3f%% %9.3f%%\n", names[p], c.seconds, c.MainPct(), c.ProcessPct());
    }
    if (!run.ok)
    {
        std::printf("the demo did not run to the end\n");
        return 1;
    }
    const PartCpu& whole = run.parts[PartWhole];
    const PartCpu& scrolling = run.parts[PartScrolling];
    const auto goal = [](const char* what, bool met)
    { std::printf("  %-52s %s\n", what, met ? "met" : "NOT met"); };
    std::printf("goals:\n");
    goal("a notice scrolls: main thread at most 0.5 %", scrolling.MainPct() <= 0.5);
    goal("whole run: whole process at most 1.5 %", whole.ProcessPct() <= 1.5);
    if (bare.rest.processPct >= 0)
    {
        const double floorPct = 100.0 * 1e-6 / s.seconds;
        std::printf("ratio whole run / bare loop: main thread %.1f, process %.1f\n",
                    whole.MainPct() / std::max(bare.rest.mainPct, floorPct),
                    whole.ProcessPct() / std::max(bare.rest.processPct, floorPct));
        std::printf("ratio notice scrolling / bare loop: main thread %.1f, process %.1f\n",
                    scrolling.MainPct() / std::max(bare.rest.mainPct, floorPct),
                    scrolling.ProcessPct() / std::max(bare.rest.processPct, floorPct));
    }
    return 0;
}

Scenario RunBare(const char* self, const Settings& s)
{
    Scenario result;
    result.name = "bare Qt loop";
    QTemporaryDir dir;
    QProcess bare;
    bare.setProcessEnvironment(ClientTree::Environment(s.screen, dir.path()));
    bare.start(QString::fromLocal8Bit(self), {QStringLiteral("--bare")});
    if (!bare.waitForStarted(10000))
        return result;
    QThread::sleep(3);
    result.rest = Measure(bare.processId(), s.seconds);
    result.ok = bare.state() == QProcess::Running;
    bare.kill();
    bare.waitForFinished(10000);
    return result;
}

// The baseline: an event loop with one window of the client's default size whose only change is a
// label that shows a new figure every second, the least that the client shows at rest (its CPU figure).
int RunBareLoop(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 768);
    QLabel figure(QStringLiteral("CPU --"), &window);
    figure.setGeometry(800, 665, 180, 25);
    int tick = 0;
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, &figure,
                     [&] { figure.setText(QStringLiteral("CPU %1%").arg(++tick % 100)); });
    second.start(1000);
    window.show();
    return app.exec();
}

void PrintWindow(const char* site, const char* when, const Window& w, int threads)
{
    if (w.processPct < 0)
    {
        std::printf("%-22s %-22s %10s %10s\n", site, when, "-", "-");
        return;
    }
    std::printf("%-22s %-22s %9.3f%% %9.3f%%  ", site, when, w.mainPct, w.processPct);
    for (int i = 0; i < int(w.threads.size()) && i < threads; ++i)
        std::printf(" %s %.2f", qPrintable(w.threads[size_t(i)].name), w.threads[size_t(i)].pct);
    std::printf("\n%-22s %-22s %22s   most wakes a second:", "", "", "");
    const std::vector<Window::Thread> wakeful = w.Wakeful();
    for (int i = 0; i < int(wakeful.size()) && i < threads; ++i)
        std::printf(" %s %.1f", qPrintable(wakeful[size_t(i)].name), wakeful[size_t(i)].wakesPerS);
    std::printf("\n");
}

std::string SiteName(int devices)
{
    if (devices == 0)
        return "demo";
    return QLocale(QLocale::English).toString(devices).toStdString() + " offline";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--bare") == 0)
        return RunBareLoop(argc, argv);
    Settings s;
    std::vector<int> sites{0, 30000};
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--seconds" && more)
            s.seconds = std::max(1, atoi(argv[++i]));
        else if (a == "--settle" && more)
            s.settleS = std::max(0, atoi(argv[++i]));
        else if (a == "--rest-after" && more)
            s.restAfterS = std::max(0, atoi(argv[++i]));
        else if (a == "--sites" && more)
            sites = BenchArgs::ParseCounts(argv[++i]);
        else if (a == "--threads" && more)
            s.threads = std::max(0, atoi(argv[++i]));
        else if (a == "--program" && more)
            s.program = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--screen")
            s.screen = true;
        else if (a == "--no-rest")
            s.rest = false;
        else if (a == "--alarms")
            s.alarms = true;
        else if (a == "--alarms-seconds" && more)
            s.alarmsS = std::max(1, atoi(argv[++i]));
        else
        {
            std::fprintf(
                stderr, "usage: bench_idle [--seconds 30] [--settle 10] [--rest-after 180] [--sites 0,30000] "
                        "[--screen] [--no-rest] [--threads N] [--program <Vistrel>] [--alarms] "
                        "[--alarms-seconds 600]\n");
            return 2;
        }
    }
    if (s.screen && qEnvironmentVariableIsEmpty("DISPLAY"))
    {
        std::fprintf(stderr, "bench_idle: --screen needs a display (run it under xvfb-run)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (s.alarms)
    {
        std::printf("bench_idle --alarms: %d cores allowed, %s\n", BenchArgs::AllowedCores(),
                    s.screen ? "under a screen" : "offscreen");
        const Scenario bare = RunBare(argv[0], s);
        PrintWindow(bare.name.c_str(), "idle", bare.rest, s.threads);
        std::fflush(stdout);
        return ReportAlarms(s, bare);
    }
    std::printf("bench_idle: %d cores allowed, %s, windows of %d s: the login's notice from %d s after the "
                "main window shows, at rest from %d s\n",
                BenchArgs::AllowedCores(), s.screen ? "under a screen" : "offscreen", s.seconds, s.settleS,
                s.restAfterS);
    std::printf("%-22s %-22s %10s %10s   busiest threads (%% of a core)\n", "program", "window", "main",
                "process");
    std::fflush(stdout);
    const Scenario bare = RunBare(argv[0], s);
    PrintWindow(bare.name.c_str(), "idle", bare.rest, s.threads);
    std::fflush(stdout);
    std::vector<Scenario> runs;
    for (int devices : sites)
    {
        runs.push_back(RunClient(SiteName(devices), devices, s));
        runs.back().devices = devices;
        const Scenario& r = runs.back();
        PrintWindow(r.name.c_str(), "login notice shown", r.notice, s.threads);
        if (s.rest)
            PrintWindow(r.name.c_str(), "at rest", r.rest, s.threads);
        if (!r.ok)
            std::printf("%-22s did not run to the end\n", r.name.c_str());
        std::fflush(stdout);
    }
    // Should the bare loop use no CPU at all in the window, a microsecond stands for it.
    const double floorPct = 100.0 * 1e-6 / s.seconds;
    // The goals: at rest, on the demo and at 30,000 devices, the main thread at most 0.1 % of a core
    // and the whole process at most 0.5 %; while the login's notice scrolls, the main thread at
    // most 0.5 %.
    std::printf("goals:\n");
    for (const Scenario& r : runs)
    {
        const auto goal = [&](const char* what, bool measured, bool met)
        {
            std::printf("  %-58s %s\n", (r.name + ", " + what).c_str(),
                        !measured ? "not measured"
                        : met     ? "met"
                                  : "NOT met");
        };
        const bool rest = s.rest && r.rest.processPct >= 0;
        goal("notice scrolling, main thread at most 0.5 %", r.notice.processPct >= 0,
             r.notice.mainPct <= 0.5);
        goal("at rest, main thread at most 0.1 %", rest, r.rest.mainPct <= 0.1);
        goal("at rest, whole process at most 0.5 %", rest, r.rest.processPct <= 0.5);
        // The main thread shows the CPU figure and the clock each second; every other thread
        // sleeps until it is called or a timed duty of its own falls due.
        const std::vector<Window::Thread> wakeful = r.rest.Wakeful();
        goal("at rest, no thread woken over 10 times a second", rest,
             wakeful.empty() || wakeful.front().wakesPerS <= 10.0);
    }
    for (const Scenario& r : runs)
    {
        const Window& w = s.rest ? r.rest : r.notice;
        if (w.processPct < 0 || bare.rest.processPct < 0)
            continue;
        std::printf("ratio %s %s / bare loop: main thread %.1f, process %.1f\n", r.name.c_str(),
                    s.rest ? "at rest" : "with the notice", w.mainPct / std::max(bare.rest.mainPct, floorPct),
                    w.processPct / std::max(bare.rest.processPct, floorPct));
    }
    return 0;
}
