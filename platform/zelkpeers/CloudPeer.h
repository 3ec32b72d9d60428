// Stand-in for the cloud server (TCP): answers each 72-byte token request (type 781) with a type-782
// unit carrying a status and the five token texts. Scriptable: status per GID, silence, garbage, a
// wrong request id, held answers sent in reverse order, a delay; it counts connections and requests.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkpeers
{
class CloudPeer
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

    CloudPeer() = default;
    ~CloudPeer();
    // Listens on address:port (0 any) with listenFd (or a new socket when -1).
    bool start(const std::string& address, uint16_t port, int listenFd = -1);
    void stop();
    uint16_t port() const { return mPort; }

    void setToken(const std::string& gid, const Token& token);
    void setMode(Mode mode);
    void setDelayMs(int ms);
    // Answers are held until count requests wait, then sent newest first.
    void setHoldUntil(int count);

    std::vector<Request> requests() const;
    int connections() const;
    bool waitRequests(size_t count, int ms = 5000);
    // Closes every accepted connection (the client sees the server go away).
    void dropConnections();

    // A type-782 unit (exposed for tests and fuzz seeds).
    static std::vector<uint8_t> buildAnswer(uint32_t requestId, const Token& token);

private:
    void serve();
    void answer(int fd, const Request& request);

    mutable std::mutex mLock; // guards the script, the requests and the client list
    std::condition_variable mCv;
    std::map<std::string, Token> mTokens;
    Mode mMode = Mode::Answer;
    int mDelayMs = 0;
    int mHoldUntil = 0;
    std::vector<std::pair<int, Request>> mHeld;
    std::vector<Request> mRequests;
    int mConnections = 0;
    bool mDrop = false;
    int mListen = -1;
    int mWake[2] = {-1, -1};
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};
} // namespace zelkpeers
