// The device layer with its real parts: the hub with the login and configuration modules, the
// Nauvo plugin loaded from a plugin list, and the simulated devices behind it.
#include "BusTestUtil.h"
#include "CConfigureHandle.h"
#include "DeviceTestEnv.h"
#include "SimHub.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CLoginDeviceMdl.h"

#include <QCoreApplication>
#include <QFile>

namespace
{
// Collects what the hub reports. The callback adds records while the test scans them, so both
// sides take the mutex.
struct UiLog
{
    QMutex mutex;
    std::vector<AppMessage> got;

    // Static because the hub takes a plain function plus a user pointer, which carries the UiLog
    // back in. The message is copied, so the record doesn't depend on the caller's object.
    static int Callback(ModuleMessage* msg, void* user)
    {
        auto* self = static_cast<UiLog*>(user);
        QMutexLocker lock(&self->mutex);
        self->got.push_back(msg->msg);
        return 0;
    }
    // Waits (bounded) for a record that matches and returns it.
    bool WaitFor(const std::function<bool(const AppMessage&)>& match, AppMessage* out = nullptr,
                 int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;)
        {
            {
                QMutexLocker lock(&mutex);
                // The scan starts at the oldest record and removes nothing, so an earlier match
                // satisfies a later wait; call Clear before triggering something that looks the
                // same. The predicate runs under the lock and must not call back into this log.
                for (const AppMessage& m : got)
                    if (match(m))
                    {
                        if (out)
                            *out = m;
                        return true;
                    }
            }
            // Checked after the scan, so the log is searched at least once even with a timeout of
            // 0. The lock is already released here, which lets the callback add records during the
            // sleep.
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }
    void Clear()
    {
        QMutexLocker lock(&mutex);
        got.clear();
    }
};

simdev::DeviceConfig SimDevice(const char* name, const char* address, int port, const char* password,
                               int channels)
{
    simdev::DeviceConfig c;
    c.name = name;
    c.address = address;
    c.port = port;
    c.user = "admin";
    c.password = password;
    c.model = "NR4104";
    c.firmware = "V2.63.R08";
    c.analogChannels = channels;
    c.alarmInputs = 2;
    // The port makes the last part differ between devices: 8000 gives 0 and 8007 gives 7.
    c.mac = std::string("00:1A:2B:3C:4D:") + std::to_string(port % 100);
    return c;
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_users.isValid());
        // Works on a temporary copy, so whatever the store writes under its user root leaves the
        // fixtures unchanged.
        ASSERT_TRUE(
            FixtureTree::CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/device/users"), m_users.path()));
        store = CDataCenter::GetInstance();
        store->SetUserRoot(m_users.path());
        ASSERT_TRUE(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();

        // The simulator is shared by the whole process, so devices and recorded calls of the
        // previous test are dropped first.
        simdev::SimHub& sim = simdev::SimHub::Instance();
        sim.ClearDevices();
        sim.ClearCalls();
        sim.AddDevice(SimDevice("Gate camera", "127.0.0.1", 8000, "pw5", 4));
        sim.AddDevice(SimDevice("Wrong password", "127.0.0.7", 8007, "right", 4));

        // The plugin list names the real plugin in the build's SDK folder.
        QDir sdkDir(m_sdk.Path());
        // The link makes the relative path Nauvo/Nauvo.dll in the list below resolve inside the
        // temporary SDK folder.
        ASSERT_TRUE(QFile::link(QStringLiteral(NAUVO_DIR), sdkDir.filePath(QStringLiteral("Nauvo"))));
        ASSERT_TRUE(m_sdk.WriteEntries(
            R"(<NetSDKName path="Nauvo/Nauvo.dll" fac="1" Dirpath="Nauvo" Info="Nauvo" decode="0"/>)", 1));
        CSdkManager::GetInstance()->LoadAllSdkFrom(m_sdk.Path());
        // The key 1 is the fac value from the list entry; the same number selects the plugin in
        // loginInfo.fac further down.
        ASSERT_NE(CSdkManager::GetInstance()->GetNetSdk(1), nullptr);

        // Created last, once the store is filled and the plugin is loaded, so that commands find
        // both ready.
        hub = std::make_unique<CLogicMdl>();
        hub->SetUiCallback(&UiLog::Callback, &ui);
    }
    void TearDown() override
    {
        // The hub goes before the data centre, so its modules are gone when the store they work on
        // is released.
        hub.reset();
        CDataCenter::ReleaseInstance();
    }
    // Mind the parameter order: p7 comes before p2 and p3, since the login handle travels in
    // nParam7. Post(code, kind, 5, handle, 1, x) therefore sets nParam7 to the handle, nParam2 to
    // 1 and nParam3 to x.
    void Post(int code, int kind, int device, int p7 = 0, int p2 = 0, int p3 = 0, int seq = 0)
    {
        AppMessage m;
        m.nCode = code;
        m.nKind = kind;
        m.nDeviceId = device;
        m.nParam7 = p7;
        m.nParam2 = p2;
        m.nParam3 = p3;
        m.nSeq = seq;
        hub->PostCommand(m);
    }
    // Reads the handle before giving the device back, as the pointer must not be used after
    // Release. The id has to exist in the store, because the pointer is used directly.
    int HandleOf(int id)
    {
        DEVICE_INFO* d = store->GetDevice(id);
        const int h = d->LoginHandle;
        d->Release();
        return h;
    }

    QTemporaryDir m_users;
    SdkFolder m_sdk;
    CDataCenter* store = nullptr;
    UiLog ui;
    // Declared after ui, so it is destroyed before it; the hub holds a pointer to ui for its
    // callback.
    std::unique_ptr<CLogicMdl> hub;
};
} // namespace

TEST_F(EndToEnd, DevicesLogInFailRetryDisconnectReconnectAndLogOut)
{
    // Device 7 is queued ahead of 5, so the online report of 5 also tells that the first attempt
    // on 7 is over.
    Post(MSG_QUEUE_LOGIN, MSG_KIND_NOTIFY, 7);
    Post(MSG_QUEUE_LOGIN, MSG_KIND_NOTIFY, 5);
    AppMessage state;
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m) { return m.nCode == UI_DEVICE_STATE && m.nDeviceId == 5; },
                           &state));
    EXPECT_EQ(state.nParam7, 0);
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    const int handle = HandleOf(5);
    ASSERT_NE(handle, 0);
    // The wrong password was tried first and left the device waiting.
    EXPECT_EQ(store->GetDeviceStatus(7), 0);
    auto* login = static_cast<CLoginDeviceMdl*>(hub->LoginModule());
    // It waits for its next attempt (one may run right now).
    EXPECT_TRUE(WaitFor([&] { return login->IsQueued(7); }));

    // An alarm on the device reaches the user interface.
    simdev::DeviceEvent motion;
    motion.kind = simdev::AlarmKind::Motion;
    motion.channel = 1;
    motion.active = true;
    ASSERT_TRUE(simdev::SimHub::Instance().RaiseEvent("127.0.0.1", motion));
    AppMessage alarm;
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m) { return m.nCode == UI_DEVICE_ALARM && m.nDeviceId == 5; },
                           &alarm));
    EXPECT_EQ(alarm.nParam1, 1);
    EXPECT_EQ(alarm.nParam2, 1);
    EXPECT_EQ(alarm.nParam3, 1);

    // A disconnect is reported with the lost handle; a reconnect logs in again.
    ui.Clear();
    simdev::DeviceEvent lost;
    lost.disconnect = true;
    ASSERT_TRUE(simdev::SimHub::Instance().RaiseEvent("127.0.0.1", lost));
    // Matching the old handle tells this report from a login report, which carries 0 in nParam7.
    ASSERT_TRUE(
        ui.WaitFor([&](const AppMessage& m)
                   { return m.nCode == UI_DEVICE_STATE && m.nDeviceId == 5 && m.nParam7 == handle; }));
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_DISCONNECTED);
    ui.Clear();
    // The lost handle goes along in nParam7, and kLogoutReconnect in nParam3 asks for a new login
    // instead of a plain logout.
    Post(MSG_LOGOUT_DEVICE, MSG_KIND_NOTIFY, 5, handle, 1, kLogoutReconnect);
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m)
                           { return m.nCode == UI_DEVICE_STATE && m.nDeviceId == 5 && m.nParam7 == 0; }));
    EXPECT_EQ(store->GetDeviceStatus(5), CLoginDeviceMdl::STATUS_ONLINE);
    EXPECT_NE(HandleOf(5), 0);

    // Normal logout, then a delete of the waiting device ends its retries.
    ui.Clear();
    // The same message with its parameters left at 0 is the plain logout: status and handle both
    // end at 0.
    Post(MSG_LOGOUT_DEVICE, MSG_KIND_NOTIFY, 5);
    ASSERT_TRUE(
        ui.WaitFor([](const AppMessage& m) { return m.nCode == UI_DEVICE_STATE && m.nDeviceId == 5; }));
    EXPECT_EQ(store->GetDeviceStatus(5), 0);
    EXPECT_EQ(HandleOf(5), 0);
    Post(MSG_REMOVE_LOGIN, MSG_KIND_NOTIFY, 7);
    // The command is only posted, so the test polls until the retry queue has let go of device 7.
    EXPECT_TRUE(WaitFor([&] { return !login->IsQueued(7); }));
}

TEST_F(EndToEnd, ConfigurationRequestsReachTheDeviceAndAnswerTheHandle)
{
    Post(MSG_QUEUE_LOGIN, MSG_KIND_NOTIFY, 5);
    ASSERT_TRUE(
        ui.WaitFor([](const AppMessage& m) { return m.nCode == UI_DEVICE_STATE && m.nDeviceId == 5; }));

    // Requests posted as the configuration handle does, answers handed back to it.
    CConfigureHandle handle;
    int seq = 100;
    std::map<int, AppMessage> sent;
    // Stands in for the application's posting: numbers each request from 101 upwards and keeps a
    // copy under that number, so that the answer can be paired with its request.
    handle.SetPoster(
        [&](AppMessage& m)
        {
            m.nSeq = ++seq;
            sent[m.nSeq] = m;
            hub->PostCommand(m);
        });
    int names = 0;
    // Connected before OnResponse is called. A lambda without a context object runs directly in
    // the emitting thread, so names is already updated when OnResponse returns.
    QObject::connect(&handle, &CConfigureHandle::sig_RefreshChannelName, [&](long d) { names += d == 5; });
    handle.GetChannelName(5);
    AppMessage answer;
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m) { return m.nKind == MSG_KIND_RESPONSE && m.nCode == 264; },
                           &answer));
    // The answer carries the request's nSeq, which finds the stored request; the handle needs
    // both.
    handle.OnResponse(sent[answer.nSeq], answer);
    EXPECT_EQ(answer.nResult, 0);
    EXPECT_EQ(names, 1);

    // A PTZ move and a time synchronisation reach the simulated device.
    simdev::SimHub::Instance().ClearCalls();
    // 501 lies clear of the poster's numbers, which start at 101, so the wait can't pick up an
    // answer to the name request.
    Post(MSG_PTZ_DIRECTION, MSG_KIND_REQUEST, 5, 0, KAVO_PTZ_PAN_LEFT, 4, 501);
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m) { return m.nKind == MSG_KIND_RESPONSE && m.nSeq == 501; },
                           &answer));
    EXPECT_EQ(answer.nResult, 0);
    Post(MSG_SYNC_DEVICE_TIME, MSG_KIND_NOTIFY, 5);
    // A LAN search reports its start and one result per plugin.
    AppMessage search;
    search.nCode = MSG_SEARCH_DEVICE;
    search.nKind = MSG_KIND_NOTIFY;
    search.nParam2 = kSearchAllFamilies;
    hub->PostCommand(search);
    AppMessage result;
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m) { return m.nCode == UI_SEARCH_RESULT && m.nParam2 == 1; },
                           &result, 20000));
    EXPECT_EQ(result.nResult, 0);
    Search_Dev_Info found{};
    EXPECT_EQ(store->FirstSearchResult(found, 1), 0);
    // Holds for any call recorded since ClearCalls above; it doesn't tell which command caused it.
    EXPECT_FALSE(simdev::SimHub::Instance().Calls().empty());

    // Network settings of a searched device, through its own short login.
    LOGININFO loginInfo;
    loginInfo.fac = 1;
    std::strcpy(loginInfo.ip, "127.0.0.1");
    loginInfo.port = 8000;
    std::strcpy(loginInfo.user, "admin");
    // Device 5 is still logged in with the right password, yet the request must fail with -1: it
    // uses the credentials given here, not the existing session.
    std::strcpy(loginInfo.password, "wrong");
    RZ_NET_CONFIGURE net{};
    std::strcpy(net.ip, "127.0.0.1");
    net.port = 8000;
    handle.SetDeviceNetCfg(net, loginInfo);
    ASSERT_TRUE(ui.WaitFor([](const AppMessage& m) { return m.nKind == MSG_KIND_RESPONSE && m.nCode == 274; },
                           &answer));
    EXPECT_EQ(answer.nResult, -1);
}

int main(int argc, char** argv)
{
    // Lives in main so that it exists before the first test and outlasts the last. Its event loop
    // is never started here, so the tests wait by polling.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
