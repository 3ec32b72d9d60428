// What a large site costs the operator: the login, from the start of the process to a main thread
// that waits for events, on generated sites of 0, 1,000, 10,000 and 30,000 devices and at the
// site's bound, each against the data store's own load of the same file, in rounds over every size
// (the median of the rounds, and what each 10,000 devices add above the empty tree); and at 30,000
// devices what one device going online or offline, 500 of them at once, and adding, deleting or
// moving one device, costs the interface thread; and, with every device online, what each page, window and
// dialog that lists the site costs to open from the live view, to open again and to close (three runs each),
// four keys typed in the live tree's search box (its groups closed, then open) and in a plan tree's, the
// device page's group tree taking the focus and walked by keys between its root and a group, the users page
// with 2,000 operators opened and wheeled 100 steps, and the resident memory once each was opened. A site:
// 100 device groups under one root (and four video groups beside them), devices of 4 to 32 channels (18 on
// average; a tenth by serial number, a twentieth by cloud ID, the rest by address), one video-group entry for
// every 25th device. The bound's site has its own device count and a total of channels spread as evenly as
// the count allows (by default 100,000 devices and the 1,000,000 channels a device tree may hold, 10 per
// device). Every measurement is a process of its own: this program forked and started again in a child mode,
// so that the peak resident memory the kernel reports for the child (wait4) is that road's alone. The road
// runs as the program does (language, style sheet, store, every page registered, main window with its live
// and settings pages, shown, preview loaded) offscreen and without device plugins, so no device is reached.
// "Waiting" means the event loop went to sleep with no posted work and the main thread then used at most
// kQuietCpuMs of CPU in kQuietMs (an animation's ticks are not work); the time is that of the moment it went
// to sleep. A step at 30,000 devices is timed from its start on the main thread to the next waiting; its goal
// is checked on the median of its repeats (add and delete on the worst).
// --cycles N runs instead N log-outs and log-ins in one process at 30,000 devices (--cycles-devices):
// the main window's orderly shut-down, which ends with the store, then the login again, as the
// program runs them around its restart; it reports the resident memory and the heap in use after the
// first login and every tenth cycle, each once the loop waits.
// Run it on two cores: taskset -c 0,1 bench_site
// Usage: bench_site [--sizes 0,1000,10000,30000] [--repeats 5] [--bound-devices N] [--bound-channels C]
//                   [--cap seconds] [--no-bound] [--no-ops] [--ops-devices N]
//                   [--no-pages] [--pages-devices N] [--users N] [--only-pages]
//                   [--cycles N] [--cycles-devices N]
//        bench_site --write-site <folder> <devices>   (a user tree to run "--child login" under perf)
#include "GeneratedSite.h"
#include "SiteChild.h"

#include "bench/common/BenchArgs.h"
#include "core/FreedMemory.h"
#include "data/DataRecords.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace SiteBench;

namespace
{
constexpr int kPageRuns = 3;
// Each 10,000 devices may add this much to the login, above the empty tree, at every size from
// kLinearFromDevices on: a growth at most linear in the site's size. Below that size what the
// devices add is within the noise of the empty login, which a share of 10,000 would multiply.
constexpr double kMaxSecondsPerTenThousand = 0.5;
constexpr int kLinearFromDevices = 10000;

struct Run
{
    bool finished = false; // the child reported and ended by itself
    bool timedOut = false;
    double wallS = 0;  // from fork to the child's end
    double peakMb = 0; // the child's peak resident memory
    std::vector<std::string> lines;

    double Value(const char* key) const
    {
        const size_t n = std::strlen(key);
        for (const std::string& l : lines)
            if (l.compare(0, n, key) == 0 && l.size() > n && l[n] == ' ')
                return std::atof(l.c_str() + n + 1);
        return -1;
    }
};

// Starts this program again in a child mode and waits for it, at most capS seconds.
// What the child says on its way (Qt's messages) goes to `logPath`.
Run RunChildProcess(const char* self, const std::vector<std::string>& args, int capS, const QString& logPath)
{
    const QByteArray log = QFile::encodeName(logPath);
    Run run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const qint64 t0 = NowNs();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0)
    {
        close(fds[0]);
        const int logFd = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (logFd >= 0)
            dup2(logFd, 2);
        dup2(fds[1], kResultFd);
        if (fds[1] != kResultFd)
            close(fds[1]);
        std::vector<std::string> all{self, "--child"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(std::to_string(t0));
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    int status = 0;
    rusage usage{};
    const qint64 deadline = t0 + qint64(capS) * 1000000000;
    for (;;)
    {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (NowNs() > deadline && !run.timedOut)
        {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
        usleep(20000);
    }
    run.wallS = double(NowNs() - t0) / 1e9;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        run.lines.push_back(out.substr(start, end - start));
    run.finished = !run.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A site's logins and store loads, one of each a round.
struct SizeResult
{
    std::string label;
    int devices = 0;
    qint64 channels = 0;
    QString users;              // the site's user tree
    std::vector<double> readyS; // logins that were ready within the cap
    std::vector<double> storeS;
    int notReady = 0;
    double peakMb = 0; // the highest of the logins
    double storePeakMb = 0;
};

struct OpFigures
{
    std::vector<double> wallMs, cpuMs;
};

// The "op <name>|<wall ms> <cpu ms>" lines of a child, by name.
void CollectOps(const Run& run, std::map<std::string, OpFigures>& ops)
{
    for (const std::string& l : run.lines)
    {
        if (l.compare(0, 3, "op ") != 0)
            continue;
        const size_t bar = l.find('|');
        double wall = 0, cpu = 0;
        if (bar == std::string::npos || std::sscanf(l.c_str() + bar + 1, "%lf %lf", &wall, &cpu) != 2)
            continue;
        OpFigures& f = ops[l.substr(3, bar - 3)];
        f.wallMs.push_back(wall);
        f.cpuMs.push_back(cpu);
    }
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintGoal(const char* what, bool measured, bool met)
{
    std::printf("  %-58s %s\n", what, !measured ? "not measured" : met ? "met" : "NOT met");
}

// Log-outs and log-ins in one process: the memory after the first login and every tenth cycle.
int RunCyclesBench(const char* self, const QTemporaryDir& root, int cycles, int devices, int capS)
{
    const QString users = root.filePath(QStringLiteral("site-cycles/User"));
    qint64 channels = 0;
    if (!WriteUserTree(users, SiteShape{devices, 0}, channels))
        return 1;
    std::printf("bench_site --cycles: %d log-outs and log-ins at %d devices in one process\n", cycles,
                devices);
    const Run run = RunChildProcess(
        self, {"cycles", users.toStdString(), std::to_string(devices), std::to_string(cycles)},
        capS + cycles * 30, root.filePath(QStringLiteral("site-cycles.log")));
    std::printf("%8s %12s %12s %22s\n", "cycle", "resident MB", "heap MB", "resident trimmed MB");
    struct Sample
    {
        double rss = -1, heap = -1, trimmed = -1;
    };
    std::vector<Sample> at(size_t(cycles) + 1);
    for (const std::string& l : run.lines)
    {
        int cycle = -1;
        Sample sample;
        if (std::sscanf(l.c_str(), "cycle %d|%lf %lf %lf", &cycle, &sample.rss, &sample.heap,
                        &sample.trimmed) != 4 ||
            cycle < 0 || cycle > cycles)
            continue;
        at[size_t(cycle)] = sample;
        std::printf("%8d %12.1f %12.1f %22.1f\n", cycle, sample.rss, sample.heap, sample.trimmed);
    }
    const auto& first = at[std::min<size_t>(1, size_t(cycles))];
    const auto& last = at[size_t(cycles)];
    const bool measured = run.finished && first.rss > 0 && last.rss > 0;
    if (measured)
        std::printf(
            "growth over the %d cycles after the first: resident %+.1f MB, heap %+.1f MB, resident once "
            "trimmed %+.1f MB (peak %.0f MB)\n",
            cycles - 1, last.rss - first.rss, last.heap - first.heap, last.trimmed - first.trimmed,
            run.peakMb);
    else
        std::printf("the cycles did not run to the end (log: %s)\n",
                    qPrintable(root.filePath(QStringLiteral("site-cycles.log"))));
    std::printf("goals:\n");
    PrintGoal("at most 5 MB of growth over 100 log-outs and log-ins", measured && cycles >= 100,
              last.heap - first.heap <= 5 && last.trimmed - first.trimmed <= 5);
    return measured ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    // As the client's own main does first: the children are the client's road.
    FreedMemory::KeepArenasFew();
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0)
    {
        const qint64 startedAt = std::atoll(argv[argc - 1]);
        return RunChild(argc - 1, argv, startedAt);
    }
    if (argc >= 4 && std::strcmp(argv[1], "--write-site") == 0)
    {
        qint64 channels = 0;
        const SiteShape shape{atoi(argv[3]), argc > 4 ? std::atoll(argv[4]) : 0};
        if (!WriteUserTree(QString::fromLocal8Bit(argv[2]), shape, channels))
            return 1;
        std::printf("%s: %d devices, %lld channels\n", argv[2], shape.devices, (long long)channels);
        return 0;
    }
    std::vector<int> sizes{0, 1000, 10000, 30000};
    // The site's bound: as many channels as a device tree may hold, over 100,000 devices.
    int boundDevices = 100000;
    qint64 boundChannels = kMaxChannelsPerTree;
    int capS = 300;
    bool withBound = true;
    bool withOps = true;
    int opsDevices = 30000;
    bool withPages = true;
    int pagesDevices = 30000;
    int operators = 2000;
    int cycles = 0;
    int cyclesDevices = 30000;
    int repeats = 5;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--sizes" && more)
            sizes = BenchArgs::ParseCounts(argv[++i]);
        else if (a == "--bound-devices" && more)
            boundDevices = atoi(argv[++i]);
        else if (a == "--bound-channels" && more)
            boundChannels = std::atoll(argv[++i]);
        else if (a == "--repeats" && more)
            repeats = std::max(1, atoi(argv[++i]));
        else if (a == "--cap" && more)
            capS = std::max(1, atoi(argv[++i]));
        else if (a == "--no-bound")
            withBound = false;
        else if (a == "--no-ops")
            withOps = false;
        else if (a == "--ops-devices" && more)
            opsDevices = std::max(1, atoi(argv[++i]));
        else if (a == "--no-pages")
            withPages = false;
        else if (a == "--pages-devices" && more)
            pagesDevices = std::max(0, atoi(argv[++i]));
        else if (a == "--users" && more)
            operators = std::max(0, atoi(argv[++i]));
        else if (a == "--cycles" && more)
            cycles = std::max(1, atoi(argv[++i]));
        else if (a == "--cycles-devices" && more)
            cyclesDevices = std::max(0, atoi(argv[++i]));
        else if (a == "--only-pages")
            withPages = true, withOps = false, withBound = false, sizes.clear();
        else
        {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 1;
        }
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const char* self = argv[0];
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("bench_site: %d cores allowed, cap %d s per measurement, waiting: %d ms with at "
                "most %d ms of the main thread's CPU\n",
                cores, capS, kQuietMs, kQuietCpuMs);
    if (cycles > 0)
        return RunCyclesBench(self, root, cycles, cyclesDevices, capS);

    std::vector<SizeResult> results;
    std::vector<std::pair<std::string, SiteShape>> shapes;
    for (int n : sizes)
        shapes.push_back({std::to_string(n), SiteShape{n, 0}});
    if (withBound)
        shapes.push_back({"bound", SiteShape{boundDevices, boundChannels}});
    for (const auto& [label, shape] : shapes)
    {
        SizeResult r;
        r.label = label;
        r.devices = shape.devices;
        r.users = root.filePath(QStringLiteral("site-%1/User").arg(QString::fromStdString(label)));
        if (!WriteUserTree(r.users, shape, r.channels))
        {
            std::fprintf(stderr, "could not write the site %s\n", label.c_str());
            return 1;
        }
        results.push_back(r);
    }
    // Rounds over every size, so that the machine's moods fall on all sizes alike; the medians
    // of the rounds are the figures.
    for (int round = 0; round < repeats; ++round)
    {
        for (SizeResult& r : results)
        {
            const std::string usersArg = r.users.toStdString();
            const QString log =
                root.filePath(QStringLiteral("site-%1.log").arg(QString::fromStdString(r.label)));
            const Run store =
                RunChildProcess(self, {"store", usersArg, std::to_string(r.devices)}, capS, log);
            if (store.finished && int(store.Value("devices")) == r.devices)
            {
                r.storeS.push_back(store.Value("store_s"));
                r.storePeakMb = std::max(r.storePeakMb, store.peakMb);
            }
            else if (store.finished)
            {
                std::printf("  %s: the store loaded %d of %d devices\n", r.label.c_str(),
                            int(store.Value("devices")), r.devices);
            }
            const Run login =
                RunChildProcess(self, {"login", usersArg, std::to_string(r.devices)}, capS, log);
            r.peakMb = std::max(r.peakMb, login.peakMb);
            if (login.finished && login.Value("ready_s") > 0)
            {
                r.readyS.push_back(login.Value("ready_s"));
                if (round == 0 && login.Value("boxes") > 0)
                    std::printf("  %s: %d message boxes were asked for on the way\n", r.label.c_str(),
                                int(login.Value("boxes")));
            }
            else
            {
                ++r.notReady;
                const double built = login.Value("window_built_s");
                if (built >= 0)
                    std::printf("  %s: not ready after %d s (the window was built after %.1f s)\n",
                                r.label.c_str(), capS, built);
                else
                    std::printf("  %s: not ready after %d s (the window was still being built)\n",
                                r.label.c_str(), capS);
            }
            std::fflush(stdout);
        }
    }

    auto find = [&](const std::string& label) -> const SizeResult*
    {
        for (const SizeResult& r : results)
            if (r.label == label)
                return &r;
        return nullptr;
    };
    // A size's login, the median of its rounds; -1 when a round was not ready.
    auto login = [](const SizeResult* r) { return r && r->notReady == 0 ? Median(r->readyS) : -1.0; };
    const SizeResult* none = find("0");
    // What each 10,000 devices add to the login above the empty tree: the growth at most linear
    // in the site's size, read where the site is large enough for it to stand above the noise.
    auto perTenThousand = [&](const SizeResult* r) -> std::optional<double>
    {
        if (!r || r->devices <= 0 || login(r) <= 0 || login(none) <= 0)
            return std::nullopt;
        return (login(r) - login(none)) * 10000.0 / r->devices;
    };
    std::printf("login of each site to a waiting main thread (median of %d rounds, wall s; the lowest and "
                "highest beside it) against the store's load of the same file:\n",
                repeats);
    std::printf("%-8s %8s %9s | %10s %15s %9s | %9s %9s | %7s | %16s\n", "site", "devices", "channels",
                "login s", "lowest-highest", "peak MB", "store s", "peak MB", "ratio", "s per 10,000");
    for (const SizeResult& r : results)
    {
        char ready[32], range[32], storeText[32], ratio[32], per[32];
        const double t = login(&r);
        if (t > 0)
        {
            std::snprintf(ready, sizeof ready, "%10.3f", t);
            std::snprintf(range, sizeof range, "%7.3f-%-7.3f",
                          *std::min_element(r.readyS.begin(), r.readyS.end()),
                          *std::max_element(r.readyS.begin(), r.readyS.end()));
        }
        else
        {
            std::snprintf(ready, sizeof ready, "%10s", "not ready");
            std::snprintf(range, sizeof range, "%15s", "-");
        }
        const double store = r.storeS.size() == size_t(repeats) ? Median(r.storeS) : -1;
        if (store >= 0)
            std::snprintf(storeText, sizeof storeText, "%9.3f", store);
        else
            std::snprintf(storeText, sizeof storeText, "%9s", "failed");
        if (t > 0 && store > 0)
            std::snprintf(ratio, sizeof ratio, "%7.1f", t / store);
        else
            std::snprintf(ratio, sizeof ratio, "%7s", "-");
        if (r.devices >= kLinearFromDevices && perTenThousand(&r))
            std::snprintf(per, sizeof per, "%16.3f", *perTenThousand(&r));
        else
            std::snprintf(per, sizeof per, "%16s", "-");
        std::printf("%-8s %8d %9lld | %s %s %9.0f | %s %9.0f | %s | %s\n", r.label.c_str(), r.devices,
                    (long long)r.channels, ready, range, r.peakMb, storeText, r.storePeakMb, ratio, per);
    }
    const SizeResult* ten = find("10000");
    const SizeResult* thirty = find("30000");
    const SizeResult* bound = find("bound");
    // The growth goal holds at every size measured from kLinearFromDevices on.
    bool linearMeasured = false;
    bool linearMet = true;
    for (const SizeResult& r : results)
    {
        if (r.devices < kLinearFromDevices)
            continue;
        linearMeasured = none != nullptr;
        const std::optional<double> per = perTenThousand(&r);
        linearMet = linearMet && per && *per <= kMaxSecondsPerTenThousand;
    }

    // The interface thread at 30,000 devices.
    std::map<std::string, OpFigures> ops;
    if (withOps)
    {
        const QString users = root.filePath(QStringLiteral("site-ops/User"));
        qint64 channels = 0;
        if (!WriteUserTree(users, SiteShape{opsDevices, 0}, channels))
            return 1;
        const Run run = RunChildProcess(self, {"ops", users.toStdString(), std::to_string(opsDevices)},
                                        capS + 60, root.filePath(QStringLiteral("site-ops.log")));
        CollectOps(run, ops);
        std::printf("at %d devices, the interface thread (median / max of %d, of %d for 500 at once; wall ms "
                    "until the loop sleeps again, main thread CPU ms):\n",
                    opsDevices, kOpsRepeats, kBurstRepeats);
        if (ops.empty())
            std::printf("  not measured: the client was not ready after %d s\n", capS + 60);
        for (const char* name : {"online", "offline", "add", "delete", "move", "500 online", "500 offline"})
        {
            const auto it = ops.find(name);
            if (it == ops.end())
                continue;
            std::printf("  %-11s wall %9.3f / %9.3f   cpu %9.3f / %9.3f\n", name, Median(it->second.wallMs),
                        *std::max_element(it->second.wallMs.begin(), it->second.wallMs.end()),
                        Median(it->second.cpuMs),
                        *std::max_element(it->second.cpuMs.begin(), it->second.cpuMs.end()));
        }
    }

    // Every page that lists the site, opened from the live view, at 30,000 devices: three runs,
    // each a process of its own, and the median of each step.
    std::map<std::string, OpFigures> pages;
    std::vector<double> rssAfterFirst, peaks;
    if (withPages)
    {
        const QString users = root.filePath(QStringLiteral("site-pages/User"));
        const QString withOperators = root.filePath(QStringLiteral("site-users/User"));
        qint64 channels = 0;
        if (!WriteUserTree(users, SiteShape{pagesDevices, 0}, channels) ||
            !WriteUserTree(withOperators, SiteShape{pagesDevices, 0}, channels, operators))
            return 1;
        for (int r = 0; r < kPageRuns; ++r)
        {
            const Run run =
                RunChildProcess(self, {"pages", users.toStdString(), std::to_string(pagesDevices)},
                                capS + 120, root.filePath(QStringLiteral("site-pages.log")));
            CollectOps(run, pages);
            if (run.Value("rss_after_first_mb") > 0)
                rssAfterFirst.push_back(run.Value("rss_after_first_mb"));
            if (run.Value("peak_mb") > 0)
                peaks.push_back(run.Value("peak_mb"));
            const Run usersRun =
                RunChildProcess(self, {"users", withOperators.toStdString(), std::to_string(pagesDevices)},
                                capS + 120, root.filePath(QStringLiteral("site-users.log")));
            CollectOps(usersRun, pages);
        }
        std::printf("at %d devices, pages opened from the live view (median of %d runs; wall ms until "
                    "the loop sleeps again, main thread CPU ms); users page with %d users:\n",
                    pagesDevices, kPageRuns, operators);
        for (const auto& [name, f] : pages)
            std::printf("  %-24s wall %9.1f   cpu %9.1f\n", name.c_str(), Median(f.wallMs), Median(f.cpuMs));
        std::printf("  resident after opening each once: %.0f MB (peak %.0f MB)\n", Median(rssAfterFirst),
                    Median(peaks));
    }
    // Every step whose name has the part, but those of the users page with many users.
    auto pageGoal = [&](const char* part, double limitMs)
    {
        bool met = true;
        for (const auto& [name, f] : pages)
            if (name.find(part) != std::string::npos && name.compare(0, 10, "users-many") != 0 &&
                Median(f.wallMs) > limitMs)
                met = false;
        return met;
    };

    auto worst = [&](const char* name)
    {
        const auto it = ops.find(name);
        return it == ops.end() ? 1e9 : *std::max_element(it->second.cpuMs.begin(), it->second.cpuMs.end());
    };
    // A step's median; one that did not run counts as failed.
    auto median = [&](const char* name, bool cpu)
    {
        const auto it = ops.find(name);
        return it == ops.end() ? 1e9 : Median(cpu ? it->second.cpuMs : it->second.wallMs);
    };
    auto ready = [&](const SizeResult* r, double seconds, double mb)
    { return login(r) > 0 && login(r) <= seconds && r->peakMb <= mb; };
    std::printf("goals:\n");
    const bool opsMeasured = withOps && opsDevices == 30000;
    PrintGoal("10,000 devices ready in at most 3 s and 500 MB", ten, ready(ten, 3, 500));
    PrintGoal("30,000 devices ready in at most 3 s and 1.2 GB", thirty, ready(thirty, 3, 1200));
    PrintGoal("each 10,000 devices add at most 0.5 s above an empty tree", linearMeasured, linearMet);
    PrintGoal("the bound ready in at most 20 s and 2 GB", bound, ready(bound, 20, 2000));
    PrintGoal("online / offline shown within 10 ms, 1 ms of the interface thread", opsMeasured,
              median("online", false) <= 10 && median("offline", false) <= 10 &&
                  median("online", true) <= 1 && median("offline", true) <= 1);
    PrintGoal("500 devices online / offline at once shown within 1 s", opsMeasured,
              median("500 online", false) <= 1000 && median("500 offline", false) <= 1000);
    PrintGoal("add / delete at most 100 ms of the interface thread", opsMeasured,
              worst("add") <= 100 && worst("delete") <= 100);
    const bool pagesMeasured = withPages && pagesDevices == 30000 && !pages.empty();
    PrintGoal("every first open at most 1 s", pagesMeasured, pageGoal(" open", 1000));
    PrintGoal("every second open at most 0.3 s", pagesMeasured, pageGoal(" again", 300));
    PrintGoal("every close at most 0.3 s", pagesMeasured, pageGoal(" close", 300));
    PrintGoal("one key in a search box at most 0.3 s", pagesMeasured, pageGoal("key ", 300));
    PrintGoal("the users page with 2,000 users at most 2 s", pagesMeasured && operators == 2000,
              pages.count("users-many open") && Median(pages["users-many open"].wallMs) <= 2000);
    PrintGoal("resident after opening each page once at most 1.2 GB", pagesMeasured,
              !rssAfterFirst.empty() && Median(rssAfterFirst) <= 1200);
    return 0;
}
