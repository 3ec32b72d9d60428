// Stand-in for a device of the system that a data channel reaches over TCP: it answers the 88-byte
// login (checking the credentials), sends its device information and stream format, streams live
// H.264 from the simulated devices' encoder in key-frame and frame TLVs with frame information, and
// audio, and answers keep-alive, PTZ, talk, recording search, playback by name and by time, playback
// control and download, recording what it was sent. Scriptable: refusals, delays, silence, a login
// answer split or in two packets, maker headers, drops and the "device drops the channel" TLV.
#pragma once

#include "KwmpWire.h"
#include "PeerBase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkpeers
{
class KwmpDevice : public TcpPeer
{
public:
    struct Script
    {
        std::string user = "admin";
        std::string password = "12345";
        bool checkCredentials = true; // a wrong pair is refused with result 3, reason 1
        int loginResult = 1;          // 1 logged in, 2 and above a refusal
        int loginReason = 0;
        bool silentLogin = false; // never answers the login
        int loginDelayMs = 0;     // before the answer
        bool splitAnswer = false; // the answer's 4-byte head comes in pieces, apart in time
        bool waitingFirst =
            false; // a first answer with result 0 (and the device information), then the result
        bool sendStreamFormat = true;
        bool sendVideo = true;
        bool sendAudio = true;
        int framesPerSecond = 25;
        uint16_t makerHeader = 0;      // 0 none, 110 or 112: a maker header TLV ahead of every media TLV
        bool silentAfterLogin = false; // no media, no answers
        int framesBeforeDrop = -1;     // closes every connection after that many frames
    };
    struct Login
    {
        std::string user;
        std::string password;
        int channel = -1;
        int streamType = -1;
        int dataType = -1;
        kwmp::Bytes raw; // the whole packet
    };
    struct Command
    {
        uint16_t type = 0;
        kwmp::Bytes value;
    };

    KwmpDevice();
    ~KwmpDevice() override;

    bool start(const std::string& address = "127.0.0.1", uint16_t port = 0);
    // Also takes SCT connections on a UDP port of its own (the transport's engine must be running).
    bool startSct(const std::string& address = "127.0.0.1", uint16_t port = 0);
    uint16_t sctPort() const { return mSctPort; }
    void stop();
    // Closes every SCT connection (the TCP ones close with dropConnections).
    void dropSct();

    void setScript(const Script& script);
    std::vector<Login> logins() const;
    std::vector<Command> commands() const;
    // Waits (real time, bounded) until a command of the type came in; true when it did.
    bool waitCommand(uint16_t type, int ms = 5000) const;
    int loggedIn() const;
    // What went out to the clients after their login, in order: the frames' bytes and key flags, the audio.
    std::vector<kwmp::Bytes> videoSent() const;
    std::vector<int> keysSent() const;
    std::vector<kwmp::Bytes> audioSent() const;
    // Sends TLV 1228 with the code to every logged-in client.
    void dropChannel(uint32_t code);

    static kwmp::Bytes deviceInfo();   // 72 bytes
    static kwmp::Bytes streamFormat(); // 40 bytes
    static kwmp::Bytes fileContent(const std::string& name, size_t size = 20000);
    static constexpr uint32_t kAudioCodec = 0x15;
    static constexpr uint16_t kTalkAnswerCode = 0;

protected:
    // Connections are TCP sockets (>= 0) or SCT connections (the negated SCT id).
    void onBytes(int conn, kwmp::Bytes& pending) override;
    void onClosed(int conn) override;

private:
    struct Client
    {
        bool loggedIn = false;
        // Media starts only once the login answer has gone out (it may be delayed or split).
        std::chrono::steady_clock::time_point readyAt;
        bool needKey = true;
        uint32_t frames = 0;
    };
    // Sends to a client of either kind, now or after the delay. Under mMutex.
    void out(int conn, const kwmp::Bytes& bytes, int delayMs = 0);
    void sctLoop();
    void onLogin(int conn, const std::vector<kwmp::Tlv>& tlvs, const kwmp::Bytes& raw);
    void onCommand(int conn, const kwmp::Tlv& tlv);
    void sendFile(int conn, bool byTime);
    void mediaLoop();
    kwmp::Bytes videoPacket(const kwmp::Bytes& frame, bool key, uint32_t number);

    Script mScript;                  // mMutex
    std::map<int, Client> mClients;  // mMutex
    std::vector<Login> mLogins;      // mMutex
    std::vector<Command> mCommands;  // mMutex
    std::vector<kwmp::Bytes> mVideo; // mMutex
    std::vector<int> mKeys;          // mMutex
    std::vector<kwmp::Bytes> mAudio; // mMutex
    mutable std::condition_variable mChanged;
    std::thread mMedia;
    std::atomic<bool> mMediaRunning{false};
    struct SctOut
    {
        std::chrono::steady_clock::time_point due;
        int conn;
        kwmp::Bytes bytes;
    };
    std::vector<SctOut> mSctOutgoing; // mMutex
    int mSctFd = -1;
    int mSctListener = -1;
    uint16_t mSctPort = 0;
    std::thread mSct;
    std::atomic<bool> mSctRunning{false};
    std::atomic<bool> mSctDrop{false};
    int mWidth = 320;
    int mHeight = 240;
};
} // namespace zelkpeers
