// How soon devices come back at a large site: the real program, logged in automatically offscreen on
// the demo's devices and a generated site of 30,000 devices that never answer (addresses no
// simulated device holds), once with their logins failing at once and once failing only after 3 s,
// as a connect to a host that is not there times out. Two of the demo's devices are away for a time
// (SimDevices.xml <Away>): the Gate Camera drops at 40 s and answers again 10 s later (with --drops,
// again every --drop-every seconds), the Hall Recorder first answers 600 s after the start. The
// figures:
//  (a) seconds from the Gate Camera answering again to its being online (the worst of its returns;
//      with several, each return on a line of its own: when the client first tried it after the
//      drop, and whether the figure creeps from one return to the next);
//  (b) seconds from the Hall Recorder first answering to its being online (the wait for it is cut at
//      --cap seconds, or at its goal when that is longer);
//  (c) at rest, once the other figures are in: the whole process's CPU over --rest seconds in % of
//      one core, and its resident memory then and at its peak (VmRSS, VmHWM); the logins a second
//      then that reach the simulated devices, and the round they give: how often each is tried;
//  (d) logins a second (over the first minute and over the whole run, and the busiest second), the
//      most logins running at once and the most threads that called a login in one second, and the
//      process's threads at the main window and at their peak;
//  (e) when the last of the demo's devices that answer from the start was online, from the start of
//      the simulated devices' clock (with --demo-last they are listed after the whole site: the
//      devices the client comes to last).
// "Online" is the moment the simulated device takes the client's login; the client marks the device
// online as that call returns, after reading its channel names. The simulated devices write what they
// see to a trace (VISTREL_SIMTRACE, see sim/README.md) on their own clock, the same clock their away
// times count on, so the figures do not depend on when the program started.
// Each client runs in a temporary tree of its own (see bench/common/ClientTree.h). Run it on two
// cores:
//     taskset -c 0,1 bench_reconnect
// Usage: bench_reconnect [--devices 30000] [--delays 0,3] [--drop-at 40] [--away 10] [--drops 1]
//                        [--drop-every 60] [--late 600] [--cap 120] [--rest 60] [--keep]
//                        [--demo-last] [--program <another build of Vistrel>]
#include "bench/common/BenchArgs.h"
#include "bench/common/ClientTree.h"
#include "bench/common/DemoSite.h"
#include "bench/common/ProcStat.h"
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
#include <limits>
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
    int drops = 1;
    int dropEveryS = 60;
    int lateS = 600;
    int capS = 120;        // after a device answers, how long the bench waits for it to be online
    int restS = 60;        // once every figure is in, how long the client's cost at rest is read
    bool keep = false;     // the client's tree is left in place, its log and the trace with it
    bool demoLast = false; // the demo's devices listed after the generated site's, not ahead of them
    QString program;
};

// ---- The tree ---------------------------------------------------------------------------------

// The addresses of the demo's devices that answer from the start: all but the two with away times.
std::vector<QByteArray> SteadyDemoAddresses()
{
    std::vector<QByteArray> addresses;
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return addresses;
    const QByteArray key = "Adress=\"";
    for (const QByteArray& line : demo.readAll().split('\n'))
    {
        const int at = int(line.indexOf(key));
        const int end = at < 0 ? -1 : int(line.indexOf('"', at + key.size()));
        if (!line.trimmed().startsWith("<Device ") || end < 0)
            continue;
        const QByteArray address = line.mid(at + key.size(), end - at - key.size());
        if (address != kDropAddress && address != kLateAddress)
            addresses.push_back(address);
    }
    return addresses;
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
    QByteArray text = DemoSite::DeviceFileWithoutAlarms(delayS);
    QByteArray drops;
    for (int i = 0; i < s.drops; ++i)
    {
        const int from = s.dropAtS + i * s.dropEveryS;
        drops += QByteArray(i ? "\n    " : "") + "<Away from=\"" + QByteArray::number(from) + "\" until=\"" +
                 QByteArray::number(from + s.awayS) + "\"/>";
    }
    const QByteArray late = "<Away from=\"0\" until=\"" + QByteArray::number(s.lateS) + "\"/>";
    return !text.isEmpty() && AddChild(text, kDropAddress, drops) && AddChild(text, kLateAddress, late) &&
           ClientTree::WriteFile(path, text);
}

bool MakeTree(const QString& root, const Settings& s, int delayS)
{
    const QString users = root + QStringLiteral("/User");
    qint64 channels = 0;
    return ClientTree::LinkProgram(QStringLiteral(VISTREL_RUN_DIR), root, s.program) &&
           SiteBench::WriteUserTree(users, SiteBench::SiteShape{s.devices, 0}, channels) &&
           DemoSite::AddDemoDevices(users + QStringLiteral("/admin/data.xml"), s.demoLast) &&
           ClientTree::AutoLogin(users) &&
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
    std::vector<std::pair<qint64, QByteArray>> triedAway; // logins begun while the device was away
    std::vector<Second> seconds;

    // The first event of `address` in `events` at or after `fromMs`; -1 for none.
    static qint64 First(const std::vector<std::pair<qint64, QByteArray>>& events, const char* address,
                        qint64 fromMs)
    {
        for (const auto& [ms, a] : events)
            if (a == address && ms >= fromMs)
                return ms;
        return -1;
    }
    qint64 FirstOk(const char* address, qint64 fromMs) const { return First(loginsOk, address, fromMs); }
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
        else if (f.size() == 3 && f.at(1) == "login-away")
            t.triedAway.emplace_back(f.at(0).toLongLong(), f.at(2));
        else if (f.size() == 9 && f.at(1) == "logins")
            t.seconds.push_back({f.at(0).toLongLong(), f.at(2).toInt(), f.at(6).toInt(), f.at(8).toInt()});
    }
    return t;
}

int ProcessThreads(qint64 pid)
{
    return int(ProcStat::StatusField(pid, "Threads"));
}

// A site of a few thousand goes round every waiting device within a minute, a larger one within
// two, or four when each of its logins waits longer than 3 s to fail (a connect that hangs 20 s).
int LateGoalS(const Settings& s, int delayS)
{
    return s.devices <= 3000 ? 60 : delayS <= 3 ? 120 : 240;
}

// A login begun while the device was away is not given up: one login of a device at a time, so a
// device back from a drop waits for the login that hangs to fail, up to its delay.
int BackGoalS(int delayS)
{
    return delayS <= 3 ? 10 : 25;
}

int CapS(const Settings& s, int delayS)
{
    return std::max(s.capS, LateGoalS(s, delayS));
}

// ---- One run ----------------------------------------------------------------------------------

// One return of the dropped device, in seconds of the simulated devices' clock.
struct Return
{
    double firstTryS = -1; // from the drop to the client's first login after it
    double onlineS = -1;   // from its answering again to its being online; -1: not before the next drop
};

struct Run
{
    int delayS = 0;
    bool started = false;
    bool dropOnlineBefore = false; // the dropped device was online before it went away
    double backS = -1;             // (a), the worst return; -1: a return not online within the cap
    std::vector<Return> returns;
    double lateS = -1;          // (b)
    double steadyOnlineS = -1;  // the last of the demo's steady devices online, from the start; -1: one never
    double firstMinutePerS = 0; // (d)
    double wholePerS = 0;
    double restPerS = 0; // over the rest window: the site's waiting devices each tried once in
                         // (devices / restPerS) seconds
    int busiestSecond = 0;
    int mostAtOnce = 0;
    int mostThreads = 0;
    int threadsAtWindow = 0;
    int threadsPeak = 0;
    double restCpuPercent = -1; // the whole process, % of one core, over the rest window
    double rssMb = -1;          // resident at the end of the rest window
    double peakRssMb = -1;      // the most it held resident over the run
    double runS = 0;
};

Run RunOne(const Settings& s, int delayS)
{
    Run r;
    r.delayS = delayS;
    QTemporaryDir dir;
    const QString root = dir.path();
    if (s.keep)
    {
        dir.setAutoRemove(false);
        std::fprintf(stderr, "bench_reconnect: the client's tree (its log, the trace) is kept in %s\n",
                     qPrintable(root));
    }
    if (!dir.isValid() || !MakeTree(root, s, delayS))
    {
        std::fprintf(stderr, "bench_reconnect: the tree could not be made\n");
        return r;
    }
    const QString logPath = root + QStringLiteral("/client.log");
    const QString tracePath = root + QStringLiteral("/trace.txt");
    QProcess client;
    QElapsedTimer clock;
    clock.start();
    if (!ClientTree::StartToMainWindow(client, root, ClientTree::SimulatedSiteEnvironment(root), kStartCapS))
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
    const auto dropMs = [&s](int i) { return qint64(s.dropAtS + i * s.dropEveryS) * 1000; };
    const qint64 lastBackMs = dropMs(s.drops - 1) + qint64(s.awayS) * 1000;
    const qint64 lateMs = qint64(s.lateS) * 1000;
    const qint64 endMs = std::max(lastBackMs, lateMs) + qint64(CapS(s, delayS)) * 1000;
    Trace t;
    while (clock.elapsed() < endMs && client.state() == QProcess::Running)
    {
        QThread::msleep(500);
        r.threadsPeak = std::max(r.threadsPeak, ProcessThreads(pid));
        t = ReadTrace(tracePath);
        if (t.FirstOk(kDropAddress, lastBackMs) >= 0 && t.FirstOk(kLateAddress, lateMs) >= 0)
            break;
    }
    r.runS = double(clock.elapsed()) / 1000;
    // At rest: the site's waiting devices are past their first minutes by now (the late device
    // answers at 10 minutes), so what is read is the steady cost of a site that never answers.
    if (s.restS > 0 && client.state() == QProcess::Running)
    {
        QElapsedTimer window;
        const qint64 before = ProcStat::ProcessCpuNs(pid);
        window.start();
        client.waitForFinished(s.restS * 1000);
        const qint64 after = ProcStat::ProcessCpuNs(pid);
        if (before >= 0 && after >= before && client.state() == QProcess::Running)
            r.restCpuPercent = double(after - before) / 1e6 / double(window.elapsed()) * 100;
        r.rssMb = double(ProcStat::StatusField(pid, "VmRSS")) / 1024;
        r.peakRssMb = double(ProcStat::StatusField(pid, "VmHWM")) / 1024;
    }
    client.kill();
    client.waitForFinished(10000);
    t = ReadTrace(tracePath);
    r.dropOnlineBefore = t.FirstOk(kDropAddress, 0) >= 0 && t.FirstOk(kDropAddress, 0) < s.dropAtS * 1000 &&
                         t.WentAway(kDropAddress);
    for (int i = 0; i < s.drops; ++i)
    {
        const qint64 backMs = dropMs(i) + qint64(s.awayS) * 1000;
        const qint64 nextMs = i + 1 < s.drops ? dropMs(i + 1) : std::numeric_limits<qint64>::max();
        Return back;
        const qint64 tried = Trace::First(t.triedAway, kDropAddress, dropMs(i));
        if (tried >= 0 && tried < backMs)
            back.firstTryS = double(tried - dropMs(i)) / 1000;
        if (const qint64 ms = t.FirstOk(kDropAddress, backMs); ms >= 0 && ms < nextMs)
            back.onlineS = double(ms - backMs) / 1000;
        r.returns.push_back(back);
    }
    const bool allBack =
        std::all_of(r.returns.begin(), r.returns.end(), [](const Return& b) { return b.onlineS >= 0; });
    for (const Return& b : r.returns)
        r.backS = allBack ? std::max(r.backS, b.onlineS) : -1;
    if (const qint64 ms = t.FirstOk(kLateAddress, lateMs); ms >= 0)
        r.lateS = double(ms - lateMs) / 1000;
    for (const QByteArray& address : SteadyDemoAddresses())
    {
        const qint64 ms = t.FirstOk(address.constData(), 0);
        r.steadyOnlineS = ms < 0 ? -1 : std::max(r.steadyOnlineS, double(ms) / 1000);
        if (ms < 0)
            break;
    }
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
    if (s.restS > 0)
    {
        // The trace's last seconds are those the client was left at rest.
        qint64 atRest = 0;
        for (const Second& sec : t.seconds)
            atRest += sec.atMs > lastMs - qint64(s.restS) * 1000 ? sec.logins : 0;
        r.restPerS = double(atRest) / s.restS;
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

// Hundredths, for figures that move by little from one return to the next; "never" for -1.
std::string Seconds(double seconds)
{
    char text[32];
    if (seconds < 0)
        return "never";
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Each return of the dropped device, and how its figure moves from one return to the next (the
// slope of a straight line through them): a figure that creeps says that something keeps a rhythm
// of its own against the device's clock.
void PrintReturns(const Run& r, const Settings& s)
{
    double n = 0, sumK = 0, sumY = 0, sumKK = 0, sumKY = 0;
    for (size_t k = 0; k < r.returns.size(); ++k)
    {
        const Return& b = r.returns[k];
        const int dropS = s.dropAtS + int(k) * s.dropEveryS;
        std::printf("    return %2zu at %5d s: first tried %s after the drop, online %s after answering\n",
                    k + 1, dropS + s.awayS, Seconds(b.firstTryS).c_str(), Seconds(b.onlineS).c_str());
        if (b.onlineS < 0)
            continue;
        n += 1;
        sumK += double(k);
        sumY += b.onlineS;
        sumKK += double(k) * double(k);
        sumKY += double(k) * b.onlineS;
    }
    if (n >= 3 && n * sumKK - sumK * sumK > 0)
        std::printf("    online after answering moves by %+.3f s from one return to the next\n",
                    (n * sumKY - sumK * sumY) / (n * sumKK - sumK * sumK));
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
        else if (a == "--drops" && more)
            s.drops = std::max(1, atoi(argv[++i]));
        else if (a == "--drop-every" && more)
            s.dropEveryS = std::max(1, atoi(argv[++i]));
        else if (a == "--late" && more)
            s.lateS = std::max(1, atoi(argv[++i]));
        else if (a == "--cap" && more)
            s.capS = std::max(1, atoi(argv[++i]));
        else if (a == "--rest" && more)
            s.restS = std::max(0, atoi(argv[++i]));
        else if (a == "--keep")
            s.keep = true;
        else if (a == "--demo-last")
            s.demoLast = true;
        else if (a == "--program" && more)
            s.program = QString::fromLocal8Bit(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: bench_reconnect [--devices 30000] [--delays 0,3] [--drop-at 40] "
                                 "[--away 10] [--drops 1] [--drop-every 60] [--late 600] [--cap 120] "
                                 "[--rest 60] [--keep] [--demo-last] [--program <Vistrel>]\n");
            return 2;
        }
    }
    if (s.drops > 1 && s.awayS >= s.dropEveryS)
    {
        std::fprintf(stderr, "bench_reconnect: --away must be shorter than --drop-every\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string site = "the demo's 8 + " + QLocale(QLocale::English).toString(s.devices).toStdString() +
                             " that never answer";
    std::string every;
    if (s.drops > 1)
        every = " and " + std::to_string(s.drops - 1) + " more times every " + std::to_string(s.dropEveryS) +
                " s";
    std::printf(
        "bench_reconnect: %d cores allowed, offscreen, %s; the Gate Camera away from %d s to %d s%s, the "
        "Hall Recorder answering from %d s (seconds of the simulated devices' clock)\n",
        BenchArgs::AllowedCores(), site.c_str(), s.dropAtS, s.dropAtS + s.awayS, every.c_str(), s.lateS);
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
                    Figure(r.backS, CapS(s, delayS)).c_str(), Figure(r.lateS, CapS(s, delayS)).c_str(),
                    r.firstMinutePerS, r.wholePerS, r.busiestSecond, r.mostAtOnce, r.mostThreads,
                    r.threadsAtWindow, r.threadsPeak);
        if (!r.dropOnlineBefore)
            std::printf("%-14s the Gate Camera was not online before it went away: (a) does not tell\n", "");
        if (r.restCpuPercent >= 0)
        {
            // The devices looked up by serial number fail before they reach a simulated device (the
            // DDNS stand-in knows none of them): the trace counts the logins of the others.
            const int traced = s.devices - SiteBench::SerialNumberDevices(s.devices);
            std::printf(
                "%-14s (c) at rest over %d s: %.2f %% of a core, %.0f MB resident (peak %.0f MB); %.0f "
                "logins a second reach the %d devices not looked up by serial number, each tried every "
                "%.0f s\n",
                "", s.restS, r.restCpuPercent, r.rssMb, r.peakRssMb, r.restPerS, traced,
                r.restPerS > 0 ? double(traced) / r.restPerS : 0.0);
        }
        std::printf("%-14s (e) the demo's devices that answer from the start, listed %s the site's: the last "
                    "online %s after the start\n",
                    "", s.demoLast ? "after" : "ahead of", Figure(r.steadyOnlineS, kStartCapS).c_str());
        if (s.drops > 1)
            PrintReturns(r, s);
        std::fflush(stdout);
    }
    std::printf("goals:\n");
    for (const Run& r : runs)
    {
        if (!r.started)
            continue;
        const std::string when =
            r.delayS == 0 ? "failing at once" : "failing after " + std::to_string(r.delayS) + " s";
        const int backGoalS = BackGoalS(r.delayS);
        PrintGoal(when + ": (a) back online within " + std::to_string(backGoalS) + " s of answering",
                  r.dropOnlineBefore, r.backS >= 0 && r.backS <= backGoalS);
        const int lateGoalS = LateGoalS(s, r.delayS);
        PrintGoal(when + ": (b) online within " + std::to_string(lateGoalS) + " s of first answering", true,
                  r.lateS >= 0 && r.lateS <= lateGoalS);
        if (s.demoLast)
            PrintGoal(when + ": (e) listed last: online within 90 s", true,
                      r.steadyOnlineS >= 0 && r.steadyOnlineS <= 90);
    }
    return 0;
}
