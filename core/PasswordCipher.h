// Stored passwords (user files, remembered login password) are the upper-case hexadecimal
// text of their Blowfish-ECB encipherment under one 8-byte deployment key. The text format
// must not change: other installations read the same files.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

// Longest password (UTF-8 bytes) whose stored text DecryptPassword can read back: the text
// of 96 or more bytes is over 200 characters.
constexpr size_t kMaxPasswordBytes = 95;
// Longest stored text DecryptPassword accepts.
constexpr size_t kMaxPasswordTextChars = 200;

// The key is read from the global Config.ini, key "Security/PasswordKey": 16 hexadecimal
// digits, first byte first. When absent or malformed the built-in default 0703050006020401
// is used. It must be the same wherever the same user files are read.
extern const char kPasswordKeySetting[];
extern const char kDefaultPasswordKeyHex[];

// Loads the key from that settings file; false (and the default key) when the entry is
// absent or not 16 hexadecimal digits.
bool LoadPasswordKey(const QString& configIniPath);
// Sets the key directly; false (key unchanged) unless it is exactly 8 bytes.
bool SetPasswordKey(const QByteArray& key);
void ResetPasswordKey();

// Enciphers password (zero-terminated bytes) into out as 2*N hexadecimal characters and a
// terminating zero. False, out untouched, when the password is longer than kMaxPasswordBytes
// or out (outSize bytes) cannot hold the text and its terminator.
bool EncryptPassword(const char* password, char* out, size_t outSize);
// Deciphers the text; false, out untouched, for odd length, a character outside 0-9 A-F, a
// length that is not whole blocks, a text over kMaxPasswordTextChars characters, or an out
// buffer too small for the password and its terminator.
bool DecryptPassword(const char* text, char* out, size_t outSize);

// Convenience forms over UTF-8 text.
bool EncryptPassword(const QString& password, QString& text);
bool DecryptPassword(const QString& text, QString& password);
// Whether a password can be stored and read back; setters refuse the others.
bool PasswordFitsCipher(const QString& password);

bool BytesToHex(const unsigned char* bytes, char* out, size_t count);
// Decodes pairs of 0-9/A-F; false on odd length or another character (bytes decoded so far
// are written). outCapacity bounds what is written; a longer text fails.
bool HexToBytes(const char* text, unsigned char* out, size_t outCapacity, size_t* written = nullptr);
