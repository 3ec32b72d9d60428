#include "BusTestUtil.h"
#include "DDNSClientApi.h"
#include "DeviceTestEnv.h"
#include "SteppedLoginClock.h"
#include "core/TextField.h"
#include "device/bus/CDdnsClient.h"
#include "device/bus/CLoginDeviceMdl.h"
#include "tests/common/RestWakes.h"

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
class LoginModuleTest : public DeviceEnvTest
{
protected:
    void SetUp() override
    {
        DeviceEnvTest::SetUp();
        module = std::make_unique<CLoginDeviceMdl>(&hub, &sdk, store, CDdnsClient::GetInstance(), false);
    }
    void TearDown() override
    {
        module.reset();
        DeviceEnvTest::TearDown();
    }
    // Posts a record to the module and runs it; returns what reached the hub.
    std::vector<ModuleMessage> Run(const AppMessage& m)
    {
        module->PostToQueue(ModuleMessage(m, MODULE_UI, MODULE_LOGIN));
        module->ProcessOne();
        return hub.Drain();
    }
    std::vector<ModuleMessage> Notify(int code, int device, int p7 = 0, int p2 = 0, int p3 = 0, int p4 = 0)
    {
        AppMessage m = Msg(code, MSG_KIND_NOTIFY, device);
        m.nParam7 = p7;
        m.nParam2 = p2;
        m.nParam3 = p3;
        m.nParam4 = p4;
        return Run(m);
    }

    std::unique_ptr<CLoginDeviceMdl> module;
};
} // namespace

TEST_F(LoginModuleTest, QueuedDeviceLogsInOnRequestAndReportsItsState)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    AppMessage req = Msg(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, 5);
    req.nSeq = 31;
    const auto out = Run(req);
    ASSERT_EQ(out.size(), 3u);
    // The channel counts of the device differ from the stored ones.
    EXPECT_EQ(out[0].msg.nCode, UI_CHANNELS_CHANGED);
    EXPECT_EQ(out[1].msg.nKind, MSG_KIND_RESPONSE);
    EXPECT_EQ(out[1].msg.nResult, 0);
    EXPECT_EQ(out[1].msg.nSeq, 31);
    EXPECT_EQ(out[1].nDstModule, MODULE_UI);
    EXPECT_EQ(out[2].msg.nCode, UI_DEVICE_STATE);
    EXPECT_EQ(out[2].msg.nParam7, 0);
    EXPECT_EQ(out[2].nSrcModule, MODULE_LOGIN);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_NE(LoginHandleOf(5), 0);
    EXPECT_TRUE(module->HasAlarmState(5));
    EXPECT_FALSE(module->IsQueued(5));
    RZ_CHANNELNAME_CFG names{};
    ASSERT_EQ(store->GetChannelConfig(5, &names), 0);
    EXPECT_STREQ(names.entries[1].name, "Camera 2");
    DEVICE_INFO* d = store->GetDevice(5);
    EXPECT_EQ(d->TotalChannel, 4);
    EXPECT_EQ(d->AlarmChannel, 2);
    d->Release();
    // The file takes the counts with the record, whether or not the user interface saves the device.
    EXPECT_EQ(store->StoredDeviceText(5, "TotalChannel"), QByteArray("4"));
    EXPECT_EQ(store->StoredDeviceText(5, "AlarmChannel"), QByteArray("2"));
    const FakeCall login = LastCall("Kavo_LoginDevice");
    EXPECT_STREQ(login.text, "127.0.0.1");
    EXPECT_EQ(login.channel, 8000);
    EXPECT_EQ(login.command, 0); // login mode of an IP device
}

TEST_F(LoginModuleTest, RequestForDeviceNotQueuedAnswersByItsStatus)
{
    AppMessage req = Msg(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, 5);
    auto out = Run(req);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].msg.nKind, MSG_KIND_RESPONSE);
    EXPECT_EQ(out[0].msg.nResult, -1);
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 0);

    store->SetDeviceStatus(5, CLoginDeviceMdl::STATUS_ONLINE);
    out = Run(req);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].msg.nResult, 1);
    EXPECT_EQ(out[1].msg.nCode, UI_DEVICE_STATE);
}

// A device that does not answer keeps waiting, each failed attempt putting it back on its own rhythm:
// due a second later after its first two, five seconds later after the next.
TEST_F(LoginModuleTest, UnreachableDeviceWaitsOnItsOwnRhythm)
{
    Notify(MSG_QUEUE_LOGIN, 7);
    const qint64 queuedAt = module->Waiting().front().dueMs;
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        EXPECT_EQ(module->RetryTurn(), 7);
        EXPECT_EQ(Calls("Kavo_LoginDevice"), attempt);
        const auto waiting = module->Waiting();
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting.front().attempts, attempt);
        EXPECT_EQ(waiting.front().sinceMs, queuedAt);
    }
    const LoginSchedule::Entry entry = module->Waiting().front();
    EXPECT_GE(entry.dueMs, queuedAt + 5000);
    EXPECT_FALSE(entry.dropped);
    EXPECT_EQ(store->GetDeviceStatus(7), 0);
    EXPECT_TRUE(OfCode(hub.Drain(), UI_DEVICE_STATE).empty());
}

// A device that was online and dropped goes before the devices that never answered, though they
// were queued before it.
TEST_F(LoginModuleTest, ADroppedDeviceIsTriedBeforeDevicesThatNeverAnswered)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    ASSERT_EQ(module->RetryTurn(), 5);
    const int handle = LoginHandleOf(5);
    ASSERT_NE(handle, 0);
    Notify(MSG_QUEUE_LOGIN, 7);
    Notify(MSG_QUEUE_LOGIN, 6);
    Control<void (*)(int)>("FakePlugin_RaiseDisconnect")(handle);
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 0, kLogoutReconnect);
    const auto waiting = module->Waiting();
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting.front().deviceId, 5);
    EXPECT_TRUE(waiting.front().dropped);
    EXPECT_EQ(module->RetryTurn(), 5);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);

    // Logged out and queued again by the user interface, it still counts as one that dropped.
    Notify(MSG_LOGOUT_DEVICE, 5);
    Notify(MSG_QUEUE_LOGIN, 5);
    EXPECT_EQ(module->Waiting().front().deviceId, 5);
}

TEST_F(LoginModuleTest, DeviceWithoutPluginIsDroppedFromTheQueue)
{
    Notify(MSG_QUEUE_LOGIN, 8);
    EXPECT_EQ(module->RetryTurn(), 8);
    EXPECT_FALSE(module->IsQueued(8));
    EXPECT_EQ(module->RetryTurn(), 0);
}

TEST_F(LoginModuleTest, QueueingTwiceKeepsOneEntryAndRemoveTakesItOut)
{
    Notify(MSG_QUEUE_LOGIN, 7);
    Notify(MSG_QUEUE_LOGIN, 7);
    Notify(MSG_QUEUE_LOGIN, 5);
    ASSERT_EQ(module->Waiting().size(), 2u);
    Notify(MSG_REMOVE_LOGIN, 7);
    ASSERT_EQ(module->Waiting().size(), 1u);
    EXPECT_EQ(module->Waiting().front().deviceId, 5);
}

TEST_F(LoginModuleTest, ADeviceRemovedAndQueuedAgainTakesOneTurnAtTheEnd)
{
    Notify(MSG_QUEUE_LOGIN, 7);
    Notify(MSG_QUEUE_LOGIN, 8);
    Notify(MSG_QUEUE_LOGIN, 5);
    Notify(MSG_REMOVE_LOGIN, 7);
    EXPECT_FALSE(module->IsQueued(7));
    Notify(MSG_QUEUE_LOGIN, 7);
    Notify(MSG_QUEUE_LOGIN, 7);
    std::vector<int> order;
    for (const LoginSchedule::Entry& e : module->Waiting())
        order.push_back(e.deviceId);
    EXPECT_EQ(order, (std::vector<int>{8, 5, 7}));
    // Device 8 has no plugin and leaves the queue; 5 logs in; 7 has its turn once, where it was
    // queued again, not where it was removed.
    EXPECT_EQ(module->RetryTurn(), 8);
    EXPECT_EQ(module->RetryTurn(), 5);
    EXPECT_EQ(module->RetryTurn(), 7);
    EXPECT_FALSE(module->IsQueued(5));
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    for (const LoginSchedule::Entry& e : module->Waiting())
        EXPECT_NE(e.deviceId, 5);
}

TEST_F(LoginModuleTest, DisconnectMarksTheDeviceAndReconnectQueuesItOnce)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    ASSERT_EQ(module->RetryTurn(), 5);
    const int handle = LoginHandleOf(5);
    ASSERT_NE(handle, 0);
    hub.Drain();

    Control<void (*)(int)>("FakePlugin_RaiseDisconnect")(handle);
    auto out = hub.Drain();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].msg.nCode, UI_DEVICE_STATE);
    EXPECT_EQ(out[0].msg.nParam7, handle);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_DISCONNECTED);
    EXPECT_EQ(LoginHandleOf(5), handle); // kept until the reconnect

    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 1, 1, 0, 0, 0));
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 0, kLogoutReconnect);
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 0, kLogoutReconnect); // a repeat changes nothing
    EXPECT_EQ(LoginHandleOf(5), 0);
    EXPECT_EQ(Calls("Kavo_Logout"), 1);
    EXPECT_EQ(module->Waiting().size(), 1u);
    OpenChannelRecord rec;
    ASSERT_TRUE(store->GetStringKeyedRecord(QStringLiteral("5:0"), rec));
    EXPECT_EQ(rec, OpenChannelRecord());

    EXPECT_EQ(module->RetryTurn(), 5);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_NE(LoginHandleOf(5), 0);
}

// A plugin's disconnect callback looks the record up by handle on its own thread while logins and
// logouts write the handle and the channel counts: the thread-sanitizer run shows any write made
// outside the store's lock.
TEST_F(LoginModuleTest, LoginWritesTheSharedRecordWhileCallbacksLookItUp)
{
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::thread callbacks(
        [&]
        {
            while (!stop)
                for (int handle = 1; handle < 64; ++handle)
                    if (DEVICE_INFO* d = store->GetDeviceByLoginHandle(handle))
                    {
                        found += d->TotalChannel > 0;
                        d->Release();
                    }
        });
    for (int round = 0; round < 20; ++round)
    {
        Notify(MSG_QUEUE_LOGIN, 5);
        module->RetryTurn();
        Notify(MSG_LOGOUT_DEVICE, 5);
    }
    stop = true;
    callbacks.join();
    EXPECT_EQ(LoginHandleOf(5), 0);
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 20);
}

// A device whose plugin changed while it was logged in: the old handle is logged out with the
// plugin the record names (the old key, not the device's new one), the device record forgets the
// handle, and the device is queued to log in with its present plugin.
TEST_F(LoginModuleTest, NewPluginLogsTheOldHandleOutAndTheDeviceInAgain)
{
    for (int oldFac : {1, 9}) // the fake plugin; a key without a plugin
    {
        Notify(MSG_QUEUE_LOGIN, 5);
        ASSERT_EQ(module->RetryTurn(), 5);
        const int handle = LoginHandleOf(5);
        ASSERT_NE(handle, 0);
        hub.Drain();
        const int logouts = Calls("Kavo_Logout");
        const auto out = Notify(MSG_LOGOUT_DEVICE, 5, handle, oldFac, kLogoutReplug);
        EXPECT_EQ(Calls("Kavo_Logout"), logouts + (oldFac == 1 ? 1 : 0)) << oldFac;
        if (oldFac == 1)
            EXPECT_EQ(LastCall("Kavo_Logout").login, handle);
        EXPECT_EQ(LoginHandleOf(5), 0);
        EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_DISCONNECTED);
        EXPECT_TRUE(module->IsQueued(5));
        const auto states = OfCode(out, UI_DEVICE_STATE);
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].msg.nParam7, 0);

        EXPECT_EQ(module->RetryTurn(), 5);
        EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
        EXPECT_NE(LoginHandleOf(5), 0);
        Notify(MSG_LOGOUT_DEVICE, 5);
        hub.Drain();
    }
}

// The store takes the old plugin's handles out of the record when the plugin changes, so the
// configuration login to end comes with the request; one the record holds by then (made with the new
// plugin meanwhile) is never handed to the old plugin.
TEST_F(LoginModuleTest, NewPluginLogsOutTheOldConfigurationLoginOfTheRequest)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    ASSERT_EQ(module->RetryTurn(), 5);
    const int handle = LoginHandleOf(5);
    ASSERT_NE(handle, 0);
    DEVICE_INFO* dev = store->GetDevice(5);
    ASSERT_NE(dev, nullptr);
    store->WriteDevice(dev, [](DEVICE_INFO& d) { d.ConfigHandle = 4242; });
    dev->Release();
    hub.Drain();
    const int logouts = Calls("Kavo_Logout");
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 1, kLogoutReplug, 99);
    EXPECT_EQ(Calls("Kavo_Logout"), logouts + 2);
    EXPECT_EQ(LastCall("Kavo_Logout").login, 99);
    EXPECT_TRUE(module->IsQueued(5));
}

TEST_F(LoginModuleTest, DeleteWithAnyPluginKeyIsNeverTakenForAReconnect)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    module->RetryTurn();
    const int handle = LoginHandleOf(5);
    // Plugin key 15 in nParam2 without the reconnect flag is a delete.
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 15, 0);
    EXPECT_FALSE(module->IsQueued(5));
    EXPECT_FALSE(module->HasAlarmState(5));
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 1, 0);
    EXPECT_EQ(LastCall("Kavo_Logout").login, handle);
}

TEST_F(LoginModuleTest, NormalLogoutEndsTheLogin)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    module->RetryTurn();
    hub.Drain();
    auto out = Notify(MSG_LOGOUT_DEVICE, 5);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].msg.nCode, UI_DEVICE_STATE);
    EXPECT_EQ(store->GetDeviceStatus(5), 0);
    EXPECT_EQ(LoginHandleOf(5), 0);
    EXPECT_EQ(Calls("Kavo_Logout"), 1);
    // A second logout of a device that is not logged in does nothing.
    EXPECT_TRUE(Notify(MSG_LOGOUT_DEVICE, 5).empty());
}

TEST_F(LoginModuleTest, DeviceRemovedWhileItsLoginRunsEndsLoggedOut)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    Control<void (*)(int)>("FakePlugin_HoldLogins")(1);
    std::thread retry([&] { module->RetryTurn(); });
    const auto waiting = Control<int (*)()>("FakePlugin_LoginsWaiting");
    QDeadlineTimer deadline(5000);
    while (waiting() == 0 && !deadline.hasExpired())
        QThread::usleep(200);
    ASSERT_EQ(waiting(), 1);
    // Other notifications are served while the login runs: the queue lock is not held.
    Notify(MSG_QUEUE_LOGIN, 5); // in flight: not queued a second time
    EXPECT_FALSE(module->IsQueued(5));
    Notify(MSG_REMOVE_LOGIN, 5);
    Control<void (*)(int)>("FakePlugin_HoldLogins")(0);
    retry.join();
    EXPECT_EQ(store->GetDeviceStatus(5), 0);
    EXPECT_EQ(LoginHandleOf(5), 0);
    EXPECT_EQ(Calls("Kavo_Logout"), 1);
    EXPECT_FALSE(module->IsQueued(5));
    EXPECT_TRUE(OfCode(hub.Drain(), UI_DEVICE_STATE).empty());
}

namespace
{
// Whether the device's login was asked for again (a 203) while it ran.
class SessionDroppedDuringLogin : public LoginModuleTest, public ::testing::WithParamInterface<bool>
{
};
} // namespace

// A device whose session drops while its login runs is neither left online on a dead session nor left
// out: it waits for its login again, at once when a login was asked for meanwhile, else once the user
// interface answers the drop as it answers any other.
TEST_P(SessionDroppedDuringLogin, LeavesTheDeviceWaitingForItsLogin)
{
    const bool askedWhileItRan = GetParam();
    Notify(MSG_QUEUE_LOGIN, 5);
    Control<void (*)(int)>("FakePlugin_HoldLogins")(1);
    std::thread retry([&] { module->RetryTurn(); });
    const auto waiting = Control<int (*)()>("FakePlugin_LoginsWaiting");
    const bool held = WaitFor([&] { return waiting() == 1; });
    if (askedWhileItRan)
        Notify(MSG_QUEUE_LOGIN, 5);
    Control<void (*)()>("FakePlugin_DropDuringNextLogin")();
    Control<void (*)(int)>("FakePlugin_HoldLogins")(0);
    retry.join();
    ASSERT_TRUE(held);

    EXPECT_NE(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_EQ(module->IsQueued(5), askedWhileItRan);
    // The drop is told with the session's handle, as a drop after the login is.
    const auto states = OfCode(hub.Drain(), UI_DEVICE_STATE);
    ASSERT_EQ(states.size(), 1u);
    const int handle = states[0].msg.nParam7;
    EXPECT_NE(handle, 0);
    // The user interface's answer to a drop: the session ends and the device waits again.
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 0, kLogoutReconnect);
    EXPECT_EQ(LastCall("Kavo_Logout").login, handle);
    EXPECT_TRUE(module->IsQueued(5));
    EXPECT_EQ(module->RetryTurn(), 5);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
}

INSTANTIATE_TEST_SUITE_P(Login, SessionDroppedDuringLogin, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "asked_again_while_it_ran" : "not_asked_again");
                         });

TEST_F(LoginModuleTest, DdnsDeviceTakesItsAddressFromTheDdnsServer)
{
    DDNSClientApi_TestReset();
    DDNSClientApi_TestAddServer("127.0.0.1", 15000);
    DDNSClientApi_TestAddDevice("SER6", "127.0.0.1", 8006);
    CDdnsClient::GetInstance()->SetServer(QStringLiteral("127.0.0.1"), 15000, QStringLiteral("user"),
                                          QStringLiteral("secret"));
    AddFakeDevice("127.0.0.1", 8006, "admin", "pw6", 4, 2);
    Notify(MSG_QUEUE_LOGIN, 6);
    module->RetryTurn();
    EXPECT_EQ(store->GetDeviceStatus(6), CLoginDeviceMdl::STATUS_ONLINE);
    DEVICE_INFO* d = store->GetDevice(6);
    EXPECT_STREQ(d->Adress, "127.0.0.1");
    EXPECT_EQ(d->Port, 8006);
    d->Release();
    EXPECT_EQ(DDNSClientApi_TestOpenConnections(), 0);

    // An id the server does not know fails the attempt; the device stays queued.
    DDNSClientApi_TestReset();
    DDNSClientApi_TestAddServer("127.0.0.1", 15000);
    Notify(MSG_LOGOUT_DEVICE, 6);
    Notify(MSG_QUEUE_LOGIN, 6);
    const int before = Calls("Kavo_LoginDevice");
    module->RetryTurn();
    EXPECT_EQ(Calls("Kavo_LoginDevice"), before);
    EXPECT_TRUE(module->IsQueued(6));
}

// A DDNS answer that names a port no device has is not taken: the device keeps its address and
// port in the record and in the file, the plugin is not called, and the login is tried again.
TEST_F(LoginModuleTest, DdnsAnswerWithAPortOutsideItsDomainIsNotTaken)
{
    DDNSClientApi_TestReset();
    DDNSClientApi_TestAddServer("127.0.0.1", 15000);
    CDdnsClient::GetInstance()->SetServer(QStringLiteral("127.0.0.1"), 15000, QStringLiteral("user"),
                                          QStringLiteral("secret"));
    const QByteArray fileBefore =
        store->StoredDeviceText(6, "Port") + ' ' + store->StoredDeviceText(6, "Adress");
    for (const int port : {-1, kMaxPort + 1, std::numeric_limits<int>::max()})
    {
        SCOPED_TRACE(port);
        DDNSClientApi_TestAddDevice("SER6", "127.0.0.9", port);
        Notify(MSG_QUEUE_LOGIN, 6);
        module->RetryTurn();
        EXPECT_EQ(Calls("Kavo_LoginDevice"), 0);
        EXPECT_TRUE(module->IsQueued(6));
        DEVICE_INFO* d = store->GetDevice(6);
        EXPECT_STREQ(d->Adress, "");
        EXPECT_EQ(d->Port, 0);
        d->Release();
        EXPECT_EQ(store->StoredDeviceText(6, "Port") + ' ' + store->StoredDeviceText(6, "Adress"),
                  fileBefore);
    }
}

TEST_F(LoginModuleTest, AddressLongerThanALoginTakesIsRefused)
{
    DEVICE_INFO* d = store->GetDevice(5);
    std::memset(d->Adress, 'a', 100);
    d->Adress[100] = '\0';
    d->Release();
    Notify(MSG_QUEUE_LOGIN, 5);
    module->RetryTurn();
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 0);
    EXPECT_FALSE(module->IsQueued(5));
}

// A device whose stored numbers no device can have is never logged in, nor tried again.
TEST_F(LoginModuleTest, DeviceKeptOutOfUseIsNotLoggedIn)
{
    DEVICE_INFO* d = store->GetDevice(5);
    store->WriteDevice(d, [](DEVICE_INFO& dev) { dev.OutOfDomain = NumberTotalChannel; });
    d->Release();
    Notify(MSG_QUEUE_LOGIN, 5);
    module->RetryTurn();
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 0);
    EXPECT_FALSE(module->IsQueued(5));
    EXPECT_NE(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
}

namespace
{
// A count a device answers with at login: the ends of its 32-bit field, -1, 0 and one past the most
// channels a device has.
class AnsweredCount : public LoginModuleTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

// A count past the bound is not taken: the device keeps what it had; one within it is taken.
TEST_P(AnsweredCount, IsTakenOnlyWithinTheBound)
{
    const int count = GetParam();
    DEVICE_INFO* d = store->GetDevice(5);
    const int channelsBefore = d->TotalChannel;
    const int alarmsBefore = d->AlarmChannel;
    d->Release();
    Control<void (*)()>("FakePlugin_Reset")();
    AddFakeDevice("127.0.0.1", 8000, "admin", "pw5", count, count);
    bool changed = false;
    ASSERT_EQ(module->LoginDevice(5, changed), CLoginDeviceMdl::LOGIN_OK);
    const bool within = count >= 0 && count <= kMaxChannelsPerDevice;
    d = store->GetDevice(5);
    EXPECT_EQ(d->TotalChannel, within ? count : channelsBefore);
    EXPECT_EQ(d->AlarmChannel, within ? count : alarmsBefore);
    d->Release();
    EXPECT_EQ(changed, within && (count != channelsBefore || count != alarmsBefore));
}

INSTANTIATE_TEST_SUITE_P(LoginAnswer, AnsweredCount,
                         ::testing::Values(std::numeric_limits<int>::min(), -1, 0, kMaxChannelsPerDevice,
                                           kMaxChannelsPerDevice + 1, std::numeric_limits<int>::max()));

namespace
{
// One step of alarm input: a message (group, states) at a time, or a status pass.
struct AlarmStep
{
    int at;        // seconds after the start
    int group;     // -1: a status pass instead of a message
    int length;    // state bytes
    int onIndex;   // index whose state is 1 (-1: all 0)
    int reports;   // notifications 2 expected from this step
    int lastState; // state of the last one (when reports > 0)
    // Of a status pass: 1 when an alarm is left whose end a later pass reports, 0 when none is, and
    // the status thread may sleep until the next alarm (-1: not looked at).
    int endsLeft = -1;
};

struct AlarmCase
{
    const char* name;
    std::vector<AlarmStep> steps;
};

class AlarmSequence : public LoginModuleTest, public ::testing::WithParamInterface<AlarmCase>
{
};
} // namespace

TEST_P(AlarmSequence, ReportsOnlyChanges)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    module->RetryTurn();
    hub.Drain();
    const quint32 t0 = 1700000000;
    for (const AlarmStep& s : GetParam().steps)
    {
        if (s.group < 0)
        {
            const bool endsLeft = module->StatusPass(t0 + quint32(s.at));
            if (s.endsLeft >= 0)
                EXPECT_EQ(endsLeft, s.endsLeft == 1) << "at " << s.at << " s";
        }
        else
        {
            DeviceMessage m;
            m.deviceId = 5;
            m.type = s.group;
            m.length = s.length;
            if (s.onIndex >= 0)
                m.data[s.onIndex] = 1;
            module->ProcessMessage(m, t0 + quint32(s.at));
        }
        const auto alarms = OfCode(hub.Drain(), UI_DEVICE_ALARM);
        ASSERT_EQ(int(alarms.size()), s.reports) << "at " << s.at << " s";
        if (s.reports)
        {
            EXPECT_EQ(alarms.back().msg.nParam3, s.lastState);
            EXPECT_EQ(alarms.back().msg.nParam7, qint32(t0 + quint32(s.at)));
            if (s.group >= 0)
                EXPECT_EQ(alarms.back().msg.nParam2, s.group);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, AlarmSequence,
    ::testing::Values(
        AlarmCase{"repeated_states_are_quiet",
                  {{0, 0, 32, 4, 1, 1}, {1, 0, 32, 4, 0, 0}, {2, 0, 32, -1, 1, 0}}},
        AlarmCase{
            "motion_off_after_3s_waits_for_10s",
            {{0, 1, 32, 2, 1, 1}, {3, 1, 32, -1, 0, 0}, {5, -1, 0, 0, 0, 0, 1}, {10, -1, 0, 0, 1, 0, 0}}},
        AlarmCase{"motion_off_after_12s_is_reported", {{0, 1, 32, 2, 1, 1}, {12, 1, 32, -1, 1, 0}}},
        AlarmCase{"video_loss_timeout_reported_once",
                  {{0, 3, 32, 0, 1, 1},
                   {5, -1, 0, 0, 0, 0, 1},
                   {10, -1, 0, 0, 1, 0, 0},
                   {11, -1, 0, 0, 0, 0, 0},
                   {12, 3, 32, -1, 0, 0},
                   {13, 3, 32, 0, 1, 1},
                   {23, -1, 0, 0, 1, 0, 0}}},
        AlarmCase{"long_message_is_cut_to_the_group", {{0, 0, 256, 200, 0, 0}, {1, 0, 256, 31, 1, 1}}},
        AlarmCase{"disk_full_needs_one_byte", {{0, 4, 2, 0, 0, 0}, {1, 4, 1, 0, 1, 1}, {2, 4, 1, -1, 1, 0}}},
        AlarmCase{"unknown_group_is_ignored", {{0, 9, 32, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

// The retry, message and status workers sleep while no device waits for its login and no alarm is
// on; a device queued wakes the retry worker, and a plugin message turning an alarm on wakes the
// message worker, which wakes the status worker to watch for the alarm's end.
TEST_F(LoginModuleTest, WorkersSleepUntilADeviceOrAnAlarmComes)
{
    module.reset(); // one module holds the plugin's callbacks at a time
    module = std::make_unique<CLoginDeviceMdl>(&hub, &sdk, store, CDdnsClient::GetInstance(), true);
    const auto wakes = [this](CLoginDeviceMdl::Worker worker) { return module->WorkerWakes(worker); };
    for (const RestVerdict& v :
         WatchAtRest({{"retry", [&] { return wakes(CLoginDeviceMdl::WORKER_RETRY); }},
                      {"messages", [&] { return wakes(CLoginDeviceMdl::WORKER_MESSAGES); }},
                      {"status", [&] { return wakes(CLoginDeviceMdl::WORKER_STATUS); }}},
                     kRestWatchMs))
        EXPECT_LE(v.timedWakes, v.allowed) << v.name << " woke with nothing to do";

    const WakeCount::Counts retry = wakes(CLoginDeviceMdl::WORKER_RETRY);
    Notify(MSG_QUEUE_LOGIN, 5);
    ASSERT_TRUE(WaitFor([&] { return store->GetDeviceStatus(5) == CLoginDeviceMdl::STATUS_ONLINE; }));
    EXPECT_TRUE(WokenByCall(retry, wakes(CLoginDeviceMdl::WORKER_RETRY)));

    const WakeCount::Counts messages = wakes(CLoginDeviceMdl::WORKER_MESSAGES);
    const WakeCount::Counts status = wakes(CLoginDeviceMdl::WORKER_STATUS);
    unsigned char on[32] = {1};
    module->OnDeviceMessage(LoginHandleOf(5), ALARM_GROUP_INPUT, on, int(sizeof on));
    ASSERT_TRUE(WaitFor([&] { return wakes(CLoginDeviceMdl::WORKER_STATUS).called > status.called; }));
    EXPECT_TRUE(WokenByCall(status, wakes(CLoginDeviceMdl::WORKER_STATUS)));
    EXPECT_TRUE(WokenByCall(messages, wakes(CLoginDeviceMdl::WORKER_MESSAGES)));
    std::vector<ModuleMessage> alarms;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const ModuleMessage& m : OfCode(hub.Drain(), UI_DEVICE_ALARM))
                alarms.push_back(m);
            return !alarms.empty();
        }));
    EXPECT_EQ(alarms.front().msg.nParam3, 1);
}

TEST_F(LoginModuleTest, PluginMessagesAreQueuedOnlyForKnownHandlesAndClamped)
{
    Notify(MSG_QUEUE_LOGIN, 5);
    module->RetryTurn();
    const int handle = LoginHandleOf(5);
    unsigned char huge[400] = {};
    huge[399] = 1;
    // Unknown handle: dropped; a length beyond the data area is cut, never read past.
    module->OnDeviceMessage(handle + 1000, 0, huge, 32);
    module->OnDeviceMessage(handle, 0, huge, 400);
    module->OnDeviceMessage(handle, 0, huge, -5);
    module->OnDeviceMessage(0, 0, huge, 32);
    // Nothing of it changes a state: index 399 is beyond every group.
    EXPECT_TRUE(OfCode(hub.Drain(), UI_DEVICE_ALARM).empty());
}

TEST_F(LoginModuleTest, FailedRequestedLoginAnswersItsReasonAndKeepsTheDeviceQueued)
{
    Notify(MSG_QUEUE_LOGIN, 7);
    const auto out = Run(Msg(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, 7));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].msg.nKind, MSG_KIND_RESPONSE);
    EXPECT_EQ(out[0].msg.nResult, CLoginDeviceMdl::LOGIN_FAILED);
    const auto waiting = module->Waiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.front().attempts, 1);
}

namespace
{
// The module with its login workers running, held logins in the fake plugin.
class LoginWorkersTest : public LoginModuleTest
{
protected:
    void TearDown() override
    {
        Hold(0);
        module.reset();
        CLoginDeviceMdl::SetThreadMaker(nullptr);
        // A login a stop left behind ends before the plugin and the store go.
        EXPECT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 0; }, 20000));
        LoginModuleTest::TearDown();
    }
    void StartWorkers(const LoginPacing& pacing = LoginPacing(), std::shared_ptr<LoginClock> clock = nullptr)
    {
        module.reset(); // one module holds the plugin's callbacks at a time
        module = std::make_unique<CLoginDeviceMdl>(&hub, &sdk, store, CDdnsClient::GetInstance(), true,
                                                   pacing, std::move(clock));
    }
    void Hold(int hold) { Control<void (*)(int)>("FakePlugin_HoldLogins")(hold); }
    // Starts the workers and queues the three devices the fake plugin knows, their logins held.
    void StartWithThreeHeldLogins(const LoginPacing& pacing)
    {
        StartWorkers(pacing);
        Hold(1);
        for (int id : {5, 7, 9})
            Notify(MSG_QUEUE_LOGIN, id);
    }
    // Lets the held logins go and waits for the devices the fake plugin knows, 5 and 9, to be online.
    bool ReleaseAndWaitForTheKnownDevices()
    {
        Hold(0);
        return WaitFor(
            [&]
            {
                return store->GetDeviceStatus(5) == CLoginDeviceMdl::STATUS_ONLINE &&
                       store->GetDeviceStatus(9) == CLoginDeviceMdl::STATUS_ONLINE;
            },
            20000);
    }
    int Waiting() { return Control<int (*)()>("FakePlugin_LoginsWaiting")(); }
    // Starts workers whose stop waits 100 ms for a login, and has device 5's login hang in the plugin.
    void StartWithALoginHanging()
    {
        LoginPacing pacing;
        pacing.stopWaitMs = 100;
        StartWorkers(pacing);
        Hold(1);
        Notify(MSG_QUEUE_LOGIN, 5);
        ASSERT_TRUE(WaitFor([&] { return Waiting() == 1; }, 20000));
    }
    // Collects what reaches the hub until `match` is among it.
    bool WaitForMessage(const std::function<bool(const ModuleMessage&)>& match,
                        std::vector<ModuleMessage>& got)
    {
        return WaitFor(
            [&]
            {
                for (const ModuleMessage& m : hub.Drain())
                    got.push_back(m);
                return std::any_of(got.begin(), got.end(), match);
            },
            20000);
    }
};
} // namespace

// Logins run a few at once, never more than the pool's bound, while each of them hangs; the devices
// beyond the bound wait their turn.
TEST_F(LoginWorkersTest, LoginsRunAFewAtOnceWithinThePoolBound)
{
    LoginPacing pacing;
    pacing.workers = 2;
    StartWithThreeHeldLogins(pacing);
    ASSERT_TRUE(WaitFor([&] { return Waiting() == 2; }, 20000));
    EXPECT_EQ(module->Waiting().size(), 1u);
    ASSERT_TRUE(ReleaseAndWaitForTheKnownDevices());
    EXPECT_EQ(module->MostLoginsAtOnce(), 2);
}

// Only the logins of devices silent for long let the kernel end their timed waits late (so that many
// timing out together end in one wake); the others keep the worker's own timing.
TEST_F(LoginWorkersTest, OnlyLoginsOfDevicesSilentForLongTakeACoarseTimerSlack)
{
    const long own = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0) / 1000;
    for (const bool silent : {false, true})
    {
        SCOPED_TRACE(silent ? "silent for long" : "queued lately");
        LoginPacing pacing;
        pacing.silentTimerSlackMs = 300;
        pacing.freshForMs = silent ? 0 : 600000; // 0: a device never online is on the slow bound at once
        StartWorkers(pacing);
        const int before = Calls("Kavo_LoginDevice");
        Notify(MSG_QUEUE_LOGIN, 7); // a device the fake plugin does not know: its logins fail
        ASSERT_TRUE(WaitFor([&] { return Calls("Kavo_LoginDevice") > before; }, 20000));
        EXPECT_EQ(LastCall("Kavo_LoginDevice").value, silent ? 300000 : own);
    }
}

// A login request for a device whose login runs on a worker starts no second login of it: it is
// answered when the running one ends.
TEST_F(LoginWorkersTest, ARequestForADeviceInItsLoginWaitsForThatLogin)
{
    StartWorkers();
    Hold(1);
    Notify(MSG_QUEUE_LOGIN, 5);
    ASSERT_TRUE(WaitFor([&] { return Waiting() == 1; }, 20000));
    AppMessage req = Msg(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, 5);
    req.nSeq = 44;
    EXPECT_TRUE(OfCode(Run(req), MSG_LOGIN_DEVICE).empty());
    Hold(0);
    std::vector<ModuleMessage> got;
    ASSERT_TRUE(WaitForMessage(
        [](const ModuleMessage& m) { return m.msg.nKind == MSG_KIND_RESPONSE && m.msg.nSeq == 44; }, got));
    for (const ModuleMessage& m : got)
        if (m.msg.nKind == MSG_KIND_RESPONSE)
            EXPECT_EQ(m.msg.nResult, CLoginDeviceMdl::LOGIN_OK);
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 1);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
}

// The operator's login request is served at once while the workers' logins all hang.
TEST_F(LoginWorkersTest, ARequestIsAnsweredAtOnceWhileOtherLoginsHang)
{
    LoginPacing pacing;
    pacing.workers = 2;
    StartWorkers(pacing);
    Control<void (*)(int)>("FakePlugin_NeverHoldPort")(8000); // device 5's
    Hold(1);
    Notify(MSG_QUEUE_LOGIN, 7);
    Notify(MSG_QUEUE_LOGIN, 9);
    ASSERT_TRUE(WaitFor([&] { return Waiting() == 2; }, 20000));
    Notify(MSG_QUEUE_LOGIN, 5);
    AppMessage req = Msg(MSG_LOGIN_DEVICE, MSG_KIND_REQUEST, 5);
    req.nSeq = 45;
    const auto out = Run(req);
    std::vector<ModuleMessage> responses;
    for (const ModuleMessage& m : out)
        if (m.msg.nKind == MSG_KIND_RESPONSE)
            responses.push_back(m);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].msg.nResult, CLoginDeviceMdl::LOGIN_OK);
    EXPECT_EQ(OfCode(out, UI_DEVICE_STATE).size(), 1u);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_EQ(Waiting(), 2);
}

// A device taken out of the queue (removed, deleted) while its login runs ends neither online nor
// queued again, whether that login succeeds or fails.
TEST_F(LoginWorkersTest, ADeviceTakenOutWhileItsLoginRunsEndsOut)
{
    StartWorkers();
    struct Case
    {
        int device;  // 5 logs in, 7 is refused
        bool remove; // remove from the queue, else delete
    };
    for (const Case& c : {Case{5, true}, Case{5, false}, Case{7, true}, Case{7, false}})
    {
        SCOPED_TRACE(testing::Message() << "device " << c.device << (c.remove ? " removed" : " deleted"));
        Hold(1);
        hub.Drain();
        Notify(MSG_QUEUE_LOGIN, c.device);
        ASSERT_TRUE(WaitFor([&] { return Waiting() == 1; }, 20000));
        if (c.remove)
            Notify(MSG_REMOVE_LOGIN, c.device);
        else
            Notify(MSG_LOGOUT_DEVICE, c.device, 4242, 1, 0);
        const int logouts = Calls("Kavo_Logout");
        Hold(0);
        ASSERT_TRUE(WaitFor([&] { return !module->InLogin(c.device); }, 20000));
        EXPECT_FALSE(module->IsQueued(c.device));
        EXPECT_NE(store->GetDeviceStatus(c.device), CLoginDeviceMdl::STATUS_ONLINE);
        EXPECT_EQ(LoginHandleOf(c.device), 0);
        EXPECT_FALSE(module->HasAlarmState(c.device));
        EXPECT_EQ(Calls("Kavo_Logout"), logouts + (c.device == 5 ? 1 : 0));
        EXPECT_TRUE(OfCode(hub.Drain(), UI_DEVICE_STATE).empty());
    }
}

// A stop does not wait for a login that hangs in a plugin beyond its bound; the login left behind
// ends logged out when the plugin lets it go.
TEST_F(LoginWorkersTest, AStopReturnsWhileALoginHangs)
{
    ASSERT_NO_FATAL_FAILURE(StartWithALoginHanging());
    const int logouts = Calls("Kavo_Logout");
    module.reset();
    EXPECT_EQ(Waiting(), 1); // still in the plugin: the stop did not wait for it
    EXPECT_EQ(CLoginDeviceMdl::LoginThreadsRunning(), 1);
    Hold(0);
    ASSERT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 0; }, 20000));
    EXPECT_EQ(Calls("Kavo_Logout"), logouts + 1);
    EXPECT_NE(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
}

// The client's close after a stop that left a login hanging in a plugin: the plugin takes no call
// any more, and is cleaned up only once that login has left it. The login, which answers late, does
// not call into the closed plugin to end its session (the plugin's clean-up ends it).
TEST_F(LoginWorkersTest, APluginClosedWhileALoginHangsIsCleanedUpOnlyOnceThatLoginHasLeftIt)
{
    ASSERT_NO_FATAL_FAILURE(StartWithALoginHanging());
    module.reset();
    ASSERT_EQ(CLoginDeviceMdl::LoginThreadsRunning(), 1);
    const int logouts = Calls("Kavo_Logout");
    EXPECT_EQ(sdk.CloseNetSdks(), 1);
    EXPECT_EQ(Calls("Kavo_UnInitSDK"), 0);
    plugin->Logout(77); // refused: closed
    EXPECT_EQ(Calls("Kavo_Logout"), logouts);
    Hold(0);
    ASSERT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 0; }, 20000));
    EXPECT_EQ(Calls("Kavo_UnInitSDK"), 1);
    EXPECT_EQ(LastCall("Kavo_UnInitSDK").value, 0) << "logins inside as it was cleaned up";
    EXPECT_EQ(Calls("Kavo_Logout"), logouts);
    EXPECT_TRUE(plugin->IsCleanedUp());
}

namespace
{
std::atomic<int> g_threadsMade{0};
constexpr int kThreadsAllowed = 2;

// The system's answer when the process's thread limit has run out, past two threads.
int RefusingPastTwo(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg)
{
    if (g_threadsMade.load() >= kThreadsAllowed)
        return EAGAIN;
    ++g_threadsMade;
    return pthread_create(thread, attr, run, arg);
}

// Memory that runs out past two workers, as it may for the worker's own record before its thread.
int OutOfMemoryPastTwo(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg)
{
    if (g_threadsMade.load() >= kThreadsAllowed)
        throw std::bad_alloc();
    ++g_threadsMade;
    return pthread_create(thread, attr, run, arg);
}

class WorkerRefused : public LoginWorkersTest,
                      public ::testing::WithParamInterface<CLoginDeviceMdl::ThreadMaker>
{
};
} // namespace

// A login worker the system does not make (a thread refused, memory run out) means fewer logins at
// once: the devices wait their turn on the threads there are, and the scheduler goes on.
TEST_P(WorkerRefused, MeansFewerLoginsAtOnce)
{
    g_threadsMade = 0;
    CLoginDeviceMdl::SetThreadMaker(GetParam());
    StartWithThreeHeldLogins(LoginPacing());
    // Logins that all wait: the pool would grow to three.
    ASSERT_TRUE(WaitFor([&] { return module->ThreadsRefused() > 0; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return Waiting() == kThreadsAllowed; }, 20000));
    EXPECT_EQ(module->Waiting().size(), 1u);
    ASSERT_TRUE(ReleaseAndWaitForTheKnownDevices());
    EXPECT_EQ(module->MostLoginsAtOnce(), kThreadsAllowed);
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkerRefused, ::testing::Values(&RefusingPastTwo, &OutOfMemoryPastTwo),
                         [](const ::testing::TestParamInfo<CLoginDeviceMdl::ThreadMaker>& info)
                         { return std::string(info.index == 0 ? "thread_refused" : "out_of_memory"); });

// Once the logins that asked for many workers have ended, the pool comes back to what the due work
// needs, long before its idle workers would end on their own: idle workers are called in turn, so
// after a busy start none of them might ever sit idle that long.
TEST_F(LoginWorkersTest, ThePoolShrinksToWhatTheDueWorkNeedsAsLoginsEnd)
{
    LoginPacing pacing;
    pacing.workerIdleMs = 600000;
    StartWithThreeHeldLogins(pacing);
    // Logins that all wait: three workers.
    ASSERT_TRUE(WaitFor([&] { return Waiting() == 3; }, 20000));
    EXPECT_EQ(CLoginDeviceMdl::LoginThreadsRunning(), 3);
    ASSERT_TRUE(ReleaseAndWaitForTheKnownDevices());
    // Device 7 is refused and tried again now and then: one worker does.
    EXPECT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 1; }, 20000));
    EXPECT_TRUE(module->IsQueued(7) || module->InLogin(7));
}

// A worker that ends is joined as it ends, its stack given back: after a burst, the pool's ended
// threads are not kept until the next one is made or the module stops.
TEST_F(LoginWorkersTest, WorkersThatEndAreJoinedAsTheyEnd)
{
    LoginPacing pacing;
    pacing.workerIdleMs = 600000;
    StartWithThreeHeldLogins(pacing);
    ASSERT_TRUE(WaitFor([&] { return Waiting() == 3; }, 20000));
    ASSERT_TRUE(ReleaseAndWaitForTheKnownDevices());
    ASSERT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 1; }, 20000));
    // The one that ended last waits for the next to end, or for the stop.
    EXPECT_LE(module->WorkerThreadsHeld(), CLoginDeviceMdl::LoginThreadsRunning() + 1);
}

namespace
{
// Devices of the store that the fake plugin does not know: their logins fail, or wait while logins
// are held.
std::vector<int> AddSilentDevices(CDataCenter* store, int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
    {
        DEVICE_INFO dev;
        CopyTextField(dev.DevName, QStringLiteral("Silent %1").arg(i));
        CopyTextField(dev.Adress, QStringLiteral("127.0.0.1"));
        CopyTextField(dev.UserName, QStringLiteral("admin"));
        dev.Port = 8100 + i;
        dev.DevFac = 1;
        dev.TotalChannel = 1;
        ids.push_back(store->AddDevice(&dev, 0));
    }
    return ids;
}
} // namespace

namespace
{
// Logins of a clock of the test's own: devices of port 8000 (device 5) answer at once, every
// other waits its `hangMs` on the clock and fails; `hanging` counts those waiting.
struct HangingLogins
{
    SteppedLoginClock* clock = nullptr;
    qint64 hangMs = 0;
    std::atomic<int> hanging{0};
    static int Login(const char*, int port, void* user)
    {
        auto* h = static_cast<HangingLogins*>(user);
        if (port == 8000)
            return 1;
        ++h->hanging;
        h->clock->SleepUntil(h->clock->NowMs() + h->hangMs);
        --h->hanging;
        return 0;
    }
};
} // namespace

// The devices silent for long never hold the whole pool: a device that drops has a worker at once
// while every other login hangs, and is online before they end.
TEST_F(LoginWorkersTest, ADeviceThatDroppedNeverWaitsForAWorkerBehindSilentOnes)
{
    const auto clock =
        std::make_shared<SteppedLoginClock>([] { return 2 + CLoginDeviceMdl::LoginThreadsRunning(); });
    HangingLogins logins;
    logins.clock = clock.get();
    logins.hangMs = 600000;
    Control<void (*)(FakeLoginWait, void*)>("FakePlugin_SetLoginWait")(&HangingLogins::Login, &logins);
    LoginPacing pacing;
    pacing.workers = 4;
    pacing.droppedRoom = 1;
    pacing.freshForMs = 0; // a device never online is silent for long at once
    StartWorkers(pacing, clock);
    Notify(MSG_QUEUE_LOGIN, 5);
    clock->TurnAt(1000);
    ASSERT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    const int handle = LoginHandleOf(5);
    for (int id : AddSilentDevices(store, 5))
        Notify(MSG_QUEUE_LOGIN, id);
    clock->TurnAt(30000); // the pool has grown to what they may hold
    EXPECT_EQ(logins.hanging.load(), 3);
    module->OnDisconnect(handle);
    Notify(MSG_LOGOUT_DEVICE, 5, handle, 0, kLogoutReconnect); // the user interface's answer
    clock->TurnAt(31000);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_EQ(logins.hanging.load(), 3);
    clock->Close();
    module.reset();
    EXPECT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 0; }, 20000));
    Control<void (*)(FakeLoginWait, void*)>("FakePlugin_SetLoginWait")(nullptr, nullptr);
}

namespace
{
// Logins of a clock of the test's own to device 5 (port 8000), which is away for a while: a login
// while it is away hangs `hangMs` on the clock and fails, as a connect to a camera that is not there
// does; `most` is the most logins of it in the plugin at once, `ok` when they went through.
struct AwayLogins
{
    SteppedLoginClock* clock = nullptr;
    qint64 hangMs = 0;
    std::atomic<bool> away{false};
    std::atomic<int> inPlugin{0};
    std::atomic<int> most{0};
    std::mutex mutex;
    std::vector<qint64> ok;
    static int Login(const char*, int port, void* user)
    {
        auto* a = static_cast<AwayLogins*>(user);
        if (port != 8000)
            return 0;
        const int now = ++a->inPlugin;
        for (int seen = a->most.load(); now > seen && !a->most.compare_exchange_weak(seen, now);)
        {
        }
        const bool answers = !a->away.load();
        if (answers)
        {
            std::lock_guard<std::mutex> lock(a->mutex);
            a->ok.push_back(a->clock->NowMs());
        }
        else
        {
            a->clock->SleepUntil(a->clock->NowMs() + a->hangMs);
        }
        --a->inPlugin;
        return answers ? 1 : 0;
    }
};

struct DropCase
{
    qint64 hangMs;
    qint64 awayMs;
    qint64 onlineByMs; // after the drop
};

class DroppedWhileLoginsHang : public LoginWorkersTest, public ::testing::WithParamInterface<DropCase>
{
};
} // namespace

// A device that dropped is not tried again while the login begun during its absence still waits on
// the network (a connect that hangs 20 s): one login of a device at a time, so that a camera that
// answers late never holds two sessions of ours. It is online as soon as that login has failed.
TEST_P(DroppedWhileLoginsHang, IsTriedAgainOnlyOnceTheLoginThatHangsHasEnded)
{
    const DropCase& c = GetParam();
    const auto clock =
        std::make_shared<SteppedLoginClock>([] { return 2 + CLoginDeviceMdl::LoginThreadsRunning(); });
    AwayLogins logins;
    logins.clock = clock.get();
    logins.hangMs = c.hangMs;
    Control<void (*)(FakeLoginWait, void*)>("FakePlugin_SetLoginWait")(&AwayLogins::Login, &logins);
    StartWorkers(LoginPacing(), clock);
    Notify(MSG_QUEUE_LOGIN, 5);
    clock->TurnAt(1000);
    ASSERT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    const int dropped = LoginHandleOf(5);
    constexpr qint64 kDropMs = 60000;
    clock->TurnAt(kDropMs);
    logins.away = true;
    module->OnDisconnect(dropped);
    Notify(MSG_LOGOUT_DEVICE, 5, dropped, 0, kLogoutReconnect); // the user interface's answer
    clock->TurnAt(kDropMs + c.awayMs);
    logins.away = false;
    clock->TurnAt(kDropMs + 60000);
    EXPECT_EQ(logins.most.load(), 1);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    {
        std::lock_guard<std::mutex> lock(logins.mutex);
        ASSERT_EQ(logins.ok.size(), 2u);
        EXPECT_GE(logins.ok.back(), kDropMs + c.awayMs);
        EXPECT_LE(logins.ok.back(), kDropMs + c.onlineByMs);
    }
    clock->Close();
    module.reset();
    EXPECT_TRUE(WaitFor([] { return CLoginDeviceMdl::LoginThreadsRunning() == 0; }, 20000));
    Control<void (*)(FakeLoginWait, void*)>("FakePlugin_SetLoginWait")(nullptr, nullptr);
}

// Logins that hang 20 s: online as the one begun while it was away fails; 3 s: within its rhythm's
// 5 s of answering, as before.
INSTANTIATE_TEST_SUITE_P(Hangs, DroppedWhileLoginsHang,
                         ::testing::Values(DropCase{20000, 10000, 21000}, DropCase{3000, 10000, 15000}),
                         [](const ::testing::TestParamInfo<DropCase>& info)
                         { return "hanging_" + std::to_string(info.param.hangMs) + "_ms"; });

// A device whose login data changed (an edit in the device page) goes ahead of the devices that wait
// for their turn, whether it waited already or not; while a login of it still runs with what it used
// before, it goes ahead as soon as that login has ended, never beside it.
TEST_F(LoginModuleTest, ALoginAskedForAtOnceGoesAheadOfTheDevicesThatWait)
{
    for (int id : {7, 9, 6})
        Notify(MSG_QUEUE_LOGIN, id);
    Notify(MSG_QUEUE_LOGIN, 5, 0, 0, kQueueAtOnce);
    ASSERT_EQ(module->Waiting().size(), 4u);
    EXPECT_EQ(module->Waiting().front().deviceId, 5);
    // One that waited already is taken out and put ahead.
    Notify(MSG_QUEUE_LOGIN, 9, 0, 0, kQueueAtOnce);
    EXPECT_EQ(module->Waiting().size(), 4u);
    EXPECT_EQ(module->Waiting().front().deviceId, 5);
    EXPECT_EQ(module->Waiting().at(1).deviceId, 9);
    EXPECT_EQ(module->RetryTurn(), 5);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_EQ(module->RetryTurn(), 9);

    // Asked for at once while its login runs: it does not wait beside that login, and goes ahead of
    // the others once that login has failed.
    Control<void (*)(int)>("FakePlugin_HoldLogins")(1);
    std::thread retry([&] { module->RetryTurn(); });
    const auto held = Control<int (*)()>("FakePlugin_LoginsWaiting");
    const bool running = WaitFor([&] { return held() == 1; });
    Notify(MSG_QUEUE_LOGIN, 7, 0, 0, kQueueAtOnce);
    const bool beside = module->IsQueued(7);
    const bool inLogin = module->InLogin(7);
    Control<void (*)(int)>("FakePlugin_HoldLogins")(0);
    retry.join();
    ASSERT_TRUE(running);
    EXPECT_TRUE(inLogin);
    EXPECT_FALSE(beside);
    ASSERT_TRUE(module->IsQueued(7));
    EXPECT_EQ(module->Waiting().front().deviceId, 7);
    EXPECT_EQ(module->Waiting().front().attempts, 0);
    EXPECT_TRUE(module->Waiting().front().asked);
}

// The pool's bound follows what the system leaves for more threads: a quarter of the threads and of
// the mappings left (two a stack), what a sixteenth of the memory available pays for.
TEST(LoginThreadBoundTest, IsAShareOfTheRoomTheSystemLeaves)
{
    struct Case
    {
        qint64 threads;
        qint64 mappings;
        qint64 memoryBytes;
        int most;
    };
    constexpr qint64 kGiB = qint64(1) << 30;
    for (const Case& c : {Case{-1, -1, -1, LoginPool::kUnknownRoomMost}, Case{32000, -1, -1, 8000},
                          Case{32000, 64000, -1, 8000}, Case{-1, 64000, -1, 8000},
                          Case{32000, 64000, 4 * kGiB, 4096}, Case{4000000, 65000, 20 * kGiB, 8125},
                          Case{200, -1, -1, 50}, Case{10, 10, 1024, LoginPool::kFewestMost}})
        EXPECT_EQ(LoginPool::ThreadsMost({c.threads, c.mappings, c.memoryBytes}), c.most)
            << c.threads << " threads, " << c.mappings << " mappings, " << c.memoryBytes << " bytes";
    // What the program reads of the system: a room of each kind.
    const LoginThreadRoom room = LoginThreadRoom::Now();
    EXPECT_GT(room.threads, 0);
    EXPECT_GT(room.mappings, 0);
    EXPECT_GT(room.memoryBytes, 0);
}
