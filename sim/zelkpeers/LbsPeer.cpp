/*
 * Plays the server side of an enciphered lookup exchange. onBytes cuts frames out of a
 * connection's stream, deciphers and records each request, then picks the answer set for its GID
 * or the default one. The body builders lay out the reply and frame() enciphers it. Key, answers
 * and requests are shared with the callers' threads under mMutex.
 */
#include "LbsPeer.h"

#include <random>

namespace zelkpeers
{
LbsPeer::LbsPeer()
{
    mDefault.result = 1;
}

void LbsPeer::setKey(const std::string& key)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mKey = key;
}

void LbsPeer::setAnswer(const std::string& gid, const Answer& answer)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mAnswers[gid] = answer;
}

void LbsPeer::setDefaultAnswer(const Answer& answer)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mDefault = answer;
}

std::vector<LbsPeer::Request> LbsPeer::requests() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mRequests;
}

size_t LbsPeer::requestCount() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mRequests.size();
}

Bytes LbsPeer::binaryBody(const std::string& gid, const Answer& answer)
{
    // The zeroed 116 bytes are the fixed part, so bytes no field covers stay 0. The GID follows
    // from offset 116 with its own terminating zero.
    Bytes body(116, 0);
    putLe16(body, 0, 9);
    putLe16(body, 2, answer.result);
    putText(body, 4, 32, answer.raskAddr);
    putLe16(body, 36, answer.raskPort);
    putText(body, 38, 32, answer.pushAddr);
    putLe16(body, 72, answer.pushPort);
    body.insert(body.end(), gid.begin(), gid.end());
    body.push_back(0);
    return body;
}

Bytes LbsPeer::textBody(const std::string& text, uint16_t result)
{
    Bytes body(8, 0);
    putLe16(body, 0, 4);
    putLe16(body, 2, result);
    // The length field also counts the 16-bit word at offset 6, which stays 0 here: a text of 10
    // bytes gives 12. onBytes takes the same 2 off again when it reads a request.
    putLe16(body, 4, uint16_t(text.size() + 2));
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

Bytes LbsPeer::frame(const std::string& key, const Bytes& body)
{
    Bytes out(4, 0);
    // The length stays in clear and counts its own 4 bytes: a 20-byte body is announced as 24.
    putLe32(out, 0, uint32_t(body.size() + 4));
    Bytes enciphered = body;
    rc4(key, enciphered.data(), enciphered.size());
    out.insert(out.end(), enciphered.begin(), enciphered.end());
    return out;
}

void LbsPeer::sendBody(const Bytes& body)
{
    std::string key;
    {
        // The key is copied in a scope of its own because sendToAll locks mMutex itself, and
        // holding it across that call would deadlock.
        std::lock_guard<std::mutex> guard(mMutex);
        key = mKey;
    }
    sendToAll(frame(key, body));
}

void LbsPeer::onBytes(int conn, Bytes& pending)
{
    // Held for the whole call: it covers the queue that send() appends to, and it keeps the answer
    // reference below valid.
    std::lock_guard<std::mutex> guard(mMutex);
    while (pending.size() >= 4)
    {
        const uint32_t length = getLe32(pending.data());
        // 12 is the length field plus the 8 head bytes read below, so those reads stay inside the
        // body. With an impossible length the next frame's start can't be found, so all buffered
        // bytes go, while the connection stays open.
        if (length < 12 || length > 65536)
        {
            ++mBadFrames;
            pending.clear();
            return;
        }
        // An incomplete frame stays in pending until more bytes arrive.
        if (pending.size() < length)
            return;
        Bytes body(pending.begin() + 4, pending.begin() + length);
        pending.erase(pending.begin(), pending.begin() + length);
        rc4(mKey, body.data(), body.size());
        const uint16_t textField = getLe16(body.data() + 4);
        // A text length beyond the frame is cut to the bytes that are there.
        const size_t textLength = textField >= 2 ? std::min<size_t>(textField - 2, body.size() - 8) : 0;
        Request request{getLe16(body.data()), getLe16(body.data() + 6),
                        std::string(reinterpret_cast<const char*>(body.data() + 8), textLength)};
        mRequests.push_back(request);
        auto it = mAnswers.find(request.gid);
        const Answer& answer = it != mAnswers.end() ? it->second : mDefault;
        const std::string gid = answer.replyGid.empty() ? request.gid : answer.replyGid;
        switch (answer.form)
        {
        case Binary:
            send(conn, frame(mKey, binaryBody(gid, answer)), answer.delayMs);
            break;
        case Text:
        {
            const std::string text =
                !answer.text.empty() ? answer.text
                                     : gid + ":" + answer.raskAddr + ":" + std::to_string(answer.raskPort);
            send(conn, frame(mKey, textBody(text, answer.result)), answer.delayMs);
            break;
        }
        case Garbage:
        {
            // Seeded by the GID's length, so a repeated request gets the same bytes. They go out
            // without frame(), so even the length field is random.
            std::mt19937 random(unsigned(request.gid.size()));
            Bytes junk(64);
            for (auto& b : junk)
                b = uint8_t(random());
            send(conn, junk, answer.delayMs);
            break;
        }
        case Silent:
            break;
        }
    }
}
} // namespace zelkpeers
