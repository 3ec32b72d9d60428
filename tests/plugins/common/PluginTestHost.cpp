/*
 * Opens the device plugin for a test program and gives its tests a common start and end.
 * LoadPlugin fills the shared table behind Api() and initialises the plugin; it must come before
 * ResetHub, which asserts the handle. Tests then log in through Login, which remembers each handle
 * that TearDown has to log out. The calls the simulator recorded are read back through
 * WaitForCalls and Last. A global gtest environment ends the plugin after the last test.
 */
#include "PluginTestHost.h"

bool PluginApi::Load(const char* path)
{
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
// A missing export leaves its pointer null without failing Load, so compare `resolved` with the
// expected count or test the pointer before a call.
#define PLUGIN_API_RESOLVE(name)                                                                             \
    name = reinterpret_cast<name##Fn>(dlsym(handle, #name));                                                 \
    resolved += name != nullptr;
    KAVO_PLUGIN_EXPORTS(PLUGIN_API_RESOLVE)
#undef PLUGIN_API_RESOLVE
    return true;
}

PluginApi& Api()
{
    static PluginApi api;
    return api;
}

namespace
{
// The plugin is ended as the host ends it, before the program's statics (the simulator among them)
// go: a worker that is still closing a search after its last callback then ends within the run.
class PluginShutdown : public ::testing::Environment
{
public:
    void TearDown() override
    {
        PluginApi& a = Api();
        if (a.handle && a.Kavo_UnInitSDK)
            a.Kavo_UnInitSDK();
    }
};

// gtest takes ownership of the environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_pluginShutdown =
    ::testing::AddGlobalTestEnvironment(new PluginShutdown);
} // namespace

simdev::DeviceConfig MakeBaseDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip)
{
    simdev::DeviceConfig c;
    c.name = "Dev " + address;
    c.address = address;
    c.port = 8000;
    c.user = "admin";
    c.password = "pw";
    c.kind = kind;
    c.analogChannels = analog;
    c.ipChannels = ip;
    c.alarmInputs = 4;
    c.alarmOutputs = 2;
    c.talkChannels = 1;
    c.mac = "00:11:22:33:44:" + address.substr(address.size() - 2);
    c.width = 160;
    c.height = 120;
    c.frameRate = 25;
    return c;
}

void PluginTest::LoadPlugin(const char* path, int fac)
{
    PluginApi& a = Api();
    if (a.handle)
        return;
    ASSERT_TRUE(a.Load(path)) << dlerror();
    ASSERT_TRUE(a.Kavo_InitSDK(fac));
}

void PluginTest::ResetHub(const simdev::DeviceConfig& dvr)
{
    ASSERT_NE(api.handle, nullptr);
    hub.ClearDevices();
    hub.ClearForcedResults();
    hub.AddDevice(dvr);
}

void PluginTest::TearDown()
{
    for (int login : m_logins)
        api.Kavo_Logout(login); // the plugin's handles must not outlive the test
    m_logins.clear();
    hub.ClearDevices();
    hub.ClearForcedResults();
}

int PluginTest::Login(const char* address, const char* password, Dev_Login_Info* info)
{
    Dev_Login_Info local{};
    const int login =
        api.Kavo_LoginDevice(address, 8000, "admin", password, info ? info : &local, KAVO_LOGIN_DIRECT);
    if (login)
        m_logins.push_back(login);
    return login;
}

bool PluginTest::WaitForCalls(const std::string& function, size_t count, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The count is tested before the deadline, so one already reached returns true even with ms =
    // 0.
    while (Calls(function).size() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

simdev::SimCall PluginTest::Last(const std::string& function)
{
    simdev::SimCall call;
    EXPECT_TRUE(hub.LastCall(function, &call)) << function << " was not called";
    return call;
}
