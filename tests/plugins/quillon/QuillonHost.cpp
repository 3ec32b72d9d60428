/*
 * Builds the simulated devices and returns the hub and plugin to a known state before each test:
 * one DVR, no callbacks, no recorded calls.
 */
#include "QuillonHost.h"

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip)
{
    return MakeBaseDevice(address, kind, analog, ip);
}

void QuillonTest::SetUp()
{
    ResetHub(MakeDevice("10.0.0.1", simdev::DeviceKind::Dvr, 4, 0));
    // A sink is a local variable of the test that registered it, so no callback may outlive that
    // test.
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, nullptr, nullptr);
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, nullptr, nullptr);
    // Comes last so that calls made during set-up do not count in a test.
    hub.ClearCalls();
}
