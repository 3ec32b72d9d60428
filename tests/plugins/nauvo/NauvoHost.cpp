/*
 * Gives each test the same starting point: a simulated four-channel DVR behind the plugin, an
 * empty call log and no message callbacks.
 */
#include "NauvoHost.h"

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip)
{
    simdev::DeviceConfig c = MakeBaseDevice(address, kind, analog, ip);
    c.model = "NR-100";
    c.firmware = "V2.63.R01";
    c.audioChannels = 3;
    c.cloudId = "CID-" + address;
    c.buildYear = 2018;
    c.buildMonth = 5;
    c.buildDay = 6;
    return c;
}

void NauvoTest::SetUpTestSuite()
{
    LoadPlugin(NAUVO_PLUGIN_PATH, kFac);
    ASSERT_EQ(Api().resolved, 30);
}

void NauvoTest::SetUp()
{
    ResetHub(MakeDevice("10.0.0.1", simdev::DeviceKind::Dvr, 4, 0));
    hub.SetServiceReachable(true);
    hub.ClearCalls();
    // The tests register sinks that are their own local variables, so null replaces a pointer an
    // earlier test may have left.
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, nullptr, nullptr);
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, nullptr, nullptr);
}

void NauvoTest::TearDown()
{
    hub.ClearDevices();
    hub.ClearForcedResults();
}
