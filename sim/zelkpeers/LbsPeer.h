// Simulated load-balancing server (LBS): answers the RC4-enciphered lookups of the library over TCP
// with a binary (type 9) or text (type 4) reply per GID, after a delay, or not at all; records every
// request it could read.
#pragma once

#include "PeerBase.h"

namespace zelkpeers
{
class LbsPeer : public TcpPeer
{
public:
    enum Form
    {
        Binary, // reply type 9
        Text,   // reply type 4, "GID:address:port"
        Silent, // no reply
        Garbage // random bytes in place of a frame
    };
    struct Answer
    {
        Form form = Binary;
        uint16_t result = 0;
        std::string raskAddr = "127.0.0.1";
        uint16_t raskPort = 0;
        std::string pushAddr;
        uint16_t pushPort = 0;
        int delayMs = 0;
        std::string replyGid; // the GID the reply names; empty: the one asked for
        std::string text;     // type 4: the whole text; empty: built from GID, address and port
    };
    struct Request
    {
        uint16_t type;
        uint16_t value;
        std::string gid;
    };

    LbsPeer();
    ~LbsPeer() override { stop(); }
    void setKey(const std::string& key);
    void setAnswer(const std::string& gid, const Answer& answer);
    // The answer to GIDs without an answer of their own (by default: type 9 with result 1, unknown).
    void setDefaultAnswer(const Answer& answer);
    std::vector<Request> requests() const;
    size_t requestCount() const;
    int badFrames() const { return mBadFrames; }

    // Frames as the server sends them, for tests that put bytes on the wire themselves.
    static Bytes binaryBody(const std::string& gid, const Answer& answer);
    static Bytes textBody(const std::string& text, uint16_t result);
    static Bytes frame(const std::string& key, const Bytes& body);
    // Sends one enciphered frame with the body to every client.
    void sendBody(const Bytes& body);

protected:
    void onBytes(int conn, Bytes& pending) override;

private:
    std::string mKey = "qorvesk-5d3b9e71c08a4f";
    std::map<std::string, Answer> mAnswers;
    Answer mDefault;
    std::vector<Request> mRequests;
    std::atomic<int> mBadFrames{0};
};
} // namespace zelkpeers
