/*
 * Parses and checks the dates written into log and statistics file names, and turns them into
 * local times. ParseNumbers reads one number at a time with ParseInt and requires the given
 * separator between numbers. IsValidDate bounds a parsed date, and LocalMidnight turns it into a
 * time through mktime. LocalDateOf and IsToday compare moments by their local calendar day against
 * Platform::Time.
 */
#include "sink/LogFileDate.h"

#include <algorithm>
#include <climits>

#include "platform/win32/Clock.h"

namespace LogFileDate {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One "%d": blanks, an optional sign, at least one digit. A number past the
// int range fails, or with `saturate` becomes INT_MIN or INT_MAX.
bool ParseInt(const char*& p, int& value, bool saturate)
{
    // Leading blanks are skipped before the sign, as sscanf does, so " -5" reads as -5 but "- 5"
    // fails.
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    // kLimit is INT_MAX + 1, the magnitude of INT_MIN, so "-2147483648" fits exactly. Capping the
    // magnitude there keeps the long long from overflowing however many digits follow.
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > kLimit) {
            overflow = true;
            magnitude = kLimit;
        }
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    // A negative magnitude up to kLimit fits, but a positive one does not: "2147483648" gives
    // 2147483648 > INT_MAX, so it overflows here.
    if (signedValue > INT_MAX)
        overflow = true;
    if (overflow && !saturate)
        return false;
    // With saturate, an overflowed value is clamped to INT_MIN or INT_MAX; a value that fits
    // passes through unchanged.
    value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    return true;
}

}  // namespace

bool ParseNumbers(const char* text, const char* separators, int* values, int count, bool saturate)
{
    if (!text)
        return false;
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The separator must directly follow the previous number. Blanks are allowed only
            // after it, so with separators ".." the text "2026. 5.1" parses but "2026 .5.1" fails.
            if (*p != separators[i - 1])
                return false;
            ++p;
        }
        if (!ParseInt(p, values[i], saturate))
            return false;
    }
    return true;
}

bool IsValidDate(int year, int month, int day)
{
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // This is the Gregorian rule, so 2000-02-29 is valid but 1900-02-29 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

bool LocalMidnight(int year, int month, int day, time_t& result)
{
    if (!IsValidDate(year, month, day))
        return false;
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // -1 lets mktime decide whether daylight saving applies at that midnight.
    t.tm_isdst = -1;
    const time_t value = mktime(&t);
    if (value == static_cast<time_t>(-1))
        return false;
    result = value;
    return true;
}

LocalDate LocalDateOf(time_t time)
{
    struct tm local {};
    // On a failed conversion the all-zero date is returned, which IsToday rejects through its year
    // check.
    if (!localtime_r(&time, &local))
        return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool IsToday(time_t time)
{
    const LocalDate date = LocalDateOf(time);
    // Requiring a non-zero year keeps a failed conversion from matching a today that also failed.
    return date.year != 0 && date == LocalDateOf(Platform::Time());
}

}  // namespace LogFileDate
