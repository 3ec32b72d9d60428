/*
 * Builds the login requests for a device or a DS server, writes them to a connection, and collects
 * the answer piece by piece through a state machine. requestLogin enters at kWaitHead;
 * requestLoginDS enters at kDsFirstReply and passes two 8-byte replies before reaching the same
 * point. The owner then calls haveResponse repeatedly: a length prefix leads to kReadBody, and a
 * full body goes to parseBody, which stores the device records and returns to kWaitHead. The
 * state, the fill counters and mResponse carry a partial answer from one call to the next, so a
 * request must come before the first poll.
 */
#include "ZelkLoginHelper.h"

#include "kwmp_packet.h"

#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarvik
{
namespace
{
constexpr int kWaitMs = 100;
constexpr int kReadTimeoutMs = 100;
constexpr int kErrorShortWrite = 11;

// Copies a text field of at most `width` bytes, zero-filling the rest; a null text leaves zeros.
void copyField(unsigned char* out, const char* text, size_t width)
{
    // The whole field is cleared first, so a short text is zero-padded. A text that fills the
    // width has no terminating zero.
    std::memset(out, 0, width);
    if (text)
        std::memcpy(out, text, strnlen(text, width));
}

// The TLV 41 value: user, password, channel mask halves and the stream and data type bytes.
void fillLoginRecord(unsigned char* value, const char* user, const char* password, unsigned int low,
                     unsigned char byte64, unsigned char byte65, unsigned int high)
{
    // The caller supplies 68 bytes. User fills 1 to 32, password 33 to 48, the high mask half
    // starts at 53 and the low half at 60; bytes not written below stay zero.
    std::memset(value, 0, 68);
    copyField(value + 1, user, 32);
    copyField(value + 33, password, 16);
    kwmpPutU32(value + 53, high);
    kwmpPutU32(value + 60, low);
    value[64] = byte64;
    value[65] = byte65;
}
} // namespace

ZelkLoginHelper::ZelkLoginHelper(unsigned int id) : mId(id)
{
}

ZelkLoginHelper::~ZelkLoginHelper() = default;

int ZelkLoginHelper::buildLoginRequest(unsigned char* out, const char* user, const char* password,
                                       int channel, int streamType, int dataType)
{
    std::memset(out, 0, kLoginRequestSize);
    // The head announces only the payload, hence the total size less the head. The version TLV
    // then occupies bytes 8 to 15 and the login TLV starts at 16; its 68 value bytes from 20 end
    // exactly at 88.
    kwmp_head(out, kLoginRequestSize, 0, nullptr, kLoginRequestSize - kKwmpHeadSize);
    kwmpPutU16(out + 8, KWMP_TLV_VERSION);
    kwmpPutU16(out + 10, 4);
    kwmpPutU16(out + 12, 5);
    kwmpPutU16(out + 14, 0);
    // A channel outside 0 to 63 falls back to bit 0, which also keeps the shift defined. Channel
    // 35 gives mask 1 << 35, so the low half is 0 and the high half is 8.
    const unsigned int bit = channel >= 0 && channel < 64 ? unsigned(channel) : 0;
    const uint64_t mask = uint64_t(1) << bit;
    kwmpPutU16(out + 16, KWMP_TLV_LOGIN);
    kwmpPutU16(out + 18, 68);
    fillLoginRecord(out + 20, user, password, uint32_t(mask), uint8_t(streamType), uint8_t(dataType),
                    uint32_t(mask >> 32));
    return int(kLoginRequestSize);
}

int ZelkLoginHelper::packLoginPacket(unsigned char* buffer, unsigned int size, const char* user,
                                     const char* password, unsigned int low, unsigned char byte64,
                                     unsigned char byte65, unsigned int high)
{
    // The size is checked before anything is written, so a refused buffer is left untouched.
    if (!buffer || size < kLoginRecordTlvSize)
        return -1;
    kwmpPutU16(buffer, KWMP_TLV_LOGIN);
    kwmpPutU16(buffer + 2, 68);
    fillLoginRecord(buffer + 4, user, password, low, byte64, byte65, high);
    return int(kLoginRecordTlvSize);
}

int ZelkLoginHelper::getVersionInfo(const char* version, int, char* out, int outSize)
{
    // strnlen stops after five bytes, which is enough to tell a text of exactly four characters
    // from a longer one.
    if (!version || !out || outSize <= 0 || strnlen(version, 5) != 4)
        return -1;
    // Read as unsigned, since a negative char would print as eight hex digits and spoil the date
    // sum.
    const auto* c = reinterpret_cast<const unsigned char*>(version);
    // The first two characters form a packed date with 32 day slots per month and 384 per year,
    // counted from 2014. Bytes e8 03 give d = 1000: year 1000 / 384 + 2014 = 2016, month 31 % 12 +
    // 1 = 8, day 1000 % 32 = 8.
    const unsigned int d = unsigned(c[0]) + 256u * unsigned(c[1]);
    const int written = std::snprintf(out, size_t(outSize), "%02x%02x%02x%02x, Date:%d.%2d.%2d", c[3], c[2],
                                      c[1], c[0], int(d / 384 + 2014), int((d / 32) % 12 + 1), int(d % 32));
    // snprintf returns the length it needed, so a value of outSize or more means the text was cut.
    return written >= 0 && written < outSize ? 0 : -1;
}

bool ZelkLoginHelper::requestLogin(const sp<Connection>& connection, const char* user, const char* password,
                                   int channel, int streamType, int dataType)
{
    unsigned char request[kLoginRequestSize];
    buildLoginRequest(request, user, password, channel, streamType, dataType);
    // Reader state is reset before the write, so header bytes left from an earlier exchange can't
    // be joined to the new answer.
    mConnection = connection;
    mHaveStreamFormat = false;
    mState = kWaitHead;
    mHeaderFilled = 0;
    const int written = connection != nullptr ? connection->writeData(request, int(sizeof request), 0) : -1;
    // The request holds the password: wipe the copy on the stack.
    std::memset(request, 0, sizeof request);
    if (written != int(kLoginRequestSize))
    {
        mError = kErrorShortWrite;
        return false;
    }
    return true;
}

bool ZelkLoginHelper::requestLoginDS(const sp<Connection>& connection, const char* gid, const char*,
                                     const char*)
{
    // Four bytes of TLV head and the 32-byte GID field make up the 36 bytes.
    unsigned char request[kDsLoginRequestSize];
    kwmpPutU16(request, KWMP_TLV_DS_LOGIN);
    kwmpPutU16(request + 2, 32);
    copyField(request + 4, gid, 32);
    mConnection = connection;
    mHaveStreamFormat = false;
    mState = kDsFirstReply;
    mHeaderFilled = 0;
    const int written = connection != nullptr ? connection->writeData(request, int(sizeof request), 0) : -1;
    if (written != int(kDsLoginRequestSize))
    {
        mError = kErrorShortWrite;
        return false;
    }
    return true;
}

int ZelkLoginHelper::readHeader(unsigned int want)
{
    // Asks only for the bytes still missing and appends them, so a header split over several polls
    // is completed later. mHeader holds 8 bytes, the largest `want` in use.
    const int n = mConnection->readData(mHeader + mHeaderFilled, int(want - mHeaderFilled), kReadTimeoutMs);
    if (n < 0)
        return -1;
    mHeaderFilled += unsigned(n);
    return mHeaderFilled == want ? 1 : 0;
}

int ZelkLoginHelper::haveResponse()
{
    if (mConnection == nullptr)
        return -1;
    if (mState != kDsFirstReply && mState != kDsSecondReply && mState != kWaitHead && mState != kReadBody)
        return -1;
    const int waited = mConnection->waitData(kWaitMs);
    if (waited < 0)
        return -1;
    if (waited == 0)
        return 0;

    switch (mState)
    {
    case kDsFirstReply:
    {
        const int got = readHeader(8);
        if (got <= 0)
            return got;
        // Resetting the count makes the next header start again at the front of mHeader.
        mHeaderFilled = 0;
        int32_t code = 0;
        std::memcpy(&code, mHeader + 4, 4);
        if (code == 0)
        {
            mState = kDsSecondReply;
            return 0;
        }
        // A refusal is reported as code + 300, so 5 becomes 305. The sum is taken in 64 bits to
        // avoid overflow, and anything not positive becomes -1, because 0 would read as an
        // incomplete answer.
        const int64_t result = int64_t(code) + 300;
        return result > 0 && result <= INT32_MAX ? int(result) : -1;
    }
    case kDsSecondReply:
    {
        const int got = readHeader(8);
        if (got <= 0)
            return got;
        mHeaderFilled = 0;
        // The second reply only moves the state on; its bytes are not examined.
        mState = kWaitHead;
        return 0;
    }
    case kWaitHead:
    {
        const int got = readHeader(4);
        if (got <= 0)
            return got;
        mHeaderFilled = 0;
        const uint32_t length = U32_AT(mHeader);
        // The length comes from the peer, so it is bounded before it sizes an allocation.
        if (length == 0 || length > kLoginResponseMax)
            return -1;
        mResponse = new ABuffer(length);
        if (mResponse->capacity() < length)
            return -1;
        mBodyFilled = 0;
        mState = kReadBody;
        break; // read what is there at once
    }
    default:
        break;
    }

    // Reading the body.
    const unsigned int length = unsigned(mResponse->capacity());
    // Appends after what earlier polls read; until the body is full the state stays kReadBody and
    // the next call resumes here.
    const int n =
        mConnection->readData(mResponse->base() + mBodyFilled, int(length - mBodyFilled), kReadTimeoutMs);
    if (n < 0)
        return -1;
    mBodyFilled += unsigned(n);
    if (mBodyFilled < length)
        return 0;
    mResponse->setRange(0, length);
    return parseBody();
}

int ZelkLoginHelper::parseBody()
{
    mState = kParsing;
    int result = 0;
    const unsigned int length = unsigned(mResponse->size());
    // The walk skips the first four bytes of the body. The test also keeps the unsigned length - 4
    // from wrapping on a shorter one.
    if (length > 4)
    {
        KwmpTlvWalker walker(mResponse->data() + 4, length - 4);
        KwmpTlv tlv;
        while (walker.next(&tlv))
        {
            // A TLV cut off by the end of the body ends the walk; records taken before it are
            // kept.
            if (!tlv.whole())
                break;
            switch (tlv.type)
            {
            case KWMP_TLV_LOGIN_RESULT:
                if (tlv.length >= 4)
                {
                    result = int(kwmpU16(tlv.value));
                    mReason = int(kwmpU16(tlv.value + 2));
                }
                break;
            case KWMP_TLV_DEVICE_INFO:
                // The copy is limited by both sizes: a longer record is cut, a shorter one fills
                // only the front of the structure.
                std::memcpy(mDeviceInfo.bytes, tlv.value, std::min<size_t>(tlv.length, sizeof mDeviceInfo));
                mHaveDeviceInfo = true;
                break;
            case KWMP_TLV_STREAM_FORMAT:
                std::memcpy(mStreamFormat.bytes, tlv.value,
                            std::min<size_t>(tlv.length, sizeof mStreamFormat));
                mHaveStreamFormat = true;
                break;
            default:
                break;
            }
        }
    }
    mResponse = nullptr;
    // Ready for another length prefix on the same connection. An answer without a positive result
    // returns 0, just like an incomplete one, so further polling waits for the next answer.
    mState = kWaitHead;
    if (result > 0)
    {
        __android_log_print(ANDROID_LOG_DEBUG, "ZelkLoginHelper", "id: %u, login result %d, reason %d", mId,
                            result, mReason);
        return result;
    }
    return 0;
}

bool ZelkLoginHelper::haveDeviceInfo(_TLV_V_DeviceInfo* out) const
{
    if (!mHaveDeviceInfo || !out)
        return false;
    *out = mDeviceInfo;
    return true;
}

bool ZelkLoginHelper::haveStreamFormat(_TLV_V_StreamDataFormat* out) const
{
    if (!mHaveStreamFormat || !out)
        return false;
    *out = mStreamFormat;
    return true;
}
} // namespace tarvik
