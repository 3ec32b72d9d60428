/*
 * Passes bytes between TCP clients and one device connection per client. Client bytes reach
 * onBytes on the peer thread and are written to the device socket from there; device bytes are
 * gathered by readLoop on a single reader thread and handed to onDeviceBytes. The two threads
 * share the socket maps under mMutex, which is released while connecting to a device or sending to
 * it. DsServer adds a session per client that goes from GID login through the device's login
 * answer to wrapped streaming, and closing the client resets it.
 */
#include "ForwardRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace zelkpeers
{
using kwmp::Bytes;

// ---- the bridge ---------------------------------------------------------------------------------------

DeviceBridge::DeviceBridge() = default;

// The reader thread calls the pure virtual onDeviceBytes, so a derived class has to call stop() in
// its own destructor; by the time this one runs it would be too late.
DeviceBridge::~DeviceBridge()
{
    stop();
}

void DeviceBridge::setDevice(const std::string& address, uint16_t port)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDeviceAddress = address;
    mDevicePort = port;
}

bool DeviceBridge::start(const std::string& address, uint16_t port)
{
    if (!TcpPeer::start(address, port))
        return false;
    mReading = true;
    mReader = std::thread([this] { readLoop(); });
    return true;
}

void DeviceBridge::stop()
{
    // The exchange lets only one call join the thread, so stop() can run again from the
    // destructors. The reader has to be gone before its sockets are closed below.
    if (mReading.exchange(false))
        mReader.join();
    TcpPeer::stop();
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& [conn, fd] : mDevices)
        close(fd);
    mDevices.clear();
    for (int fd : mRetired)
        close(fd);
    mRetired.clear();
    mPending.clear();
}

int DeviceBridge::bridged() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mDevices.size());
}

// The lock is held only to copy the address and to register the socket, because connect can block.
// The reader picks the new socket up on its next round.
int DeviceBridge::openDevice(int conn)
{
    std::string address;
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        address = mDeviceAddress;
        port = mDevicePort;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    if (fd < 0 || !wire::endpointOf(address, port, a) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mDevices[conn] = fd;
    return fd;
}

int DeviceBridge::deviceOf(int conn)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mDevices.find(conn);
    return it == mDevices.end() ? -1 : it->second;
}

void DeviceBridge::onClosed(int conn)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mDevices.find(conn);
    if (it != mDevices.end())
    {
        // The shutdown ends the connection at once, but the descriptor stays open. If it were
        // closed here, a new socket could get the same number while the reader still polls the old
        // one.
        shutdown(it->second, SHUT_RDWR);
        mRetired.push_back(it->second);
        mDevices.erase(it);
    }
}

// One send may take only part of the bytes, so it repeats from where the last one stopped.
// MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would end
// the process.
bool DeviceBridge::sendAll(int fd, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void DeviceBridge::readLoop()
{
    while (mReading)
    {
        // A snapshot, so that mMutex is free during the poll. The fds built from it keep the same
        // order, and index i names the same link in both.
        std::vector<std::pair<int, int>> links; // client, device
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Not polled any more from here on, so their numbers can go.
            for (int fd : mRetired)
            {
                close(fd);
                mPending.erase(fd);
            }
            mRetired.clear();
            for (const auto& [conn, fd] : mDevices)
                links.emplace_back(conn, fd);
        }
        std::vector<pollfd> fds;
        for (const auto& [conn, fd] : links)
            fds.push_back({fd, POLLIN, 0});
        if (fds.empty())
        {
            // With nothing to poll this is a plain 5 ms sleep, which also bounds how long a new
            // device socket or a stop() waits to be noticed.
            poll(nullptr, 0, 5);
            continue;
        }
        poll(fds.data(), fds.size(), 5);
        for (size_t i = 0; i < fds.size(); ++i)
        {
            // Hang-ups and errors go to recv as well, which reports them as 0 or -1, so there is
            // one path for a lost device.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int conn = links[i].first;
            const int fd = fds[i].fd;
            uint8_t buf[16384];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            std::lock_guard<std::mutex> lock(mMutex);
            // The socket is compared as well as the client, since a reused client number may
            // already belong to a different device connection.
            const auto it = mDevices.find(conn);
            if (it == mDevices.end() || it->second != fd)
                continue; // the client went meanwhile: what its device still said goes nowhere
            // The device went first. This is the thread that polls the socket, so it can close it
            // directly without mRetired. The client stays connected but has no device from here
            // on; a ForwardRelay opens a new one at the client's next bytes.
            if (n <= 0)
            {
                close(fd);
                mDevices.erase(it);
                mPending.erase(fd);
                continue;
            }
            Bytes& pending = mPending[fd];
            pending.insert(pending.end(), buf, buf + n);
            // Runs with mMutex held, so an onDeviceBytes must not lock it again. Whatever it
            // leaves in pending is offered once more, together with the next bytes.
            onDeviceBytes(conn, pending);
        }
    }
}

// ---- the forward relay --------------------------------------------------------------------------------

void ForwardRelay::onBytes(int conn, Bytes& pending)
{
    int fd = deviceOf(conn);
    if (fd < 0)
        fd = openDevice(conn);
    // The bytes stay in pending, so the client's next ones try the connection again and carry the
    // earlier ones along.
    if (fd < 0)
        return; // the client waits in vain, as with an unreachable device
    sendAll(fd, pending);
    pending.clear();
}

void ForwardRelay::onDeviceBytes(int conn, Bytes& pending)
{
    send(conn, pending);
    pending.clear();
}

// ---- the DS server ------------------------------------------------------------------------------------

void DsServer::setScript(const Script& script)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mScript = script;
}

std::vector<std::string> DsServer::gids() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mGids;
}

std::vector<Bytes> DsServer::unwrapped() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUnwrapped;
}

// Reads mScript, so the caller holds mMutex. The user name fills bytes 1 to 32 of the value and
// the password bytes 33 to 48; the 1 at byte 60 is a channel mask with bit 0 set.
Bytes DsServer::loginPacket() const
{
    // The 88-byte device login of channel 0, stream 0, data 0.
    Bytes value(68, 0);
    putText(value, 1, 32, mScript.user);
    putText(value, 33, 16, mScript.password);
    wire::putLe32(&value[60], 1);
    return kwmp::packet({kwmp::tlv(40, {5, 0, 0, 0}), kwmp::tlv(41, value)});
}

void DsServer::onBytes(int conn, Bytes& pending)
{
    Session session;
    Script script;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Creates a fresh session for a new client. Working on copies keeps the lock free during
        // openDevice and sendAll.
        session = mSessions[conn];
        script = mScript;
    }
    if (!session.gidDone)
    {
        // A GID login is 36 bytes: type and length of two bytes each, then 32 bytes of text.
        // Nothing is taken until it is complete, and what follows it waits for the next call.
        if (pending.size() < 36)
            return;
        const std::string gid = getText(&pending[4], 32);
        const bool isLogin = wire::getLe16(&pending[0]) == 259 && wire::getLe16(&pending[2]) == 32;
        pending.erase(pending.begin(), pending.begin() + 36);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mGids.push_back(gid);
            mSessions[conn].gidDone = true;
        }
        // Another type in place of the login also uses up the login step. No device is opened
        // then, so later client packets are recorded but go nowhere.
        if (!isLogin || script.silent)
            return;
        if (script.refuseCode != 0)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            Bytes reply(8, 0);
            wire::putLe32(&reply[4], script.refuseCode);
            send(conn, reply);
            return;
        }
        // On success the client hears nothing yet: onDeviceBytes sends the preamble once the
        // device has answered this login.
        const int fd = openDevice(conn);
        Bytes login;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            login = loginPacket();
        }
        if (fd < 0 || !sendAll(fd, login))
        {
            std::lock_guard<std::mutex> lock(mMutex);
            Bytes reply(8, 0);
            wire::putLe32(&reply[4], 2); // the device cannot be reached
            send(conn, reply);
        }
        return;
    }
    // Client packets arrive as bare TLVs 263 around whole KWMP packets.
    const int fd = deviceOf(conn);
    // Takes complete TLVs and leaves a partial one for the next call: a length of 100 needs 104
    // bytes in pending.
    while (pending.size() >= 4)
    {
        const uint16_t type = wire::getLe16(&pending[0]);
        const size_t length = wire::getLe16(&pending[2]);
        if (pending.size() < 4 + length)
            break;
        Bytes inner(pending.begin() + 4, pending.begin() + long(4 + length));
        pending.erase(pending.begin(), pending.begin() + long(4 + length));
        if (type != 263)
            continue;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mUnwrapped.push_back(inner);
        }
        if (fd >= 0)
            sendAll(fd, inner);
    }
}

// Turns a packet with a frame to be cut into a run of fragment packets and returns any other
// packet unchanged. Only the info and the frame are carried over; further TLVs of the packet are
// left out. Reads mScript, so the caller holds mMutex.
Bytes DsServer::reframe(const Bytes& packet) const
{
    const std::vector<kwmp::Tlv> tlvs = kwmp::tlvsOf(packet);
    const kwmp::Tlv* info = nullptr;
    const kwmp::Tlv* frame = nullptr;
    for (const kwmp::Tlv& t : tlvs)
    {
        if (t.type == 99 || t.type == 102 || t.type == 109)
            info = &t;
        if (t.type == 100 || (mScript.fragmentAll && t.type == 101))
            frame = &t;
    }
    if (!frame)
        return packet;
    // The first fragment announces the size of the whole frame at byte 12. A missing or short info
    // is padded with zeros to make room for it.
    Bytes infoValue = info ? info->value : Bytes(16, 0);
    infoValue.resize(16, 0);
    wire::putLe32(&infoValue[12], uint32_t(frame->value.size()));
    const uint16_t first = frame->type == 100 ? 103 : 106;
    const size_t size = frame->value.size();
    const size_t step = std::max<size_t>(1, mScript.fragmentSize);
    // A frame always ends with a last fragment: one that fits a single fragment is cut before its last byte.
    std::vector<std::pair<size_t, size_t>> parts;
    // With a step of 1000, a frame of 2500 bytes is cut into 1000, 1000 and 500 and goes out as
    // 103, 107, 108 for a key frame. One of 800 bytes becomes 799 and 1. An empty frame gives no
    // parts and so no output.
    for (size_t at = 0; at < size;)
    {
        size_t length = std::min(step, size - at);
        if (at == 0 && length == size && size > 1)
            length = size - 1;
        parts.emplace_back(at, length);
        at += length;
    }
    Bytes out;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const Bytes part(frame->value.begin() + long(parts[i].first),
                         frame->value.begin() + long(parts[i].first + parts[i].second));
        const uint16_t type = i == 0 ? first : i + 1 == parts.size() ? 108 : 107;
        const Bytes p = i == 0 ? kwmp::packet({kwmp::tlv(99, infoValue), kwmp::tlv(type, part)})
                               : kwmp::packet({kwmp::tlv(type, part)});
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Cuts by size alone, so one packet can span several units: 1500 bytes at a unit size of 700 go
// out as 700, 700 and 100. The minimum of 1 keeps the loop moving when the script says 0.
void DsServer::sendUnits(int conn, const Bytes& stream)
{
    const size_t step = std::max<size_t>(1, mScript.unitSize);
    for (size_t at = 0; at < stream.size(); at += step)
        send(conn, kwmp::dsUnit(stream.data() + at, std::min(step, stream.size() - at)));
}

void DsServer::onClosed(int conn)
{
    // Called before the lock is taken below, because it locks mMutex itself.
    DeviceBridge::onClosed(conn);
    // The next client may get the same number: it starts with its GID login again.
    std::lock_guard<std::mutex> lock(mMutex);
    mSessions.erase(conn);
}

// The caller, readLoop, holds mMutex, so the session and the script are used without locking. The
// first packet from the device is taken as its login answer and skips both reframe and sendUnits.
void DsServer::onDeviceBytes(int conn, Bytes& pending)
{
    Session& session = mSessions[conn];
    for (const Bytes& p : kwmp::cutPackets(pending))
    {
        if (!session.deviceAnswered)
        {
            // The preamble, then the device's login answer as it came.
            session.deviceAnswered = true;
            Bytes preamble(16, 0);
            send(conn, preamble);
            send(conn, p);
            continue;
        }
        sendUnits(conn, reframe(p));
    }
}
} // namespace zelkpeers
