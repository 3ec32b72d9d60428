/*
 * Keeps network facts for other threads to read and finds the external address by asking a Rask
 * server over UDP. A request opens the socket on first use, sends at once and arms a timer that
 * repeats the question until an accepted answer arrives or the budget is spent. Socket and timer
 * belong to the event-loop thread; the address texts are guarded by mLock and the flags are
 * atomic. The name server is separate: one text for the whole process under its own lock.
 */
#include "NetEnvironment.h"

#include "ZelkService.h"
#include "ZelkSettings.h"
#include "futils.h"

#include "p2p/foundation/Log.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <mutex>

namespace tarvik
{
namespace
{
constexpr const char* kTag = "NetEnvironment";
constexpr uint16_t kExtIpRequest = 0x1019;
constexpr uint16_t kExtIpAnswer = 0x101A;
constexpr size_t kExtIpAt = 8;
constexpr size_t kExtIpSize = 16;
constexpr int64_t kRequestPeriodUs = 2000000;
constexpr int32_t kRequestBudgetMs = 10000;

std::mutex& nameserverLock()
{
    static std::mutex m;
    return m;
}

// Callers must hold nameserverLock, which guards both the text and the flag. The default is loaded
// once, on first use, so it cannot overwrite a name server set later. The 16 bytes fit the longest
// dotted address, 15 characters and a terminator.
char* nameserverText()
{
    static char text[16] = {};
    static bool initialised = false;
    if (!initialised)
    {
        copyTextField(text, sizeof(text), ZelkSettings::defaultNameserver().string());
        initialised = true;
    }
    return text;
}
} // namespace

NetEnvironment::NetEnvironment(ZelkService* service, uint32_t id) : mService(service), mId(id)
{
}

NetEnvironment::~NetEnvironment() = default;

int NetEnvironment::start()
{
    mStarted = true;
    return 0;
}

int NetEnvironment::stop()
{
    // Only the first stop after a start does the work. The scheduler holds a raw pointer to this
    // object and the destructor cancels nothing, so stop has to come before destruction.
    if (!mStarted.exchange(false))
        return 0;
    if (mTimer)
        mService->envir()->scheduler().unscheduleDelayedTask(mTimer);
    closeSocket();
    return 0;
}

void NetEnvironment::setLocalIP(const char* text)
{
    Mutex::Autolock lock(mLock);
    if (isDottedIPv4(text))
    {
        copyTextField(mLocalIP, sizeof(mLocalIP), text);
        mHaveLocalIP = true;
    }
    else
        mHaveLocalIP = false;
}

int NetEnvironment::getLocalIP(char* buffer, int length) const
{
    Mutex::Autolock lock(mLock);
    if (!mHaveLocalIP || buffer == nullptr || length <= 0)
        return -1;
    copyTextField(buffer, size_t(length), mLocalIP, sizeof(mLocalIP));
    return 0;
}

int NetEnvironment::getExtIP(char* buffer, int length) const
{
    Mutex::Autolock lock(mLock);
    if (!mExtIPReceived || buffer == nullptr || length <= 0)
        return -1;
    copyTextField(buffer, size_t(length), mExtIP, sizeof(mExtIP));
    return 0;
}

int NetEnvironment::setNetState(int bits, int on)
{
    // Any value other than 1 clears: with state 5, bits 4 and on 0 the result is 1. The atomic
    // operations keep concurrent changes to other bits from being lost.
    if (on == 1)
        mNetState.fetch_or(bits);
    else
        mNetState.fetch_and(~bits);
    return 0;
}

void NetEnvironment::setNameserver(const char* text)
{
    if (!isDottedIPv4(text))
        return;
    std::lock_guard<std::mutex> guard(nameserverLock());
    copyTextField(nameserverText(), 16, text);
}

int NetEnvironment::getNameserver(char* buffer, int length)
{
    std::lock_guard<std::mutex> guard(nameserverLock());
    const char* text = nameserverText();
    // Checked again on reading because the default from the settings is stored without a check.
    if (!isDottedIPv4(text) || buffer == nullptr || length <= 0)
        return -1;
    copyTextField(buffer, size_t(length), text, 16);
    return 0;
}

int have_nameserver(char* buffer, int length)
{
    return NetEnvironment::getNameserver(buffer, length);
}

// ---- external address ------------------------------------------------------------------------------

int NetEnvironment::requestExtIP()
{
    const sp<MyUsageEnvironment>& env = mService->envir();
    if (mSocket == nullptr)
    {
        sp<Connection1> socket = new Connection1(env, mId);
        const int result = socket->openConnection(0);
        if (result < 0)
        {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, openConnection: %d", int(mId), result);
            return -1;
        }
        mSocket = socket;
        env->scheduler().setBackgroundHandling(mSocket->fInputSocketNum(), SOCKET_READABLE, &incomingHandler,
                                               this);
    }
    // From here getExtIP returns -1 until a new answer is accepted, even if an earlier address was
    // known.
    mExtIPReceived = false;
    mRemainingMs = kRequestBudgetMs;
    sendRequest();
    if (mTimer)
        env->scheduler().unscheduleDelayedTask(mTimer);
    mTimer = env->scheduler().scheduleDelayedTask(kRequestPeriodUs, &requestTimerHandler, this);
    return 0;
}

int NetEnvironment::networkChanged()
{
    if (mTimer)
        mService->envir()->scheduler().unscheduleDelayedTask(mTimer);
    // Dropping the socket makes requestExtIP open a fresh one instead of reusing the one from
    // before the change.
    closeSocket();
    return requestExtIP();
}

void NetEnvironment::sendRequest()
{
    char server[16];
    if (mSocket == nullptr || mService->getOneOfRask(server, sizeof(server)) != 0)
        return;
    zelk_create_srandom(unsigned(time(nullptr)));
    // Both numbers go out low byte first: 0x1019 as 19 10, and a random remainder of 5 gives
    // 0x6005, sent as 05 60 00 00.
    const uint32_t word = 0x6000u + uint32_t(zelk_create_random() % 128);
    const uint8_t request[8] = {
        uint8_t(kExtIpRequest), uint8_t(kExtIpRequest >> 8), 4, 0, uint8_t(word), uint8_t(word >> 8),
        uint8_t(word >> 16),    uint8_t(word >> 24)};
    mSocket->writeData(server, ZelkSettings::raskUdpPort(), request, sizeof(request), 0);
}

void NetEnvironment::requestTimerHandler(void* data)
{
    static_cast<NetEnvironment*>(data)->onTimer();
}

void NetEnvironment::onTimer()
{
    // The token has just fired, so it is forgotten before anything could try to cancel it.
    mTimer = nullptr;
    if (mRemainingMs <= 0 || mExtIPReceived)
        return;
    sendRequest();
    // This step must match kRequestPeriodUs. From 10000 the timer sends at 2, 4, 6, 8 and 10
    // seconds, six requests with the immediate one; at 12 seconds the budget is 0 and the chain
    // ends.
    mRemainingMs -= 2000;
    mTimer = mService->envir()->scheduler().scheduleDelayedTask(kRequestPeriodUs, &requestTimerHandler, this);
}

void NetEnvironment::incomingHandler(void* data, int)
{
    static_cast<NetEnvironment*>(data)->onIncoming();
}

void NetEnvironment::onIncoming()
{
    if (mSocket == nullptr)
        return;
    uint8_t buffer[128];
    sockaddr_in from{};
    const int n = mSocket->readData(buffer, sizeof(buffer), from, 0);
    if (n < 0)
    {
        // A failed read ends the whole attempt; the next requestExtIP opens a new socket.
        if (mTimer)
            mService->envir()->scheduler().unscheduleDelayedTask(mTimer);
        closeSocket();
        return;
    }
    // Only a whole answer from the Rask server that was asked counts; its address text must be one.
    if (n < int(kExtIpAt + kExtIpSize) || (buffer[0] | buffer[1] << 8) != kExtIpAnswer || mExtIPReceived)
        return;
    char server[16];
    char source[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, source, sizeof(source));
    if (mService->getOneOfRask(server, sizeof(server)) != 0 || std::strcmp(server, source) != 0 ||
        ntohs(from.sin_port) != ZelkSettings::raskUdpPort())
        return;
    // One byte more than the field, which may fill all 16 bytes without a terminator.
    char text[kExtIpSize + 1];
    copyTextField(text, sizeof(text), reinterpret_cast<const char*>(buffer + kExtIpAt), kExtIpSize);
    if (!isDottedIPv4(text))
        return;
    {
        Mutex::Autolock lock(mLock);
        copyTextField(mExtIP, sizeof(mExtIP), text);
    }
    // Raised only after the text is stored, so a reader that sees the flag finds the new address.
    mExtIPReceived = true;
    if (mTimer)
        mService->envir()->scheduler().unscheduleDelayedTask(mTimer);
}

void NetEnvironment::closeSocket()
{
    if (mSocket == nullptr)
        return;
    mSocket->disconnect();
    mSocket.clear();
}
} // namespace tarvik
