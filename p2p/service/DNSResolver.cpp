/*
 * Turns host names into IPv4 addresses by trying literals, the cache, the name server and finally
 * the system's resolver. A request that needs a lookup waits in mPending under a random id; an
 * incoming answer, a system result or a time-out finds it there by that id, and finish removes and
 * completes it. One timer drives resends and the handover to the system. Except for the cache,
 * which has its own lock, the resolver's state belongs to the event loop; DomainHandler looks up
 * copies of the tasks on its own thread and sends the results back through that loop.
 */
#include "DNSResolver.h"

#include "NetEnvironment.h"
#include "ZelkService.h"
#include "ZelkSettings.h"

#include "p2p/foundation/AHandlerReflector.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace tarvik
{
namespace
{
const char* const kTag = "DNSResolver";
constexpr size_t kMaxName = 253;
constexpr size_t kMaxLabel = 63;
constexpr int kMaxPointerJumps = 16;
// The asked name counts too, so at most seven aliases are followed.
constexpr size_t kMaxAliases = 8;

int64_t nowUs()
{
    return ALooper::GetNowUs();
}

// Host names are equal regardless of case. The casts keep negative char values away from tolower,
// whose behaviour is undefined for them.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The name without a trailing dot.
std::string plainName(const char* name)
{
    std::string n = name != nullptr ? name : "";
    if (!n.empty() && n.back() == '.')
        n.pop_back();
    return n;
}

// Names answered without asking a name server: a dotted IPv4 address stands for itself, and "localhost"
// is this host's loopback address, which no server is asked for (none may run on the host, and a query
// to one that does not answer would hold the request until the system resolver takes it over).
bool literalAddress(const char* name, char* address, size_t length)
{
    // The trailing dot goes first, so "localhost." is answered here as well.
    const std::string n = plainName(name);
    in_addr a{};
    if (inet_pton(AF_INET, n.c_str(), &a) == 1)
        return inet_ntop(AF_INET, &a, address, socklen_t(length)) != nullptr;
    if (!sameName(n, "localhost"))
        return false;
    std::snprintf(address, length, "127.0.0.1");
    return true;
}

// Reads a possibly compressed name at *pos; on success *pos is just past it (in the datagram's own
// sequence) and out holds it dotted. Every read stays inside the datagram; pointers may only point
// backwards and at most kMaxPointerJumps times, labels are at most 63 and names 253 characters.
bool readName(const uint8_t* data, size_t length, size_t* pos, std::string& out)
{
    out.clear();
    size_t at = *pos;
    size_t end = 0; // where the name ends in the sequence, once a pointer was followed
    int jumps = 0;
    for (;;)
    {
        if (at >= length)
            return false;
        const uint8_t n = data[at];
        if (n == 0)
        {
            if (end == 0)
                end = at + 1;
            break;
        }
        if ((n & 0xC0) == 0xC0)
        {
            // Backward pointers alone do not end the loop, because labels read after a jump move
            // forward again: a label "a" at 12 with a pointer at 14 back to 12 would repeat. The
            // 17th jump is refused.
            if (at + 1 >= length || ++jumps > kMaxPointerJumps)
                return false;
            // A 14-bit offset from the start of the datagram: the bytes C0 0C give 12, the first
            // byte after the header.
            const size_t target = size_t(n & 0x3F) << 8 | data[at + 1];
            if (target >= at)
                return false;
            // Only the first pointer sets the end. What is read after a jump lies elsewhere, while
            // the caller must go on right behind these two bytes.
            if (end == 0)
                end = at + 2;
            at = target;
            continue;
        }
        if ((n & 0xC0) != 0 || n > kMaxLabel || at + 1 + n > length)
            return false;
        if (!out.empty())
            out += '.';
        out.append(reinterpret_cast<const char*>(data + at + 1), n);
        if (out.size() > kMaxName)
            return false;
        at += 1 + n;
    }
    *pos = end;
    return true;
}

// A system lookup by the event library's address list (a dotted text or the system's resolution).
bool systemLookup(const char* name, uint32_t* address)
{
    NetAddressList list(name);
    if (list.numAddresses() == 0 || list.firstAddress() == nullptr)
        return false;
    *address = list.firstAddress()->addr().s_addr;
    return true;
}

// Atomic because it is read on the looper thread of DomainHandler while another thread may set it.
// Null selects systemLookup.
std::atomic<DomainHandler::LookupFunction> g_lookup{nullptr};
} // namespace

// ---- DomainTask ---------------------------------------------------------------------------------------

DomainTask::DomainTask(int type, const char* name) : mType(type)
{
    if (name != nullptr)
    {
        std::strncpy(mName, name, sizeof mName - 1);
        mName[sizeof mName - 1] = '\0';
    }
}

DomainTask::~DomainTask() = default;

void DomainTask::setAddress(const char* address)
{
    // Clearing first leaves a terminator behind a cut text and makes null mean "no address".
    std::memset(mAddress, 0, sizeof mAddress);
    if (address != nullptr)
        std::strncpy(mAddress, address, sizeof mAddress - 1);
}

// DomainHandler calls this on its looper thread, which is why mResult is atomic and the callback
// goes through the environment. The reference passed along keeps the task alive until the callback
// has run. Without an environment only the result is stored.
void DomainTask::postTaskDone(const sp<MyUsageEnvironment>& env, int result)
{
    mResult = result;
    if (env != nullptr)
        env->triggerTask2_l(&taskDoneHandler, sp<RefBase>(this), sp<RefBase>());
}

void DomainTask::taskDoneHandler(const sp<RefBase>& first, const sp<RefBase>&)
{
    sp<DomainTask> task = static_cast<DomainTask*>(first.get());
    if (task != nullptr && task->mCallback != nullptr)
        task->mCallback(task->mResult, task);
}

// ---- wire ---------------------------------------------------------------------------------------------

int DNSResolver::buildQuery(uint8_t* out, size_t capacity, uint16_t key, const char* name)
{
    const std::string n = plainName(name);
    // The size is 12 header bytes, the encoded name (its characters plus 2) and 4 bytes of type
    // and class. "a.bc" becomes 1 a 2 b c 0, so the query takes 12 + 6 + 4 = 22 bytes, which is 4
    // + 18.
    if (n.empty() || n.size() > kMaxName || out == nullptr || capacity < n.size() + 18)
        return -1;
    size_t at = 0;
    out[at++] = uint8_t(key); // the id in little-endian order, as the client has always sent it
    out[at++] = uint8_t(key >> 8);
    out[at++] = 0x01; // recursion desired
    out[at++] = 0x00;
    out[at++] = 0;
    out[at++] = 1; // one question
    for (int i = 0; i < 6; ++i)
        out[at++] = 0;
    size_t start = 0;
    // Including n.size() makes a name that still ends in a dot fail: "a.." arrives here as "a.",
    // start reaches 2 and the last label is empty. After a proper last label start is one past the
    // size and the loop ends.
    while (start <= n.size())
    {
        size_t dot = n.find('.', start);
        if (dot == std::string::npos)
            dot = n.size();
        const size_t label = dot - start;
        if (label == 0 || label > kMaxLabel)
            return -1;
        out[at++] = uint8_t(label);
        std::memcpy(out + at, n.data() + start, label);
        at += label;
        start = dot + 1;
    }
    out[at++] = 0;
    const uint8_t tail[4] = {0, 1, 0, 1}; // type A, class IN
    std::memcpy(out + at, tail, 4);
    return int(at + 4);
}

// Uses the byte order of buildQuery: the id 0x1234 travels as 34 12 and is put together again
// here.
bool DNSResolver::answerId(const uint8_t* data, size_t length, uint16_t* id)
{
    if (data == nullptr || length < 12)
        return false;
    *id = uint16_t(data[0] | data[1] << 8);
    return true;
}

// Goes through the answer records once, in their order, so an alias has to come before the address
// record of its target for that record to count. address is written only when DNS_ANSWER_ADDRESS
// is returned.
DnsAnswerStatus DNSResolver::parseAnswer(const uint8_t* data, size_t length, const char* name, char* address)
{
    if (data == nullptr || length < 12 || (data[2] & 0x80) == 0 || U16_AT(data + 4) != 1)
        return DNS_ANSWER_INVALID;
    const std::string asked = plainName(name);
    size_t pos = 12;
    std::string question;
    if (!readName(data, length, &pos, question) || pos + 4 > length || !sameName(question, asked) ||
        U16_AT(data + pos) != 1 || U16_AT(data + pos + 2) != 1)
        return DNS_ANSWER_INVALID;
    pos += 4;
    const unsigned answers = U16_AT(data + 6);
    // The response code is not examined; an error reply without records ends here too.
    if (answers == 0)
        return DNS_ANSWER_NONE;
    // The asked name and the aliases it has in this answer.
    std::vector<std::string> chain{asked};
    for (unsigned i = 0; i < answers; ++i)
    {
        std::string owner;
        // Behind the owner name come type (2 bytes), class (2), time to live (4) and data length
        // (2): 10 bytes, with the length at offset 8.
        if (!readName(data, length, &pos, owner) || pos + 10 > length)
            return DNS_ANSWER_INVALID;
        const uint16_t type = U16_AT(data + pos);
        const uint16_t cls = U16_AT(data + pos + 2);
        const uint16_t dataLength = U16_AT(data + pos + 8);
        const size_t rdata = pos + 10;
        if (rdata + dataLength > length)
            return DNS_ANSWER_INVALID;
        bool ours = false;
        for (const std::string& c : chain)
            ours = ours || sameName(c, owner);
        if (ours && cls == 1 && type == 5 && chain.size() < kMaxAliases)
        {
            size_t at = rdata;
            std::string target;
            // Labels must end within this record's data, though pointers may lead back to earlier
            // parts of the datagram. A target that cannot be read is not followed, and the walk
            // goes on with the next record.
            if (readName(data, rdata + dataLength, &at, target))
                chain.push_back(target);
        }
        else if (ours && cls == 1 && type == 1)
        {
            if (dataLength != 4)
                return DNS_ANSWER_UNUSABLE;
            const uint8_t* a = data + rdata;
            std::snprintf(address, 16, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
            return DNS_ANSWER_ADDRESS;
        }
        pos = rdata + dataLength;
    }
    return DNS_ANSWER_UNUSABLE;
}

// ---- DNSResolver --------------------------------------------------------------------------------------

DNSResolver::DNSResolver(ZelkService* service, uint32_t id)
    : DNSResolver(service != nullptr ? service->envir() : sp<MyUsageEnvironment>(), service, id)
{
}

DNSResolver::DNSResolver(const sp<MyUsageEnvironment>& env, ZelkService* service, uint32_t id)
    : mService(service), mEnv(env), mId(id), mRandom(std::random_device{}())
{
}

DNSResolver::~DNSResolver()
{
    closeSocket();
    // The timer holds a plain pointer to this object, so it must not outlive it.
    if (mCheckTimer != nullptr && mEnv != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mCheckTimer);
    if (mSystem != nullptr)
        mSystem->stop();
}

int DNSResolver::start()
{
    return 0;
}

// The next doDNS opens a new socket and starts with own queries again, even if the system's
// resolver had taken over; the cache is kept. mPending is emptied before the tasks are completed,
// so a system result that arrives late finds no entry and is dropped.
int DNSResolver::stop()
{
    closeSocket();
    if (mCheckTimer != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mCheckTimer);
    mUseSystem = 0;
    if (mSystem != nullptr)
    {
        mSystem->stop();
        mSystem.clear();
    }
    // The owners of the lookups under way wait for them before they go on: each is told it failed.
    std::vector<sp<DomainTask>> pending;
    for (size_t i = 0; i < mPending.size(); ++i)
        pending.push_back(mPending.valueAt(i));
    mPending.clear();
    for (const sp<DomainTask>& task : pending)
        task->postTaskDone(mEnv, -1);
    return 0;
}

uint16_t DNSResolver::obtainKey()
{
    // 0 is never handed out. The loop needs at least one of the 65535 ids to be free.
    std::uniform_int_distribution<int> pick(1, 65535);
    for (;;)
    {
        const uint16_t key = uint16_t(pick(mRandom));
        if (mPending.indexOfKey(key) < 0)
            return key;
    }
}

int DNSResolver::localDNS(const char* name, char* buffer, int length)
{
    if (name == nullptr || buffer == nullptr || length <= 0)
        return -1;
    AutoMutex lock(mCacheLock);
    const ssize_t i = mCache.indexOfKey(String8(name));
    if (i < 0)
        return -1;
    std::snprintf(buffer, size_t(length), "%s", mCache.valueAt(size_t(i)).c_str());
    return 0;
}

// Entries do not expire: doDNS answers from the cache until the entry is replaced here or dropped
// by remove1, so a stale address has to be removed before the name is asked again.
void DNSResolver::add1(const char* name, const char* address)
{
    if (name == nullptr || address == nullptr)
        return;
    AutoMutex lock(mCacheLock);
    mCache.replaceValueFor(String8(name), String8(address));
}

void DNSResolver::remove1(const char* name)
{
    if (name == nullptr)
        return;
    AutoMutex lock(mCacheLock);
    mCache.removeItem(String8(name));
}

// Every outcome goes through postTaskDone, so the callback is not called directly from here. The
// network check comes first: without a network even a literal or cached name completes with -4,
// and the return value is still 0.
int DNSResolver::doDNS(const sp<DomainTask>& task)
{
    if (task == nullptr)
        return -1;
    if (mService != nullptr && mService->getNetEnvironment() != nullptr &&
        mService->getNetEnvironment()->getNetworkType() == NET_NONE)
    {
        task->postTaskDone(mEnv, -4);
        return 0;
    }
    // Built only to learn whether the name can be asked; the bytes are not sent, so the id 0 does
    // not matter.
    uint8_t probe[300];
    if (task->getName()[0] == '\0' || buildQuery(probe, sizeof probe, 0, task->getName()) < 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, refused name", mId);
        task->postTaskDone(mEnv, -1);
        return -1;
    }
    char literal[16];
    if (literalAddress(task->getName(), literal, sizeof literal))
    {
        task->setAddress(literal);
        task->postTaskDone(mEnv, 0);
        return 0;
    }
    char cached[16];
    if (localDNS(task->getName(), cached, sizeof cached) == 0)
    {
        task->setAddress(cached);
        task->postTaskDone(mEnv, 0);
        return 0;
    }
    if (!mSocketOpen && openSocket() < 0)
    {
        // Nobody would ever complete the request otherwise.
        task->postTaskDone(mEnv, -1);
        return -1;
    }
    // Both values must be set before the task is shared: the key is its place in mPending and the
    // id on the wire, and onCheck measures its age from the start time.
    task->setKey(obtainKey());
    task->setStartTime(nowUs());
    mPending.add(task->getKey(), task);
    // One timer serves all pending requests. A request that joins while it runs can be checked
    // earlier than 4 s after its start; below an age of 2 s onCheck leaves it alone.
    if (mCheckTimer == nullptr)
        mCheckTimer = mEnv->scheduler().scheduleDelayedTask(kCheckFirstUs, &checkHandler, this);
    if (mUseSystem != 0)
        toSystemResolver(task);
    else
        sendQuery(task);
    return 0;
}

int DNSResolver::openSocket()
{
    char server[16] = {};
    if (NetEnvironment::getNameserver(server, sizeof server) != 0)
        std::snprintf(server, sizeof server, "%s", ZelkSettings::defaultNameserver().c_str());
    // Kept in binary form because onIncoming compares each sender with it. A server that is not
    // given as dotted IPv4 makes the opening fail.
    if (inet_pton(AF_INET, server, &mServerAddr) != 1)
        return -1;
    mServerPort = ZelkSettings::dnsPort();
    mSocket = new Connection1(mEnv, server, mServerPort, mId);
    if (mSocket->openConnection(0) < 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, openConnection failed", mId);
        mSocket.clear();
        return -1;
    }
    mEnv->scheduler().setBackgroundHandling(mSocket->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION,
                                            &incomingHandler, this);
    mSocketOpen = true;
    return 0;
}

// Pending requests stay where they are. If the socket was closed after a read error, the next
// check that has to resend opens a new one.
void DNSResolver::closeSocket()
{
    mSocketOpen = false;
    if (mSocket != nullptr)
    {
        mSocket->disconnect();
        mSocket.clear();
    }
}

int DNSResolver::sendQuery(const sp<DomainTask>& task)
{
    if (mSocket == nullptr)
        return -1;
    uint8_t query[300];
    const int n = buildQuery(query, sizeof query, task->getKey(), task->getName());
    if (n < 0)
        return -1;
    return mSocket->writeData(query, n, 0) == n ? 0 : -1;
}

void DNSResolver::incomingHandler(void* data, int)
{
    static_cast<DNSResolver*>(data)->onIncoming();
}

void DNSResolver::onIncoming()
{
    if (mSocket == nullptr)
        return;
    sockaddr_in from{};
    const int n = mSocket->readData(mBuffer, sizeof mBuffer, from, 0);
    if (n < 0)
    {
        closeSocket();
        return;
    }
    if (n == 0)
        return;
    // Only the configured server's answers count; anyone else may be guessing ids.
    if (from.sin_addr.s_addr != mServerAddr.s_addr || ntohs(from.sin_port) != mServerPort)
    {
        __android_log_print(ANDROID_LOG_WARN, kTag, "id: %d, answer from a stranger dropped", mId);
        return;
    }
    uint16_t id = 0;
    if (!answerId(mBuffer, size_t(n), &id))
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, parse,length: %d", mId, n);
        return;
    }
    // Resends carry the same id, so a second answer can arrive when the request is already done;
    // it finds no entry and is dropped.
    const ssize_t i = mPending.indexOfKey(id);
    if (i < 0)
        return;
    // A reference of its own: finish removes the one in mPending while it still uses the name
    // stored in this task.
    const sp<DomainTask> task = mPending.valueAt(size_t(i));
    char address[16] = {};
    switch (parseAnswer(mBuffer, size_t(n), task->getName(), address))
    {
    case DNS_ANSWER_ADDRESS:
        finish(0, id, address, task->getName());
        break;
    case DNS_ANSWER_NONE:
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, parse, headerId: %d, header->ancount: %d", mId,
                            id, 0);
        finish(-1, id, nullptr, task->getName());
        break;
    case DNS_ANSWER_UNUSABLE:
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, invalid resource", mId);
        break;
    case DNS_ANSWER_INVALID:
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, invalid answer: %d", mId, n);
        break;
    }
}

// The common end of own answers, system results and time-outs. The entry leaves mPending before
// the task is completed, so whichever comes second finds nothing and a request completes once.
void DNSResolver::finish(int result, uint16_t key, const char* address, const char* name)
{
    const ssize_t i = mPending.indexOfKey(key);
    if (i < 0)
        return;
    const sp<DomainTask> task = mPending.valueAt(size_t(i));
    // A late system answer must not finish a newer request that happens to have the same id.
    if (name != nullptr && std::strcmp(name, task->getName()) != 0)
        return;
    mPending.removeItemsAt(size_t(i));
    // Takes back a copy that still waits in the queue. One already being looked up runs on, and
    // its result is dropped for want of an entry.
    if (task->getResolver() == 1 && mSystem != nullptr)
        mSystem->cancelDoDns(task);
    if (result == 0 && address != nullptr)
    {
        add1(task->getName(), address);
        task->setAddress(address);
    }
    task->postTaskDone(mEnv, result);
}

void DNSResolver::checkHandler(void* data)
{
    auto* self = static_cast<DNSResolver*>(data);
    // This timer has fired, so its token is void. doDNS reads null as "no timer running" and
    // starts a new one.
    self->mCheckTimer = nullptr;
    self->onCheck();
}

// For a request that started the timer at 0 s, the checks come at about 4, 6, 8, 10 and 12 s and
// each sends the query again; once its age exceeds 14 s it goes to the system's resolver. The
// resends go on after that handover, so both ways compete and the first result wins.
void DNSResolver::onCheck()
{
    const int64_t now = nowUs();
    // A copy, because finish removes entries from mPending during the loop.
    std::vector<sp<DomainTask>> tasks;
    for (size_t i = 0; i < mPending.size(); ++i)
        tasks.push_back(mPending.valueAt(i));
    for (const sp<DomainTask>& task : tasks)
    {
        const int64_t age = now - task->getStartTime();
        if (age >= kResendFromUs && age < kGiveUpUs)
        {
            if (mSocketOpen || openSocket() == 0)
                sendQuery(task);
        }
        else if (age > kGiveUpUs)
        {
            // The start time was set anew at the handover, so the system's resolver has had 14 s
            // of its own before the request fails with -4.
            if (task->getResolver() == 1)
                finish(-4, task->getKey(), nullptr, task->getName());
            else
            {
                // Applies to later requests as well: doDNS passes them straight to the system's
                // resolver until stop resets this.
                mUseSystem = 1;
                task->setStartTime(now);
                toSystemResolver(task);
            }
        }
    }
    // With nothing pending the timer is left off, and the next doDNS starts it again with the
    // longer first delay.
    if (mPending.size() > 0)
        mCheckTimer = mEnv->scheduler().scheduleDelayedTask(kCheckPeriodUs, &checkHandler, this);
}

// The other thread works on a copy, so the original can be finished by a late server answer in the
// meantime. The copy shares the key, by which systemDone finds the original, and holds a reference
// to this resolver, so the pointer taken there stays valid.
void DNSResolver::toSystemResolver(const sp<DomainTask>& task)
{
    task->setResolver(1);
    if (mSystem == nullptr)
    {
        mSystem = new DomainHandler(mEnv);
        mSystem->start();
    }
    sp<DomainTask> copy = new DomainTask(DomainTask::TYPE_PLAIN, task->getName());
    copy->setObject(sp<RefBase>(this));
    copy->setCallback(&systemDone);
    copy->setKey(task->getKey());
    mSystem->doDNS(copy);
}

// Runs on the event loop, since the copy is completed through mEnv, and may therefore touch
// mPending. The name goes along so that finish can tell a reused id from the request meant.
void DNSResolver::systemDone(int result, const sp<DomainTask>& copy)
{
    auto* self = static_cast<DNSResolver*>(copy->getObject().get());
    if (self != nullptr)
        self->finish(result, copy->getKey(), result == 0 ? copy->getAddress() : nullptr, copy->getName());
}

// ---- DomainHandler ------------------------------------------------------------------------------------

void DomainHandler::setLookupFunction(LookupFunction lookup)
{
    g_lookup = lookup;
}

DomainHandler::DomainHandler(const sp<MyUsageEnvironment>& env) : mEnv(env)
{
}

DomainHandler::~DomainHandler()
{
    stop();
}

int DomainHandler::start()
{
    // While a looper exists a further call changes nothing; after stop a new one is created.
    AutoMutex lock(mLock);
    if (mLooper != nullptr)
        return 0;
    mLooper = new ALooper;
    mLooper->setName("DomainHandler");
    sp<AHandlerReflector<DomainHandler>> reflector = new AHandlerReflector<DomainHandler>(this);
    mReflector = reflector;
    mHandlerId = mLooper->registerHandler(reflector);
    mLooper->start();
    mRunning = true;
    return 0;
}

int DomainHandler::stop()
{
    sp<ALooper> looper;
    {
        AutoMutex lock(mLock);
        mRunning = false;
        mQueue.clear();
        // The looper is taken out under the lock but stopped outside it: a message being handled
        // needs mLock to finish, so waiting for the thread with the lock held could block both.
        looper = mLooper;
        mLooper.clear();
    }
    if (looper != nullptr)
    {
        looper->unregisterHandler(mHandlerId);
        looper->stop();
    }
    return 0;
}

int DomainHandler::doDNS(const sp<DomainTask>& task)
{
    AutoMutex lock(mLock);
    if (!mRunning)
        return -1;
    // One message is posted per queued task. If the task is cancelled its message still arrives,
    // and onMessageReceived returns when it finds the queue empty.
    mQueue.replaceValueFor(task->getKey(), task);
    sp<AMessage>(new AMessage(1, mHandlerId))->post();
    return 0;
}

void DomainHandler::cancelDoDns(const sp<DomainTask>& task)
{
    AutoMutex lock(mLock);
    mQueue.removeItem(task->getKey());
}

void DomainHandler::onMessageReceived(const sp<AMessage>& msg)
{
    if (msg->what() != 1)
        return;
    sp<DomainTask> task;
    {
        AutoMutex lock(mLock);
        if (!mRunning || mQueue.size() == 0)
            return;
        // The queue is sorted by key, so the task with the lowest id is next, not the one that has
        // waited longest.
        task = mQueue.valueAt(0);
        mQueue.removeItemsAt(0);
    }
    uint32_t address = 0;
    // The lookup can take long and runs without mLock, so doDNS and cancelDoDns do not hold up the
    // event loop meanwhile.
    const LookupFunction lookup = g_lookup.load();
    const bool found =
        lookup != nullptr ? lookup(task->getName(), &address) : systemLookup(task->getName(), &address);
    if (found)
    {
        char text[16];
        // The address is in network order, so its bytes in memory are the octets from left to
        // right on any host: C0 00 02 01 gives 192.0.2.1.
        const auto* b = reinterpret_cast<const uint8_t*>(&address);
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        task->setAddress(text);
    }
    task->postTaskDone(mEnv, found ? 0 : -1);
    AutoMutex lock(mLock);
    // Asked again because stop may have run during the lookup. The extra message keeps the queue
    // moving; one too many does no harm.
    if (mRunning && mQueue.size() > 0)
        sp<AMessage>(new AMessage(1, mHandlerId))->post();
}
} // namespace tarvik
