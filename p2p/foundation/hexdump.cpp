// Prints bytes in rows of sixteen, each with its offset, the hex values and the printable
// characters. Rows are built one at a time and go either to the caller's string, with a newline,
// or to the log when no string is given.
#define LOG_TAG "hexdump"
#include "ADebug.h"

#include <cctype>
#include <cstdio>

namespace tarvik
{

void hexdump(const void* _data, size_t size, size_t indent, AString* appendTo)
{
    if (size == 0)
        return;
    static const char kSpace[81] =
        "                                                                                ";
    CHECK_LT(indent, sizeof(kSpace));
    // At most 80 spaces exist to copy from, so the indent is cut to that.
    if (indent >= sizeof(kSpace))
        indent = sizeof(kSpace) - 1;

    const uint8_t* data = static_cast<const uint8_t*>(_data);
    for (size_t offset = 0; offset < size; offset += 16)
    {
        AString line;
        line.append(kSpace, indent);
        char tmp[32];
        std::snprintf(tmp, sizeof tmp, "%08lx:  ", static_cast<unsigned long>(offset));
        line.append(tmp);
        for (size_t i = 0; i < 16; ++i)
        {
            if (i == 8)
                line.append(' ');
            if (offset + i >= size)
            {
                // Blanks as wide as a hex value keep the text column of a short last row aligned.
                line.append("   ");
            }
            else
            {
                std::snprintf(tmp, sizeof tmp, "%02x ", data[offset + i]);
                line.append(tmp);
            }
        }
        line.append(' ');
        for (size_t i = 0; i < 16 && offset + i < size; ++i)
        {
            // Unsigned, because isprint is undefined for negative values other than EOF.
            const unsigned char c = data[offset + i];
            line.append(std::isprint(c) ? char(c) : '.');
        }
        if (appendTo != nullptr)
        {
            appendTo->append(line);
            appendTo->append("\n");
        }
        else
        {
            __android_log_print(ANDROID_LOG_INFO, "hexdump", "%s", line.c_str());
        }
    }
}

} // namespace tarvik
