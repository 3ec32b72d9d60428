/*
 * Answers DNS queries arriving as UDP datagrams from records kept per name. onDatagram reads the
 * name asked for, copies the mode, the delay and the matching records under mLock, then builds and
 * sends the reply with the lock released. buildAnswer copies the query's header and question and
 * appends one record per stored pair. The misbehaving modes change what goes into it, patch the
 * bytes that come out, or bypass it.
 */
#include "DnsPeer.h"

#include "PeerWire.h"

namespace zelkpeers
{
using namespace wire;

namespace
{
// Writes a name as length-prefixed labels ended by a zero byte: "a.bc" becomes 1 'a' 2 'b' 'c' 0.
// Empty labels are skipped, because their zero length would end the name early. Labels must not
// exceed 63 bytes, the longest questionName reads back.
void appendName(std::vector<uint8_t>& out, const std::string& name)
{
    size_t start = 0;
    while (start <= name.size())
    {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        const size_t n = dot - start;
        if (n > 0)
        {
            out.push_back(uint8_t(n));
            out.insert(out.end(), name.begin() + long(start), name.begin() + long(dot));
        }
        start = dot + 1;
    }
    out.push_back(0);
}

void appendBe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
} // namespace

void DnsPeer::setAddress(const std::string& name, const std::string& address)
{
    std::lock_guard<std::mutex> lock(mLock);
    mRecords[name] = {{name, Record{false, address}}};
}

void DnsPeer::setCname(const std::string& name, const std::string& target, const std::string& address)
{
    std::lock_guard<std::mutex> lock(mLock);
    // The order matters: buildAnswer gives the first record the question's name as its owner, so
    // the CNAME has to come before the address of its target.
    mRecords[name] = {{name, Record{true, target}}, {target, Record{false, address}}};
}

void DnsPeer::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mLock);
    mMode = mode;
}

void DnsPeer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelayMs = ms;
}

std::vector<std::string> DnsPeer::questions() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mQuestions;
}

std::string DnsPeer::questionName(const uint8_t* query, size_t length, size_t* end)
{
    std::string name;
    size_t pos = 12;
    while (pos < length)
    {
        const uint8_t n = query[pos];
        if (n == 0)
        {
            if (end)
                *end = pos + 1;
            return name;
        }
        // Lengths above 63 are compression pointers or reserved forms, which are not followed
        // here. The second test stops a label that would run past the datagram.
        if (n > 63 || pos + 1 + n > length)
            return {};
        if (!name.empty())
            name += '.';
        name.append(reinterpret_cast<const char*>(query + pos + 1), n);
        pos += 1 + n;
    }
    return {};
}

std::vector<uint8_t> DnsPeer::buildAnswer(const uint8_t* query, size_t length,
                                          const std::vector<std::pair<std::string, Record>>& records)
{
    size_t questionEnd = 0;
    // The 4 bytes after the name are the question's type and class. A question for the root has an
    // empty name and is turned down like a malformed one.
    if (length < 12 || questionName(query, length, &questionEnd).empty() || questionEnd + 4 > length)
        return {};
    // Keeps the id and the question but drops whatever followed, such as an EDNS record, which is
    // why the last two counts are zeroed below.
    std::vector<uint8_t> out(query, query + questionEnd + 4);
    out[2] = 0x81; // response, recursion desired
    out[3] = 0x80; // recursion available
    putBe16(&out[4], 1);
    putBe16(&out[6], uint16_t(records.size()));
    putBe16(&out[8], 0);
    putBe16(&out[10], 0);
    bool first = true;
    for (const auto& [owner, record] : records)
    {
        if (first)
        {
            out.push_back(0xC0); // pointer to the question's name
            out.push_back(0x0C);
        }
        else
            appendName(out, owner);
        first = false;
        appendBe16(out, record.cname ? 5 : 1);
        appendBe16(out, 1);
        out.insert(out.end(), {0, 0, 0x0e, 0x10}); // TTL 3600
        if (record.cname)
        {
            // Encoded separately first, since the data length has to be written before the data:
            // "a.bc" takes 6 bytes.
            std::vector<uint8_t> target;
            appendName(target, record.value);
            appendBe16(out, uint16_t(target.size()));
            out.insert(out.end(), target.begin(), target.end());
        }
        else
        {
            in_addr a{};
            inet_pton(AF_INET, record.value.c_str(), &a);
            appendBe16(out, 4);
            const auto* b = reinterpret_cast<const uint8_t*>(&a);
            out.insert(out.end(), b, b + 4);
        }
    }
    return out;
}

void DnsPeer::onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    const std::string name = questionName(data, length);
    Mode mode;
    int delay;
    std::vector<std::pair<std::string, Record>> records;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Recorded before the mode is looked at, so questions left unanswered are listed too, a
        // malformed one as an empty string.
        mQuestions.push_back(name);
        mode = mMode;
        delay = mDelayMs;
        const auto it = mRecords.find(name);
        if (it != mRecords.end())
            records = it->second;
    }
    if (mode == Mode::Silent)
        return;
    if (mode == Mode::Garbage)
    {
        sendTo({0x13, 0x37, 0xff, 0xc0, 0x00, 0xc0}, from, delay);
        return;
    }
    std::vector<uint8_t> answer;
    if (mode == Mode::WrongQuestion)
    {
        // The same id, asking about another name; a datagram shorter than a header has no id to keep.
        if (length < 12)
            return;
        std::vector<uint8_t> other(data, data + 12);
        appendName(other, "other." + name);
        other.insert(other.end(), {0, 1, 0, 1});
        answer = buildAnswer(other.data(), other.size(), records);
    }
    else
        answer = buildAnswer(data, length, mode == Mode::NoRecords ? decltype(records){} : records);
    // A malformed query gets no reply, while a name without records still gets an answer with a
    // count of 0.
    if (answer.empty())
        return;
    if (mode == Mode::WrongId)
        answer[0] ^= 0x5a;
    // The record ends with a two-byte length and four address bytes, so the fifth byte from the
    // end is the low half of the length. It turns from 4 to 6, and two zero bytes make the data
    // really that long.
    if (mode == Mode::BadLength && answer.size() >= 6)
    {
        // Grow the last (A) record's data to 6 bytes.
        answer[answer.size() - 5] = 6;
        answer.push_back(0);
        answer.push_back(0);
    }
    sendTo(answer, from, delay, mode == Mode::WrongSource);
    if (mode == Mode::Twice)
    {
        std::vector<std::pair<std::string, Record>> other{{name, Record{false, "127.0.0.99"}}};
        sendTo(buildAnswer(data, length, other), from, delay + 1);
    }
}
} // namespace zelkpeers
