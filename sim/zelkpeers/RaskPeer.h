// Simulated Rask (registration) server, TCP side: answers the library's connection-information and
// forward-server queries per GID with status, mode, address and port, after a delay, in reverse order
// of a batch, or not at all; records every request.
#pragma once

#include "PeerBase.h"

namespace zelkpeers
{
class RaskPeer : public TcpPeer
{
public:
    struct Answer
    {
        bool silent = false;
        int32_t status = 0;
        int32_t mode = 1;
        std::string addr;
        uint16_t port = 0;
        std::string udpAddr;
        uint16_t udpPort = 0;
        int delayMs = 0;
        std::string replyGid; // the GID the answer names; empty: the one asked for
        size_t cutTo = 0;     // nonzero: the unit is cut to this many bytes (its length field agrees)
    };
    struct Request
    {
        uint16_t type;
        uint16_t length;
        std::string gid;
        size_t size;
    };

    RaskPeer();
    ~RaskPeer() override { stop(); }
    void setAnswer(const std::string& gid, const Answer& answer);
    // For GIDs without an answer of their own (by default status 2: the device is away).
    void setDefaultAnswer(const Answer& answer);
    // Holds the answers until this many requests have come, then sends them last-first.
    void setReverseBatch(size_t count);
    std::vector<Request> requests() const;
    size_t requestCount() const;

    static Bytes answerUnit(uint16_t type, const std::string& gid, const Answer& answer);

protected:
    void onBytes(int conn, Bytes& pending) override;
    void onClosed(int conn) override;

private:
    std::map<std::string, Answer> mAnswers;
    Answer mDefault;
    size_t mBatch = 0;
    std::vector<std::pair<int, Bytes>> mHeld;
    std::vector<Request> mRequests;
};
} // namespace zelkpeers
