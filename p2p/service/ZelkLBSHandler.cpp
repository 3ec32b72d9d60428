/*
 * Asks the LBS over one TCP connection which Rask server a device should use. A task enters
 * through doTask, which sends it at once or queues it until the host name is resolved, a
 * connection stands and the earlier request is answered. Incoming bytes are cut into frames,
 * deciphered and matched by GID to the sent task; the answer is stored on the device before the
 * task is completed, and then the next one is sent. A check timer moves unanswered requests back
 * to the queue and reconnects. The handler must be started before it accepts tasks.
 */
#include "ZelkLBSHandler.h"

#include "DNSResolver.h"
#include "ZelkService.h"
#include "ZelkSettings.h"
#include "futils.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"
#include "p2p/transport/encrypt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvik
{
namespace
{
constexpr const char* kTag = "ZelkLBSHandler";
// These times are in microseconds, as they are used with ALooper::GetNowUs. The first check comes
// 4 seconds after a send and later ones every 2 seconds, so a request over the 10-second limit is
// noticed at the next check, not at the exact moment.
constexpr int64_t kFirstCheckUs = 4000000;
constexpr int64_t kCheckUs = 2000000;
constexpr int64_t kSendTimeoutUs = 10000000;
constexpr size_t kTextReplyMax = 255;

// Enciphers or deciphers in place with a fresh RC4 state of the configured key.
void lbsCipher(uint8_t* data, int length)
{
    // RC4 combines the data with a key stream by XOR, so the same call enciphers and deciphers.
    // Starting afresh for each frame keeps frames independent, and no cipher state has to survive
    // a reconnect.
    const String8 key = ZelkSettings::lbsKey();
    rc4_state state;
    rc4_init(&state, reinterpret_cast<const uint8_t*>(key.string()), int(key.length()));
    rc4_crypt(&state, data, data, length);
}
} // namespace

ZelkLBSHandler::ZelkLBSHandler(ZelkService* service, uint32_t id)
    : ServerTcpClient(service, id, lbs::kBufferSize), mPort(ZelkSettings::lbsPort())
{
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "lbs :%s", ZelkSettings::lbsHostName().string());
}

ZelkLBSHandler::~ZelkLBSHandler() = default;

int ZelkLBSHandler::start()
{
    if (mStarted)
        return 0;
    // Set before doDns because onDnsDone opens a connection only for a started handler.
    mStarted = true;
    if (!isDottedIPv4(mAddr))
        doDns();
    return 0;
}

void ZelkLBSHandler::stopTasks()
{
    closeConnection();
    cancelCheckTimer();
    // The queued and sent tasks are dropped without a completion, unlike in onConnectFailed, which
    // completes the tasks it takes.
    mWaiting.clear();
    mSent.clear();
}

int ZelkLBSHandler::setRemoteAddr(const char* address, uint16_t port)
{
    // Only a dotted IPv4 address is accepted; on -1 the old address and port stay in force.
    if (!isDottedIPv4(address))
        return -1;
    copyTextField(mAddr, sizeof(mAddr), address);
    mPort = port;
    return 0;
}

int ZelkLBSHandler::getLBSAddr(char* buffer, int length) const
{
    if (buffer == nullptr || length <= 0)
        return -1;
    // Gives the configured host name, not the resolved address held in mAddr.
    copyTextField(buffer, size_t(length), ZelkSettings::lbsHostName().string());
    return 0;
}

// ---- requests -----------------------------------------------------------------------------------------

int ZelkLBSHandler::buildFrame(sp<ABuffer>& out, const char* gid, uint16_t type, uint16_t value)
{
    if (gid == nullptr)
        return -1;
    // Looking one character past the limit is enough to tell a GID of 32 characters from a longer
    // one, which is refused rather than cut.
    const size_t textLength = strnlen(gid, kGidMax + 1);
    if (textLength == 0 || textLength > kGidMax)
        return -1;
    // The 12 extra bytes are the 4-byte length and an 8-byte body header. A GID of 10 characters
    // gives a frame of 22 bytes, a length field of 12 in the body (the 2-byte value plus the text)
    // and 18 enciphered bytes.
    const size_t frameLength = textLength + 12;
    out = new ABuffer(frameLength);
    uint8_t* p = out->data();
    p[0] = uint8_t(frameLength);
    p[1] = uint8_t(frameLength >> 8);
    p[2] = uint8_t(frameLength >> 16);
    p[3] = uint8_t(frameLength >> 24);
    uint8_t* body = p + lbs::kFrameHeader;
    putLe16(body, type);
    putLe16(body + 2, 0);
    putLe16(body + 4, uint16_t(textLength + 2));
    putLe16(body + 6, value);
    std::memcpy(body + 8, gid, textLength);
    // The frame length stays in the clear; handling relies on the same layout in replies, where it
    // reads the length before anything is deciphered.
    lbsCipher(body, int(textLength + 8));
    return 0;
}

int ZelkLBSHandler::packet(sp<ABuffer>& out, const char* gid, uint16_t value)
{
    return buildFrame(out, gid, lbs::kRequestLookupOld, value);
}

int ZelkLBSHandler::packet2(sp<ABuffer>& out, const char* gid, uint16_t value)
{
    return buildFrame(out, gid, lbs::kRequestLookup, value);
}

String8 ZelkLBSHandler::keyOf(const sp<DeviceTask>& task)
{
    // The request type is part of the key, so tasks of different types for one device do not share
    // an entry: GID abc with type 1 gives abc#1.
    return String8::format("%s#%u", task->getZelkDevice()->getGid(), unsigned(task->getReqType()));
}

void ZelkLBSHandler::addWaiting(const sp<DeviceTask>& task)
{
    ServerTcpClient::addWaiting(keyOf(task), task);
}

// Returns 0 when the task was sent or queued; the answer comes later through postTaskDone. When a
// started check or the frame fails, the task is completed here with -1 as well, so a caller such
// as pickNextTask need not act on the result.
int ZelkLBSHandler::doTask(const sp<DeviceTask>& task, int)
{
    if (task == nullptr || task->getZelkDevice() == nullptr)
        return -1;
    const sp<ZelkDevice>& device = task->getZelkDevice();
    if (!mStarted)
    {
        device->setErrCode(-1);
        task->postTaskDone(mService->envir(), -1);
        return -1;
    }
    // Forgets the previous answer first, so that a lookup that fails does not leave an old Rask
    // server behind.
    device->setNonRaskSvrInfo();
    if (mConnection == nullptr)
    {
        addWaiting(task);
        // While the name is still being resolved the task just waits, and onDnsDone opens the
        // connection.
        if (mDnsFlow == 2 && isDottedIPv4(mAddr))
            openConnectionTask();
        return 0;
    }
    // One request is in flight at a time; onParse sends the next when mSent is empty.
    if (mSent.size() > 0)
    {
        addWaiting(task);
        return 0;
    }
    sp<ABuffer> frame;
    if (packet2(frame, device->getGid(), 1) != 0)
    {
        device->setErrCode(-1);
        task->postTaskDone(mService->envir(), -1);
        return -1;
    }
    mConnection->writeData(frame->data(), int(frame->size()), 0);
    // onCheck measures the timeout from this moment, so a task that was queued for long is not
    // overdue as soon as it goes out.
    task->setStartTime(ALooper::GetNowUs());
    mSent.add(keyOf(task), task);
    setCheckTimer(false, kFirstCheckUs);
    return 0;
}

void ZelkLBSHandler::pickNextTask()
{
    if (mWaiting.size() == 0)
        return;
    // The local reference keeps the task alive after its removal. It must leave the queue first,
    // because doTask may put it back.
    sp<DeviceTask> task = mWaiting.valueAt(0);
    mWaiting.removeItemsAt(0);
    doTask(task, 0);
}

// ---- name lookup and connection ---------------------------------------------------------------------

void ZelkLBSHandler::doDns()
{
    const String8 name = ZelkSettings::lbsHostName();
    // The configured name may already be an address, which needs no lookup.
    if (isDottedIPv4(name.string()))
    {
        copyTextField(mAddr, sizeof(mAddr), name.string());
        mDnsFlow = 2;
        return;
    }
    sp<DomainTask> task = new DomainTask(DomainTask::TYPE_PLAIN, name.string());
    task->setObject(this);
    task->setCallback(&onDnsDone);
    // Set before the lookup is handed over: if the callback ran before doDNS returned, a later
    // assignment would overwrite its 2.
    mDnsFlow = 1;
    // The resolver completes the task in every case, also when it cannot ask.
    mService->getDNSResolver()->doDNS(task);
}

void ZelkLBSHandler::onDnsDone(int result, const sp<DomainTask>& task)
{
    auto* self = static_cast<ZelkLBSHandler*>(task->getObject().get());
    if (self == nullptr)
        return;
    // Kept in a local because address may point into it until the copy below is done.
    const String8 fallback = ZelkSettings::lbsFallbackAddr();
    const char* address =
        result == 0 && isDottedIPv4(task->getAddress()) ? task->getAddress() : fallback.string();
    if (isDottedIPv4(address))
        copyTextField(self->mAddr, sizeof(self->mAddr), address);
    // The lookup counts as finished even when neither address was usable; the users of mAddr
    // therefore test it again before connecting.
    self->mDnsFlow = 2;
    if (self->mStarted && self->mWaiting.size() > 0 && isDottedIPv4(self->mAddr))
        self->openConnectionTask();
}

void ZelkLBSHandler::openConnectionTask()
{
    // An attempt is already under way, and its result will serve the waiting tasks too.
    if (mConnector != nullptr)
        return;
    openConnectionTo(mAddr, mPort);
}

void ZelkLBSHandler::onConnected(int result, const sp<Connection0>& connection)
{
    cancelCheckTimer();
    if (!mStarted)
        return;
    if (result != 0)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onConnected: %d, errno: %d", int(mId), result,
                            mService->envir()->getErrno());
        // The connector goes first, since openConnectionTask refuses to start while one is set.
        dropConnector();
        onConnectFailed(zelk_get_errcode(result));
        return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onConnected:ok", int(mId));
    attachConnection(connection);
    // Only one task is started here; the others follow one by one as replies arrive in onParse.
    if (mWaiting.size() > 0)
        pickNextTask();
}

// The tasks are completed with -1 in every case, while the actual cause is passed through the
// device's error code. The LBS flag is cleared because no server answered.
void ZelkLBSHandler::onConnectFailed(int code)
{
    // The sent ones first, then the waiting ones.
    const Vector<sp<DeviceTask>> order = takeAllTasks();
    for (size_t i = 0; i < order.size(); ++i)
    {
        const sp<DeviceTask>& task = order[i];
        task->getZelkDevice()->setHaveLbs(false);
        task->getZelkDevice()->setErrCode(code);
        task->postTaskDone(mService->envir(), -1);
    }
}

// ---- receiving ------------------------------------------------------------------------------------------

void ZelkLBSHandler::onIncoming()
{
    const int n = readFromServer();
    if (n <= 0)
        return;
    // handling only raises this flag. The connection is closed after handleDataBytes has returned,
    // not while the buffer is still being walked.
    mFramingError = false;
    handleDataBytes(n);
    if (mFramingError)
    {
        // A frame that cannot be one: start afresh on a new connection; the check timer resends.
        closeConnection();
    }
}

int ZelkLBSHandler::handling(uint32_t* offset, uint32_t* remaining)
{
    while (*remaining >= lbs::kMinFrame)
    {
        // The length counts its own 4 bytes. One read may hold several frames or part of one: with
        // 100 bytes holding a frame of 70 and the start of another, onParse gets 70 and the other
        // 30 stay until more arrive.
        const uint32_t length = U32LE_AT(mBuffer + *offset);
        // Shorter than a reply header or longer than the buffer holds: the rest of the stream cannot
        // be framed again.
        if (length < lbs::kMinFrame || length >= mBufferSize)
        {
            __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, bad frame length: %u", int(mId), length);
            mFramingError = true;
            resetDataBuffer();
            return -1;
        }
        if (*remaining < length)
            break;
        onParse(mBuffer + *offset, length);
        *offset += length;
        *remaining -= length;
    }
    return 0;
}

// Matches by GID alone, without the request type that keyOf adds, and hands the first match to the
// caller. Once taken, the task is no longer seen by onCheck, so the caller has to complete it.
sp<DeviceTask> ZelkLBSHandler::takeSent(const char* gid)
{
    for (size_t i = 0; i < mSent.size(); ++i)
    {
        sp<DeviceTask> task = mSent.valueAt(i);
        if (std::strcmp(task->getZelkDevice()->getGid(), gid) == 0)
        {
            mSent.removeItemsAt(i);
            return task;
        }
    }
    return nullptr;
}

int ZelkLBSHandler::onParse(uint8_t* unit, uint32_t length)
{
    uint8_t* body = unit + lbs::kFrameHeader;
    const uint32_t bodyLength = length - lbs::kFrameHeader;
    // Deciphers inside the receive buffer, so a frame may pass through here just once; a second
    // pass would encipher it again. The caller has already checked that the length covers the
    // header.
    lbsCipher(body, int(bodyLength));
    const uint16_t type = U16LE_AT(body);
    const uint16_t result = U16LE_AT(body + 2);
    if (type == lbs::kReplyBinary)
        onBinaryReply(body, bodyLength, result);
    else if (type == lbs::kReplyText)
        onTextReply(body, bodyLength, result);
    // Also reached after a reply of another type or one that matched no task, so such a reply does
    // not hold up the queue when nothing is in flight.
    if (mSent.size() == 0 && mWaiting.size() > 0 && mConnection != nullptr)
        pickNextTask();
    return 0;
}

void ZelkLBSHandler::onBinaryReply(const uint8_t* body, uint32_t bodyLength, uint16_t result)
{
    // The GID runs from its offset to the end of the body: a body that ends before it is no answer.
    if (bodyLength <= lbs::kGidAt)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, short reply: %u", int(mId), bodyLength);
        return;
    }
    char gid[kGidMax + 1];
    // The GID may fill the rest of the body without a terminator, so the copy is bounded by what
    // was received and by 32 characters.
    copyTextField(gid, sizeof(gid), reinterpret_cast<const char*>(body + lbs::kGidAt),
                  std::min<size_t>(bodyLength - lbs::kGidAt, kGidMax));
    sp<DeviceTask> task = takeSent(gid);
    if (task == nullptr)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, task not found", int(mId));
        return;
    }
    const sp<ZelkDevice>& device = task->getZelkDevice();
    // Set even when the answer is a refusal, because it records that the LBS replied, not that it
    // named a server.
    device->setHaveLbs(true);
    char raskAddr[lbs::kRaskAddrSize + 1];
    copyTextField(raskAddr, sizeof(raskAddr), reinterpret_cast<const char*>(body + lbs::kRaskAddrAt),
                  lbs::kRaskAddrSize);
    const uint16_t raskPort = U16LE_AT(body + lbs::kRaskPortAt);
    if (result != 0 || raskAddr[0] == '\0' || raskPort == 0)
    {
        device->setErrCode(-1);
        task->postTaskDone(mService->envir(), -1);
        return;
    }
    sp<RaskSvrInfo> info = new RaskSvrInfo();
    info->setRaskSvrAddr(raskAddr, raskPort);
    // The UDP side uses the same address, but its port comes from the settings and not from the
    // reply.
    info->setRaskUDPAddr(raskAddr, ZelkSettings::raskUdpPort());
    device->setRaskSvrInfo(true, info);
    // Cleared before the new one is examined, so a reply without a valid push server leaves none
    // stored.
    device->setNonPushServerInfo();
    tagPushSvrInfo push{};
    copyTextField(push.ip, sizeof(push.ip), reinterpret_cast<const char*>(body + lbs::kPushAddrAt),
                  lbs::kPushAddrSize - 1);
    push.port = U16LE_AT(body + lbs::kPushPortAt);
    // A push server is passed on only when it is one: a dotted IPv4 address and a port.
    if (isDottedIPv4(push.ip) && push.port != 0)
    {
        device->addPushServerInfo(push);
        mService->callBackPushserverInfo(device->getGid(), push.ip, push.port);
    }
    // Posted last, so that the records are in place when the completion runs.
    task->postTaskDone(mService->envir(), 0);
}

void ZelkLBSHandler::onTextReply(const uint8_t* body, uint32_t bodyLength, uint16_t result)
{
    if (bodyLength < 8)
        return;
    const uint16_t field = U16LE_AT(body + 4);
    // The field counts the 2-byte value along with the text, as in buildFrame. A field below 2
    // gives an empty text instead of wrapping round to a huge size.
    size_t textLength = field >= 2 ? size_t(field - 2) : 0;
    // The declared length is not relied on alone: a field of 30 declares 28 characters, but a body
    // of 30 bytes holds only 22 after its header, so 22 are copied.
    textLength = std::min<size_t>({textLength, bodyLength - 8, kTextReplyMax});
    char text[kTextReplyMax + 1];
    copyTextField(text, sizeof(text), reinterpret_cast<const char*>(body + 8), textLength);
    Vector<AString> fields;
    splitString(text, ':', fields);
    sp<DeviceTask> task;
    // The text is split at colons with the GID first: abc:host:9000 gives the GID abc, the address
    // host and the port 9000.
    if (fields.size() > 0)
        task = takeSent(fields[0].c_str());
    String8 joined;
    // A GID may itself contain a colon. If ab finds no task, the first two fields are rejoined and
    // ab:cd is tried.
    if (task == nullptr && fields.size() > 2)
    {
        joined = String8::format("%s:%s", fields[0].c_str(), fields[1].c_str());
        task = takeSent(joined.string());
    }
    if (task == nullptr)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, task not found,devId = %s,chek dev id = %s",
                            int(mId), fields.size() > 0 ? fields[0].c_str() : "", joined.string());
        return;
    }
    const sp<ZelkDevice>& device = task->getZelkDevice();
    device->setHaveLbs(true);
    const int port = fields.size() > 2 ? std::atoi(fields[2].c_str()) : 0;
    // atoi gives 0 for text that is not a number, which is refused here. The upper limit must be
    // tested before the cast to 16 bits, where 70000 would turn into 4464.
    if (result != 0 || fields.size() <= 2 || fields[1].size() == 0 || port <= 0 || port > 65535)
    {
        device->setErrCode(-1);
        task->postTaskDone(mService->envir(), -1);
        return;
    }
    sp<RaskSvrInfo> info = new RaskSvrInfo();
    info->setRaskSvrAddr(fields[1].c_str(), uint16_t(port));
    info->setRaskUDPAddr(fields[1].c_str(), ZelkSettings::raskUdpPort());
    device->setRaskSvrInfo(true, info);
    task->postTaskDone(mService->envir(), 0);
}

// ---- check timer ------------------------------------------------------------------------------------

void ZelkLBSHandler::onCheck()
{
    const int64_t now = ALooper::GetNowUs();
    bool timedOut = false;
    // One overdue request is enough to send all the sent ones back to the queue.
    for (size_t i = 0; i < mSent.size(); ++i)
        if (now - mSent.valueAt(i)->getStartTime() > kSendTimeoutUs)
            timedOut = true;
    if (timedOut)
    {
        for (size_t i = 0; i < mSent.size(); ++i)
            addWaiting(mSent.valueAt(i));
        // doTask queues a task instead of sending it while mSent holds anything, so the list must
        // be empty before the new connection picks its first task.
        mSent.clear();
        closeConnection();
        openConnectionTask();
        return;
    }
    if (mWaiting.size() > 0 || mSent.size() > 0)
    {
        // Tasks left waiting by a lost connection need one to go out on.
        if (mConnection == nullptr && mConnector == nullptr && mDnsFlow == 2 && isDottedIPv4(mAddr))
            openConnectionTask();
        // The timer is renewed only while some task is waiting or sent; doTask sets it again with
        // the next request.
        setCheckTimer(true, kCheckUs);
    }
    else
        cancelCheckTimer();
}
} // namespace tarvik
