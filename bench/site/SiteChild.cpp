#include "SiteChild.h"

#include "GeneratedSite.h"
#include "SitePages.h"

#include "app/AllPages.h"
#include "app/CAppContext.h"
#include "bench/common/ClientLook.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "device/bus/AppMessage.h"
#include "media/MediaModules.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/CUiMessagePump.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/settings/SettingsPages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <malloc.h>
#include <pthread.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace SiteBench
{
void Report(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(kResultFd, text.data(), text.size());
}

std::string Figure(const char* key, double value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %.6f", key, value);
    return buf;
}

double ResidentMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void PostDeviceState(qint32 id, bool online)
{
    CDataCenter* data = CDataCenter::GetInstance();
    const qint32 handle = 500000 + id;
    if (DEVICE_INFO* dev = data->GetDevice(id))
    {
        data->WriteDevice(dev, [&](DEVICE_INFO& d) { d.LoginHandle = online ? handle : d.LoginHandle; });
        dev->Release();
    }
    data->SetDeviceStatus(id, online ? 2 : 3);
    AppMessage msg;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nCode = UI_DEVICE_STATE;
    msg.nDeviceId = id;
    msg.nParam7 = handle;
    CAppContext::GetInstance()->PostMessage(msg);
}

namespace
{
// Tells when the main thread waits: its event loop went to sleep with nothing posted (the
// dispatcher's aboutToBlock) and, for kQuietMs from then on, the thread used at most kQuietCpuMs of
// CPU. An animation's ticks (a short timer that wakes the loop and does next to nothing) do not
// count as work; a watcher thread reads the main thread's CPU clock.
class IdleWatch
{
public:
    using Reached = std::function<void(qint64 sleptAtNs, qint64 cpuAtSleepNs)>;

    IdleWatch()
    {
        pthread_getcpuclockid(pthread_self(), &m_mainClock);
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
            [this]
            {
                m_cpuAtSleep.store(ThreadCpuNs());
                m_sleptAt.store(NowNs());
            },
            Qt::DirectConnection);
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [this] { m_sleptAt.store(0); },
            Qt::DirectConnection);
        m_thread = std::thread([this] { Watch(); });
        m_thread.detach(); // the child leaves with _exit
    }

    // Calls `reached` (on the watcher thread) at the first waiting that began after `notBefore`.
    void Arm(qint64 notBefore, Reached reached)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notBefore = notBefore;
        m_reached = std::move(reached);
    }

private:
    void Watch()
    {
        qint64 since = 0; // the sleep a waiting may have begun with, and the CPU clock then
        qint64 cpuSince = 0;
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 now = NowNs();
            const qint64 cpuNow = NowNs(m_mainClock);
            if (since != 0 && cpuNow - cpuSince > qint64(kQuietCpuMs) * 1000000)
                since = 0; // it worked: wait for its next sleep
            if (since == 0)
            {
                const qint64 slept = m_sleptAt.load();
                const qint64 cpu = m_cpuAtSleep.load();
                if (slept == 0 || m_sleptAt.load() != slept)
                    continue;
                since = slept;
                cpuSince = cpu;
            }
            if (now - since < qint64(kQuietMs) * 1000000)
                continue;
            Reached reached;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_reached || since < m_notBefore)
                {
                    since = 0;
                    continue;
                }
                reached = std::move(m_reached);
                m_reached = nullptr;
            }
            reached(since, cpuSince);
            since = 0;
        }
    }

    clockid_t m_mainClock = CLOCK_THREAD_CPUTIME_ID;
    std::atomic<qint64> m_sleptAt{0};
    std::atomic<qint64> m_cpuAtSleep{0};
    std::mutex m_mutex;
    qint64 m_notBefore = 0;
    Reached m_reached;
    std::thread m_thread;
};

int g_boxes = 0; // boxes asked for, each answered at once

// What the program does once, before its login: language, look, the boxes answered.
void PrepareClient(QApplication& app, const QString& users)
{
    CInitLanguage::GetInstance()->Init(QStringLiteral(VISTREL_RUN_DIR "/bin"));
    CInitLanguage::GetInstance()->LoadLanguage(users + QStringLiteral("/Config.ini"));
    ApplyClientLook(app);
    CAppContext::GetInstance();
    // Nothing waits on a box: a box asked for is counted and answered.
    UiSeams::SetAskHook([](const UiSeams::Question&) { return ++g_boxes, 1; });
    UiSeams::SetExecHook([](QDialog*) { return ++g_boxes, 0; });
    RegisterMediaModules();
    RegisterAllPages();
}

// The login: the store loaded, the main window built and shown with the preview loaded.
bool LogIn(const QString& users, std::unique_ptr<CMainWidget>& main)
{
    const qint64 loginAt = NowNs();
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(users);
    if (data->CheckLogin(QStringLiteral("admin"), QStringLiteral("admin")) != 0 ||
        !data->SetCurrentUser(QStringLiteral("admin")))
        return false;
    data->LoadAll();
    Report(Figure("store_loaded_s", double(NowNs() - loginAt) / 1e9));
    data->Settings().Storage.HandleRecordPath = users + QStringLiteral("/records");
    data->Settings().Storage.PicturePath = users + QStringLiteral("/pictures");

    CMainWidget::Options options;
    options.loadPlugins = false; // no device is reached: the road is the client's own
    options.startBackup = false;
    options.storageIndex = false;
    main = std::make_unique<CMainWidget>(nullptr, options);
    LiveViewPages::Attach(main.get());
    SettingsPages::Attach(main.get());
    main->show();
    main->LoadPreview();
    Report(Figure("window_built_s", double(NowNs() - loginAt) / 1e9));
    Report(Figure("boxes", g_boxes));
    return true;
}

// The program's road from its start to the main window with the preview loaded.
bool StartClient(QApplication& app, const QString& users, std::unique_ptr<CMainWidget>& main)
{
    PrepareClient(app, users);
    return LogIn(users, main);
}

// The log-out: the main window's orderly shut-down, which ends with the store, as the program
// runs it before it starts again for the next login.
void LogOut(std::unique_ptr<CMainWidget>& main)
{
    LiveViewPages::Attach(nullptr);
    main.reset();
    CDataCenter::ReleaseInstance();
}

// Bytes the heap hands out now, whatever the allocator keeps of what was freed (and, in a build
// with the address sanitizer, whatever its quarantine holds).
double HeapInUseMb()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return double(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#endif
#endif
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void WaitUntilIdle(IdleWatch& idle)
{
    QEventLoop loop;
    idle.Arm(NowNs(),
             [&loop](qint64, qint64)
             {
                 QMetaObject::invokeMethod(
                     &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
             });
    loop.exec();
}

// Log-out and log-in `cycles` times in one process, the memory reported after the first login
// and after each tenth cycle once the loop waits.
int RunCycles(QApplication& app, const QString& users, int cycles)
{
    IdleWatch idle;
    std::unique_ptr<CMainWidget> main;
    PrepareClient(app, users);
    for (int cycle = 0; cycle <= cycles; ++cycle)
    {
        if (cycle > 0)
            LogOut(main);
        if (!LogIn(users, main))
        {
            Report("failed the login");
            _exit(3);
        }
        WaitUntilIdle(idle);
        if (cycle <= 1 || cycle % 10 == 0 || cycle == cycles)
        {
            // Resident memory as it stands, then once the allocator has handed back the pages it
            // keeps of what was freed: growth in the first alone is the allocator's cache, not
            // memory the client holds.
            const double resident = ResidentMb("VmRSS:");
            const double heap = HeapInUseMb();
            malloc_trim(0);
            char line[128];
            std::snprintf(line, sizeof line, "cycle %d|%.3f %.3f %.3f", cycle, resident, heap,
                          ResidentMb("VmRSS:"));
            Report(line);
        }
    }
    _exit(0);
}

DEVICE_INFO NewSiteDevice(int d)
{
    DEVICE_INFO dev;
    CopyTextField(dev.DevName, QStringLiteral("Added device %1").arg(d));
    CopyTextField(dev.Adress, QStringLiteral("127.253.%1.%2").arg(d / 256 % 256).arg(d % 256));
    CopyTextField(dev.MAC, QStringLiteral("00:17:00:00:%1:%2")
                               .arg(d / 256 % 256, 2, 16, QLatin1Char('0'))
                               .arg(d % 256, 2, 16, QLatin1Char('0')));
    CopyTextField(dev.UserName, QStringLiteral("admin"));
    CopyTextField(dev.PassWord, QStringLiteral("admin"));
    dev.Port = 8000;
    dev.TotalChannel = 18;
    dev.AlarmChannel = 4;
    dev.DevFac = 1;
    dev.DevType = 1;
    dev.OrgID = kFirstGroupId + d % kGroups;
    return dev;
}

std::vector<Step> OpsSteps(CMainWidget* main, int devices)
{
    std::vector<Step> steps;
    static std::vector<qint32> added;
    for (int r = 0; r < kOpsRepeats; ++r)
    {
        const qint32 id = kFirstDeviceId + (devices / 2 + r * 977) % std::max(1, devices);
        steps.push_back({"online", [id] { PostDeviceState(id, true); }});
        steps.push_back({"offline", [id] { PostDeviceState(id, false); }});
    }
    for (int r = 0; r < kOpsRepeats; ++r)
    {
        steps.push_back({"add", [main, r]
                         {
                             DEVICE_INFO dev = NewSiteDevice(r);
                             main->AddDevice(dev);
                             const QList<qint32> ids = CDataCenter::GetInstance()->DeviceIds();
                             added.push_back(ids.isEmpty() ? 0 : ids.last());
                         }});
        steps.push_back({"delete", [main]
                         {
                             if (added.empty())
                                 return;
                             DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(added.back());
                             added.pop_back();
                             if (!dev)
                                 return;
                             const DEVICE_INFO copy(*dev);
                             dev->Release();
                             main->DelDevice(copy);
                         }});
    }
    // kBurstDevices spread over the site, all at once in one step.
    const auto burst = [devices](bool online)
    {
        for (int k = 0; k < kBurstDevices; ++k)
            PostDeviceState(kFirstDeviceId + (devices / 5 + k * 59) % std::max(1, devices), online);
    };
    for (int r = 0; r < kBurstRepeats; ++r)
    {
        steps.push_back({"500 online", [burst] { burst(true); }});
        steps.push_back({"500 offline", [burst] { burst(false); }});
    }
    for (int r = 0; r < kOpsRepeats; ++r)
    {
        // A device filed in the next group, as the device editor files it.
        const qint32 id = kFirstDeviceId + (devices / 3 + r * 613) % std::max(1, devices);
        steps.push_back({"move", [main, id]
                         {
                             DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
                             if (!dev)
                                 return;
                             DEVICE_INFO moved(*dev);
                             dev->Release();
                             moved.OrgID = kFirstGroupId + (moved.OrgID - kFirstGroupId + 1) % kGroups;
                             main->UpdateDevice(moved, EditOrgID);
                         }});
    }
    return steps;
}
} // namespace

int RunChild(int argc, char** argv, qint64 startedAt)
{
    const std::string mode = argv[2];
    const QString users = QString::fromLocal8Bit(argv[3]);
    const int devices = argc > 4 ? atoi(argv[4]) : 0;
    if (mode == "store")
    {
        QCoreApplication app(argc, argv);
        CDataCenter* data = CDataCenter::GetInstance();
        data->SetUserRoot(users);
        if (!data->SetCurrentUser(QStringLiteral("admin")))
            return 2;
        const qint64 t0 = NowNs();
        data->LoadAll();
        const qint64 t1 = NowNs();
        const int loaded = int(data->DeviceIds().size());
        Report(Figure("store_s", double(t1 - t0) / 1e9));
        Report(Figure("devices", loaded));
        _exit(0);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The plain dispatcher tells every wake-up (awake) and every sleep (aboutToBlock).
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    if (mode == "cycles")
        return RunCycles(app, users, argc > 5 ? atoi(argv[5]) : 100);
    IdleWatch idle;
    std::unique_ptr<CMainWidget> main;
    if (!StartClient(app, users, main))
    {
        Report("failed the login");
        _exit(3);
    }
    Report(Figure("devices", CDataCenter::GetInstance()->DeviceIds().size()));
    if (mode == "login")
    {
        idle.Arm(0,
                 [startedAt](qint64 slept, qint64)
                 {
                     Report(Figure("ready_s", double(slept - startedAt) / 1e9));
                     _exit(0);
                 });
        return app.exec();
    }
    // "ops", "pages", "users": the login first, then each step once the loop sleeps. A step is
    // watched from just before it runs, so that a step that runs a loop of its own (a dialog) is
    // measured until that loop sleeps, and the next step runs within it.
    UiSeams::SetExecHook(ExecOrHoldDialog);
    static std::vector<Step> steps = mode == "ops"     ? OpsSteps(main.get(), devices)
                                     : mode == "pages" ? PagesSteps(main.get())
                                                       : UsersSteps(main.get());
    static size_t next = 0;
    static qint64 stepWall = 0;
    static qint64 stepCpu = 0;
    static std::function<void(qint64, qint64)> onIdle;
    // An ops step's records travel the interface's message thread, which hands their work to this
    // thread bit by bit: a burst can leave this thread asleep between its bits, which would read
    // as waiting. A marker record behind them comes through the same road, and the step's waiting
    // is sought only once the marker has reached this thread (after everything queued before it).
    // The device management page, which takes the marker's route, is never built in this mode.
    const bool throughPump = mode == "ops";
    if (throughPump)
    {
        main->Pump().SetHandler(CUiMessagePump::RouteSearchResult,
                                [&idle](const AppMessage&, const AppMessage&)
                                {
                                    QMetaObject::invokeMethod(
                                        qApp, [&idle] { idle.Arm(NowNs(), onIdle); }, Qt::QueuedConnection);
                                });
    }
    onIdle = [&idle, startedAt, throughPump](qint64 slept, qint64 cpu)
    {
        if (stepWall != 0)
        {
            const Step& done = steps[next - 1];
            if (!done.name.empty())
            {
                char buf[160];
                std::snprintf(buf, sizeof buf, "op %s|%.6f %.6f", done.name.c_str(),
                              double(slept - stepWall) / 1e6, double(cpu - stepCpu) / 1e6);
                Report(buf);
            }
        }
        else
        {
            Report(Figure("ready_s", double(slept - startedAt) / 1e9));
        }
        if (next == steps.size())
        {
            Report(Figure("peak_mb", ResidentMb("VmHWM:")));
            _exit(0);
        }
        QMetaObject::invokeMethod(
            qApp,
            [&idle, throughPump]
            {
                stepWall = NowNs();
                stepCpu = ThreadCpuNs();
                if (!throughPump)
                {
                    idle.Arm(stepWall, onIdle);
                    steps[next++].run();
                    return;
                }
                steps[next++].run();
                AppMessage marker;
                marker.nKind = MSG_KIND_NOTIFY;
                marker.nCode = UI_SEARCH_RESULT;
                CAppContext::GetInstance()->PostMessage(marker);
            },
            Qt::QueuedConnection);
    };
    idle.Arm(0, onIdle);
    return app.exec();
}
} // namespace SiteBench
