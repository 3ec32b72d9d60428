#include "SdkStub.h"

#include <utility>

namespace sdkstub
{

simdev::SimHub& Hub()
{
    return simdev::SimHub::Instance();
}

void Record(const char* name, std::initializer_list<int64_t> ints, std::initializer_list<std::string> texts,
            const void* data, int length)
{
    simdev::SimCall call;
    call.function = name;
    call.ints = ints;
    call.texts = texts;
    if (data && length > 0)
        call.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    Hub().RecordCall(std::move(call));
}

bool Forced(const char* name, int64_t* value)
{
    // Gate first: the forced result is looked up only once a gated call is let through.
    Hub().PassGate(name);
    return Hub().TakeForcedResult(name, value);
}

std::string Text(const char* s)
{
    return s ? std::string(s) : std::string();
}

int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tmv = {};
    tmv.tm_year = year - 1900;
    tmv.tm_mon = month - 1;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = minute;
    tmv.tm_sec = second;
    // -1 makes mktime work out daylight saving itself; the zero from the initialiser would mean
    // standard time.
    tmv.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tmv));
}

struct tm LocalParts(int64_t t)
{
    const time_t tt = static_cast<time_t>(t);
    struct tm tmv;
    localtime_r(&tt, &tmv);
    return tmv;
}

} // namespace sdkstub
