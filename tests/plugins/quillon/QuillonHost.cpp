#include "QuillonHost.h"

QuillonApi& Api()
{
    static QuillonApi api;
    return api;
}

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip)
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

void QuillonTest::SetUpTestSuite()
{
    QuillonApi& a = Api();
    if (a.handle)
        return;
    ASSERT_TRUE(a.Load(QUILLON_PLUGIN_PATH)) << dlerror();
    ASSERT_TRUE(a.Kavo_InitSDK(kFac));
}

void QuillonTest::SetUp()
{
    ASSERT_NE(api.handle, nullptr);
    hub.ClearDevices();
    hub.ClearForcedResults();
    hub.AddDevice(MakeDevice("10.0.0.1", simdev::DeviceKind::Dvr, 4, 0));
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, nullptr, nullptr);
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, nullptr, nullptr);
    hub.ClearCalls();
}

void QuillonTest::TearDown()
{
    for (int login : m_logins)
        api.Kavo_Logout(login);
    hub.ClearDevices();
    hub.ClearForcedResults();
}

int QuillonTest::LoginDvr(Dev_Login_Info* info)
{
    return Login("10.0.0.1", "pw", info);
}

int QuillonTest::Login(const char* address, const char* password, Dev_Login_Info* info)
{
    Dev_Login_Info local{};
    const int login =
        api.Kavo_LoginDevice(address, 8000, "admin", password, info ? info : &local, KAVO_LOGIN_DIRECT);
    if (login)
        m_logins.push_back(login);
    return login;
}

simdev::SimCall QuillonTest::Last(const std::string& function)
{
    simdev::SimCall call;
    EXPECT_TRUE(hub.LastCall(function, &call)) << function << " was not called";
    return call;
}
