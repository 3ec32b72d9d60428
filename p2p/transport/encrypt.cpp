/*
 * Provides RC4 and Base64, and a pair of functions that chains them to carry encrypted bytes as
 * text. rc4_init must prepare the state before the first rc4_crypt. Each rc4_crypt call leaves the
 * permutation scrambled for the next one but restarts both indices, so two sides stay in step only
 * if they start from the same key and make calls of the same lengths in the same order. The
 * combined functions pass data through a fixed work buffer on the stack, which limits the size
 * they accept.
 */
#include "encrypt.h"

#include <cstring>

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

extern "C"
{

    void swap_bytes(uint8_t* a, uint8_t* b)
    {
        const uint8_t t = *a;
        *a = *b;
        *b = t;
    }

    void rc4_init(rc4_state* state, const uint8_t* key, int keylen)
    {
        for (int i = 0; i < 256; ++i)
            state->perm[i] = uint8_t(i);
        state->index1 = 0;
        state->index2 = 0;
        // Without a key the permutation stays the identity just written.
        if (!key || keylen <= 0)
            return;
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i)
        {
            // The key repeats as often as needed to cover 256 steps, and j wraps at 256 by its
            // type.
            j = uint8_t(j + state->perm[i] + key[i % keylen]);
            swap_bytes(&state->perm[i], &state->perm[j]);
        }
    }

    // XOR with the key stream makes encryption and decryption the same operation. Each input byte
    // is read before its output is written, so both may be the same buffer.
    void rc4_crypt(rc4_state* state, const uint8_t* input, uint8_t* output, int buflen)
    {
        state->index1 = 0;
        state->index2 = 0;
        if (buflen <= 0)
            return;
        uint8_t x = 0, y = 0;
        for (int i = 0; i < buflen; ++i)
        {
            x = uint8_t(x + 1);
            y = uint8_t(y + state->perm[x]);
            swap_bytes(&state->perm[x], &state->perm[y]);
            output[i] = input[i] ^ state->perm[uint8_t(state->perm[x] + state->perm[y])];
        }
        state->index1 = x;
        state->index2 = y;
    }

    int base64_index(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        // Also the answer for '=', which base64_dec uses to recognise padding.
        return -1;
    }

    // dst needs four characters for each started group of three bytes, plus the terminator: 5
    // bytes take 8 + 1. The result leaves the terminator out.
    int base64_enc(const uint8_t* src, char* dst, int srclen)
    {
        int out = 0;
        int i = 0;
        for (; srclen > 0 && i + 3 <= srclen; i += 3)
        {
            const uint32_t v = uint32_t(src[i]) << 16 | uint32_t(src[i + 1]) << 8 | src[i + 2];
            dst[out++] = kAlphabet[(v >> 18) & 63];
            dst[out++] = kAlphabet[(v >> 12) & 63];
            dst[out++] = kAlphabet[(v >> 6) & 63];
            dst[out++] = kAlphabet[v & 63];
        }
        const int rest = srclen > 0 ? srclen - i : 0;
        if (rest > 0)
        {
            // Missing bytes count as zero bits and '=' fills the group: the single byte 0x4D gives
            // indices 19 and 16, hence "TQ==".
            const uint32_t v = uint32_t(src[i]) << 16 | (rest == 2 ? uint32_t(src[i + 1]) << 8 : 0);
            dst[out++] = kAlphabet[(v >> 18) & 63];
            dst[out++] = kAlphabet[(v >> 12) & 63];
            dst[out++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
            dst[out++] = '=';
        }
        dst[out] = '\0';
        return out;
    }

    int base64_dec(const char* src, uint8_t* dst)
    {
        if (!src || !dst)
            return -1;
        const size_t len = std::strlen(src);
        if (len % 4 != 0)
            return -1;
        // Validate the whole text first so that refused input writes nothing.
        // "=" may only pad the last group: its fourth character, or its third and fourth.
        for (size_t i = 0; i < len; ++i)
        {
            if (base64_index(src[i]) >= 0)
                continue;
            // Accepts "TQ==" but refuses "T===" and "TQ=A".
            const bool padding = src[i] == '=' && (i == len - 1 || (i == len - 2 && src[len - 1] == '='));
            if (!padding)
                return -1;
        }
        int out = 0;
        for (size_t i = 0; i < len; i += 4)
        {
            const int a = base64_index(src[i]);
            const int b = base64_index(src[i + 1]);
            const int c = base64_index(src[i + 2]);
            const int d = base64_index(src[i + 3]);
            // a and b cannot be -1 here, since padding was refused in the first two places. For
            // "TQ==", 19 << 2 | 16 >> 4 gives back 0x4D.
            dst[out++] = uint8_t(a << 2 | b >> 4);
            if (c >= 0)
                dst[out++] = uint8_t((b & 15) << 4 | c >> 2);
            if (c >= 0 && d >= 0)
                dst[out++] = uint8_t((c & 3) << 6 | d);
        }
        // The terminator is not counted in the result, so dst needs one byte more than the decoded
        // data.
        dst[out] = 0;
        return out;
    }

    int rc4_base64_encrypt(rc4_state* state, const uint8_t* data, char* output, int len)
    {
        // Null data is accepted with len 0, which writes an empty string.
        if (!state || !output || len < 0 || len > RC4_BASE64_WORK_BYTES || (len > 0 && !data))
            return -1;
        uint8_t work[RC4_BASE64_WORK_BYTES] = {};
        rc4_crypt(state, data, work, len);
        return base64_enc(work, output, len);
    }

    int base64_rc4_decrypt(rc4_state* state, const char* text, uint8_t* output)
    {
        if (!state || !text || !output)
            return -1;
        const size_t len = std::strlen(text);
        // The decoded bytes and their terminator must fit the work buffer.
        if (len / 4 * 3 + 1 > RC4_BASE64_WORK_BYTES)
            return -1;
        uint8_t work[RC4_BASE64_WORK_BYTES] = {};
        // Decoding comes before rc4_crypt, so refused text leaves both the state and output
        // untouched.
        if (base64_dec(text, work) < 0)
            return -1;
        const int n = int(std::strlen(reinterpret_cast<const char*>(work)));
        rc4_crypt(state, work, output, n);
        return n;
    }
}
