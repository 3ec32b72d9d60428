#include "NauvoHost.h"

NauvoApi& Api()
{
    static NauvoApi api;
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
    c.audioChannels = 3;
    c.model = "NR-100";
    c.firmware = "V2.63.R01";
    c.mac = "00:11:22:33:44:" + address.substr(address.size() - 2);
    c.cloudId = "CID-" + address;
    c.width = 160;
    c.height = 120;
    c.frameRate = 25;
    c.buildYear = 2018;
    c.buildMonth = 5;
    c.buildDay = 6;
    return c;
}

void NauvoTest::SetUpTestSuite()
{
    NauvoApi& a = Api();
    if (a.handle)
        return;
    ASSERT_TRUE(a.Load(NAUVO_PLUGIN_PATH)) << dlerror();
    ASSERT_EQ(a.resolved, 30);
    ASSERT_TRUE(a.Kavo_InitSDK(kFac));
}

void NauvoTest::SetUp()
{
    ASSERT_NE(api.handle, nullptr);
    hub.ClearDevices();
    hub.ClearForcedResults();
    hub.SetServiceReachable(true);
    hub.AddDevice(MakeDevice("10.0.0.1", simdev::DeviceKind::Dvr, 4, 0));
    hub.ClearCalls();
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, nullptr, nullptr);
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, nullptr, nullptr);
}

void NauvoTest::TearDown()
{
    hub.ClearDevices();
    hub.ClearForcedResults();
}

int NauvoTest::LoginDvr(Dev_Login_Info* info)
{
    Dev_Login_Info local{};
    return api.Kavo_LoginDevice("10.0.0.1", 8000, "admin", "pw", info ? info : &local, KAVO_LOGIN_DIRECT);
}

simdev::SimCall NauvoTest::Last(const std::string& function)
{
    simdev::SimCall call;
    EXPECT_TRUE(hub.LastCall(function, &call)) << function << " was not called";
    return call;
}
