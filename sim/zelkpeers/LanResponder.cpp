/*
 * Answers LAN searches with one datagram per matching device. The setters and onDatagram share the
 * devices, mode, delay and search list under mLock. A search is checked and recorded, the matches
 * are copied out, and the replies built by buildAnswer are sent after the lock is released.
 */
#include "LanResponder.h"

#include "PeerWire.h"

namespace zelkpeers
{
using namespace wire;

void LanResponder::addDevice(const Device& device)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDevices.push_back(device);
}

void LanResponder::clearDevices()
{
    std::lock_guard<std::mutex> lock(mLock);
    mDevices.clear();
}

void LanResponder::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mLock);
    mMode = mode;
}

void LanResponder::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelayMs = ms;
}

std::vector<std::string> LanResponder::searches() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mSearches;
}

std::vector<uint8_t> LanResponder::buildAnswer(const Device& device, Mode mode)
{
    std::vector<uint8_t> answer(72, 0);
    putLe16(&answer[0], 0xA008);
    // The length field leaves out the 4-byte head: 72 - 4 = 68. WrongLength changes this field
    // alone, and the datagram keeps its 72 bytes.
    putLe16(&answer[2], mode == Mode::WrongLength ? 64 : 68);
    if (mode == Mode::Unterminated)
        std::memset(&answer[4], 'Z', 32);
    else
        putText(&answer[4], 32, device.gid);
    putLe16(&answer[36], device.udpPort);
    putLe16(&answer[38], device.tcpPort);
    putText(&answer[40], 32, "vistrel-test-device");
    return answer;
}

void LanResponder::onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    // A search is a 4-byte head and a 32-byte GID, hence at least 36 bytes with a length field of
    // 32.
    if (length < 36 || getLe16(data) != 0xA007 || getLe16(data + 2) != 32)
        return;
    const std::string gid = getText(data + 4, 32);
    std::vector<Device> answering;
    Mode mode;
    int delay;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Recorded ahead of the mode check, so searches() also lists what Silent leaves
        // unanswered.
        mSearches.push_back(gid);
        mode = mMode;
        delay = mDelayMs;
        for (const Device& d : mDevices)
            if (gid.empty() || d.gid == gid)
                answering.push_back(d);
    }
    if (mode == Mode::Silent)
        return;
    for (const Device& d : answering)
    {
        if (mode == Mode::EmptyFirst)
            sendTo({}, from, delay);
        sendTo(buildAnswer(d, mode), from, delay);
    }
}
} // namespace zelkpeers
