// Glue shared by our stand-ins of the vendor device SDKs (HCNetSDK, libmodel, the network SDK module):
// each call is recorded in the simulator and may be given a forced result by a test, and device
// times travel as local broken-down dates.
#pragma once

#include "SimHub.h"

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>

namespace sdkstub
{

simdev::SimHub& Hub();

// Records one SDK call with its numbers, texts and data block for the tests to look at.
void Record(const char* name, std::initializer_list<int64_t> ints,
            std::initializer_list<std::string> texts = {}, const void* data = nullptr, int length = 0);

// Lets a gated call pass, then takes the result a test forced for `name`, if any.
bool Forced(const char* name, int64_t* value);

// A C string from the caller, empty for null.
std::string Text(const char* s);

// Seconds since the epoch of a local date and time (daylight saving decided by the system).
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);

// The local date and time of `t`.
struct tm LocalParts(int64_t t);

// Works on any SDK time record with year, month, day, hour, minute and second fields.
template <typename Time> int64_t FromLocal(const Time& t)
{
    return LocalSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

template <typename Time> Time ToLocal(int64_t t)
{
    const struct tm tmv = LocalParts(t);
    Time out{};
    out.year = tmv.tm_year + 1900;
    out.month = tmv.tm_mon + 1;
    out.day = tmv.tm_mday;
    out.hour = tmv.tm_hour;
    out.minute = tmv.tm_min;
    out.second = tmv.tm_sec;
    return out;
}

} // namespace sdkstub
