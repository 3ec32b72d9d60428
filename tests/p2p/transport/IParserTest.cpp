/*
 * Exercises IParser through a small subclass that cuts a byte stream into length-prefixed units.
 * Each feed copies bytes into the parser's free space and reports their count; the base class then
 * calls handling, which hands complete units to onParse and moves offset and remaining past the
 * accepted ones. What remains is kept at the front of the buffer for the next feed. The tests
 * check this through the recorded units, the data and free sizes and the return values, including
 * refused units, counts that do not fit and units too large for the buffer.
 */
#include "p2p/transport/IParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tarvik::IParser;

namespace
{
// Units of a one-byte length header followed by that many bytes (the header counts in the length).
class LengthParser : public IParser
{
public:
    explicit LengthParser(uint32_t size) : IParser(size) {}
    std::vector<std::string> units;
    // How many of the coming onParse calls turn their unit down; each refusal counts it down by
    // one.
    int refuseNext = 0;

    // The bytes must fit into getFreeSize(), because they are copied before the parser sees their
    // count. The result is the free space left after parsing, or -1 when handling reset the
    // buffer.
    int feed(const std::string& bytes)
    {
        std::memcpy(getFreeBuffer(), bytes.data(), bytes.size());
        return handleDataBytes(int(bytes.size()));
    }

protected:
    // A non-zero result means the unit was not taken, and handling then stops before stepping over
    // it.
    int onParse(uint8_t* unit, uint32_t length) override
    {
        if (refuseNext > 0)
        {
            --refuseNext;
            return 1;
        }
        units.emplace_back(reinterpret_cast<char*>(unit), length);
        return 0;
    }
    int handling(uint32_t* offset, uint32_t* remaining) override
    {
        while (*remaining >= 1)
        {
            const uint32_t length = mBuffer[*offset];
            // A unit has to be smaller than the buffer. This is tested before waiting for missing
            // bytes, since a unit larger than the buffer could never become complete.
            if (length >= mBufferSize)
            {
                resetDataBuffer();
                return -1;
            }
            // A zero length must end the loop too: it would move neither offset nor remaining, and
            // the loop would never finish.
            if (length == 0 || *remaining < length)
                break;
            if (onParse(mBuffer + *offset, length) != 0)
                break;
            *offset += length;
            *remaining -= length;
        }
        return 0;
    }
};

// The length includes the header, so unit(4, 'a') is the byte 4 followed by three letters.
std::string unit(uint8_t length, char fill)
{
    std::string u(length, fill);
    u[0] = char(length);
    return u;
}

TEST(IParser, CutsTwoUnitsAndKeepsTheHalfThirdAtTheFront)
{
    LengthParser p(64);
    const std::string third = unit(6, 'c');
    // 4 + 5 + 3 = 12 bytes go in and 9 are consumed, so 3 of the 64 stay occupied and 61 are free.
    EXPECT_EQ(64 - 3, p.feed(unit(4, 'a') + unit(5, 'b') + third.substr(0, 3)));
    ASSERT_EQ(2u, p.units.size());
    EXPECT_EQ(unit(5, 'b'), p.units[1]);
    EXPECT_EQ(3u, p.getDataSize());
    EXPECT_EQ(0, std::memcmp(p.getBuffer(), third.data(), 3));
    EXPECT_EQ(64, p.feed(third.substr(3)));
    EXPECT_EQ(third, p.units[2]);
}

TEST(IParser, AUnitArrivingByteByByteIsParsedOnceAfterItsLastByte)
{
    LengthParser p(32);
    const std::string u = unit(5, 'x');
    for (size_t i = 0; i < u.size(); ++i)
    {
        p.feed(u.substr(i, 1));
        EXPECT_EQ(i + 1 == u.size() ? 1u : 0u, p.units.size());
    }
    EXPECT_EQ(0u, p.getDataSize());
    EXPECT_EQ(32u, p.getFreeSize());
}

TEST(IParser, RefusedUnitStaysForTheNextCall)
{
    LengthParser p(32);
    p.refuseNext = 1;
    p.feed(unit(4, 'a'));
    EXPECT_TRUE(p.units.empty());
    EXPECT_EQ(4u, p.getDataSize());
    // The new bytes land behind the 4 that were kept, and one call then parses all 7 as two units.
    p.feed(unit(3, 'b'));
    ASSERT_EQ(2u, p.units.size());
    EXPECT_EQ(unit(4, 'a'), p.units[0]);
}

TEST(IParser, CountsThatDoNotFitEmptyTheParser)
{
    LengthParser p(16);
    p.feed(std::string(1, char(9))); // the start of a unit
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // One byte is held, so 15 are free and a count of 16 is one too many. The held byte is dropped
    // as well, which makes all 16 free again.
    EXPECT_EQ(16, p.handleDataBytes(int(p.getFreeSize()) + 1));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Increase \"handleDataByte\""));
    EXPECT_EQ(0u, p.getDataSize());

    p.feed(std::string(1, char(9)));
    testing::internal::CaptureStderr();
    // A negative count also empties the parser, but without a message on stderr.
    EXPECT_EQ(16, p.handleDataBytes(-1));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, p.getDataSize());
}

TEST(IParser, AUnitOfTheWholeCapacityResetsTheBuffer)
{
    LengthParser p(16);
    EXPECT_EQ(-1, p.feed(std::string(1, char(16))));
    EXPECT_EQ(0u, p.getDataSize());
    EXPECT_EQ(16u, p.getFreeSize());
    // With one byte more of capacity the same header is acceptable and waits for its other 15
    // bytes.
    LengthParser fits(17);
    fits.feed(std::string(1, char(16)));
    EXPECT_EQ(1u, fits.getDataSize());
}

TEST(IParser, SetDataBufferReplacesTheBuffer)
{
    LengthParser p(8);
    EXPECT_EQ(0, p.setDataBuffer(100));
    EXPECT_EQ(100u, p.getBufferSize());
    EXPECT_EQ(100u, p.getFreeSize());
    EXPECT_EQ(100, p.resetDataBuffer());
}
} // namespace
