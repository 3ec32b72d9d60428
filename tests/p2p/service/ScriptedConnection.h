// A connection whose reads follow a script, for the readers of the data path: each step hands out bytes
// (in as many reads as the reader asks for), says "nothing now", or fails the wait or the read.
// Writes are recorded and may be cut short.
#pragma once

#include "p2p/transport/Connection.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace zelktest
{
struct ScriptStep
{
    enum Kind
    {
        Data,
        Idle,
        WaitFail,
        ReadFail
    } kind = Data;
    std::vector<uint8_t> bytes;
};

inline ScriptStep data(std::vector<uint8_t> bytes)
{
    return {ScriptStep::Data, std::move(bytes)};
}
inline ScriptStep idle()
{
    return {ScriptStep::Idle, {}};
}

class ScriptedConnection : public tarvik::Connection
{
public:
    ScriptedConnection() : Connection(7) {}

    std::deque<ScriptStep> script;
    std::vector<uint8_t> written;
    int writeLimit = -1; // bytes a write takes at most; -1 all
    int readCalls = 0;

    void disconnect() override {}
    int openConnection(uint16_t) override { return 1; }
    int readData(uint8_t* buffer, int size, int) override
    {
        ++readCalls;
        if (script.empty())
            return 0;
        ScriptStep& step = script.front();
        if (step.kind == ScriptStep::ReadFail)
        {
            script.pop_front();
            return -1;
        }
        if (step.kind != ScriptStep::Data)
            return 0;
        const size_t n = std::min<size_t>(size_t(size), step.bytes.size());
        std::memcpy(buffer, step.bytes.data(), n);
        step.bytes.erase(step.bytes.begin(), step.bytes.begin() + long(n));
        if (step.bytes.empty())
            script.pop_front();
        return int(n);
    }
    int readData(uint8_t* buffer, int size, sockaddr_in&, int timeoutMs) override
    {
        return readData(buffer, size, timeoutMs);
    }
    int writeData(const uint8_t* data, int length, int) override
    {
        const int n = writeLimit < 0 ? length : std::min(length, writeLimit);
        written.insert(written.end(), data, data + n);
        return n;
    }
    int writeData(const char*, uint16_t, const uint8_t*, int, int) override { return -1; }
    int waitConnected(int) override { return 0; }
    int waitData(int) override
    {
        if (script.empty())
            return 0;
        switch (script.front().kind)
        {
        case ScriptStep::Idle:
            script.pop_front();
            return 0;
        case ScriptStep::WaitFail:
            script.pop_front();
            return -1;
        default:
            return 1;
        }
    }
    int setOption(int, int) override { return 0; }
    int getOption(int, int*) override { return 0; }
    int getLocalPort() override { return 0; }
};
} // namespace zelktest
