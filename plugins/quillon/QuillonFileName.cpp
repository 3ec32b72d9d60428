/*
 * Turns a recording's name into a host record by splitting it twice: Parse cuts the name at
 * underscores, and DateOf cuts the two date fields at hyphens. Text becomes numbers through
 * Number, which does not report bad input, so only the counts of fields and date parts decide
 * whether a name is accepted.
 */
#include "QuillonFileName.h"

#include "PluginTime.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace QuillonFileName
{
namespace
{

// Decimal number up to its first non-digit (an optional sign first).
long long Number(const std::string& text)
{
    return strtoll(text.c_str(), nullptr, 10);
}

// Empty fields in the middle are kept: "a__b" gives "a", "" and "b", while "a_" gives just "a".
// Empty text gives one empty field.
std::vector<std::string> Split(const std::string& text, char separator, size_t maxFields)
{
    std::vector<std::string> fields;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A separator at the very start does not split; the last field keeps the rest.
        if (c == separator && i > 0 && fields.size() + 1 < maxFields)
        {
            fields.push_back(current);
            current.clear();
            if (i + 1 == text.size())
                return fields; // one at the very end opens no further field
            continue;
        }
        current += c;
    }
    fields.push_back(current);
    return fields;
}

bool DateOf(const std::string& field, int64_t* out)
{
    // With six as the limit a seventh part stays inside the sixth, where Number stops at the
    // hyphen: "15-7" is read as 15.
    const auto parts = Split(field, '-', 6);
    if (parts.size() < 6)
        return false;
    PluginDate6 d{static_cast<int32_t>(Number(parts[0])), static_cast<int32_t>(Number(parts[1])),
                  static_cast<int32_t>(Number(parts[2])), static_cast<int32_t>(Number(parts[3])),
                  static_cast<int32_t>(Number(parts[4])), static_cast<int32_t>(Number(parts[5]))};
    *out = PluginTime::FromDate6(d);
    return true;
}

} // namespace

bool Parse(const char* name, Record_File_Info* out)
{
    memset(out, 0, sizeof *out);
    if (!name)
        return false;
    const std::string text(name, strnlen(name, 80));
    // The limit lies well above ten so that surplus underscores show up as extra fields and fail
    // the count below, instead of being merged into the size.
    const auto fields = Split(text, '_', 64);
    if (fields.size() != 10)
        return false;
    int64_t start = 0, end = 0;
    if (!DateOf(fields[1], &start) || !DateOf(fields[2], &end))
        return false;
    out->channel = static_cast<uint8_t>(Number(fields[0]));
    out->startTime = static_cast<int32_t>(start);
    out->endTime = static_cast<int32_t>(end);
    out->pluginData[0] = static_cast<int32_t>(Number(fields[3]));
    // Fields 4 and 5 change places here: field 4 goes to slot 2 and field 5 to slot 1. Field 7 is
    // not read.
    out->pluginData[2] = static_cast<int32_t>(Number(fields[4]));
    out->pluginData[1] = static_cast<int32_t>(Number(fields[5]));
    out->pluginData[3] = static_cast<int32_t>(Number(fields[6]));
    out->recordType = static_cast<uint8_t>(Number(fields[8]));
    out->fileSize = static_cast<int32_t>(Number(fields[9]));
    return true;
}

} // namespace QuillonFileName
