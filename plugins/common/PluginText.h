// Text and address conversions shared by the device plugins. Device texts are in the devices' code page
// (936, GBK); the host speaks UTF-8. Every converter takes an explicit converter (iconv) rather than the
// process locale, stops at the terminator, bounds its output and always terminates it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace PluginText
{

// Device code page (GBK) to UTF-8 into `out` of `outSize` bytes; `inSize` bounds the input as well
// (a fixed device field need not be terminated). Returns the bytes written, terminator excluded.
size_t AnsiToUtf8(const char* in, size_t inSize, char* out, size_t outSize);
// UTF-8 to the device code page into `out`; an invalid lead byte is skipped.
size_t Utf8ToAnsi(const char* in, size_t inSize, char* out, size_t outSize);

// Decodes one UTF-8 sequence at `in` (at most `avail` bytes): returns its length (8 for an invalid lead
// byte, the skip marker) and the 16-bit value in *unit; -1 for a null input. A sequence cut short by the
// terminator or the end of input yields the bytes present.
int Utf8Decode(const unsigned char* in, size_t avail, uint16_t* unit);
// Encodes one code unit as UTF-8 into out[3]; returns the length, -1 for 0.
int Utf8Encode(uint16_t unit, unsigned char* out);

// Whole-string UTF-8 to UTF-16; throws std::runtime_error ("Invalid UTF-8 sequence." or
// "Error in conversion.") when the text cannot be converted.
std::u16string Utf8ToUnicode(const std::string& utf8);
// UTF-16 to the device code page; characters the code page lacks become '?'.
std::string UnicodeToAnsi(const std::u16string& text);

// Copies `text` into a fixed field of `size` bytes: cleared first, never splits a UTF-8 character, always
// terminated.
void CopyText(char* field, size_t size, const char* text);

// "a.b.c.d" to four bytes in memory in the order of the parts (network byte order); 0 when a dot is
// missing.
uint32_t IpStringToUint(const char* text);
// Four bytes in memory order to dotted text.
std::string IpUintToString(uint32_t value);

} // namespace PluginText
