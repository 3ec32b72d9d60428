// Stand-in for the cloud server (TCP): answers each 72-byte token request (type 781) with a type-782
// unit carrying a status and the five token texts. Scriptable: status per GID, silence, garbage, a
// wrong request id, held answers sent in reverse order, a delay; it counts connections and requests.
#pragma once

#include "PeerBase.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelkpeers
{
class CloudPeer : public TcpPeer
{
public:
    enum class Mode
    {
        Answer,
        Silent,
        Garbage, // a unit with a huge length field
        WrongId,
        Short, // a token answer (status 0) that ends after its request id
    };
    struct Token
    {
        uint32_t status = 0;
        std::string name1 = "bucket", name2 = "cloud.test", text1 = "key-id", text2 = "key-secret",
                    text3 = "security-token";
    };
    struct Request
    {
        uint32_t id;
        std::string comid, gid;
    };

    ~CloudPeer() override { stop(); }

    void setToken(const std::string& gid, const Token& token);
    void setMode(Mode mode);
    // Answers go out this long after the request that lets them go.
    void setDelayMs(int ms);
    // Answers are held until count requests wait, then sent newest first.
    void setHoldUntil(int count);

    std::vector<Request> requests() const;
    int connections() const { return acceptedCount(); }
    bool waitRequests(size_t count, int ms = 5000);

    // A type-782 unit (exposed for tests and fuzz seeds).
    static std::vector<uint8_t> buildAnswer(uint32_t requestId, const Token& token);

protected:
    void onBytes(int conn, Bytes& pending) override;
    void onClosed(int conn) override;

private:
    // Sends what the mode makes of the answer to the request. Under mMutex.
    void answer(int conn, const Request& request);

    std::condition_variable mCv;
    std::map<std::string, Token> mTokens;       // mMutex
    Mode mMode = Mode::Answer;                  // mMutex
    int mDelayMs = 0;                           // mMutex
    int mHoldUntil = 0;                         // mMutex
    std::vector<std::pair<int, Request>> mHeld; // mMutex
    std::vector<Request> mRequests;             // mMutex
};
} // namespace zelkpeers
