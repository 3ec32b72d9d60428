/*
 * Reads length-prefixed requests from a TCP stream, looks up a scripted answer for the GID in each
 * and sends back a fixed-layout unit. The setters, the request log and the held answers share
 * mMutex with onBytes, so a test can change the script while connections are open. An answer goes
 * out at once, after its delay, or from a batch sent in reverse.
 */
#include "RaskPeer.h"

namespace zelkpeers
{
RaskPeer::RaskPeer()
{
    mDefault.status = 2;
}

void RaskPeer::setAnswer(const std::string& gid, const Answer& answer)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mAnswers[gid] = answer;
}

void RaskPeer::setDefaultAnswer(const Answer& answer)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mDefault = answer;
}

void RaskPeer::setReverseBatch(size_t count)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mBatch = count;
}

std::vector<RaskPeer::Request> RaskPeer::requests() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mRequests;
}

size_t RaskPeer::requestCount() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mRequests.size();
}

// Lays out a 4-byte header (type, body length) and a 112-byte body, 116 bytes in all. The reply
// type is the request type plus one.
Bytes RaskPeer::answerUnit(uint16_t type, const std::string& gid, const Answer& answer)
{
    Bytes unit(116, 0);
    putLe16(unit, 0, uint16_t(type + 1));
    putLe16(unit, 2, 112);
    putLe32(unit, 4, uint32_t(answer.status));
    putLe32(unit, 8, uint32_t(answer.mode));
    putText(unit, 12, 32, gid);
    putText(unit, 44, 36, answer.addr);
    putLe16(unit, 80, answer.port);
    putText(unit, 82, 32, answer.udpAddr);
    putLe16(unit, 114, answer.udpPort);
    // A cut never goes below the 4-byte header, and the length field follows it: cutTo 20 gives
    // length 16, cutTo 2 gives a bare header with length 0. Values of 116 or more change nothing.
    if (answer.cutTo > 0 && answer.cutTo < unit.size())
    {
        unit.resize(std::max<size_t>(answer.cutTo, 4));
        putLe16(unit, 2, uint16_t(unit.size() - 4));
    }
    return unit;
}

// One read may hold several requests or part of one, so the loop takes whole units only and leaves
// the rest in pending for the next call.
void RaskPeer::onBytes(int conn, Bytes& pending)
{
    std::lock_guard<std::mutex> guard(mMutex);
    while (pending.size() >= 4)
    {
        // The length field does not count the header: a field of 32 means 36 bytes, the least that
        // can hold a GID.
        const size_t length = size_t(getLe16(pending.data() + 2)) + 4;
        if (pending.size() < length)
            return;
        Request request{getLe16(pending.data()), getLe16(pending.data() + 2),
                        length >= 36 ? getText(pending.data() + 4, 32) : std::string(), length};
        pending.erase(pending.begin(), pending.begin() + long(length));
        mRequests.push_back(request);
        auto it = mAnswers.find(request.gid);
        const Answer& answer = it != mAnswers.end() ? it->second : mDefault;
        // Silent requests are already recorded but add nothing to a batch.
        if (answer.silent)
            continue;
        const Bytes unit =
            answerUnit(request.type, answer.replyGid.empty() ? request.gid : answer.replyGid, answer);
        if (mBatch > 0)
        {
            // In batch mode delayMs is not used; the answer waits with its connection number,
            // since a batch may span several clients.
            mHeld.emplace_back(conn, unit);
            if (mHeld.size() >= mBatch)
            {
                for (auto held = mHeld.rbegin(); held != mHeld.rend(); ++held)
                    send(held->first, held->second);
                mHeld.clear();
            }
        }
        else
            send(conn, unit, answer.delayMs);
    }
}

void RaskPeer::onClosed(int conn)
{
    // The next client may get the same number: what this one asked is not answered to it.
    std::lock_guard<std::mutex> guard(mMutex);
    std::erase_if(mHeld, [conn](const auto& held) { return held.first == conn; });
}
} // namespace zelkpeers
