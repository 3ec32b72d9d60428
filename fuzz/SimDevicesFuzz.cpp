// SimDevices.xml: the simulated devices behind the SDK stand-ins, and the LAN search that lists them.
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
    // A search of one maker and one of another: a device's protocol picks which it answers.
    hub.Search("Nauvo");
    hub.Search("");
    for (const DeviceConfig& device : hub.Devices())
    {
        DeviceConfig found;
        hub.FindDevice(device.address, &found);
    }
    hub.ClearDevices();
    return 0;
}
