/*
 * Broadcasts a short UDP request at intervals during a run and gathers the devices that answer in
 * a map by GID. start opens the socket, registers incomingHandler and begins the first run; tick
 * repeats the broadcast until the run's time is used up. onIncoming turns each valid answer into a
 * fresh LanDevice, stores it through keepFound and tells the listener. inLan and doTask look in
 * the map and, on a miss, broadcast a request naming the one GID. Searching needs start first,
 * since without a socket nothing is sent.
 */
#include "SearchHandler.h"

#include "ZelkService.h"
#include "ZelkSettings.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>

namespace tarvik
{
namespace
{
const char* const kTag = "SearchHandler";
} // namespace

SearchHandler::SearchHandler(ZelkService* service)
    : SearchHandler(service != nullptr ? service->envir() : sp<MyUsageEnvironment>(), service)
{
}

SearchHandler::SearchHandler(const sp<MyUsageEnvironment>& env, ZelkService* service)
    : IParser(128), mService(service), mEnv(env)
{
}

SearchHandler::~SearchHandler()
{
    // The scheduled tick carries a raw pointer to this object, which would dangle if it fired
    // after destruction.
    if (mTick != nullptr && mEnv != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mTick);
    if (mSocket != nullptr)
        mSocket->disconnect();
}

bool SearchHandler::keepFound(KeyedVector<String8, sp<LanDevice>>& found, const String8& gid,
                              const sp<LanDevice>& device)
{
    if (found.size() >= kMaxFoundDevices && found.indexOfKey(gid) < 0)
        return false;
    // A device that answers several times in a run keeps one entry, holding its latest record.
    found.replaceValueFor(gid, device);
    return true;
}

// The 36 bytes are a 4-byte header, 07 A0 20 00, and a 32-byte GID field. The field is not cleared
// here, so callers pass a zeroed buffer; otherwise old bytes would follow a short GID or stand in
// for a missing one.
int SearchHandler::packetp(uint8_t* buffer, int length, const char* gid)
{
    if (buffer == nullptr || length < kRequestSize)
        return -1;
    buffer[0] = uint8_t(kRequestType);
    buffer[1] = uint8_t(kRequestType >> 8);
    buffer[2] = 32;
    buffer[3] = 0;
    if (gid != nullptr && gid[0] != '\0')
        std::memcpy(buffer + 4, gid, strnlen(gid, 32));
    return kRequestSize;
}

bool SearchHandler::parseAnswer(const uint8_t* data, int length, char* gid, uint16_t* udtPort,
                                uint16_t* tcpPort)
{
    // The length field leaves out the 4 header bytes, hence 68 for the 72-byte answer. A longer
    // datagram passes if the field still says 68. The outputs are written only on success.
    if (data == nullptr || length < kAnswerSize || U16LE_AT(data) != kAnswerType || U16LE_AT(data + 2) != 68)
        return false;
    // The GID field need not end in a zero: at most its 32 characters are taken.
    const size_t n = strnlen(reinterpret_cast<const char*>(data + 4), 32);
    if (n == 0)
        return false;
    std::memcpy(gid, data + 4, n);
    gid[n] = '\0';
    *udtPort = U16LE_AT(data + 36);
    *tcpPort = U16LE_AT(data + 38);
    return true;
}

// Returns 0 when started, 1 when it already was, and -2 when the socket could not be opened.
int SearchHandler::start()
{
    {
        if (started())
            return 1;
        // The service lock is never taken under this one: the id is fetched first.
        const uint32_t id = mService != nullptr ? mService->getId() : 0;
        AutoMutex lock(mLock);
        // Tested again because the lock was not held while the id was fetched.
        if (mStarted)
            return 1;
        mId = id;
        sp<Connection1> socket = new Connection1(mEnv, mId);
        if (socket->openConnection(0) < 0)
            return -2;
        const int on = 1;
        // Without SO_BROADCAST the system refuses to send to a broadcast address.
        setsockopt(socket->fInputSocketNum(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        mEnv->scheduler().setBackgroundHandling(socket->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION,
                                                &incomingHandler, this);
        mSocket = socket;
        mStarted = true;
    }
    // Called after the lock's scope has ended, because searchInLan takes mLock itself.
    searchInLan(0);
    return 0;
}

int SearchHandler::stop()
{
    AutoMutex lock(mLock);
    if (mSocket != nullptr)
    {
        mSocket->disconnect();
        // A tick still scheduled is harmless to the stopped state: it finds no socket and ends
        // without scheduling another.
        mSocket.clear();
    }
    mFound.clear();
    mStarted = false;
    return 0;
}

int SearchHandler::searchInLan(int post)
{
    {
        AutoMutex lock(mLock);
        if (mSocket == nullptr)
            return -1;
        if (mDropped > 0)
            __android_log_print(ANDROID_LOG_WARN, kTag, "the run before dropped answers of %zu devices",
                                mDropped);
        mFound.clear();
        mDropped = 0;
        mLastSearchUs = ALooper::GetNowUs();
        // 2000000 in steps of 250000 gives eight broadcasts, from 0 to 1.75 s; the ninth tick
        // finds nothing left and ends the run. Calling this during a run grants the full time
        // again.
        mLeftUs = int32_t(kRunUs);
    }
    // With post 1 the first tick runs on the event loop; otherwise it runs on the calling thread,
    // which must then be the event-loop thread because tick uses mTick.
    if (post == 1)
        mEnv->triggerTask_l(&tickHandler, this);
    else
        tick();
    return 0;
}

void SearchHandler::tickHandler(void* data)
{
    auto* self = static_cast<SearchHandler*>(data);
    self->mTick = nullptr;
    self->tick();
}

void SearchHandler::tick()
{
    uint8_t packet[kRequestSize] = {};
    packetp(packet, sizeof packet, nullptr);
    {
        AutoMutex lock(mLock);
        if (mLeftUs <= 0 || mSocket == nullptr)
            return;
        broadcast_l(packet, sizeof packet);
        // Time is used up even when the broadcast failed, so a run ends on a network that refuses
        // every request.
        mLeftUs -= int32_t(kTickUs);
    }
    // A direct call from searchInLan can find the previous run's tick still scheduled. Removing it
    // keeps one chain of ticks instead of two broadcasting side by side.
    if (mTick != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mTick);
    mTick = mEnv->scheduler().scheduleDelayedTask(kTickUs, &tickHandler, this);
}

// The caller holds mLock, as tick and doSearch do.
int SearchHandler::broadcast_l(const uint8_t* packet, int length)
{
    if (mSocket == nullptr)
        return -2;
    // A request that could not be sent is a failure, not a search under way.
    const int sent = mSocket->writeData(ZelkSettings::lanBroadcastAddr().c_str(),
                                        ZelkSettings::lanSearchPort(), packet, length, 0);
    return sent == length ? 0 : -1;
}

// Uses the broadcast address although it names one GID, and leaves mLeftUs alone, so it works
// outside a run as well. The answer arrives later through onIncoming.
int SearchHandler::doSearch(const char* gid)
{
    uint8_t packet[kRequestSize] = {};
    packetp(packet, sizeof packet, gid);
    AutoMutex lock(mLock);
    return broadcast_l(packet, sizeof packet);
}

bool SearchHandler::inLan(const sp<ZelkDevice>& device)
{
    if (device == nullptr)
        return false;
    {
        AutoMutex lock(mLock);
        if (!mStarted)
            return false;
        const ssize_t i = mFound.indexOfKey(String8(device->getGid()));
        if (i >= 0)
        {
            device->setLanDevice(true, mFound.valueAt(size_t(i)));
            return true;
        }
    }
    // A miss does not wait for the answer: this call returns false, and a later one can return
    // true once the device has answered.
    doSearch(device->getGid());
    return false;
}

// Returns 0 whether the device was found, asked for or could not be asked, so the result does not
// tell if it is on the LAN.
int SearchHandler::doTask(const sp<DeviceTask>& task)
{
    if (task == nullptr || task->getZelkDevice() == nullptr)
        return 0;
    const sp<ZelkDevice>& device = task->getZelkDevice();
    {
        AutoMutex lock(mLock);
        const ssize_t i = mFound.indexOfKey(String8(device->getGid()));
        if (i >= 0)
        {
            device->setLanDevice(true, mFound.valueAt(size_t(i)));
            return 0;
        }
    }
    doSearch(device->getGid());
    return 0;
}

void SearchHandler::removeInList(const char* gid)
{
    if (gid == nullptr || std::strlen(gid) < 2)
        return;
    AutoMutex lock(mLock);
    // The device returns to the list with its next answer.
    mFound.removeItem(String8(gid));
}

// Replays the devices found so far, so a listener set in mid-run misses none. Setting and
// replaying under one lock lets no answer slip between them. The callbacks run with mLock held, so
// a listener must not call back into methods that take it.
void SearchHandler::setListener(LanSearchListener* listener)
{
    AutoMutex lock(mLock);
    mListener = listener;
    if (listener != nullptr)
        for (size_t i = 0; i < mFound.size(); ++i)
            listener->onSearched2(mFound.keyAt(i).c_str(), mFound.valueAt(i));
}

// Removes nothing: the found list is only read out to the given listener, also under mLock.
void SearchHandler::popDevices(LanSearchListener* listener)
{
    if (listener == nullptr)
        return;
    AutoMutex lock(mLock);
    for (size_t i = 0; i < mFound.size(); ++i)
        listener->onSearched(mFound.keyAt(i).c_str(), mFound.valueAt(i));
}

int64_t SearchHandler::getLastSearchTime() const
{
    AutoMutex lock(mLock);
    return mLastSearchUs;
}

// In microseconds, falling by 250000 at each broadcast. It reaches 0 with the last broadcast,
// while answers to that one may still arrive.
int32_t SearchHandler::getSearchedLeftTime() const
{
    AutoMutex lock(mLock);
    return mLeftUs;
}

bool SearchHandler::started() const
{
    AutoMutex lock(mLock);
    return mStarted;
}

size_t SearchHandler::foundCount() const
{
    AutoMutex lock(mLock);
    return mFound.size();
}

size_t SearchHandler::droppedCount() const
{
    AutoMutex lock(mLock);
    return mDropped;
}

void SearchHandler::incomingHandler(void* data, int)
{
    static_cast<SearchHandler*>(data)->onIncoming();
}

void SearchHandler::onIncoming()
{
    // The local reference keeps the socket object alive during the read, which runs without the
    // lock, even if stop clears mSocket meanwhile.
    sp<Connection1> socket;
    {
        AutoMutex lock(mLock);
        socket = mSocket;
    }
    if (socket == nullptr)
        return;
    sockaddr_in from{};
    resetDataBuffer();
    const int n = socket->readData(getBuffer(), int(getBufferSize()), from, 0);
    // A failed read ends the search and lets start open a new socket. The devices already found
    // stay listed.
    if (n < 0)
    {
        AutoMutex lock(mLock);
        mStarted = false;
        if (mSocket != nullptr)
        {
            mSocket->disconnect();
            mSocket.clear();
        }
        return;
    }
    char gid[33];
    uint16_t udtPort = 0, tcpPort = 0;
    if (n == 0 || !parseAnswer(getBuffer(), n, gid, &udtPort, &tcpPort))
        return;
    char address[INET_ADDRSTRLEN] = {};
    // The address is taken from the datagram's sender; the answer itself supplies only the GID and
    // the ports.
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    // A record handed out before (to a device, and through it to a data channel on its own looper) is
    // never changed: a new answer gets a new record, which the device takes at its next LAN check.
    sp<LanDevice> device = new LanDevice;
    device->setParams(address, udtPort, tcpPort);
    AutoMutex lock(mLock);
    if (!keepFound(mFound, String8(gid), device))
    {
        // Only the first drop of a run is logged here; the total is logged when the next run
        // begins.
        if (mDropped++ == 0)
            __android_log_print(ANDROID_LOG_WARN, kTag,
                                "a run keeps at most %zu devices; answers of further ones are dropped",
                                kMaxFoundDevices);
        return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "found %s at %s", gid, address);
    if (mListener != nullptr)
        mListener->onSearched2(gid, device);
}
} // namespace tarvik
