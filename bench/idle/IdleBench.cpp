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
// Usage: bench_idle [--seconds 30] [--settle 10] [--rest-after 180] [--sites 0,30000] [--screen]
//                   [--no-rest] [--threads N] [--program <another build of Vistrel>]
#include "bench/common/BenchArgs.h"
#include "core/PasswordCipher.h"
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

#include <sched.h>
#include <unistd.h>

#include <algorithm>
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

// User and system time of a stat file of /proc in nanoseconds (it counts in clock ticks); -1 when
// it does not read.
qint64 StatCpuNs(const QString& path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, start past its ')'.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return (f.at(11).toLongLong() + f.at(12).toLongLong()) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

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

// The whole process, exited threads included.
qint64 ProcessCpuNs(qint64 pid)
{
    return StatCpuNs(QStringLiteral("/proc/%1/stat").arg(pid));
}

QString TaskName(qint64 pid, qint64 tid)
{
    QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

std::map<qint64, qint64> ThreadsCpuNs(qint64 pid)
{
    std::map<qint64, qint64> cpu;
    const QStringList tids =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& t : tids)
    {
        const qint64 tid = t.toLongLong();
        const qint64 ns = TaskCpuNs(pid, tid);
        if (ns >= 0)
            cpu[tid] = ns;
    }
    return cpu;
}

struct Window
{
    double seconds = 0;
    double mainPct = -1;    // of one core
    double processPct = -1; // of one core, every thread
    struct Thread
    {
        double pct = 0;
        QString name; // the main thread is named "main"
    };
    std::vector<Thread> threads; // busiest first
};

// The CPU the process and its threads use over `seconds`, as shares of one core.
Window Measure(qint64 pid, int seconds)
{
    Window w;
    const std::map<qint64, qint64> before = ThreadsCpuNs(pid);
    const qint64 processBefore = ProcessCpuNs(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const std::map<qint64, qint64> after = ThreadsCpuNs(pid);
    const qint64 processAfter = ProcessCpuNs(pid);
    w.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (processBefore < 0 || processAfter < 0 || w.seconds <= 0)
        return w;
    const auto pct = [&](qint64 ns) { return 100.0 * double(ns) / (w.seconds * 1e9); };
    qint64 threadsNs = 0;
    for (const auto& [tid, ns] : after)
    {
        const auto was = before.find(tid);
        const qint64 used = ns - (was == before.end() ? 0 : was->second);
        threadsNs += used;
        if (tid == pid)
            w.mainPct = pct(used);
        w.threads.push_back({pct(used), tid == pid ? QStringLiteral("main") : TaskName(pid, tid)});
    }
    // The process's own count holds the threads that ended within the window, in clock ticks; the
    // threads' sum is finer where nothing ended.
    w.processPct = pct(std::max(processAfter - processBefore, threadsNs));
    std::sort(w.threads.begin(), w.threads.end(), [](const auto& a, const auto& b) { return a.pct > b.pct; });
    return w;
}

// ---- The client's tree ------------------------------------------------------------------------

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Sets key=value in [section] of an INI text, adding the section or the key where missing.
QByteArray WithIniValue(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    QList<QByteArray> lines = text.split('\n');
    const QByteArray header = '[' + section + ']';
    int at = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed() == header)
            at = i;
    if (at < 0)
    {
        lines << header << key + '=' + value;
        return lines.join('\n') + '\n';
    }
    int i = at + 1;
    for (; i < lines.size() && !lines.at(i).trimmed().startsWith('['); ++i)
    {
        if (lines.at(i).split('=').value(0).trimmed() == key)
        {
            lines[i] = key + '=' + value;
            return lines.join('\n');
        }
    }
    lines.insert(at + 1, key + '=' + value);
    return lines.join('\n');
}

// A runnable tree in `root`: a copy of the program (it finds its folders beside its own path),
// links to everything else of the program folder, the skin and the language files, and a user
// tree that logs the administrator in by itself. `devices` 0: the demo's user tree; otherwise a
// generated site of that many devices (bench_site writes it).
bool MakeTree(const QString& root, int devices, const QString& program)
{
    const QString run = QStringLiteral(VISTREL_RUN_DIR);
    if (!QDir().mkpath(root + QStringLiteral("/bin")))
        return false;
    const QDir bin(run + QStringLiteral("/bin"));
    for (const QString& entry : bin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
    {
        const QString from = bin.filePath(entry);
        const QString to = root + QStringLiteral("/bin/") + entry;
        if (entry == QLatin1String("Vistrel") ? !QFile::copy(program.isEmpty() ? from : program, to)
                                              : !QFile::link(from, to))
            return false;
    }
    for (const char* folder : {"Resources", "Language"})
        if (!QFile::link(run + QLatin1Char('/') + QLatin1String(folder),
                         root + QLatin1Char('/') + QLatin1String(folder)))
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
    const QString config = users + QStringLiteral("/Config.ini");
    QFile file(config);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    LoadPasswordKey(config);
    QString enciphered;
    if (!EncryptPassword(QStringLiteral("admin"), enciphered))
        return false;
    text = WithIniValue(text, "Login", "User", "admin");
    text = WithIniValue(text, "Login", "RemeberPW", "1");
    text = WithIniValue(text, "Login", "AutoLogin", "1");
    text = WithIniValue(text, "Login", "PW", enciphered.toLatin1());
    return WriteFile(config, text);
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

QProcessEnvironment ClientEnvironment(bool screen, const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (screen)
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistrel.app.info=true"));
    env.insert(QStringLiteral("VISTREL_SIMSTATE"), root + QStringLiteral("/SimDevicesState.txt"));
    return env;
}

bool WaitForLine(const QString& logPath, const QByteArray& line, QProcess& process, int capS)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(capS) * 1000)
    {
        if (process.state() == QProcess::NotRunning)
            return false;
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains(line))
            return true;
        QThread::msleep(100);
    }
    return false;
}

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
};

Scenario RunClient(const std::string& name, int devices, const Settings& s)
{
    Scenario result;
    result.name = name;
    QTemporaryDir dir;
    const QString root = dir.path();
    if (!dir.isValid() || !MakeTree(root, devices, s.program))
    {
        std::fprintf(stderr, "bench_idle: the tree of %s could not be made\n", name.c_str());
        return result;
    }
    const QString logPath = root + QStringLiteral("/client.log");
    QProcess client;
    client.setProcessEnvironment(ClientEnvironment(s.screen, root));
    client.setWorkingDirectory(root);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(logPath);
    client.start(root + QStringLiteral("/bin/Vistrel"), {});
    if (!client.waitForStarted(10000) || !WaitForLine(logPath, "main window shown", client, kStartCapS))
    {
        std::fprintf(stderr, "bench_idle: %s did not show its main window; its log is %s\n", name.c_str(),
                     qPrintable(logPath));
        dir.setAutoRemove(false);
        return result;
    }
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

Scenario RunBare(const char* self, const Settings& s)
{
    Scenario result;
    result.name = "bare Qt loop";
    QTemporaryDir dir;
    QProcess bare;
    bare.setProcessEnvironment(ClientEnvironment(s.screen, dir.path()));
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
    std::printf("\n");
}

std::string SiteName(int devices)
{
    if (devices == 0)
        return "demo";
    return QLocale(QLocale::English).toString(devices).toStdString() + " offline";
}

int AllowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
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
        else
        {
            std::fprintf(
                stderr, "usage: bench_idle [--seconds 30] [--settle 10] [--rest-after 180] [--sites 0,30000] "
                        "[--screen] [--no-rest] [--threads N] [--program <Vistrel>]\n");
            return 2;
        }
    }
    if (s.screen && qEnvironmentVariableIsEmpty("DISPLAY"))
    {
        std::fprintf(stderr, "bench_idle: --screen needs a display (run it under xvfb-run)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::printf("bench_idle: %d cores allowed, %s, windows of %d s: the login's notice from %d s after the "
                "main window shows, at rest from %d s\n",
                AllowedCores(), s.screen ? "under a screen" : "offscreen", s.seconds, s.settleS,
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
    // The goals: at rest, the main thread at most 1 % of a core, and on the demo the whole process
    // at most 3 %.
    std::printf("goals at rest:\n");
    for (const Scenario& r : runs)
    {
        const bool measured = s.rest && r.rest.processPct >= 0;
        const auto goal = [&](const char* what, bool met)
        {
            std::printf("  %-46s %s\n", (r.name + ", " + what).c_str(),
                        !measured ? "not measured"
                        : met     ? "met"
                                  : "NOT met");
        };
        goal("main thread at most 1 %", r.rest.mainPct <= 1.0);
        if (r.devices == 0)
            goal("whole process at most 3 %", r.rest.processPct <= 3.0);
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
