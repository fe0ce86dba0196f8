/*
 * Converts between OLE automation dates, calendar fields, FILETIME ticks and UTC, doing all day
 * arithmetic with std::chrono civil-calendar types. Each public function returns false for
 * out-of-range input; ToSystemTime can also fail after its first check when rounding carries a
 * date past 9999. SetFields writes the SYSTEMTIME fields for both ToSystemTime and LocalToUtc and
 * clears the milliseconds.
 */
#include "message/tnef/OleDate.h"

#include <chrono>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

using namespace std::chrono;

constexpr sys_days kOleEpoch = sys_days{year{1899} / December / 30};
constexpr sys_days kFileTimeEpoch = sys_days{year{1601} / January / 1};
constexpr int64_t kSecondsPerDay = 86400;

// The field checks run first, so year_month_day is only built from a year in 100..9999 and a month
// in 1..12; ok() then refuses a day past the month's end, such as 30 February, and day 0.
bool IsInRange(const SYSTEMTIME& t)
{
    if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999)
        return false;
    return year_month_day{year{t.wYear} / t.wMonth / t.wDay}.ok();
}

sys_days DayOf(const SYSTEMTIME& t) { return sys_days{year{t.wYear} / t.wMonth / t.wDay}; }

int64_t MillisecondsOfDay(const SYSTEMTIME& t)
{
    // Example: 13:05:07.250 gives ((13*60+5)*60+7)*1000+250 = 47107250.
    return ((int64_t(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

void SetFields(sys_days day, int64_t secondsOfDay, SYSTEMTIME& t)
{
    const year_month_day ymd{day};
    t.wYear = static_cast<WORD>(int(ymd.year()));
    t.wMonth = static_cast<WORD>(unsigned(ymd.month()));
    t.wDay = static_cast<WORD>(unsigned(ymd.day()));
    t.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    t.wHour = static_cast<WORD>(secondsOfDay / 3600);
    t.wMinute = static_cast<WORD>(secondsOfDay / 60 % 60);
    t.wSecond = static_cast<WORD>(secondsOfDay % 60);
    // Only whole seconds reach here; LocalToUtc puts its milliseconds back afterwards.
    t.wMilliseconds = 0;
}

}  // namespace

namespace OleDate {

// A NaN makes both comparisons below false, so the negated test refuses it.
bool ToSystemTime(double date, SYSTEMTIME& time)
{
    // 1 January 100 to the last second of 31 December 9999.
    if (!(date > -657435.0 && date < 2958466.0))
        return false;
    // The whole part counts days (towards zero); the fraction is the time of
    // that day whatever the sign.
    const double whole = std::trunc(date);
    int64_t seconds = std::llround(std::fabs(date - whole) * double(kSecondsPerDay));
    int64_t dayNumber = static_cast<int64_t>(whole);
    // Rounding can reach a whole day: a fraction of 0.999999999 rounds to 86400 s, which becomes
    // 00:00 of the next calendar day.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++dayNumber;
    }
    const sys_days day = kOleEpoch + days{dayNumber};
    // A value just below the upper bound can round into 1 January 10000, which is refused here.
    if (year_month_day{day}.year() > year{9999})
        return false;
    SetFields(day, seconds, time);
    return true;
}

bool FromSystemTime(const SYSTEMTIME& time, double& date)
{
    if (!IsInRange(time))
        return false;
    const double dayNumber = double((DayOf(time) - kOleEpoch).count());
    const double fraction = double(MillisecondsOfDay(time)) / double(kSecondsPerDay * 1000);
    // The fraction moves away from zero, as ToSystemTime reads it: 29 December 1899 06:00 is day
    // -1 and gives -1.25.
    date = dayNumber < 0 ? dayNumber - fraction : dayNumber + fraction;
    return true;
}

bool ToFileTime(const SYSTEMTIME& time, FILETIME& fileTime)
{
    if (!IsInRange(time) || time.wYear < 1601)
        return false;
    const int64_t dayNumber = (DayOf(time) - kFileTimeEpoch).count();
    // Milliseconds times 10000 give 100-ns ticks: 2 January 1601 00:00:00.001 is 86400001 ms, so
    // 864000010000 ticks.
    const uint64_t ticks = uint64_t(dayNumber * kSecondsPerDay * 1000 + MillisecondsOfDay(time)) * 10000u;
    fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc)
{
    if (!IsInRange(local))
        return false;
    struct tm fields = {};
    fields.tm_year = local.wYear - 1900;
    fields.tm_mon = local.wMonth - 1;
    fields.tm_mday = local.wDay;
    fields.tm_hour = local.wHour;
    fields.tm_min = local.wMinute;
    fields.tm_sec = local.wSecond;
    fields.tm_isdst = -1;  // let the zone's rules decide
    // A result of -1 is also the valid second before 1970, so only a set errno counts as failure.
    errno = 0;
    const time_t moment = mktime(&fields);
    if (moment == time_t(-1) && errno != 0)
        return false;
    // floor rounds toward earlier days, so a moment before 1970 still gives a non-negative second
    // within its day.
    const sys_seconds instant{seconds{moment}};
    const sys_days day = floor<days>(instant);
    SetFields(day, (instant - day).count(), utc);
    // The shift to UTC can move a date out of the supported years, such as local 1 January 100
    // east of UTC.
    if (utc.wYear < 100 || utc.wYear > 9999)
        return false;
    utc.wMilliseconds = local.wMilliseconds;
    return true;
}

}  // namespace OleDate
