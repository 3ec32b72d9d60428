/*
 * Checks the login exchange over a scripted connection that records what is written and plays back
 * prepared reads, pauses and failures. Small builders put together answers byte by byte, and
 * tables pair each script with the outcome that polling must give. A request has to be sent before
 * polling, because it sets the state in which the helper reads: a device answer at once, or two
 * short replies first for the DS login. The packing of the login record and the version text are
 * tested without a connection.
 */
#include "ScriptedConnection.h"

#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/service/kwmp_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarvik;
using namespace zelktest;

namespace
{
using Bytes = std::vector<uint8_t>;

// The packet length is big-endian, while the fields inside a TLV are little-endian. Mixing them up
// turns a length of 84 into a huge one.
Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Type and length take two bytes each, and the length counts the value alone: type 40 with four
// bytes gives 40 0 4 0 and then the value.
Bytes tlv(uint16_t type, const Bytes& value)
{
    Bytes out = {uint8_t(type), uint8_t(type >> 8), uint8_t(value.size()), uint8_t(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The length in front counts the four zero bytes and the TLVs but not itself. A single result TLV
// of 8 bytes gives a length of 12 and 16 bytes in all.
Bytes response(std::initializer_list<Bytes> tlvs)
{
    Bytes body = {0, 0, 0, 0};
    for (const Bytes& t : tlvs)
        body.insert(body.end(), t.begin(), t.end());
    Bytes out = be32(uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes result(uint16_t code, uint16_t reason)
{
    return tlv(42, {uint8_t(code), uint8_t(code >> 8), uint8_t(reason), uint8_t(reason >> 8)});
}

// Rising values show a copy that starts at the wrong place, which a constant fill would hide.
Bytes filled(size_t n, uint8_t first)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(first + i);
    return out;
}

const Bytes kVersion = tlv(40, {5, 0, 0, 0});
const Bytes kInfo = tlv(70, filled(72, 1));
const Bytes kFormat = tlv(203, filled(40, 100));

// Polls like a channel would, at most `polls` times; the first non-zero answer.
int poll(ZelkLoginHelper& helper, int polls = 50)
{
    for (int i = 0; i < polls; ++i)
        if (const int r = helper.haveResponse(); r != 0)
            return r;
    return 0;
}

// The request is already sent when this returns, so a test only has to fill the script and poll.
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
sp<ScriptedConnection> loggedInConnection(sp<ZelkLoginHelper>& helper)
{
    sp<ScriptedConnection> connection = new ScriptedConnection;
    helper = new ZelkLoginHelper(3);
    EXPECT_TRUE(helper->requestLogin(connection, "admin", "secret", 0, 0, 0));
    return connection;
}
} // namespace

// ---- request bytes ------------------------------------------------------------------------------

struct RequestCase
{
    int channel;
    int streamType;
    int dataType;
    // The expected channel mask, with one bit set for the channel.
    uint64_t mask;
};

class LoginRequestBytes : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(LoginRequestBytes, AreTheEightyEightBytesOfTheLayout)
{
    const RequestCase c = GetParam();
    char user[32] = {};
    char password[16] = {};
    std::memcpy(user, "operator-with-a-long-user-name-x", 32); // all 32 bytes used, no terminator
    std::strcpy(password, "pw");
    sp<ScriptedConnection> connection = new ScriptedConnection;
    sp<ZelkLoginHelper> helper = new ZelkLoginHelper(1);
    ASSERT_TRUE(helper->requestLogin(connection, user, password, c.channel, c.streamType, c.dataType));
    const Bytes& w = connection->written;
    ASSERT_EQ(w.size(), 88u);

    Bytes expected(88, 0);
    // The length leaves out its own four bytes: 88 - 4 = 84.
    expected[3] = 84;
    // The version TLV starts at 8 and takes 8 bytes. The login TLV follows at 16 with a 4-byte
    // head and 68 bytes of value, which ends the packet at 88.
    expected[8] = 40, expected[10] = 4, expected[12] = 5;
    expected[16] = 41, expected[18] = 68;
    // The login value begins at 20. Its first byte stays zero, the user name fills the next 32 and
    // the password the 16 from 53 on. A name that uses all 32 bytes has no terminator, so it must
    // be copied by size and not as a string.
    std::memcpy(&expected[21], user, 32);
    std::memcpy(&expected[53], password, 16);
    for (int i = 0; i < 4; ++i)
    {
        // The mask is split: its upper half is at 73 and its lower half at 80, each little-endian.
        // Channel 32 sets byte 73 to 1 and leaves the lower half zero; channel 5 sets byte 80 to
        // 32.
        expected[73 + i] = uint8_t(c.mask >> (32 + 8 * i));
        expected[80 + i] = uint8_t(c.mask >> (8 * i));
    }
    // Stream and data type keep only their low byte: 0x103 is sent as 3 and 0x1ff as 0xff.
    expected[84] = uint8_t(c.streamType);
    expected[85] = uint8_t(c.dataType);
    EXPECT_EQ(w, expected);
    EXPECT_EQ(helper->getState(), ZelkLoginHelper::kWaitHead);
}

// Channels outside 0 to 63 fall back to channel 0 and do not wrap: 70 gives bit 0, not bit 6. From
// channel 32 on the mask needs a 64-bit shift, hence 1ull.
INSTANTIATE_TEST_SUITE_P(Channels, LoginRequestBytes,
                         ::testing::Values(RequestCase{0, 0, 0, 1ull}, RequestCase{5, 1, 2, 1ull << 5},
                                           RequestCase{31, 0x103, 0x1ff, 1ull << 31},
                                           RequestCase{32, 3, 0, 1ull << 32},
                                           RequestCase{63, 0, 1, 1ull << 63}, RequestCase{70, 0, 0, 1ull},
                                           RequestCase{-1, 0, 0, 1ull}));

TEST(LoginRequest, ShortWriteFailsWithErrorEleven)
{
    sp<ScriptedConnection> connection = new ScriptedConnection;
    // The connection takes only 50 of the 88 bytes. The call reports failure, but the helper does
    // not go back to its initial state.
    connection->writeLimit = 50;
    sp<ZelkLoginHelper> helper = new ZelkLoginHelper(1);
    EXPECT_FALSE(helper->requestLogin(connection, "u", "p", 0, 0, 0));
    EXPECT_EQ(helper->getError(), 11);
    EXPECT_EQ(helper->getState(), ZelkLoginHelper::kWaitHead) << "the answer is still polled";
}

TEST(LoginRequest, DsLoginIsABareTlvWithTheGid)
{
    sp<ScriptedConnection> connection = new ScriptedConnection;
    sp<ZelkLoginHelper> helper = new ZelkLoginHelper(1);
    ASSERT_TRUE(helper->requestLoginDS(connection, "ZK0123456789", "user", "pass"));
    // This request has no packet length in front. It is one TLV with a 32-byte value, 36 bytes in
    // all, and the GID is padded with zeros. User and password do not appear in it, which is why
    // the answer tests below can pass null for both.
    Bytes expected = {3, 1, 32, 0};
    const std::string gid = "ZK0123456789";
    expected.insert(expected.end(), gid.begin(), gid.end());
    expected.resize(36, 0);
    EXPECT_EQ(connection->written, expected);
    EXPECT_EQ(helper->getState(), ZelkLoginHelper::kDsFirstReply);
}

TEST(LoginRequest, PackLoginPacketWritesAndReportsSeventyTwoBytes)
{
    uint8_t buffer[80];
    std::memset(buffer, 0xcc, sizeof buffer);
    // The fifth argument is the lower half of the mask and the last one the upper half, so they
    // land at value offsets 60 and 53, in the reverse of their order in the call.
    EXPECT_EQ(ZelkLoginHelper::packLoginPacket(buffer, sizeof buffer, "u", "p", 0x11223344, 7, 8, 0x55667788),
              72);
    EXPECT_EQ(buffer[0], 41);
    EXPECT_EQ(buffer[2], 68);
    EXPECT_EQ(buffer[4 + 1], 'u');
    EXPECT_EQ(buffer[4 + 33], 'p');
    EXPECT_EQ(kwmpU32(buffer + 4 + 53), 0x55667788u);
    EXPECT_EQ(kwmpU32(buffer + 4 + 60), 0x11223344u);
    EXPECT_EQ(buffer[4 + 64], 7);
    EXPECT_EQ(buffer[4 + 65], 8);
    EXPECT_EQ(buffer[72], 0xcc) << "nothing written past the record";
    // One byte less than the 4 + 68 needed is refused with -1.
    EXPECT_EQ(ZelkLoginHelper::packLoginPacket(buffer, 71, "u", "p", 0, 0, 0, 0), -1);
}

// ---- answers ------------------------------------------------------------------------------------

struct AnswerCase
{
    const char* name;
    std::vector<ScriptStep> script;
    int expected;
    int reason;
    bool info;
    bool format;
};

class LoginAnswer : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(LoginAnswer, GivesTheOutcome)
{
    const AnswerCase& c = GetParam();
    sp<ZelkLoginHelper> helper;
    sp<ScriptedConnection> connection = loggedInConnection(helper);
    connection->script.assign(c.script.begin(), c.script.end());
    EXPECT_EQ(poll(*helper), c.expected);
    EXPECT_EQ(helper->getReason(), c.reason);
    _TLV_V_DeviceInfo info{};
    _TLV_V_StreamDataFormat format{};
    // The getters tell whether the TLV has arrived, whatever the login result was: info can be
    // there while polling still gives 0.
    EXPECT_EQ(helper->haveDeviceInfo(&info), c.info);
    EXPECT_EQ(helper->haveStreamFormat(&format), c.format);
    if (c.info)
    {
        EXPECT_EQ(Bytes(info.bytes, info.bytes + 72), filled(72, 1));
    }
    if (c.format)
    {
        EXPECT_EQ(Bytes(format.bytes, format.bytes + 40), filled(40, 100));
    }
}

Bytes split(const Bytes& b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// The result comes before info and format, so the helper has to walk on to the end of the packet
// after it has found an outcome, or both would be lost.
const Bytes kLoggedIn = response({kVersion, result(1, 7), kInfo, kFormat});

// Builds a body of exactly n bytes with the result at offset 8, behind the length and the four
// zero bytes. The zeros after it read as empty TLVs of type 0: for n = 256 there are 244 of them,
// 61 TLVs that must be skipped without harm.
Bytes bodyOf(size_t n)
{
    Bytes out = be32(uint32_t(n));
    out.resize(4 + n, 0);
    const Bytes r = result(1, 2);
    std::copy(r.begin(), r.end(), out.begin() + 8);
    return out;
}

// A result code of 0 is no outcome: the helper goes on to the next packet and keeps what it has
// collected, so info may come from the first and format from the second. Lengths from 1 to 256
// pass the limit check. A TLV that claims 200 bytes where 3 are left ends the walk through that
// packet but is no failure. The names become part of the test names, so they must be unique and
// have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginAnswer,
    ::testing::Values(
        AnswerCase{"LoggedIn", {data(kLoggedIn)}, 1, 7, true, true},
        AnswerCase{"Refused", {data(response({result(3, 9)}))}, 3, 9, false, false},
        AnswerCase{"NoAnswer", {idle(), idle(), idle()}, 0, 0, false, false},
        AnswerCase{"ResultZeroWaitsForTheNextPacket",
                   {data(response({result(0, 0), kInfo})), idle(), data(response({result(1, 4), kFormat}))},
                   1,
                   4,
                   true,
                   true},
        AnswerCase{"VersionAndInfoOnlyGiveNoResult", {data(response({kVersion, kInfo}))}, 0, 0, true, false},
        AnswerCase{"LengthHeadSplitAcrossReads",
                   {data(split(kLoggedIn, 0, 1)), idle(), data(split(kLoggedIn, 1, 3)),
                    data(split(kLoggedIn, 3, 20)), idle(), data(split(kLoggedIn, 20, kLoggedIn.size()))},
                   1,
                   7,
                   true,
                   true},
        AnswerCase{"LengthZeroFails", {data(be32(0))}, -1, 0, false, false},
        AnswerCase{"Length257Fails", {data(be32(257))}, -1, 0, false, false},
        AnswerCase{"Length256Accepted", {data(bodyOf(256))}, 1, 2, false, false},
        AnswerCase{"ReadFailure", {{ScriptStep::ReadFail, {}}}, -1, 0, false, false},
        AnswerCase{"WaitFailure", {{ScriptStep::WaitFail, {}}}, -1, 0, false, false},
        AnswerCase{"TruncatedTlvEndsTheWalk",
                   {data(response({result(0, 0), {70, 0, 200, 0, 1, 2, 3}})), data(response({result(2, 1)}))},
                   2,
                   1,
                   false,
                   false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(LoginAnswer, LongInfoIsCutAndShortInfoFillsTheStart)
{
    sp<ZelkLoginHelper> helper;
    sp<ScriptedConnection> connection = loggedInConnection(helper);
    // Result 0 keeps polling at 0, so only the copying is tested. Info of 100 bytes is cut to the
    // 72 of its struct, and a format of 2 bytes leaves the rest of its struct zero.
    connection->script.push_back(data(response({result(0, 0), tlv(70, filled(100, 1)), tlv(203, {9, 9})})));
    EXPECT_EQ(poll(*helper), 0);
    _TLV_V_DeviceInfo info{};
    ASSERT_TRUE(helper->haveDeviceInfo(&info));
    EXPECT_EQ(Bytes(info.bytes, info.bytes + 72), filled(72, 1));
    _TLV_V_StreamDataFormat format{};
    ASSERT_TRUE(helper->haveStreamFormat(&format));
    EXPECT_EQ(format.bytes[0], 9);
    EXPECT_EQ(format.bytes[1], 9);
    EXPECT_EQ(format.bytes[2], 0);
}

TEST(LoginAnswer, NeverReadsBeyondTheAnswer)
{
    // Media follows the answer at once on the same connection: it must stay for the data path.
    sp<ZelkLoginHelper> helper;
    sp<ScriptedConnection> connection = loggedInConnection(helper);
    Bytes stream = kLoggedIn;
    stream.insert(stream.end(), {0, 0, 0, 10, 0, 0, 0, 0, 57, 0, 2, 0, 1, 0});
    connection->script.push_back(data(stream));
    EXPECT_EQ(poll(*helper), 1);
    // The 14 bytes of media must still be in the script. A helper that read as much as it could
    // get would swallow them, and the data path would start in the middle of a packet.
    ASSERT_EQ(connection->script.size(), 1u);
    EXPECT_EQ(connection->script.front().bytes.size(), 14u);
}

struct DsCase
{
    const char* name;
    std::vector<ScriptStep> script;
    int expected;
};

class DsLoginAnswer : public ::testing::TestWithParam<DsCase>
{
};

TEST_P(DsLoginAnswer, GivesTheOutcome)
{
    sp<ScriptedConnection> connection = new ScriptedConnection;
    sp<ZelkLoginHelper> helper = new ZelkLoginHelper(2);
    ASSERT_TRUE(helper->requestLoginDS(connection, "ZK0123456789", nullptr, nullptr));
    connection->script.assign(GetParam().script.begin(), GetParam().script.end());
    EXPECT_EQ(poll(*helper), GetParam().expected);
}

// A server reply has eight bytes. The first four are arbitrary here, and the second number is
// copied in the byte order of the host.
Bytes dsReply(uint32_t second)
{
    Bytes out = {1, 2, 3, 4, 0, 0, 0, 0};
    std::memcpy(&out[4], &second, 4);
    return out;
}

// Two server replies come before the device's own answer. A non-zero second number in the first
// reply is a refusal and is reported with 300 added, so 5 becomes 305. In the second reply it does
// not matter: 77 passes. A refusal by the device keeps its plain code, here 4, so callers can tell
// the two apart.
INSTANTIATE_TEST_SUITE_P(
    Table, DsLoginAnswer,
    ::testing::Values(
        DsCase{"ServerRefusesWithFive", {data(dsReply(5))}, 305},
        DsCase{"PreambleThenDeviceLogin", {data(dsReply(0)), data(dsReply(77)), data(kLoggedIn)}, 1},
        DsCase{
            "PreambleSplitAcrossReads",
            {data({1, 2, 3}), idle(), data({4, 0, 0, 0, 0}), data({9, 9, 9, 9, 9, 9, 9, 9}), data(kLoggedIn)},
            1},
        DsCase{"DeviceRefusesBehindTheServer",
               {data(dsReply(0)), data(dsReply(0)), data(response({result(4, 0)}))},
               4}),
    [](const ::testing::TestParamInfo<DsCase>& info) { return std::string(info.param.name); });

// ---- version text -------------------------------------------------------------------------------

TEST(VersionInfo, DecodesTheFourBytes)
{
    // d = 0x41 + 256 * 0x42 = 16961: year 16961 / 384 + 2014 = 2058, month (530 % 12) + 1 = 3, day 1.
    char out[64];
    // 384 is 12 months of 32 days. 16961 - 44 * 384 leaves 65, which is two full months and day 1,
    // so March. The last two bytes show up only in the hexadecimal part, which prints the bytes
    // from last to first.
    ASSERT_EQ(ZelkLoginHelper::getVersionInfo("ABCD", 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "44434241, Date:2058. 3. 1");
}

TEST(VersionInfo, RefusesOtherLengthsAndStaysWithinTheOutputBuffer)
{
    char out[64] = "untouched";
    EXPECT_EQ(ZelkLoginHelper::getVersionInfo("ABC", 0, out, sizeof out), -1);
    EXPECT_EQ(ZelkLoginHelper::getVersionInfo("ABCDE", 0, out, sizeof out), -1);
    EXPECT_STREQ(out, "untouched");

    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(ZelkLoginHelper::getVersionInfo("ABCD", 0, small, 8), -1) << "a cut text is no success";
    // Seven characters and the terminator fill the 8 bytes. Unlike a wrong input length, a short
    // buffer is written before -1 comes back, so the return value decides and not the text.
    EXPECT_STREQ(small, "4443424");
    EXPECT_EQ(small[8], 'x') << "nothing written past outSize";
}
