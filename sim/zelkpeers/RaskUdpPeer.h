// Stand-in for the UDP server of a Rask server (port 28678) and for the device side of hole punching.
// The server tells a client its external address (0x1019 -> 0x101A), answers the address query (0x2010) with
// 0x2011, telling the client its external address as seen from here and the device's external and LAN
// addresses; it answers a punch request (0x3001) with 0x3002 naming where the device is reached, and tells
// the device to punch (0x1008) toward the client. The device side owns one UDP socket, may listen for SCT
// connections on it, and punches on command. Both are scriptable per test: silence, delays, short datagrams,
// answers from the wrong source, an empty datagram ahead of the external address, a device that does not
// punch or punches from a wrong address.
#pragma once

#include "DatagramPeer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelkpeers
{
class PunchDevice
{
public:
    PunchDevice() = default;
    ~PunchDevice();
    PunchDevice(const PunchDevice&) = delete;
    PunchDevice& operator=(const PunchDevice&) = delete;

    // Binds socketFd (or a new socket) to address:port (0 any).
    bool open(const std::string& address, uint16_t port = 0, int socketFd = -1);
    void close();
    // Starts an SCT listener on the socket (the SCT engine must be running).
    bool listenSct();
    // Waits at most ms for an SCT connection; its SCT id, or -1.
    int acceptSct(int ms);
    const std::string& address() const { return mAddress; }
    uint16_t port() const { return mPort; }
    int socketFd() const { return mFd; }

    // Sends one 76-byte 0x1008 packet to address:port; nothing when the address is not dotted IPv4.
    void punchTo(const std::string& address, uint16_t port);
    // Punch packets go out from this socket instead (a wrong source); -1 back to the own socket.
    void setSpoofSocket(int fd) { mSpoofFd = fd; }
    void setPunches(bool on) { mPunches = on; }
    bool punches() const { return mPunches; }
    int punchesSent() const { return mPunchesSent.load(); }

private:
    std::string mAddress;
    uint16_t mPort = 0;
    int mFd = -1;
    int mSctListener = -1;
    std::atomic<int> mSpoofFd{-1};
    std::atomic<bool> mPunches{true};
    std::atomic<int> mPunchesSent{0};
};

class RaskUdpPeer : public DatagramPeer
{
public:
    struct DeviceInfo
    {
        PunchDevice* device = nullptr; // its socket is the device's external address
        std::string externalIp;        // used when there is no device object
        uint16_t externalPort = 0;
        std::string lanIp;
        uint16_t lanPort = 0;
        // Reported as the client's external address instead of the one seen (same-network tests).
        std::string clientIpOverride;
    };
    struct Script
    {
        bool answerQuery = true;
        bool answerPunch = true;
        bool queryFromWrongSource = false; // 0x2011 from the second socket
        bool punchFromWrongSource = false; // 0x3002 from the second socket
        bool shortAnswers = false;         // 0x2011 / 0x3002 cut to 8 bytes
        int delayMs = 0;
        // The external-address exchange (0x1019 -> 0x101A with the source address as text at offset 8).
        bool answerExtAddr = true;
        bool extAddrTwice = false;           // a second answer naming another address
        bool extAddrShort = false;           // the answer cut to 8 bytes
        bool extAddrFromWrongSource = false; // the answer from the second socket
        bool extAddrEmptyFirst = false;      // an empty datagram ahead of the answer
    };

    ~RaskUdpPeer() override { stop(); }
    void setDevice(const std::string& gid, const DeviceInfo& info);
    void setScript(const Script& script);
    int queries() const { return mQueries.load(); }
    int punchRequests() const { return mPunchRequests.load(); }
    int extAddrRequests() const { return mExtAddrRequests.load(); }
    // The client endpoints named in the punch requests, as "ip:port".
    std::vector<std::string> punchTargets() const;

    static std::vector<uint8_t> buildQueryAnswer(const std::string& gid, const std::string& clientIp,
                                                 uint16_t clientPort, const DeviceInfo& info);
    static std::vector<uint8_t> buildPunchAnswer(const uint8_t* requestBody72, const std::string& deviceIp,
                                                 uint16_t devicePort);

protected:
    void onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    std::map<std::string, DeviceInfo> mDevices;
    Script mScript;
    std::vector<std::string> mPunchTargets;
    std::atomic<int> mQueries{0};
    std::atomic<int> mPunchRequests{0};
    std::atomic<int> mExtAddrRequests{0};
};
} // namespace zelkpeers
