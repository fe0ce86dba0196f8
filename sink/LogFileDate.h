// Dates in the names of log and statistics files.
#pragma once

#include <ctime>

namespace LogFileDate {

// Reads `count` decimal numbers from the start of `text` the way sscanf with
// "%d<sep>%d<sep>..." does (blanks and a sign allowed before each number,
// separators[i] required between number i and i + 1); text after the last
// number is ignored. False when fewer numbers are there, or when one does not
// fit an int; with `saturate` such a number becomes INT_MIN or INT_MAX.
bool ParseNumbers(const char* text, const char* separators, int* values, int count, bool saturate = false);

// A real calendar date from 1900 to 9999 (so 2026.02.30 is none).
bool IsValidDate(int year, int month, int day);

// Local midnight of a valid date; false for anything else or when the time
// cannot be represented.
bool LocalMidnight(int year, int month, int day, time_t& result);

// Year, month (1-12) and day of a moment in local time.
struct LocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const LocalDate&, const LocalDate&) = default;
};
LocalDate LocalDateOf(time_t time);

// Whether a moment falls on today's local date (clock in use).
bool IsToday(time_t time);

}  // namespace LogFileDate
