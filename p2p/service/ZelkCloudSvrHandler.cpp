/*
 * Turns a request for a device into a cached token with a resolved host address. postTask hands
 * the request to the event loop, where doTask sends it or parks it in mWaiting until the
 * connection is up. Answers run through onIncoming, handling and onParse, which matches them by id
 * in mSent and passes the request to the resolver; onResolveDone caches the token and completes
 * the request. A check timer fails requests that get no answer and closes the connection once both
 * maps are empty. start has to come before postTask, which refuses requests until then.
 */
#include "ZelkCloudSvrHandler.h"

#include "DNSResolver.h"
#include "ZelkService.h"
#include "ZelkSettings.h"
#include "futils.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace tarvik
{
namespace
{
const char* const kTag = "ZelkCloudSvrHandler";
constexpr uint16_t kRequestType = 781;
constexpr uint16_t kAnswerType = 782;
constexpr uint32_t kHeaderSize = 8; // type, length and status
constexpr uint32_t kIdEnd = 12;     // the request id ends here
// Bytes 12 to 19 of an answer are not read.
constexpr uint32_t kTextsOffset = 20;

// A text from a field of the answer: at most size - 1 characters, always terminated.
void takeText(char* out, size_t outSize, const uint8_t* field, size_t fieldSize)
{
    copyTextField(out, outSize, reinterpret_cast<const char*>(field), fieldSize);
}
int64_t nowUs()
{
    return ALooper::GetNowUs();
}
} // namespace

// ---- AliCloudTask -------------------------------------------------------------------------------------

AliCloudTask::AliCloudTask(const char* comid, const char* gid)
{
    copyTextField(mComid, sizeof mComid, comid);
    copyTextField(mGid, sizeof mGid, gid);
}

AliCloudTask::~AliCloudTask() = default;

void AliCloudTask::setCloudSvrHandler(const sp<ZelkCloudSvrHandler>& handler)
{
    // The request holds a counted reference to the handler, which keeps the handler alive while
    // the resolver works on the request.
    mHandler = handler.get();
}

sp<ZelkCloudSvrHandler> AliCloudTask::getCloudSvrHandler() const
{
    return static_cast<ZelkCloudSvrHandler*>(mHandler.get());
}

void AliCloudTask::setCallback(Callback callback, const sp<RefBase>& owner, const sp<RefBase>& second)
{
    mCallback = callback;
    mOwner = owner;
    mSecond = second;
}

void AliCloudTask::postTaskDone(const sp<MyUsageEnvironment>& env, int result)
{
    // Stored first, because the callback gets the result from the task. An error code must
    // likewise be set before this call. With a null environment only the result is stored and no
    // callback follows.
    mResult = result;
    if (env != nullptr)
        env->triggerTask2_l(&cloudTaskDoneHandler, sp<RefBase>(this), sp<RefBase>());
}

void AliCloudTask::cloudTaskDoneHandler(const sp<RefBase>& first, const sp<RefBase>&)
{
    // The callback takes the task by non-const reference, so it needs a local one; this also keeps
    // the task alive during the call.
    sp<AliCloudTask> task = static_cast<AliCloudTask*>(first.get());
    if (task != nullptr && task->mCallback != nullptr)
        task->mCallback(task->mResult, task);
}

// ---- ZelkCloudSvrHandler ------------------------------------------------------------------------------

ZelkCloudSvrHandler::ZelkCloudSvrHandler(ZelkService* service, uint32_t id)
    : IParser(kBufferSize), mService(service), mEnv(service != nullptr ? service->envir() : nullptr), mId(id)
{
}

ZelkCloudSvrHandler::ZelkCloudSvrHandler(const sp<MyUsageEnvironment>& env, const sp<DNSResolver>& resolver,
                                         uint32_t id)
    : IParser(kBufferSize), mService(nullptr), mEnv(env), mResolver(resolver), mId(id)
{
}

ZelkCloudSvrHandler::~ZelkCloudSvrHandler()
{
    closeConnection();
    // The timer holds a plain pointer to this object, so it must not outlive it.
    if (mCheckTimer != nullptr && mEnv != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mCheckTimer);
}

int ZelkCloudSvrHandler::start()
{
    mStarted = true;
    return 0;
}

int ZelkCloudSvrHandler::stop()
{
    // The exchange lets only the first stop after a start end the tasks; a repeated call does
    // nothing.
    if (mStarted.exchange(false))
        stopTasks();
    return 0;
}

// Drops a running attempt as well as an open connection. Clearing mConnectHandler is what lets the
// next doTask connect again, and the buffer reset keeps half an answer from being joined to bytes
// of the next connection. Requests in the maps are not touched.
void ZelkCloudSvrHandler::closeConnection()
{
    if (mConnectHandler != nullptr)
    {
        mConnectHandler->closeConnection();
        mConnectHandler.clear();
    }
    if (mConnection != nullptr)
    {
        mConnection->disconnect();
        mConnection.clear();
    }
    resetDataBuffer();
}

void ZelkCloudSvrHandler::complete(const sp<AliCloudTask>& request, int result)
{
    request->postTaskDone(mEnv, result);
}

void ZelkCloudSvrHandler::stopTasks()
{
    closeConnection();
    cancelCheckTimer();
    // Requests in both maps end here; each is told, none is left waiting for ever.
    std::vector<sp<AliCloudTask>> left;
    for (size_t i = 0; i < mSent.size(); ++i)
        left.push_back(mSent.valueAt(i));
    for (size_t i = 0; i < mWaiting.size(); ++i)
        left.push_back(mWaiting.valueAt(i));
    // The list now holds the references, so the maps can be emptied before the first request
    // completes and no request is found in them again.
    mSent.clear();
    mWaiting.clear();
    for (const sp<AliCloudTask>& request : left)
    {
        request->setErrCode(-5110);
        complete(request, -1);
    }
}

int ZelkCloudSvrHandler::postTask(const sp<AliCloudTask>& request)
{
    if (!mStarted || request == nullptr || mEnv == nullptr)
        return -1;
    mEnv->triggerTask2_l(&doTaskHandler, request, sp<RefBase>(this));
    return 0;
}

void ZelkCloudSvrHandler::doTaskHandler(const sp<RefBase>& request, const sp<RefBase>& self)
{
    auto* handler = static_cast<ZelkCloudSvrHandler*>(self.get());
    // Checked again on the event loop, because stop may have run after postTask made its own
    // check.
    if (handler->mStarted)
        handler->doTask(static_cast<AliCloudTask*>(request.get()));
}

// The first id is 1. The counter has no lock, so it is used on the event-loop thread only.
uint32_t ZelkCloudSvrHandler::getRequestID()
{
    return ++mReqCounter;
}

void ZelkCloudSvrHandler::openConnectionTask()
{
    mConnectHandler = new Connection0Handler(mEnv, mId);
    // The task carries a reference to this handler, from which connectedHandler finds its way
    // back.
    sp<Connection0Task> task = new Connection0Task(sp<RefBase>(this), &connectedHandler);
    mConnectHandler->openConnection(task, ZelkSettings::cloudSvrAddr().c_str(), ZelkSettings::cloudPort());
}

int ZelkCloudSvrHandler::doTask(const sp<AliCloudTask>& request, int)
{
    // mConnectHandler set with mConnection still null means that an attempt is under way, so
    // further requests only queue and no second attempt starts.
    if (mConnectHandler == nullptr)
        openConnectionTask();
    // Id and start time are given on each pass. The first request gets id 1 and waits; when the
    // connection is up, pickNextTask sends it through here again, it goes out as id 2 and its 20 s
    // begin anew.
    request->setReqid(getRequestID());
    request->setStartTime(nowUs());
    if (mConnection != nullptr)
    {
        sendReq(request);
        mSent.add(request->getReqid(), request);
        setCheckTimer(kFirstCheckUs);
        return 0;
    }
    // Waiting requests are timed like sent ones, so that a connect that never ends fails them too.
    mWaiting.add(request->getReqid(), request);
    setCheckTimer(kFirstCheckUs);
    return -2;
}

// The caller provides 72 bytes: type 2, length 2, id 4 and two texts of 32. The length field
// leaves out the first 4 bytes, hence 68; handling adds the same 4 back for answers. Numbers are
// little-endian.
void ZelkCloudSvrHandler::buildRequest(uint8_t* out, uint32_t requestId, const char* comid, const char* gid)
{
    putLe16(out, kRequestType);
    putLe16(out + 2, 68);
    putLe32(out + 4, requestId);
    putTextField(out + 8, 32, comid);
    putTextField(out + 40, 32, gid);
}

// Returns 0 in every case. A request that gets no answer, for whatever reason, is ended by
// onCheck.
int ZelkCloudSvrHandler::sendReq(const sp<AliCloudTask>& request, uint16_t)
{
    uint8_t packet[72];
    buildRequest(packet, request->getReqid(), request->getComid(), request->getGid());
    if (mConnection != nullptr)
        mConnection->writeData(packet, sizeof packet, 0);
    return 0;
}

void ZelkCloudSvrHandler::connectedHandler(int result, sp<Connection0Task>& task)
{
    auto* self = static_cast<ZelkCloudSvrHandler*>(task->getObject().get());
    if (self != nullptr)
        self->onConnected(result, task->getConnection0());
}

void ZelkCloudSvrHandler::onConnected(int result, const sp<Connection0>& connection)
{
    cancelCheckTimer();
    if (result != 0)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onConnected: %d, errno: %d", mId, result,
                            connection != nullptr ? connection->getErrno() : 0);
        // Clearing the failed attempt lets the next request start a new one.
        if (mConnectHandler != nullptr)
        {
            mConnectHandler->closeConnection();
            mConnectHandler.clear();
        }
        onConnectFailed(zelk_get_errcode(result));
        return;
    }
    // Must be set before pickNextTask; with a null mConnection doTask would put every request back
    // into mWaiting.
    mConnection = connection;
    resetDataBuffer();
    mEnv->scheduler().setBackgroundHandling(connection->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION,
                                            &incomingDataHandler, this);
    pickNextTask();
}

void ZelkCloudSvrHandler::pickNextTask()
{
    // Takes all waiting requests, not just one. They are copied out and the map is emptied first,
    // because doTask adds to the maps itself and would change the one being walked.
    std::vector<sp<AliCloudTask>> waiting;
    for (size_t i = 0; i < mWaiting.size(); ++i)
        waiting.push_back(mWaiting.valueAt(i));
    mWaiting.clear();
    for (const sp<AliCloudTask>& request : waiting)
        doTask(request);
}

// Ends the requests of both maps like stopTasks, but with the error code of the failed connect.
// Sent ones can be among them when an earlier connection was lost before their answers came.
void ZelkCloudSvrHandler::onConnectFailed(int errorCode)
{
    std::vector<sp<AliCloudTask>> failed;
    for (size_t i = 0; i < mSent.size(); ++i)
        failed.push_back(mSent.valueAt(i));
    for (size_t i = 0; i < mWaiting.size(); ++i)
        failed.push_back(mWaiting.valueAt(i));
    mSent.clear();
    mWaiting.clear();
    for (const sp<AliCloudTask>& request : failed)
    {
        request->setErrCode(errorCode);
        complete(request, -1);
    }
}

void ZelkCloudSvrHandler::incomingDataHandler(void* data, int)
{
    static_cast<ZelkCloudSvrHandler*>(data)->onIncoming();
}

void ZelkCloudSvrHandler::onIncoming()
{
    if (mConnection == nullptr)
        return;
    // A read needs room for at least one byte, so a full buffer is given up.
    if (getFreeSize() == 0)
        resetDataBuffer();
    const int n = mConnection->readData(getFreeBuffer(), int(getFreeSize()), 0);
    if (n < 0)
    {
        // The server went away: the requests on the wire are left to the check timer.
        closeConnection();
        // Requests in mSent are not sent again. The next doTask opens a new connection, as
        // closeConnection has cleared the connector.
        return;
    }
    if (n > 0)
        handleDataBytes(n);
}

// Cuts the buffered stream into units and moves offset and remaining past each one handled. With a
// length field of 2320 the unit is 2324 bytes; if only 1500 are there, the loop ends with both
// values unchanged and the unit is tried again when more has come. A length field of 0 still moves
// on by 4 bytes, so the loop always ends.
int ZelkCloudSvrHandler::handling(uint32_t* offset, uint32_t* remaining)
{
    while (*remaining >= kHeaderSize)
    {
        const uint8_t* unit = mBuffer + *offset;
        const uint32_t length = uint32_t(U16LE_AT(unit + 2)) + 4;
        // Such a unit could never be held complete. With the 3096-byte buffer a length field of
        // 3091 passes and 3092 does not. The start of the next unit is then unknown, so everything
        // buffered is dropped and both values are zeroed to match the empty buffer.
        if (length >= mBufferSize)
        {
            resetDataBuffer();
            *offset = 0;
            *remaining = 0;
            return -1;
        }
        if (*remaining < length)
            break;
        if (onParse(mBuffer + *offset, length) != 0)
            break;
        *offset += length;
        *remaining -= length;
    }
    return 0;
}

// Returns 0 for ignored units too, so that handling goes on with the next one.
int ZelkCloudSvrHandler::onParse(uint8_t* unit, uint32_t length)
{
    if (length < kIdEnd || U16LE_AT(unit) != kAnswerType)
        return 0;
    const uint32_t status = U32LE_AT(unit + 4);
    const uint32_t id = U32LE_AT(unit + 8);
    const ssize_t i = mSent.indexOfKey(id);
    // An id that is not in mSent belongs to a request already answered or timed out, so late and
    // repeated answers end here.
    if (i < 0)
        return 0;
    // A token answer must carry all its texts; a shorter one is not read and the request times out.
    if (status == 0 && length < kAnswerUnitSize)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, short answer: %u", mId, length);
        return 0;
    }
    // A reference of its own, since the next line removes the one in the map. From then on the
    // check timer no longer watches the request, and the paths below have to complete it.
    const sp<AliCloudTask> request = mSent.valueAt(size_t(i));
    mSent.removeItemsAt(size_t(i));
    if (status != 0)
    {
        // The error code tells status 2 (-5100) from other failures (-5101); the result is -1 for
        // both.
        request->setErrCode(status == 2 ? -5100 : -5101);
        complete(request, -1);
        return 0;
    }
    sp<AliToken> token = new AliToken;
    // Whole seconds, the unit in which haveAliToken measures the age.
    token->mRecvTimeS = nowUs() / 1000000;
    const uint8_t* texts = unit + kTextsOffset;
    // The five fields lie one after the other and end at 20 + 256 + 2048 = 2324, the length
    // checked above. Each target is as large as its field, so a text that fills all 32 bytes keeps
    // 31 characters and a terminator.
    takeText(token->mName1, sizeof token->mName1, texts, 32);
    takeText(token->mName2, sizeof token->mName2, texts + 32, 128);
    takeText(token->mText1, sizeof token->mText1, texts + 160, 32);
    takeText(token->mText2, sizeof token->mText2, texts + 192, 64);
    takeText(token->mText3, sizeof token->mText3, texts + 256, 2048);
    request->setAliToken(token);
    request->setCloudSvrHandler(this);
    doResolve(request);
    return 0;
}

void ZelkCloudSvrHandler::doResolve(const sp<AliCloudTask>& request)
{
    const sp<AliToken>& token = request->getAliToken();
    char host[64];
    // Names "a" and "b.example" give the host "a.b.example".
    std::snprintf(host, sizeof host, "%s.%s", token->mName1, token->mName2);
    sp<DomainTask> task = new DomainTask(DomainTask::TYPE_PLAIN, host);
    // The domain task refers to the request and the request to this handler, so onResolveDone can
    // reach both although the request is in neither map.
    task->setObject(request);
    task->setCallback(&onResolveDone);
    // A resolver given to the constructor goes before the one of the service.
    sp<DNSResolver> resolver = mResolver;
    if (resolver == nullptr && mService != nullptr)
        resolver = mService->getDNSResolver();
    if (resolver == nullptr)
    {
        request->setErrCode(-5300);
        complete(request, -1);
        return;
    }
    // The resolver completes the task in every case, also when it refuses the name.
    resolver->doDNS(task);
}

void ZelkCloudSvrHandler::onResolveDone(int result, const sp<DomainTask>& task)
{
    sp<AliCloudTask> request = static_cast<AliCloudTask*>(task->getObject().get());
    if (request == nullptr)
        return;
    sp<ZelkCloudSvrHandler> self = request->getCloudSvrHandler();
    // Result -4 from the resolver becomes -5304, other failures -5300. The token is then not
    // cached.
    if (result != 0)
        request->setErrCode(result == -4 ? -5304 : -5300);
    else
    {
        // The address is filled in before the token enters the cache, where other threads can read
        // it at once. The token is cached before the request completes, so the callback already
        // finds it with haveAliToken.
        copyTextField(request->getAliToken()->mAddress, sizeof request->getAliToken()->mAddress,
                      task->getAddress());
        if (self != nullptr)
            self->addAliToken(request->getGid(), request->getAliToken());
    }
    if (self != nullptr)
        self->complete(request, result);
}

int ZelkCloudSvrHandler::addAliToken(const char* gid, const sp<AliToken>& token)
{
    AutoMutex lock(mLock);
    // A newer token takes the place of the one held for the same gid.
    mTokens.replaceValueFor(String8(gid), token);
    return 0;
}

int ZelkCloudSvrHandler::removeAliToken(const char* gid)
{
    AutoMutex lock(mLock);
    mTokens.removeItem(String8(gid));
    return 0;
}

int ZelkCloudSvrHandler::haveAliToken(sp<AliToken>& out, const char* gid)
{
    if (gid == nullptr)
        return -1;
    AutoMutex lock(mLock);
    const ssize_t i = mTokens.indexOfKey(String8(gid));
    if (i < 0)
        return -1;
    const sp<AliToken> token = mTokens.valueAt(size_t(i));
    // A token received at second 1000 is still given out at 4300 and is removed by the first
    // lookup from 4301 on. Nothing else checks the age, so an expired token stays until it is
    // asked for, removed or replaced. On -1 the caller's out is left as it was.
    if (nowUs() / 1000000 - token->mRecvTimeS > kTokenLifeS)
    {
        mTokens.removeItemsAt(size_t(i));
        return -1;
    }
    out = token;
    return 0;
}

void ZelkCloudSvrHandler::setCheckTimer(int64_t delayUs)
{
    // A pending check is not put off by new requests, so steady traffic cannot keep older ones
    // from being checked.
    if (mCheckTimer == nullptr)
        mCheckTimer = mEnv->scheduler().scheduleDelayedTask(delayUs, &checkTaskHandler, this);
}

void ZelkCloudSvrHandler::cancelCheckTimer()
{
    if (mCheckTimer != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mCheckTimer);
}

void ZelkCloudSvrHandler::checkTaskHandler(void* data)
{
    auto* self = static_cast<ZelkCloudSvrHandler*>(data);
    // The fired timer's token is cleared first, so that onCheck can arm the next round through
    // setCheckTimer.
    self->mCheckTimer = nullptr;
    self->onCheck();
}

// A lone request that started at 0 s is failed by the first round after 20 s. Since a round ends
// after one timeout, three overdue requests take three rounds, 2 s apart.
void ZelkCloudSvrHandler::onCheck()
{
    const int64_t now = nowUs();
    // At most one request times out per round: the oldest id first, sent ones before waiting ones.
    for (auto* map : {&mSent, &mWaiting})
    {
        bool timedOut = false;
        for (size_t i = 0; i < map->size(); ++i)
        {
            // The copy keeps the request alive after its removal from the map below.
            const sp<AliCloudTask> request = map->valueAt(i);
            if (now - request->getStartTime() > kAnswerTimeoutUs)
            {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, checkTask timeout, %s", mId,
                                    request->getGid());
                map->removeItemsAt(i);
                request->setErrCode(-5110);
                complete(request, -1);
                timedOut = true;
                // The removal shifts the later entries, so the walk must not go on with this
                // index.
                break;
            }
        }
        if (timedOut)
            break;
    }
    // A request whose host is being resolved is in neither map and does not keep the connection
    // open; its answer has already come.
    if (mSent.size() > 0 || mWaiting.size() > 0)
        setCheckTimer(kCheckPeriodUs);
    else
        stopTasks(); // nothing in flight: the connection closes until the next request
}
} // namespace tarvik
