// Our stand-in of the port-mapping library over the simulated-device hub; every call is recorded there.
#include "Orvalport.h"

#include "SimHub.h"

#include <atomic>
#include <utility>

namespace
{

// Starts at 1 because 0 is the failure result of the create call; atomic so that callers on
// different threads get different handles.
std::atomic<int> g_nextService{1};

void Record(const char* name, std::initializer_list<int64_t> ints,
            std::initializer_list<std::string> texts = {})
{
    simdev::SimCall call;
    call.function = name;
    call.ints = ints;
    call.texts = texts;
    simdev::SimHub::Instance().RecordCall(std::move(call));
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string Text(const char* s)
{
    return s ? std::string(s) : std::string();
}

} // namespace

extern "C"
{

    int ORV_F_MPI_MON_DNP_CreateDevNetPortServer(const char* server, int port, const char* loginName,
                                                 const char* loginPassword)
    {
        // Recorded before a forced result or a failure can return, so a test sees the attempt in
        // every case. The password is left out of the record.
        Record("ORV_F_MPI_MON_DNP_CreateDevNetPortServer", {port}, {Text(server), Text(loginName)});
        auto& hub = simdev::SimHub::Instance();
        int64_t v;
        if (hub.TakeForcedResult("ORV_F_MPI_MON_DNP_CreateDevNetPortServer", &v))
            return static_cast<int>(v);
        (void)loginPassword;
        // A handle number is used up only when the hub accepts the service.
        return hub.CreateMappingService(Text(server), port) ? g_nextService++ : 0;
    }

    int ORV_F_MPI_MON_DNP_AddPortByChNo(int service, const char* deviceId, int channelNo, uint16_t* localPort,
                                        int timeoutMs)
    {
        Record("ORV_F_MPI_MON_DNP_AddPortByChNo", {service, channelNo, timeoutMs}, {Text(deviceId)});
        auto& hub = simdev::SimHub::Instance();
        int64_t v;
        if (hub.TakeForcedResult("ORV_F_MPI_MON_DNP_AddPortByChNo", &v))
            return static_cast<int>(v);
        if (service <= 0 || !localPort)
            return -1;
        // *localPort is written only after the hub returned a positive port; -1 marks bad
        // arguments and -2 a mapping that was not made.
        const int port = hub.AddPortMapping(Text(deviceId));
        if (port <= 0)
            return -2;
        *localPort = static_cast<uint16_t>(port);
        return 0;
    }

    // The mapping is found by its local port; service only goes into the record.
    int ORV_F_MPI_MON_DNP_DelPort(int service, uint16_t localPort)
    {
        Record("ORV_F_MPI_MON_DNP_DelPort", {service, localPort});
        return simdev::SimHub::Instance().RemovePortMapping(localPort) ? 0 : -1;
    }

} // extern "C"
