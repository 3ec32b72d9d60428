// The device's answer to the login (and a DS server's preamble before it) as the login helper reads it:
// the input is cut into reads of sizes it chooses, with "nothing now" and failures between them. The
// helper must never read outside its buffers and must end with a result, a failure or a wait.
#include "P2pFuzz.h"

#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/transport/Connection.h"

#include <algorithm>
#include <cstring>

namespace
{
class InputConnection : public tarvik::Connection
{
public:
    InputConnection(const uint8_t* data, size_t size) : Connection(1), mData(data), mSize(size) {}

    void disconnect() override {}
    int openConnection(uint16_t) override { return 1; }
    int readData(uint8_t* buffer, int size, int) override
    {
        if (mPos >= mSize || size <= 0)
            return 0;
        // Each read takes at most as many bytes as the next input byte says.
        const size_t limit = 1 + mData[mPos++] % 64;
        const size_t n = std::min({limit, size_t(size), mSize - mPos});
        std::memcpy(buffer, mData + mPos, n);
        mPos += n;
        return int(n);
    }
    int readData(uint8_t* buffer, int size, sockaddr_in&, int timeoutMs) override
    {
        return readData(buffer, size, timeoutMs);
    }
    int writeData(const uint8_t*, int length, int) override { return length; }
    int writeData(const char*, uint16_t, const uint8_t*, int, int) override { return -1; }
    int waitConnected(int) override { return 0; }
    int waitData(int) override
    {
        if (mPos >= mSize)
            return -1;
        const uint8_t b = mData[mPos];
        if (b == 0xfe)
        {
            ++mPos;
            return 0; // nothing now
        }
        return 1;
    }
    int setOption(int, int) override { return 0; }
    int getOption(int, int*) override { return 0; }
    int getLocalPort() override { return 0; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    tarvik::sp<InputConnection> connection = new InputConnection(data + 1, size - 1);
    tarvik::sp<tarvik::ZelkLoginHelper> helper = new tarvik::ZelkLoginHelper(1);
    char user[32] = "admin";
    char password[16] = "secret";
    if (data[0] & 1)
        helper->requestLoginDS(connection, "ZKFUZZ000001", user, password);
    else
        helper->requestLogin(connection, user, password, data[0] >> 2, 0, 0);
    // Bounded: every poll either consumes input or hits its end.
    for (size_t polls = 0; polls <= size + 4; ++polls)
        if (helper->haveResponse() != 0)
            break;
    _TLV_V_DeviceInfo info;
    _TLV_V_StreamDataFormat format;
    helper->haveDeviceInfo(&info);
    helper->haveStreamFormat(&format);
    return 0;
}
