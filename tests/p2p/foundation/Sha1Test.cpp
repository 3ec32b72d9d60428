/*
 * Checks the SHA-1 and HMAC-SHA1 functions against fixed expected hex strings, then checks their
 * calling styles against each other. Raw digests become lowercase hex text first, so a mismatch
 * prints readably. Two parameterised suites run tables of message or key and data; the remaining
 * tests compare one-shot calls with the context calls, which go in the order initialise, update,
 * finalise. The last test uses a prefilled buffer to watch for writes past the requested length.
 */
#include "p2p/foundation/sha1.h"
#include "p2p/foundation/hmac_sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives two characters per byte, high half first, so 0x0b becomes "0b" and the leading zero is
// kept.
std::string hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i)
    {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string sha1Hex(const std::string& message)
{
    uint8_t digest[SHA1_HASH_SIZE];
    sha1(message.data(), message.size(), digest);
    return hex(digest, sizeof digest);
}

struct DigestCase
{
    // Held as std::string because sha1Hex passes its size along: the empty message and the
    // million-character one need no special handling.
    std::string message;
    const char* digest;
};
class Sha1Vectors : public ::testing::TestWithParam<DigestCase>
{
};
TEST_P(Sha1Vectors, MatchThePublishedDigests)
{
    EXPECT_EQ(sha1Hex(GetParam().message), GetParam().digest);
}
// The 56-byte message leaves no room for SHA-1's padding byte and 8-byte length in its 64-byte
// block (56 + 1 + 8 = 65), so a second block is needed. The million bytes fill exactly 15625
// blocks, which leaves the last block to padding alone.
INSTANTIATE_TEST_SUITE_P(
    Fips, Sha1Vectors,
    ::testing::Values(DigestCase{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                      DigestCase{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                      DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                 "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
                      DigestCase{std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"}));

TEST(Sha1, PiecewiseUpdatesGiveTheSameDigest)
{
    std::vector<uint8_t> message(264);
    // The cast wraps at 256, so index 37 gives 259 - 256 = 3. The pattern repeats only after 256
    // bytes, so neighbouring 64-byte blocks differ and a mixed-up block would change the digest.
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 7);
    uint8_t once[SHA1_HASH_SIZE], pieces[SHA1_HASH_SIZE];
    sha1(message.data(), message.size(), once);
    Sha1Ctx ctx;
    Sha1Initialise(&ctx);
    Sha1Update(&ctx, message.data(), 1);
    // Together with the single byte before it, this fills the first 64-byte block exactly.
    Sha1Update(&ctx, message.data() + 1, 63);
    // 200 bytes are three whole blocks plus 8 bytes, which stay buffered until finalising pads
    // them.
    Sha1Update(&ctx, message.data() + 64, 200);
    Sha1Finalise(&ctx, pieces);
    EXPECT_EQ(hex(once, 20), hex(pieces, 20));
}

struct HmacCase
{
    std::vector<uint8_t> key;
    std::string data;
    const char* tag;
};
class HmacVectors : public ::testing::TestWithParam<HmacCase>
{
};
TEST_P(HmacVectors, MatchTheRfcTags)
{
    uint8_t tag[20];
    hmac_sha1(GetParam().key.data(), uint32_t(GetParam().key.size()),
              reinterpret_cast<const uint8_t*>(GetParam().data.data()), uint32_t(GetParam().data.size()), tag,
              20);
    EXPECT_EQ(hex(tag, 20), GetParam().tag);
}
// The 80-byte keys exceed SHA-1's 64-byte block and must be hashed first; the 73 bytes of data in
// the fifth case also cross a block. The last case has neither key nor data, so the pointer from
// the empty vector may be null with length 0.
INSTANTIATE_TEST_SUITE_P(
    Rfc2202, HmacVectors,
    ::testing::Values(
        HmacCase{std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        HmacCase{
            {'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        HmacCase{std::vector<uint8_t>(20, 0xaa), std::string(50, '\xdd'),
                 "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        HmacCase{std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
                 "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        HmacCase{std::vector<uint8_t>(80, 0xaa),
                 "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
                 "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        HmacCase{{}, "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"}));

TEST(HmacSha1, LongKeyEqualsItsDigestAndReinitRepeatsTheTag)
{
    const std::vector<uint8_t> longKey(80, 0xaa);
    uint8_t keyDigest[20];
    sha1(longKey.data(), longKey.size(), keyDigest);
    const uint8_t data[] = "message";
    uint8_t a[20], b[20];
    // Length 7 leaves out the terminating zero of the 8-byte array.
    hmac_sha1(longKey.data(), 80, data, 7, a, 20);
    hmac_sha1(keyDigest, 20, data, 7, b, 20);
    EXPECT_EQ(hex(a, 20), hex(b, 20));

    HmacSha1Ctx ctx;
    hmac_sha1_init(&ctx, longKey.data(), 80);
    hmac_sha1_update(&ctx, data, 7);
    uint8_t first[20], second[20];
    hmac_sha1_final(&ctx, first, 20);
    // Takes no key: the context has to keep its keyed state through the final call for the second
    // tag to match.
    hmac_sha1_reinit(&ctx);
    hmac_sha1_update(&ctx, data, 7);
    hmac_sha1_final(&ctx, second, 20);
    EXPECT_EQ(hex(first, 20), hex(second, 20));
    EXPECT_EQ(hex(first, 20), hex(a, 20));
}

TEST(HmacSha1, OutputIsCutToTheAskedLengthAndNeverBeyondTwenty)
{
    const uint8_t key[] = {'J', 'e', 'f', 'e'};
    const std::string data = "what do ya want for nothing?";
    uint8_t tag[32];
    // The fill value marks untouched bytes, and 32 bytes leave room to see a write past the
    // 20-byte tag.
    std::memset(tag, 0xEE, sizeof tag);
    hmac_sha1(key, 4, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), tag, 12);
    EXPECT_EQ(hex(tag, 12), "effcdf6ae5eb2fa2d27416d5");
    EXPECT_EQ(tag[12], 0xEE);
    hmac_sha1(key, 4, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), tag, 32);
    // Asking for 32 still leaves byte 20 at its fill value, because the tag ends at 20 bytes.
    EXPECT_EQ(tag[20], 0xEE);
}
} // namespace
