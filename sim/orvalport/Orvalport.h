/*
 * Stands in for Orvalport, the vendor's port-mapping library: maps a local TCP port to a device reached
 * by its cloud id through a port-mapping service. The mappings live in the simulated-device hub, whose
 * logins to 127.0.0.1 on a mapped port reach the mapped device.
 */
#ifndef VISTREL_ORVALPORT_H
#define VISTREL_ORVALPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define ORV_API __attribute__((visibility("default")))

    /* A service handle, 0 when the service cannot be reached. */
    ORV_API int ORV_F_MPI_MON_DNP_CreateDevNetPortServer(const char* server, int port, const char* loginName,
                                                         const char* loginPassword);
    /* Maps a local port to the device; 0 on success with *localPort set. */
    ORV_API int ORV_F_MPI_MON_DNP_AddPortByChNo(int service, const char* deviceId, int channelNo,
                                                uint16_t* localPort, int timeoutMs);
    /* Releases a mapped local port; 0 on success. */
    ORV_API int ORV_F_MPI_MON_DNP_DelPort(int service, uint16_t localPort);

#ifdef __cplusplus
}
#endif

#endif /* VISTREL_ORVALPORT_H */
