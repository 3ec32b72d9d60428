/*
 * Gives each Brontel test a known start: one simulated DVR, V30 alarms and no message callbacks.
 * The call log is cleared last, so a test finds only its own calls.
 */
#include "BrontelHost.h"

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip)
{
    simdev::DeviceConfig c = MakeBaseDevice(address, kind, analog, ip);
    c.audioChannels = 3;
    return c;
}

void BrontelTest::SetUp()
{
    ResetHub(MakeDevice("10.0.0.1", simdev::DeviceKind::Dvr, 4, 8));
    HCNetSDK_TestSetAlarmCommand(HC_COMM_ALARM_V30);
    HCNetSDK_TestSetAlarmAddress("");
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, nullptr, nullptr);
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, nullptr, nullptr);
    hub.ClearCalls();
}
