/*
 * Configures, starts and stops one channel, sends its packets, runs its read loop and dispatches
 * its looper messages. Metadata comes first, then start(), which needs a started service; both
 * mostly set fields under the channel mutex and leave the work to posted messages.
 * onMessageReceived takes these on the looper and runs its steps with the mutex held, except for
 * the read turn and proxy functions. A read turn moves bytes from the connection into the DS
 * parser, which hands payloads back through onDSData, or straight into the dispatcher mIOCtrl. One
 * unfinished write is kept as a remainder and holds back later ones.
 */
#include "DataChannel.h"

#include "p2p/foundation/Log.h"
#include "p2p/service/ConnChannelDS.h"
#include "p2p/service/ConnChannelFWD.h"
#include "p2p/service/ConnChannelPeer.h"
#include "p2p/service/DataChannelIOCtrl.h"
#include "p2p/service/KWMPParser.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tarvik
{
static const char* const kTag = "DataChannel";

namespace
{
constexpr uint32_t kLiveBufferBytes = 1024 * 1024;
constexpr uint32_t kSmallBufferBytes = 64 * 1024;
// Writes run with the channel mutex held, so a larger value would also let a slow connection hold
// up other callers and looper steps for longer.
constexpr int kWriteTimeoutMs = 100;
constexpr int64_t kRemainderRetryUs = 20000;
// Used twice in a read turn, for the wait and then for the read itself.
constexpr int kReadWaitMs = 200;
constexpr int64_t kStopWaitNs = 2000000000LL;

// The field is one byte longer than the text it may hold, so the zero fill always leaves a
// terminator. With the 17-byte password field and a length of 20, 16 bytes are copied. A null text
// or a length of 0 or less leaves the field empty.
void copyField(char* field, size_t fieldBytes, const char* text, int length)
{
    std::memset(field, 0, fieldBytes);
    if (text == nullptr || length <= 0)
        return;
    std::memcpy(field, text, std::min<size_t>(size_t(length), fieldBytes - 1));
}

// Looks at no more than limit + 1 bytes, so text without a terminator cannot lead it further. With
// a limit of 127, a text of 127 characters gives 127 and any longer one gives 128, which the
// caller refuses as too long.
size_t boundedLength(const char* text, size_t limit)
{
    if (text == nullptr)
        return 0;
    const void* end = std::memchr(text, 0, limit + 1);
    return end != nullptr ? size_t(static_cast<const char*>(end) - text) : limit + 1;
}
} // namespace

sp<DataChannel> DataChannel::Create(const sp<ZelkService>& service, unsigned int id)
{
    sp<DataChannel> channel = new DataChannel(service, id);
    // The reflector takes a pointer to the channel, so it is made only once an sp owns the
    // channel. Messages can be addressed to the channel only after registerHandler has given
    // mHandlerId.
    channel->mReflector = new AHandlerReflector<DataChannel>(channel.get());
    channel->mLooper = new ALooper;
    channel->mLooper->setName("ZelkDChannel");
    channel->mLooper->start();
    channel->mHandlerId = channel->mLooper->registerHandler(channel->mReflector);
    return channel;
}

DataChannel::DataChannel(const sp<ZelkService>& service, unsigned int id) : mService(service), mId(id)
{
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, ctor", int(mId));
    mPeer = new ConnChannelPeer(this, mId);
}

DataChannel::~DataChannel()
{
    {
        Mutex::Autolock lock(mLock);
        // Must come before the strategies are cleared, because the stop steps still call into
        // them.
        onStopSteps();
        mPeer.clear();
        mFwd.clear();
        mDS.clear();
    }
    if (mLooper != nullptr)
    {
        // Done with the mutex released, so that a looper step needing it is not blocked by the
        // thread that ends the looper.
        mLooper->unregisterHandler(mHandlerId);
        mLooper->stop();
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, dtor, exit", int(mId));
}

// ---- configuration ------------------------------------------------------------------------------------

int DataChannel::setSpecifiedMode(int mode)
{
    Mutex::Autolock lock(mLock);
    if (mStarted)
        return -1;
    __android_log_print(ANDROID_LOG_ERROR, kTag, "id:%d :setSpecifiedMode mode = %d", int(mId), mode);
    // storeParams sets this back to 0 and setMetaData2 then sets it to 16, so a mode chosen here
    // lasts only when it is set after the metadata.
    mSpecifiedMode = mode;
    return 0;
}

int DataChannel::setReconnectable(bool on)
{
    Mutex::Autolock lock(mLock);
    if (mStarted)
        return -1;
    // Metadata with a stream type of 2 or more turns this off again, and mModeChangeable with it.
    mReconnectable = on;
    return 0;
}

int DataChannel::setModeChangeable(bool on)
{
    Mutex::Autolock lock(mLock);
    if (mStarted)
        return -1;
    mModeChangeable = on;
    return 0;
}

int DataChannel::setAuthMode(int mode)
{
    Mutex::Autolock lock(mLock);
    if (mStarted)
        return -1;
    // Only mode 0 skips the device login; any other value asks for it.
    mNoDeviceLogin = mode == 0;
    return 0;
}

int DataChannel::setDataChannelListener(OnDataChannelListener* listener)
{
    Mutex::Autolock lock(mLock);
    // The looper parses into the dispatcher and calls the listener while the channel runs: swapping
    // either under it would free what it is using.
    if (mStarted || listener == nullptr)
        return -1;
    mListener = listener;
    mIOCtrl = new DataChannelIOCtrl(listener, mId, this);
    // Before metadata is stored the stream type is 0 and the new dispatcher gets 1 MiB;
    // storeParams sizes it again once the real type is known, so the two calls may come in either
    // order.
    sizeParserBuffer();
    return 0;
}

int DataChannel::detachListener()
{
    // Every callback runs with the channel mutex held: once it is ours, none is running.
    Mutex::Autolock lock(mLock);
    if (mStarted)
        return -1;
    mListener = nullptr;
    // The dispatcher was built with the same listener pointer, so it must go together with it.
    mIOCtrl.clear();
    return 0;
}

void DataChannel::sizeParserBuffer()
{
    // Stream type 3 takes 64 KiB, every other 1 MiB; the buffer is made anew only when its size changes.
    const uint32_t bytes = mStreamType == 3 ? kSmallBufferBytes : kLiveBufferBytes;
    if (mIOCtrl != nullptr && mIOCtrl->getBufferSize() != bytes)
        mIOCtrl->setDataBuffer(bytes);
}

// Shared by both metadata calls. It checks neither the GID nor whether the channel is started: the
// callers do that first, with the mutex held.
void DataChannel::storeParams(const char* gid, int gidLength, const char* user, int userLength,
                              const char* password, int passwordLength, int channel, int streamType,
                              int dataType)
{
    std::memset(mDeviceInfo, 0, sizeof mDeviceInfo);
    copyField(mGid, sizeof mGid, gid, gidLength);
    copyField(mUser, sizeof mUser, user, userLength);
    if (password != nullptr && passwordLength > 16)
        __android_log_print(ANDROID_LOG_WARN, kTag,
                            "id: %d, setMetaData, the password is longer than 16 bytes and is cut to 16",
                            int(mId));
    copyField(mPassword, sizeof mPassword, password, passwordLength);
    // A channel number outside 0 to 63 is not refused but becomes 0, so 64 addresses channel 0.
    mChannelNo = channel >= 0 && channel <= 63 ? channel : 0;
    mDataType = dataType;
    // The argument carries two values: the low 16 bits are the stream type, and an upper half of 1
    // turns on raw mode. For example, 0x00010003 gives type 3 with raw mode. Any other upper half
    // leaves mRawMode as it was.
    mStreamType = streamType & 0xFFFF;
    if (((uint32_t(streamType) >> 16) & 0xFFFF) == 1)
        mRawMode = true;
    // Has to follow the assignment of mStreamType, from which the size is chosen.
    sizeParserBuffer();
    if (mStreamType >= 2)
    {
        mReconnectable = false;
        mModeChangeable = false;
    }
    mMetaDataSet = true;
    mDeviceInfoValid = false;
    mSpecifiedMode = 0;
}

int DataChannel::setMetaData(const char* gid, int gidLength, const char* user, int userLength,
                             const char* password, int passwordLength, int channel, int streamType,
                             int dataType)
{
    Mutex::Autolock lock(mLock);
    // Metadata already set is not overwritten. stop() on a started channel clears the flag, after
    // which new metadata is accepted.
    if (mStarted || mMetaDataSet)
        return 1;
    // A zero byte inside the given length makes the GID shorter than said; nothing past the length is read.
    if (gid == nullptr || gidLength < 6 || gidLength > 32 ||
        std::memchr(gid, 0, size_t(gidLength)) != nullptr)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, setMetaData, gid(%.32s) invalid", int(mId),
                            gid != nullptr ? gid : "");
        mMetaDataSet = false;
        return -1;
    }
    storeParams(gid, gidLength, user, userLength, password, passwordLength, channel, streamType, dataType);
    return 0;
}

int DataChannel::setMetaData2(const char* address, unsigned short port, const char* user, int userLength,
                              const char* password, int passwordLength, int channel, int streamType,
                              int dataType)
{
    Mutex::Autolock lock(mLock);
    if (mStarted || mMetaDataSet)
        return 1;
    if (address == nullptr || boundedLength(address, 127) < 6 || boundedLength(address, 127) > 127 ||
        port == 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, setMetaData2, addr(%.127s:%d) invalid",
                            int(mId), address != nullptr ? address : "", int(port));
        return -1;
    }
    // No GID is known on this path, so "0" stands in its place. It is shorter than the minimum of
    // 6, which setMetaData checks and storeParams does not.
    storeParams("0", 1, user, userLength, password, passwordLength, channel, streamType, dataType);
    mDevice = ZelkDevice::Create("0");
    if (mDevice != nullptr)
    {
        // The address and port are given to the device object as a TCP result for mode 16, the
        // same mode that is specified below.
        mDevice->setTCPPreConnectRs(16, address, port);
        mDevice->setNextFlow(7);
    }
    // Must come after storeParams, which resets the specified mode to 0.
    mSpecifiedMode = 16;
    return 0;
}

// ---- life cycle --------------------------------------------------------------------------------------

int DataChannel::start()
{
    Mutex::Autolock lock(mLock);
    if (!mMetaDataSet)
        return -1;
    if (mService == nullptr || !mService->started())
        return -2;
    if (!mStarted)
    {
        // Set here and not on the looper, so the configuration calls refuse changes from this
        // moment on. sendData still returns -1 until there is a connection. A second start() finds
        // the flag set, posts nothing and returns 0.
        mStarted = true;
        mDeviceDropped = false;
        mRestartedThroughService = false;
        post(kWhatStart);
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, start, re: %d, mc: %d", int(mId),
                            int(mReconnectable), int(mModeChangeable));
    }
    return 0;
}

int DataChannel::stop()
{
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, stop(%d)", int(mId), int(mStarted.load()));
    Mutex::Autolock lock(mLock);
    if (!mStarted)
        return 0;
    // Metadata must be given again before the next start(), and reStart() refuses from here on.
    mMetaDataSet = false;
    // On the looper's own thread (a listener that stops its channel) nobody else would run the steps.
    if (mLooperThreadId.load() == androidGetThreadId())
    {
        // The mutex is recursive, so this also works inside a callback that already runs under it.
        // Waiting here would only use up the whole 2 s, as this thread is the one that would have
        // to handle the message.
        onStopSteps();
        return 0;
    }
    post(kWhatStop);
    // The bound is real time: tests may hold the library's clock still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kStopWaitNs);
    // waitRelative gives up the mutex while it waits, which lets the looper take it and run the
    // stop steps. The flag is tested again after each wakeup, and the time left is worked out from
    // the fixed deadline, so early wakeups cannot stretch the 2 s.
    while (mStarted)
    {
        const int64_t leftNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (leftNs <= 0)
            break;
        mStopCondition.waitRelative(mLock, leftNs);
    }
    if (mStarted)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, go onStop", int(mId));
        onStopSteps();
    }
    return 0;
}

int DataChannel::reStart()
{
    Mutex::Autolock lock(mLock);
    if (!mStarted || !mMetaDataSet)
        return -1;
    post(kWhatPreRestart);
    return 0;
}

// Called with the mutex held, from the looper, from stop() or from the destructor. A repeated call
// does nothing, since the first one clears mStarted.
void DataChannel::onStopSteps()
{
    if (!mStarted)
        return;
    if (mService != nullptr && mDevice != nullptr)
        mService->disconnecting(mDevice);
    stopAllConnecting();
    // Cleared last: isStarted() reads it without the mutex and so turns false only after the
    // strategies were told to stop.
    mStarted = false;
}

void DataChannel::stopAllConnecting()
{
    stopFlowP2P(true);
    stopFlowFwd(true);
    if (mDS != nullptr)
        mDS->stopChnConnecting();
    closeCurrentConnection();
    mConnected = false;
    // A read turn that is waiting without the mutex finds this false when it takes the mutex
    // again, and ends without posting another.
    mReading = false;
}

void DataChannel::closeCurrentConnection()
{
    if (mConnection == nullptr)
        return;
    // The local sp keeps the connection alive after the member is cleared, until it has been
    // handed over for closing.
    sp<Connection> connection = mConnection;
    mConnection.clear();
    // The remainder is the tail of a packet begun on this connection. Kept, it would start the
    // next connection in the middle of a packet and make writeLocked refuse everything else.
    mRemainder.clear();
    // The strategy that opened it may still hold it; it closes once, on the event loop.
    IConnChannel::closeOnEventLoop(mService, connection);
}

// ---- queries -----------------------------------------------------------------------------------------

sp<DataChannelIOCtrl> DataChannel::getIOCtrl()
{
    Mutex::Autolock lock(mLock);
    return mIOCtrl;
}

int DataChannel::getPlayBackStreamType()
{
    // The sp returned keeps the dispatcher alive for this call even if the listener is detached
    // meanwhile.
    sp<DataChannelIOCtrl> ioctrl = getIOCtrl();
    return ioctrl != nullptr ? ioctrl->getPlayBackStreamType() : 0;
}

int DataChannel::getDeviceInfo(void* out72)
{
    Mutex::Autolock lock(mLock);
    // The caller's buffer must hold 72 bytes. New metadata clears the valid flag, so information
    // from an earlier device is not returned for the next one.
    if (!mDeviceInfoValid || out72 == nullptr)
        return -1;
    std::memcpy(out72, mDeviceInfo, sizeof mDeviceInfo);
    return 0;
}

sp<ZelkDevice> DataChannel::getDevice()
{
    Mutex::Autolock lock(mLock);
    return mDevice;
}

// ---- sending -----------------------------------------------------------------------------------------

int DataChannel::sendData(const unsigned char* data, unsigned int length)
{
    Mutex::Autolock lock(mLock);
    if (!mStarted || data == nullptr || length == 0)
        return -1;
    return writeLocked(data, length);
}

int DataChannel::writeLocked(const unsigned char* data, unsigned int length)
{
    // While a remainder is pending nothing else may be written, or the new bytes would land inside
    // the packet that is half sent.
    if (mConnection == nullptr || mRemainder != nullptr)
        return -1;
    const int written = mConnection->writeData(data, int(length), kWriteTimeoutMs);
    if (written <= 0)
        return -1;
    // A partial write counts as success for the caller. Of 1000 bytes with 600 written, 400 are
    // copied, because the caller's memory need not outlast this call, and onSendRemainder tries
    // them 20 ms later.
    if (unsigned(written) < length)
    {
        mRemainder = ABuffer::CreateAsCopy(data + written, length - unsigned(written));
        post(kWhatSendRemainder, kRemainderRetryUs);
    }
    return 0;
}

void DataChannel::onSendRemainder()
{
    if (!mStarted || !mConnected || mRemainder == nullptr || mConnection == nullptr)
        return;
    const int written = mConnection->writeData(mRemainder->data(), int(mRemainder->size()), kWriteTimeoutMs);
    if (written <= 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, write failure", int(mId));
        // The same bytes are tried again after 20 ms. These retries end when
        // closeCurrentConnection clears the remainder.
        post(kWhatSendRemainder, kRemainderRetryUs);
        return;
    }
    if (size_t(written) < mRemainder->size())
    {
        // data() already starts at the current offset, so the written bytes are added to it. With
        // 400 bytes left and 150 written, the range becomes offset 150, size 250.
        mRemainder->setRange(mRemainder->offset() + size_t(written), mRemainder->size() - size_t(written));
        post(kWhatSendRemainder, kRemainderRetryUs);
        return;
    }
    mRemainder.clear();
}

int DataChannel::sendData2(unsigned short type, const unsigned char* value, unsigned short length)
{
    sp<ABuffer> packet;
    // A null value sends the type with an empty body, whatever length was passed.
    packetKWMP(&packet, 0, type, value, value != nullptr ? length : 0);
    return sendDsData(packet);
}

int DataChannel::sendAliveReq()
{
    // The channel number fits one byte, as storeParams keeps it within 0 to 63.
    uint8_t value[4] = {uint8_t(mChannelNo), 0, 0, 0};
    return sendData2(49, value, sizeof value);
}

int DataChannel::sendDsData(sp<ABuffer>& packet)
{
    if (packet == nullptr)
        return -1;
    if (mCurrentMode.load() != 1024)
        return sendData(packet->data(), unsigned(packet->size()));
    // A DS server takes whole device packets wrapped in one bare TLV, whose length field has 16 bits.
    if (packet->size() > 0xFFFF)
        return -1;
    // The wrapper is the type 263 and the packet length, both little-endian. A packet of 300 bytes
    // goes out as 07 01 2C 01 followed by its 300 bytes, 304 in all.
    std::vector<uint8_t> wrapped(packet->size() + 4);
    wrapped[0] = uint8_t(263 & 0xFF);
    wrapped[1] = uint8_t(263 >> 8);
    wrapped[2] = uint8_t(packet->size() & 0xFF);
    wrapped[3] = uint8_t(packet->size() >> 8);
    std::memcpy(wrapped.data() + 4, packet->data(), packet->size());
    return sendData(wrapped.data(), unsigned(wrapped.size()));
}

void DataChannel::postProxyMessage(const sp<AMessage>& message, long long delayUs)
{
    if (message == nullptr)
        return;
    // Any target the message had is replaced, so it is handled by this channel's looper.
    message->setTarget(mHandlerId);
    message->post(delayUs);
}

void DataChannel::post(uint32_t what, int64_t delayUs)
{
    sp<AMessage> message = new AMessage(what, mHandlerId);
    message->post(delayUs);
}

void DataChannel::SetDevDisconn(bool dropped, int code)
{
    Mutex::Autolock lock(mLock);
    // Set before the message is posted, so the looper step that handles the disconnection finds it
    // in place.
    mDeviceDropped = dropped;
    sp<AMessage> message = new AMessage(kWhatDisconnected, mHandlerId);
    message->setInt32("errcode", code);
    message->post();
}

void DataChannel::onClose()
{
    Mutex::Autolock lock(mLock);
    // Only the connection ends here: the strategies and mStarted are left alone, and the channel
    // still counts as started.
    closeCurrentConnection();
    mConnected = false;
    mReading = false;
}

bool DataChannel::startBackgroundMode()
{
    Mutex::Autolock lock(mLock);
    if (!mModeChangeable || mReconnecting || mPeerFlow == 1)
        return false;
    // This only claims the peer flow and starts nothing itself. While the claim stands, a second
    // call gets false.
    mPeerFlow = 1;
    return true;
}

// ---- receiving ---------------------------------------------------------------------------------------

void DataChannel::startReading()
{
    mReading = true;
    // One read loop per connection: a loop of an earlier connection ends at its next turn.
    ++mReadGeneration;
    sp<AMessage> message = new AMessage(kWhatRead, mHandlerId);
    // A turn queued for an earlier connection carries the older number. Once the count has gone
    // from 3 to 4, a message with 3 is dropped by onRead.
    message->setInt32("generation", mReadGeneration);
    message->post();
}

// One turn of the read loop, in three parts: it copies the references under the mutex, waits and
// reads without it so that sends and stop() can go on, then takes it again to check that nothing
// changed before it parses. Each turn posts the next one, and an early return ends the loop.
void DataChannel::onRead(int32_t generation)
{
    sp<Connection> connection;
    sp<DataChannelIOCtrl> ioctrl;
    sp<ConnChannelDS> ds;
    bool dsMode;
    {
        Mutex::Autolock lock(mLock);
        if (!mReading || mConnection == nullptr || generation != mReadGeneration)
            return;
        // These copies keep the connection and the parsers alive through the part without the
        // mutex, even if the members are cleared meanwhile.
        connection = mConnection;
        ioctrl = mIOCtrl;
        dsMode = mCurrentMode.load() == 1024 && mDS != nullptr;
        ds = mDS;
    }
    int count = 0;
    const int waited = connection->waitData(kReadWaitMs);
    if (waited < 0)
        count = -1;
    else if (waited > 0)
    {
        uint8_t* buffer;
        uint32_t room;
        if (dsMode)
        {
            // Must come before getFreeSize, because it may empty the buffer and so change the free
            // room.
            buffer = ds->getReadBuffer();
            room = ds->getFreeSize();
        }
        else if (ioctrl != nullptr)
        {
            // A full buffer, or a free count beyond the buffer size, leaves no usable room, so
            // what was gathered so far is given up.
            if (ioctrl->getFreeSize() == 0 || ioctrl->getFreeSize() > ioctrl->getBufferSize())
                ioctrl->resetDataBuffer();
            buffer = ioctrl->getFreeBuffer();
            room = ioctrl->getFreeSize();
        }
        else
        {
            // With no dispatcher the bytes stay unread and the turn counts as one without data, so
            // a channel of stream type 0 or 1 runs into the no-data timeout.
            buffer = nullptr;
            room = 0;
        }
        count = buffer != nullptr && room > 0 ? connection->readData(buffer, int(room), kReadWaitMs) : 0;
    }

    Mutex::Autolock lock(mLock);
    // The channel may have been stopped, or its connection replaced, during the wait. The bytes
    // then belong to a link that is over and are not parsed.
    if (!mStarted || !mReading || connection != mConnection || generation != mReadGeneration)
        return;
    const int64_t nowUs = ALooper::GetNowUs();
    if (count < 0)
    {
        readClosed(kErrReadFailed);
        return;
    }
    if (count == 0)
    {
        // Only stream types 0 and 1 are expected to send steadily; the others may stay silent
        // without being closed. With the last data at 10 s, the first empty turn at 42 s or later
        // closes the link.
        if ((mStreamType == 0 || mStreamType == 1) && nowUs - mLastDataUs >= mNoDataTimeoutUs)
        {
            readClosed(kErrNoData);
            return;
        }
    }
    else
    {
        // Parsing, and the listener calls that come out of it, run with the mutex held, which is
        // what detachListener relies on.
        if (dsMode)
            ds->handleDataBytes(count);
        else if (ioctrl != nullptr)
            ioctrl->handleDataBytes(count);
        mLastDataUs = nowUs;
        mSecondBytes += uint32_t(count);
    }
    // A listener may have stopped the channel from inside a callback.
    if (!mStarted || !mReading || generation != mReadGeneration)
        return;
    // The mark moves on by exactly one second and not to the present time, so turn delays do not
    // add up. With the mark at 5.0 s and a turn at 7.3 s, all bytes so far are reported and the
    // mark becomes 6.0 s; the next turn reports again, with just what came since.
    if (mLoginState == 1 && nowUs - mRateSecondUs >= 1000000)
    {
        const uint32_t bytes = mSecondBytes;
        mTotalBytes += bytes;
        mRateSecondUs += 1000000;
        mSecondBytes = 0;
        if (mListener != nullptr)
            mListener->onDataRate(bytes);
    }
    // Posting the next turn instead of looping lets other queued messages run in between. If
    // onDataRate stopped the channel, that turn ends at its first check.
    sp<AMessage> next = new AMessage(kWhatRead, mHandlerId);
    next->setInt32("generation", generation);
    next->post();
}

void DataChannel::onDSData(const uint8_t* data, uint32_t length)
{
    // A listener called from the parser may drop the dispatcher: this call keeps it alive.
    sp<DataChannelIOCtrl> ioctrl = mIOCtrl;
    if (ioctrl == nullptr || data == nullptr)
        return;
    // A payload is any piece of the device's stream. It goes into the parser's free room in as many
    // steps as it takes: emptying the buffer to make room would drop a packet begun in earlier payloads.
    while (length > 0)
    {
        // Parsing normally frees room. Only a buffer still full after it, or one with a free count
        // out of range, is emptied.
        if (ioctrl->getFreeSize() == 0 || ioctrl->getFreeSize() > ioctrl->getBufferSize())
            ioctrl->resetDataBuffer();
        // With 30 bytes free, a payload of 100 is copied as 30 and parsed, then the other 70
        // follow in as much room as parsing has left.
        const uint32_t step = std::min(length, ioctrl->getFreeSize());
        if (step == 0)
            return; // the parser has no buffer
        std::memcpy(ioctrl->getFreeBuffer(), data, step);
        ioctrl->handleDataBytes(int(step));
        data += step;
        length -= step;
    }
}

// ---- the looper --------------------------------------------------------------------------------------

void DataChannel::onMessageReceived(const sp<AMessage>& msg)
{
    // Stored before any handler runs, so that stop() called from a callback recognises the
    // looper's own thread.
    mLooperThreadId.store(androidGetThreadId());
    switch (msg->what())
    {
    // Handled ahead of the mutex below, because onRead waits for data and takes the mutex itself
    // where it needs it.
    case kWhatRead:
    {
        int32_t generation = 0;
        msg->findInt32("generation", &generation);
        onRead(generation);
        return;
    }
    case kWhatRunFunction:
    {
        void* function = nullptr;
        sp<RefBase> object;
        int32_t command = 0;
        // The local sp holds the object for the length of the call; it stays null when the message
        // carries none.
        msg->findObject("pobj", &object);
        msg->findInt32("pcmd", &command);
        if (msg->findPointer("pfun", &function) && function != nullptr)
            reinterpret_cast<ProxyFunction>(function)(object, command);
        return;
    }
    default:
        break;
    }

    // All cases from here on run under the mutex, the listener callbacks among them.
    Mutex::Autolock lock(mLock);
    int32_t value = 0;
    switch (msg->what())
    {
    // A message queued before a stop still arrives after it, so mStarted is tested again at
    // delivery.
    case kWhatStart:
        if (mStarted)
            onStart();
        break;
    case kWhatStop:
        onStopSteps();
        // Wakes a stop() waiting on another thread, which then finds mStarted false.
        mStopCondition.broadcast();
        break;
    case kWhatSpecifiedMode:
        if (mStarted)
            onSpecifiedMode();
        break;
    case kWhatAutoMode:
        if (mStarted && mPeerFlow != -1)
            onAutoMode();
        break;
    case kWhatReconnectWait:
        onReconnectWait();
        break;
    case kWhatFwdFlow:
        onFwdFlow();
        break;
    case kWhatSendRemainder:
        onSendRemainder();
        break;
    case kWhatPreRestart:
        onPreRestart();
        break;
    case kWhatRestart:
        onRestart();
        break;
    // Unlike stop(), this leaves mMetaDataSet as it is, so start() can follow without new
    // metadata.
    case kWhatCloseTest:
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, kWhatCloseTest", int(mId));
        onStopSteps();
        break;
    case kWhatDisconnected:
        msg->findInt32("errcode", &value);
        onDisconnectedMsg(value);
        break;
    case kWhatPeerConnectCheck:
        if (mStarted && mPeerFlow != -1 && mPeer != nullptr)
            mPeer->onChnConnectedCheck();
        break;
    case kWhatPeerLogin:
        if (mStarted && mPeerFlow != -1 && mPeer != nullptr)
            mPeer->onChnLogining();
        break;
    case kWhatFwdOpen:
        // A forward connection is opened only while no other path has connected. If opening fails
        // the flow is marked stopped, and its later check and login messages are ignored.
        if (mStarted && mFwdFlow != -1 && !mConnected && mFwd != nullptr)
        {
            msg->findInt32("fwdRs", &value);
            if (mFwd->openChnConnection(value, sp<Connection1>()) != 0)
                mFwdFlow = -1;
        }
        break;
    case kWhatFwdConnectCheck:
        if (mStarted && mFwdFlow != -1 && mFwd != nullptr)
            mFwd->onChnConnectedCheck();
        break;
    case kWhatFwdLogin:
        if (mStarted && mFwdFlow != -1 && mFwd != nullptr)
            mFwd->onChnLogining();
        break;
    case kWhatDSConnectCheck:
        if (mStarted && mDS != nullptr)
            mDS->onChnConnectedCheck();
        break;
    case kWhatDSLogin:
        if (mStarted && mDS != nullptr)
            mDS->onChnLogining();
        break;
    case kWhatOnStreamFormat:
        if (mStarted && mListener != nullptr)
            mListener->onAVStreamFormat(mStreamFormat, sizeof mStreamFormat);
        break;
    case kWhatOnAuthorized:
    {
        int32_t permit = 0;
        // Without a "loginPermit" field the listener is not called; postAuthorized always sets it.
        if (mStarted && mListener != nullptr && msg->findInt32("loginPermit", &permit))
        {
            msg->findInt32("loginRs", &value);
            mListener->onAuthorized(value, permit);
        }
        break;
    }
    // Both messages have the layout written by postConnectedMessage and differ only in the
    // callback they end in.
    case kWhatOnConnected:
    case kWhatOnModeChanged:
        if (mStarted && mListener != nullptr)
        {
            int32_t mode = 0;
            int32_t port = 0;
            AString address;
            msg->findInt32("connectMode", &mode);
            msg->findInt32("connectingPort", &port);
            msg->findString("connectingIp", &address);
            __android_log_print(ANDROID_LOG_DEBUG, kTag,
                                msg->what() == kWhatOnConnected ? "id: %d, kWhatOnConnected(%d)"
                                                                : "id: %d, kWhatOnModeChanged(%d)",
                                int(mId), mode);
            if (msg->what() == kWhatOnConnected)
                mListener->onConnected(reportedMode(mode), address.c_str(), uint16_t(port));
            else
                mListener->onModeChanged(reportedMode(mode), address.c_str(), uint16_t(port));
        }
        break;
    default:
        break;
    }
}

// Folds the internal modes into the few a listener sees: 16 becomes 1, 256 and 512 become 2, and
// 1024 becomes 3. Others from 256 up, such as 300, pass unchanged, and in raw mode every value
// does.
int DataChannel::reportedMode(int mode) const
{
    if (mRawMode)
        return mode;
    if (mode < 256)
        return 1;
    if (mode == 256 || mode == 512)
        return 2;
    if (mode == 1024)
        return 3;
    return mode;
}

void DataChannel::postConnectedMessage(uint32_t what, int mode, const char* address, unsigned short port)
{
    sp<AMessage> message = new AMessage(what, mHandlerId);
    message->setInt32("connectMode", mode);
    // A null address is sent as an empty string, so the listener always gets a valid pointer.
    message->setString("connectingIp", address != nullptr ? address : "");
    message->setInt32("connectingPort", port);
    message->post();
}

void DataChannel::postAuthorized(int result, int permit)
{
    // The listener is told through a message of its own, so the callback runs after the current
    // looper step has finished and not in the middle of it.
    sp<AMessage> message = new AMessage(kWhatOnAuthorized, mHandlerId);
    message->setInt32("loginRs", result);
    message->setInt32("loginPermit", permit);
    message->post();
}
} // namespace tarvik

namespace tarvik
{
sp<ZelkService> DataChannel::getService() const
{
    // Read without the mutex; the returned sp gives the caller a reference of its own.
    return mService;
}
} // namespace tarvik
