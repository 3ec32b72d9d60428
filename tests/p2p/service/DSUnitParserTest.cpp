#include "p2p/service/DSUnitParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// Collects the payloads the parser hands on.
class Collector : public DSUnitParser
{
public:
    std::vector<std::string> payloads;
    using DSUnitParser::onParse;

    // Copies the bytes into the read buffer as a socket read would, and hands them on.
    int feed(const std::vector<uint8_t>& data)
    {
        uint8_t* to = getReadBuffer();
        EXPECT_LE(data.size(), getFreeSize());
        std::memcpy(to, data.data(), data.size());
        return handleDataBytes(int(data.size()));
    }

protected:
    void onDSPayload(const uint8_t* payload, uint32_t length) override
    {
        payloads.emplace_back(reinterpret_cast<const char*>(payload), length);
    }
};

// One unit: head (type, L, P) and the payload; extra bytes after the payload belong to the unit.
std::vector<uint8_t> unit(const std::string& payload, int extra = 0, int lengthDelta = 0,
                          int payloadDelta = 0)
{
    const uint32_t p = uint32_t(int(payload.size()) + payloadDelta);
    const uint16_t l = uint16_t(int(payload.size()) + extra + 4 + lengthDelta);
    std::vector<uint8_t> out = {0x01,
                                0x02,
                                uint8_t(l),
                                uint8_t(l >> 8),
                                uint8_t(p),
                                uint8_t(p >> 8),
                                uint8_t(p >> 16),
                                uint8_t(p >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), size_t(extra), 0xEE);
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DSUnitParser, HandsOnThePayloadOfEachWholeUnit)
{
    Collector parser;
    parser.feed(unit("hello") + unit("kwmp bytes", 3) + unit("x"));
    EXPECT_EQ(parser.payloads, (std::vector<std::string>{"hello", "kwmp bytes", "x"}));
    EXPECT_EQ(parser.getDataSize(), 0u);
}

TEST(DSUnitParser, AUnitSplitAcrossReadsIsParsedOnceComplete)
{
    Collector parser;
    const auto whole = unit("split payload") + unit("next");
    for (size_t cut : {size_t(3), size_t(8), size_t(12), whole.size() - 1})
    {
        parser.payloads.clear();
        parser.feed(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        const bool firstDone = cut >= unit("split payload").size();
        EXPECT_EQ(parser.payloads.size(), firstDone ? 1u : 0u) << cut;
        parser.feed(std::vector<uint8_t>(whole.begin() + long(cut), whole.end()));
        EXPECT_EQ(parser.payloads.back(), "next") << cut;
        EXPECT_EQ(parser.getDataSize(), 0u);
    }
}

TEST(DSUnitParser, EightBytesAreNeverExamined)
{
    Collector parser;
    // A unit with an empty payload and no extra bytes is exactly its 8-byte head.
    parser.feed(unit(""));
    EXPECT_EQ(parser.getDataSize(), 8u);
    parser.feed(unit("a"));
    EXPECT_EQ(parser.payloads, (std::vector<std::string>{"a"}));
}

TEST(DSUnitParser, AUnitAsLargeAsTheBufferResetsIt)
{
    Collector parser;
    // L = 65 532: the unit would take 65 536 bytes, the whole buffer.
    std::vector<uint8_t> head = {0, 0, 0xFC, 0xFF, 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    parser.feed(head);
    EXPECT_EQ(parser.getDataSize(), 0u);
    EXPECT_TRUE(parser.payloads.empty());
    parser.feed(unit("after"));
    EXPECT_EQ(parser.payloads, (std::vector<std::string>{"after"}));
}

// A payload length beyond its unit would hand on the bytes of the following units (or stale buffer
// contents): such a unit is dropped and the next one is read as usual.
TEST(DSUnitParser, APayloadLongerThanItsUnitIsDropped)
{
    Collector parser;
    parser.feed(unit("abcd", 0, 0, 1) + unit("ok"));
    EXPECT_EQ(parser.payloads, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(parser.droppedUnits(), 1u);
}

TEST(DSUnitParser, AUnitShorterThanItsHeadIsDropped)
{
    Collector parser;
    // L = 2: the unit takes 6 bytes, fewer than its own head.
    std::vector<uint8_t> tiny = {0, 0, 2, 0, 9, 0};
    parser.feed(tiny + unit("ok"));
    EXPECT_EQ(parser.payloads, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(parser.droppedUnits(), 1u);
}

TEST(DSUnitParser, AUnitShorterThanItsHeadIsNotReadBeyondItsEnd)
{
    Collector parser;
    // A unit of 6 bytes in memory of its own: its head would run 2 bytes past it.
    std::unique_ptr<uint8_t[]> tiny(new uint8_t[6]{0, 0, 2, 0, 9, 0});
    EXPECT_EQ(parser.onParse(tiny.get(), 6), 0);
    EXPECT_TRUE(parser.payloads.empty());
    EXPECT_EQ(parser.droppedUnits(), 1u);
}
} // namespace
