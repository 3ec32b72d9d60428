// What every test of the simulated devices starts from: the hub of the process, emptied, holding one
// camera whose login the fixture makes.
#pragma once

#include "SimHub.h"

#include <gtest/gtest.h>

#include <string>

namespace simhubtest
{

inline simdev::DeviceConfig Camera(const std::string& address)
{
    simdev::DeviceConfig c;
    c.name = "Test Cam";
    c.address = address;
    c.port = 8000;
    c.user = "admin";
    c.password = "pw";
    c.analogChannels = 2;
    c.width = 160;
    c.height = 120;
    c.frameRate = 25;
    c.cloudId = "CLOUD-" + address;
    return c;
}

class SimHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub.ClearDevices();
        hub.ClearCalls();
        hub.ClearForcedResults();
        hub.SetServiceReachable(true);
        hub.AddDevice(Camera("10.0.0.1"));
    }
    void TearDown() override { hub.ClearDevices(); }
    int Login()
    {
        int error = -1;
        return hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &error);
    }
    simdev::SimHub& hub = simdev::SimHub::Instance();
};

} // namespace simhubtest
