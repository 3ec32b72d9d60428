// How soon devices come back at a large site: the real program, logged in automatically offscreen on
// the demo's devices and a generated site of 30,000 devices that never answer (addresses no
// simulated device holds), once with their logins failing at once and once failing only after 3 s,
// as a connect to a host that is not there times out. Two of the demo's devices are away for a time
// (SimDevices.xml <Away>): the Gate Camera drops at 40 s and answers again 10 s later, the Hall
// Recorder first answers 60 s after the start. The figures:
//  (a) seconds from the Gate Camera answering again to its being online;
//  (b) seconds from the Hall Recorder first answering to its being online;
//  (c) logins a second (over the first minute and over the whole run, and the busiest second), the
//      most logins running at once and the most threads that called a login in one second, and the
//      process's threads at the main window and at their peak.
// "Online" is the moment the simulated device takes the client's login; the client marks the device
// online as that call returns, after reading its channel names. The simulated devices write what they
// see to a trace (VISTREL_SIMTRACE, see sim/README.md) on their own clock, the same clock their away
// times count on, so the figures do not depend on when the program started.
// Each client runs in a temporary tree of its own (see bench/common/ClientTree.h). Run it on two
// cores:
//     taskset -c 0,1 bench_reconnect
// Usage: bench_reconnect [--devices 30000] [--delays 0,3] [--drop-at 40] [--away 10] [--late 60]
//                        [--cap 120] [--program <another build of Vistrel>]
#include "bench/common/BenchArgs.h"
#include "bench/common/ClientTree.h"
#include "bench/site/GeneratedSite.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kStartCapS = 300;                  // from the start to "main window shown"
const char* const kDropAddress = "192.168.1.65"; // the Gate Camera
const char* const kLateAddress = "192.168.1.69"; // the Hall Recorder

struct Settings
{
    int devices = 30000;
    std::vector<int> delaysS{0, 3};
    int dropAtS = 40;
    int awayS = 10;
    int lateS = 60;
    int capS = 120; // after a device answers, how long the bench waits for it to be online
    QString program;
};

// ---- The tree ---------------------------------------------------------------------------------

// The demo's devices ahead of the generated site's in the administrator's data.xml (their groups, 1
// and 2, are groups of the site as well).
bool AddDemoDevices(const QString& dataXml)
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    QFile site(dataXml);
    if (!demo.open(QIODevice::ReadOnly) || !site.open(QIODevice::ReadOnly))
        return false;
    QByteArray devices;
    for (const QByteArray& line : demo.readAll().split('\n'))
        if (line.trimmed().startsWith("<Device "))
            devices += line.trimmed() + '\n';
    QByteArray text = site.readAll();
    site.close();
    const QByteArray open = "<DeviceInfo>\n";
    const int at = int(text.indexOf(open));
    if (at < 0 || devices.isEmpty())
        return false;
    text.insert(at + open.size(), devices);
    return ClientTree::WriteFile(dataXml, text);
}

// Puts `child` into the <Device> element of `address` in a device file's text.
bool AddChild(QByteArray& text, const char* address, const QByteArray& child)
{
    const int named = int(text.indexOf(QByteArray("address=\"") + address + '"'));
    const int end = named < 0 ? -1 : int(text.indexOf('>', named));
    if (end < 0)
        return false;
    if (text.at(end - 1) == '/')
        text.replace(end - 1, 2, ">\n    " + child + "\n  </Device>");
    else
        text.insert(end + 1, "\n    " + child);
    return true;
}

// The demo's device file without its alarm schedule, the two away times added and the wait of a
// login to an address nobody holds set.
bool WriteDeviceFile(const QString& path, const Settings& s, int delayS)
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/SDK/SimDevices.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return false;
    QByteArray text;
    for (const QByteArray& line : demo.readAll().split('\n'))
        if (!line.trimmed().startsWith("<AlarmSchedule"))
            text += line + '\n';
    text.replace("<SimDevices>", "<SimDevices loginFailDelay=\"" + QByteArray::number(delayS) + "\">");
    const QByteArray drop = "<Away from=\"" + QByteArray::number(s.dropAtS) + "\" until=\"" +
                            QByteArray::number(s.dropAtS + s.awayS) + "\"/>";
    const QByteArray late = "<Away from=\"0\" until=\"" + QByteArray::number(s.lateS) + "\"/>";
    return text.contains("loginFailDelay") && AddChild(text, kDropAddress, drop) &&
           AddChild(text, kLateAddress, late) && ClientTree::WriteFile(path, text);
}

bool MakeTree(const QString& root, const Settings& s, int delayS)
{
    const QString users = root + QStringLiteral("/User");
    qint64 channels = 0;
    return ClientTree::LinkProgram(QStringLiteral(VISTREL_RUN_DIR), root, s.program) &&
           SiteBench::WriteUserTree(users, SiteBench::SiteShape{s.devices, 0}, channels) &&
           AddDemoDevices(users + QStringLiteral("/admin/data.xml")) && ClientTree::AutoLogin(users) &&
           WriteDeviceFile(root + QStringLiteral("/SimDevices.xml"), s, delayS);
}

// ---- The trace --------------------------------------------------------------------------------

struct Second
{
    qint64 atMs = 0;
    int logins = 0;
    int mostAtOnce = 0;
    int threads = 0;
};

struct Trace
{
    std::vector<std::pair<qint64, QByteArray>> loginsOk; // ms, address
    std::vector<std::pair<qint64, QByteArray>> away;
    std::vector<Second> seconds;

    // The first login `address` took at or after `fromMs`; -1 for none.
    qint64 FirstOk(const char* address, qint64 fromMs) const
    {
        for (const auto& [ms, a] : loginsOk)
            if (a == address && ms >= fromMs)
                return ms;
        return -1;
    }
    bool WentAway(const char* address) const
    {
        return std::any_of(away.begin(), away.end(),
                           [address](const auto& e) { return e.second == address; });
    }
};

Trace ReadTrace(const QString& path)
{
    Trace t;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return t;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f.at(1) == "login-ok")
            t.loginsOk.emplace_back(f.at(0).toLongLong(), f.at(2));
        else if (f.size() == 3 && f.at(1) == "away")
            t.away.emplace_back(f.at(0).toLongLong(), f.at(2));
        else if (f.size() == 9 && f.at(1) == "logins")
            t.seconds.push_back({f.at(0).toLongLong(), f.at(2).toInt(), f.at(6).toInt(), f.at(8).toInt()});
    }
    return t;
}

int ProcessThreads(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// ---- One run ----------------------------------------------------------------------------------

struct Run
{
    int delayS = 0;
    bool started = false;
    bool dropOnlineBefore = false; // the dropped device was online before it went away
    double backS = -1;             // (a), -1: not online within the cap
    double lateS = -1;             // (b)
    double firstMinutePerS = 0;    // (c)
    double wholePerS = 0;
    int busiestSecond = 0;
    int mostAtOnce = 0;
    int mostThreads = 0;
    int threadsAtWindow = 0;
    int threadsPeak = 0;
    double runS = 0;
};

Run RunOne(const Settings& s, int delayS)
{
    Run r;
    r.delayS = delayS;
    QTemporaryDir dir;
    const QString root = dir.path();
    if (!dir.isValid() || !MakeTree(root, s, delayS))
    {
        std::fprintf(stderr, "bench_reconnect: the tree could not be made\n");
        return r;
    }
    const QString logPath = root + QStringLiteral("/client.log");
    const QString tracePath = root + QStringLiteral("/trace.txt");
    QProcessEnvironment env = ClientTree::Environment(false, root);
    env.insert(QStringLiteral("VISTREL_SIMDEVICES"), root + QStringLiteral("/SimDevices.xml"));
    env.insert(QStringLiteral("VISTREL_SIMTRACE"), tracePath);
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(root);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(logPath);
    QElapsedTimer clock;
    clock.start();
    client.start(root + QStringLiteral("/bin/Vistrel"), {});
    if (!client.waitForStarted(10000) ||
        !ClientTree::WaitForLine(logPath, "main window shown", client, kStartCapS))
    {
        std::fprintf(stderr, "bench_reconnect: the client did not show its main window; its log is %s\n",
                     qPrintable(logPath));
        dir.setAutoRemove(false);
        return r;
    }
    r.started = true;
    const qint64 pid = client.processId();
    r.threadsAtWindow = r.threadsPeak = ProcessThreads(pid);
    // The wait counts on the bench's clock, which runs a little ahead of the simulated devices' (they
    // start with the plugins): the cap is that much shorter. The figures are read on their clock.
    const qint64 backMs = qint64(s.dropAtS + s.awayS) * 1000;
    const qint64 lateMs = qint64(s.lateS) * 1000;
    const qint64 endMs = std::max(backMs, lateMs) + qint64(s.capS) * 1000;
    Trace t;
    while (clock.elapsed() < endMs && client.state() == QProcess::Running)
    {
        QThread::msleep(500);
        r.threadsPeak = std::max(r.threadsPeak, ProcessThreads(pid));
        t = ReadTrace(tracePath);
        if (t.FirstOk(kDropAddress, backMs) >= 0 && t.FirstOk(kLateAddress, lateMs) >= 0)
            break;
    }
    r.runS = double(clock.elapsed()) / 1000;
    client.kill();
    client.waitForFinished(10000);
    t = ReadTrace(tracePath);
    r.dropOnlineBefore = t.FirstOk(kDropAddress, 0) >= 0 && t.FirstOk(kDropAddress, 0) < s.dropAtS * 1000 &&
                         t.WentAway(kDropAddress);
    if (const qint64 ms = t.FirstOk(kDropAddress, backMs); ms >= 0)
        r.backS = double(ms - backMs) / 1000;
    if (const qint64 ms = t.FirstOk(kLateAddress, lateMs); ms >= 0)
        r.lateS = double(ms - lateMs) / 1000;
    qint64 firstMs = -1;
    qint64 lastMs = 0;
    qint64 total = 0;
    qint64 firstMinute = 0;
    for (const Second& sec : t.seconds)
    {
        if (firstMs < 0)
            firstMs = sec.atMs;
        lastMs = sec.atMs;
        total += sec.logins;
        if (sec.atMs < firstMs + 60000)
            firstMinute += sec.logins;
        r.busiestSecond = std::max(r.busiestSecond, sec.logins);
        r.mostAtOnce = std::max(r.mostAtOnce, sec.mostAtOnce);
        r.mostThreads = std::max(r.mostThreads, sec.threads);
    }
    if (firstMs >= 0)
    {
        r.wholePerS = double(total) / (double(lastMs - firstMs) / 1000 + 1);
        r.firstMinutePerS = double(firstMinute) / std::min(60.0, double(lastMs - firstMs) / 1000 + 1);
    }
    return r;
}

void PrintGoal(const std::string& what, bool measured, bool met)
{
    std::printf("  %-62s %s\n", what.c_str(), !measured ? "not measured" : met ? "met" : "NOT met");
}

std::string Figure(double seconds, int capS)
{
    char text[32];
    if (seconds < 0)
        std::snprintf(text, sizeof text, "> %d s", capS);
    else
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--devices" && more)
            s.devices = std::max(0, atoi(argv[++i]));
        else if (a == "--delays" && more)
            s.delaysS = BenchArgs::ParseCounts(argv[++i]);
        else if (a == "--drop-at" && more)
            s.dropAtS = std::max(1, atoi(argv[++i]));
        else if (a == "--away" && more)
            s.awayS = std::max(1, atoi(argv[++i]));
        else if (a == "--late" && more)
            s.lateS = std::max(1, atoi(argv[++i]));
        else if (a == "--cap" && more)
            s.capS = std::max(1, atoi(argv[++i]));
        else if (a == "--program" && more)
            s.program = QString::fromLocal8Bit(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: bench_reconnect [--devices 30000] [--delays 0,3] [--drop-at 40] "
                                 "[--away 10] [--late 60] [--cap 120] [--program <Vistrel>]\n");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    const std::string site = "the demo's 8 + " + QLocale(QLocale::English).toString(s.devices).toStdString() +
                             " that never answer";
    std::printf(
        "bench_reconnect: %d cores allowed, offscreen, %s; the Gate Camera away from %d s to %d s, the "
        "Hall Recorder answering from %d s (seconds of the simulated devices' clock)\n",
        BenchArgs::AllowedCores(), site.c_str(), s.dropAtS, s.dropAtS + s.awayS, s.lateS);
    std::printf("%-14s %10s %12s %14s %10s %9s %8s %8s %16s\n", "logins fail", "(a) back", "(b) late",
                "logins/s 1 min", "whole run", "busiest", "at once", "threads", "process threads");
    std::fflush(stdout);
    std::vector<Run> runs;
    for (int delayS : s.delaysS)
    {
        runs.push_back(RunOne(s, delayS));
        const Run& r = runs.back();
        const std::string when = delayS == 0 ? "at once" : "after " + std::to_string(delayS) + " s";
        if (!r.started)
        {
            std::printf("%-14s did not start\n", when.c_str());
            continue;
        }
        std::printf("%-14s %10s %12s %14.1f %10.1f %9d %8d %8d %8d -> %-5d\n", when.c_str(),
                    Figure(r.backS, s.capS).c_str(), Figure(r.lateS, s.capS).c_str(), r.firstMinutePerS,
                    r.wholePerS, r.busiestSecond, r.mostAtOnce, r.mostThreads, r.threadsAtWindow,
                    r.threadsPeak);
        if (!r.dropOnlineBefore)
            std::printf("%-14s the Gate Camera was not online before it went away: (a) does not tell\n", "");
        std::fflush(stdout);
    }
    std::printf("goals:\n");
    for (const Run& r : runs)
    {
        if (!r.started)
            continue;
        const std::string when =
            r.delayS == 0 ? "failing at once" : "failing after " + std::to_string(r.delayS) + " s";
        PrintGoal(when + ": (a) back online within 10 s of answering", r.dropOnlineBefore,
                  r.backS >= 0 && r.backS <= 10);
        if (r.delayS == 0)
            PrintGoal(when + ": (b) online within 90 s of first answering", true,
                      r.lateS >= 0 && r.lateS <= 90);
        else
            std::printf("  %-62s %s\n", (when + ": (b) online after first answering").c_str(),
                        Figure(r.lateS, s.capS).c_str());
    }
    return 0;
}
