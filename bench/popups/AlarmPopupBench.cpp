// What the alarm pop-ups leave behind at a large site: the real program, logged in automatically
// offscreen on the demo's devices and a generated site of N devices that never answer (their logins
// failing after 3 s, as a connect to a powered-off camera times out), while the demo's Front
// Recorder raises a motion alarm every --period seconds, --alarms times. Each alarm runs the demo's
// linkage: the pop-up opens the Gate Camera and the Front Recorder's second channel in its two
// panes, keeps them --stay seconds and closes them. Between two alarms, once the panes are closed,
// the process's resident memory (VmRSS) is read. The figures:
//  - resident memory after the 1st, the 10th, ... and the last pop-up, and how much the last holds
//    beyond the first (the first pop-up makes what every later one reuses: its window's native
//    parts, the decoder's and the renderer's first buffers);
//  - the pop-ups that played both their panes (two live streams begun at the devices after the
//    alarm) and that closed them (no stream running when the memory is read);
//  - with --at-rest instead, the same site over the same time with no alarm: how much resident
//    memory drifts by itself, read at the same moments.
// The simulated devices write their trace (VISTREL_SIMTRACE, see sim/README.md) on the clock their
// alarm schedule counts on; the bench reads the alarms and the streams from it.
// Each client runs in a temporary tree of its own (see bench/common/ClientTree.h). Run it on two
// cores:
//     taskset -c 0,1 bench_alarm_popups
// Usage: bench_alarm_popups [--devices 3000,30000] [--delay 3] [--alarms 100] [--first 60]
//                           [--period 20] [--stay 5] [--print-every 10] [--at-rest] [--keep]
//                           [--program <another build of Vistrel>]
#include "bench/common/BenchArgs.h"
#include "bench/common/ClientTree.h"
#include "bench/common/DemoSite.h"
#include "bench/common/ProcStat.h"
#include "bench/site/GeneratedSite.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kStartCapS = 300; // from the start to "main window shown"
// The demo's linkage of a motion alarm on the Front Recorder's first channel: the Gate Camera in
// pane 0 and the Front Recorder's second channel in pane 1.
const char* const kAlarmAddress = "192.168.1.64";
const char* const kLinkedAddresses[] = {"192.168.1.65", "192.168.1.64"};
constexpr double kGoalMb = 10;

struct Settings
{
    std::vector<int> devices{3000, 30000};
    int delayS = 3;
    int alarms = 100;
    int firstS = 60; // the site's first minute of logins is over by then
    int periodS = 20;
    int stayS = 5;
    int printEvery = 10; // a line for the 1st, every such pop-up and the last
    bool atRest = false;
    bool keep = false;
    QString program;
};

// ---- The tree ---------------------------------------------------------------------------------

// The demo's linkage with every pane's stay time set to `stayS`.
bool WriteAlarmLinkage(const QString& path, int stayS)
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/alarmlink.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = demo.readAll();
    const QByteArray key = "stayTime=\"";
    int stays = 0;
    for (int at = int(text.indexOf(key)); at >= 0; at = int(text.indexOf(key, at + 1)), ++stays)
    {
        const int from = at + int(key.size());
        const int end = int(text.indexOf('"', from));
        if (end < 0)
            return false;
        text.replace(from, end - from, QByteArray::number(stayS));
    }
    return stays > 0 && ClientTree::WriteFile(path, text);
}

// The demo's devices with one alarm schedule: a motion alarm on the Front Recorder's first channel
// every period, held for a second; none with `alarms` false.
bool WriteDeviceFile(const QString& path, const Settings& s, bool alarms)
{
    QByteArray text = DemoSite::DeviceFileWithoutAlarms(s.delayS);
    const int end = int(text.lastIndexOf("</SimDevices>"));
    if (end < 0)
        return false;
    if (alarms)
        text.insert(end, "  <AlarmSchedule address=\"" + QByteArray(kAlarmAddress) +
                             "\" kind=\"Motion\" channel=\"0\" first=\"" + QByteArray::number(s.firstS) +
                             "\" period=\"" + QByteArray::number(s.periodS) + "\" hold=\"1\"/>\n");
    return ClientTree::WriteFile(path, text);
}

bool MakeTree(const QString& root, const Settings& s, int devices, bool alarms)
{
    const QString users = root + QStringLiteral("/User");
    qint64 channels = 0;
    return ClientTree::LinkProgram(QStringLiteral(VISTREL_RUN_DIR), root, s.program) &&
           SiteBench::WriteUserTree(users, SiteBench::SiteShape{devices, 0}, channels) &&
           DemoSite::AddDemoDevices(users + QStringLiteral("/admin/data.xml"), false) &&
           WriteAlarmLinkage(users + QStringLiteral("/admin/alarmlink.xml"), s.stayS) &&
           ClientTree::AutoLogin(users) &&
           WriteDeviceFile(root + QStringLiteral("/SimDevices.xml"), s, alarms);
}

// ---- The trace --------------------------------------------------------------------------------

struct Event
{
    qint64 ms = 0;
    QByteArray what;
    QByteArray address;
};

std::vector<Event> ReadTrace(const QString& path)
{
    std::vector<Event> events;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && (f.at(1) == "alarm" || f.at(1) == "live" || f.at(1) == "live-end"))
            events.push_back({f.at(0).toLongLong(), f.at(1), f.at(2)});
    }
    return events;
}

// ---- One run ----------------------------------------------------------------------------------

struct Sample
{
    int alarm = 0;         // the pop-ups before it
    double residentMb = 0; // VmRSS
    bool panesPlayed = false;
    int streamsRunning = 0; // at the devices, as the memory was read
};

struct Run
{
    int devices = 0;
    bool alarms = true;
    bool started = false;
    std::vector<Sample> samples;
    double startMb = 0; // at the main window
    double peakMb = 0;  // VmHWM at the end
};

// Whether both linked channels began to stream after the alarm at `alarmMs` and before `untilMs`,
// and how many streams ran at `atMs`.
void ReadPopup(const std::vector<Event>& events, qint64 alarmMs, qint64 untilMs, qint64 atMs, Sample& sample)
{
    int linked[2] = {0, 0};
    int running = 0;
    for (const Event& e : events)
    {
        if (e.ms <= atMs && e.what != "alarm")
            running += e.what == "live" ? 1 : -1;
        if (e.what != "live" || e.ms < alarmMs || e.ms >= untilMs)
            continue;
        for (int i = 0; i < 2; ++i)
            linked[i] += e.address == kLinkedAddresses[i] ? 1 : 0;
    }
    // The Front Recorder is linked once (its second channel); the Gate Camera once.
    sample.panesPlayed = linked[0] >= 1 && linked[1] >= 1;
    sample.streamsRunning = running;
}

Run RunOne(const Settings& s, int devices, bool alarms)
{
    Run r;
    r.devices = devices;
    r.alarms = alarms;
    QTemporaryDir dir;
    const QString root = dir.path();
    if (s.keep)
    {
        dir.setAutoRemove(false);
        std::fprintf(stderr, "bench_alarm_popups: the client's tree (its log, the trace) is kept in %s\n",
                     qPrintable(root));
    }
    if (!dir.isValid() || !MakeTree(root, s, devices, alarms))
    {
        std::fprintf(stderr, "bench_alarm_popups: the tree could not be made\n");
        return r;
    }
    const QString logPath = root + QStringLiteral("/client.log");
    const QString tracePath = root + QStringLiteral("/trace.txt");
    QProcess client;
    QElapsedTimer clock;
    clock.start();
    if (!ClientTree::StartToMainWindow(client, root, ClientTree::SimulatedSiteEnvironment(root), kStartCapS))
    {
        std::fprintf(stderr, "bench_alarm_popups: the client did not show its main window; its log is %s\n",
                     qPrintable(logPath));
        dir.setAutoRemove(false);
        return r;
    }
    r.started = true;
    const qint64 pid = client.processId();
    r.startMb = double(ProcStat::StatusField(pid, "VmRSS")) / 1024;
    // The memory is read halfway between a pop-up's close and the next alarm. The bench's clock runs
    // a little ahead of the simulated devices' (they start with the plugins), which only moves the
    // reading a little earlier in that gap.
    const qint64 gapMs = qint64(s.periodS - s.stayS) * 1000;
    for (int k = 1; k <= s.alarms && client.state() == QProcess::Running; ++k)
    {
        const qint64 alarmMs = qint64(s.firstS + (k - 1) * s.periodS) * 1000;
        const qint64 readMs = alarmMs + qint64(s.stayS) * 1000 + gapMs / 2;
        while (clock.elapsed() < readMs && client.state() == QProcess::Running)
            // The wait also tells the process object that the client ended, if it did.
            client.waitForFinished(int(std::min<qint64>(200, std::max<qint64>(1, readMs - clock.elapsed()))));
        if (client.state() != QProcess::Running)
            break;
        Sample sample;
        sample.alarm = k;
        const qint64 residentKb = ProcStat::StatusField(pid, "VmRSS");
        if (residentKb < 0)
            break;
        sample.residentMb = double(residentKb) / 1024;
        const std::vector<Event> events = ReadTrace(tracePath);
        // The alarm as the devices raised it, on their clock.
        qint64 raisedMs = -1;
        int seen = 0;
        for (const Event& e : events)
            if (e.what == "alarm" && e.address == kAlarmAddress && ++seen == k)
                raisedMs = e.ms;
        if (raisedMs >= 0)
        {
            const qint64 sampledMs = raisedMs + (readMs - alarmMs) - 500; // within the gap, on their clock
            ReadPopup(events, raisedMs, raisedMs + qint64(s.stayS) * 1000, sampledMs, sample);
        }
        r.samples.push_back(sample);
        if (k == 1 || k % s.printEvery == 0 || k == s.alarms)
        {
            std::printf("  %s, after %3d %s: %7.1f MB resident%s\n",
                        QLocale(QLocale::English).toString(devices).toStdString().c_str(), k,
                        alarms ? "pop-ups" : "periods", sample.residentMb,
                        !alarms                 ? ""
                        : sample.streamsRunning ? " (a stream still runs)"
                        : !sample.panesPlayed   ? " (its panes did not play)"
                                                : "");
            std::fflush(stdout);
        }
    }
    if (client.state() != QProcess::Running)
    {
        std::fprintf(stderr, "bench_alarm_popups: the client ended after %zu pop-ups; its log is %s\n",
                     r.samples.size(), qPrintable(logPath));
        dir.setAutoRemove(false);
    }
    r.peakMb = double(ProcStat::StatusField(pid, "VmHWM")) / 1024;
    client.kill();
    client.waitForFinished(10000);
    return r;
}

void PrintGoal(const std::string& what, bool met)
{
    std::printf("  %-70s %s\n", what.c_str(), met ? "met" : "NOT met");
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
            s.devices = BenchArgs::ParseCounts(argv[++i]);
        else if (a == "--delay" && more)
            s.delayS = std::max(0, atoi(argv[++i]));
        else if (a == "--alarms" && more)
            s.alarms = std::max(1, atoi(argv[++i]));
        else if (a == "--first" && more)
            s.firstS = std::max(1, atoi(argv[++i]));
        else if (a == "--period" && more)
            s.periodS = std::max(1, atoi(argv[++i]));
        else if (a == "--stay" && more)
            s.stayS = std::max(1, atoi(argv[++i]));
        else if (a == "--print-every" && more)
            s.printEvery = std::max(1, atoi(argv[++i]));
        else if (a == "--at-rest")
            s.atRest = true;
        else if (a == "--keep")
            s.keep = true;
        else if (a == "--program" && more)
            s.program = QString::fromLocal8Bit(argv[++i]);
        else
        {
            std::fprintf(stderr,
                         "usage: bench_alarm_popups [--devices 3000,30000] [--delay 3] [--alarms 100] "
                         "[--first 60] [--period 20] [--stay 5] [--print-every 10] [--at-rest] [--keep] "
                         "[--program <Vistrel>]\n");
            return 2;
        }
    }
    // A pane closes at the first tick of the pop-up's second timer past its stay; the memory is read
    // after that, before the next alarm.
    if (s.periodS < s.stayS + 6)
    {
        std::fprintf(stderr, "bench_alarm_popups: --period must be at least --stay + 6\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::printf(
        "bench_alarm_popups: %d cores allowed, offscreen, the demo's 8 and N devices that never answer "
        "(logins failing after %d s); %s from %d s every %d s, %d times, its pop-up's two panes open "
        "%d s\n",
        BenchArgs::AllowedCores(), s.delayS,
        s.atRest ? "at rest: no alarm, the times of a motion alarm" : "a motion alarm", s.firstS, s.periodS,
        s.alarms, s.stayS);
    std::fflush(stdout);
    std::vector<Run> runs;
    for (int devices : s.devices)
        runs.push_back(RunOne(s, devices, !s.atRest));
    std::printf("%-8s %-9s %12s %12s %12s %12s %10s %8s %8s\n", "devices", "alarms", "at window", "after 1st",
                "after last", "last - 1st", "peak", "played", "closed");
    std::vector<std::string> goals;
    for (const Run& r : runs)
    {
        const std::string devices = QLocale(QLocale::English).toString(r.devices).toStdString();
        if (!r.started || r.samples.empty())
        {
            std::printf("%-8s did not start\n", devices.c_str());
            continue;
        }
        const Sample& first = r.samples.front();
        const Sample& last = r.samples.back();
        const auto played =
            std::count_if(r.samples.begin(), r.samples.end(), [](const Sample& x) { return x.panesPlayed; });
        const auto closed = std::count_if(r.samples.begin(), r.samples.end(),
                                          [](const Sample& x) { return x.streamsRunning == 0; });
        std::printf("%-8s %-9s %9.1f MB %9.1f MB %9.1f MB %+9.1f MB %7.1f MB %4lld/%-3zu %4lld/%-3zu\n",
                    devices.c_str(), r.alarms ? "pop-ups" : "none", r.startMb, first.residentMb,
                    last.residentMb, last.residentMb - first.residentMb, r.peakMb,
                    r.alarms ? (long long)played : 0LL, r.samples.size(), (long long)closed,
                    r.samples.size());
        if (r.alarms)
        {
            char what[160];
            std::snprintf(what, sizeof what, "%s: after the %d%s pop-up within %.0f MB of after the first",
                          devices.c_str(), last.alarm, last.alarm == 1 ? "st" : "th", kGoalMb);
            PrintGoal(what,
                      int(r.samples.size()) == s.alarms && last.residentMb - first.residentMb <= kGoalMb);
            std::snprintf(what, sizeof what, "%s: every pop-up played both its panes and closed them",
                          devices.c_str());
            PrintGoal(what, played == qsizetype(r.samples.size()) && closed == qsizetype(r.samples.size()));
        }
    }
    return 0;
}
