// Stand-ins for the two kinds of servers a data channel can reach a device through:
// - ForwardRelay: a forward relay that, for every client connection, opens a TCP connection to the
//   device and passes plain KWMP both ways unchanged;
// - DsServer: a DS server that takes the client's GID login (TLV 259), logs in to the device itself with
//   its own credentials, answers with its 8+8-byte preamble followed by the device's login answer, then
//   wraps the device's stream in DS units (key frames cut into fragments 103/107/108, other frames in
//   106/107/108 when asked) and unwraps the client's TLV 263 packets towards the device.
// Both keep one device connection per client; the device side is read on a thread of its own.
#pragma once

#include "KwmpWire.h"
#include "PeerBase.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkpeers
{
class DeviceBridge : public TcpPeer
{
public:
    DeviceBridge();
    ~DeviceBridge() override;
    // The device every client is bridged to.
    void setDevice(const std::string& address, uint16_t port);
    bool start(const std::string& address = "127.0.0.1", uint16_t port = 0);
    void stop();
    int bridged() const;

protected:
    // Opens the device connection for a client; -1 when it cannot. Peer thread.
    int openDevice(int conn);
    int deviceOf(int conn);
    // Bytes from the device of a client still connected (device-reader thread, under mMutex).
    virtual void onDeviceBytes(int conn, kwmp::Bytes& pending) = 0;
    void onClosed(int conn) override;
    // Sends to the device of a client (peer thread).
    static bool sendAll(int fd, const kwmp::Bytes& bytes);

    std::string mDeviceAddress; // mMutex
    uint16_t mDevicePort = 0;   // mMutex

private:
    void readLoop();
    // Client numbers are socket numbers, which the next client may get again: a client that goes is
    // forgotten at once, and its device socket is closed by the reader, which may still be polling it.
    std::map<int, int> mDevices;         // client -> device socket, mMutex
    std::vector<int> mRetired;           // device sockets of clients gone, mMutex
    std::map<int, kwmp::Bytes> mPending; // device socket -> bytes not yet taken, reader thread only
    std::thread mReader;
    std::atomic<bool> mReading{false};
};

class ForwardRelay : public DeviceBridge
{
public:
    ~ForwardRelay() override { stop(); }

protected:
    void onBytes(int conn, kwmp::Bytes& pending) override;
    void onDeviceBytes(int conn, kwmp::Bytes& pending) override;
};

class DsServer : public DeviceBridge
{
public:
    struct Script
    {
        std::string user = "admin"; // what the server logs in to the device with
        std::string password = "12345";
        uint32_t refuseCode = 0;    // non-zero: the first reply carries it (the client sees 300 + it)
        bool fragmentAll = false;   // other frames in 106/107/108 as well
        size_t fragmentSize = 1000; // bytes of a frame per fragment
        size_t unitSize = 700;      // stream bytes per DS unit
        bool silent = false;        // takes the GID login and answers nothing
    };
    ~DsServer() override { stop(); }
    void setScript(const Script& script);
    std::vector<std::string> gids() const;
    // The device's packets unwrapped from the clients' TLV 263, in order.
    std::vector<kwmp::Bytes> unwrapped() const;

protected:
    void onBytes(int conn, kwmp::Bytes& pending) override;
    void onDeviceBytes(int conn, kwmp::Bytes& pending) override;
    void onClosed(int conn) override;

private:
    struct Session
    {
        bool gidDone = false;
        bool deviceAnswered = false;
    };
    kwmp::Bytes loginPacket() const;
    void sendUnits(int conn, const kwmp::Bytes& stream);
    kwmp::Bytes reframe(const kwmp::Bytes& packet) const;

    Script mScript;                      // mMutex
    std::map<int, Session> mSessions;    // mMutex
    std::vector<std::string> mGids;      // mMutex
    std::vector<kwmp::Bytes> mUnwrapped; // mMutex
};
} // namespace zelkpeers
