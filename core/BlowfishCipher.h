// The published Blowfish block cipher with ECB, CBC and 64-bit CFB modes over whole 8-byte
// blocks. Blocks are read big-endian: bytes 0-3 the left word, 4-7 the right word.
#pragma once

#include <QtGlobal>
#include <cstddef>

class BlowfishCipher
{
public:
    enum Mode
    {
        ECB = 0,
        CBC = 1,
        CFB = 2,
    };

    // Keys longer than 56 bytes are cut to 56. chain: the starting chain block (left, right).
    BlowfishCipher(const unsigned char* key, size_t keyLen, const quint32 chain[2] = nullptr);
    ~BlowfishCipher();

    void EncryptBlock(quint32& left, quint32& right) const;
    void DecryptBlock(quint32& left, quint32& right) const;

    // count must be a positive multiple of 8; otherwise nothing happens. Unknown modes are ECB.
    void Encrypt(const unsigned char* in, unsigned char* out, size_t count, int mode = ECB) const;
    void Encrypt(unsigned char* buf, size_t count, int mode = ECB) const;
    void Decrypt(const unsigned char* in, unsigned char* out, size_t count, int mode = ECB) const;
    void Decrypt(unsigned char* buf, size_t count, int mode = ECB) const;

private:
    quint32 F(quint32 x) const;

    quint32 m_initChain[2];
    quint32 m_chain[2];
    quint32 m_p[18];
    quint32 m_s[4][256];
};
