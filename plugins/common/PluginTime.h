// Conversions between time_t and the local calendar records of the vendor SDKs.
#pragma once

#include <cstdint>

// year, month (1..12), day, hour, minute, second; local time.
struct PluginDate6
{
    int32_t year, month, day, hour, minute, second;
};
// As PluginDate6 with an unused field after the day.
struct PluginDate7
{
    int32_t year, month, day, unused, hour, minute, second;
};
static_assert(sizeof(PluginDate6) == 24);
static_assert(sizeof(PluginDate7) == 28);

namespace PluginTime
{
PluginDate6 ToDate6(int64_t t);
PluginDate7 ToDate7(int64_t t);
int64_t FromDate6(const PluginDate6& d);
int64_t FromDate7(const PluginDate7& d); // the unused field is ignored
} // namespace PluginTime
