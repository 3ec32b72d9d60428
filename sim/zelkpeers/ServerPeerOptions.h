// The name server, cloud server, LAN responder, Rask UDP server and punching device of zelkpeers_run:
// their command-line options, start and stop.
//
//   --dns ADDR:PORT [--dns-name NAME=ADDR]...      a name server answering A records
//   --cloud ADDR:PORT                              a cloud server handing out the default token
//   --lan ADDR:PORT [--lan-device GID=UDP:TCP]...  devices answering LAN searches
//   --rask-udp ADDR:PORT [--punch-device ADDR:PORT]
//              [--rask-udp-device GID[=LANIP:LANPORT]]...
//                                                  a Rask UDP server and the device side of punching
//                                                  (with an SCT listener) for the GIDs named
#pragma once

#include "CloudPeer.h"
#include "DnsPeer.h"
#include "LanResponder.h"
#include "RaskUdpPeer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelkpeers
{
// A port number from 0 to 65535 in digits alone; false, with port untouched, for anything else.
bool portNumber(const std::string& digits, uint16_t& port);
// "ADDR:PORT" split at its last colon; false when there is none or the port is not a number from 0 to
// 65535 (0: any free port).
bool hostPort(const std::string& text, std::string& host, uint16_t& port);

class ServerPeerOptions
{
public:
    // True when the option is one of these (its value is then kept).
    bool take(const std::string& option, const std::string& value);
    bool any() const;
    // Starts every peer asked for and prints "<name> ADDR:PORT" for each; false, with the reason on
    // the standard error, when one cannot start or an option is malformed.
    bool start();
    void stop();
    static const char* usage();

private:
    std::string mDnsAt, mCloudAt, mLanAt, mRaskUdpAt, mPunchAt;
    std::vector<std::string> mDnsNames, mLanDevices, mRaskUdpDevices;
    std::unique_ptr<DnsPeer> mDns;
    std::unique_ptr<CloudPeer> mCloud;
    std::unique_ptr<LanResponder> mLan;
    std::unique_ptr<RaskUdpPeer> mRaskUdp;
    std::unique_ptr<PunchDevice> mPunch;
    bool mSct = false;
};
} // namespace zelkpeers
