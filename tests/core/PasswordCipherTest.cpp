/*
 * Checks the Blowfish cipher against known results, and the password functions that turn a
 * password into upper-case hex text and back. The cipher tests bring their own keys, while the
 * password functions share one key for the whole process, which LoadPasswordKey and SetPasswordKey
 * can change; the fixture therefore resets it after each test. A password takes len / 8 + 1 blocks
 * of 16 hex digits, and the refusal tests cover text, lengths and buffers that do not fit this
 * form.
 */
#include "PasswordCipher.h"
#include "BlowfishCipher.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The pointer leads into the array's own bytes, so the array must outlive its use; callers pass
// named arrays, not temporaries.
const unsigned char* U(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The three fields are hex text, 16 digits for 8 bytes each.
struct EcbVector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

class BlowfishEcb : public ::testing::TestWithParam<EcbVector>
{
};

// The published Blowfish ECB test vectors.
TEST_P(BlowfishEcb, MatchesPublishedVector)
{
    const QByteArray key = Hex(GetParam().key);
    const QByteArray plain = Hex(GetParam().plain);
    const QByteArray expected = Hex(GetParam().cipher);
    BlowfishCipher cipher(U(key), static_cast<size_t>(key.size()));
    unsigned char out[8] = {};
    cipher.Encrypt(U(plain), out, 8, BlowfishCipher::ECB);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 8).toHex().toUpper(), expected.toHex().toUpper());
    unsigned char back[8] = {};
    // Reads the cipher's own output, so the reverse direction is checked with the same key
    // schedule.
    cipher.Decrypt(out, back, 8, BlowfishCipher::ECB);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(back), 8), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Published, BlowfishEcb,
    ::testing::Values(EcbVector{"0000000000000000", "0000000000000000", "4EF997456198DD78"},
                      EcbVector{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
                      EcbVector{"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
                      EcbVector{"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
                      EcbVector{"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
                      EcbVector{"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
                      EcbVector{"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"}));

TEST(BlowfishCipher, CbcMatchesPublishedVectorAndModesRoundTrip)
{
    const QByteArray key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    // The eight bytes FEDCBA9876543210 as two 32-bit halves, the first half first.
    const quint32 iv[2] = {0xFEDCBA98u, 0x76543210u};
    QByteArray plain("7654321 Now is the time for ");
    plain.append(char(0)).append(3, char(0)); // 29 bytes with the terminator, zero-padded to 32
    BlowfishCipher cipher(U(key), static_cast<size_t>(key.size()), iv);
    unsigned char out[32] = {};
    cipher.Encrypt(U(plain), out, 32, BlowfishCipher::CBC);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 32).toHex().toUpper(),
              QByteArray("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC"));

    // Each number goes to both directions, so every mode listed has to undo itself.
    for (int mode : {0, 1, 2, 7})
    {
        unsigned char buf[32];
        std::memcpy(buf, plain.constData(), 32);
        // This overload works in place; the one below writes to a second buffer, and both must
        // give the same bytes.
        cipher.Encrypt(buf, 32, mode);
        unsigned char again[32];
        cipher.Encrypt(U(plain), again, 32, mode); // chain restarts: same input, same output
        EXPECT_EQ(std::memcmp(buf, again, 32), 0) << mode;
        cipher.Decrypt(buf, 32, mode);
        EXPECT_EQ(std::memcmp(buf, plain.constData(), 32), 0) << mode;
    }

    unsigned char untouched[12];
    std::memset(untouched, 0x5A, sizeof(untouched));
    // 12 bytes hold one whole block and a half, yet not even the whole block is written.
    cipher.Encrypt(U(plain), untouched, 12, BlowfishCipher::ECB); // not whole blocks: no effect
    cipher.Encrypt(U(plain), untouched, 0, BlowfishCipher::ECB);
    for (unsigned char c : untouched)
        EXPECT_EQ(c, 0x5A);
}

TEST(BlowfishCipher, KeysLongerThan56BytesAreCut)
{
    QByteArray key56(56, 'k');
    QByteArray key70 = key56 + QByteArray(14, 'z');
    const BlowfishCipher a(U(key56), 56);
    // The longer key starts with the same 56 bytes. Blowfish mixes its key into 72 bytes of
    // subkeys, so bytes 57 to 70 would change the result if they were used.
    const BlowfishCipher b(U(key70), 70);
    quint32 l1 = 1, r1 = 2, l2 = 1, r2 = 2;
    // Both halves are replaced in place, which is why each cipher gets its own pair with equal
    // starting values.
    a.EncryptBlock(l1, r1);
    b.EncryptBlock(l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

class PasswordCipherTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends the test early, so a key loaded by one test cannot reach the
    // next.
    void TearDown() override { ResetPasswordKey(); }
};

TEST_F(PasswordCipherTest, RoundTripsEveryLengthUpToLimit)
{
    // A fixed seed gives the same passwords in each run, which keeps the zero byte check at the
    // end repeatable.
    QRandomGenerator rng(12345);
    bool sawZeroCipherByte = false;
    for (size_t len = 0; len <= kMaxPasswordBytes; ++len)
    {
        QByteArray pw;
        // bounded(255) gives 0 to 254, so the bytes run from 1 to 255. A zero would end the C
        // string early.
        for (size_t i = 0; i < len; ++i)
            pw.append(static_cast<char>(1 + rng.bounded(255))); // any byte but zero
        // The limit is below 96 bytes, as a later test shows, so at most 12 blocks or 192 digits
        // come out and the buffer has room.
        char text[256] = {};
        ASSERT_TRUE(EncryptPassword(pw.constData(), text, sizeof(text))) << len;
        // The division leaves room for at least one zero byte: 7 bytes fit one block, 8 bytes need
        // two.
        const size_t blocks = len / 8 + 1;
        ASSERT_EQ(std::strlen(text), blocks * 16) << len;
        sawZeroCipherByte = sawZeroCipherByte || QByteArray::fromHex(text).contains('\0');
        char back[128] = {};
        ASSERT_TRUE(DecryptPassword(text, back, sizeof(back))) << len;
        EXPECT_EQ(QByteArray(back), pw) << len;
    }
    EXPECT_TRUE(sawZeroCipherByte); // the hex text carries zero bytes of the cipher safely
}

TEST_F(PasswordCipherTest, FullBlockPasswordGetsAZeroBlock)
{
    char empty[64] = {};
    char eight[64] = {};
    ASSERT_TRUE(EncryptPassword("", empty, sizeof(empty)));
    ASSERT_TRUE(EncryptPassword("12345678", eight, sizeof(eight)));
    EXPECT_EQ(std::strlen(empty), 16u);
    EXPECT_EQ(std::strlen(eight), 32u);
    // This holds only because blocks are enciphered independently; with chaining, the second block
    // would depend on the first.
    EXPECT_EQ(QByteArray(eight + 16), QByteArray(empty)); // second block: eight zero bytes
    EXPECT_EQ(QByteArray(empty), QByteArray(empty).toUpper());
    // Starts with a character, so the empty result below proves that a terminator was written.
    char back[16] = {'x'};
    ASSERT_TRUE(DecryptPassword("", back, sizeof(back)));
    EXPECT_STREQ(back, "");
    ASSERT_TRUE(DecryptPassword(empty, back, sizeof(back)));
    EXPECT_STREQ(back, "");
}

TEST_F(PasswordCipherTest, RefusesWhatCannotBeReadBack)
{
    const QByteArray tooLong(kMaxPasswordBytes + 1, 'p');
    char text[512] = {};
    EXPECT_FALSE(EncryptPassword(tooLong.constData(), text, sizeof(text)));
    EXPECT_EQ(text[0], '\0');
    EXPECT_FALSE(PasswordFitsCipher(QString::fromLatin1(tooLong)));
    // The limit itself is still accepted.
    EXPECT_TRUE(PasswordFitsCipher(QString(kMaxPasswordBytes, QLatin1Char('p'))));
    // Multi-byte characters count by their UTF-8 bytes: 48 x 2 bytes = 96.
    EXPECT_FALSE(PasswordFitsCipher(QString(48, QChar(0x00E9))));

    char small[16] = {};
    EXPECT_FALSE(EncryptPassword("abc", small, sizeof(small))); // 16 digits need 17 bytes
}

TEST_F(PasswordCipherTest, DecryptRefusesMalformedTextAndLeavesOutput)
{
    char good[64] = {};
    ASSERT_TRUE(EncryptPassword("secret", good, sizeof(good)));
    const QByteArray lower = QByteArray(good).toLower();
    // 13 whole blocks of valid digits, so only the length can be the reason for refusal.
    const QByteArray long208(208, 'A');
    // In turn: too few digits, a letter that is no hex digit, a length that is not a multiple of
    // 16, lower-case digits, and too many blocks.
    const char* bad[] = {"ABC", "0G00000000000000", "000000000000000000", lower.constData(),
                         long208.constData()};
    for (const char* text : bad)
    {
        char out[128];
        // A marker byte, so that even a lone terminator written on failure would show.
        std::memset(out, 0x5A, sizeof(out));
        EXPECT_FALSE(DecryptPassword(text, out, sizeof(out))) << text;
        EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x5A) << text;
    }
    char tiny[4];
    std::memset(tiny, 0x5A, sizeof(tiny));
    EXPECT_FALSE(DecryptPassword(good, tiny, sizeof(tiny))); // "secret" needs 7 bytes
    EXPECT_EQ(static_cast<unsigned char>(tiny[0]), 0x5A);
}

TEST_F(PasswordCipherTest, KeyComesFromSettingWithBuiltInDefault)
{
    // Taken before any setting is loaded, so this is the text under the built-in key.
    QString defaultText;
    ASSERT_TRUE(EncryptPassword(QStringLiteral("admin"), defaultText));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.ini"));
    // Truncating leaves one key line in the file, and the file is closed on return, before it is
    // loaded. A failed ASSERT leaves only this lambda, not the test.
    auto writeKey = [&](const QByteArray& line)
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Security]\n" + line + "\n");
    };

    // This setting equals the built-in key, so the text must not change.
    writeKey("PasswordKey=0703050006020401");
    EXPECT_TRUE(LoadPasswordKey(config));
    QString same;
    ASSERT_TRUE(EncryptPassword(QStringLiteral("admin"), same));
    EXPECT_EQ(same, defaultText);

    writeKey("PasswordKey=1122334455667788");
    EXPECT_TRUE(LoadPasswordKey(config));
    QString other;
    ASSERT_TRUE(EncryptPassword(QStringLiteral("admin"), other));
    EXPECT_NE(other, defaultText);
    QString back;
    ASSERT_TRUE(DecryptPassword(other, back));
    EXPECT_EQ(back, QStringLiteral("admin"));

    // Eight digits make only four bytes. The key loaded just before must not stay in use after the
    // failure.
    writeKey("PasswordKey=11223344");
    EXPECT_FALSE(LoadPasswordKey(config)); // malformed: the built-in key again
    ASSERT_TRUE(EncryptPassword(QStringLiteral("admin"), same));
    EXPECT_EQ(same, defaultText);
    EXPECT_FALSE(SetPasswordKey(QByteArray(7, 'k')));
}

TEST(HexText, BytesToHexAndBack)
{
    const unsigned char bytes[] = {0x00, 0xAB};
    // Exactly the four digits of two bytes fit, with no place for a terminator, so the result is
    // compared by length.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(BytesToHex(bytes, out, 2));
    EXPECT_EQ(QByteArray(out, 4), QByteArray("00ABx", 4));
    unsigned char back[2] = {};
    size_t n = 0;
    EXPECT_TRUE(HexToBytes("00AB", back, sizeof(back), &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(back[1], 0xAB);
    // Three bytes do not fit the two places of the buffer.
    EXPECT_FALSE(HexToBytes("00ABCD", back, sizeof(back), &n)); // beyond capacity
    EXPECT_FALSE(HexToBytes("1Z", back, sizeof(back), &n));
}
} // namespace
