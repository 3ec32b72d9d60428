/*
 * Cuts the bytes of each connection into 72-byte requests, records them and answers as the script
 * says. A request goes through the held list even when nothing is to be held, and its token and
 * the mode are looked up when the answer is made, not when the request arrives. The setters may
 * therefore still change the answer to a waiting request. mMutex covers the script, the records
 * and the held list.
 */
#include "CloudPeer.h"

#include "PeerWire.h"

#include <algorithm>
#include <chrono>

namespace zelkpeers
{
using namespace wire;

namespace
{
constexpr size_t kRequestSize = 72;
} // namespace

void CloudPeer::setToken(const std::string& gid, const Token& token)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTokens[gid] = token;
}

void CloudPeer::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMode = mode;
}

void CloudPeer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDelayMs = ms;
}

// Lowering the count does not release what is held already; the next request does.
void CloudPeer::setHoldUntil(int count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldUntil = count;
}

std::vector<CloudPeer::Request> CloudPeer::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

// Counts all requests since the peer was made, so it returns at once if enough have come before.
bool CloudPeer::waitRequests(size_t count, int ms)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mRequests.size() >= count; });
}

// The texts lie end to end from byte 20: 20 + 32 = 52, then 180, 212 and 276, and 276 + 2048 gives
// 2324. The length field leaves out the 4 bytes of type and length, so it says 2320.
std::vector<uint8_t> CloudPeer::buildAnswer(uint32_t requestId, const Token& token)
{
    std::vector<uint8_t> unit(2324, 0);
    putLe16(&unit[0], 782);
    putLe16(&unit[2], uint16_t(unit.size() - 4));
    putLe32(&unit[4], token.status);
    putLe32(&unit[8], requestId);
    putText(&unit[20], 32, token.name1);
    putText(&unit[52], 128, token.name2);
    putText(&unit[180], 32, token.text1);
    putText(&unit[212], 64, token.text2);
    putText(&unit[276], 2048, token.text3);
    return unit;
}

void CloudPeer::answer(int conn, const Request& request)
{
    if (mMode == Mode::Silent)
        return;
    Bytes unit;
    if (mMode == Mode::Garbage)
    {
        // 16 bytes whose length field announces 65520 more.
        unit.assign(16, 0xee);
        putLe16(&unit[0], 782);
        putLe16(&unit[2], 0xfff0);
    }
    else
    {
        const auto it = mTokens.find(request.gid); // otherwise every GID gets the default token
        unit = buildAnswer(mMode == Mode::WrongId ? request.id + 1000 : request.id,
                           it != mTokens.end() ? it->second : Token());
    }
    // Cut inside name1, with the length field set to 36 so that it agrees with the 40 bytes sent.
    if (mMode == Mode::Short)
    {
        unit.resize(40);
        putLe16(&unit[2], uint16_t(unit.size() - 4));
    }
    send(conn, unit, mDelayMs);
}

void CloudPeer::onBytes(int conn, Bytes& pending)
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t at = 0;
    // Of 150 bytes, two requests are taken and 6 bytes wait for more. A unit with another type or
    // length is passed over as 72 bytes too.
    for (; pending.size() - at >= kRequestSize; at += kRequestSize)
    {
        const uint8_t* unit = &pending[at];
        if (getLe16(unit) != 781 || getLe16(unit + 2) != kRequestSize - 4)
            continue;
        const Request request{getLe32(unit + 4), getText(unit + 8, 32), getText(unit + 40, 32)};
        mRequests.push_back(request);
        mHeld.emplace_back(conn, request);
        // With 0 or 1 each request is answered at once. With 3, the first two wait and the third
        // sends the answers in the order 3, 2, 1.
        if (int(mHeld.size()) < mHoldUntil)
            continue;
        for (auto held = mHeld.rbegin(); held != mHeld.rend(); ++held)
            answer(held->first, held->second);
        mHeld.clear();
    }
    pending.erase(pending.begin(), pending.begin() + long(at));
    mCv.notify_all();
}

void CloudPeer::onClosed(int conn)
{
    // The next client may get the same number: what this one asked is not answered to it.
    std::lock_guard<std::mutex> lock(mMutex);
    std::erase_if(mHeld, [conn](const auto& held) { return held.first == conn; });
}
} // namespace zelkpeers
