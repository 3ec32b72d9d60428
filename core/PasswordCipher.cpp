/*
 * Turns passwords into hexadecimal Blowfish text and back under one key shared by the whole
 * process. Encryption pads with zeros to whole 8-byte blocks, enciphers in place and writes the
 * hex; decryption takes the reverse path and ends the password at the first zero byte. Both work
 * on a copy of the key taken under the mutex, so the lock is not held while the cipher runs. Text
 * made under one key needs that key again, so it has to be set before stored passwords are read.
 */
#include "PasswordCipher.h"

#include "BlowfishCipher.h"
#include "CIniFile.h"
#include "CoreLog.h"

#include <QMutex>
#include <array>
#include <cstring>

const char kPasswordKeySetting[] = "Security/PasswordKey";
const char kDefaultPasswordKeyHex[] = "0703050006020401";

namespace
{
using Key = std::array<unsigned char, 8>;

// The same bytes as kDefaultPasswordKeyHex; the two have to change together.
constexpr Key kDefaultKey = {0x07, 0x03, 0x05, 0x00, 0x06, 0x02, 0x04, 0x01};
// Largest deciphered buffer: a text of at most 200 characters.
constexpr size_t kMaxCipherBytes = kMaxPasswordTextChars / 2;

QMutex g_keyMutex; // guards g_key
Key g_key = kDefaultKey;

Key CurrentKey()
{
    QMutexLocker lock(&g_keyMutex);
    return g_key;
}

void WipeBytes(void* p, size_t n)
{
    // Volatile, so that the compiler keeps these writes even where the buffer is not read again.
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--)
        *v++ = 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower case is not a stored form
}
} // namespace

bool BytesToHex(const unsigned char* bytes, char* out, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    if (count > 0 && (!bytes || !out))
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return true;
}

// Counts each finished pair in *written, so after a failure the caller knows how much of out was
// set: "0A1x" returns false with one byte written.
bool HexToBytes(const char* text, unsigned char* out, size_t outCapacity, size_t* written)
{
    if (written)
        *written = 0;
    if (!text)
        return false;
    const size_t len = std::strlen(text);
    if (len % 2 != 0 || len / 2 > outCapacity)
        return false;
    for (size_t i = 0; i < len / 2; ++i)
    {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
        if (written)
            *written = i + 1;
    }
    return true;
}

bool SetPasswordKey(const QByteArray& key)
{
    if (key.size() != 8)
        return false;
    // Copied under the lock, so that CurrentKey never sees half of an old key and half of a new
    // one.
    QMutexLocker lock(&g_keyMutex);
    std::memcpy(g_key.data(), key.constData(), 8);
    return true;
}

void ResetPasswordKey()
{
    QMutexLocker lock(&g_keyMutex);
    g_key = kDefaultKey;
}

bool LoadPasswordKey(const QString& configIniPath)
{
    // Read the file itself with the plain INI reader: QSettings keeps a per-process copy that it
    // refreshes only when the size or the modification time changes, so a key rewritten with
    // the same length within one timestamp tick would otherwise go unseen.
    const QByteArray hex =
        CIniFile(configIniPath).value(QLatin1String(kPasswordKeySetting)).trimmed().toLatin1().toUpper();
    unsigned char key[8];
    size_t n = 0;
    // The setting was upper-cased above, so lower-case digits are accepted here although HexValue
    // refuses them.
    if (hex.size() == 16 && HexToBytes(hex.constData(), key, sizeof(key), &n) && n == 8)
    {
        SetPasswordKey(QByteArray(reinterpret_cast<const char*>(key), 8));
        WipeBytes(key, sizeof(key));
        return true;
    }
    WipeBytes(key, sizeof(key));
    // An absent or blank entry falls back to the default without a warning.
    if (!hex.isEmpty())
        qCWarning(lcCore) << "password key setting is malformed; the built-in key is used";
    // Also drops a key set earlier in the process.
    ResetPasswordKey();
    return false;
}

bool EncryptPassword(const char* password, char* out, size_t outSize)
{
    if (!password || !out)
        return false;
    const size_t len = std::strlen(password);
    if (len > kMaxPasswordBytes)
        return false;
    // Always leaves at least one zero byte to end the password: 7 bytes fill one block, 8 take
    // two. The longest password, 95 bytes, makes 96 bytes and 192 digits.
    const size_t n = (len / 8) * 8 + 8;
    if (outSize < 2 * n + 1)
        return false;
    // The zeros set here are the padding, so the copy below needs none of its own.
    unsigned char buf[kMaxCipherBytes + 8] = {};
    std::memcpy(buf, password, len);
    Key key = CurrentKey();
    {
        BlowfishCipher cipher(key.data(), key.size());
        cipher.Encrypt(buf, n, BlowfishCipher::ECB);
    }
    BytesToHex(buf, out, n);
    out[2 * n] = '\0';
    WipeBytes(buf, sizeof(buf));
    WipeBytes(key.data(), key.size());
    return true;
}

bool DecryptPassword(const char* text, char* out, size_t outSize)
{
    if (!text || !out)
        return false;
    if (std::strlen(text) > kMaxPasswordTextChars)
        return false;
    unsigned char buf[kMaxCipherBytes + 1] = {};
    size_t n = 0;
    // An empty text passes with n = 0 and gives an empty password.
    if (!HexToBytes(text, buf, kMaxCipherBytes, &n) || n % 8 != 0)
        return false;
    Key key = CurrentKey();
    if (n > 0)
    {
        BlowfishCipher cipher(key.data(), key.size());
        cipher.Decrypt(buf, n, BlowfishCipher::ECB);
    }
    WipeBytes(key.data(), key.size());
    const size_t plainLen = std::strlen(reinterpret_cast<const char*>(buf)); // buf[n] stays 0
    bool ok = false;
    // Checked before the copy, so that a buffer too small is left untouched rather than given a
    // cut password.
    if (plainLen + 1 <= outSize)
    {
        std::memcpy(out, buf, plainLen + 1);
        ok = true;
    }
    WipeBytes(buf, sizeof(buf));
    return ok;
}

bool EncryptPassword(const QString& password, QString& text)
{
    const QByteArray utf8 = password.toUtf8();
    // The char form measures with strlen and would silently store only the part before an embedded
    // zero.
    if (utf8.contains('\0'))
        return false;
    char out[2 * (kMaxPasswordBytes + 8) + 1];
    if (!EncryptPassword(utf8.constData(), out, sizeof(out)))
        return false;
    text = QString::fromLatin1(out);
    return true;
}

bool DecryptPassword(const QString& text, QString& password)
{
    // Holds the 100 bytes of the longest accepted text and a terminator, so the size check cannot
    // fail here.
    char out[kMaxCipherBytes + 1];
    if (!DecryptPassword(text.toLatin1().constData(), out, sizeof(out)))
        return false;
    password = QString::fromUtf8(out);
    WipeBytes(out, sizeof(out));
    return true;
}

bool PasswordFitsCipher(const QString& password)
{
    // The limit counts UTF-8 bytes, not characters: 47 two-byte letters fit with 94 bytes, 48 do
    // not with 96.
    const QByteArray utf8 = password.toUtf8();
    return !utf8.contains('\0') && static_cast<size_t>(utf8.size()) <= kMaxPasswordBytes;
}
