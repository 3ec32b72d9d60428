// SimDevices.xml: the simulated devices behind the SDK stand-ins (their away times and login waits
// among them), and the LAN search that lists them.
#include "FuzzSupport.h"

#include "SimHub.h"

using namespace simdev;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::WriteInput(Fuzz::Scratch(), QStringLiteral("SimDevices.xml"), data, size);
    SimHub& hub = SimHub::Instance();
    hub.LoadFile(path.toStdString());
    for (const char* protocol : {"Marq", "Nauvo", "Brontel", "Quillon"})
        hub.Search(protocol);
    for (const DeviceConfig& device : hub.Devices())
    {
        DeviceConfig found;
        hub.FindDevice(device.address, &found);
        hub.Answers(device.address);
        hub.LoginFailDelayMs(device.address);
    }
    hub.LoginFailDelayMs("203.0.113.1"); // held by no device
    hub.ClearDevices();
    return 0;
}
