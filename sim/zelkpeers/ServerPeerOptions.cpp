/*
 * Turns command-line options into running simulated servers. take only stores the texts; start
 * parses them, creates and configures each peer that has an address, starts it and prints where it
 * listens. stop shuts down what start created, in an order set by the UDP server's use of the
 * punching device and by the SCT engine beneath that device.
 */
#include "ServerPeerOptions.h"

#include "p2p/transport/SCglobal.h"

#include <cstdio>

namespace zelkpeers
{
bool portNumber(const std::string& digits, uint16_t& port)
{
    // The digit test keeps out signs and spaces, which stoul would accept, and the limit of five
    // characters keeps the value at 99999 or less, so stoul cannot overflow. "70000" passes here
    // and fails the range test below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

// The port is parsed into a local first, so host and port stay untouched on failure. The host is
// not checked here: ":80" gives an empty host and port 80.
bool hostPort(const std::string& text, std::string& host, uint16_t& port)
{
    const size_t colon = text.rfind(':');
    uint16_t value = 0;
    if (colon == std::string::npos || !portNumber(text.substr(colon + 1), value))
        return false;
    host = text.substr(0, colon);
    port = value;
    return true;
}

namespace
{
// Returns false so that a caller can report and leave in one statement.
bool fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    return false;
}
} // namespace

const char* ServerPeerOptions::usage()
{
    return "[--dns ADDR:PORT [--dns-name NAME=ADDR]] [--cloud ADDR:PORT] [--lan ADDR:PORT [--lan-device "
           "GID=UDP:TCP]] "
           "[--rask-udp ADDR:PORT [--punch-device ADDR:PORT] [--rask-udp-device GID[=LANIP:LANPORT]]]";
}

// Nothing is checked here; a malformed value shows up in start. Repeating an address option
// replaces the earlier value, while the name and device options add up.
bool ServerPeerOptions::take(const std::string& option, const std::string& value)
{
    if (option == "--dns")
        mDnsAt = value;
    else if (option == "--dns-name")
        mDnsNames.push_back(value);
    else if (option == "--cloud")
        mCloudAt = value;
    else if (option == "--lan")
        mLanAt = value;
    else if (option == "--lan-device")
        mLanDevices.push_back(value);
    else if (option == "--rask-udp")
        mRaskUdpAt = value;
    else if (option == "--punch-device")
        mPunchAt = value;
    else if (option == "--rask-udp-device")
        mRaskUdpDevices.push_back(value);
    else
        return false;
    return true;
}

// Looks at the peers, not at the option texts, so it is false until start has created one. The
// punching device needs no test, as it is created only after mRaskUdp.
bool ServerPeerOptions::any() const
{
    return mDns || mCloud || mLan || mRaskUdp;
}

// Stops at the first failure and leaves the peers already started running; stop() ends them. The
// printed port comes from the peer, so a caller who asked for port 0 learns the one chosen.
bool ServerPeerOptions::start()
{
    std::string host;
    uint16_t port = 0;
    if (!mDnsAt.empty())
    {
        if (!hostPort(mDnsAt, host, port))
            return fail("bad --dns " + mDnsAt);
        mDns = std::make_unique<DnsPeer>();
        for (const std::string& record : mDnsNames)
        {
            const size_t eq = record.find('=');
            // Only used to check that the text is dotted IPv4; the peer gets the text itself.
            sockaddr_in answer{};
            if (eq == std::string::npos || !wire::endpointOf(record.substr(eq + 1), 0, answer))
                return fail("bad --dns-name " + record);
            mDns->setAddress(record.substr(0, eq), record.substr(eq + 1));
        }
        if (!mDns->start(host, port))
            return fail("cannot listen on " + mDnsAt);
        std::printf("dns %s:%u\n", host.c_str(), unsigned(mDns->port()));
    }
    if (!mCloudAt.empty())
    {
        if (!hostPort(mCloudAt, host, port))
            return fail("bad --cloud " + mCloudAt);
        mCloud = std::make_unique<CloudPeer>();
        if (!mCloud->start(host, port))
            return fail("cannot listen on " + mCloudAt);
        std::printf("cloud %s:%u\n", host.c_str(), unsigned(mCloud->port()));
    }
    if (!mLanAt.empty())
    {
        if (!hostPort(mLanAt, host, port))
            return fail("bad --lan " + mLanAt);
        mLan = std::make_unique<LanResponder>();
        for (const std::string& device : mLanDevices)
        {
            // For "G1=5000:6000", eq is 2 and colon is 7, which gives "5000" for UDP and "6000"
            // for TCP. The colon is searched from the equals sign on, so one inside the GID does
            // no harm.
            const size_t eq = device.find('=');
            const size_t colon = device.find(':', eq);
            LanResponder::Device found{device.substr(0, eq), 0, 0};
            if (eq == std::string::npos || colon == std::string::npos ||
                !portNumber(device.substr(eq + 1, colon - eq - 1), found.udpPort) ||
                !portNumber(device.substr(colon + 1), found.tcpPort))
                return fail("bad --lan-device " + device);
            mLan->addDevice(found);
        }
        if (!mLan->start(host, port))
            return fail("cannot listen on " + mLanAt);
        std::printf("lan %s:%u\n", host.c_str(), unsigned(mLan->port()));
    }
    if (!mRaskUdpAt.empty())
    {
        if (!hostPort(mRaskUdpAt, host, port))
            return fail("bad --rask-udp " + mRaskUdpAt);
        mRaskUdp = std::make_unique<RaskUdpPeer>();
        if (!mPunchAt.empty())
        {
            // Separate variables, because host and port must still hold the --rask-udp address
            // when mRaskUdp starts below.
            std::string punchHost;
            uint16_t punchPort = 0;
            if (!hostPort(mPunchAt, punchHost, punchPort))
                return fail("bad --punch-device " + mPunchAt);
            mPunch = std::make_unique<PunchDevice>();
            // The SCT engine must run before listenSct. mSct is set before the device is opened,
            // so stop() also cleans up the engine when opening or listening fails.
            tarvik::startup();
            mSct = true;
            if (!mPunch->open(punchHost, punchPort) || !mPunch->listenSct())
                return fail("cannot listen on " + mPunchAt);
            std::printf("punch-device %s:%u\n", punchHost.c_str(), unsigned(mPunch->port()));
        }
        for (const std::string& device : mRaskUdpDevices)
        {
            RaskUdpPeer::DeviceInfo info;
            // Every GID named shares the one punching device; without --punch-device the pointer
            // is null and nothing punches.
            info.device = mPunch.get();
            const size_t eq = device.find('=');
            // The LAN part is optional: without an equals sign the LAN address stays empty with
            // port 0, and the whole text is the GID.
            if (eq != std::string::npos && !hostPort(device.substr(eq + 1), info.lanIp, info.lanPort))
                return fail("bad --rask-udp-device " + device);
            mRaskUdp->setDevice(device.substr(0, eq), info);
        }
        if (!mRaskUdp->start(host, port))
            return fail("cannot listen on " + mRaskUdpAt);
        std::printf("rask-udp %s:%u\n", host.c_str(), unsigned(mRaskUdp->port()));
    }
    return true;
}

void ServerPeerOptions::stop()
{
    if (mRaskUdp)
        mRaskUdp->stop(); // before the punching device's socket closes
    // Closes the SCT listener while the engine still runs; the engine's cleanup comes last.
    if (mPunch)
        mPunch->close();
    if (mLan)
        mLan->stop();
    if (mCloud)
        mCloud->stop();
    if (mDns)
        mDns->stop();
    if (mSct)
        tarvik::cleanup();
}
} // namespace zelkpeers
