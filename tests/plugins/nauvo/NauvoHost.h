// Loads the Nauvo plugin through the shared plugin test host and sets up the simulated devices behind
// it for each test.
#pragma once

#include "PluginTestHost.h"

using NauvoApi = PluginApi;

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip);

class NauvoTest : public PluginTest
{
protected:
    static constexpr int kFac = 7;
    static void SetUpTestSuite();
    // The standard DVR at 10.0.0.1 has 4 channels.
    void SetUp() override;
    // Nauvo tests close their own logins; this only empties the simulator.
    void TearDown() override;
};
