// The login module at sites of thousands of devices that never answer, on a clock of its own: twenty
// minutes of its scheduler and login workers pass in the time their work takes. The fake plugin
// fails every login after the site's delay but those of three devices: device 1 first answers 10
// minutes after the start, device 2 is online from the start and away for 10 s every 2 minutes
// from 8 minutes on, each drop told at once as a plugin tells it, and device 3 answers once the
// operator has put its password right in the device page, at 11 minutes 40. However long a login
// hangs, no device is ever tried twice at once.
#include "BusTestUtil.h"
#include "DeviceTestEnv.h"
#include "SteppedLoginClock.h"
#include "core/SanitizerBuild.h"
#include "device/bus/CDdnsClient.h"
#include "device/bus/CLoginDeviceMdl.h"
#include "tests/common/SiteFile.h"

#include <QFile>
#include <QLoggingCategory>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct SiteCase
{
    int devices;
    qint64 failMs;
    qint64 goalMs; // every device tried at least this often from 8 minutes on, device 1 online this soon
    qint64 backMs; // device 2 online this soon after it answers again
};

void PrintTo(const SiteCase& c, std::ostream* os)
{
    *os << c.devices << " devices failing after " << c.failMs << " ms";
}

constexpr int kLate = 1;
constexpr int kDropping = 2;
constexpr int kEdited = 3;
constexpr qint64 kEditAtMs = 700000;
constexpr int kBasePort = 20000;
constexpr qint64 kLateAtMs = 600000;
constexpr qint64 kAwayMs = 10000;
constexpr qint64 kDropFromMs = 480000;
constexpr qint64 kDropEveryMs = 120000;
constexpr qint64 kUntilMs = 1200000;
constexpr qint64 kLoginOkMs = 50;
// The pool's bound of a machine with room for threads (LoginPool::ThreadsMost gives more on most).
constexpr int kSiteWorkers = 4096;

// Threads made for the module from 12 minutes on, when the site has long been at rest.
std::atomic<SteppedLoginClock*> g_clock{nullptr};
std::atomic<int> g_madeAtRest{0};
constexpr qint64 kAtRestFromMs = 720000;

int CountingThreads(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg)
{
    if (SteppedLoginClock* clock = g_clock.load(); clock && clock->NowMs() >= kAtRestFromMs)
        ++g_madeAtRest;
    return pthread_create(thread, attr, run, arg);
}

bool Away(qint64 t)
{
    return t >= kDropFromMs && (t - kDropFromMs) % kDropEveryMs < kAwayMs;
}

// What the devices see of the logins, written by the login workers inside the plugin.
struct Devices
{
    SteppedLoginClock* clock = nullptr;
    qint64 failMs = 0;
    std::mutex mutex;
    std::vector<std::vector<qint64>> attempts; // when each device's logins began
    std::vector<int> running;                  // each device's logins in the plugin now
    int mostOfOneDevice = 0;                   // the most logins of one device in the plugin at once
    int mostOfId = 0;
    std::vector<qint64> lateOk;     // when device 1's logins went through
    std::vector<qint64> droppingOk; // device 2's
    std::vector<qint64> editedOk;   // device 3's

    static int Login(const char*, int port, void* user)
    {
        auto* d = static_cast<Devices*>(user);
        const int id = port - kBasePort;
        const qint64 now = d->clock->NowMs();
        const bool answers = (id == kLate && now >= kLateAtMs) || (id == kDropping && !Away(now)) ||
                             (id == kEdited && now >= kEditAtMs);
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            if (id > 0 && size_t(id) < d->attempts.size())
            {
                d->attempts[size_t(id)].push_back(now);
                if (++d->running[size_t(id)] > d->mostOfOneDevice)
                    d->mostOfOneDevice = d->running[size_t(id)], d->mostOfId = id;
            }
            if (answers)
                (id == kLate       ? d->lateOk
                 : id == kDropping ? d->droppingOk
                                   : d->editedOk)
                    .push_back(now + kLoginOkMs);
        }
        if (const qint64 takesMs = answers ? kLoginOkMs : d->failMs; takesMs > 0)
            d->clock->SleepUntil(now + takesMs);
        if (id > 0 && size_t(id) < d->running.size())
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            --d->running[size_t(id)];
        }
        return answers ? 1 : 0;
    }
};

class SiteOnItsOwnClock : public DeviceEnvTest, public ::testing::WithParamInterface<SiteCase>
{
protected:
    // The site's store: devices 1 to `devices`, each at a port of its own.
    void LoadSite(int devices)
    {
        const QByteArray xml = SiteFile(devices,
                                        [](int id) {
                                            return std::pair{QByteArray("127.0.0.1"), kBasePort + id};
                                        });
        QFile file(m_users.path() + QStringLiteral("/admin/data.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(xml), xml.size());
        file.close();
        CDataCenter::ReleaseInstance();
        store = CDataCenter::GetInstance();
        store->SetUserRoot(m_users.path());
        ASSERT_TRUE(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();
        ASSERT_EQ(int(store->DeviceIds().size()), devices);
        for (int id : {kLate, kDropping, kEdited})
            AddFakeDevice("127.0.0.1", kBasePort + id, "admin", "admin", 4, 4);
    }
    void Notify(int code, int device, int p7 = 0, int p3 = 0)
    {
        AppMessage m = Msg(code, MSG_KIND_NOTIFY, device);
        m.nParam7 = p7;
        m.nParam3 = p3;
        module->PostToQueue(ModuleMessage(m, MODULE_UI, MODULE_LOGIN));
        module->ProcessOne();
    }

    std::unique_ptr<CLoginDeviceMdl> module;
};
} // namespace

TEST_P(SiteOnItsOwnClock, EveryDeviceIsTriedWithinTheGoalAndOneThatAnswersIsOnlineSoon)
{
    const SiteCase& c = GetParam();
#ifdef VISTREL_TSAN_BUILD
    if (c.devices > 3000)
        GTEST_SKIP() << "the thread sanitizer's run keeps to the smaller sites";
#endif
    // A debug line per failed login, a million in all, is a fifth of the cost of a site that fails at once.
    QLoggingCategory::setFilterRules(QStringLiteral("vistrel.device.debug=false"));
    ASSERT_NO_FATAL_FAILURE(LoadSite(c.devices));
    Control<void (*)(int)>("FakePlugin_RecordCalls")(0);
    const auto clock = std::make_shared<SteppedLoginClock>(
        [] { return 2 + CLoginDeviceMdl::LoginThreadsRunning(); }); // the scheduler, this thread, the workers
    Devices devices;
    devices.clock = clock.get();
    devices.failMs = c.failMs;
    devices.attempts.resize(size_t(c.devices) + 1);
    devices.running.resize(size_t(c.devices) + 1);
    Control<void (*)(FakeLoginWait, void*)>("FakePlugin_SetLoginWait")(&Devices::Login, &devices);
    g_clock = clock.get();
    g_madeAtRest = 0;
    CLoginDeviceMdl::SetThreadMaker(&CountingThreads);
    LoginPacing pacing;
    pacing.workers = kSiteWorkers;
    module =
        std::make_unique<CLoginDeviceMdl>(&hub, &sdk, store, CDdnsClient::GetInstance(), true, pacing, clock);
    for (int id = 1; id <= c.devices; ++id)
        Notify(MSG_QUEUE_LOGIN, id);

    // The drops, as the plugin tells them and the user interface answers them, and the edit, as the
    // device page's save asks for the device's login.
    bool edited = false;
    for (qint64 dropMs = kDropFromMs; dropMs < kUntilMs; dropMs += kDropEveryMs)
    {
        if (!edited && dropMs > kEditAtMs)
        {
            clock->TurnAt(kEditAtMs);
            Notify(MSG_QUEUE_LOGIN, kEdited, 0, kQueueAtOnce);
            edited = true;
        }
        clock->TurnAt(dropMs);
        hub.Drain();
        const int handle = LoginHandleOf(kDropping);
        if (handle == 0 || store->GetDeviceStatus(kDropping) != CLoginDeviceMdl::STATUS_ONLINE)
            continue;
        module->OnDisconnect(handle);
        Notify(MSG_LOGOUT_DEVICE, kDropping, handle, kLogoutReconnect);
    }
    clock->TurnAt(kUntilMs);
    const int mostAtOnce = module->MostLoginsAtOnce();
    clock->Close();
    module.reset();
    ASSERT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 0; }, 20000));
    Control<void (*)(FakeLoginWait, void*)>("FakePlugin_SetLoginWait")(nullptr, nullptr);
    CLoginDeviceMdl::SetThreadMaker(nullptr);
    g_clock = nullptr;

    EXPECT_LE(mostAtOnce, kSiteWorkers);
    // One login of a device at a time: a device that answers late holds one session, and one with a
    // session limit does not refuse the operator's next client.
    EXPECT_EQ(devices.mostOfOneDevice, 1) << "device " << devices.mostOfId;
    // At rest the pool keeps the threads it has: none is ended to be made again.
    EXPECT_EQ(g_madeAtRest.load(), 0);
    // From 8 minutes on, nobody waits longer than the goal between two attempts.
    const qint64 fromMs = 480000;
    qint64 longest = 0;
    int longestId = 0;
    for (int id = 1; id <= c.devices; ++id)
    {
        if (id == kDropping || id == kLate || id == kEdited)
            continue;
        qint64 last = fromMs;
        for (qint64 at : devices.attempts[size_t(id)])
        {
            if (at < fromMs)
                continue;
            if (at - last > longest)
                longest = at - last, longestId = id;
            last = at;
        }
        if (kUntilMs - last > longest)
            longest = kUntilMs - last, longestId = id;
    }
    EXPECT_LE(longest, c.goalMs) << "device " << longestId;
    ASSERT_FALSE(devices.lateOk.empty());
    EXPECT_LE(devices.lateOk.front() - kLateAtMs, c.goalMs);
    // An edit of what the login uses tries the device at once, not at its turn.
    ASSERT_FALSE(devices.editedOk.empty());
    EXPECT_LE(devices.editedOk.front() - kEditAtMs, 1000);
    // A device that drops is online soon after answering at every return (the login begun while it
    // was away ends first), each as soon as the last: nothing of one return carries to the next.
    std::vector<qint64> returns;
    for (qint64 backMs = kDropFromMs + kAwayMs; backMs < kUntilMs; backMs += kDropEveryMs)
    {
        const auto ok = std::lower_bound(devices.droppingOk.begin(), devices.droppingOk.end(), backMs);
        if (ok != devices.droppingOk.end() && *ok < backMs - kAwayMs + kDropEveryMs)
            returns.push_back(*ok - backMs);
    }
    ASSERT_GE(returns.size(), 5u);
    for (qint64 ms : returns)
        EXPECT_LE(ms, c.backMs);
    const auto [fewest, most] = std::minmax_element(returns.begin(), returns.end());
    EXPECT_LE(*most - *fewest, 500) << "returns drift";
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteOnItsOwnClock,
                         ::testing::Values(SiteCase{3000, 0, 60000, 10000},
                                           SiteCase{3000, 3000, 60000, 10000},
                                           SiteCase{30000, 0, 120000, 10000},
                                           SiteCase{30000, 3000, 120000, 10000},
                                           SiteCase{30000, 20000, 240000, 25000}),
                         [](const ::testing::TestParamInfo<SiteCase>& info)
                         {
                             return std::to_string(info.param.devices) + "_failing_after_" +
                                    std::to_string(info.param.failMs) + "_ms";
                         });
