// Stand-in for devices on the LAN that answer the search broadcast (type 0xA007, port 1500) with a
// type 0xA008 answer naming their GID and their reliable-UDP and TCP ports. An all-zero GID asks every
// device. Scriptable: silence, a wrong length field, a GID that fills all 32 bytes, an empty datagram
// ahead of each answer, a delay.
#pragma once

#include "DatagramPeer.h"

#include <string>
#include <vector>

namespace zelkpeers
{
class LanResponder : public DatagramPeer
{
public:
    enum class Mode
    {
        Answer,
        Silent,
        WrongLength,  // length field 64 instead of 68
        Unterminated, // the GID field filled to its end with no zero after it
        EmptyFirst    // an empty datagram ahead of each answer
    };
    struct Device
    {
        std::string gid;
        uint16_t udpPort = 0;
        uint16_t tcpPort = 0;
    };

    ~LanResponder() override { stop(); }
    void addDevice(const Device& device);
    void clearDevices();
    void setMode(Mode mode);
    void setDelayMs(int ms);
    // GIDs asked for, in order ("" for a search for every device).
    std::vector<std::string> searches() const;

    static std::vector<uint8_t> buildAnswer(const Device& device, Mode mode = Mode::Answer);

protected:
    void onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    std::vector<Device> mDevices;
    Mode mMode = Mode::Answer;
    int mDelayMs = 0;
    std::vector<std::string> mSearches;
};
} // namespace zelkpeers
