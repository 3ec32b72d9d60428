/*
 * Converts between time_t and the SDK calendar records in the process's local time zone. The
 * six-field functions do the work through the C library; the seven-field ones delegate to them,
 * writing zero to the extra field.
 */
#include "PluginTime.h"

#include <ctime>

namespace PluginTime
{

PluginDate6 ToDate6(int64_t t)
{
    const time_t tt = static_cast<time_t>(t);
    struct tm local = {};
    localtime_r(&tt, &local);
    return PluginDate6{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

PluginDate7 ToDate7(int64_t t)
{
    const PluginDate6 d = ToDate6(t);
    return PluginDate7{d.year, d.month, d.day, 0, d.hour, d.minute, d.second};
}

int64_t FromDate6(const PluginDate6& d)
{
    struct tm local = {};
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = d.hour;
    local.tm_min = d.minute;
    local.tm_sec = d.second;
    // A negative value makes mktime work out itself whether daylight saving time applies on that
    // date.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

int64_t FromDate7(const PluginDate7& d)
{
    return FromDate6(PluginDate6{d.year, d.month, d.day, d.hour, d.minute, d.second});
}

} // namespace PluginTime
