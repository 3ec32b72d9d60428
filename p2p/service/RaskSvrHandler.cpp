/*
 * Queues device queries for one TCP server and pairs each answer with the query it belongs to. A
 * task enters through postTask or doTask and rests in mWaiting while there is no connection or
 * while mSent holds a query with the same key. Once connected, and again after answers have been
 * read, pickNextTask offers the waiting tasks to doTask. onParse takes a task out of mSent, writes
 * the answer into its ZelkDevice and completes it with 0, while onCheck moves unanswered queries
 * back to mWaiting and reconnects.
 */
#include "RaskSvrHandler.h"

#include "ZelkService.h"
#include "futils.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <cstring>

namespace tarvik
{
namespace
{
constexpr const char* kTag = "RaskSvrHandler";
// All in microseconds. Age is tested only at the checks, so a lost request is noticed at the first
// check more than 10 s after it was sent, not at the moment it passes that age.
constexpr int64_t kFirstCheckUs = 4000000;
constexpr int64_t kCheckUs = 2000000;
constexpr int64_t kSendTimeoutUs = 10000000;

// An address field is kept only when it holds a dotted IPv4 address; anything else becomes empty.
void readAddress(char* out, size_t size, const uint8_t* field, size_t fieldSize)
{
    copyTextField(out, size, reinterpret_cast<const char*>(field), fieldSize);
    if (!isDottedIPv4(out))
        out[0] = '\0';
}
} // namespace

RaskSvrHandler::RaskSvrHandler(ZelkService* service, uint32_t id)
    : ServerTcpClient(service, id, rask::kBufferSize)
{
}

RaskSvrHandler::~RaskSvrHandler() = default;

int RaskSvrHandler::start()
{
    mStarted = true;
    return 0;
}

void RaskSvrHandler::stopTasks()
{
    closeConnection();
    cancelCheckTimer();
    // Lookups are started again by the service after a network change; a forward query of a data
    // channel has no one to start it again and is told.
    Vector<sp<DeviceTask>> told;
    // The raw type is tested, not requestTypeOf: 0 marks a lookup, whereas a task that names
    // 0xA020 itself is told like the forward queries.
    for (size_t i = 0; i < mSent.size(); ++i)
        if (mSent.valueAt(i)->getReqType() != 0)
            told.push_back(mSent.valueAt(i));
    for (size_t i = 0; i < mWaiting.size(); ++i)
        if (mWaiting.valueAt(i)->getReqType() != 0)
            told.push_back(mWaiting.valueAt(i));
    // Both maps are emptied before a task is told, so whatever a completion sets off finds no
    // stale entries; told keeps the tasks alive meanwhile.
    mSent.clear();
    mWaiting.clear();
    for (size_t i = 0; i < told.size(); ++i)
        told[i]->postTaskDone(mService->envir(), -1);
}

void RaskSvrHandler::setRaskIP(const char* address)
{
    copyTextField(mRaskIP, sizeof(mRaskIP), address);
}

uint16_t RaskSvrHandler::requestTypeOf(const sp<DeviceTask>& task)
{
    return task->getReqType() == 0 ? rask::kReqConnInfo : task->getReqType();
}

// Joins both parts into one map key: GID "ABC" with type 0xA013 gives "ABC#a013".
String8 RaskSvrHandler::keyOf(const char* gid, uint16_t type)
{
    return String8::format("%s#%04x", gid, unsigned(type));
}

// Writes a little-endian type and body length, then the GID padded with zeros. The length leaves
// out the 4 header bytes: 0xA020 makes 36 bytes starting 20 A0 20 00, and 0xA013 makes 40 starting
// 13 A0 24 00. An unknown type returns before out is touched.
int RaskSvrHandler::packet(sp<ABuffer>& out, const char* gid, uint16_t type)
{
    size_t size;
    if (type == rask::kReqConnInfo || type == rask::kReqConnInfoUdp)
        size = 36;
    else if (type == rask::kReqForward || type == rask::kReqForward2)
        size = 40;
    else
        return -1;
    out = new ABuffer(size);
    uint8_t* p = out->data();
    std::memset(p, 0, size);
    p[0] = uint8_t(type);
    p[1] = uint8_t(type >> 8);
    p[2] = uint8_t(size - 4);
    if (gid != nullptr)
        std::memcpy(p + 4, gid, strnlen(gid, kGidMax));
    return 0;
}

// A result of 0 means the request was handed to the connection, not that it arrived; for tasks
// sent by doTask, onCheck finds the ones left unanswered.
int RaskSvrHandler::sendData(const sp<ZelkDevice>& device, uint16_t type)
{
    sp<ABuffer> request;
    if (mConnection == nullptr || packet(request, device->getGid(), type) != 0)
        return -1;
    mConnection->writeData(request->data(), int(request->size()), 0);
    return 0;
}

int RaskSvrHandler::postTask(const sp<DeviceTask>& task)
{
    mService->envir()->triggerTask2_l(&doTaskHandler, sp<RefBase>(this), task);
    return 0;
}

void RaskSvrHandler::doTaskHandler(const sp<RefBase>& self, const sp<RefBase>& task)
{
    static_cast<RaskSvrHandler*>(self.get())->doTask(static_cast<DeviceTask*>(task.get()), 0);
}

int RaskSvrHandler::doTask(const sp<DeviceTask>& task, int)
{
    if (task == nullptr || task->getZelkDevice() == nullptr)
        return -1;
    const sp<ZelkDevice>& device = task->getZelkDevice();
    const uint16_t type = requestTypeOf(task);
    sp<ABuffer> probe;
    if (packet(probe, device->getGid(), type) != 0)
    {
        // No request form for this type: the task is told rather than left waiting for ever.
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, unknown request type 0x%04x", int(mId),
                            unsigned(type));
        task->postTaskDone(mService->envir(), -1);
        return -1;
    }
    // Runs before the connection test, so the first task starts the connection and is then queued.
    // A device without a RaskSvrInfo starts nothing, and its task is queued all the same.
    if (mConnector == nullptr)
        openConnectionTask(device);
    const String8 key = keyOf(device->getGid(), type);
    // mSent holds one task per key. With 0xA020 for "ABC" on the wire, a second 0xA020 for "ABC"
    // waits, while 0xA013 for "ABC" goes out beside it.
    if (mConnection == nullptr || mSent.indexOfKey(key) >= 0)
    {
        addWaiting(key, task);
        return -2;
    }
    sendData(device, type);
    // Set anew at each sending: onParse picks the oldest request by it and onCheck measures age
    // from it, so a task sent again after a reconnect does not count as late at once.
    task->setStartTime(ALooper::GetNowUs());
    mSent.add(key, task);
    setCheckTimer(false, kFirstCheckUs);
    return 0;
}

void RaskSvrHandler::pickNextTask()
{
    // Works on a copy because doTask puts a task that still cannot go out back into mWaiting,
    // which would change the map during the loop.
    KeyedVector<String8, sp<DeviceTask>> waiting = mWaiting;
    mWaiting.clear();
    for (size_t i = 0; i < waiting.size(); ++i)
        doTask(waiting.valueAt(i), 0);
}

// ---- connection -----------------------------------------------------------------------------------------

void RaskSvrHandler::openConnectionTask(const sp<ZelkDevice>& device)
{
    if (mConnector != nullptr)
        return;
    sp<RaskSvrInfo> info = device->getRaskSvrInfo();
    if (info == nullptr)
        return;
    openConnectionTo(info->mTcpAddr, info->mTcpPort);
}

void RaskSvrHandler::onConnected(int result, const sp<Connection0>& connection)
{
    cancelCheckTimer();
    if (result != 0)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onConnected: %d", int(mId), result);
        dropConnector();
        onConnectFailed(zelk_get_errcode(result));
        return;
    }
    // Must come before pickNextTask: without mConnection, doTask would put each task straight back
    // into mWaiting.
    attachConnection(connection);
    pickNextTask();
}

void RaskSvrHandler::onConnectFailed(int code)
{
    const Vector<sp<DeviceTask>> order = takeAllTasks();
    for (size_t i = 0; i < order.size(); ++i)
    {
        // The code is stored before the task is told, so that whoever hears the -1 can already
        // read the reason from the device.
        order[i]->getZelkDevice()->setErrCode(code);
        order[i]->postTaskDone(mService->envir(), -1);
    }
}

// ---- receiving ------------------------------------------------------------------------------------------

void RaskSvrHandler::onIncoming()
{
    const int n = readFromServer();
    if (n <= 0)
        return;
    handleDataBytes(n);
    // Requests held back behind an answer of the same kind go out now.
    if (mConnection != nullptr && mWaiting.size() > 0)
        pickNextTask();
}

// Cuts the byte stream into units, whose length field leaves out its 4 header bytes: a field of
// 112 means 116 bytes. With 200 bytes of two such units buffered, the first is parsed and the
// offset moves to 116; the other 84 bytes stay until the rest arrives.
int RaskSvrHandler::handling(uint32_t* offset, uint32_t* remaining)
{
    while (*remaining >= 8)
    {
        const uint32_t length = uint32_t(U16LE_AT(mBuffer + *offset + 2)) + 4;
        // A unit that cannot fit would never become complete, so the buffered bytes are given up.
        // The largest unit accepted is one byte shorter than the buffer.
        if (length >= mBufferSize)
        {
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

int RaskSvrHandler::onParse(uint8_t* unit, uint32_t length)
{
    // Every field up to the Rask server's UDP port is read: a shorter unit is no answer.
    if (length < rask::kAnswerSize)
        return 0;
    char gid[kGidMax + 1];
    copyTextField(gid, sizeof(gid), reinterpret_cast<const char*>(unit + rask::kGidAt), kGidMax);
    // Answers carry only the GID: the request of that device sent first is the one answered.
    ssize_t found = -1;
    // If "ABC" has 0xA020 sent at 5 s and 0xA013 sent at 6 s, the first answer for "ABC" goes to
    // 0xA020 and the next to 0xA013.
    for (size_t i = 0; i < mSent.size(); ++i)
    {
        const sp<DeviceTask>& task = mSent.valueAt(i);
        if (std::strcmp(task->getZelkDevice()->getGid(), gid) == 0 &&
            (found < 0 || task->getStartTime() < mSent.valueAt(size_t(found))->getStartTime()))
            found = ssize_t(i);
    }
    if (found < 0)
        return 0;
    // Takes its own reference before the map entry goes, since device below refers into the task.
    // Removing the entry also frees the key for a waiting request of the same kind.
    sp<DeviceTask> task = mSent.valueAt(size_t(found));
    mSent.removeItemsAt(size_t(found));
    const sp<ZelkDevice>& device = task->getZelkDevice();
    char address[rask::kAddrSize + 1];
    readAddress(address, sizeof(address), unit + rask::kAddrAt, rask::kAddrSize);
    sp<DevConnInfo> info = new DevConnInfo();
    info->setParams(int32_t(U32LE_AT(unit + rask::kStatusAt)), int32_t(U32LE_AT(unit + rask::kModeAt)),
                    address, U16LE_AT(unit + rask::kPortAt));
    // The type of the request, not anything in the answer, decides which record of the device is
    // filled.
    const uint16_t type = requestTypeOf(task);
    if (type == rask::kReqConnInfoUdp || type == rask::kReqConnInfo)
    {
        device->setDevConnInfo(true, info);
        sp<RaskSvrInfo> rask = device->getRaskSvrInfo();
        if (type == rask::kReqConnInfoUdp && rask != nullptr)
        {
            char udp[rask::kUdpAddrSize + 1];
            readAddress(udp, sizeof(udp), unit + rask::kUdpAddrAt, rask::kUdpAddrSize);
            rask->setRaskUDPAddr(udp, U16LE_AT(unit + rask::kUdpPortAt));
        }
    }
    else
        device->setFwdSvrInfo(true, info);
    // Comes last so that the receiver finds the device record filled. The 0 says that an answer
    // came, whatever status it carries.
    task->postTaskDone(mService->envir(), 0);
    return 0;
}

// ---- check timer ------------------------------------------------------------------------------------

void RaskSvrHandler::onCheck()
{
    const int64_t now = ALooper::GetNowUs();
    sp<DeviceTask> late;
    for (size_t i = 0; i < mSent.size() && late == nullptr; ++i)
        if (now - mSent.valueAt(i)->getStartTime() > kSendTimeoutUs)
            late = mSent.valueAt(i);
    if (late != nullptr)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, recv from raskser msg timeout, %s, %s !!!",
                            int(mId), late->getZelkDevice()->getGid(), mRaskIP);
        // One late request condemns the whole connection. Recent requests move back too, because
        // their answers cannot arrive once it is closed.
        for (size_t i = 0; i < mSent.size(); ++i)
            addWaiting(mSent.keyAt(i), mSent.valueAt(i));
        mSent.clear();
        closeConnection();
        openConnectionTask(late->getZelkDevice());
        return;
    }
    if (mWaiting.size() > 0 || mSent.size() > 0)
    {
        // Covers tasks left waiting with neither a connection nor an attempt under way. The timer
        // is renewed while either map holds a task and stops when both are empty; doTask sets it
        // again at the next sending.
        if (mConnection == nullptr && mConnector == nullptr && mWaiting.size() > 0)
            openConnectionTask(mWaiting.valueAt(0)->getZelkDevice());
        setCheckTimer(true, kCheckUs);
    }
    else
        cancelCheckTimer();
}
} // namespace tarvik
