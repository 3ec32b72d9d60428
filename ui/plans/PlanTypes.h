// The storage-plan week as the plan pages edit it, and the pure geometry of its bars. A week is
// seven days, Sunday first, of six time sections each; an end of 24:00:00 is the end of the day
// and a section whose begin is not before its end is empty.
#pragma once

#include <QRect>
#include <QtGlobal>

#include <array>

struct Time_Section
{
    qint32 flag = 0; // carried along, read by nothing
    qint32 beginHour = 0;
    qint32 beginMinute = 0;
    qint32 beginSecond = 0;
    qint32 endHour = 0;
    qint32 endMinute = 0;
    qint32 endSecond = 0;

    qint32 BeginSeconds() const { return beginHour * 3600 + beginMinute * 60 + beginSecond; }
    qint32 EndSeconds() const { return endHour * 3600 + endMinute * 60 + endSecond; }
    bool IsEmpty() const { return BeginSeconds() >= EndSeconds(); }
    bool operator==(const Time_Section&) const = default;
};
static_assert(sizeof(Time_Section) == 28);

inline constexpr int kWeekDays = 7;
inline constexpr int kDaySections = 6;

struct Week_Schedule
{
    Time_Section day[kWeekDays][kDaySections] = {};
    bool operator==(const Week_Schedule&) const = default;
};
static_assert(sizeof(Week_Schedule) == kWeekDays * kDaySections * 28);

// Seconds of the day split into a section's hour, minute and second (86400 gives 24:00:00).
inline void SplitDaySeconds(qint32 t, qint32& hour, qint32& minute, qint32& second)
{
    hour = t / 3600;
    minute = (t - hour * 3600) / 60;
    second = t % 60;
}

// The scale of the week table: 539 pixels for a day, from x = 36; one 30-pixel row per day from
// y = 27.
namespace WeekScale
{
inline constexpr int kLeft = 36;
inline constexpr int kDayWidth = 539;
inline constexpr int kTop = 27;
inline constexpr int kRowHeight = 30;
} // namespace WeekScale

using WeekBars = std::array<QRect, kWeekDays * kDaySections>;

// The bar of every section, index day * 6 + section; an empty section gives an empty rectangle.
// A section shorter than one pixel of the scale still gets a 1-pixel bar, so that everything the
// plan records shows.
inline WeekBars ComputeWeekBars(const Week_Schedule& week)
{
    WeekBars bars{};
    for (int d = 0; d < kWeekDays; ++d)
    {
        for (int s = 0; s < kDaySections; ++s)
        {
            const Time_Section& sect = week.day[d][s];
            const qint32 begin = sect.BeginSeconds();
            const qint32 end = sect.EndSeconds();
            if (begin >= end)
            {
                continue;
            }
            const int x = begin * WeekScale::kDayWidth / 86400 + WeekScale::kLeft;
            const int width = qMax(1, (end - begin) * WeekScale::kDayWidth / 86400);
            bars[d * kDaySections + s] =
                QRect(x, WeekScale::kTop + WeekScale::kRowHeight * d, width, WeekScale::kRowHeight);
        }
    }
    return bars;
}
