/*
 * Checks the RC4 and Base64 routines one by one and then the pair that joins them, turning bytes
 * into enciphered text and back. An rc4_state is changed by each use, so the tests set it up again
 * with the same key wherever two runs must match. The Base64 tests also fix what callers rely on:
 * the ending zero, the returned lengths and the refusal of malformed text.
 */
#include "p2p/transport/encrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

// The result is read as a C string, so the encoder must end its text with a zero, even for empty
// input. The buffer has room for that: one byte gives 1 * 4 / 3 + 8 = 9 places, and 4 characters
// and the zero need 5.
std::string enc(const std::string& s)
{
    std::vector<char> out(s.size() * 4 / 3 + 8);
    base64_enc(reinterpret_cast<const uint8_t*>(s.data()), out.data(), int(s.size()));
    return out.data();
}

// Key and plain text are C strings and cannot hold a zero byte; the cipher text is a vector, since
// its bytes are arbitrary.
struct Rc4Case
{
    const char* key;
    const char* plain;
    std::vector<uint8_t> cipher;
};

class Rc4Vectors : public testing::TestWithParam<Rc4Case>
{
};

// The widely published RC4 test vectors; a fresh state per message gives standard RC4.
TEST_P(Rc4Vectors, FreshStateGivesTheStandardKeystream)
{
    const auto& c = GetParam();
    const auto key = bytes(c.key);
    const auto plain = bytes(c.plain);
    rc4_state st;
    rc4_init(&st, key.data(), int(key.size()));
    std::vector<uint8_t> out(plain.size());
    rc4_crypt(&st, plain.data(), out.data(), int(plain.size()));
    EXPECT_EQ(out, c.cipher);

    // The first pass has changed the permutation, so the key is set up again. RC4 combines data
    // and keystream by XOR, which makes the same call decipher.
    rc4_init(&st, key.data(), int(key.size()));
    rc4_crypt(&st, out.data(), out.data(), int(out.size())); // in place
    EXPECT_EQ(out, plain);
}

INSTANTIATE_TEST_SUITE_P(
    Published, Rc4Vectors,
    testing::Values(Rc4Case{"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
                    Rc4Case{"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
                    Rc4Case{"Secret",
                            "Attack at dawn",
                            {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B,
                             0xF5}}));

// Enciphering zeros yields the bare keystream. The second call starts its indices afresh on a
// permutation the first has already changed, so a message split over two calls differs from one
// sent through a single call. Both ends must therefore split their data alike.
TEST(Rc4, SecondCallOnOneStateRestartsTheIndicesButKeepsThePermutation)
{
    const auto key = bytes("Key");
    rc4_state st;
    rc4_init(&st, key.data(), 3);
    uint8_t a[4] = {}, b[4] = {}, zero[4] = {};
    rc4_crypt(&st, zero, a, 4);
    rc4_crypt(&st, zero, b, 4);
    rc4_state fresh;
    rc4_init(&fresh, key.data(), 3);
    uint8_t continuous[8] = {}, zero8[8] = {};
    rc4_crypt(&fresh, zero8, continuous, 8);
    EXPECT_EQ(0, std::memcmp(a, continuous, 4));
    EXPECT_NE(0, std::memcmp(b, continuous + 4, 4)); // not one continuous stream
}

TEST(Base64, EncodesTheRfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, text] : cases)
    {
        EXPECT_EQ(enc(plain), text);
        uint8_t out[16];
        ASSERT_EQ(base64_dec(text, out), int(std::strlen(plain))) << text;
        EXPECT_EQ(0, std::memcmp(out, plain, std::strlen(plain) + 1)) << text; // zero byte behind
    }
}

// The padding follows from the length and not from the byte values. The bits 01000001 00000000
// split into 16, 16 and 0, which are Q, Q and A, and one equals sign fills the group. The returned
// 4 leaves out the ending zero.
TEST(Base64, TwoBytesEndingInZeroPadWithOneEqualsSign)
{
    const uint8_t two[2] = {0x41, 0x00};
    char out[8];
    EXPECT_EQ(4, base64_enc(two, out, 2));
    EXPECT_STREQ("QQA=", out);
}

// The positions run through 26 capitals, 26 small letters and 10 digits, so '0' is at 52 and '+'
// follows at 62. The equals sign has no index, so padding needs its own handling.
TEST(Base64, IndexesTheAlphabetAndRefusesOtherCharacters)
{
    EXPECT_EQ(0, base64_index('A'));
    EXPECT_EQ(26, base64_index('a'));
    EXPECT_EQ(52, base64_index('0'));
    EXPECT_EQ(62, base64_index('+'));
    EXPECT_EQ(63, base64_index('/'));
    EXPECT_EQ(-1, base64_index('='));
    EXPECT_EQ(-1, base64_index('-'));
}

TEST(Base64, RefusesInvalidTextAndWritesNothing)
{
    // The cases cover a wrong length, padding at the start, in the middle or too long, and
    // characters outside the alphabet. In "Zm9v!A==" the first group is valid, so the untouched
    // buffer shows that the text is checked before output begins.
    for (const char* bad : {"Zg=", "Zm9v!A==", "=Zg=", "Zg==Zm8=", "Z===", "Zm=v", "Zm9 "})
    {
        uint8_t out[16];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(-1, base64_dec(bad, out)) << bad;
        EXPECT_EQ(0xAA, out[0]) << bad;
    }
}

TEST(Rc4Base64, RoundTripsThroughTheTextForm)
{
    const auto key = bytes("lbs-key");
    const std::string plain = "GetServerAddress&gid=ABCDEF";
    rc4_state st;
    rc4_init(&st, key.data(), int(key.size()));
    char text[64];
    // The plain text has 27 bytes, which is 9 groups of three and so 9 * 4 = 36 characters.
    ASSERT_EQ(
        36, rc4_base64_encrypt(&st, reinterpret_cast<const uint8_t*>(plain.data()), text, int(plain.size())));
    // Deciphering must start from the same state as enciphering did, so the key is set up again.
    rc4_init(&st, key.data(), int(key.size()));
    uint8_t out[64] = {};
    ASSERT_GT(base64_rc4_decrypt(&st, text, out), 0);
    // The cipher text may hold a zero byte, which ends what is deciphered; this key and text do not.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), plain.size()), plain);
}

TEST(Rc4Base64, RefusesInputBeyondTheWorkBuffer)
{
    rc4_state st;
    rc4_init(&st, reinterpret_cast<const uint8_t*>("k"), 1);
    // One byte over the limit is refused, and exactly the limit is accepted.
    std::vector<uint8_t> big(RC4_BASE64_WORK_BYTES + 1, 'x');
    std::vector<char> text(2 * big.size());
    EXPECT_EQ(-1, rc4_base64_encrypt(&st, big.data(), text.data(), int(big.size())));
    EXPECT_GT(rc4_base64_encrypt(&st, big.data(), text.data(), RC4_BASE64_WORK_BYTES), 0);

    // The 1368 characters are 342 groups of three bytes. This length must decode to more than
    // RC4_BASE64_WORK_BYTES, so it has to grow if that constant is raised past it.
    const std::string longText(1368, 'A'); // decodes to 1026 bytes
    std::vector<uint8_t> out(2048);
    EXPECT_EQ(-1, base64_rc4_decrypt(&st, longText.c_str(), out.data()));
    EXPECT_EQ(-1, base64_rc4_decrypt(&st, "not base64", out.data()));
}
} // namespace
