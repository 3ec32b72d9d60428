/*
 * Expands a key into the Blowfish subkeys and S-boxes once, in the constructor, then encrypts or
 * decrypts runs of 8-byte blocks with them. The buffer methods read each block as two big-endian
 * words, apply the chosen mode around the block methods and write the words back. Each call works
 * on its own copy of the chain given at construction, so a CBC or CFB message must go through a
 * single call: a second call does not carry on where the first ended.
 */
#include "BlowfishCipher.h"

#include "BlowfishTables.h"

#include <cstring>

namespace
{
constexpr size_t kMaxKeyBytes = 56;

quint32 ReadWord(const unsigned char* p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
    // overflow when moved up 24 bits. Bytes 01 02 03 04 give 0x01020304.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

void WriteWord(unsigned char* p, quint32 w)
{
    p[0] = static_cast<unsigned char>(w >> 24);
    p[1] = static_cast<unsigned char>(w >> 16);
    p[2] = static_cast<unsigned char>(w >> 8);
    p[3] = static_cast<unsigned char>(w);
}

bool ValidCount(size_t count)
{
    return count > 0 && count % 8 == 0;
}
} // namespace

BlowfishCipher::BlowfishCipher(const unsigned char* key, size_t keyLen, const quint32 chain[2])
{
    m_initChain[0] = chain ? chain[0] : 0;
    m_initChain[1] = chain ? chain[1] : 0;
    m_chain[0] = m_initChain[0];
    m_chain[1] = m_initChain[1];
    std::memcpy(m_p, kBlowfishInitP, sizeof(m_p));
    std::memcpy(m_s, kBlowfishInitS, sizeof(m_s));

    if (keyLen > kMaxKeyBytes)
        keyLen = kMaxKeyBytes;
    // A null or empty key skips this mixing, which also keeps the modulo below from dividing by
    // zero.
    if (key && keyLen > 0)
    {
        size_t k = 0;
        for (int i = 0; i < 18; ++i)
        {
            quint32 data = 0;
            // The key repeats until all 18 words are filled: a 3-byte key k0 k1 k2 gives k0 k1 k2
            // k0, then k1 k2 k0 k1.
            for (int j = 0; j < 4; ++j)
            {
                data = (data << 8) | key[k];
                k = (k + 1) % keyLen;
            }
            m_p[i] ^= data;
        }
    }

    // One block, zero at first, is encrypted again and again; each result replaces the next two
    // table entries and is the input of the next run. The order is fixed, since every run already
    // uses the entries replaced so far: 9 runs for P, then 4 * 128 for the S-boxes.
    quint32 l = 0;
    quint32 r = 0;
    for (int i = 0; i < 18; i += 2)
    {
        EncryptBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (int s = 0; s < 4; ++s)
    {
        for (int i = 0; i < 256; i += 2)
        {
            EncryptBlock(l, r);
            m_s[s][i] = l;
            m_s[s][i + 1] = r;
        }
    }
}

BlowfishCipher::~BlowfishCipher()
{
    // Subkeys are derived from the password key: do not leave them on the stack.
    volatile quint32* p = m_p;
    // Writing through a volatile pointer keeps the compiler from dropping stores to an object
    // about to die.
    for (size_t i = 0; i < 18; ++i)
        p[i] = 0;
    volatile quint32* s = &m_s[0][0];
    for (size_t i = 0; i < 4 * 256; ++i)
        s[i] = 0;
}

quint32 BlowfishCipher::F(quint32 x) const
{
    const quint32 a = (x >> 24) & 0xFF;
    const quint32 b = (x >> 16) & 0xFF;
    const quint32 c = (x >> 8) & 0xFF;
    const quint32 d = x & 0xFF;
    return ((m_s[0][a] + m_s[1][b]) ^ m_s[2][c]) + m_s[3][d];
}

void BlowfishCipher::EncryptBlock(quint32& left, quint32& right) const
{
    quint32 l = left;
    quint32 r = right;
    for (int i = 0; i < 16; ++i)
    {
        l ^= m_p[i];
        r ^= F(l);
        const quint32 t = l;
        l = r;
        r = t;
    }
    const quint32 t = l;
    l = r;
    r = t;
    r ^= m_p[16];
    l ^= m_p[17];
    left = l;
    right = r;
}

void BlowfishCipher::DecryptBlock(quint32& left, quint32& right) const
{
    quint32 l = left;
    quint32 r = right;
    // The rounds of EncryptBlock with the subkeys taken backwards, 17 down to 2; 1 and 0 are left
    // for the end. F itself never has to be inverted.
    for (int i = 17; i > 1; --i)
    {
        l ^= m_p[i];
        r ^= F(l);
        const quint32 t = l;
        l = r;
        r = t;
    }
    const quint32 t = l;
    l = r;
    r = t;
    r ^= m_p[1];
    l ^= m_p[0];
    left = l;
    right = r;
}

void BlowfishCipher::Encrypt(const unsigned char* in, unsigned char* out, size_t count, int mode) const
{
    if (!in || !out || !ValidCount(count))
        return;
    quint32 chain[2] = {m_chain[0], m_chain[1]};
    for (size_t off = 0; off < count; off += 8)
    {
        quint32 l = ReadWord(in + off);
        quint32 r = ReadWord(in + off + 4);
        if (mode == CBC)
        {
            l ^= chain[0];
            r ^= chain[1];
            EncryptBlock(l, r);
            chain[0] = l;
            chain[1] = r;
        }
        else if (mode == CFB)
        {
            quint32 cl = chain[0];
            quint32 cr = chain[1];
            EncryptBlock(cl, cr);
            l ^= cl;
            r ^= cr;
            chain[0] = l;
            chain[1] = r;
        }
        else
        {
            EncryptBlock(l, r);
        }
        WriteWord(out + off, l);
        WriteWord(out + off + 4, r);
    }
}

void BlowfishCipher::Encrypt(unsigned char* buf, size_t count, int mode) const
{
    Encrypt(buf, buf, count, mode);
}

void BlowfishCipher::Decrypt(const unsigned char* in, unsigned char* out, size_t count, int mode) const
{
    if (!in || !out || !ValidCount(count))
        return;
    quint32 chain[2] = {m_chain[0], m_chain[1]};
    for (size_t off = 0; off < count; off += 8)
    {
        // The ciphertext words are kept because in and out may be the same buffer: the write below
        // would destroy what the next block needs as its chain.
        const quint32 inL = ReadWord(in + off);
        const quint32 inR = ReadWord(in + off + 4);
        quint32 l = inL;
        quint32 r = inR;
        if (mode == CBC)
        {
            DecryptBlock(l, r);
            l ^= chain[0];
            r ^= chain[1];
        }
        else if (mode == CFB)
        {
            quint32 cl = chain[0];
            quint32 cr = chain[1];
            // CFB needs the same keystream that Encrypt used, so decrypting runs EncryptBlock too.
            EncryptBlock(cl, cr);
            l ^= cl;
            r ^= cr;
        }
        else
        {
            DecryptBlock(l, r);
        }
        if (mode == CBC || mode == CFB)
        {
            chain[0] = inL;
            chain[1] = inR;
        }
        WriteWord(out + off, l);
        WriteWord(out + off + 4, r);
    }
}

void BlowfishCipher::Decrypt(unsigned char* buf, size_t count, int mode) const
{
    Decrypt(buf, buf, count, mode);
}
