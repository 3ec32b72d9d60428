// Loads the Brontel plugin through the shared plugin test host and sets up the simulated devices behind
// it for each test.
#pragma once

#include "HCNetSDK.h"
#include "PluginTestHost.h"

using BrontelApi = PluginApi;

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip);

class BrontelTest : public PluginTest
{
protected:
    static constexpr int kFac = 9;
    static void SetUpTestSuite() { LoadPlugin(BRONTEL_PLUGIN_PATH, kFac); }
    // The standard DVR at 10.0.0.1 has 4 analog and 8 IP channels.
    void SetUp() override;
};
