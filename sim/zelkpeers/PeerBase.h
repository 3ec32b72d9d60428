// Stand-in for the servers and devices that libzelkio talks to (load-balancing, Rask, cloud and name
// servers, devices on the LAN): small programs of our own, scriptable per test. This file holds what
// every simulated peer shares: little-endian byte helpers, RC4, and a TCP server that runs on a thread
// of its own on 127.0.0.1 (or any address given); the UDP peers share DatagramPeer. The peers build
// and read their messages with their own code, never with the library's.
#pragma once

#include "PeerWire.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkpeers
{
using Bytes = std::vector<uint8_t>;

// The fields at `at`, the message growing to hold them.
void putLe16(Bytes& b, size_t at, uint16_t v);
void putLe32(Bytes& b, size_t at, uint32_t v);
using wire::getLe16;
using wire::getLe32;
// Writes text into a zero-filled field of `size` bytes at `at` (cut to size, not terminated when full).
void putText(Bytes& b, size_t at, size_t size, const std::string& text);
// The text of a zero-filled field: up to the first zero or `size` bytes.
using wire::getText;

// Standard RC4 over the data with a fresh key schedule.
void rc4(const std::string& key, uint8_t* data, size_t length);

// Waits for pred on the real clock, polling; false when it still fails after ms.
bool waitUntil(const std::function<bool()>& pred, int ms = 5000);

// Queued sends (records with a `due` time point) whose time has come, taken out of the queue, which
// `mutex` guards, in their order.
template <typename Outgoing> std::vector<Outgoing> takeDue(std::mutex& mutex, std::vector<Outgoing>& queue)
{
    std::vector<Outgoing> due;
    std::lock_guard<std::mutex> guard(mutex);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = queue.begin(); it != queue.end();)
    {
        if (it->due <= now)
        {
            due.push_back(std::move(*it));
            it = queue.erase(it);
        }
        else
            ++it;
    }
    return due;
}

// A TCP server on a thread of its own. Subclasses cut the bytes of each connection into messages and
// answer through send; the thread owns every socket. The thread calls into the subclass, so every
// subclass stops it in its own destructor, before its members go.
class TcpPeer
{
public:
    TcpPeer();
    virtual ~TcpPeer();
    // Listens on address:port (port 0: any free port); false when it cannot.
    bool start(const std::string& address = "127.0.0.1", uint16_t port = 0);
    void stop();
    uint16_t port() const { return mPort; }
    const std::string& address() const { return mAddress; }

    // Connections accepted so far, and open now.
    int acceptedCount() const { return mAccepted; }
    int openCount() const;
    // Closes every open connection (the client sees the peer go away).
    void dropConnections();
    // Refuses new connections by closing them at once.
    void setRefuse(bool refuse) { mRefuse = refuse; }
    // Sends raw bytes on every open connection.
    void sendToAll(const Bytes& bytes);

protected:
    // Bytes received on a connection so far (unconsumed ones stay in `pending`). Runs on the peer's thread.
    virtual void onBytes(int conn, Bytes& pending) = 0;
    // A connection was closed (by the client or by dropConnections). Runs on the peer's thread.
    virtual void onClosed(int /*conn*/) {}
    // Answers on the connection, now or after the delay (real time). Call with mMutex held.
    void send(int conn, const Bytes& bytes, int delayMs = 0);

    // Guards the script of subclasses and the outgoing queue; onBytes takes it to answer.
    mutable std::mutex mMutex;

private:
    void run();
    // Closes a connection the peer thread has let go of and tells the subclass.
    void closeConnection(int fd);
    struct Outgoing
    {
        std::chrono::steady_clock::time_point due;
        int conn;
        Bytes bytes;
    };

    int mListen = -1;
    int mWake[2] = {-1, -1};
    uint16_t mPort = 0;
    std::string mAddress;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mRefuse{false};
    std::atomic<int> mAccepted{0};
    std::atomic<bool> mDropAll{false};
    std::map<int, Bytes> mConns; // peer thread only
    std::atomic<int> mOpen{0};
    std::vector<Outgoing> mOutgoing; // mMutex
};
} // namespace zelkpeers
