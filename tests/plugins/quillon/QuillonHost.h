// Loads the Quillon plugin through the shared plugin test host and sets up the simulated devices behind
// it for each test.
#pragma once

#include "PluginTestHost.h"
#include "libmodel.h"

using QuillonApi = PluginApi;

simdev::DeviceConfig MakeDevice(const std::string& address, simdev::DeviceKind kind, int analog, int ip);

class QuillonTest : public PluginTest
{
protected:
    static constexpr int kFac = 9;
    static void SetUpTestSuite() { LoadPlugin(QUILLON_PLUGIN_PATH, kFac); }
    // The standard DVR at 10.0.0.1 has 4 analog channels.
    void SetUp() override;
};
