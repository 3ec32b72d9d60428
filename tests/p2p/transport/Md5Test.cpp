/*
 * Checks the MD5 functions against known digests and at their edges. The digest tests run init,
 * then append once per piece, then finish, and compare the 16 result bytes as hex text. The others
 * look into the state directly: one compares the chaining values after a single block read from an
 * odd address, the other checks that empty and negative appends leave the count at zero.
 */
#include "p2p/transport/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
std::string hex(const uint8_t* d, int n)
{
    std::string s;
    // Two hex digits and the terminating zero.
    char b[3];
    for (int i = 0; i < n; ++i)
    {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// piece must be greater than zero, or the loop would not advance. The last piece is cut to what is
// left: 80 bytes in pieces of 63 are appended as 63 and 17. An empty text goes from init to finish
// without an append.
std::string md5Pieces(const std::string& text, size_t piece)
{
    Morlen_md5_state st;
    Morlen_md5_init(&st);
    for (size_t i = 0; i < text.size(); i += piece)
        Morlen_md5_append(&st, reinterpret_cast<const uint8_t*>(text.data()) + i,
                          int(std::min(piece, text.size() - i)));
    uint8_t d[16];
    Morlen_md5_finish(&st, d);
    return hex(d, 16);
}

struct Md5Case
{
    const char* text;
    const char* digest;
};

class Md5Suite : public testing::TestWithParam<Md5Case>
{
};

// The test suite of RFC 1321, whole and appended in pieces that split the 64-byte blocks.
TEST_P(Md5Suite, ReproducesTheReferenceDigestWholeAndInPieces)
{
    const std::string text = GetParam().text;
    EXPECT_EQ(md5Pieces(text, text.size() ? text.size() : 1), GetParam().digest);
    // 63 stops one byte short of a block and 65 runs one byte past it, so the 80-byte text is
    // buffered across a block boundary in both ways.
    for (size_t piece : {1, 7, 63, 65})
        EXPECT_EQ(md5Pieces(text, piece), GetParam().digest) << "piece " << piece;
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Suite,
    testing::Values(Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
                    Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
                    Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                    Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                    Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                    Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                            "d174ab98d277d9f5a5611c2c9f419d9f"},
                    Md5Case{"1234567890123456789012345678901234567890"
                            "1234567890123456789012345678901234567890",
                            "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(Md5, ProcessesAnUnalignedBlock)
{
    // With the array aligned to 8, storage + 1 is certain to be an odd address.
    alignas(8) uint8_t storage[65] = {};
    std::memset(storage + 1, 'x', 64);
    Morlen_md5_state a, b;
    Morlen_md5_init(&a);
    Morlen_md5_init(&b);
    Morlen_md5_process(&a, storage + 1);
    uint8_t aligned[64];
    std::memset(aligned, 'x', 64);
    Morlen_md5_process(&b, aligned);
    EXPECT_EQ(0, std::memcmp(a.abcd, b.abcd, sizeof a.abcd));
}

TEST(Md5, IgnoresAppendOfNoBytes)
{
    Morlen_md5_state st;
    Morlen_md5_init(&st);
    Morlen_md5_append(&st, reinterpret_cast<const uint8_t*>("abc"), 0);
    // A negative length counts as nothing to append, just like zero.
    Morlen_md5_append(&st, reinterpret_cast<const uint8_t*>("abc"), -5);
    EXPECT_EQ(0u, st.count[0]);
}
} // namespace
