// Process-wide settings of the connection service: the servers it asks and the key of the LBS
// protocol. Every default points at this host, so that an unconfigured library reaches no other
// machine; applications set the real values before creating a service. The port overrides exist for
// tests that run their simulated servers on 127.0.0.1, where the well-known ports may be taken; the
// defaults are the protocols' own ports. Values are copied in and out under one lock.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/String8.h"

#include <cstdint>

namespace tarvik
{
class ZELKIO_EXPORT ZelkSettings
{
public:
    // Host name of the load-balancing server (LBS), resolved through the service's resolver.
    static void setLbsHostName(const char* name);
    static String8 lbsHostName();
    // Second host name of the LBS, resolved by the connectivity self-test through the system.
    static void setLbsSecondHostName(const char* name);
    static String8 lbsSecondHostName();
    // Dotted IPv4 address used when the LBS host name cannot be resolved.
    static void setLbsFallbackAddr(const char* address);
    static String8 lbsFallbackAddr();
    // The RC4 key shared with the LBS. Never written to any log.
    static void setLbsKey(const char* key);
    static String8 lbsKey();
    // Dotted IPv4 address of the cloud server.
    static void setCloudSvrAddr(const char* address);
    static String8 cloudSvrAddr();
    // Name server used when none valid is configured through NetEnvironment::setNameserver.
    static void setDefaultNameserver(const char* address);
    static String8 defaultNameserver();

    // Ports and the LAN-search broadcast address: the protocols' values unless a test overrides them.
    static void setLbsPort(uint16_t port);
    static uint16_t lbsPort(); // 48500
    static void setRaskUdpPort(uint16_t port);
    static uint16_t raskUdpPort(); // 28678
    static void setCloudPort(uint16_t port);
    static uint16_t cloudPort(); // 28640
    static void setDnsPort(uint16_t port);
    static uint16_t dnsPort(); // 53
    static void setLanSearchPort(uint16_t port);
    static uint16_t lanSearchPort(); // 1500
    static void setLanBroadcastAddr(const char* address);
    static String8 lanBroadcastAddr(); // "255.255.255.255"

    // Every setting back to its default.
    static void resetToDefaults();
};
} // namespace tarvik
